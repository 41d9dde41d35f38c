/*
 * Drives an on-screen keyboard with synthetic mouse and touch input and checks three things: the
 * key events that reach the focused widget, where keys lie and are hit, and the pixels drawn.
 * init() puts a fresh KeyboardWindow in place before a test row runs, with event logs on its line
 * edit and plain widget; tests of geometry and drawing build a TOvolan of their own. A test that
 * types must first get a true result from ShowWithFocusOn(), then click by key name, and after
 * that read the log and the text. Pictures are judged by LargestDifference(), in most of those
 * tests against DirectDrawing(), which paints the same keys one by one.
 */
#include "Forms.h"
#include "KeyModel.h"
#include "ModalHelper.h"
#include "OvolanTouch.h"
#include "OvolanWindow.h"
#include "Ovolan_p.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointingDevice>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>
#include <memory>
#include <optional>

namespace {

// The key events that reach a widget, in order, whatever the widget does with them.
class KeyLog : public QObject
{
public:
    // A copy of the event's fields, since the event itself is gone once it has been delivered and
    // the tests read the log later.
    struct Entry
    {
        QEvent::Type Type;
        int Key;
        Qt::KeyboardModifiers Modifiers;
        QString Text;
        bool AutoRepeat;
    };
    // Presses and releases mixed, in order of arrival. Nothing clears it: it starts empty because
    // init() builds a new window, so a test reads all that has arrived since then.
    QList<Entry> Entries;

    QList<Entry> Presses() const
    {
        QList<Entry> presses;
        for (const Entry &entry : Entries)
            if (entry.Type == QEvent::KeyPress)
                presses.append(entry);
        return presses;
    }

protected:
    // A filter sees an event before the watched widget does, so keys the widget ignores are logged
    // too. The base class returns false, which lets the event travel on; returning true here would
    // keep the line edit from ever getting its text.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            // The cast rests on the type check above: Qt delivers both of these event types as
            // QKeyEvent.
            const auto *key = static_cast<QKeyEvent *>(event);
            Entries.append(
                {event->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat()});
        }
        return QObject::eventFilter(watched, event);
    }
};

// A window with a line edit, a plain focusable widget and a keyboard below them. Every key is
// a whole key wide and captioned with its values, so a caption shows what the key would type.
struct KeyboardWindow
{
    // Declared first and so destroyed last: the two logs below are gone before the window deletes
    // its children, and Qt drops a filter that has been destroyed. Edit, Plain and Keyboard are
    // children of this window and are not deleted by hand.
    QWidget Window;
    QLineEdit *Edit;
    QWidget *Plain;
    TOvolan *Keyboard;
    // From the test's own name for a key, such as "fn:F5", to the key. The names need not match a
    // caption. Deleting the keys from the collection leaves these pointers dangling.
    QHash<QString, TKey *> Keys;
    KeyLog EditLog;
    KeyLog PlainLog;

    // Builds the widgets, installs the logs, then adds the keys. The order of the Add() calls
    // decides where each key lies, so a key put in the middle shifts those after it.
    KeyboardWindow()
    {
        auto *layout = new QVBoxLayout(&Window);
        Edit = new QLineEdit(&Window);
        Edit->setObjectName("Edit");
        Plain = new QWidget(&Window);
        Plain->setObjectName("Plain");
        Plain->setFocusPolicy(Qt::StrongFocus);
        // A bare QWidget has no size hint and the keyboard takes the stretch, so without a minimum
        // the layout could leave this widget no height.
        Plain->setMinimumHeight(10);
        Keyboard = new TOvolan(&Window);
        Keyboard->setObjectName("Ovolan1");
        layout->addWidget(Edit);
        layout->addWidget(Plain);
        layout->addWidget(Keyboard, 1);
        Edit->installEventFilter(&EditLog);
        Plain->installEventFilter(&PlainLog);

        // Values stand in the order normal, Shift, Alt Gr, and an empty one means the key has
        // nothing of its own at that level. Tests of the fallback rest on the gaps: "e" has no
        // Shift value, "1" and "q" have no Alt Gr value.
        Add("a", ktNormal, {"a", "A", "\u00e6"});
        Add("1", ktNormal, {"1", "!", ""});
        Add("e", ktNormal, {"e", "", "\u20ac"});
        Add("q", ktNormal, {"q", "Q", ""});
        Add("space", ktNormal, {" ", "", ""});
        Add("com", ktNormal, {".com", "", ""});
        Add("shift", ktShift);
        Add("caps", ktCapsLock);
        Add("altgr", ktAltGr);
        Add("bksp", ktBackspace);
        Add("del", ktDelete);
        Add("left", ktLeft);
        Add("right", ktRight);
        Add("up", ktUp);
        Add("down", ktDown);
        Add("home", ktHome);
        Add("end", ktEnd);
        Add("pgup", ktPageUp);
        Add("pgdn", ktPageDown);
        Add("ins", ktInsert);
        Add("enter", ktEnter);
        Add("tab", ktTabulator);
        Add("esc", ktEscape);
        // Function keys that name a key from F1 to F12 in several spellings, and four that name
        // none: F13, F0, "x" and the empty value. Their captions equal their values, so the
        // caption cannot help the last four.
        for (const char *value : {"F5", "5", "f12", "F13", "F0", "x", ""})
            Add(QStringLiteral("fn:%1").arg(QLatin1String(value)), ktFunction, {value, "", ""});
        // As the key properties dialog makes them: a caption, and no value.
        for (const char *caption : {"F7", "f8", "9", "F13"})
            Add(QStringLiteral("fn caption:%1").arg(QLatin1String(caption)), ktFunction, {},
                QStringList{caption});
        // Value and caption disagree here: "x" names no function key, so the caption F3 has to
        // decide.
        Add("fn:x caption:F3", ktFunction, {"x"}, QStringList{"F3"});
        Window.resize(700, 300);
    }

    // Captions are the values unless given.
    void Add(const QString &name, TKeyType type, const QStringList &values = {"", "", ""},
             const std::optional<QStringList> &captions = std::nullopt)
    {
        auto *key = new TKey(type);
        // Taken before the key is inserted, so it counts the keys added so far. Ten keys make a
        // row of 8-unit steps: "right" has index 12 and gets left 12 % 10 * 8 = 16 and top 12 / 10
        // * 8 = 8. A name used twice would not make the hash grow, and the next key would land on
        // the place just taken.
        const int index = int(Keys.size());
        key->SetLeft(index % 10 * 8);
        key->SetTop(index / 10 * 8);
        // value() gives an empty string past the end of a list, so {"x"} sets the normal level and
        // leaves the other two empty. An absent caption list falls back to the values, while a
        // given one is used even where it is short.
        for (int level = klNormal; level <= klAltGr; ++level) {
            key->SetKeyValue(TKeyLevel(level), values.value(level));
            key->SetKeyCaption(TKeyLevel(level), captions.value_or(values).value(level));
        }
        Keyboard->GetKeys()->AddKey(key);
        Keys.insert(name, key);
    }

    // Asks for the rectangle at the time of the call, so the point follows the present size of the
    // keyboard. The name must be in Keys: an unknown one yields a null key.
    QPoint Centre(const QString &name) const
    {
        return Keyboard->KeyRect(Keys.value(name)).center().toPoint();
    }

    // "pause": the time for a double tap runs out before the next click.
    void Click(const QString &name)
    {
        // Stops the timer instead of waiting for it, so the rows do not depend on real time. When
        // no timer of that name is found nothing happens, and the next click follows as usual.
        if (name == QLatin1String("pause")) {
            if (auto *timer = Keyboard->findChild<QTimer *>(QStringLiteral("ShiftDoubleTapTimer")))
                timer->stop();
            return;
        }
        QTest::mouseClick(Keyboard, Qt::LeftButton, {}, Centre(name));
    }

    // The clicks follow each other without a wait. Two clicks on Shift that are not meant as a
    // double tap need "pause" between them.
    void Click(const QStringList &names)
    {
        for (const QString &name : names)
            Click(name);
    }
};

// The regions of the paint events a widget gets.
class PaintLog : public QObject
{
public:
    // The union over all paints since the filter was installed, in the widget's own coordinates.
    QRegion Painted;
    // Serves the failure message; no check depends on how many paints the same region took.
    int Paints = 0;

protected:
    // Passes the event on, so the widget still paints while it is being watched.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            Painted += static_cast<QPaintEvent *>(event)->region();
            ++Paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The keyboard as it drew every key straight onto the widget, each face under the layout's
// transform and its caption in widget pixels, at `dpr` device pixels a pixel.
QImage DirectDrawing(const TOvolan &keyboard, qreal dpr)
{
    // The image is dpr times the widget's size, and the ratio set on it before painting starts
    // lets the painter work in widget pixels. A 640 by 230 keyboard at 1.5 gives 960 by 345 device
    // pixels.
    QImage image(keyboard.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(keyboard.rect(),
                     ThemeColors(keyboard.GetTheme(), keyboard.palette()).Background);
    // Colours and captions come from the keyboard's own private part. A comparison with this
    // picture therefore tests where and how things are drawn, not whether the right colour or text
    // was chosen.
    const TOvolanPrivate *d = TOvolanPrivate::Get(&keyboard);
    const qreal scale = keyboard.KeyScale();
    const TKeyCollection *keys = keyboard.GetKeys();
    // Painted in collection order, so a later key covers an earlier one, in line with the last key
    // counting as the topmost in hit tests.
    for (int i = 0; i < keys->GetCount(); ++i) {
        const TKey *key = keys->GetItem(i);
        // The face at natural size: 4 pixels a layout unit, drawn in by 1.5 on each side. A key at
        // left 16 that is 8 wide starts at 16 * 4 + 1.5 = 65.5 and is 8 * 4 - 3 = 29 wide.
        const QRectF layout(key->Left * 4.0 + 1.5, key->Top * 4.0 + 1.5, key->Width * 4.0 - 3,
                            key->Height * 4.0 - 3);
        // The same face in widget pixels. The inset is multiplied by the scale, so this rectangle
        // is exactly the one above enlarged, and the transform below can map one onto the other.
        const QRectF face =
            keyboard.KeyRect(key).adjusted(1.5 * scale, 1.5 * scale, -1.5 * scale, -1.5 * scale);
        const TKeyLook look = d->LookOf(key, keyboard.IsKeyDown(key));
        // A point is scaled first and moved second: p * scale + face - layout * scale takes the
        // layout rectangle's corner to the face's corner. The path is built in layout pixels, so
        // its corner radius of 4 grows with the keys.
        painter.setTransform(
            QTransform::fromTranslate(face.x() - layout.x() * scale, face.y() - layout.y() * scale)
                .scale(scale, scale));
        QPainterPath path;
        path.addRoundedRect(layout, 4, 4);
        painter.fillPath(path, look.Face);
        painter.setPen(look.Frame);
        painter.drawPath(path);
        // The caption's font is already chosen for this scale and its rectangle is in widget
        // pixels. With the transform left on, both would be scaled a second time.
        painter.resetTransform();
        const TDrawnCaption drawn = d->DrawnCaptionAt(key, face, scale);
        painter.setFont(drawn.Font);
        painter.setPen(look.Text);
        painter.drawText(face, Qt::AlignCenter | Qt::TextSingleLine, drawn.Text);
    }
    return image;
}

// Goes through the widget's own painting at a device pixel ratio of the caller's choice, whatever
// the screen has. The image is filled first because a new QImage holds undefined pixels, and a
// spot the keyboard left out would otherwise differ from run to run.
QImage Rendered(TOvolan &keyboard, qreal dpr)
{
    QImage image(keyboard.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::black);
    keyboard.render(&image);
    return image;
}

// The largest difference of one colour channel between two pictures of one size, and where.
int LargestDifference(const QImage &a, const QImage &b, QPoint *where = nullptr)
{
    // Pictures of different sizes count as 255, the largest difference there can be, so a limit
    // set by a caller is exceeded. The loops then cover the common part but can find nothing
    // larger, and `where` stays as the caller set it.
    int largest = a.size() == b.size() ? 0 : 255;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            // Red, green and blue are compared one by one and the largest gap counts; alpha is
            // left out.
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int difference =
                std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q))});
            // Strictly larger, so among equal differences `where` names the first one, reading row
            // by row from the top.
            if (difference > largest) {
                largest = difference;
                if (where)
                    *where = QPoint(x, y);
            }
        }
    return largest;
}

// One device for the whole run, made on first use. The press, move and release of a finger have to
// come from the same device to be taken as one touch.
QPointingDevice *TouchScreen()
{
    static QPointingDevice *device = QTest::createTouchDevice();
    return device;
}

} // namespace

// A test function with a _data() twin runs once for each row the twin makes; the others run once.
// The rows of a twin must fill the columns in the order in which they were added.
class TestOvolanKeyboard : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void keysTypeAtTheLatchedLevel_data();
    void keysTypeAtTheLatchedLevel();
    void latchesAndCapsLockShowAsPressed();
    void specialKeysEditTheLineEdit_data();
    void specialKeysEditTheLineEdit();
    void specialAndFunctionKeysSendTheirKeys_data();
    void specialAndFunctionKeysSendTheirKeys();
    void backspaceAndArrowsRepeatWhileHeld_data();
    void backspaceAndArrowsRepeatWhileHeld();
    void touchTapsTypeAndSlidingOffTakesThePressBack();
    void keysScaleToTheWidgetKeepingProportions_data();
    void keysScaleToTheWidgetKeepingProportions();
    void captionsScaleWithTheKeysAndNeverStretch_data();
    void captionsScaleWithTheKeysAndNeverStretch();
    void shrunkCaptionsTakeTheLargestSizeThatFits_data();
    void shrunkCaptionsTakeTheLargestSizeThatFits();
    void exampleKeyboardReadsAtTheDefaultSize();
    void symbolCaptionsAreAsDarkAsLetters_data();
    void symbolCaptionsAreAsDarkAsLetters();
    void keyAtFindsTheTopmostKeyDrawnThere_data();
    void keyAtFindsTheTopmostKeyDrawnThere();
    void designingKeyboardSendsNothing();
    void changingTheKeysWhileOneIsHeldReleasesIt();
    void pressesRepaintOnlyTheKeysThatChanged_data();
    void pressesRepaintOnlyTheKeysThatChanged();
    void keptFacesDrawAsTheKeysDrewDirectly_data();
    void keptFacesDrawAsTheKeysDrewDirectly();
    void windowKeyboardDrawsAsTheWidgetDoes();

private:
    // Replaced by init(), so a reference taken to it is good for one row. The tests that make
    // their own keyboard leave this window unshown.
    std::unique_ptr<KeyboardWindow> FWindow;
    bool ShowWithFocusOn(QWidget *target);
};

// Latches, Caps Lock, text and logs cannot pass from one row to the next, as the window is new.
// The messages are cleared because they belong to the application, not to the window, and two
// tests check that none was reported.
void TestOvolanKeyboard::init()
{
    Application()->ClearExceptionMessages();
    FWindow = std::make_unique<KeyboardWindow>();
}

// False when the window does not become active or the widget does not get the focus. Both matter:
// QApplication::focusWidget() knows a widget in the active window alone. `target` has to be a
// child of FWindow's window.
bool TestOvolanKeyboard::ShowWithFocusOn(QWidget *target)
{
    FWindow->Window.show();
    if (!QTest::qWaitForWindowActive(&FWindow->Window))
        return false;
    target->setFocus();
    return QApplication::focusWidget() == target;
}

// "text" is the whole content of the line edit after all presses, while "lastKey" is the key code
// of the last press it got. The last entry of "presses" must be a key that types, since its
// caption is compared with the text sent.
void TestOvolanKeyboard::keysTypeAtTheLatchedLevel_data()
{
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lastKey");

    QTest::newRow("normal") << QStringList{"a"} << "a" << int(Qt::Key_A);
    QTest::newRow("shift") << QStringList{"shift", "a"} << "A" << int(Qt::Key_A);
    // The first "a" uses the latch up, so the second types at the normal level.
    QTest::newRow("shift latches one key")
        << QStringList{"shift", "a", "a"} << "Aa" << int(Qt::Key_A);
    // The pause makes the second click a plain one that takes the latch back, rather than the
    // second half of a double tap.
    QTest::newRow("shift twice unlatches")
        << QStringList{"shift", "pause", "shift", "a"} << "a" << int(Qt::Key_A);
    // The key code follows the character typed and not the key clicked: "!" is Key_Exclam,
    // although the same key gives Key_1 without Shift.
    QTest::newRow("shift on a digit") << QStringList{"shift", "1"} << "!" << int(Qt::Key_Exclam);
    QTest::newRow("empty shift value falls back")
        << QStringList{"shift", "e"} << "e" << int(Qt::Key_E);
    // Qt has one code for both cases of a letter, so this row and the one that types the capital
    // expect the same Key_AE.
    QTest::newRow("alt gr") << QStringList{"altgr", "a"} << "\u00e6" << int(Qt::Key_AE);
    QTest::newRow("alt gr latches one key")
        << QStringList{"altgr", "e", "e"} << "\u20ace" << int(Qt::Key_E);
    // The euro sign is expected to go out as Key_unknown, so the text of the event is what carries
    // it to the line edit.
    QTest::newRow("alt gr outside latin-1")
        << QStringList{"altgr", "e"} << "\u20ac" << int(Qt::Key_unknown);
    QTest::newRow("empty alt gr value falls back")
        << QStringList{"altgr", "1"} << "1" << int(Qt::Key_1);
    QTest::newRow("shift replaces alt gr")
        << QStringList{"altgr", "shift", "a"} << "A" << int(Qt::Key_A);
    QTest::newRow("caps lock shifts letters")
        << QStringList{"caps", "a", "a"} << "AA" << int(Qt::Key_A);
    QTest::newRow("caps lock leaves digits") << QStringList{"caps", "1"} << "1" << int(Qt::Key_1);
    // Shift turns Caps Lock round for one key: the first "a" is lower case and uses the latch up,
    // the second is under Caps Lock alone and comes out as "A".
    QTest::newRow("caps lock and shift give lower case")
        << QStringList{"caps", "shift", "a", "a"} << "aA" << int(Qt::Key_A);
    QTest::newRow("caps lock and shift on a digit")
        << QStringList{"caps", "shift", "1"} << "!" << int(Qt::Key_Exclam);
    // Caps Lock works on the Alt Gr value too, where that is a letter: the key's own value is the
    // small one, and the capital is typed.
    QTest::newRow("caps lock under alt gr")
        << QStringList{"caps", "altgr", "a"} << "\u00c6" << int(Qt::Key_AE);
    // With no Alt Gr value the key falls back to what it types without Alt Gr, and Caps Lock still
    // counts there: "Q", not "q".
    QTest::newRow("caps lock under alt gr on a key with no alt gr value")
        << QStringList{"caps", "altgr", "q"} << "Q" << int(Qt::Key_Q);
    QTest::newRow("caps lock under alt gr leaves what is no letter")
        << QStringList{"caps", "altgr", "e"} << "\u20ac" << int(Qt::Key_unknown);
    QTest::newRow("caps lock and alt gr latch one key")
        << QStringList{"caps", "altgr", "a", "a"} << "\u00c6A" << int(Qt::Key_A);
    QTest::newRow("caps lock toggles off")
        << QStringList{"caps", "caps", "a"} << "a" << int(Qt::Key_A);
    QTest::newRow("space") << QStringList{"space"} << " " << int(Qt::Key_Space);
    // The caption is compared with the text of the last event, so ".com" must arrive in one press
    // with all four characters, not as four presses.
    QTest::newRow("several characters")
        << QStringList{"a", "com"} << "a.com" << int(Qt::Key_unknown);
}

void TestOvolanKeyboard::keysTypeAtTheLatchedLevel()
{
    QFETCH(QStringList, presses);
    QFETCH(QString, text);
    QFETCH(int, lastKey);
    KeyboardWindow &w = *FWindow;
    QVERIFY(ShowWithFocusOn(w.Edit));

    // All presses but the last. With a single press this is an empty list and nothing is clicked
    // here.
    w.Click(presses.mid(0, presses.size() - 1));
    // What the last key shows is what it is about to type.
    const QString caption = w.Keyboard->ShownCaption(w.Keys.value(presses.last()));
    w.Click(presses.last());

    QCOMPARE(w.Edit->text(), text);
    QVERIFY(w.Edit->hasFocus());
    // Each row ends with a typing key, and that must have used up a latched level, whichever it
    // was.
    QCOMPARE(w.Keyboard->GetLevel(), klNormal);
    const QList<KeyLog::Entry> sent = w.EditLog.Presses();
    QVERIFY(!sent.isEmpty());
    QCOMPARE(sent.last().Key, lastKey);
    // The level shows in the text and not as a modifier: even "A" typed through Shift arrives
    // without ShiftModifier.
    QCOMPARE(sent.last().Modifiers, Qt::NoModifier);
    QCOMPARE(caption, sent.last().Text);
    // Every press is followed by its release.
    QCOMPARE(w.EditLog.Entries.size(), 2 * sent.size());
    QCOMPARE(w.EditLog.Entries.last().Type, QEvent::KeyRelease);
    QCOMPARE(w.EditLog.Entries.last().Key, lastKey);
}

// Walks one keyboard through the states in turn, so the order of the steps matters: Alt Gr is
// clicked while Shift is latched, and Caps Lock stays on for the rest of the test.
void TestOvolanKeyboard::latchesAndCapsLockShowAsPressed()
{
    KeyboardWindow &w = *FWindow;
    QVERIFY(ShowWithFocusOn(w.Edit));
    TKey *shift = w.Keys.value("shift");
    TKey *altGr = w.Keys.value("altgr");
    TKey *caps = w.Keys.value("caps");
    TKey *a = w.Keys.value("a");

    w.Click("shift");
    QVERIFY(w.Keyboard->IsKeyDown(shift));
    QCOMPARE(w.Keyboard->ShownCaption(a), QString("A"));
    QCOMPARE(w.Keyboard->ShownCaption(w.Keys.value("e")), QString("e")); // no Shift caption
    // Clicking the other latch replaces the first one; the two do not add up.
    w.Click("altgr");
    QVERIFY(!w.Keyboard->IsKeyDown(shift));
    QVERIFY(w.Keyboard->IsKeyDown(altGr));
    QCOMPARE(w.Keyboard->ShownCaption(a), QString("\u00e6"));
    w.Click("a");
    QVERIFY(!w.Keyboard->IsKeyDown(altGr));
    QCOMPARE(w.Keyboard->ShownCaption(a), QString("a"));

    w.Click("caps");
    QVERIFY(w.Keyboard->IsKeyDown(caps));
    w.Click("a");
    QVERIFY(w.Keyboard->IsKeyDown(caps)); // a lock, not a latch
    QCOMPARE(w.Keyboard->ShownCaption(a), QString("A"));
    // Caps Lock leaves the digit's caption alone, where a latched Shift would show "!".
    QCOMPARE(w.Keyboard->ShownCaption(w.Keys.value("1")), QString("1"));

    // A held key shows pressed until it is let go.
    QTest::mousePress(w.Keyboard, Qt::LeftButton, {}, w.Centre("1"));
    QVERIFY(w.Keyboard->IsKeyDown(w.Keys.value("1")));
    QTest::mouseRelease(w.Keyboard, Qt::LeftButton, {}, w.Centre("1"));
    QVERIFY(!w.Keyboard->IsKeyDown(w.Keys.value("1")));
    // The sum of the three typing clicks: "a" under Alt Gr, "a" under Caps Lock, and "1", which
    // Caps Lock does not change.
    QCOMPARE(w.Edit->text(), QString("\u00e6A1"));
}

void TestOvolanKeyboard::specialKeysEditTheLineEdit_data()
{
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("selected");

    // The line edit starts with "abcd" and the cursor after "ab".
    QTest::newRow("left") << QStringList{"left"} << "abcd" << 1 << "";
    QTest::newRow("right") << QStringList{"right"} << "abcd" << 3 << "";
    QTest::newRow("home") << QStringList{"home"} << "abcd" << 0 << "";
    QTest::newRow("end") << QStringList{"end"} << "abcd" << 4 << "";
    // Backspace repeats while held, yet a click is a press and a release at once and must take
    // away one character.
    QTest::newRow("backspace once per click") << QStringList{"bksp"} << "acd" << 1 << "";
    QTest::newRow("delete") << QStringList{"del"} << "abd" << 2 << "";
    // The selection runs from the old cursor position 2 to the new one at 1, so it holds the "b"
    // between them.
    QTest::newRow("shift selects") << QStringList{"shift", "left"} << "abcd" << 1 << "b";
    QTest::newRow("shift home selects") << QStringList{"shift", "home"} << "abcd" << 0 << "ab";
    // Shift and Left select "b" with the cursor at 1. The "a" that follows replaces the selection,
    // giving "aacd" with the cursor at 2, and is lower case because the arrow used up the latch.
    QTest::newRow("shift is used up by the arrow")
        << QStringList{"shift", "left", "a"} << "aacd" << 2 << "";
}

void TestOvolanKeyboard::specialKeysEditTheLineEdit()
{
    QFETCH(QStringList, presses);
    QFETCH(QString, text);
    QFETCH(int, cursor);
    QFETCH(QString, selected);
    KeyboardWindow &w = *FWindow;
    QVERIFY(ShowWithFocusOn(w.Edit));
    // setText() leaves the cursor at the end, so the position has to be set after it.
    w.Edit->setText("abcd");
    w.Edit->setCursorPosition(2);

    w.Click(presses);

    QCOMPARE(w.Edit->text(), text);
    QCOMPARE(w.Edit->cursorPosition(), cursor);
    QCOMPARE(w.Edit->selectedText(), selected);
    QVERIFY(w.Edit->hasFocus());
}

void TestOvolanKeyboard::specialAndFunctionKeysSendTheirKeys_data()
{
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<int>("key"); // 0: nothing reaches the widget
    QTest::addColumn<bool>("shifted");

    // Enter is expected as Key_Return, the code of the main key, and not as Key_Enter, which Qt
    // uses for the one on the keypad.
    const QList<std::pair<const char *, int>> special = {
        {"enter", Qt::Key_Return},  {"tab", Qt::Key_Tab},    {"esc", Qt::Key_Escape},
        {"ins", Qt::Key_Insert},    {"del", Qt::Key_Delete}, {"bksp", Qt::Key_Backspace},
        {"home", Qt::Key_Home},     {"end", Qt::Key_End},    {"pgup", Qt::Key_PageUp},
        {"pgdn", Qt::Key_PageDown}, {"left", Qt::Key_Left},  {"right", Qt::Key_Right},
        {"up", Qt::Key_Up},         {"down", Qt::Key_Down},
    };
    for (const auto &[name, key] : special)
        QTest::newRow(name) << QStringList{name} << key << false;
    // Shift with Tab has a key code of its own in Qt, and Shift is reported as well, as on a real
    // keyboard.
    QTest::newRow("shift tab") << QStringList{"shift", "tab"} << int(Qt::Key_Backtab) << true;
    QTest::newRow("shift page down")
        << QStringList{"shift", "pgdn"} << int(Qt::Key_PageDown) << true;

    QTest::newRow("F5") << QStringList{"fn:F5"} << int(Qt::Key_F5) << false;
    QTest::newRow("bare number") << QStringList{"fn:5"} << int(Qt::Key_F5) << false;
    QTest::newRow("lower-case f12") << QStringList{"fn:f12"} << int(Qt::Key_F12) << false;
    QTest::newRow("shift F5") << QStringList{"shift", "fn:F5"} << int(Qt::Key_F5) << true;
    // F1 to F12 is the range that sends something. This row and F0 lie just outside its two ends.
    QTest::newRow("past F12") << QStringList{"fn:F13"} << 0 << false;
    QTest::newRow("F0") << QStringList{"fn:F0"} << 0 << false;
    QTest::newRow("not a number") << QStringList{"fn:x"} << 0 << false;
    QTest::newRow("no value") << QStringList{"fn:"} << 0 << false;
    // From here on the value is empty or names no function key, and the caption decides by the
    // same rules: any case, a bare number, nothing past F12.
    QTest::newRow("no value, caption F7")
        << QStringList{"fn caption:F7"} << int(Qt::Key_F7) << false;
    QTest::newRow("no value, caption f8")
        << QStringList{"fn caption:f8"} << int(Qt::Key_F8) << false;
    QTest::newRow("no value, caption 9") << QStringList{"fn caption:9"} << int(Qt::Key_F9) << false;
    QTest::newRow("no value, caption past F12") << QStringList{"fn caption:F13"} << 0 << false;
    QTest::newRow("a value that names none, caption F3")
        << QStringList{"fn:x caption:F3"} << int(Qt::Key_F3) << false;
}

void TestOvolanKeyboard::specialAndFunctionKeysSendTheirKeys()
{
    QFETCH(QStringList, presses);
    QFETCH(int, key);
    QFETCH(bool, shifted);
    KeyboardWindow &w = *FWindow;
    // The plain widget has no editing of its own, so the log shows what was sent without text to
    // take into account.
    QVERIFY(ShowWithFocusOn(w.Plain));
    // Latch keys emit the signal as well, so "shift" followed by "fn:F5" has to give two signals
    // although one key reaches the widget.
    QSignalSpy pressed(w.Keyboard, &TOvolan::KeyPressed);

    w.Click(presses);

    const QList<KeyLog::Entry> &log = w.PlainLog.Entries;
    if (key == 0) {
        QVERIFY(log.isEmpty());
    } else {
        // Both halves must arrive at the same widget. That is not a matter of course for Tab,
        // whose press may move the focus on before the release is sent.
        QCOMPARE(log.size(), 2);
        QCOMPARE(log.at(0).Type, QEvent::KeyPress);
        QCOMPARE(log.at(1).Type, QEvent::KeyRelease);
        for (const KeyLog::Entry &entry : log) {
            QCOMPARE(entry.Key, key);
            // Checked for the release too: the latched Shift has to last until both events are
            // out.
            QCOMPARE(entry.Modifiers, shifted ? Qt::ShiftModifier : Qt::NoModifier);
        }
    }
    // A key that sends nothing still counts as pressed, and nothing was reported.
    QCOMPARE(pressed.size(), presses.size());
    QCOMPARE(pressed.last().at(0).value<TKey *>(), w.Keys.value(presses.last()));
    QCOMPARE(Application()->GetLastExceptionMessage(), QString());
    QCOMPARE(w.Keyboard->GetLevel(), klNormal);
}

// The text has eight letters with the cursor at the end, so both keys need eight steps to bring
// the cursor to 0.
void TestOvolanKeyboard::backspaceAndArrowsRepeatWhileHeld_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");

    QTest::newRow("backspace") << "bksp"
                               << "" << 0;
    QTest::newRow("left") << "left"
                          << "abcdefgh" << 0;
}

void TestOvolanKeyboard::backspaceAndArrowsRepeatWhileHeld()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(int, cursor);
    KeyboardWindow &w = *FWindow;
    QVERIFY(ShowWithFocusOn(w.Edit));
    w.Edit->setText("abcdefgh");
    // Short delays keep the row quick, as seven of the eight steps have to come from the repeat.
    w.Keyboard->SetRepeatTiming(5, 5);

    QTest::mousePress(w.Keyboard, Qt::LeftButton, {}, w.Centre(key));
    QVERIFY(w.Keyboard->IsRepeating());
    // Runs the event loop so that the repeat timer can fire. Position 0 is an end state for both
    // keys: further repeats change nothing, so the check cannot miss it between two looks. The
    // long limit is for slow machines.
    QTRY_COMPARE_WITH_TIMEOUT(w.Edit->cursorPosition(), cursor, 20000);
    QTest::mouseRelease(w.Keyboard, Qt::LeftButton, {}, w.Centre(key));

    QVERIFY(!w.Keyboard->IsRepeating());
    QCOMPARE(w.Edit->text(), text);
    // The first press is the key going down, the rest are repeats of it.
    const QList<KeyLog::Entry> presses = w.EditLog.Presses();
    // One press for each of the eight letters at least. There may be more, as repeats go on until
    // the position has been checked and the button let go.
    QVERIFY(presses.size() >= 8);
    QVERIFY(!presses.first().AutoRepeat);
    QVERIFY(presses.last().AutoRepeat);
    QVERIFY(w.Edit->hasFocus());
}

void TestOvolanKeyboard::touchTapsTypeAndSlidingOffTakesThePressBack()
{
    KeyboardWindow &w = *FWindow;
    QVERIFY(ShowWithFocusOn(w.Edit));

    // Each touchEvent() call sends its sequence at the end of the statement, when the temporary
    // goes. Press and release are therefore two statements, and the keyboard handles the one
    // before the other.
    QTest::touchEvent(w.Keyboard, TouchScreen()).press(0, w.Centre("shift"));
    QTest::touchEvent(w.Keyboard, TouchScreen()).release(0, w.Centre("shift"));
    QTest::touchEvent(w.Keyboard, TouchScreen()).press(0, w.Centre("a"));
    QTest::touchEvent(w.Keyboard, TouchScreen()).release(0, w.Centre("a"));
    QCOMPARE(w.Edit->text(), QString("A"));

    // For the text to stay "A" below, a key that types has to wait for the release; had it typed
    // on the press, sliding off would come too late. Another touch point number keeps this finger
    // apart from the taps before.
    QTest::touchEvent(w.Keyboard, TouchScreen()).press(1, w.Centre("a"));
    QVERIFY(w.Keyboard->IsKeyDown(w.Keys.value("a")));
    QTest::touchEvent(w.Keyboard, TouchScreen()).move(1, w.Centre("1"));
    QVERIFY(!w.Keyboard->IsKeyDown(w.Keys.value("a")));
    QTest::touchEvent(w.Keyboard, TouchScreen()).release(1, w.Centre("1"));
    QCOMPARE(w.Edit->text(), QString("A"));

    // The same with the mouse: let go over another key.
    QTest::mousePress(w.Keyboard, Qt::LeftButton, {}, w.Centre("a"));
    QTest::mouseRelease(w.Keyboard, Qt::LeftButton, {}, w.Centre("1"));
    QCOMPARE(w.Edit->text(), QString("A"));
    QVERIFY(w.Edit->hasFocus());
}

void TestOvolanKeyboard::keysScaleToTheWidgetKeepingProportions_data()
{
    // "narrow" is the expected rectangle of a key 8 units wide and "wide" that of a 16-unit key
    // directly to its right, both in widget pixels.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRectF>("narrow");
    QTest::addColumn<QRectF>("wide");

    // The keys cover 96 by 32 pixels at their natural size, with a 4-pixel border around.
    QTest::newRow("natural size") << QSize(104, 40) << QRectF(4, 4, 32, 32)
                                  << QRectF(36, 4, 64, 32);
    // The border stays 4 pixels at any scale. The scale is min(192 / 96, 192 / 32) = 2, the keys
    // are 64 pixels high, and (200 - 64) / 2 = 68 is left above them.
    QTest::newRow("tall: width decides, centred vertically")
        << QSize(200, 200) << QRectF(4, 68, 64, 64) << QRectF(68, 68, 128, 64);
    // The scale is min(396 / 96, 52 / 32) = 1.625, so the keys are 96 * 1.625 = 156 wide and start
    // at (404 - 156) / 2 = 124.
    QTest::newRow("wide: height decides, centred horizontally")
        << QSize(404, 60) << QRectF(124, 4, 52, 52) << QRectF(176, 4, 104, 52);
}

void TestOvolanKeyboard::keyAtFindsTheTopmostKeyDrawnThere_data()
{
    // A fixed seed for each row gives the same keys on each run, so a failure can be repeated.
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<qint64>("leftFrom");
    QTest::addColumn<qint64>("leftTo");
    QTest::addColumn<qint64>("topFrom");
    QTest::addColumn<qint64>("topTo");

    // The bounds are kept in 64 bits, so that adding to them or taking from them near the ends of
    // the 32-bit range does not overflow.
    constexpr qint64 least = std::numeric_limits<std::int32_t>::min();
    constexpr qint64 most = std::numeric_limits<std::int32_t>::max();
    QTest::newRow("crowded and overlapping")
        << 7u << qint64(-20) << qint64(200) << qint64(0) << qint64(60);
    // Keys are at most 80 units wide, so a left edge up to most - 80 keeps the right edge within
    // 32 bits. The same holds for the last row's top edge, with 40 for the height.
    QTest::newRow("crowded at the far corner")
        << 11u << most - 220 << most - 80 << least << least + 60;
    QTest::newRow("a thin row across the whole range")
        << 13u << least << most - 80 << qint64(0) << qint64(10);
    QTest::newRow("scattered over the whole range")
        << 17u << least << most - 80 << least << most - 40;
}

void TestOvolanKeyboard::keyAtFindsTheTopmostKeyDrawnThere()
{
    QFETCH(quint32, seed);
    QFETCH(qint64, leftFrom);
    QFETCH(qint64, leftTo);
    QFETCH(qint64, topFrom);
    QFETCH(qint64, topTo);

    // Keys of every size, some empty, and a few pinned to the ends of the range.
    TOvolan keyboard;
    QRandomGenerator random(seed);
    // Both ends of each range are meant to be included, while bounded() leaves its upper end out;
    // hence the + 1. Widths run from 1 to 80 and heights from 1 to 40.
    for (int i = 0; i < 300; ++i) {
        auto *key = new TKey(ktNormal);
        key->SetLeft(std::int32_t(random.bounded(leftFrom, leftTo + 1)));
        key->SetTop(std::int32_t(random.bounded(topFrom, topTo + 1)));
        // Keys 1, 61, 121, 181 and 241 lie at the left end of the range, and the five after them
        // at the bottom end, so both ends are in use whatever the random numbers give.
        if (i % 60 == 1)
            key->SetLeft(std::int32_t(leftFrom));
        if (i % 60 == 2)
            key->SetTop(std::int32_t(topTo));
        // Keys 0, 50, 100, 150, 200 and 250 have no width. They cover no point and must never be
        // found.
        key->SetWidth(i % 50 == 0 ? 0 : int(random.bounded(1, 81)));
        key->SetHeight(int(random.bounded(1, 41)));
        keyboard.GetKeys()->AddKey(key);
    }
    keyboard.resize(700, 300);
    keyboard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&keyboard));

    // The plain walk over every key from the top down.
    auto topmost = [&keyboard](const QPointF &p) -> TKey * {
        // The last key is on top, so the first hit of the backward walk is the answer. An edge
        // shared by two keys goes to the later one, and KeyAt() has to agree on that too.
        for (int i = keyboard.GetKeys()->GetCount() - 1; i >= 0; --i) {
            TKey *key = keyboard.GetKeys()->GetItem(i);
            const QRectF r = keyboard.KeyRect(key);
            if (!r.isEmpty() && r.contains(p))
                return key;
        }
        return nullptr;
    };
    // Points across the widget and on and beside every key's edges, where rounding bites.
    auto mismatch = [&]() -> QString {
        // The grid starts 2 pixels outside the widget and goes on past its far sides, so points
        // that lie in no key are tried as well.
        QList<QPointF> points;
        for (int y = -2; y < keyboard.height() + 2; y += 3)
            for (int x = -2; x < keyboard.width() + 2; x += 3)
                points.append(QPointF(x + 0.5, y + 0.5));
        // Nine points for each key: two opposite corners and the centre, each taken exactly and a
        // thousandth of a pixel to either side. With 300 keys that makes 2700.
        for (int i = 0; i < keyboard.GetKeys()->GetCount(); ++i) {
            const QRectF r = keyboard.KeyRect(keyboard.GetKeys()->GetItem(i));
            for (const QPointF &corner : {r.topLeft(), r.bottomRight(), r.center()})
                for (qreal d : {-1e-3, 0.0, 1e-3})
                    points.append(corner + QPointF(d, d));
        }
        // Ends at the first point on which the two disagree and describes it. An empty string
        // means full agreement, so comparing with QString() prints the description on failure.
        for (const QPointF &p : points) {
            TKey *found = keyboard.KeyAt(p);
            TKey *expected = topmost(p);
            // Seventeen significant digits give a double back exactly, which matters when the
            // point lies a thousandth beside an edge.
            if (found != expected)
                return QString("at %1,%2: key %3, not %4")
                    .arg(p.x(), 0, 'g', 17)
                    .arg(p.y(), 0, 'g', 17)
                    .arg(keyboard.GetKeys()->IndexOf(found))
                    .arg(keyboard.GetKeys()->IndexOf(expected));
        }
        return {};
    };
    QCOMPARE(mismatch(), QString());

    // The widget resized.
    keyboard.resize(333, 517);
    // KeyAt() must follow the new size at once; the test does not wait for a paint in between.
    QCOMPARE(mismatch(), QString());

    // A key moved and grown in place is hit where the next paint draws it; the collection never
    // heard. It goes to the middle of the others, on top of them.
    TKey *last = keyboard.GetKeys()->GetItem(299);
    // Key 150 is one of those without width; its position is all that is taken from it.
    const TKey *middle = keyboard.GetKeys()->GetItem(150);
    last->SetLeft(middle->Left);
    last->SetTop(middle->Top);
    last->SetWidth(80);
    last->SetHeight(40);
    // Setting a key's fields tells nobody, and it is the paint that has to notice the change.
    // repaint() paints before it returns, where update() would leave it for the event loop.
    keyboard.repaint();
    QCOMPARE(keyboard.KeyAt(keyboard.KeyRect(last).center()), last);
    QCOMPARE(mismatch(), QString());

    // A key added through the collection, far off the others, widens the extent.
    auto *added = new TKey(ktNormal);
    // In the row at the far corner this is most - 80 + 80, the largest 32-bit number, so the left
    // edge still fits.
    added->SetLeft(std::int32_t(leftTo) + 80);
    added->SetTop(std::int32_t(topFrom));
    keyboard.GetKeys()->AddKey(added);
    // No repaint comes first here: adding through the collection must be enough for KeyAt() to
    // know the key. As the last one it is on top, so its centre is its own.
    QCOMPARE(keyboard.KeyAt(keyboard.KeyRect(added).center()), added);
    QCOMPARE(mismatch(), QString());
}

void TestOvolanKeyboard::keysScaleToTheWidgetKeepingProportions()
{
    QFETCH(QSize, size);
    QFETCH(QRectF, narrow);
    QFETCH(QRectF, wide);
    // Keys away from the layout's origin: the empty space before them is not part of the keyboard.
    TOvolan keyboard;
    auto *first = new TKey(ktNormal);
    first->SetLeft(10);
    first->SetTop(5);
    auto *second = new TKey(ktNormal);
    // 10 + 8, where the first key ends, so the two touch without a gap.
    second->SetLeft(18);
    second->SetTop(5);
    second->SetWidth(16);
    keyboard.GetKeys()->AddKey(first);
    keyboard.GetKeys()->AddKey(second);
    keyboard.resize(size);
    keyboard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&keyboard));
    // The expected rectangles hold for this size alone, so a window system that gives the window
    // another one is caught here and not further down.
    QCOMPARE(keyboard.size(), size);

    QCOMPARE(keyboard.KeyRect(first), narrow);
    QCOMPARE(keyboard.KeyRect(second), wide);

    QSignalSpy pressed(&keyboard, &TOvolan::KeyPressed);
    const int y = int(narrow.center().y());
    // The hits lie one pixel inside an edge and the two misses lie in the border: at natural size
    // x = 2 and y = 38, still within the widget of 104 by 40, so the keyboard gets those clicks
    // and has to ignore them.
    const QList<std::pair<QPoint, TKey *>> hits = {
        {QPoint(int(narrow.left()) + 1, y), first},
        {QPoint(int(wide.left()) + 1, y), second},
        {QPoint(int(wide.right()) - 1, y), second},
        {QPoint(int(narrow.left()) - 2, y), nullptr},
        {QPoint(int(wide.center().x()), int(wide.bottom()) + 2), nullptr},
    };
    for (const auto &[point, key] : hits) {
        // Cleared for each point, so the count below belongs to this click alone.
        pressed.clear();
        QTest::mouseClick(&keyboard, Qt::LeftButton, {}, point);
        QCOMPARE(pressed.size(), key ? 1 : 0);
        if (key)
            QCOMPARE(pressed.first().at(0).value<TKey *>(), key);
    }
}

namespace {

// The pixels of `key`'s face darker than mid grey: its caption, as the face is lighter. The
// rounded corners, where the dark background shows, are left out.
int Ink(const QImage &image, const TOvolan &keyboard, const TKey *key)
{
    // The key's rectangle is used directly as image coordinates, so the picture must have one
    // device pixel for each widget pixel. Cutting it to the image keeps pixel() within bounds.
    const QRect area = keyboard.KeyRect(key).adjusted(6, 6, -6, -6).toAlignedRect() & image.rect();
    int dark = 0;
    // bottom() and right() of a QRect are the last row and column inside it, hence the <=.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    return dark;
}

// Sets the caption of the normal level alone. Font and caption are complete before AddKey(), since
// the collection does not hear of changes made to a key in place.
TKey *AddCaptionedKey(TOvolan &keyboard, TKeyType type, const QString &caption, int left,
                      int width = 8, const QString &fontName = QStringLiteral("MS Sans Serif"))
{
    auto *key = new TKey(type);
    key->SetLeft(left);
    key->SetWidth(width);
    key->SetKeyCaption(klNormal, caption);
    key->Font.SetName(fontName);
    key->Font.SetHeight(-11);
    keyboard.GetKeys()->AddKey(key);
    return key;
}

} // namespace

void TestOvolanKeyboard::captionsScaleWithTheKeysAndNeverStretch_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("width"); // layout units
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("whole");

    QTest::newRow("natural size") << "Shift" << 20 << QSize(88, 40) << true;
    // The height decides here: the scale is min(40 / 80, 12 / 32) = 0.375.
    QTest::newRow("half size") << "Shift" << 20 << QSize(48, 20) << true;
    QTest::newRow("twice the size") << "Shift" << 20 << QSize(168, 72) << true;
    // At scale 1 the key is 8 * 4 = 32 pixels wide, too narrow for the word, so the text has to be
    // cut.
    QTest::newRow("a long caption on a narrow key") << "Backspace" << 8 << QSize(40, 40) << false;
    QTest::newRow("a long caption on a small keyboard")
        << "Backspace" << 8 << QSize(20, 20) << false;
}

void TestOvolanKeyboard::captionsScaleWithTheKeysAndNeverStretch()
{
    QFETCH(QString, caption);
    QFETCH(int, width);
    QFETCH(QSize, size);
    QFETCH(bool, whole);
    TOvolan keyboard;
    const TKey *key = AddCaptionedKey(keyboard, ktShift, caption, 0, width);
    keyboard.resize(size);
    keyboard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&keyboard));

    const TDrawnCaption drawn = TOvolanPrivate::Get(&keyboard)->DrawnCaption(key);
    const QRectF face = keyboard.KeyRect(key);
    const QFontMetricsF metrics(drawn.Font, &keyboard);
    // 0 means that the font asks for no particular stretch; any value but these two would be a
    // caption squeezed or widened to fit.
    QVERIFY(drawn.Font.stretch() == 0 || drawn.Font.stretch() == QFont::Unstretched);
    QVERIFY2(metrics.horizontalAdvance(drawn.Text) <= face.width(), qPrintable(drawn.Text));
    // One pixel is allowed for rounding in the font's metrics.
    QVERIFY(metrics.height() <= face.height() + 1);
    if (whole) {
        QCOMPARE(drawn.Text, caption);
        // Scaled by the keys' factor: 13 pixels, the size the face is drawn at, at scale 1.
        const int expected = std::max(7, int(std::lround(13 * keyboard.KeyScale())));
        // At scale 2 that is 26 pixels. At scale 0.375 it would be 4.875, rounded to 5, and the
        // lower limit lifts it to 7.
        QCOMPARE(QFontInfo(drawn.Font).pixelSize(), expected);
    } else {
        // A cut caption is a beginning of the real one with the ellipsis character in place of the
        // rest; chopped(1) takes that one character off again.
        QVERIFY(drawn.Text.endsWith(QChar(0x2026)));
        QVERIFY(caption.startsWith(drawn.Text.chopped(1)));
    }

    // What shows is that text, centred on the key: inside its frame and away from its rounded
    // corners, only the caption is darker than halfway from the face to the caption's colour.
    const QImage image = keyboard.grab().toImage();
    // At scale 1 the inset is 3 and the corner 4. The corner is taken off above and below alone,
    // so a key of 80 by 32 leaves 74 by 18 to search, and a wide caption is not cut at the sides.
    const qreal scale = keyboard.KeyScale();
    const qreal inset = 1.5 * scale + 1.5, corner = 4 * scale;
    const QRect inside = face.adjusted(inset, inset + corner, -inset, -inset - corner).toRect();
    // Grows into the smallest rectangle around all dark pixels; joining a pixel to the empty
    // rectangle gives just that pixel.
    QRect ink;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (qGray(image.pixel(x, y)) < 139)
                ink |= QRect(x, y, 1, 1);
    QVERIFY(!ink.isEmpty());
    // The dots of an ellipsis are too faint to count.
    if (whole)
        QVERIFY2(std::abs(QRectF(ink).center().x() - face.center().x()) <= 2,
                 qPrintable(QStringLiteral("ink %1..%2 in a key %3..%4")
                                .arg(ink.left())
                                .arg(ink.right())
                                .arg(face.left())
                                .arg(face.right())));
}

void TestOvolanKeyboard::shrunkCaptionsTakeTheLargestSizeThatFits_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("width"); // layout units
    QTest::addColumn<QSize>("size");

    // The height decides the scale in all four rows. Here it is min(152 / 64, 52 / 32) = 1.625, so
    // the unshrunk caption would be 21 pixels high, on a face 104 - 2 * 1.5 * 1.625 = 99.125
    // pixels wide.
    QTest::newRow("a little too wide") << "Backspace" << 16 << QSize(160, 60);
    QTest::newRow("far too wide") << "Backspace" << 12 << QSize(200, 80);
    QTest::newRow("a short word on a large keyboard") << "Home" << 8 << QSize(300, 120);
    QTest::newRow("two words") << "Caps Lock" << 14 << QSize(240, 90);
}

void TestOvolanKeyboard::shrunkCaptionsTakeTheLargestSizeThatFits()
{
    QFETCH(QString, caption);
    QFETCH(int, width);
    QFETCH(QSize, size);
    TOvolan keyboard;
    const TKey *key = AddCaptionedKey(keyboard, ktShift, caption, 0, width);
    keyboard.resize(size);
    keyboard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&keyboard));

    const TDrawnCaption drawn = TOvolanPrivate::Get(&keyboard)->DrawnCaption(key);
    // The whole word must still be there: these keys have room for it at a smaller size, so
    // cutting it is not an answer.
    QCOMPARE(drawn.Text, caption);
    const qreal scale = keyboard.KeyScale();
    const QRectF face =
        keyboard.KeyRect(key).adjusted(1.5 * scale, 1.5 * scale, -1.5 * scale, -1.5 * scale);
    const int pixels = QFontInfo(drawn.Font).pixelSize();
    // Makes sure that the row tests shrinking at all. A caption that fits at its full size would
    // say nothing about the search for a smaller one.
    QVERIFY2(pixels < std::lround(13 * scale),
             qPrintable(QStringLiteral("%1 pixels, not shrunk").arg(pixels)));
    QVERIFY(QFontMetricsF(drawn.Font, &keyboard).horizontalAdvance(caption) <= face.width());
    // The drawn size fits and one pixel more does not, which together make it the largest whole
    // pixel size that fits. A copy is changed so that the drawn font stays as it was.
    QFont larger = drawn.Font;
    larger.setPixelSize(pixels + 1);
    QVERIFY2(QFontMetricsF(larger, &keyboard).horizontalAdvance(caption) > face.width(),
             qPrintable(QStringLiteral("%1 pixels fit too").arg(pixels + 1)));
}

void TestOvolanKeyboard::exampleKeyboardReadsAtTheDefaultSize()
{
    TOvolan keyboard;
    // The variable has to name the source folder; unset, it is empty and the path starts at the
    // root of the file system.
    keyboard.GetKeys()->LoadFromFile(qEnvironmentVariable("OVOLAN_SOURCE_DIR") +
                                     QStringLiteral("/examples/pc-keyboard.kly"));
    keyboard.resize(320, 120);
    keyboard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&keyboard));
    // Counted so that the test cannot pass with no key looked at, as it would if the layout came
    // out empty.
    int wide = 0;
    for (int i = 0; i < keyboard.GetKeys()->GetCount(); ++i) {
        const TKey *key = keyboard.GetKeys()->GetItem(i);
        // Keys narrower than 20 pixels are passed over, with no demand that their captions show in
        // full.
        if (keyboard.KeyRect(key).width() < 20)
            continue;
        ++wide;
        const TDrawnCaption drawn = TOvolanPrivate::Get(&keyboard)->DrawnCaption(key);
        // The caption as the font displays it, which need not be the stored text, so the drawn
        // text is compared with this form.
        const QString caption = DisplayCaption(key->Font, key->GetKeyCaption(klNormal));
        QVERIFY2(drawn.Text == caption,
                 qPrintable(QStringLiteral("'%1' shows as '%2'").arg(caption, drawn.Text)));
        QVERIFY2(QFontInfo(drawn.Font).pixelSize() >= 6, qPrintable(caption));
    }
    // Tab, Backspace, Caps Lock, Enter, both Shifts, the space bar, Alt Gr and the backslash.
    QCOMPARE(wide, 9);
}

void TestOvolanKeyboard::symbolCaptionsAreAsDarkAsLetters_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("withoutFace");
    // Each symbol key gets two rows, one with the symbol font and one without, so both ways of
    // drawing it are held to the same darkness.
    for (const bool withoutFace : {false, true})
        for (const TSymbolKey &symbol : SymbolKeys)
            QTest::addRow("%s, type %d", withoutFace ? "stand-in arrows" : "symbol face",
                          int(symbol.KeyType))
                << int(symbol.KeyType) << withoutFace;
}

void TestOvolanKeyboard::symbolCaptionsAreAsDarkAsLetters()
{
    QFETCH(int, type);
    QFETCH(bool, withoutFace);
    // The Windows faces are the program's own fonts: without them, the arrows stand in.
    const auto restore = qScopeGuard([withoutFace] {
        // Runs on every way out of the test, including a skip or a failed check, and is set up
        // before the fonts are removed. The removal affects the whole program, so later tests
        // would otherwise run without these two faces.
        if (!withoutFace)
            return;
        for (const char *file : {"ms_sans_serif.ttf", "wingding.ttf"})
            QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/") +
                                              QLatin1String(file));
    });
    if (withoutFace)
        QFontDatabase::removeAllApplicationFonts();
    // Skips when the fonts are not as the row wants them: the face is still found after the
    // removal, or it is missing although it was to be used.
    if (FontFaceInstalled(QString::fromLatin1(SymbolFontName)) == withoutFace)
        QSKIP(withoutFace ? "the symbol face is installed for the whole system"
                          : "the symbol face is not installed");

    TOvolan keyboard;
    const TKey *letter = AddCaptionedKey(keyboard, ktNormal, QStringLiteral("E"), 0);
    // The caption is the single character with the symbol's code, set in the symbol font. The type
    // comes from SymbolKeys itself, so the lookup has an entry to find.
    const TKey *symbol =
        AddCaptionedKey(keyboard, TKeyType(type), QChar(SymbolKeyOfType(TKeyType(type))->Code), 8,
                        8, QString::fromLatin1(SymbolFontName));
    keyboard.resize(keyboard.sizeHint());
    keyboard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&keyboard));
    const QImage image = keyboard.grab().toImage();
    const int letterInk = Ink(image, keyboard, letter);
    const int symbolInk = Ink(image, keyboard, symbol);
    // With no ink in the letter the comparison below would hold for any symbol, even an invisible
    // one.
    QVERIFY(letterInk > 0);
    // At least three quarters of the letter's dark pixels, written without a division: if the
    // letter has 40, the symbol needs 30.
    QVERIFY2(symbolInk * 4 >= letterInk * 3,
             qPrintable(QStringLiteral("the symbol has %1 dark pixels, the letter E %2")
                            .arg(symbolInk)
                            .arg(letterInk)));
}

void TestOvolanKeyboard::designingKeyboardSendsNothing()
{
    KeyboardWindow &w = *FWindow;
    QVERIFY(ShowWithFocusOn(w.Edit));
    w.Keyboard->SetDesigning(true);
    QSignalSpy pressed(w.Keyboard, &TOvolan::KeyPressed);

    // One key of each sort that changes something: a latch, a character, a lock and a key that
    // repeats. The checks below look for a trace of each.
    w.Click({"shift", "a", "caps", "bksp"});
    QTest::touchEvent(w.Keyboard, TouchScreen()).press(0, w.Centre("a"));
    QTest::touchEvent(w.Keyboard, TouchScreen()).release(0, w.Centre("a"));

    QCOMPARE(w.Edit->text(), QString());
    QVERIFY(w.EditLog.Entries.isEmpty());
    QCOMPARE(pressed.size(), 0);
    QCOMPARE(w.Keyboard->GetLevel(), klNormal);
    QVERIFY(!w.Keyboard->GetCapsLock());
    QVERIFY(!w.Keyboard->IsRepeating());

    // Back outside the designer it types again.
    w.Keyboard->SetDesigning(false);
    // The lower-case "a" also shows that the clicks on Shift and Caps Lock made while designing
    // left nothing behind.
    w.Click("a");
    QCOMPARE(w.Edit->text(), QString("a"));
}

void TestOvolanKeyboard::changingTheKeysWhileOneIsHeldReleasesIt()
{
    KeyboardWindow &w = *FWindow;
    QVERIFY(ShowWithFocusOn(w.Edit));
    // Three letters with the cursor at the end: one backspace leaves "ab", and a repeat or a
    // second one on release would leave less.
    w.Edit->setText("abc");
    // An observer that replaces the layout as soon as a key acts frees the held key.
    connect(w.Keyboard, &TOvolan::KeyPressed, w.Keyboard,
            [&w] { w.Keyboard->GetKeys()->DeleteAllKeys(); });

    // Backspace acts on the press, so the observer deletes the keys while the keyboard is still
    // handling this very event. After the signal it must not use the key it started with.
    QTest::mousePress(w.Keyboard, Qt::LeftButton, {}, w.Centre("bksp"));
    QCOMPARE(w.Edit->text(), QString("ab"));
    QCOMPARE(w.Keyboard->GetKeys()->GetCount(), 0);
    // A repeat left running would go on to act for a key that no longer exists.
    QVERIFY(!w.Keyboard->IsRepeating());
    // A fixed point, because the pointers in Keys are dangling by now and Centre() would follow
    // one.
    QTest::mouseRelease(w.Keyboard, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(w.Edit->text(), QString("ab"));
    QCOMPARE(Application()->GetLastExceptionMessage(), QString());
}

void TestOvolanKeyboard::pressesRepaintOnlyTheKeysThatChanged_data()
{
    // Steps are written as a verb, a space and a key name. Those in "before" set the scene and are
    // not measured; "action" is, and "changed" names the keys whose look it alters.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("changed");

    QTest::newRow("press") << QStringList{} << "press a" << QStringList{"a"};
    QTest::newRow("release") << QStringList{"press a"} << "release a" << QStringList{"a"};
    QTest::newRow("sliding off") << QStringList{"press a"} << "move 1" << QStringList{"a"};
    QTest::newRow("a repeating key held") << QStringList{} << "press bksp" << QStringList{"bksp"};
    // Keys whose Shift caption is the one they show or is empty keep their look.
    QTest::newRow("shift latches")
        << QStringList{} << "click shift" << QStringList{"shift", "a", "1", "q"};
    QTest::newRow("a typed key unlatches shift")
        << QStringList{"click shift"} << "click 1" << QStringList{"shift", "a", "1", "q"};
    // The "e" key has no Shift caption and is expected to keep its look, just like the digit.
    QTest::newRow("caps lock turns letters only")
        << QStringList{} << "click caps" << QStringList{"caps", "a", "q"};
    // "1" and "q" have no Alt Gr caption, so they go on showing what they showed and are not
    // listed.
    QTest::newRow("alt gr") << QStringList{} << "click altgr" << QStringList{"altgr", "a", "e"};
}

void TestOvolanKeyboard::pressesRepaintOnlyTheKeysThatChanged()
{
    QFETCH(QStringList, before);
    QFETCH(QString, action);
    QFETCH(QStringList, changed);
    KeyboardWindow &w = *FWindow;
    QVERIFY(ShowWithFocusOn(w.Edit));
    auto act = [&](const QString &step) {
        // The name is all that follows the first space, so a key name that contains a space itself
        // stays whole.
        const QString verb = step.section(' ', 0, 0), name = step.section(' ', 1);
        if (verb == "press")
            QTest::mousePress(w.Keyboard, Qt::LeftButton, {}, w.Centre(name));
        else if (verb == "release")
            QTest::mouseRelease(w.Keyboard, Qt::LeftButton, {}, w.Centre(name));
        else if (verb == "move")
            QTest::mouseMove(w.Keyboard, w.Centre(name));
        else
            w.Click(name);
        // Repaints asked for by a step wait in the event queue. Delivering them here keeps those
        // of "before" out of the log and brings those of the action into it.
        QCoreApplication::processEvents();
    };
    for (const QString &step : before)
        act(step);
    PaintLog log;
    w.Keyboard->installEventFilter(&log);
    act(action);
    // Taken off before grab() below, which paints the whole widget and has no place in the log.
    w.Keyboard->removeEventFilter(&log);

    QRegion expected;
    for (const QString &name : changed) {
        // Rounded outwards to whole pixels, so a key at a fractional position must be repainted up
        // to its outermost pixel.
        const QRect key = w.Keyboard->KeyRect(w.Keys.value(name)).toAlignedRect();
        QVERIFY2(log.Painted.intersected(key) == QRegion(key), qPrintable(name));
        // The frame's smoothing may reach a pixel beyond the key's rectangle.
        expected += key.adjusted(-1, -1, 1, 1);
    }
    // The other half of the check: every changed key was covered in full, and now nothing outside
    // them may have been painted.
    const QRegion beyond = log.Painted.subtracted(expected);
    QVERIFY2(beyond.isEmpty(), qPrintable(QStringLiteral("%1 paints, beyond the keys at %2,%3")
                                              .arg(log.Paints)
                                              .arg(beyond.boundingRect().x())
                                              .arg(beyond.boundingRect().y())));
    // What was repainted joins what was not into the picture of the keys as they are now.
    QPoint where;
    // Compares the entire widget and not just the changed keys. A difference of up to 12 of 255 in
    // a channel is let pass, which leaves room for smoothing at the edges.
    const int difference =
        LargestDifference(w.Keyboard->grab().toImage(), DirectDrawing(*w.Keyboard, 1), &where);
    QVERIFY2(
        difference <= 12,
        qPrintable(QStringLiteral("%1 at %2,%3").arg(difference).arg(where.x()).arg(where.y())));
}

void TestOvolanKeyboard::keptFacesDrawAsTheKeysDrewDirectly_data()
{
    // "dpr" is the ratio of the picture drawn and not that of the screen. "held" is the normal
    // caption of a key to keep pressed, or empty for none.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qreal>("dpr");
    QTest::addColumn<QString>("held");

    QTest::newRow("default size") << QSize(320, 120) << 1.0 << "";
    QTest::newRow("wide") << QSize(1600, 550) << 1.0 << "";
    QTest::newRow("odd size, a key held") << QSize(777, 301) << 1.0 << "g";
    QTest::newRow("two device pixels a pixel") << QSize(600, 200) << 2.0 << "";
    // 640 by 230 at 1.5 gives 960 by 345 device pixels: the picture comes out whole, while the
    // edges of keys can fall between device pixels.
    QTest::newRow("a fraction of device pixels, a key held")
        << QSize(640, 230) << 1.5 << "Backspace";
}

void TestOvolanKeyboard::keptFacesDrawAsTheKeysDrewDirectly()
{
    QFETCH(QSize, size);
    QFETCH(qreal, dpr);
    QFETCH(QString, held);
    TOvolan keyboard;
    keyboard.GetKeys()->LoadFromFile(qEnvironmentVariable("OVOLAN_SOURCE_DIR") +
                                     QStringLiteral("/examples/pc-keyboard.kly"));
    keyboard.resize(size);
    keyboard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&keyboard));
    if (!held.isEmpty()) {
        const TKey *key = nullptr;
        // Stops at the first key with that caption, should there be more than one.
        for (int i = 0; i < keyboard.GetKeys()->GetCount() && !key; ++i)
            if (keyboard.GetKeys()->GetItem(i)->GetKeyCaption(klNormal) == held)
                key = keyboard.GetKeys()->GetItem(i);
        // A caption that is not in the layout ends the row here, before the null pointer is used.
        QVERIFY(key);
        // The button is not let go, so the key stays down in all the pictures that follow.
        QTest::mousePress(&keyboard, Qt::LeftButton, {}, keyboard.KeyRect(key).center().toPoint());
        QVERIFY(keyboard.IsKeyDown(key));
    }
    // Taken after the press, so it shows the held key too, and once for both passes, since nothing
    // changes between them.
    const QImage direct = DirectDrawing(keyboard, dpr);
    // Drawn twice: the first time makes the faces, the second takes them as kept.
    for (int pass = 0; pass < 2; ++pass) {
        QPoint where;
        // The first pass can fail through a face made wrongly, the second also through one kept or
        // put back wrongly; the pass number in the message tells them apart.
        const int difference = LargestDifference(Rendered(keyboard, dpr), direct, &where);
        QVERIFY2(difference <= 12, qPrintable(QStringLiteral("pass %1: %2 at %3,%4")
                                                  .arg(pass)
                                                  .arg(difference)
                                                  .arg(where.x())
                                                  .arg(where.y())));
    }
}

OVOLAN_TEST_MAIN(TestOvolanKeyboard)
// The input method's keyboard in a window of its own, where no widget can exist, looks as the
// widget does in the application's palette.
void TestOvolanKeyboard::windowKeyboardDrawsAsTheWidgetDoes()
{
    // Not shown at all: grab() lays out and paints a hidden widget as well, so the size set below
    // is the one drawn.
    TOvolan keyboard;
    keyboard.GetKeys()->LoadFromFile(qEnvironmentVariable("OVOLAN_SOURCE_DIR") +
                                     QStringLiteral("/examples/pc-keyboard.kly"));
    keyboard.resize(800, 260);
    TOvolanWindow window;
    // Both sides get their keys from the one collection, and the window takes the widget's size,
    // so a difference can come from the drawing alone.
    window.SetKeys(keyboard.GetKeys());
    window.resize(keyboard.size());
    // Not filled beforehand, so Paint() has to cover the whole region itself, background included,
    // to match the widget.
    QImage drawn(keyboard.size(), QImage::Format_ARGB32_Premultiplied);
    {
        // The block ends the painter before the image is read, as a picture should not be used
        // while a painter is still at work on it.
        QPainter painter(&drawn);
        window.Keyboard()->Paint(painter, QRegion(QRect(QPoint(), keyboard.size())));
    }
    QPoint where;
    // The same limit of 12 a channel as in the other picture tests.
    const int difference = LargestDifference(drawn, keyboard.grab().toImage(), &where);
    QVERIFY2(
        difference <= 12,
        qPrintable(QStringLiteral("%1 at %2,%3").arg(difference).arg(where.x()).arg(where.y())));
}

#include "tst_ovolankeyboard.moc"
