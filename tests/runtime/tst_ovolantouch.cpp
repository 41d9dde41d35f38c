/*
 * Puts a line edit above a seven-key keyboard, sends it mouse events and checks what is typed,
 * which popups and timers are active and which colours are painted. Tests build a TypingWindow,
 * set options on it, call Show() and then press, look and release, since the preview and the strip
 * exist only while the button is down. Popups and timers are found as named children of the
 * keyboard, so the long press and the double tap need no real waiting. Colour checks work on a
 * grabbed picture through Inside(), Ground() and Measure().
 */
#include "Forms.h"
#include "KeyModel.h"
#include "ModalHelper.h"
#include "OvolanTouch.h"
#include "OvolanWindow.h"
#include "Ovolan_p.h"

#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

// The touch typist's aids on a shown keyboard: the preview over a pressed key, the alternates
// of a long press, a locked Shift, the themes and the level hints, driven by real mouse events.

namespace {

// One row of the key table in TypingWindow. Positions and widths are in layout units, not pixels;
// KeyRect() gives the place on the widget.
struct KeyPlan
{
    const char *name;
    TKeyType type;
    int left, top, width;
    // Needs an entry for each level, since the constructor reads them with at(); an empty string
    // leaves that level without a caption.
    QStringList captions; // Normal, Shift, Alt Gr; the values are the same
};

// A field above a small keyboard, shown, with the field holding the focus.
struct TypingWindow
{
    // Held by value and the parent of Edit and Keyboard, so both are deleted with it.
    QWidget Window;
    QLineEdit *Edit;
    TOvolan *Keyboard;
    // Borrowed pointers into the keyboard's own collection, valid only until its keys are
    // replaced.
    QHash<QString, TKey *> Keys;

    // Builds the window without showing it, so that a test can still change options, flags or keys
    // before Show().
    TypingWindow()
    {
        auto *layout = new QVBoxLayout(&Window);
        Edit = new QLineEdit(&Window);
        Keyboard = new TOvolan(&Window);
        layout->addWidget(Edit);
        layout->addWidget(Keyboard);
        // Both rows add up to 40 units, 8 + 8 + 8 + 16 above and 12 + 20 + 8 below. With two rows
        // of height 8 that is 40 by 16, the proportions of the minimum size of 400 by 160.
        const QList<KeyPlan> plans{
            {"e", ktNormal, 0, 0, 8, {"e", "E", "€"}},
            {"r", ktNormal, 8, 0, 8, {"r", "R", ""}},
            {"1", ktNormal, 16, 0, 8, {"1", "!", "¹"}},
            {"bksp", ktBackspace, 24, 0, 16, {"Bksp", "", ""}},
            {"shift", ktShift, 0, 8, 12, {"Shift", "", ""}},
            {"space", ktNormal, 12, 8, 20, {"", "", ""}},
            {"enter", ktEnter, 32, 8, 8, {"Enter", "", ""}},
        };
        TKeyList keys;
        for (const KeyPlan &plan : plans) {
            auto key = std::make_unique<TKey>(plan.type);
            key->SetLeft(plan.left);
            key->SetTop(plan.top);
            key->SetWidth(plan.width);
            key->SetHeight(8);
            for (int level = 0; level < KeyLevelCount; ++level) {
                key->SetKeyCaption(TKeyLevel(level), plan.captions.at(level));
                // Only typing keys get values; Shift, Backspace and Enter are left to act by their
                // type.
                if (plan.type == ktNormal)
                    key->SetKeyValue(TKeyLevel(level), plan.captions.at(level));
            }
            // The space bar has a blank caption, so the loop above gave it an empty value; the
            // real one has to be set after it.
            if (QLatin1String(plan.name) == QLatin1String("space"))
                key->SetKeyValue(klNormal, QStringLiteral(" "));
            // Three alternates on the Normal level alone. The tests count on this number and order
            // when they aim at a cell of the strip.
            if (QLatin1String(plan.name) == QLatin1String("e"))
                key->SetAlternates(klNormal, {"é", "è", "ê"});
            keys.push_back(std::move(key));
        }
        // The list is moved away here, so the pointers for Keys are fetched from the collection
        // afterwards. Matching them by index relies on the keys keeping the order of the plans.
        Keyboard->GetKeys()->ReplaceKeys(std::move(keys));
        for (int i = 0; i < plans.size(); ++i)
            Keys.insert(QLatin1String(plans.at(i).name), Keyboard->GetKeys()->GetItem(i));
        Keyboard->setMinimumSize(400, 160);
        // Leaves space on the screen above the top row, where the popups open.
        Window.move(40, 200);
    }

    // True only when the window is exposed and active and the field has the focus, as typed text
    // is checked in that field. A test that hides Edit gets false from here.
    bool Show()
    {
        Window.show();
        if (!QTest::qWaitForWindowExposed(&Window))
            return false;
        Window.activateWindow();
        Edit->setFocus();
        return QTest::qWaitForWindowActive(&Window) && Edit->hasFocus();
    }

    // In the keyboard's own coordinates. The name has to be one from the plan table, as value()
    // gives a null key for an unknown one.
    QPoint Centre(const QString &name) const
    {
        return Keyboard->KeyRect(Keys.value(name)).center().toPoint();
    }
    // Leaves the button down; the test has to send the release itself, at the point it wants to
    // try.
    void Press(const QString &name)
    {
        QTest::mousePress(Keyboard, Qt::LeftButton, {}, Centre(name));
    }
    void Click(const QString &name)
    {
        QTest::mouseClick(Keyboard, Qt::LeftButton, {}, Centre(name));
    }

    // Null when the keyboard has no popup of that name; Shown() counts that as not visible.
    TTouchPopup *Popup(const char *name) const
    {
        return Keyboard->findChild<TTouchPopup *>(QLatin1String(name));
    }
    bool Shown(const char *name) const
    {
        const TTouchPopup *popup = Popup(name);
        return popup && popup->isVisible();
    }
    QTimer *Timer(const char *name) const
    {
        return Keyboard->findChild<QTimer *>(QLatin1String(name));
    }
    // The time of a long press passes: the test fires the keyboard's own timer.
    bool ElapseLongPress()
    {
        // Returns false when no long press is pending, so a test cannot open a strip the keyboard
        // had not prepared. Stopping the timer first keeps it from firing a second time by itself,
        // and the signal is invoked by name because code outside QTimer cannot emit it.
        QTimer *timer = Timer("LongPressTimer");
        if (!timer || !timer->isActive())
            return false;
        timer->stop();
        return QMetaObject::invokeMethod(timer, "timeout");
    }
    // A point of the keyboard over cell `index` of the alternates strip.
    QPoint OverStripCell(int index) const
    {
        // The strip must exist and hold at least one text, since its width is divided by their
        // number. With three texts in 120 pixels a cell is 40 wide, and index 1 gives x = 40 + 20
        // = 60, the middle of the second cell. The result is mapped to the keyboard because the
        // press began there and it receives the moves; being above the key, it may have a negative
        // y.
        const TTouchPopup *strip = Popup("AlternatesStrip");
        const int cell = strip->width() / int(strip->Texts().size());
        const QPoint global =
            strip->geometry().topLeft() + QPoint(cell * index + cell / 2, strip->height() / 2);
        return Keyboard->mapFromGlobal(global);
    }
};

// The face colour of `key` at rest, taken from the picture, and the colour of its caption: the
// pixel inside its face that differs most from the face.
struct Measured
{
    QColor Face;
    // Stays an invalid colour when no pixel stands out from the face, as on a blank key.
    QColor Caption;
    // The contrast between the two colours; 1.0 means that nothing was found.
    double Ratio;
};

// A key's face without its frame and rounded corners.
QRect Inside(const QRectF &keyRect, double fraction = 0.15)
{
    // At least 4 pixels, so that small keys lose their frame too. A height of 50 gives 7 at the
    // fraction 0.15, while 0.05 gives 2 and is raised to 4.
    const int inset = std::max(4, int(keyRect.height() * fraction));
    return keyRect.toAlignedRect().adjusted(inset, inset, -inset, -inset);
}

// The colour most of `area` has.
QColor Ground(const QImage &image, const QRect &area)
{
    // Counts exact colours, which finds the ground because the face is flat, while the smoothed
    // edges of a caption scatter over many shades with few pixels each.
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb most = 0;
    // Below any real count, so the first colour met is taken. An empty area has no colours and
    // yields transparent black.
    int mostCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > mostCount) {
            most = it.key();
            mostCount = it.value();
        }
    return QColor::fromRgba(most);
}

// Smoothed edges lie between face and caption, so the pixel with the strongest contrast is the one
// nearest to the caption's true colour. The search starts at 1.0, the ratio of a colour to itself.
Measured Measure(const QImage &image, const QRectF &keyRect)
{
    const QRect face = Inside(keyRect);
    Measured m{Ground(image, face), QColor(), 1.0};
    for (int y = face.top(); y <= face.bottom(); ++y)
        for (int x = face.left(); x <= face.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const double ratio = ContrastRatio(pixel, m.Face);
            if (ratio > m.Ratio) {
                m.Ratio = ratio;
                m.Caption = pixel;
            }
        }
    return m;
}

} // namespace

// Qt Test runs the private slots as tests, calls a slot ending in _data first to get the rows of
// its namesake, and calls cleanup() after each row.
class TestOvolanTouch : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void longPressOffersTheAlternates_data();
    void longPressOffersTheAlternates();
    void repeatingKeyRepeatsInsteadOfOffering();
    void previewShowsOverTypingKeysOnly_data();
    void previewShowsOverTypingKeysOnly();
    void previewStaysOnTheScreen();
    void previewDrawsThePressedKeyInItsLook();
    void windowKeyboardPreviewsAsTheWidgetDoes();
    void doubleTappedShiftLocksUntilTheNextTap();
    void themesPaintFacesAndReadableCaptions_data();
    void themesPaintFacesAndReadableCaptions();
    void keysOwnColoursWinOverTheTheme();
    void levelHintsShowWhereTheyDiffer();
    void realPointerOnAnXServer();
};

// Fails a test that left messages in the application's exception list, even if its own checks
// passed.
void TestOvolanTouch::cleanup()
{
    QVERIFY(Application()->GetExceptionMessages().isEmpty());
}

// An empty "typed" means the press is cancelled. The rows cover both sides of the timer: after it
// a release on the pressed key still types "e", and before it a slide to another key types neither
// of the two.
void TestOvolanTouch::longPressOffersTheAlternates_data()
{
    QTest::addColumn<bool>("longPress");
    QTest::addColumn<QString>("releaseOn"); // "cell N", a key's name, or "off" the keyboard
    QTest::addColumn<QString>("typed");

    QTest::newRow("slide onto the second alternate") << true << "cell 1"
                                                     << "è";
    QTest::newRow("slide onto the last alternate") << true << "cell 2"
                                                   << "ê";
    QTest::newRow("release where the press began") << true << "e"
                                                   << "e";
    QTest::newRow("release on another key") << true << "r"
                                            << "";
    QTest::newRow("release off the keyboard") << true << "off"
                                              << "";
    QTest::newRow("released before the time is up") << false << "e"
                                                    << "e";
    QTest::newRow("slid off before the time is up") << false << "r"
                                                    << "";
}

void TestOvolanTouch::longPressOffersTheAlternates()
{
    // The steps are press, perhaps a long press, slide and release. What is typed depends on where
    // the release falls and on whether the strip was open by then.
    QFETCH(bool, longPress);
    QFETCH(QString, releaseOn);
    QFETCH(QString, typed);
    TypingWindow w;
    QVERIFY(w.Show());
    QSignalSpy pressed(w.Keyboard, &TOvolan::KeyPressed);

    w.Press(QStringLiteral("e"));
    QTimer *timer = w.Timer("LongPressTimer");
    // Runs from the press on, because "e" has alternates and is not set to repeat.
    QVERIFY(timer && timer->isActive());
    QCOMPARE(timer->interval(), 450);
    if (longPress) {
        QVERIFY(w.ElapseLongPress());
        QVERIFY(w.Shown("AlternatesStrip"));
        QCOMPARE(w.Popup("AlternatesStrip")->Texts(), QStringList({"é", "è", "ê"}));
        // The strip lies above the key, and the preview gave way to it.
        QVERIFY(w.Popup("AlternatesStrip")->geometry().bottom() <
                w.Keyboard->mapToGlobal(w.Keyboard->KeyRect(w.Keys["e"]).topLeft()).y());
        QVERIFY(!w.Shown("KeyPreview"));
    }
    // "cell 1" becomes the middle of the strip's second cell, "off" a point 30 pixels left of the
    // keyboard, and anything else is taken as a key's name.
    QPoint release;
    if (releaseOn.startsWith(QLatin1String("cell ")))
        release = w.OverStripCell(releaseOn.mid(5).toInt());
    else if (releaseOn == QLatin1String("off"))
        release = QPoint(-30, w.Keyboard->height() / 2);
    else
        release = w.Centre(releaseOn);
    // The move comes before the release so that the strip can mark the cell under the pointer.
    // Chosen() is read at once, while the strip is still open.
    QTest::mouseMove(w.Keyboard, release);
    if (releaseOn.startsWith(QLatin1String("cell ")))
        QCOMPARE(w.Popup("AlternatesStrip")->Chosen(), releaseOn.mid(5).toInt());
    QTest::mouseRelease(w.Keyboard, Qt::LeftButton, {}, release);

    QCOMPARE(w.Edit->text(), typed);
    // An alternate counts as one key press like a plain key, and a cancelled press sends no
    // signal.
    QCOMPARE(pressed.size(), typed.isEmpty() ? 0 : 1);
    QVERIFY(!w.Shown("AlternatesStrip"));
    // If the timer outlived a short press, the strip would open with no button held.
    QVERIFY(!timer->isActive());
    // The strip must not take the focus, or the next key would no longer reach the field.
    QVERIFY(w.Edit->hasFocus());
}

void TestOvolanTouch::repeatingKeyRepeatsInsteadOfOffering()
{
    TypingWindow w;
    TKey *e = w.Keys["e"];
    // "e" also has alternates, so this shows that repeating takes precedence over the long press.
    // Backspace gets the opposite setting, against the habit of its type.
    e->Repeat = krRepeat;
    TKey *backspace = w.Keys["bksp"];
    backspace->Repeat = krNoRepeat;
    QVERIFY(w.Show());
    w.Keyboard->SetRepeatTiming(500, 50);

    w.Press(QStringLiteral("e"));
    QVERIFY(w.Keyboard->IsRepeating());
    QVERIFY(!w.Timer("LongPressTimer")->isActive());
    // A repeating key types on the press itself, so the release two lines below must not add a
    // second "e".
    QCOMPARE(w.Edit->text(), QStringLiteral("e"));
    QTest::mouseRelease(w.Keyboard, Qt::LeftButton, {}, w.Centre(QStringLiteral("e")));
    QCOMPARE(w.Edit->text(), QStringLiteral("e"));
    // Backspace told not to repeat acts once, on release, as a plain key.
    w.Press(QStringLiteral("bksp"));
    QVERIFY(!w.Keyboard->IsRepeating());
    // Still there while Backspace is held: without repeating, the deletion waits for the release.
    QCOMPARE(w.Edit->text(), QStringLiteral("e"));
    QTest::mouseRelease(w.Keyboard, Qt::LeftButton, {}, w.Centre(QStringLiteral("bksp")));
    QCOMPARE(w.Edit->text(), QString());
}

// The preview is for keys with a visible character. Space is a typing key too, but its caption is
// blank, so it belongs with Shift, Enter and Backspace here.
void TestOvolanTouch::previewShowsOverTypingKeysOnly_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("previewOn");
    QTest::addColumn<QString>("shown"); // empty: no preview

    QTest::newRow("a letter") << "e" << true << "e";
    QTest::newRow("a digit") << "1" << true << "1";
    QTest::newRow("switched off") << "e" << false << "";
    QTest::newRow("Shift") << "shift" << true << "";
    QTest::newRow("space") << "space" << true << "";
    QTest::newRow("Enter") << "enter" << true << "";
    QTest::newRow("Backspace") << "bksp" << true << "";
}

void TestOvolanTouch::previewShowsOverTypingKeysOnly()
{
    QFETCH(QString, key);
    QFETCH(bool, previewOn);
    QFETCH(QString, shown);
    TypingWindow w;
    // Set before the press, the moment at which a preview would appear.
    w.Keyboard->SetKeyPreview(previewOn);
    QVERIFY(w.Show());

    w.Press(key);
    // One comparison serves both kinds of row: a preview is required where text is expected and
    // forbidden where it is not.
    QCOMPARE(w.Shown("KeyPreview"), !shown.isEmpty());
    if (!shown.isEmpty()) {
        const TTouchPopup *preview = w.Popup("KeyPreview");
        QCOMPARE(preview->Texts(), QStringList{shown});
        // Above the key, with its caption larger than the key draws it.
        const QRect keyOnScreen(
            w.Keyboard->mapToGlobal(w.Keyboard->KeyRect(w.Keys[key]).topLeft().toPoint()),
            w.Keyboard->KeyRect(w.Keys[key]).size().toSize());
        // The preview's last pixel row has to lie above the key's first, so the two do not
        // overlap.
        QVERIFY(preview->geometry().bottom() < keyOnScreen.top());
        QVERIFY(preview->geometry().width() > keyOnScreen.width());
        // QFontInfo reports the size of the font really in use, in pixels even if it was set in
        // points. The key's side is the font it is drawn with, not the one stored in it.
        QVERIFY(
            QFontInfo(preview->font()).pixelSize() >
            QFontInfo(TOvolanPrivate::Get(w.Keyboard)->DrawnCaption(w.Keys[key]).Font).pixelSize());
    }
    // Sent for rows without a preview as well, where it checks that the release does not bring one
    // up.
    QTest::mouseRelease(w.Keyboard, Qt::LeftButton, {}, w.Centre(key));
    QVERIFY(!w.Shown("KeyPreview"));
}

void TestOvolanTouch::previewStaysOnTheScreen()
{
    TypingWindow w;
    const QRect screen = w.Window.screen()->availableGeometry();
    // The keyboard's top row at the screen's top left corner: no room above it or to its left.
    w.Window.setWindowFlags(Qt::FramelessWindowHint);
    // Without the frame, the margins and the field, nothing is left between the screen's corner
    // and "e", so a preview placed in the usual way would stick out at the top.
    w.Window.layout()->setContentsMargins(0, 0, 0, 0);
    w.Edit->hide();
    w.Window.move(screen.topLeft());
    // The hidden field cannot take the focus, so Show() returns false here; a visible window is
    // enough, as nothing is typed into the field.
    QVERIFY(w.Show() || w.Window.isVisible());
    w.Press(QStringLiteral("e"));
    QVERIFY(w.Shown("KeyPreview"));
    const QRect preview = w.Popup("KeyPreview")->geometry();
    QVERIFY2(screen.contains(preview), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                      .arg(preview.x())
                                                      .arg(preview.y())
                                                      .arg(preview.width())
                                                      .arg(preview.height())));
    QTest::mouseRelease(w.Keyboard, Qt::LeftButton, {}, w.Centre(QStringLiteral("e")));
}

void TestOvolanTouch::previewDrawsThePressedKeyInItsLook()
{
    TypingWindow w;
    QVERIFY(w.Show());
    // "e" and "r" are keys of one size: their previews differ in the caption alone, and a
    // preview drawn before is drawn again for its own key and look only.
    auto previewOf = [&w](const QString &key) {
        // The picture has to be taken between press and release, because the release hides the
        // preview.
        w.Press(key);
        const QImage picture = w.Popup("KeyPreview")->grab().toImage();
        QTest::mouseRelease(w.Keyboard, Qt::LeftButton, {}, w.Centre(key));
        return picture;
    };
    const QImage e = previewOf(QStringLiteral("e"));
    const QImage r = previewOf(QStringLiteral("r"));
    QCOMPARE(r.size(), e.size());
    QVERIFY(r != e);
    // Back to "e" after "r": the result must be the first picture again, not the one drawn last.
    QCOMPARE(previewOf(QStringLiteral("e")), e);
    w.Keyboard->SetTheme(TOvolan::thDark);
    const QImage dark = previewOf(QStringLiteral("e"));
    // Same key, new theme: a picture kept from before must not be used again.
    QVERIFY(dark != e);
    const TThemeColors colors = ThemeColors(TOvolan::thDark, w.Keyboard->palette());
    // Taken in the middle of the width, 4 pixels below the top, where the face shows above the
    // caption. rgb() leaves the alpha value out of the comparison.
    QCOMPARE(dark.pixelColor(dark.width() / 2, 4).rgb(), colors.Face.rgb());
}

// The input method's keyboard, a window where no widget can exist, shows the widget's bubble over
// a held key in a window of its own that never takes the focus or the press.
void TestOvolanTouch::windowKeyboardPreviewsAsTheWidgetDoes()
{
    TypingWindow w;
    QVERIFY(w.Show());
    w.Press(QStringLiteral("e"));
    // The widget's own preview is the reference that the window's bubble is compared with, pixel
    // by pixel.
    const QImage widgetPreview = w.Popup("KeyPreview")->grab().toImage();
    QTest::mouseRelease(w.Keyboard, Qt::LeftButton, {}, w.Centre(QStringLiteral("e")));

    TOvolanWindow window;
    window.SetKeys(w.Keyboard->GetKeys());
    // The same keys at the same size give the same key rectangles, without which the two pictures
    // could not be equal.
    window.setGeometry(QRect(QPoint(60, 420), w.Keyboard->size()));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The bubble is a top-level window of its own, so it is looked up in the application's list.
    // The visibility check matters because a hidden window can stay in that list.
    auto shownPreview = []() -> QWindow * {
        for (QWindow *shown : QGuiApplication::topLevelWindows())
            if (shown->objectName() == QLatin1String("KeyPreview") && shown->isVisible())
                return shown;
        return nullptr;
    };
    // Indexes follow the plan table: 0 is "e", 1 is "r" and 4 is Shift.
    auto centre = [&window](int index) {
        return window.KeyRect(window.GetKeys()->GetItem(index)).center().toPoint();
    };
    const QRect e = window.KeyRect(window.GetKeys()->GetItem(0)).toAlignedRect();
    QVERIFY(!shownPreview());

    QTest::mousePress(&window, Qt::LeftButton, {}, centre(0));
    QWindow *preview = shownPreview();
    QVERIFY(preview);
    QVERIFY(preview->flags().testFlags(Qt::ToolTip | Qt::WindowDoesNotAcceptFocus |
                                       Qt::WindowTransparentForInput));
    // QRect::bottom() is the last row inside the rectangle, so with the key's top at 500 the
    // bubble has to end at 499, touching the key without covering it.
    QCOMPARE(preview->geometry().bottom(), window.mapToGlobal(e.topLeft()).y() - 1);
    // One pixel of play, because the centres of an odd and an even width cannot match exactly.
    QVERIFY(qAbs(preview->geometry().center().x() - window.mapToGlobal(e.center()).x()) <= 1);
    QCOMPARE(preview->size(), widgetPreview.size());
    // What is grabbed next comes from the screen, so the bubble has to be exposed first.
    QVERIFY(QTest::qWaitForWindowExposed(preview));
    QImage picture = preview->screen()->grabWindow(preview->winId()).toImage();
    // Images in different formats do not compare as equal, so the grabbed one is converted to the
    // reference's format first.
    QCOMPARE(picture.convertToFormat(widgetPreview.format()), widgetPreview);
    QTest::mouseRelease(&window, Qt::LeftButton, {}, centre(0));
    QVERIFY(!shownPreview());

    // Sliding off the key and hiding the keyboard take the bubble away; Shift shows none.
    QTest::mousePress(&window, Qt::LeftButton, {}, centre(1));
    QVERIFY(shownPreview());
    // The bottom right corner, far from "r" in the top row, with the button still down.
    QTest::mouseMove(&window, QPoint(window.width() - 2, window.height() - 2));
    QVERIFY(!shownPreview());
    QTest::mouseRelease(&window, Qt::LeftButton, {},
                        QPoint(window.width() - 2, window.height() - 2));
    QTest::mousePress(&window, Qt::LeftButton, {}, centre(1));
    QVERIFY(shownPreview());
    // Hidden in the middle of a press, with no release sent: hiding alone has to remove the
    // bubble.
    window.hide();
    QVERIFY(!shownPreview());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mousePress(&window, Qt::LeftButton, {}, centre(4));
    QVERIFY(!shownPreview());
    QTest::mouseRelease(&window, Qt::LeftButton, {}, centre(4));
}

void TestOvolanTouch::doubleTappedShiftLocksUntilTheNextTap()
{
    TypingWindow w;
    QVERIFY(w.Show());
    const QRect shiftRect = w.Keyboard->KeyRect(w.Keys["shift"]).toAlignedRect();

    w.Click(QStringLiteral("shift"));
    // The first tap only latches Shift; the second one, while the double tap timer still runs,
    // turns the latch into a lock.
    QCOMPARE(w.Keyboard->GetLevel(), klShift);
    QVERIFY(!w.Keyboard->IsShiftLocked());
    // Taken before the second tap, as the latched look cannot be had once Shift is locked.
    const QImage latched = w.Keyboard->grab().toImage().copy(shiftRect);
    w.Click(QStringLiteral("shift"));
    QVERIFY(w.Keyboard->IsShiftLocked());
    // Shown as locked: not as it looks latched.
    QVERIFY(w.Keyboard->grab().toImage().copy(shiftRect) != latched);
    // Three keys in a row, because a lock has to outlast the key that follows it. The digit shows
    // that it reaches the Shift level, "!", and not only capitals.
    for (const char *key : {"e", "r", "1"})
        w.Click(QLatin1String(key));
    QCOMPARE(w.Edit->text(), QStringLiteral("ER!"));
    QCOMPARE(w.Keyboard->GetLevel(), klShift);
    w.Click(QStringLiteral("shift"));
    QVERIFY(!w.Keyboard->IsShiftLocked());
    QCOMPARE(w.Keyboard->GetLevel(), klNormal);
    w.Click(QStringLiteral("e"));
    QCOMPARE(w.Edit->text(), QStringLiteral("ER!e"));

    // A second tap after the time for a double tap has run out unlatches.
    w.Click(QStringLiteral("shift"));
    QVERIFY(w.Timer("ShiftDoubleTapTimer")->isActive());
    // Stopping the timer stands in for waiting. The next tap then finds it inactive and counts as
    // a single tap on a latched Shift, which goes back to Normal.
    w.Timer("ShiftDoubleTapTimer")->stop();
    w.Click(QStringLiteral("shift"));
    QVERIFY(!w.Keyboard->IsShiftLocked());
    QCOMPARE(w.Keyboard->GetLevel(), klNormal);
}

void TestOvolanTouch::themesPaintFacesAndReadableCaptions_data()
{
    QTest::addColumn<int>("theme");
    // The lowest contrast allowed between caption and face; the high contrast theme is held to a
    // stricter limit than the others.
    QTest::addColumn<double>("leastRatio");
    QTest::newRow("Palette") << int(TOvolan::thPalette) << 4.5;
    QTest::newRow("Light") << int(TOvolan::thLight) << 4.5;
    QTest::newRow("Dark") << int(TOvolan::thDark) << 4.5;
    QTest::newRow("HighContrast") << int(TOvolan::thHighContrast) << 7.0;
}

void TestOvolanTouch::themesPaintFacesAndReadableCaptions()
{
    QFETCH(int, theme);
    QFETCH(double, leastRatio);
    TypingWindow w;
    w.Keyboard->SetTheme(TOvolan::TTheme(theme));
    // With hints on, each face also carries small text, and its main colour must still be the
    // theme's.
    w.Keyboard->SetShowLevelHints(true);
    QVERIFY(w.Show());
    const TThemeColors colors = ThemeColors(TOvolan::TTheme(theme), w.Keyboard->palette());

    // A key that is held or latched is expected in the theme's DownFace, any other in Face. A
    // failed check leaves only this lambda, so the remaining keys are still measured.
    auto check = [&](const QImage &image, const QString &name, bool down) {
        const Measured m = Measure(image, w.Keyboard->KeyRect(w.Keys[name]));
        QCOMPARE(m.Face.rgba(), (down ? colors.DownFace : colors.Face).rgba());
        // The space bar has no caption, so only its face can be checked.
        if (w.Keys[name]->GetKeyCaption(klNormal).isEmpty())
            return;
        QVERIFY2(m.Ratio >= leastRatio,
                 qPrintable(QStringLiteral("%1%2: %3 on %4 is %5:1")
                                .arg(name, down ? QStringLiteral(" held") : QString(),
                                     m.Caption.name(), m.Face.name())
                                .arg(m.Ratio, 0, 'f', 2)));
    };
    const QImage rest = w.Keyboard->grab().toImage();
    QCOMPARE(rest.pixel(1, 1), colors.Background.rgba());
    for (auto it = w.Keys.cbegin(); it != w.Keys.cend(); ++it)
        check(rest, it.key(), false);
    // Held down, and Shift latched.
    w.Press(QStringLiteral("r"));
    check(w.Keyboard->grab().toImage(), QStringLiteral("r"), true);
    QTest::mouseRelease(w.Keyboard, Qt::LeftButton, {}, w.Centre(QStringLiteral("r")));
    w.Click(QStringLiteral("shift"));
    // No button is down here: a latched Shift is painted like a held key until it is used.
    check(w.Keyboard->grab().toImage(), QStringLiteral("shift"), true);
    // README pictures, when asked for.
    if (const QString folder = qEnvironmentVariable("OVOLAN_TOUCH_PICTURES"); !folder.isEmpty())
        w.Keyboard->grab().save(
            folder + QStringLiteral("/theme-%1.png").arg(QLatin1String(QTest::currentDataTag())));
}

void TestOvolanTouch::keysOwnColoursWinOverTheTheme()
{
    TypingWindow w;
    w.Keyboard->SetTheme(TOvolan::thHighContrast);
    TKey *e = w.Keys["e"];
    // "e" gets its own face and text colour, "r" only a text colour, so "r" shows that the theme
    // still supplies the part a key leaves open.
    e->Color = StringToColor(QStringLiteral("#2050a0"));
    e->Font.SetColor(StringToColor(QStringLiteral("#ffd700")));
    w.Keys["r"]->Font.SetColor(StringToColor(QStringLiteral("#00ff00")));
    QVERIFY(w.Show());
    const QImage image = w.Keyboard->grab().toImage();
    const Measured own = Measure(image, w.Keyboard->KeyRect(e));
    QCOMPARE(own.Face.rgba(), QColor(0x20, 0x50, 0xa0).rgba());
    // A ratio close to 1 instead of equality, because smoothing may keep even the strongest
    // caption pixel from reaching the exact colour.
    QVERIFY2(ContrastRatio(own.Caption, QColor(0xff, 0xd7, 0x00)) < 1.3,
             qPrintable(own.Caption.name()));
    const Measured text = Measure(image, w.Keyboard->KeyRect(w.Keys["r"]));
    // Black is the face of the high contrast theme, which "r" did not override.
    QCOMPARE(text.Face.rgba(), QColor(Qt::black).rgba());
    QVERIFY2(ContrastRatio(text.Caption, QColor(0x00, 0xff, 0x00)) < 1.3,
             qPrintable(text.Caption.name()));
}

void TestOvolanTouch::levelHintsShowWhereTheyDiffer()
{
    TypingWindow w;
    QVERIFY(w.Show());
    // Ink in the top left and bottom right corners of a key, where hints go.
    auto cornerInk = [&](const QString &name) {
        const QImage image = w.Keyboard->grab().toImage();
        // A narrower inset than for measuring captions, as the wide one would cut away the corners
        // where hints are drawn.
        const QRect face = Inside(w.Keyboard->KeyRect(w.Keys[name]), 0.05);
        const QColor ground = Ground(image, face);
        // A face of 72 by 72 pixels gives two corner areas of 24 by 24, away from the caption in
        // the middle.
        const QSize third = face.size() / 3;
        int ink = 0;
        for (const QRect &corner :
             {QRect(face.topLeft(), third),
              QRect(face.bottomRight() - QPoint(third.width(), third.height()), third)})
            for (int y = corner.top(); y <= corner.bottom(); ++y)
                for (int x = corner.left(); x <= corner.right(); ++x)
                    ink += ContrastRatio(image.pixelColor(x, y), ground) > 1.5;
        return ink;
    };
    // The frame's corners are ink too: hints are what switching them on adds.
    const QStringList names{"1", "r", "e"};
    // Counted while hints are still off, in the order of names, so that index 0 is "1", 1 is "r"
    // and 2 is "e".
    QList<int> without;
    for (const QString &name : names)
        without << cornerInk(name);
    w.Keyboard->SetShowLevelHints(true);
    // "!" and "¹" differ from "1"; "r" has no Alt Gr caption and "E" is "e" in capitals, so
    // only its "€" shows.
    QVERIFY(cornerInk(QStringLiteral("1")) > without.at(0));
    // Exactly equal: "R" is just the capital of "r", so switching hints on must add no pixel.
    QCOMPARE(cornerInk(QStringLiteral("r")), without.at(1));
    QVERIFY(cornerInk(QStringLiteral("e")) > without.at(2));
    w.Keys["e"]->SetKeyCaption(klAltGr, QString());
    // Without "€" only the capital "E" is left, which earns no hint, so the count returns to its
    // starting value.
    QCOMPARE(cornerInk(QStringLiteral("e")), without.at(2));
}

// Here the events come from the X server through xdotool instead of being sent by Qt Test, which
// also exercises the way real input reaches the popups.
void TestOvolanTouch::realPointerOnAnXServer()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("runs under an X server (the xvfb-run test of this program)");
    // The variable takes precedence over a search of the PATH; if both give nothing, the test is
    // skipped.
    const QString xdotool =
        qEnvironmentVariable("XDOTOOL", QStandardPaths::findExecutable("xdotool"));
    if (xdotool.isEmpty())
        QSKIP("needs xdotool");
    // Waits up to ten seconds for the program to end. A failed start, a timeout and a non-zero
    // exit code all count as failure.
    auto run = [&](const QStringList &arguments) {
        QProcess process;
        process.start(xdotool, arguments);
        return process.waitForFinished(10000) && process.exitCode() == 0;
    };
    // Takes screen coordinates, so points on the keyboard have to go through mapToGlobal() first.
    auto at = [&](const QPoint &global) {
        return run({QStringLiteral("mousemove"), QString::number(global.x()),
                    QString::number(global.y())});
    };
    TypingWindow w;
    QVERIFY(w.Show());
    const QPoint e = w.Keyboard->mapToGlobal(w.Centre(QStringLiteral("e")));

    // A tap shows the preview while the button is down and types on release.
    QVERIFY(at(e));
    QVERIFY(run({QStringLiteral("mousedown"), QStringLiteral("1")}));
    // The tool can exit before its event has arrived here, so results are polled for with QTRY
    // instead of being checked once.
    QTRY_VERIFY(w.Shown("KeyPreview"));
    QVERIFY(run({QStringLiteral("mouseup"), QStringLiteral("1")}));
    QTRY_COMPARE(w.Edit->text(), QStringLiteral("e"));
    QTRY_VERIFY(!w.Shown("KeyPreview"));

    // Held, the strip opens once the test lets the long press's time pass; a slide picks.
    QVERIFY(run({QStringLiteral("mousedown"), QStringLiteral("1")}));
    // The press has to have arrived first, as ElapseLongPress() fails while the timer is not
    // running.
    QTRY_VERIFY(w.Timer("LongPressTimer")->isActive());
    QVERIFY(w.ElapseLongPress());
    QVERIFY(w.Shown("AlternatesStrip"));
    QTRY_VERIFY(w.Popup("AlternatesStrip")->isVisible());
    const TTouchPopup *strip = w.Popup("AlternatesStrip");
    const int cell = strip->width() / 3;
    // The middle of the third cell: in a strip 120 pixels wide a cell is 40, which gives x = 80 +
    // 20 = 100.
    QVERIFY(at(strip->geometry().topLeft() + QPoint(cell * 2 + cell / 2, strip->height() / 2)));
    QTRY_COMPARE(strip->Chosen(), 2);
    QVERIFY(run({QStringLiteral("mouseup"), QStringLiteral("1")}));
    // The "e" of the first tap is still in the field, and the long press adds only the alternate.
    QTRY_COMPARE(w.Edit->text(), QStringLiteral("eê"));
    QVERIFY(!w.Shown("AlternatesStrip"));
}

// The moc output is included below because the Q_OBJECT class is defined in a source file and not
// in a header.
OVOLAN_TEST_MAIN(TestOvolanTouch)
#include "tst_ovolantouch.moc"
