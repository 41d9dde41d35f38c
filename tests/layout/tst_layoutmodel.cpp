#include "LayoutTestKit.h"
#include "ModalHelper.h"

#include <QApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>
#include <vector>

// A long random session on one window, checked after every step against a model of what each
// command does to the keys: whatever the order of commands, every key keeps exactly one button
// at its place with its caption, in collection order.
class TestLayoutModel : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void randomSessionKeepsKeysAndButtonsInStep();
    void randomSessionUndoesAndRedoesEveryStep();
};

namespace {

enum TCommand
{
    cmNewKey,
    cmDeleteKey,
    cmShiftLeft,
    cmShiftUp,
    cmShiftRight,
    cmShiftDown,
    cmDrag,
    cmPropertiesOk,
    cmPropertiesCancel,
    cmSetFont,
    cmClearAll,
    cmSave,
    cmLoadGood,
    cmLoadBad,
    cmLoadCancelled,
    CommandCount
};

struct SavedLayout
{
    QString fileName;
    std::unique_ptr<TKeyCollection> keys;
};

class Session
{
public:
    Session(TLayoutForm &form, TKeyCollection &keys, TKeyCollection &model, const QString &dir)
        : FForm(form), FKeys(keys), FModel(model), FDir(dir), FRandom(20240613)
    {
        FModelFont.Assign(form.GetKeyFont());
    }

    // A layout file that holds what the model holds now, for later steps to load.
    void Saved(const QString &fileName);
    // Runs one random command on the window and the same on the model; returns what it did.
    QString Step();
    QStringList BadFiles;
    const TFont &ModelFont() const { return FModelFont; }
    void SetModelFont(const TFont &font) { FModelFont.Assign(font); }
    int Pick(int bound) { return int(FRandom.bounded(bound)); }

private:
    // The key button a person hits when aiming at key `index`: the topmost one under the
    // middle of the part of the key that shows. Null when none of it shows.
    TKeyControl *Aim(int index, QPoint *point);
    QString DragKey();
    QString Properties(bool ok);
    QString SetFont();

    static void Shift(TKeyCollection &keys, int dx, int dy);

    TLayoutForm &FForm;
    TKeyCollection &FKeys;
    TKeyCollection &FModel;
    QString FDir;
    QRandomGenerator FRandom;
    TFont FModelFont;
    std::vector<SavedLayout> FSaved;
};

void Session::Saved(const QString &fileName)
{
    SavedLayout saved{fileName, std::make_unique<TKeyCollection>()};
    saved.keys->Assign(FModel);
    FSaved.push_back(std::move(saved));
}

TKeyControl *Session::Aim(int index, QPoint *point)
{
    const TKeyControl *target = FKeys.GetItem(index)->Control;
    const QRect shown = target->GetBoundsRect() & FForm.LayoutPanel->rect();
    if (shown.isEmpty())
        return nullptr;
    *point = shown.center();
    return qobject_cast<TKeyControl *>(FForm.LayoutPanel->ControlAtPos(*point));
}

void Session::Shift(TKeyCollection &keys, int dx, int dy)
{
    // Every key moves by half a key; should one end up at a negative place going left or up, the
    // layout stays as it was.
    QList<QPoint> moved;
    for (int i = 0; i < keys.GetCount(); ++i) {
        const QPoint place = QPoint(keys.GetItem(i)->Left, keys.GetItem(i)->Top) + QPoint(dx, dy);
        if ((dx < 0 && place.x() < 0) || (dy < 0 && place.y() < 0))
            return;
        moved << place;
    }
    for (int i = 0; i < keys.GetCount(); ++i) {
        keys.GetItem(i)->SetLeft(moved.at(i).x());
        keys.GetItem(i)->SetTop(moved.at(i).y());
    }
}

// Where a drag puts a key of `size` units along one axis, the cursor at `cursor` pixels: the
// cursor goes to the 4-pixel grid line on its side of 0, the key's middle to that line, and the
// place in units is rounded towards 0 as well.
int DraggedPlace(int cursor, int size)
{
    const double snapped = 4 * std::trunc(cursor / 4.0);
    return int(std::trunc((snapped - size * 4 / 2.0) / 4.0));
}

QString Session::DragKey()
{
    if (FKeys.GetCount() == 0)
        return QStringLiteral("drag: no key");
    QPoint from;
    TKeyControl *button = Aim(Pick(FKeys.GetCount()), &from);
    if (!button)
        return QStringLiteral("drag: key out of sight");
    const int index = FKeys.IndexOf(button->Key);
    const QPoint to(Pick(640) - 20, Pick(340) - 20);
    if (qAbs(to.x() - from.x()) <= 2 && qAbs(to.y() - from.y()) <= 2)
        return QStringLiteral("drag: too short");
    Drag(FForm, from, to);
    TKey *key = FModel.GetItem(index);
    key->SetLeft(DraggedPlace(to.x(), key->Width));
    key->SetTop(DraggedPlace(to.y(), key->Height));
    return QStringLiteral("drag key %1 to %2,%3").arg(index).arg(to.x()).arg(to.y());
}

QString Session::Properties(bool ok)
{
    if (FKeys.GetCount() == 0)
        return QStringLiteral("properties: no key");
    QPoint at;
    TKeyControl *button = Aim(Pick(FKeys.GetCount()), &at);
    if (!button)
        return QStringLiteral("properties: key out of sight");
    const int index = FKeys.IndexOf(button->Key);
    QString caption;
    for (int n = Pick(4); n > 0; --n)
        caption += QChar('A' + Pick(26));
    const bool fromMenu = Pick(2) == 1;
    if (fromMenu) {
        if (!OpenPopupAt(FForm, at) || FForm.PopupMenu->GetPopupComponent() != button)
            return QStringLiteral("properties: the menu did not open on the key");
        AnswerKeyProperties(ok ? std::optional<QString>(caption) : std::nullopt);
        ChooseInPopup(FForm, QStringLiteral("Properties1"));
    } else {
        AnswerKeyProperties(ok ? std::optional<QString>(caption) : std::nullopt);
        PointAt(FForm, at);
        ClickMouse(FForm);
    }
    if (ok) {
        // The dialog lists sizes in half keys from one half key to ten keys, and shows the
        // largest that is no bigger than the key; OK writes what it shows.
        TKey *key = FModel.GetItem(index);
        key->SetKeyCaption(klNormal, caption);
        key->SetWidth(std::clamp(key->Width - key->Width % 4, 4, 80));
        key->SetHeight(std::clamp(key->Height - key->Height % 4, 4, 80));
    }
    return QStringLiteral("properties of key %1 %2 '%3' %4")
        .arg(index)
        .arg(ok ? "OK" : "Cancel", caption, fromMenu ? "from the menu" : "by a click");
}

QString Session::SetFont()
{
    static const char *const answers[] = {"YesButton", "NoButton", ""};
    static const char *const families[] = {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"};
    const QString answer = QLatin1String(answers[Pick(3)]);
    AnswerConfirmation(answer);
    const bool choose = answer != QLatin1String("NoButton") && Pick(3) > 0;
    QFont font(QLatin1String(families[Pick(3)]));
    font.setPointSize(8 + Pick(9));
    // The regular face by the name the dialog's style list gives it; a font without a style
    // name makes the dialog pick the first style it lists that it takes for a match.
    font.setStyleName(QStringLiteral("Book"));
    if (answer != QLatin1String("NoButton"))
        AnswerFontDialog(choose ? &font : nullptr);
    QTest::mouseClick(FForm.KeyFontBtn, Qt::LeftButton);
    if (choose) {
        FModelFont.AssignQFont(font);
        for (int i = 0; i < FModel.GetCount(); ++i)
            FModel.GetItem(i)->Font.Assign(FModelFont);
    }
    return QStringLiteral("set font '%1' %2 %3")
        .arg(answer, font.family())
        .arg(choose ? font.pointSize() : 0);
}

QString Session::Step()
{
    // Keys are made and moved more often than they are cleared away, so that most steps act
    // on a crowded layout.
    static const int weights[CommandCount] = {5, 2, 1, 1, 1, 1, 5, 2, 1, 1, 1, 1, 1, 1, 1};
    int command = 0;
    for (int n = Pick(std::accumulate(std::begin(weights), std::end(weights), 0));
         n >= weights[command]; ++command)
        n -= weights[command];
    switch (TCommand(command)) {
    case cmNewKey: {
        QTest::mouseClick(FForm.NewKeyBtn, Qt::LeftButton);
        auto *key = new TKey(ktNormal);
        key->Font.Assign(FModelFont);
        FModel.AddKey(key);
        return QStringLiteral("new key");
    }
    case cmDeleteKey: {
        if (FKeys.GetCount() == 0)
            return QStringLiteral("delete: no key");
        QPoint at;
        TKeyControl *button = Aim(Pick(FKeys.GetCount()), &at);
        if (!button)
            return QStringLiteral("delete: key out of sight");
        const int index = FKeys.IndexOf(button->Key);
        if (!OpenPopupAt(FForm, at) || FForm.PopupMenu->GetPopupComponent() != button)
            return QStringLiteral("delete: the menu did not open on the key");
        ChooseInPopup(FForm, QStringLiteral("DeleteKey1"));
        FModel.DeleteAndFreeKey(FModel.GetItem(index));
        return QStringLiteral("delete key %1").arg(index);
    }
    case cmShiftLeft:
        ClickSpeedButton(FForm.ShiftLeftBtn);
        Shift(FModel, -4, 0);
        return QStringLiteral("shift left");
    case cmShiftUp:
        ClickSpeedButton(FForm.ShiftUpBtn);
        Shift(FModel, 0, -4);
        return QStringLiteral("shift up");
    case cmShiftRight:
        ClickSpeedButton(FForm.ShiftRightBtn);
        Shift(FModel, 4, 0);
        return QStringLiteral("shift right");
    case cmShiftDown:
        ClickSpeedButton(FForm.ShiftDownBtn);
        Shift(FModel, 0, 4);
        return QStringLiteral("shift down");
    case cmDrag:
        return DragKey();
    case cmPropertiesOk:
        return Properties(true);
    case cmPropertiesCancel:
        return Properties(false);
    case cmSetFont:
        return SetFont();
    case cmClearAll: {
        static const char *const answers[] = {"YesButton", "NoButton", ""};
        const QString answer = QLatin1String(answers[Pick(3)]);
        AnswerConfirmation(answer);
        QTest::mouseClick(FForm.ClearBtn, Qt::LeftButton);
        if (answer == QLatin1String("YesButton"))
            FModel.DeleteAllKeys();
        return QStringLiteral("clear all '%1'").arg(answer);
    }
    case cmSave: {
        const QString fileName = QStringLiteral("%1/layout%2.kly").arg(FDir).arg(FSaved.size());
        AnswerFileDialog(fileName);
        QTest::mouseClick(FForm.SaveLayoutBtn, Qt::LeftButton);
        Saved(fileName);
        return QStringLiteral("save %1").arg(fileName);
    }
    case cmLoadGood: {
        if (FSaved.empty())
            return QStringLiteral("load: nothing saved yet");
        const SavedLayout &saved = FSaved.at(Pick(int(FSaved.size())));
        AnswerFileDialog(saved.fileName);
        QTest::mouseClick(FForm.LoadLayoutBtn, Qt::LeftButton);
        FModel.Assign(*saved.keys);
        return QStringLiteral("load %1").arg(saved.fileName);
    }
    case cmLoadBad: {
        const QString fileName = BadFiles.at(Pick(BadFiles.size()));
        AnswerFileDialog(fileName);
        QTest::mouseClick(FForm.LoadLayoutBtn, Qt::LeftButton);
        return QStringLiteral("load bad %1").arg(fileName);
    }
    case cmLoadCancelled:
    case CommandCount:
        break;
    }
    AnswerFileDialog(QString());
    QTest::mouseClick(FForm.LoadLayoutBtn, Qt::LeftButton);
    return QStringLiteral("load cancelled");
}

// A person's Ctrl+Z or redo key, sent where the focus is, as the keyboard sends it.
void PressKey(TLayoutForm &form, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus && form.isAncestorOf(focus) ? focus : &form, key, modifiers);
}

bool WriteAll(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

void TestLayoutModel::cleanup()
{
    ClearPendingModals();
    Application()->ClearExceptionMessages();
}

void TestLayoutModel::randomSessionKeepsKeysAndButtonsInStep()
{
    QTemporaryDir dir;
    TKeyCollection keys;
    // Odd sizes, which no size in the key properties dialog gives, put a key's middle between
    // grid lines: there a drag rounds, and it must round as the editor always has. A key partly
    // off the surface holds Shift Left and Up while the others could move.
    AddKey(keys, {4, 4, 7, 9, "Q"});
    AddKey(keys, {12, 4, 9, 8, "W"});
    AddKey(keys, {20, 4, 8, 7, "E"});
    AddKey(keys, {8, 12, 21, 8, "Space"});
    AddKey(keys, {-3, -2, 5, 5, "Off"});
    TKeyCollection model;
    model.Assign(keys);

    auto form = OpenLayout(keys);
    ModalLog log;
    Session session(*form, keys, model, dir.path());
    const QString truncated = dir.filePath("truncated.kly");
    keys.SaveToFile(truncated);
    QFile::resize(truncated, QFile(truncated).size() / 2);
    QVERIFY(WriteAll(dir.filePath("garbage.kly"), "not a layout"));
    QVERIFY(WriteAll(dir.filePath("empty.kly"), ""));
    session.BadFiles = {truncated, dir.filePath("garbage.kly"), dir.filePath("empty.kly")};
    // Loading the start again brings the odd sizes back after they were cleared away.
    const QString start = dir.filePath("start.kly");
    keys.SaveToFile(start);
    session.Saved(start);

    for (int step = 0; step < 400; ++step) {
        const int reports = Application()->GetExceptionMessages().size();
        const QString what = QStringLiteral("step %1, %2: ").arg(step).arg(session.Step());
        QVERIFY2(AllModalsAnswered(), qPrintable(what + "a dialog did not open"));
        const QStringList reported = Application()->GetExceptionMessages().mid(reports);
        const bool badLoad = what.contains(QLatin1String("load bad"));
        QVERIFY2(reported.size() == (badLoad ? 1 : 0), qPrintable(what + reported.join("; ")));
        QVERIFY2(KeysMismatch(keys, model).isEmpty(), qPrintable(what + KeysMismatch(keys, model)));
        QVERIFY2(ButtonsMismatch(*form, keys).isEmpty(),
                 qPrintable(what + ButtonsMismatch(*form, keys)));
    }

    form.reset();
    for (int i = 0; i < keys.GetCount(); ++i)
        QVERIFY(!keys.GetItem(i)->Control);
}

void TestLayoutModel::randomSessionUndoesAndRedoesEveryStep()
{
    QTemporaryDir dir;
    TKeyCollection keys;
    AddKey(keys, {0, 0, 8, 8, "Q"});
    AddKey(keys, {8, 0, 8, 8, "W"});
    AddKey(keys, {4, 8, 20, 8, "Space"});
    TKeyCollection model;
    model.Assign(keys);

    auto form = OpenLayout(keys);
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    ModalLog log;
    Session session(*form, keys, model, dir.path());
    QVERIFY(WriteAll(dir.filePath("garbage.kly"), "not a layout"));
    session.BadFiles = {dir.filePath("garbage.kly")};

    std::vector<TKeysAndFont> history;
    history.push_back(CopyKeysAndFont(model, session.ModelFont()));
    size_t current = 0;
    auto check = [&](const QString &what) {
        // What is wrong first: the steps that led there make a long tail.
        QVERIFY2(KeysMismatch(keys, model).isEmpty(),
                 qPrintable(KeysMismatch(keys, model) + QStringLiteral(" after ") + what));
        QVERIFY2(ButtonsMismatch(*form, keys).isEmpty(),
                 qPrintable(ButtonsMismatch(*form, keys) + QStringLiteral(" after ") + what));
        QVERIFY2(form->GetKeyFont() == session.ModelFont(),
                 qPrintable(QStringLiteral("the key font after ") + what));
    };
    QStringList done;
    for (int step = 0; step < 300; ++step) {
        const int reports = Application()->GetExceptionMessages().size();
        const QString what = session.Step();
        done << what;
        const QString where = QStringLiteral("step %1 (%2): ")
                                  .arg(step)
                                  .arg(done.mid(std::max(0, int(done.size()) - 10)).join(", "));
        QVERIFY2(AllModalsAnswered(), qPrintable(where + "a dialog did not open"));
        const bool badLoad = what.contains(QLatin1String("load bad"));
        QVERIFY2(Application()->GetExceptionMessages().size() == reports + (badLoad ? 1 : 0),
                 qPrintable(where + Application()->GetExceptionMessages().join("; ")));
        const TKeysAndFont &last = history.at(current);
        // A command that changed nothing is no step of the history.
        if (!KeysMismatch(model, *last.Keys).isEmpty() || !(last.Font == session.ModelFont())) {
            history.resize(current + 1);
            history.push_back(CopyKeysAndFont(model, session.ModelFont()));
            ++current;
        }
        check(where);
        if (QTest::currentTestFailed())
            return;

        // Back a few steps or forward again, by each of the keys that do it.
        const int turn = session.Pick(6);
        for (int n = session.Pick(3) + 1; n > 0; --n) {
            if (turn <= 1 && current > 0) {
                PressKey(*form, Qt::Key_Z, Qt::ControlModifier);
                --current;
                done << QStringLiteral("undo");
            } else if (turn == 2 && current + 1 < history.size()) {
                PressKey(*form, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
                ++current;
                done << QStringLiteral("redo by Ctrl+Shift+Z");
            } else if (turn == 3 && current + 1 < history.size()) {
                PressKey(*form, Qt::Key_Y, Qt::ControlModifier);
                ++current;
                done << QStringLiteral("redo by Ctrl+Y");
            } else {
                break;
            }
            model.Assign(*history.at(current).Keys);
            session.SetModelFont(history.at(current).Font);
            check(QStringLiteral("step %1 (%2): ")
                      .arg(step)
                      .arg(done.mid(std::max(0, int(done.size()) - 10)).join(", ")));
            QVERIFY(Application()->GetExceptionMessages().size() == reports + (badLoad ? 1 : 0));
            if (QTest::currentTestFailed())
                return;
        }
    }
}

OVOLAN_TEST_MAIN(TestLayoutModel)
#include "tst_layoutmodel.moc"
