/*
 * Drives the designer as a user would, with mouse clicks and F9, and checks that test mode gives
 * working keyboards while the designed form stays as it was. FPackages is loaded once, before the
 * first test, and the palette, the form files and the class registry all rely on it to know
 * TOvolan. The modal test window is answered by a handler queued with AnswerModal() before the key
 * press that opens it. The last test skips the main window and builds a DesignSurface and a
 * TestModeWindow directly, to control the exact layout.
 */
#include "ComponentPalette.h"
#include "DesignIntf.h"
#include "DesignSurface.h"
#include "FormFile.h"
#include "Forms.h"
#include "KeyModel.h"
#include "MainWindow.h"
#include "ModalHelper.h"
#include "PackageManager.h"
#include "TestModeWindow.h"

#include <QDir>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// An environment variable that is set wins over the compiled-in SOURCE_DIR, even when it is empty;
// the path is then relative to the current directory.
QString SourcePath(const QString &relative)
{
    const QString root = qEnvironmentVariable("OVOLAN_SOURCE_DIR", QStringLiteral(SOURCE_DIR));
    return QDir(root).filePath(relative);
}

// Two clicks place a keyboard: the first picks the class on the palette, the second puts it on the
// form at `point`. The new keyboard is read back from the selection, so the form must select what
// it has just created. Returns null if the palette has no such button, or if the selection is
// anything but a single TOvolan.
TOvolan *Place(MainWindow &window, QPoint point)
{
    QToolButton *button = window.Palette()->ClassButton(QStringLiteral("TOvolan"));
    if (!button)
        return nullptr;
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(window.Form(), Qt::LeftButton, {}, point);
    const QList<QWidget *> selection = window.Form()->Selection();
    return selection.size() == 1 ? qobject_cast<TOvolan *>(selection.first()) : nullptr;
}

// Returns the first match in list order, or null. The value counts only for ktNormal keys: a
// search for ktEscape ignores it.
TKey *FindKey(const TOvolan *keyboard, TKeyType type, const QString &value = QString())
{
    for (int i = 0; i < keyboard->GetKeys()->GetCount(); ++i) {
        TKey *key = keyboard->GetKeys()->GetItem(i);
        if (key->KeyType == type && (type != ktNormal || key->GetKeyValue(klNormal) == value))
            return key;
    }
    return nullptr;
}

// Clicks through the window system, as a mouse does, so that the click could take the focus.
void ClickAt(QWidget *widget, QPoint pos)
{
    // The click is sent to the native window, so `pos` has to be mapped to the top-level widget's
    // coordinates. That native window exists only after the widget's window has been shown.
    QWidget *top = widget->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, widget->mapTo(top, pos));
}

// A failed QVERIFY2 returns from this helper only. The caller carries on, and its own text
// comparison then fails as well.
void ClickKey(TOvolan *keyboard, TKeyType type, const QString &value = QString())
{
    TKey *key = FindKey(keyboard, type, value);
    QVERIFY2(key, qPrintable(QStringLiteral("type %1 %2").arg(type).arg(value)));
    ClickAt(keyboard, keyboard->KeyRect(key).center().toPoint());
}

// CreateComponent() is given a position but no size, so the full geometry is set afterwards.
QWidget *Component(const TComponentClass &cls, DesignSurface &form, const QRect &geometry)
{
    QWidget *component = form.CreateComponent(cls, geometry.topLeft());
    component->setGeometry(geometry);
    return component;
}

} // namespace

class TestTestMode : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void keyboardsOnTheFormAreDesigning_data();
    void keyboardsOnTheFormAreDesigning();
    void testModeOpensAndTypes_data();
    void testModeOpensAndTypes();
    void switchScanningCarriesIntoTheRunWindow();
    void keyboardsKeepTheirArrangementUnderTheirFields();

private:
    // Declared before FWindow and so destroyed after it: a window that is still open goes away
    // while the packages exist.
    PackageManager FPackages;
    // Kept here and not in the test function, because a failed check returns early from a test and
    // the window would otherwise have no later owner.
    std::unique_ptr<MainWindow> FWindow;
};

// A failure here stops the run before any test, which is clearer than each test missing its
// palette button.
void TestTestMode::initTestCase()
{
    FPackages.LoadPackages({DefaultPackageDirectory()}, {});
    QVERIFY2(FPackages.Errors().isEmpty(), qPrintable(FPackages.Errors().join('\n')));
}

// Runs after every data row. A handler that is still waiting means its window never opened, and
// that fails the row.
void TestTestMode::cleanup()
{
    QVERIFY2(AllModalsAnswered(), "an expected window never opened");
    ClearPendingModals();
    FWindow.reset();
}

void TestTestMode::keyboardsOnTheFormAreDesigning_data()
{
    QTest::addColumn<bool>("fromFile");
    QTest::newRow("placed from the palette") << false;
    QTest::newRow("opened from a form file") << true;
}

void TestTestMode::keyboardsOnTheFormAreDesigning()
{
    QFETCH(bool, fromFile);
    FWindow = std::make_unique<MainWindow>();
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    TOvolan *keyboard = nullptr;
    if (fromFile) {
        QVERIFY(FWindow->OpenFile(SourcePath(QStringLiteral("examples/keyboard.json"))));
        keyboard =
            qobject_cast<TOvolan *>(FWindow->Form()->FindComponent(QStringLiteral("Ovolan1")));
    } else {
        keyboard = Place(*FWindow, {16, 16});
    }
    QVERIFY(keyboard);
    QVERIFY(keyboard->IsDesigning());
    // A click on one of its keys selects the keyboard.
    FWindow->Form()->Select({});
    // A keyboard without keys has no key to aim at, so the click goes to its middle instead. The
    // selection was emptied just before, since placing a keyboard selects it and the comparison
    // below would prove nothing.
    const TKey *key = keyboard->GetKeys()->GetCount() ? keyboard->GetKeys()->GetItem(0) : nullptr;
    ClickAt(keyboard, key ? keyboard->KeyRect(key).center().toPoint() : keyboard->rect().center());
    QCOMPARE(FWindow->Form()->Selection(), QList<QWidget *>({keyboard}));
}

void TestTestMode::testModeOpensAndTypes_data()
{
    QTest::addColumn<bool>("modified");
    QTest::newRow("saved form") << false;
    QTest::newRow("unsaved changes") << true;
}

// Puts two keyboards on a form, records the form, types in the test window and then compares the
// form with the record. The two rows differ only in the modified flag, which must come through
// unchanged either way.
void TestTestMode::testModeOpensAndTypes()
{
    QFETCH(bool, modified);
    FWindow = std::make_unique<MainWindow>();
    MainWindow &window = *FWindow;
    window.show();
    // Waits for an active window, not just a visible one, because the F9 shortcut and the focus
    // checks depend on activation.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(window.OpenFile(SourcePath(QStringLiteral("examples/keyboard.json"))));
    DesignSurface *form = window.Form();
    // Makes room for the second keyboard: put down at y 240 and made 64 high, it ends near 304,
    // inside the 400.
    form->resize(624, 400);
    auto *keypad = Place(window, {16, 240});
    QVERIFY(keypad);
    // Caption and value are separate settings: the caption is what the key shows, the value is
    // what ClickKey() later searches for.
    auto *z = new TKey(ktNormal);
    z->SetKeyCaption(klNormal, QStringLiteral("z"));
    z->SetKeyValue(klNormal, QStringLiteral("z"));
    keypad->GetKeys()->AddKey(z);
    keypad->resize(64, 64);
    // Comes after the edits above, so the flag holds the row's value whatever they did to it.
    form->SetModified(modified);

    // The record has two parts: the component pointers show whether widgets were replaced or
    // reordered, the JSON shows whether any saved property changed.
    const QList<QWidget *> components = form->Components();
    const QByteArray before = FormToJson(*form);
    auto *keyboard = qobject_cast<TOvolan *>(form->FindComponent(QStringLiteral("Ovolan1")));
    QVERIFY(keyboard);

    // A failed check inside the handler returns from the handler only. This flag is set on its
    // last line, so it stays false if any check before it failed.
    bool typed = false;
    AnswerModal([&](QWidget *modal) {
        // Closes the test window on every way out of the handler, a failed check included;
        // otherwise the modal window would stay open.
        auto close = qScopeGuard([modal] { CloseFromTitleBar(modal); });
        QVERIFY(qobject_cast<TestModeWindow *>(modal));
        QVERIFY(QTest::qWaitForWindowActive(modal));
        // The copies are found by the names of the designed keyboards, and each field by the
        // keyboard's name followed by "Edit".
        auto *live = modal->findChild<TOvolan *>(QStringLiteral("Ovolan1"));
        auto *livePad = modal->findChild<TOvolan *>(QStringLiteral("Ovolan2"));
        QVERIFY(live && livePad);
        QVERIFY(live != keyboard);
        QCOMPARE(modal->findChildren<QLineEdit *>().size(), 2);
        for (const TOvolan *shown : {live, livePad}) {
            const QWidget *designed = form->FindComponent(shown->objectName());
            QVERIFY(!shown->IsDesigning());
            // Size and x must match the design. The y is left out, because the field above a
            // keyboard may push it down.
            QCOMPARE(shown->size(), designed->size());
            QCOMPARE(shown->x(), designed->x());
            QVERIFY(modal->rect().contains(shown->geometry()));
            auto *edit = modal->findChild<QLineEdit *>(shown->objectName() + "Edit");
            QVERIFY(edit);
            QCOMPARE(edit->x(), shown->x());
            // bottom() is the last row inside the rectangle, so touching is allowed: a field at y
            // 10 with height 20 has bottom 29, and its keyboard may start at 30.
            QVERIFY(edit->geometry().bottom() < shown->y());
            // Both keyboards are compared with each field, since the field of one could land on
            // the other.
            for (const TOvolan *other : {live, livePad})
                QVERIFY(!edit->geometry().intersects(other->geometry()));
        }
        auto *edit = modal->findChild<QLineEdit *>(QStringLiteral("Ovolan1Edit"));
        auto *padEdit = modal->findChild<QLineEdit *>(QStringLiteral("Ovolan2Edit"));
        // Focus can arrive a little after activation, hence the retry. Nothing has been clicked
        // yet, so the window itself must have put the focus in the first field.
        QTRY_COMPARE(QApplication::focusWidget(), edit);

        ClickKey(live, ktNormal, QStringLiteral("q"));
        ClickKey(live, ktNormal, QStringLiteral("w"));
        QCOMPARE(edit->text(), QStringLiteral("qw"));
        // A key that took the focus when clicked would leave the next letter without a field to go
        // to.
        QCOMPARE(QApplication::focusWidget(), edit);

        // Any keyboard types into whichever field has the focus.
        ClickAt(padEdit, padEdit->rect().center());
        QCOMPARE(QApplication::focusWidget(), padEdit);
        ClickKey(livePad, ktNormal, QStringLiteral("z"));
        ClickKey(live, ktNormal, QStringLiteral("e"));
        // The z came from the small keyboard and the e from the large one, so text follows the
        // focus and not the pairing of field and keyboard. The other field still reading "qw"
        // shows that nothing was typed twice.
        QCOMPARE(padEdit->text(), QStringLiteral("ze"));
        QCOMPARE(edit->text(), QStringLiteral("qw"));
        // Escape is a key to try like any other, not the end of the test.
        ClickKey(live, ktEscape);
        QVERIFY(modal->isVisible());
        typed = true;
    });
    // The checks that follow need F9 to return only once the test window has closed and the
    // handler has run.
    QTest::keyClick(&window, Qt::Key_F9);
    QVERIFY2(AllModalsAnswered(), "F9 opened no window");
    QVERIFY(typed);

    // topLevelWidgets() lists hidden windows too, so a window that was closed but not deleted is
    // found here.
    for (QWidget *top : QApplication::topLevelWidgets())
        QVERIFY2(!qobject_cast<TestModeWindow *>(top), "the test window was left behind");
    QCOMPARE(window.Form(), form);
    QCOMPARE(form->Components(), components);
    QCOMPARE(FormToJson(*form), before);
    QCOMPARE(form->IsModified(), modified);
    QCOMPARE(window.isWindowModified(), modified);
    QVERIFY(keyboard->IsDesigning());
    // Typing on the copies must not change the level of the designed keyboard.
    QCOMPARE(keyboard->GetLevel(), klNormal);
}

// Checks that scan mode and dwell time reach the running copy, and that the copy can be typed on
// by scanning alone.
void TestTestMode::switchScanningCarriesIntoTheRunWindow()
{
    FWindow = std::make_unique<MainWindow>();
    MainWindow &window = *FWindow;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *keypad = Place(window, {16, 16});
    QVERIFY(keypad);
    for (const char *letter : {"y", "z"}) {
        auto *key = new TKey(ktNormal);
        // The count is read before the key is added, so "y" gets left 0 and "z" gets left 8. That
        // puts both in one row, in a known order.
        key->SetLeft(8 * keypad->GetKeys()->GetCount());
        key->SetKeyCaption(klNormal, QString::fromLatin1(letter));
        key->SetKeyValue(klNormal, QString::fromLatin1(letter));
        keypad->GetKeys()->AddKey(key);
    }
    keypad->SetScanMode(TOvolan::TScanMode::Step);
    keypad->SetDwellMs(900);

    bool typed = false;
    AnswerModal([&](QWidget *modal) {
        auto close = qScopeGuard([modal] { CloseFromTitleBar(modal); });
        QVERIFY(QTest::qWaitForWindowActive(modal));
        auto *live = modal->findChild<TOvolan *>(keypad->objectName());
        QVERIFY(live && live != keypad);
        QCOMPARE(live->GetScanMode(), TOvolan::TScanMode::Step);
        QCOMPARE(live->GetDwellMs(), 900);
        auto *edit = modal->findChild<QLineEdit *>(keypad->objectName() + "Edit");
        QVERIFY(edit);
        QTRY_COMPARE(QApplication::focusWidget(), edit);
        // Space picks the row, Return steps to "z", Space types it.
        for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Space})
            QTest::keyClick(edit, key);
        // The presses go to the field itself, so a Space that scanning did not take would appear
        // as a blank in the text. Exactly "z" rules that out.
        QCOMPARE(edit->text(), QStringLiteral("z"));
        typed = true;
    });
    QTest::keyClick(&window, Qt::Key_F9);
    QVERIFY2(AllModalsAnswered(), "F9 opened no window");
    QVERIFY(typed);
}

void TestTestMode::keyboardsKeepTheirArrangementUnderTheirFields()
{
    // The class is known only because initTestCase() has loaded the packages.
    const TComponentClass *cls = TDesignRegistry::Instance().FindClass(QStringLiteral("TOvolan"));
    QVERIFY(cls);
    DesignSurface form;
    form.resize(500, 300);
    // Made out of reading order: the lower keyboard first, then a row of two sharing a top.
    const QList<std::pair<QString, QRect>> placed = {{"Low", QRect(8, 160, 200, 100)},
                                                     {"RowRight", QRect(260, 16, 200, 100)},
                                                     {"RowLeft", QRect(8, 16, 200, 100)}};
    for (const auto &[name, geometry] : placed)
        Component(*cls, form, geometry)->setObjectName(name);

    // Shown without a modal loop, so the test can inspect it directly. It is declared after the
    // form and so is destroyed before it.
    TestModeWindow window(form);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QHash<QString, const TOvolan *> live;
    for (const auto &[name, geometry] : placed) {
        const auto *keyboard = window.findChild<TOvolan *>(name);
        QVERIFY2(keyboard, qPrintable(name));
        QCOMPARE(keyboard->size(), geometry.size());
        QCOMPARE(keyboard->x(), geometry.x());
        QVERIFY(window.rect().contains(keyboard->geometry()));
        live.insert(name, keyboard);
    }
    // The row stays a row, the lower keyboard stays below it, and no field covers a keyboard.
    QCOMPARE(live["RowLeft"]->y(), live["RowRight"]->y());
    // On the form the row covers y 16 to 115 and the lower keyboard starts at 160. Only the order
    // is checked, as the fields may change the distances.
    QVERIFY(live["Low"]->geometry().top() > live["RowLeft"]->geometry().bottom());
    const QList<QLineEdit *> edits = window.findChildren<QLineEdit *>();
    QCOMPARE(edits.size(), 3);
    for (const QLineEdit *edit : edits) {
        for (const TOvolan *keyboard : live)
            QVERIFY2(!edit->geometry().intersects(keyboard->geometry()),
                     qPrintable(edit->objectName() + " covers " + keyboard->objectName()));
    }

    // The first field in reading order has the focus, and Tab goes on in that order.
    for (const char *name : {"RowLeftEdit", "RowRightEdit", "LowEdit"}) {
        // Reading order is by top, then by left: RowLeft (16, 8), RowRight (16, 260), Low (160,
        // 8). The keyboards were made in the opposite order, so a window that followed creation
        // order would fail here.
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(name));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // The form itself is as it was.
    for (const auto &[name, geometry] : placed) {
        auto *designed = qobject_cast<TOvolan *>(form.FindComponent(name));
        QVERIFY(designed);
        QCOMPARE(designed->geometry(), geometry);
        QVERIFY(designed->IsDesigning());
    }
}

OVOLAN_TEST_MAIN(TestTestMode)
#include "tst_testmode.moc"
