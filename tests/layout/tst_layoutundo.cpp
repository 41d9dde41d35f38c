/*
 * Drives an open layout form with simulated keys, clicks and drags, then checks that undo and redo
 * bring the keys and their buttons back and forth between known states. The tests fill a
 * TKeyCollection first and open the form over it afterwards, so the starting keys are not steps
 * themselves. Answers to modal windows are queued before the click that opens them, because that
 * click does not return until the window has gone. cleanup() then fails a test whose queued answer
 * was not used.
 */
#include "LayoutTestKit.h"
#include "ModalHelper.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

// Undo and redo in the layout editor: each command, drag and OK of the key properties dialog is
// one step, and a step that changes nothing is none.
class TestLayoutUndo : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void clearAllComesBackWithItsButtons();
    void deleteComesBackInItsPlace_data();
    void deleteComesBackInItsPlace();
    void dragFromPressToReleaseIsOneStep();
    void unchangedCommandIsNoStep_data();
    void unchangedCommandIsNoStep();
    void undoneFontIsTheFontOfNewKeysAgain();
};

namespace {

// Sends the key to the focused child when focus lies inside the form, as a real keyboard would, so
// the shortcut has to work from whichever control the last click left focused. With no focus, or
// focus in another window, the form itself gets the key.
void Press(TLayoutForm &form, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
{
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus && form.isAncestorOf(focus) ? focus : &form, key, modifiers);
}

// Where a person aims at `key`: the middle of its place on the panel (4 pixels a unit).
QPoint PlaceCentre(const TKey *key)
{
    return QPoint(key->Left * 4 + key->Width * 2, key->Top * 4 + key->Height * 2);
}

void Undo(TLayoutForm &form)
{
    Press(form, Qt::Key_Z);
}

} // namespace

// Qt Test runs this after each test and each data row. The verdict is read before the queue is
// emptied and checked last: clearing first would hide an unused answer, and a failing QVERIFY2
// returns at once, which would skip the clearing.
void TestLayoutUndo::cleanup()
{
    const bool answered = AllModalsAnswered();
    ClearPendingModals();
    Application()->ClearExceptionMessages();
    QVERIFY2(answered, "a window the test answers did not open");
}

void TestLayoutUndo::clearAllComesBackWithItsButtons()
{
    TKeyCollection keys;
    AddKey(keys, {0, 0, 8, 8, "Q"});
    AddKey(keys, {8, 0, 8, 8, "W"});
    AddKey(keys, {4, 8, 20, 8, "Space"});
    TKeyCollection before;
    before.Assign(keys);
    auto form = OpenActive(keys);

    AnswerConfirmation(QStringLiteral("YesButton"));
    QTest::mouseClick(form->ClearBtn, Qt::LeftButton);
    QCOMPARE(keys.GetCount(), 0);
    Undo(*form);
    QCOMPARE(KeysMismatch(keys, before), QString());
    QCOMPARE(ButtonsMismatch(*form, keys), QString());
    // The keys that came back are real keys: a second undo has nothing left, and redo clears.
    Undo(*form);
    QCOMPARE(KeysMismatch(keys, before), QString());
    // Redo still works here only if the undo that found nothing left the redo step in place.
    Press(*form, Qt::Key_Y);
    QCOMPARE(keys.GetCount(), 0);
    QCOMPARE(ButtonsMismatch(*form, keys), QString());
    QVERIFY(Application()->GetExceptionMessages().isEmpty());
}

void TestLayoutUndo::deleteComesBackInItsPlace_data()
{
    // Index into the keys in list order: 0 is Q, 1 is W, 2 is E. List order is also stacking
    // order, so a key put back at the wrong index would show above or below the wrong neighbour.
    QTest::addColumn<int>("doomed");
    QTest::newRow("first") << 0;
    QTest::newRow("middle, beneath the key after it") << 1;
    QTest::newRow("last, over the key before it") << 2;
}

void TestLayoutUndo::deleteComesBackInItsPlace()
{
    QFETCH(int, doomed);
    TKeyCollection keys;
    AddKey(keys, {0, 0, 8, 8, "Q"});
    AddKey(keys, {8, 0, 8, 8, "W"});
    AddKey(keys, {12, 4, 8, 8, "E"});
    TKeyCollection before;
    before.Assign(keys);
    auto form = OpenActive(keys);

    QVERIFY(OpenPopup(*form, keys.GetItem(doomed)->Control));
    ChooseInPopup(*form, QStringLiteral("DeleteKey1"));
    QCOMPARE(keys.GetCount(), 2);
    // Snapshot of the two remaining keys, which the redo in the middle round must reproduce.
    TKeyCollection after;
    after.Assign(keys);
    // Back, again and back once more, each time with the buttons in the keys' order.
    for (const bool undo : {true, false, true}) {
        if (undo)
            Undo(*form);
        else
            Press(*form, Qt::Key_Y);
        QCOMPARE(KeysMismatch(keys, undo ? before : after), QString());
        QCOMPARE(ButtonsMismatch(*form, keys), QString());
    }
    // Where W and E overlap, E lies on top as it did before the delete.
    const TGraphicControl *top = form->LayoutPanel->ControlAtPos(QPoint(14 * 4, 6 * 4));
    // In units W spans 8 to 16 by 0 to 8 and E spans 12 to 20 by 4 to 12, so (14, 6), pixel (56,
    // 24), lies in both. The loop ended with an undo, so item 2 is E again whichever key was
    // deleted.
    QVERIFY(top == keys.GetItem(2)->Control);
    QVERIFY(Application()->GetExceptionMessages().isEmpty());
}

void TestLayoutUndo::dragFromPressToReleaseIsOneStep()
{
    TKeyCollection keys;
    AddKey(keys, {10, 10, 8, 8, "A"});
    auto form = OpenActive(keys);
    TKey *key = keys.GetItem(0);
    // The press lands at pixel (56, 56), the centre of the key at (10, 10).
    PointAt(*form, PlaceCentre(key));
    PressMouse(*form);
    for (const QPoint &p : {QPoint(80, 70), QPoint(120, 90), QPoint(200, 140)})
        PointAt(*form, p);
    ReleaseMouse(*form);
    // From (56, 56) to (200, 140) is 144 by 84 pixels, or 36 by 21 units, which gives 10 + 36 = 46
    // and 10 + 21 = 31. Had the moves in between been steps of their own, the single undo below
    // would stop at one of them.
    QCOMPARE(QPoint(keys.GetItem(0)->Left, keys.GetItem(0)->Top), QPoint(46, 31));

    Undo(*form);
    QCOMPARE(QPoint(keys.GetItem(0)->Left, keys.GetItem(0)->Top), QPoint(10, 10));
    QCOMPARE(ButtonsMismatch(*form, keys), QString());
    Press(*form, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(QPoint(keys.GetItem(0)->Left, keys.GetItem(0)->Top), QPoint(46, 31));
}

void TestLayoutUndo::unchangedCommandIsNoStep_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("shift left held by a key at the edge") << "shift left";
    QTest::newRow("clear all answered no") << "clear no";
    QTest::newRow("load cancelled") << "load cancelled";
    QTest::newRow("save") << "save";
    QTest::newRow("key properties cancelled") << "properties cancel";
    QTest::newRow("key properties OK with nothing changed") << "properties ok";
}

void TestLayoutUndo::unchangedCommandIsNoStep()
{
    QFETCH(QString, command);
    QTemporaryDir dir;
    TKeyCollection keys;
    // Left is 0, so this key cannot go further left and holds back the whole shift.
    AddKey(keys, {0, 20, 8, 8, "A"});
    auto form = OpenActive(keys);
    // The step that undo should reach past the command.
    QTest::mouseClick(form->NewKeyBtn, Qt::LeftButton);
    QCOMPARE(keys.GetCount(), 2);
    TKeyCollection before;
    before.Assign(keys);

    if (command == QLatin1String("shift left")) {
        ClickSpeedButton(form->ShiftLeftBtn);
    } else if (command == QLatin1String("clear no")) {
        AnswerConfirmation(QStringLiteral("NoButton"));
        QTest::mouseClick(form->ClearBtn, Qt::LeftButton);
    } else if (command == QLatin1String("load cancelled")) {
        AnswerFileDialog(QString());
        QTest::mouseClick(form->LoadLayoutBtn, Qt::LeftButton);
    } else if (command == QLatin1String("save")) {
        AnswerFileDialog(dir.filePath(QStringLiteral("saved.kly")));
        QTest::mouseClick(form->SaveLayoutBtn, Qt::LeftButton);
    } else {
        const bool ok = command == QLatin1String("properties ok");
        // A value is typed as the caption and confirmed with OK, here the caption the key already
        // has; nullopt cancels the dialog.
        AnswerKeyProperties(ok ? std::optional<QString>(QStringLiteral("A")) : std::nullopt);
        PointAt(*form, PlaceCentre(keys.GetItem(0)));
        ClickMouse(*form);
    }
    QVERIFY(AllModalsAnswered());
    QCOMPARE(KeysMismatch(keys, before), QString());
    // A dialog may have taken the activation, and the shortcut needs the form active again.
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));

    Undo(*form);
    // There were two keys before this undo. One key left means it reached the New Key step; a step
    // recorded for the command would have been undone instead and left two.
    QCOMPARE(keys.GetCount(), 1);
    QCOMPARE(keys.GetItem(0)->GetKeyCaption(klNormal), QStringLiteral("A"));
    QCOMPARE(ButtonsMismatch(*form, keys), QString());
}

void TestLayoutUndo::undoneFontIsTheFontOfNewKeysAgain()
{
    TKeyCollection keys;
    AddKey(keys, {0, 0, 8, 8, "A"});
    auto form = OpenActive(keys);
    const TFont original = form->GetKeyFont();
    const TFont keyFont = keys.GetItem(0)->Font;
    QFont chosen(QStringLiteral("DejaVu Serif"));
    chosen.setPointSize(14);
    chosen.setStyleName(QStringLiteral("Book"));
    // The font button opens two windows, a confirmation and the font dialog, and both answers must
    // be waiting before the click.
    AnswerConfirmation(QStringLiteral("YesButton"));
    AnswerFontDialog(&chosen);
    QTest::mouseClick(form->KeyFontBtn, Qt::LeftButton);
    QVERIFY(AllModalsAnswered());
    QVERIFY(!(form->GetKeyFont() == original));
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));

    Undo(*form);
    // One undo has to restore two things together: the font of the existing key and the font the
    // form gives to new keys.
    QVERIFY(keys.GetItem(0)->Font == keyFont);
    QVERIFY(form->GetKeyFont() == original);
    QTest::mouseClick(form->NewKeyBtn, Qt::LeftButton);
    QVERIFY(keys.GetItem(1)->Font == original);
}

OVOLAN_TEST_MAIN(TestLayoutUndo)
#include "tst_layoutundo.moc"
