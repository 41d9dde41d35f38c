#include "LayoutTestKit.h"
#include "ModalHelper.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

// Dragging and clicking a key with the real pointer of a real X server, moved by xdotool: the
// events come from the server with its own timing and pointer grab, not from Qt's test events.
// ctest runs it under xvfb-run with the xcb platform.
class TestLayoutX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void realPointerDragsAndClicks_data();
    void realPointerDragsAndClicks();

private:
    // Runs xdotool with `arguments`; false when it fails.
    bool Pointer(const QStringList &arguments);
    bool PointerTo(QPoint global);

    QString FXdotool;
};

void TestLayoutX11::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (QT_QPA_PLATFORM=xcb)");
    FXdotool = qEnvironmentVariable("XDOTOOL", QStandardPaths::findExecutable("xdotool"));
    if (FXdotool.isEmpty())
        QSKIP("needs xdotool");
}

void TestLayoutX11::cleanup()
{
    const bool answered = AllModalsAnswered();
    ClearPendingModals();
    Application()->ClearExceptionMessages();
    QVERIFY2(answered, "a window the test answers did not open");
}

bool TestLayoutX11::Pointer(const QStringList &arguments)
{
    QProcess xdotool;
    xdotool.start(FXdotool, arguments);
    if (!xdotool.waitForFinished(10000) || xdotool.exitCode() != 0) {
        qWarning("xdotool %s failed: %s", qPrintable(arguments.join(' ')),
                 xdotool.readAllStandardError().constData());
        return false;
    }
    return true;
}

bool TestLayoutX11::PointerTo(QPoint global)
{
    return Pointer(
        {"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())});
}

void TestLayoutX11::realPointerDragsAndClicks_data()
{
    QTest::addColumn<QPoint>("target"); // on LayoutPanel
    QTest::addColumn<QPoint>("place");  // Left, Top afterwards
    QTest::newRow("across the surface") << QPoint(203, 121) << QPoint(46, 26);
    // The pointer leaves the window; the server keeps sending its moves to the pressed button.
    QTest::newRow("past the left edge") << QPoint(-3, 50) << QPoint(-4, 8);
}

void TestLayoutX11::realPointerDragsAndClicks()
{
    QFETCH(QPoint, target);
    QFETCH(QPoint, place);
    TKeyCollection keys;
    TKey *key = AddKey(keys, {10, 10, 8, 8, "K"});
    AddKey(keys, {30, 10, 8, 8, "L"});
    auto form = OpenLayout(keys);
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    ModalLog log;
    TKeyControl *button = key->Control;
    const TPanel *panel = form->LayoutPanel;

    QVERIFY(PointerTo(panel->mapToGlobal(QPoint(50, 60))));
    QVERIFY(Pointer({"mousedown", "1"}));
    QTRY_VERIFY(button->IsPressed());
    QVERIFY(PointerTo(panel->mapToGlobal(target)));
    QTRY_COMPARE(QPoint(key->Left, key->Top), place);
    QVERIFY(Pointer({"mouseup", "1"}));
    QTRY_VERIFY(!button->IsPressed());
    QCOMPARE(button->GetBoundsRect().topLeft(), place * PixelsPerUnit);
    // The release clicked the key, which ended the drag instead of opening the dialog.
    QCOMPARE(log.Shown(), QStringList());

    // A plain click on what shows of the key opens the dialog.
    QVERIFY(PointerTo(panel->mapToGlobal((button->GetBoundsRect() & panel->rect()).center())));
    AnswerKeyProperties(std::nullopt);
    QVERIFY(Pointer({"click", "1"}));
    QTRY_VERIFY(AllModalsAnswered());
    QTRY_COMPARE(log.Shown(), QStringList{"TKeyPropertiesForm"});
    QCOMPARE(QPoint(key->Left, key->Top), place);
    QCOMPARE(ButtonsMismatch(*form, keys), QString());
}

OVOLAN_TEST_MAIN(TestLayoutX11)
#include "tst_layoutx11.moc"
