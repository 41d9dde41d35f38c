#include "Forms.h"
#include "KeyText.h"
#include "LayoutHistory.h"
#include "ModalHelper.h"
#include "SysUtils.h"

#include <QRandomGenerator>
#include <QTest>

#include <memory>
#include <vector>

// The layout editor's history on its own, without a window: the sequence that keeps every
// version of the keys against plain lists, and whole sessions of steps, undo and redo against a
// model that keeps a full copy of the keys after every step.
class TestLayoutHistory : public QObject
{
    Q_OBJECT

private slots:
    void sequenceKeepsEveryVersionAsAListWould();
    void randomStepsUndoAndRedoAsFullCopies();
};

namespace {

using TKeyRef = TKeySequence::TKeyRef;

TKeyRef NewKeyRef(int left)
{
    auto key = std::make_shared<TKey>(ktNormal);
    key->SetLeft(left);
    return key;
}

std::vector<const TKey *> Pointers(const std::vector<TKeyRef> &keys)
{
    std::vector<const TKey *> pointers;
    for (const TKeyRef &key : keys)
        pointers.push_back(key.get());
    return pointers;
}

} // namespace

void TestLayoutHistory::sequenceKeepsEveryVersionAsAListWould()
{
    QRandomGenerator random(7);
    std::vector<TKeyRef> start;
    for (int i = 0; i < 40; ++i)
        start.push_back(NewKeyRef(i));
    // Every version made, beside the list it should hold; a later edit must change none of
    // the earlier ones.
    std::vector<TKeySequence> versions{TKeySequence(start), TKeySequence()};
    std::vector<std::vector<const TKey *>> lists{Pointers(start), {}};
    for (int step = 0; step < 3000; ++step) {
        const size_t from = random.bounded(int(versions.size()));
        const TKeySequence &sequence = versions[from];
        std::vector<const TKey *> list = lists[from];
        const int op = random.bounded(3);
        TKeySequence next;
        if (op == 0 || list.empty()) {
            // Inserting at the end as often as elsewhere: the editor adds there.
            const size_t at =
                random.bounded(2) ? list.size() : random.bounded(int(list.size()) + 1);
            const TKeyRef key = NewKeyRef(1000 + step);
            next = sequence.Inserted(at, key);
            list.insert(list.begin() + qsizetype(at), key.get());
        } else if (op == 1) {
            const size_t at = random.bounded(int(list.size()));
            next = sequence.Erased(at);
            list.erase(list.begin() + qsizetype(at));
        } else {
            const size_t at = random.bounded(int(list.size()));
            const TKeyRef key = NewKeyRef(2000 + step);
            next = sequence.Replaced(at, key);
            list[at] = key.get();
        }
        versions.push_back(next);
        lists.push_back(list);
    }
    for (size_t v = 0; v < versions.size(); ++v) {
        QCOMPARE(versions[v].Size(), lists[v].size());
        QVERIFY2(Pointers(versions[v].ToVector()) == lists[v], qPrintable(QString::number(v)));
        for (size_t i = 0; i < lists[v].size(); ++i)
            QVERIFY(versions[v].At(i).get() == lists[v][i]);
    }
    QVERIFY_THROWS_EXCEPTION(ERangeError, versions[0].At(start.size()));
    QVERIFY_THROWS_EXCEPTION(ERangeError, versions[1].Erased(0));
}

void TestLayoutHistory::randomStepsUndoAndRedoAsFullCopies()
{
    QRandomGenerator random(20261222);
    TKeyCollection keys;
    for (int i = 0; i < 12; ++i) {
        auto *key = new TKey(ktNormal);
        key->SetLeft(i * 8);
        keys.AddKey(key);
    }
    TFont font;
    TLayoutHistory history(keys, font, [&](const QList<const TKey *> &copies, const TFont &f) {
        TKeyList restored;
        for (const TKey *copy : copies) {
            restored.push_back(std::make_unique<TKey>(copy->KeyType));
            restored.back()->AssignFields(*copy);
        }
        keys.ReplaceKeys(std::move(restored));
        font.Assign(f);
    });
    const TKeysAndFont loadable = CopyKeysAndFont(keys, font);

    std::vector<TKeysAndFont> states;
    states.push_back(CopyKeysAndFont(keys, font));
    size_t current = 0;
    auto pick = [&](int bound) { return int(random.bounded(bound)); };
    auto anyKey = [&]() { return keys.GetItem(pick(keys.GetCount())); };
    QStringList done;
    bool limitReached = false;
    for (int step = 0; step < 1500; ++step) {
        const int what = keys.GetCount() == 0 ? 0 : pick(11);
        bool undoing = false;
        switch (what) {
        case 0: { // New Key: added at the end
            const TLayoutStep s(history, false);
            auto *key = new TKey(ktNormal);
            key->SetTop(pick(50));
            keys.AddKey(key);
            history.Added(key);
            done << "add";
            break;
        }
        case 1: { // Delete Key, anywhere
            const TLayoutStep s(history, false);
            TKey *key = anyKey();
            done << QStringLiteral("delete %1").arg(keys.IndexOf(key));
            history.Deleting(key);
            keys.DeleteAndFreeKey(key);
            break;
        }
        case 2: { // a key added and deleted again in one step is no step
            const TLayoutStep s(history, false);
            auto *key = new TKey(ktNormal);
            keys.AddKey(key);
            history.Added(key);
            TKey *gone = pick(2) ? key : anyKey();
            done << QStringLiteral("add, delete %1").arg(keys.IndexOf(gone));
            history.Deleting(gone);
            keys.DeleteAndFreeKey(gone);
            break;
        }
        case 3: { // the key properties dialog: one key, changed or not
            const TLayoutStep s(history, false);
            TKey *key = anyKey();
            history.Touch(key);
            if (pick(2))
                key->SetKeyCaption(klNormal, QString(QChar('A' + pick(3))));
            done << "properties";
            break;
        }
        case 4: { // a drag, outside any step until the release
            TKey *key = anyKey();
            for (int n = pick(3); n >= 0; --n) {
                history.Touch(key);
                key->SetLeft(pick(4) * 8);
            }
            history.Commit();
            done << "drag";
            break;
        }
        case 5: { // a whole command that changes a few keys, or all of them, or none
            const TLayoutStep s(history);
            const int dx = pick(3) - 1;
            for (int i = 0; i < keys.GetCount(); ++i) {
                if (pick(4) == 0 || dx == 0)
                    keys.GetItem(i)->SetTop(keys.GetItem(i)->Top + dx);
            }
            done << QStringLiteral("shift %1").arg(dx);
            break;
        }
        case 6: { // Set Key Font
            const TLayoutStep s(history);
            font.SetSize(8 + pick(3));
            for (int i = 0; i < keys.GetCount(); ++i)
                keys.GetItem(i)->Font.Assign(font);
            done << "font";
            break;
        }
        case 7: { // Clear All, or Load of a layout
            const TLayoutStep s(history);
            if (pick(3) == 0)
                keys.DeleteAllKeys();
            else
                keys.Assign(*loadable.Keys);
            done << "clear or load";
            break;
        }
        default:
            undoing = true;
            break;
        }
        if (!undoing) {
            const TKeysAndFont &last = states[current];
            if (!KeysMismatch(keys, *last.Keys).isEmpty() || !(font == last.Font)) {
                states.resize(current + 1);
                states.push_back(CopyKeysAndFont(keys, font));
                ++current;
                // The oldest step goes once there are more than the limit.
                if (states.size() > TLayoutHistory::Limit + 1) {
                    states.erase(states.begin());
                    --current;
                    limitReached = true;
                }
            }
        } else if (what <= 9) {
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
        const QString where = QStringLiteral("step %1 (%2)")
                                  .arg(step)
                                  .arg(done.mid(std::max(0, int(done.size()) - 8)).join(", "));
        QVERIFY2(KeysMismatch(keys, *states[current].Keys).isEmpty(),
                 qPrintable(KeysMismatch(keys, *states[current].Keys) + " after " + where));
        QVERIFY2(font == states[current].Font, qPrintable("the font after " + where));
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
    QVERIFY(font == states[0].Font);
}

OVOLAN_TEST_MAIN(TestLayoutHistory)
#include "tst_layouthistory.moc"
