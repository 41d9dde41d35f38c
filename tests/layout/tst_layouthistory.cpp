/*
 * Checks undo and redo by comparing real steps with independently kept results, using an in-memory
 * surface in place of the editor window. Steps act on the keys and font of a TTestSurface and go
 * to a TLayoutHistory through Push; Undo and Redo then work on that same surface. The surface
 * keeps its own list of shown keys and remembers the first breach of order, so a step that changes
 * the collection without telling the surface is noticed too. Tests that add keys straight to the
 * collection must call ShowAll before the first step. The random session covers the limit by
 * count, the two tests after it the limit by bytes, and the last one the font step's own test for
 * a change.
 */
#include "Forms.h"
#include "KeyText.h"
#include "LayoutHistory.h"
#include "ModalHelper.h"

#include <QRandomGenerator>
#include <QTest>

#include <memory>
#include <vector>

// The layout editor's steps and their history on their own, without a window: whole sessions of
// steps, undo and redo against a model that keeps a full copy of the keys after every step, and
// the bounds by count and by memory.
class TestLayoutHistory : public QObject
{
    Q_OBJECT

private slots:
    void randomStepsUndoAndRedoAsFullCopies();
    void memoryBoundDropsTheOldestSteps_data();
    void memoryBoundDropsTheOldestSteps();
    void stepLargerThanTheBoundIsKeptAlone();
    void fontAlreadySetIsNoChange();
};

namespace {

// Keys shown nowhere, but checked as the window shows them: each key in the collection shown
// once, in collection order, and no other.
class TTestSurface final : public TLayoutSurface
{
public:
    TKeyCollection Collection;
    TFont Font;
    QString Fault;

    TKeyCollection &GetKeys() override { return Collection; }
    const TFont &GetKeyFont() const override { return Font; }
    void SetKeyFont(const TFont &font) override { Font.Assign(font); }
    // The caller vouches for the keys before index: they must already be shown in their places.
    // From index on, the list is cut and rebuilt from the collection. After a key is inserted at 3
    // of 12, index 3 keeps keys 0 to 2 and appends the other ten.
    void ShowKeysFrom(int index) override
    {
        if (index < 0 || index > Collection.GetCount() || qsizetype(index) > FShown.size()) {
            Fail(QStringLiteral("keys shown from %1 of %2").arg(index).arg(FShown.size()));
            return;
        }
        for (int i = 0; i < index; ++i)
            if (FShown[i] != Collection.GetItem(i))
                Fail(QStringLiteral("key %1 is not shown in its place").arg(i));
        FShown.resize(index);
        for (int i = index; i < Collection.GetCount(); ++i)
            FShown.append(Collection.GetItem(i));
    }
    // Needs the key still in the collection, so a step has to hide a key before taking it out.
    // Hiding the same key twice is a fault as well.
    void HideKey(TKey &key) override
    {
        if (Collection.IndexOf(&key) < 0 || !FShown.removeOne(&key))
            Fail(QStringLiteral("a key hidden that was not shown"));
    }
    // Hiding comes first, because HideKey looks each key up in the collection, and TakeAllKeys
    // would leave nothing to find. The loop is steady since HideKey shortens FShown, not
    // Collection. The old keys go back to the caller, which then owns them.
    TKeyList ReplaceShownKeys(TKeyList keys) override
    {
        for (int i = 0; i < Collection.GetCount(); ++i)
            HideKey(*Collection.GetItem(i));
        TKeyList old = Collection.TakeAllKeys();
        Collection.ReplaceKeys(std::move(keys));
        ShowKeysFrom(0);
        return old;
    }
    // Empty when the keys are shown as they are; otherwise what is wrong.
    QString Mismatch() const
    {
        // A recorded fault outlasts the step that caused it, even if later calls put the list
        // right again.
        if (!Fault.isEmpty())
            return Fault;
        if (FShown.size() != Collection.GetCount())
            return QStringLiteral("%1 keys shown for %2")
                .arg(FShown.size())
                .arg(Collection.GetCount());
        for (int i = 0; i < Collection.GetCount(); ++i)
            if (FShown[i] != Collection.GetItem(i))
                return QStringLiteral("key %1 is not shown in its place").arg(i);
        return {};
    }
    // Starts the list afresh for keys that were added without a step.
    void ShowAll()
    {
        FShown.clear();
        ShowKeysFrom(0);
    }

private:
    void Fail(const QString &fault)
    {
        // The first fault is kept, since later ones may just follow from it.
        if (Fault.isEmpty())
            Fault = fault;
    }
    // Does not own the keys; it is compared with the collection by address, so an equal copy in a
    // key's place counts as wrong.
    QList<const TKey *> FShown;
};

std::unique_ptr<TKey> NewKey(int left, int top)
{
    auto key = std::make_unique<TKey>(ktNormal);
    key->SetLeft(left);
    key->SetTop(top);
    return key;
}

TKeyList CopyOf(const TKeyCollection &keys)
{
    TKeyList copies;
    for (int i = 0; i < keys.GetCount(); ++i) {
        copies.push_back(std::make_unique<TKey>(keys.GetItem(i)->KeyType));
        copies.back()->AssignFields(*keys.GetItem(i));
    }
    return copies;
}

} // namespace

void TestLayoutHistory::randomStepsUndoAndRedoAsFullCopies()
{
    // The fixed seed makes each run take the same choices, so a failing step number can be
    // reproduced.
    QRandomGenerator random(20261222);
    TTestSurface surface;
    TKeyCollection &keys = surface.Collection;
    for (int i = 0; i < 12; ++i)
        keys.AddKey(NewKey(i * 8, 0).release());
    surface.ShowAll();
    TLayoutHistory history;
    // The layout that the load step brings in. It differs from the start in the font size of key
    // 3, so loading it can change fonts as well as places.
    TKeyCollection loadable;
    loadable.Assign(keys);
    loadable.GetItem(3)->Font.SetSize(14);

    // states[0] is the oldest state undo can reach, and current is the index of the one on show.
    // So current is also the number of undos left, and whatever lies behind it can be redone.
    std::vector<TKeysAndFont> states;
    states.push_back(CopyKeysAndFont(keys, surface.Font));
    size_t current = 0;
    auto pick = [&](int bound) { return int(random.bounded(bound)); };
    auto anyKey = [&]() { return keys.GetItem(pick(keys.GetCount())); };
    QStringList done;
    bool limitReached = false;
    for (int step = 0; step < 1500; ++step) {
        // With no keys the choice is forced to New Key, as anyKey needs at least one. Otherwise 0
        // to 7 edit, 8 and 9 undo and 10 redoes.
        const int what = keys.GetCount() == 0 ? 0 : pick(11);
        bool undoing = false;
        switch (what) {
        case 0: // New Key, at the end
            history.Push(std::make_unique<TNewKeyStep>(surface, NewKey(0, pick(50))));
            done << "add";
            break;
        case 1: { // Delete Key, anywhere
            TKey *key = anyKey();
            // Noted before the push, while the key still has an index in the collection.
            done << QStringLiteral("delete %1").arg(keys.IndexOf(key));
            history.Push(std::make_unique<TDeleteKeyStep>(surface, key));
            break;
        }
        case 2: { // the key properties dialog on one key, a font of its own among its changes
            TKey *key = anyKey();
            // This step is given the old fields, and the key is changed before the push. The copy
            // must therefore be taken first.
            auto before = std::make_unique<TKey>(key->KeyType);
            before->AssignFields(*key);
            key->SetKeyCaption(klNormal, QString(QChar('A' + pick(3))));
            if (pick(2))
                key->Font.SetSize(8 + pick(4));
            // With three captions to pick from, the key often gets the one it has. Such a result
            // must not be pushed, or undo would have a step that the model lacks.
            if (!key->SameFields(*before))
                history.Push(std::make_unique<TKeyPropertiesStep>(surface, key, std::move(before)));
            done << "properties";
            break;
        }
        case 3: { // a drag over one key or more, some moved more than once, some back
            std::vector<TMoveKeysStep::TMove> moves;
            for (int n = pick(3); n >= 0; --n) {
                TKey *key = anyKey();
                auto it = std::find_if(moves.begin(), moves.end(),
                                       [key](const auto &move) { return move.Key == key; });
                // From is recorded on the first move of a key and To is overwritten on each, so a
                // key moved twice has one entry. From 8 to 16 and back to 8 ends with From equal
                // to To and is erased below.
                if (it == moves.end())
                    it = moves.insert(moves.end(), {key, QPoint(key->Left, key->Top), {}});
                key->SetLeft(pick(3) * 8);
                it->To = QPoint(key->Left, key->Top);
            }
            moves.erase(std::remove_if(moves.begin(), moves.end(),
                                       [](const auto &move) { return move.From == move.To; }),
                        moves.end());
            if (!moves.empty())
                history.Push(std::make_unique<TMoveKeysStep>(surface, std::move(moves)));
            done << "drag";
            break;
        }
        case 4: { // a shift by half a key
            const int dx = (pick(3) - 1) * 4;
            // A dx of 0 becomes a shift down by 4, so the shift is never by nothing.
            history.Push(std::make_unique<TShiftKeysStep>(surface, dx, dx == 0 ? 4 : 0));
            done << QStringLiteral("shift %1").arg(dx);
            break;
        }
        case 5:
        case 6: { // Set Key Font, often to the font some keys already have
            TFont font;
            font.Assign(surface.Font);
            font.SetSize(8 + pick(4));
            auto set = std::make_unique<TSetFontStep>(surface, font);
            // Asked before the push, because the step is moved into the history.
            if (set->ChangesAny())
                history.Push(std::move(set));
            done << "font";
            break;
        }
        case 7: // Clear All, or Load of a layout unless it holds what the window does
            if (pick(3) == 0)
                history.Push(std::make_unique<TReplaceKeysStep>(surface, TKeyList()));
            else if (!KeysMismatch(keys, loadable).isEmpty())
                history.Push(std::make_unique<TReplaceKeysStep>(surface, CopyOf(loadable)));
            done << "clear or load";
            break;
        default:
            undoing = true;
            break;
        }
        // The model finds out for itself whether anything changed, by comparing with its last
        // copy. The reference last must not be used after the resize, which may be followed by a
        // reallocation in push_back.
        if (!undoing) {
            const TKeysAndFont &last = states[current];
            if (!KeysMismatch(keys, *last.Keys).isEmpty() || !(surface.Font == last.Font)) {
                // A new step after an undo discards what could have been redone.
                states.resize(current + 1);
                states.push_back(CopyKeysAndFont(keys, surface.Font));
                ++current;
                // The oldest step goes once there are more than the limit.
                if (states.size() > TLayoutHistory::Limit + 1) {
                    // Limit steps lie between Limit + 1 states. Dropping the first makes the state
                    // after the lost step the new floor, and current moves down with it.
                    states.erase(states.begin());
                    --current;
                    limitReached = true;
                }
            }
        } else if (what <= 9) {
            // One to four undos, which may run past the oldest state. There Undo must return
            // false, and the checks below see that it left the keys alone.
            for (int n = pick(4) + 1; n > 0; --n) {
                QCOMPARE(history.Undo(), current > 0);
                if (current > 0)
                    --current;
                done << "undo";
            }
        } else {
            for (int n = pick(3) + 1; n > 0; --n) {
                QCOMPARE(history.Redo(), current + 1 < states.size());
                if (current + 1 < states.size())
                    ++current;
                done << "redo";
            }
        }
        // The last eight entries are enough to show what led to a failure.
        const QString where = QStringLiteral("step %1 (%2)")
                                  .arg(step)
                                  .arg(done.mid(std::max(0, int(done.size()) - 8)).join(", "));
        QVERIFY2(KeysMismatch(keys, *states[current].Keys).isEmpty(),
                 qPrintable(KeysMismatch(keys, *states[current].Keys) + " after " + where));
        QVERIFY2(surface.Font == states[current].Font, qPrintable("the font after " + where));
        QVERIFY2(surface.Mismatch().isEmpty(), qPrintable(surface.Mismatch() + " after " + where));
        QVERIFY2(history.CanUndo() == (current > 0), qPrintable(where));
        QVERIFY2(history.CanRedo() == (current + 1 < states.size()), qPrintable(where));
    }
    // The session must have gone past the limit for it to show: undo reaches back that far and
    // no further.
    QVERIFY(limitReached);
    for (; current > 0; --current)
        QVERIFY(history.Undo());
    QVERIFY(!history.Undo());
    QCOMPARE(KeysMismatch(keys, *states[0].Keys), QString());
    QVERIFY(surface.Font == states[0].Font);
    QCOMPARE(surface.Mismatch(), QString());
}

void TestLayoutHistory::memoryBoundDropsTheOldestSteps_data()
{
    // The budget in steps of the same size, and bytes beyond (-1: a byte short of one more).
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("extra");
    QTest::addColumn<int>("kept");
    QTest::newRow("three steps exactly") << 3 << 0 << 3;
    QTest::newRow("a byte short of four") << 4 << -1 << 3;
    QTest::newRow("a byte more than three") << 3 << 1 << 3;
    QTest::newRow("one step exactly") << 1 << 0 << 1;
    QTest::newRow("a byte short of one: the step just made stays") << 1 << -1 << 1;
    QTest::newRow("room for every step") << 10 << 0 << 6;
}

void TestLayoutHistory::memoryBoundDropsTheOldestSteps()
{
    QFETCH(int, steps);
    QFETCH(int, extra);
    QFETCH(int, kept);
    TTestSurface surface;
    for (int i = 0; i < 5; ++i)
        surface.Collection.AddKey(NewKey(i * 8, 0).release());
    surface.ShowAll();
    // Measured on a step that is never pushed, so the keys stay where they are.
    const std::size_t stepBytes = TShiftKeysStep(surface, 4, 0).Bytes();
    // With steps of one byte, a byte more than three would already make room for a fourth.
    QVERIFY(stepBytes > 1);
    // An extra of -1 wraps to the largest size_t, and the unsigned sum wraps back. With steps of
    // 100 bytes, 4 and -1 give 399.
    TLayoutHistory history(std::size_t(steps) * stepBytes + std::size_t(qint64(extra)));

    constexpr int made = 6;
    for (int i = 1; i <= made; ++i) {
        history.Push(std::make_unique<TShiftKeysStep>(surface, 4, 0));
        QCOMPARE(history.GetCount(), std::min(i, kept));
    }
    QCOMPARE(history.GetBytes(), std::size_t(kept) * stepBytes);
    QCOMPARE(surface.Collection.GetItem(0)->Left, 4 * made);
    // The newest steps are the ones kept, each of them whole.
    for (int i = 1; i <= kept; ++i) {
        QVERIFY(history.Undo());
        // With three kept, the first key goes from 24 to 20, 16 and 12. The first three shifts can
        // no longer be undone.
        QCOMPARE(surface.Collection.GetItem(0)->Left, 4 * (made - i));
    }
    QVERIFY(!history.Undo());
    for (int i = 1; i <= kept; ++i)
        QVERIFY(history.Redo());
    QVERIFY(!history.Redo());
    QCOMPARE(surface.Collection.GetItem(4)->Left, 32 + 4 * made);
    QCOMPARE(surface.Mismatch(), QString());
}

void TestLayoutHistory::stepLargerThanTheBoundIsKeptAlone()
{
    TTestSurface surface;
    for (int i = 0; i < 200; ++i) {
        surface.Collection.AddKey(NewKey(i * 8, 0).release());
        surface.Collection.GetItem(i)->SetKeyCaption(klNormal, QStringLiteral("key %1").arg(i));
    }
    surface.ShowAll();
    const std::size_t keyBytes = KeyBytes(*surface.Collection.GetItem(0));
    // The count must include more than the object itself, such as the caption it holds.
    QVERIFY(keyBytes > sizeof(TKey));
    // Room for the shifts and a key or two, not for 200 keys.
    TLayoutHistory history(10 * keyBytes);
    history.Push(std::make_unique<TShiftKeysStep>(surface, 4, 0));
    history.Push(std::make_unique<TDeleteKeyStep>(surface, surface.Collection.GetItem(7)));
    QCOMPARE(history.GetCount(), 2);
    // Taken after the deletion, so it holds 199 keys.
    const TKeysAndFont before = CopyKeysAndFont(surface.Collection, surface.Font);

    history.Push(std::make_unique<TReplaceKeysStep>(surface, TKeyList()));
    QCOMPARE(surface.Collection.GetCount(), 0);
    // The clearing step holds those 199 keys, which is over the budget by itself. The two older
    // steps go, but the newest stays, so one undo works and a second returns false.
    QCOMPARE(history.GetCount(), 1);
    QVERIFY(history.GetBytes() > 10 * keyBytes);
    QVERIFY(history.Undo());
    QCOMPARE(KeysMismatch(surface.Collection, *before.Keys), QString());
    QVERIFY(!history.Undo());
    QVERIFY(history.Redo());
    QCOMPARE(surface.Collection.GetCount(), 0);
    QCOMPARE(surface.Mismatch(), QString());

    // A small step after it drops it: the budget holds again.
    history.Push(std::make_unique<TNewKeyStep>(surface, NewKey(0, 0)));
    QCOMPARE(history.GetCount(), 1);
    QVERIFY(history.GetBytes() <= 10 * keyBytes);
    // This takes back the new key and ends at an empty layout. The 199 keys cannot return, as the
    // step that held them is gone.
    QVERIFY(history.Undo());
    QVERIFY(!history.Undo());
    QCOMPARE(surface.Collection.GetCount(), 0);
    QCOMPARE(surface.Mismatch(), QString());
}

void TestLayoutHistory::fontAlreadySetIsNoChange()
{
    TTestSurface surface;
    surface.Collection.AddKey(NewKey(0, 0).release());
    // The raw pointer stays usable after the collection takes the key over, since a font step
    // changes keys in place.
    TKey *symbol = NewKey(8, 0).release();
    symbol->SetKeyCaption(klNormal, QString(QChar(0xDF)));
    symbol->Font.SetName(QStringLiteral("Wingdings"));
    symbol->Font.SetCharset(SYMBOL_CHARSET);
    surface.Collection.AddKey(symbol);
    surface.ShowAll();
    TFont font;
    font.SetName(QStringLiteral("DejaVu Serif"));
    font.SetSize(14);
    TLayoutHistory history;
    auto first = std::make_unique<TSetFontStep>(surface, font);
    QVERIFY(first->ChangesAny());
    history.Push(std::move(first));
    // The symbol key kept its face: the same font again changes nothing, another size does.
    QCOMPARE(symbol->Font.GetName(), QStringLiteral("Wingdings"));
    QCOMPARE(symbol->Font.GetSize(), 14);
    // Asked of a step that is never pushed, so the font stays as it was.
    QVERIFY(!TSetFontStep(surface, font).ChangesAny());
    font.SetSize(12);
    QVERIFY(TSetFontStep(surface, font).ChangesAny());
    QVERIFY(history.Undo());
    // The key never had a size set on it, so undo must bring back the default one.
    QCOMPARE(symbol->Font.GetSize(), TFont().GetSize());
}

// The moc include has to follow because the Q_OBJECT class is declared in this source file, not in
// a header.
OVOLAN_TEST_MAIN(TestLayoutHistory)
#include "tst_layouthistory.moc"
