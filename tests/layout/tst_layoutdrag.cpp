#include "LayoutTestKit.h"
#include "ModalHelper.h"
#include "SysUtils.h"

#include <QTest>

// Dragging keys and clicking them, through real mouse events on the key buttons.
class TestLayoutDrag : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void dragPlacesCentreOnSnappedCursor_data();
    void dragPlacesCentreOnSnappedCursor();
    void moveOfTwoPixelsIsStillAClick_data();
    void moveOfTwoPixelsIsStillAClick();
    void moveOfThreePixelsDragsWithoutDialog_data();
    void moveOfThreePixelsDragsWithoutDialog();
    void releaseWithoutClickLeavesDragPending();
    void rightButtonNeitherStartsNorEndsDrag();
    void propertiesFromPopupWhileDragPending();
    void plainClickEditsTheKey_data();
    void plainClickEditsTheKey();
    void senderOfWrongTypeIsReported_data();
    void senderOfWrongTypeIsReported();
};

namespace {

// Every test starts from a whole key at 10,10 (40,40 in pixels, to 71,71); this is its centre.
const QPoint KeyCentre(56, 56);

QPoint Place(const TKey *key)
{
    return QPoint(key->Left, key->Top);
}

// A pointer drag on a narrow key (one unit, 4 pixels wide) ends off the button, since the key
// centres itself on the snapped cursor: the release is not followed by a click and the drag stays
// pending. `narrow` is a key of width 1 at 10,10.
void LeaveDragPending(const TLayoutForm &form, TKey *narrow)
{
    Drag(form, QPoint(41, 50), QPoint(102, 100));
    QCOMPARE(Place(narrow), QPoint(24, 21));
    QVERIFY(!narrow->Control->GetBoundsRect().contains(102, 100));
}

} // namespace

void TestLayoutDrag::cleanup()
{
    // Answers left over from a failed test must not answer the next test's windows.
    const bool answered = AllModalsAnswered();
    ClearPendingModals();
    Application()->ClearExceptionMessages();
    QVERIFY2(answered, "a window the test answers did not open");
}

void TestLayoutDrag::dragPlacesCentreOnSnappedCursor_data()
{
    QTest::addColumn<QSize>("size");    // layout units
    QTest::addColumn<QPoint>("press");  // on the button
    QTest::addColumn<QPoint>("cursor"); // on LayoutPanel
    QTest::addColumn<QPoint>("place");  // Left, Top afterwards

    QTest::newRow("whole key pressed at its centre")
        << QSize(8, 8) << QPoint(16, 16) << QPoint(100, 60) << QPoint(21, 11);
    QTest::newRow("cursor snaps down to 4 pixels")
        << QSize(8, 8) << QPoint(16, 16) << QPoint(103, 63) << QPoint(21, 11);
    QTest::newRow("pressed off centre, centres itself")
        << QSize(8, 8) << QPoint(1, 30) << QPoint(100, 60) << QPoint(21, 11);
    QTest::newRow("wide key") << QSize(20, 8) << QPoint(40, 16) << QPoint(200, 100)
                              << QPoint(40, 21);
    QTest::newRow("tall narrow key")
        << QSize(4, 16) << QPoint(8, 32) << QPoint(10, 200) << QPoint(0, 42);
    QTest::newRow("px -3 snaps to 0")
        << QSize(8, 8) << QPoint(16, 16) << QPoint(-3, -3) << QPoint(-4, -4);
    QTest::newRow("px -4 snaps to -4")
        << QSize(8, 8) << QPoint(16, 16) << QPoint(-4, -4) << QPoint(-5, -5);
    QTest::newRow("negative remainder truncates toward zero")
        << QSize(7, 1) << QPoint(14, 2) << QPoint(8, 1) << QPoint(-1, 0);
    QTest::newRow("far past the top left edge")
        << QSize(8, 8) << QPoint(16, 16) << QPoint(-101, -7) << QPoint(-29, -5);
}

void TestLayoutDrag::dragPlacesCentreOnSnappedCursor()
{
    QFETCH(QSize, size);
    QFETCH(QPoint, press);
    QFETCH(QPoint, cursor);
    QFETCH(QPoint, place);

    TKeyCollection keys;
    TKey *key = AddKey(keys, {10, 10, size.width(), size.height(), "K"});
    auto form = OpenLayout(keys);
    ModalLog log;

    PointAt(*form, QPoint(40, 40) + press);
    PressMouse(*form);
    PointAt(*form, cursor);
    QCOMPARE(Place(key), place);
    QCOMPARE(ButtonsMismatch(*form, keys), QString());
    ReleaseMouse(*form);
    QCOMPARE(Place(key), place);
    QCOMPARE(log.Shown(), QStringList());

    // The release over the key clicked it and so ended the drag: a plain click on what shows of
    // the key, if anything does, opens the dialog.
    const QRect shown = key->Control->GetBoundsRect() & form->LayoutPanel->rect();
    if (shown.isEmpty())
        return;
    AnswerKeyProperties(std::nullopt);
    PointAt(*form, shown.center());
    ClickMouse(*form);
    QCOMPARE(log.Shown(), QStringList{"TKeyPropertiesForm"});
    QCOMPARE(Place(key), place);
}

void TestLayoutDrag::moveOfTwoPixelsIsStillAClick_data()
{
    QTest::addColumn<QPoint>("offset");
    QTest::newRow("right") << QPoint(2, 0);
    QTest::newRow("up") << QPoint(0, -2);
    QTest::newRow("diagonal") << QPoint(2, 2);
    QTest::newRow("down left") << QPoint(-2, 2);
}

void TestLayoutDrag::moveOfTwoPixelsIsStillAClick()
{
    QFETCH(QPoint, offset);
    TKeyCollection keys;
    TKey *key = AddKey(keys, {10, 10, 8, 8, "K"});
    auto form = OpenLayout(keys);
    ModalLog log;

    PointAt(*form, KeyCentre);
    PressMouse(*form);
    PointAt(*form, KeyCentre + offset);
    AnswerKeyProperties(std::nullopt);
    ReleaseMouse(*form);
    QCOMPARE(log.Shown(), QStringList{"TKeyPropertiesForm"});
    QCOMPARE(Place(key), QPoint(10, 10));
}

void TestLayoutDrag::moveOfThreePixelsDragsWithoutDialog_data()
{
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<QPoint>("place");
    // Near moves from the centre can leave the key where it was.
    QTest::newRow("right, stays") << QPoint(3, 0) << QPoint(10, 10);
    QTest::newRow("down, stays") << QPoint(0, 3) << QPoint(10, 10);
    QTest::newRow("up left") << QPoint(-3, -3) << QPoint(9, 9);
    QTest::newRow("right and up") << QPoint(7, -5) << QPoint(11, 8);
}

void TestLayoutDrag::moveOfThreePixelsDragsWithoutDialog()
{
    QFETCH(QPoint, offset);
    QFETCH(QPoint, place);
    TKeyCollection keys;
    TKey *key = AddKey(keys, {10, 10, 8, 8, "K"});
    auto form = OpenLayout(keys);
    ModalLog log;

    Drag(*form, KeyCentre, KeyCentre + offset);
    QCOMPARE(Place(key), place);
    QCOMPARE(log.Shown(), QStringList());

    // The drag ended with that click; the next plain click is a click again.
    AnswerKeyProperties(std::nullopt);
    ClickMouse(*form);
    QCOMPARE(log.Shown(), QStringList{"TKeyPropertiesForm"});
    QCOMPARE(Place(key), place);
}

void TestLayoutDrag::releaseWithoutClickLeavesDragPending()
{
    TKeyCollection keys;
    TKey *a = AddKey(keys, {10, 10, 1, 8, "A"});
    TKey *b = AddKey(keys, {30, 10, 8, 8, "B"});
    auto form = OpenLayout(keys);
    ModalLog log;
    LeaveDragPending(*form, a);

    // With no button down, moving over another key drags that one.
    PointAt(*form, QPoint(141, 61));
    QCOMPARE(Place(b), QPoint(31, 11));
    QCOMPARE(Place(a), QPoint(24, 21));

    // A press continues the drag: the first move places the key, however small.
    PointAt(*form, QPoint(143, 63));
    QCOMPARE(Place(b), QPoint(31, 11));
    PressMouse(*form);
    PointAt(*form, QPoint(144, 64));
    QCOMPARE(Place(b), QPoint(32, 12));

    // The click that follows ends the drag and opens nothing; the next one opens the dialog.
    ReleaseMouse(*form);
    QCOMPARE(log.Shown(), QStringList());
    PointAt(*form, QPoint(150, 70));
    QCOMPARE(Place(b), QPoint(32, 12));

    AnswerKeyProperties(std::nullopt);
    ClickMouse(*form);
    QCOMPARE(log.Shown(), QStringList{"TKeyPropertiesForm"});
    QCOMPARE(Place(a), QPoint(24, 21));
    QCOMPARE(Place(b), QPoint(32, 12));
    QCOMPARE(ButtonsMismatch(*form, keys), QString());
}

void TestLayoutDrag::rightButtonNeitherStartsNorEndsDrag()
{
    TKeyCollection keys;
    TKey *a = AddKey(keys, {10, 10, 1, 8, "A"});
    TKey *b = AddKey(keys, {30, 10, 8, 8, "B"});
    auto form = OpenLayout(keys);
    ModalLog log;

    // The right button does not start a drag, and its release opens the pop-up menu on the key.
    PointAt(*form, QPoint(41, 50));
    PressMouse(*form, Qt::RightButton);
    PointAt(*form, QPoint(43, 60));
    QCOMPARE(Place(a), QPoint(10, 10));
    ReleaseMouse(*form, Qt::RightButton);
    QTRY_VERIFY(form->PopupMenu->isVisible());
    QCOMPARE(form->PopupMenu->GetPopupComponent(), a->Control);
    form->PopupMenu->close();
    QCOMPARE(Place(a), QPoint(10, 10));

    // Nor does it end a pending drag: moving over a key still drags it afterwards.
    LeaveDragPending(*form, a);
    QVERIFY(OpenPopup(*form, b->Control));
    QCOMPARE(form->PopupMenu->GetPopupComponent(), b->Control);
    form->PopupMenu->close();
    PointAt(*form, QPoint(140, 56));
    QCOMPARE(Place(b), QPoint(31, 10));
    QCOMPARE(log.Shown(), QStringList());
}

void TestLayoutDrag::propertiesFromPopupWhileDragPending()
{
    TKeyCollection keys;
    TKey *a = AddKey(keys, {10, 10, 1, 8, "A"});
    TKey *b = AddKey(keys, {30, 10, 8, 8, "B"});
    auto form = OpenLayout(keys);
    ModalLog log;
    LeaveDragPending(*form, a);

    QVERIFY(OpenPopup(*form, b->Control));
    AnswerKeyProperties(QString("Z"));
    ChooseInPopup(*form, "Properties1");
    QCOMPARE(log.Shown(), QStringList{"TKeyPropertiesForm"});
    QCOMPARE(b->GetKeyCaption(klNormal), QString("Z"));
    QCOMPARE(a->GetKeyCaption(klNormal), QString("A"));
    QCOMPARE(ButtonsMismatch(*form, keys), QString());

    // The menu left the pending drag alone.
    PointAt(*form, QPoint(140, 56));
    QCOMPARE(Place(b), QPoint(31, 10));
}

void TestLayoutDrag::plainClickEditsTheKey_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("caption");
    QTest::newRow("OK") << true << "Esc";
    QTest::newRow("Cancel") << false << "K";
}

void TestLayoutDrag::plainClickEditsTheKey()
{
    QFETCH(bool, ok);
    QFETCH(QString, caption);
    TKeyCollection keys;
    TKey *key = AddKey(keys, {10, 10, 8, 8, "K"});
    AddKey(keys, {20, 10, 8, 8, "L"});
    auto form = OpenLayout(keys);
    ModalLog log;

    AnswerKeyProperties(ok ? std::optional<QString>("Esc") : std::nullopt);
    PointAt(*form, KeyCentre);
    ClickMouse(*form);
    QCOMPARE(log.Shown(), QStringList{"TKeyPropertiesForm"});
    QCOMPARE(key->GetKeyCaption(klNormal), caption);
    QCOMPARE(key->Control->GetCaption(), caption);
    QCOMPARE(ButtonsMismatch(*form, keys), QString());
    // The dialog belonged to the window and went with its opening.
    QVERIFY(!form->findChild<TForm *>());
}

void TestLayoutDrag::senderOfWrongTypeIsReported_data()
{
    QTest::addColumn<int>("route");
    QTest::addColumn<QString>("message");
    QTest::newRow("Properties from a toolbar button") << 0 << "TButton is not a TMenuItem";
    QTest::newRow("Delete Key from a toolbar button") << 1 << "TButton is not a TMenuItem";
    QTest::newRow("Properties from a menu opened on no key") << 2 << "TPanel is not a TKeyControl";
    QTest::newRow("Properties run outside any menu") << 3 << "pop-up menu";
    QTest::newRow("click handler on a panel") << 4 << "TPanel is not a TKeyControl";
    QTest::newRow("move handler on a speed button") << 5 << "TSpeedButton is not a TKeyControl";
}

void TestLayoutDrag::senderOfWrongTypeIsReported()
{
    QFETCH(int, route);
    QFETCH(QString, message);
    TKeyCollection keys;
    AddKey(keys, {10, 10, 8, 8, "K"});
    AddKey(keys, {20, 10, 8, 8, "L"});
    TKeyCollection before;
    before.Assign(keys);
    auto form = OpenLayout(keys);
    const QList<TKeyControl *> buttons = KeyButtons(*form);
    ModalLog log;

    switch (route) {
    case 0:
        form->PropertiesAction->ExecuteFrom(form->NewKeyBtn);
        break;
    case 1:
        form->DeleteKeyAction->ExecuteFrom(form->NewKeyBtn);
        break;
    case 2:
        form->PopupMenu->SetPopupComponent(form->LayoutPanel);
        form->Properties1->Click();
        break;
    case 3:
        form->PropertiesAction->trigger();
        break;
    case 4:
        SafeInvoke(TNotifyEvent([&](QObject *sender) { form->BtnClick(sender); }),
                   form->LayoutPanel);
        break;
    case 5:
        form->BtnMouseDown(form->ShiftLeftBtn, mbLeft, 0, 0, 0);
        SafeInvoke(TMouseMoveEvent([&](QObject *sender, TShiftState shift, int x, int y) {
                       form->BtnMouseMove(sender, shift, x, y);
                   }),
                   form->ShiftLeftBtn, TShiftState(0), 9, 9);
        break;
    }
    QVERIFY2(Application()->GetLastExceptionMessage().contains(message),
             qPrintable(Application()->GetLastExceptionMessage()));
    QVERIFY(form->isVisible());
    QCOMPARE(log.Shown(), QStringList());
    QCOMPARE(KeysMismatch(keys, before), QString());
    QCOMPARE(KeyButtons(*form), buttons);
    QCOMPARE(ButtonsMismatch(*form, keys), QString());
}

OVOLAN_TEST_MAIN(TestLayoutDrag)
#include "tst_layoutdrag.moc"
