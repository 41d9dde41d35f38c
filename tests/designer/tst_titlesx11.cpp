/*
 * Opens the main window and then a chain of modal windows, and asks the xprop tool which name the
 * X server holds for each. initTestCase() must find xprop first, or the run is skipped;
 * ServerTitle() uses the path it stored. Nested handlers add the titles to one list in the order
 * the windows open, and the list is compared once at the end.
 */
#include "DesignSurface.h"
#include "DesignerApp.h"
#include "Forms.h"
#include "KeyModel.h"
#include "MainWindow.h"
#include "ModalHelper.h"
#include "ObjectInspector.h"
#include "PackageManager.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include <memory>

// The titles the window manager shows, read from a real X server: each window's own caption and
// nothing appended. ctest runs it under xvfb-run with the xcb platform.
class TestTitlesX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void windowsShowExactlyTheirCaption();

private:
    // The window's name as the X server holds it, for the window manager to show.
    QString ServerTitle(const QWidget *window) const;

    QString FXprop;
    PackageManager FPackages;
};

// A skip in this function skips every test of the class, so a machine without X or xprop reports
// no failure.
void TestTitlesX11::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (QT_QPA_PLATFORM=xcb)");
    // The XPROP variable overrides the search of the PATH. findExecutable() returns an empty
    // string if it finds nothing.
    FXprop = qEnvironmentVariable("XPROP", QStandardPaths::findExecutable("xprop"));
    if (FXprop.isEmpty())
        QSKIP("needs xprop");
    // Called before any window exists, so every title is read with the application already named.
    NameDesignerApplication();
    FPackages.LoadPackages({DefaultPackageDirectory()}, {});
    QVERIFY2(FPackages.Errors().isEmpty(), qPrintable(FPackages.Errors().join('\n')));
}

void TestTitlesX11::cleanup()
{
    // Read before the handlers are cleared and reported last, because a failed QVERIFY2 returns at
    // once and would skip the clearing.
    const bool answered = AllModalsAnswered();
    ClearPendingModals();
    QVERIFY2(answered, "a window the test answers did not open");
}

// Never fails by itself: without an answer within ten seconds, or with output of another shape, it
// returns a text that the caller's comparison then shows.
QString TestTitlesX11::ServerTitle(const QWidget *window) const
{
    QProcess xprop;
    xprop.start(FXprop, {"-id", QString::number(window->winId()), "_NET_WM_NAME"});
    if (!xprop.waitForFinished(10000))
        return QStringLiteral("(xprop did not answer)");
    // _NET_WM_NAME(UTF8_STRING) = "Keyboard Layout Editor"
    const QString out = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    // The greedy group runs to the last quote on the line, so quotes within a title are kept.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("= \"(.*)\"$")).match(out);
    return match.hasMatch() ? match.captured(1) : out;
}

void TestTitlesX11::windowsShowExactlyTheirCaption()
{
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(
        window.OpenFile(QDir(qEnvironmentVariable("OVOLAN_SOURCE_DIR", QStringLiteral(SOURCE_DIR)))
                            .filePath(QStringLiteral("examples/keyboard.json"))));
    // The title may reach the server after the window does, so xprop is run again until it matches
    // or the time is up.
    QTRY_COMPARE(ServerTitle(&window), QStringLiteral("keyboard.json - Ovolan Designer"));

    window.Form()->Select({window.Form()->FindComponent(QStringLiteral("Ovolan1"))});
    QWidget *cell = window.Inspector->ValueWidget(QStringLiteral("Keys"));
    auto *ellipsis = cell ? cell->findChild<QToolButton *>(QStringLiteral("KeysButton")) : nullptr;
    QVERIFY(ellipsis);
    QStringList titles;
    AnswerModal([&](QWidget *editor) {
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        titles << ServerTitle(editor);
        // Queued before the click on ClearBtn, which opens the box it answers. The answer is No,
        // so the keys are still there for the next step.
        AnswerModal([&](QWidget *box) {
            QVERIFY(QTest::qWaitForWindowExposed(box));
            titles << ServerTitle(box);
            ClickButton(box, QStringLiteral("NoButton"));
        });
        ClickButton(editor, QStringLiteral("ClearBtn"));
        AnswerModal([&](QWidget *dialog) {
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            titles << ServerTitle(dialog);
            ClickButton(dialog, QStringLiteral("CancelBtn"));
        });
        // A key, clicked where the pointer would be.
        const TKeyControl *key = editor->findChild<TKeyControl *>();
        QVERIFY(key);
        // A key is drawn by its parent and has no window of its own, so its bounds are mapped from
        // the parent to the editor.
        QTest::mouseClick(editor->windowHandle(), Qt::LeftButton, {},
                          key->GetParent()->mapTo(editor, key->GetBoundsRect().center()));
        ClickButton(editor, QStringLiteral("CloseBtn"));
    });
    QTest::mouseClick(ellipsis, Qt::LeftButton);
    QTRY_VERIFY(AllModalsAnswered());
    // Opening order: the editor adds its title before it opens the other two.
    QCOMPARE(titles, (QStringList{"Keyboard Layout Editor", "Confirm", "Key Properties"}));
    window.Form()->SetModified(false);
}

OVOLAN_TEST_MAIN(TestTitlesX11)
#include "tst_titlesx11.moc"
