/*
 * Brings up the designer's windows one by one and measures each while it shows. Each row of
 * everyWindowFitsItsContents() carries a Reach, a function that gets one window on screen and
 * passes it to a callback. The callback runs FitProblems(), which walks the child widgets and
 * collects what it finds as lines of text. Those lines are judged only after the window has been
 * answered, so a misfit does not leave a modal window open. A second test puts messages of many
 * lengths through the error box alone.
 */
#include "Buttons.h"
#include "DesignSurface.h"
#include "Forms.h"
#include "KeyModel.h"
#include "MainWindow.h"
#include "ModalHelper.h"
#include "ObjectInspector.h"
#include "PackageManager.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

#include <functional>
#include <memory>

// Every window and dialog a person can meet, looked at as it shows: big enough for its layout,
// nothing sticking out of it, every label's text inside its label, and every button reachable at
// its centre.

namespace {

QString SourcePath(const QString &relative)
{
    const QString root = qEnvironmentVariable("OVOLAN_SOURCE_DIR", QStringLiteral(SOURCE_DIR));
    return QDir(root).filePath(relative);
}

// The position is relative to the widget's parent, not to the window, so it can look harmless for
// a nested widget that sticks out.
QString Describe(const QWidget *widget)
{
    return QStringLiteral("%1 %2 at %3,%4 %5x%6")
        .arg(QLatin1String(widget->metaObject()->className()), widget->objectName())
        .arg(widget->x())
        .arg(widget->y())
        .arg(widget->width())
        .arg(widget->height());
}

// Content inside a scroll area moves under its viewport; what lies beyond is scrolled to.
bool InsideScrolledContent(const QWidget *widget, const QWidget *window)
{
    // The walk starts at the parent, so a viewport does not count as its own content: scroll
    // areas, their viewports and their scroll bars are still measured.
    for (const QWidget *w = widget->parentWidget(); w && w != window; w = w->parentWidget()) {
        const auto *area = qobject_cast<const QAbstractScrollArea *>(w->parentWidget());
        if (area && area->viewport() == w)
            return true;
    }
    return false;
}

// Compares the room inside the label with the room its text needs in the label's font. Returns one
// line for a text that is cut and nothing for one that fits.
QStringList LabelProblems(const QLabel *label)
{
    QString text = label->text();
    // Font metrics would count the tags of rich text as visible letters, so such labels are left
    // out.
    if (text.isEmpty() || label->textFormat() == Qt::RichText ||
        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
        return {};
    // Removes the marks of shortcut letters, which take no room. An ampersand followed by another
    // is kept, so "&Save" becomes "Save" and "A && B" becomes "A & B", as they are drawn.
    if (label->buddy() || text.contains(QLatin1Char('&')))
        text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    const QRect room = label->contentsRect();
    const QFontMetrics metrics = label->fontMetrics();
    QSize needed;
    if (label->wordWrap()) {
        // The width is the label's own, while the height is far more than any label needs, so the
        // result tells how tall the wrapped text really is.
        needed =
            metrics.boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, text).size();
        // A word wider than the label is cut, however the lines wrap.
        // A zero-width space is where a line may break inside a word.
        for (const QString &word :
             text.split(QRegularExpression(QStringLiteral("[\\s\\x{200B}]+"))))
            needed.setWidth(std::max(needed.width(), metrics.horizontalAdvance(word)));
    } else {
        // Without wrapping, only line feeds break the text: two lines in a font 16 high need 32,
        // and the longest line sets the width.
        int widest = 0;
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (const QString &line : lines)
            widest = std::max(widest, metrics.horizontalAdvance(line));
        needed = QSize(widest, metrics.height() * int(lines.size()));
    }
    // A text that needs exactly the room there is still fits.
    if (needed.width() <= room.width() && needed.height() <= room.height())
        return {};
    return {QStringLiteral("label %1 needs %2x%3 for \"%4\" and has %5x%6")
                .arg(Describe(label))
                .arg(needed.width())
                .arg(needed.height())
                .arg(text)
                .arg(room.width())
                .arg(room.height())};
}

// Presses the button at its centre as a person's click begins, and lets go beside the window,
// so that looking at a button does not also answer the window.
QStringList ButtonProblems(QWidget *window, QAbstractButton *button)
{
    // A radio button or a check box answers on its mark and its text, not on the free space
    // beside them.
    QRect face = button->rect();
    QStyleOptionButton option;
    // initFrom() knows only what every widget has, so the text is set by hand. The style needs it
    // to work out the click area: a check box 300 wide with a short text has its middle on free
    // space, where a click does nothing.
    option.initFrom(button);
    option.text = button->text();
    if (qobject_cast<QRadioButton *>(button))
        face = button->style()->subElementRect(QStyle::SE_RadioButtonClickRect, &option, button);
    else if (qobject_cast<QCheckBox *>(button))
        face = button->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, button);
    const QPoint centre = face.center();
    // childAt() returns the topmost child at that point, or null if there is none. A child of the
    // button itself does not count as covering it. Null is no descendant of the button either, so
    // it is reported as covered by "nothing".
    QWidget *hit = window->childAt(button->mapTo(window, centre));
    if (hit != button && !button->isAncestorOf(hit))
        return {QStringLiteral("button %1 is covered at its centre by %2")
                    .arg(Describe(button), hit ? Describe(hit) : QStringLiteral("nothing"))};
    // A disabled button must still be uncovered, but it cannot go down, so the press is left out.
    if (!button->isEnabled())
        return {};
    QTest::mousePress(button, Qt::LeftButton, {}, centre);
    // Has to be read between press and release, since the release lets the button up again.
    const bool down = button->isDown();
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-10000, -10000));
    if (!down)
        return {QStringLiteral("button %1 does not go down when clicked at its centre")
                    .arg(Describe(button))};
    return {};
}

// The same for a speed button, which its panel draws and presses.
QStringList SpeedButtonProblems(QWidget *window, TSpeedButton *button)
{
    // A speed button is not a widget, so its bounds are in the panel's coordinates and the mouse
    // events go to the panel.
    TPanel *panel = button->GetParent();
    const QString name = QStringLiteral("%1 '%2'").arg(
        QString::fromLatin1(button->metaObject()->className()), button->AccessibleName());
    const QRect place(panel->mapTo(window, button->GetBoundsRect().topLeft()),
                      button->GetBoundsRect().size());
    // The loop in FitProblems() measures widgets only, so a speed button's place in the window is
    // checked here.
    if (!window->rect().contains(place))
        return {QStringLiteral("speed button %1 lies outside the window").arg(name)};
    const QPoint centre = button->GetBoundsRect().center();
    // The hit test has two steps: the panel must be the topmost widget at that point, and the
    // button must be the topmost control within the panel. A widget lying on the panel fails the
    // first, an overlapping control the second.
    if (window->childAt(panel->mapTo(window, centre)) != panel ||
        panel->ControlAtPos(centre) != button)
        return {QStringLiteral("speed button %1 is covered at its centre").arg(name)};
    if (!button->GetEnabled())
        return {};
    QTest::mousePress(panel, Qt::LeftButton, {}, centre);
    const bool down = button->IsPressed();
    QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(-10000, -10000));
    if (!down)
        return {QStringLiteral("speed button %1 does not go down when clicked at its centre")
                    .arg(name)};
    return {};
}

// Returns one problem to a line, and an empty string if the window fits. It presses the enabled
// buttons as it goes, so the window must be shown and able to take mouse events.
QString FitProblems(QWidget *window)
{
    QStringList problems;
    if (!window->isVisible())
        return QStringLiteral("%1 is not shown").arg(Describe(window));
    if (QLayout *layout = window->layout()) {
        // The layout's total minimum includes its margins and a menu bar. A window without a
        // layout has no such minimum, and only its children are checked.
        const QSize minimum = layout->totalMinimumSize();
        if (window->width() < minimum.width() || window->height() < minimum.height())
            problems << QStringLiteral("%1 is smaller than its layout's minimum %2x%3")
                            .arg(Describe(window))
                            .arg(minimum.width())
                            .arg(minimum.height());
    }
    const QRect inside = window->rect();
    for (QWidget *child : window->findChildren<QWidget *>()) {
        // Left out are child windows, which have a place of their own on the screen, widgets that
        // are hidden, such as those on another tab page, and scrolled content, which may lie
        // outside by design.
        if (child->isWindow() || !child->isVisibleTo(window) ||
            InsideScrolledContent(child, window))
            continue;
        // Mapped to the window, because a child's own position is relative to its parent and says
        // nothing about the window's edge.
        const QRect place(child->mapTo(window, QPoint(0, 0)), child->size());
        if (!inside.contains(place))
            problems << QStringLiteral("%1 lies outside the window's %2x%3")
                            .arg(Describe(child))
                            .arg(inside.width())
                            .arg(inside.height());
        if (const auto *label = qobject_cast<QLabel *>(child))
            problems << LabelProblems(label);
        if (auto *button = qobject_cast<QAbstractButton *>(child))
            problems << ButtonProblems(window, button);
        if (auto *panel = qobject_cast<TPanel *>(child)) {
            // findChildren() above yields widgets only, so the buttons a panel draws have to be
            // asked for from the panel.
            for (TGraphicControl *control : panel->MouseControls()) {
                auto *button = qobject_cast<TSpeedButton *>(control);
                if (button && button->GetVisible())
                    problems << SpeedButtonProblems(window, button);
            }
        }
    }
    return problems.join(QLatin1Char('\n'));
}

QWidget *ChildNamed(QWidget *window, const char *name)
{
    return window->findChild<QWidget *>(QLatin1String(name));
}

// Clicks through the window system at the centre of `target`, as a pointer does, so that the
// window finds what lies there.
void ClickCentre(QWidget *target)
{
    QWidget *top = target->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {},
                      target->mapTo(top, target->rect().center()));
}

void ClickCentre(const TGraphicControl *target)
{
    // The control's bounds are relative to its parent, which is therefore the widget to map from.
    QWidget *top = target->GetParent()->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {},
                      target->GetParent()->mapTo(top, target->GetBoundsRect().center()));
}

} // namespace

class TestWindowFit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void everyWindowFitsItsContents_data();
    void everyWindowFitsItsContents();
    void errorBoxFitsMessagesOfEveryLength_data();
    void errorBoxFitsMessagesOfEveryLength();

private:
    PackageManager FPackages;
    std::unique_ptr<MainWindow> FWindow;
};

void TestWindowFit::initTestCase()
{
    FPackages.LoadPackages({DefaultPackageDirectory()}, {});
    QVERIFY2(FPackages.Errors().isEmpty(), qPrintable(FPackages.Errors().join('\n')));
}

// Puts back what a row may have changed in the application object, which all rows share. With
// exception dialogs left on, an error in a later row could open a box that no handler answers.
void TestWindowFit::cleanup()
{
    // Kept until the end, because a failed check returns at once and would skip the rest of the
    // clearing up.
    const bool answered = AllModalsAnswered();
    ClearPendingModals();
    Application()->SetShowExceptionDialogs(false);
    Application()->ClearExceptionMessages();
    // The save changes row leaves the form modified, so the flag is cleared before the window
    // goes. The error box test makes no main window, hence the check for null.
    if (FWindow)
        FWindow->Form()->SetModified(false);
    FWindow.reset();
    QVERIFY2(answered, "a window the test looks at never opened");
}

// How a person reaches the window, given the designer showing the example form and a function
// that looks at the window once it shows and then closes it.
using Reach = std::function<void(MainWindow &, std::function<void(QWidget *)> look)>;
// QTest keeps column values in a QVariant, which needs the type declared. The macro has to stand
// at global scope, outside the unnamed namespaces.
Q_DECLARE_METATYPE(Reach)

namespace {

// Opens the layout editor from the Object Inspector, answers it with `inside`, then closes it.
void InLayoutEditor(MainWindow &window, std::function<void(QWidget *)> inside)
{
    // The inspector shows the selected component, so the keyboard has to be selected before its
    // Keys row can be found.
    window.Form()->Select({window.Form()->FindComponent(QStringLiteral("Ovolan1"))});
    QWidget *cell = window.Inspector->ValueWidget(QStringLiteral("Keys"));
    auto *ellipsis = cell ? cell->findChild<QToolButton *>(QStringLiteral("KeysButton")) : nullptr;
    QVERIFY(ellipsis);
    // `inside` is copied into the handler, so the handler still works if it runs after this
    // function has returned. It must answer every dialog it opens, because the editor is closed
    // right after it.
    AnswerModal([inside](QWidget *editor) {
        inside(editor);
        ClickButton(editor, QStringLiteral("CloseBtn"));
    });
    QTest::mouseClick(ellipsis, Qt::LeftButton);
}

// Opens a dialog from the layout editor by clicking `opener`, looks at it, and answers it by
// clicking `answer`.
Reach FromLayoutEditor(const char *opener, const char *answer)
{
    // The two names are kept as bare pointers and read when the row runs, long after the data
    // function has returned. Pass string literals, never the contents of a temporary string.
    return [opener, answer](MainWindow &window, std::function<void(QWidget *)> look) {
        InLayoutEditor(window, [=](QWidget *editor) {
            QWidget *target = ChildNamed(editor, opener);
            QVERIFY(target);
            // Queued before the click, because the dialog may run its own event loop inside the
            // click and would then find no handler.
            AnswerModal([=](QWidget *dialog) {
                look(dialog);
                ClickButton(dialog, QLatin1String(answer));
            });
            // This click goes through the window, so an opener hidden beneath another widget would
            // not open its dialog and the row would fail.
            ClickCentre(target);
        });
    };
}

} // namespace

void TestWindowFit::everyWindowFitsItsContents_data()
{
    QTest::addColumn<Reach>("reach");

    // The main window is already showing and is not modal, so it is passed on directly and nothing
    // has to close it.
    QTest::newRow("main window") << Reach([](MainWindow &window, auto look) { look(&window); });
    QTest::newRow("layout editor")
        << Reach([](MainWindow &window, auto look) { InLayoutEditor(window, look); });
    QTest::newRow("key properties") << Reach([](MainWindow &window, auto look) {
        InLayoutEditor(window, [look](QWidget *editor) {
            // The Backspace key: wide, so its centre is far from any other key.
            TKeyControl *key = nullptr;
            for (auto *button : editor->findChildren<TKeyControl *>())
                if (button->Key && button->Key->KeyType == ktBackspace)
                    key = button;
            QVERIFY(key);
            AnswerModal([look](QWidget *dialog) {
                look(dialog);
                ClickButton(dialog, QStringLiteral("CancelBtn"));
            });
            ClickCentre(key);
        });
    });
    QTest::newRow("more key settings") << Reach([](MainWindow &window, auto look) {
        InLayoutEditor(window, [look](QWidget *editor) {
            TKeyControl *key = nullptr;
            for (auto *button : editor->findChildren<TKeyControl *>())
                if (button->Key && button->Key->KeyType == ktBackspace)
                    key = button;
            QVERIFY(key);
            AnswerModal([look](QWidget *properties) {
                // Two dialogs deep: the handler for the settings is queued while the properties
                // are showing, before MoreBtn opens them. They are closed from the inside out:
                // settings, properties, then the editor.
                AnswerModal([look](QWidget *settings) {
                    look(settings);
                    ClickButton(settings, QStringLiteral("CancelBtn"));
                });
                ClickButton(properties, QStringLiteral("MoreBtn"));
                ClickButton(properties, QStringLiteral("CancelBtn"));
            });
            ClickCentre(key);
        });
    });
    // Both confirmations are answered No, so the layout is not changed.
    QTest::newRow("Clear All confirmation") << FromLayoutEditor("ClearBtn", "NoButton");
    QTest::newRow("Set Key Font confirmation") << FromLayoutEditor("KeyFontBtn", "NoButton");
    QTest::newRow("error box") << Reach([](MainWindow &window, auto look) {
        // The box appears only with exception dialogs switched on; cleanup() switches them off
        // again.
        Application()->SetShowExceptionDialogs(true);
        AnswerModal([look](QWidget *box) {
            look(box);
            ClickButton(box, QStringLiteral("OKButton"));
        });
        window.OpenFile(QStringLiteral("/no-such-folder/no-such-form.json"));
    });
    QTest::newRow("save changes box") << Reach([](MainWindow &window, auto look) {
        // An unmodified form gives no reason to ask, so the flag is set first. Cancel then keeps
        // the form, and cleanup() clears the flag.
        window.Form()->SetModified(true);
        AnswerModal([look](QWidget *box) {
            look(box);
            ClickButton(box, QStringLiteral("CancelButton"));
        });
        window.NewForm();
    });
    QTest::newRow("test-mode window") << Reach([](MainWindow &window, auto look) {
        AnswerModal([look](QWidget *run) {
            look(run);
            run->close();
        });
        QTest::keyClick(&window, Qt::Key_F9);
    });
}

void TestWindowFit::everyWindowFitsItsContents()
{
    QFETCH(Reach, reach);
    FWindow = std::make_unique<MainWindow>();
    FWindow->resize(1100, 700);
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    QVERIFY(FWindow->OpenFile(SourcePath(QStringLiteral("examples/keyboard.json"))));

    // Tells a window that never opened from one without problems, since both leave `problems`
    // empty.
    bool looked = false;
    QString problems;
    // The captures by reference are good only while this function runs, and the wait below keeps
    // it here until the handlers are done or the time is up.
    reach(*FWindow, [&](QWidget *window) {
        looked = true;
        QVERIFY(QTest::qWaitForWindowExposed(window));
        problems = FitProblems(window);
    });
    // A window may open from the event loop after reach() has returned, so this retries instead of
    // checking once.
    QTRY_VERIFY2(looked && AllModalsAnswered(), "the window never showed");
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

// The message names the file, so its length is the length of a folder the user chose: one long
// word that must not be cut, or many short ones that wrap.
void TestWindowFit::errorBoxFitsMessagesOfEveryLength_data()
{
    QTest::addColumn<QString>("folder");
    // Past 60 letters the name is wider than the screen.
    for (int letters = 0; letters <= 80; ++letters)
        QTest::addRow("one word of %d letters", letters) << QString(letters, QLatin1Char('w'));
    for (int words = 2; words <= 40; words += 2)
        QTest::addRow("%d words", words) << QStringLiteral("my folder").repeated(words / 2);
    // A line feed in the name breaks the message even where it would not wrap.
    QTest::newRow("lines of their own") << QStringLiteral("first\nsecond line of the name");
}

void TestWindowFit::errorBoxFitsMessagesOfEveryLength()
{
    QFETCH(QString, folder);
    // A plain window takes the place of the main window as the active one, which keeps the many
    // rows quick and independent of any form.
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    QApplication::setActiveWindow(&owner);
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    // Built here and not taken from a failed OpenFile(), so no such folder has to exist and the
    // text is exactly the row's.
    const QString message = QStringLiteral("cannot read form '/home/%1/no-such-form.json': the "
                                           "file does not exist")
                                .arg(folder);
    QString problems;
    bool looked = false;
    Application()->SetShowExceptionDialogs(true);
    AnswerModal([&](QWidget *box) {
        looked = true;
        QVERIFY(QTest::qWaitForWindowExposed(box));
        problems = FitProblems(box);
        ClickButton(box, QStringLiteral("OKButton"));
    });
    Application()->HandleException(message);
    // Checked once, without a retry: HandleException() is expected to return only after the box
    // has been answered.
    QVERIFY(looked && AllModalsAnswered());
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

OVOLAN_TEST_MAIN(TestWindowFit)
#include "tst_windowfit.moc"
