/*
 * Tests what a screen reader is told about on-screen keys, and how text is typed through
 * accessible actions, switch scanning and dwelling. The naming rule is tested on bare TKey objects
 * through SpokenKeyName; the other tests mostly use a window with a focused field above a TOvolan,
 * which init() builds anew for each test and cleanup() destroys. Scanning and dwelling are watched
 * through the keyboard's TOvolanAids, and Fire() triggers their timers by hand, so no test waits
 * for an interval to pass. What was typed is read back from the field.
 */
#include "BundledLayouts.h"
#include "Forms.h"
#include "KeyNames.h"
#include "KeyText.h"
#include "ModalHelper.h"
#include "OvolanAids.h"
#include "Ovolan_p.h"

#include <QAccessible>
#include <QLineEdit>
#include <QMetaEnum>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

// Lets TKeyType serve as a test data column; it has to stand before the first use of the type in
// addColumn or QFETCH.
Q_DECLARE_METATYPE(TKeyType)

// What assistive tools hear of keys.
class TestKeyAccess : public QObject
{
    Q_OBJECT

private slots:
    void spokenNameRule_data();
    void spokenNameRule();
    void spokenNameFollowsTheLevel();
    void everyBundledKeyHasAWordForAName();

    void init();
    void cleanup();
    void keyboardShowsOneButtonPerKey();
    void keyNamesFollowTheLevelShown_data();
    void keyNamesFollowTheLevelShown();
    void pressActionTypesIntoTheField_data();
    void pressActionTypesIntoTheField();
    void everyBundledKeyIsNamedAtEveryLevel();
    void scanRowsAreTheKeysOfOneHeight_data();
    void scanRowsAreTheKeysOfOneHeight();
    void switchSessionTypesHello_data();
    void switchSessionTypesHello();
    void aPassThroughARowWithNoChoiceGoesBackToTheRows();
    void scanRestartsWhenShownAndItsHighlightFollowsResizes();
    void whileScanningATouchOnAKeyIsTheSwitch();
    void scanHighlightStandsOutInEveryTheme_data();
    void scanHighlightStandsOutInEveryTheme();
    void dwellTypesOncePerVisit();

private:
    // A field with the focus and the PC keyboard under it.
    struct TTypingWindow
    {
        TTypingWindow()
        {
            auto *layout = new QVBoxLayout(&Window);
            layout->addWidget(Field);
            layout->addWidget(Keyboard);
            Keyboard->GetKeys()->LoadFromFile(qEnvironmentVariable("OVOLAN_SOURCE_DIR") +
                                              QStringLiteral("/examples/pc-keyboard.kly"));
            // Read after the layout file is loaded, and set as the minimum so that the window's
            // layout cannot squeeze the keyboard below its preferred size.
            Keyboard->setMinimumSize(Keyboard->sizeHint());
        }
        // Must stay the first member: the initialisers of the two below pass its address as their
        // parent. As its children they are deleted with it, so the raw pointers need no cleanup.
        QWidget Window;
        QLineEdit *Field = new QLineEdit(&Window);
        TOvolan *Keyboard = new TOvolan(&Window);
    };
    std::unique_ptr<TTypingWindow> FWindow;
    // Qt caches and owns the interface, so callers must not delete it. FWindow has to exist, as it
    // does between init() and cleanup().
    QAccessibleInterface *Keyboard() const
    {
        return QAccessible::queryAccessibleInterface(FWindow->Keyboard);
    }
    // The accessible child of the first key named `name`, or nullptr.
    QAccessibleInterface *KeyNamed(const QString &name) const;
};

namespace {

// The characters a name must never hold: the symbol face's codes and the arrows they stand for.
bool HoldsSymbolCode(const QString &name, const TKey &key)
{
    // The face's codes are ordinary characters elsewhere: U+00DF is a letter in a text font. They
    // are therefore banned only for keys that use the symbol face, while the arrows are banned for
    // any font.
    const bool symbolFace =
        key.Font.GetName().compare(QLatin1String(SymbolFontName), Qt::CaseInsensitive) == 0;
    for (const TSymbolKey &symbol : SymbolKeys) {
        if (symbolFace && name.contains(QChar(symbol.Code)))
            return true;
        // An arrow can lie beyond the 16-bit range, as U+1F868 does, and then takes two QChars. It
        // is therefore searched for as a string, unlike the code above.
        if (name.contains(QString::fromUcs4(&symbol.Arrow, 1)))
            return true;
    }
    return false;
}

} // namespace

void TestKeyAccess::spokenNameRule_data()
{
    QTest::addColumn<TKeyType>("type");
    QTest::addColumn<QString>("font");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("name");

    const QString sans = QStringLiteral("MS Sans Serif");
    const QString symbols = QString::fromLatin1(SymbolFontName);
    auto row = [](const char *tag, TKeyType type, const QString &font, const char *caption,
                  const char *value, const char *name) {
        QTest::newRow(tag) << type << font << QString::fromUtf8(caption) << QString::fromUtf8(value)
                           << QString::fromUtf8(name);
    };
    row("a letter", ktNormal, sans, "a", "a", "a");
    row("a sign", ktNormal, sans, "&", "&", "&");
    // A caption that differs from the value only in case is spoken as it is shown.
    row("upper-case caption, lower-case value", ktNormal, sans, "Q", "q", "Q");
    row("caption holding the value", ktNormal, sans, "7 &", "&", "7 &");
    // The caption does not contain what the key types, so both are spoken, the value first. In the
    // row above "7 &" already contains "&" and stands alone.
    row("letters on a digit", ktNormal, sans, "ABC", "2", "2 ABC");
    row("a word, padded", ktNormal, sans, " Tab ", "\t", "Tab");
    row("an arrow a normal key types", ktNormal, sans, "←", "←", "←");
    row("space bar", ktNormal, sans, "", " ", "Space");
    row("blank caption, tab value", ktNormal, sans, "  ", "\t", "Tab");
    // A caption with nothing speakable in it gives way to the value. The next row does the same
    // for a letter that the symbol face draws as a picture.
    row("control character caption", ktNormal, sans, "\x01", "x", "x");
    row("a picture of the symbol face", ktNormal, symbols, "J", "j", "j");
    row("nothing at all", ktNormal, sans, "", "", "Blank key");
    // From here on the key's type supplies the word when the caption is a symbol, an arrow or
    // empty. A caption made of letters wins over the type, as "Return" does below.
    row("Enter in the symbol face", ktEnter, symbols, "\u00C3", "", "Enter");
    row("Enter as its arrow", ktEnter, sans, "\u2BB0", "", "Enter");
    row("Enter with a word", ktEnter, sans, "Return", "", "Return");
    row("Page Up", ktPageUp, symbols, "\u00F1", "", "Page Up");
    row("Page Down", ktPageDown, symbols, "\u00F2", "", "Page Down");
    row("left", ktLeft, symbols, "\u00DF", "", "Left arrow");
    row("right", ktRight, symbols, "\u00E0", "", "Right arrow");
    row("up", ktUp, symbols, "\u00E1", "", "Up arrow");
    row("down", ktDown, symbols, "\u00E2", "", "Down arrow");
    row("left, stand-in arrow", ktLeft, sans, "\U0001F868", "", "Left arrow");
    // The type decides what an arrow means: the same character is the name itself on a normal key,
    // but "Backspace" here.
    row("Backspace as an arrow", ktBackspace, sans, "←", "", "Backspace");
    row("Backspace, no caption", ktBackspace, sans, "", "", "Backspace");
    row("Tab, no caption", ktTabulator, sans, "", "", "Tab");
    row("Shift as an arrow", ktShift, sans, "⇧", "", "Shift");
    row("Shift with letters", ktShift, sans, "ABC", "", "ABC");
    row("Caps Lock", ktCapsLock, sans, "", "", "Caps Lock");
    row("Alt Gr", ktAltGr, sans, "", "", "Alt Gr");
    row("Escape, abbreviated", ktEscape, sans, "Esc", "", "Esc");
    row("Insert", ktInsert, sans, "", "", "Insert");
    row("Delete", ktDelete, sans, "", "", "Delete");
    row("Home", ktHome, sans, "", "", "Home");
    row("End", ktEnd, sans, "", "", "End");
    row("F5 by its caption", ktFunction, sans, "F5", "", "F5");
    // With no caption a function key takes its name from its value, in upper case; with neither,
    // it gets the general name of the next row.
    row("F5 by its value", ktFunction, sans, "", "f5", "F5");
    row("function key of no number", ktFunction, sans, "", "", "Function key");
}

void TestKeyAccess::spokenNameRule()
{
    QFETCH(TKeyType, type);
    QFETCH(QString, font);
    QFETCH(QString, caption);
    QFETCH(QString, value);
    QFETCH(QString, name);
    TKey key(type);
    key.Font.SetName(font);
    key.SetKeyCaption(klNormal, caption);
    key.SetKeyValue(klNormal, value);
    // Both overloads must agree: one reads the Normal level from the key, the other is handed the
    // caption and value directly.
    QCOMPARE(SpokenKeyName(key), name);
    QCOMPARE(SpokenKeyName(key, caption, value), name);
}

void TestKeyAccess::spokenNameFollowsTheLevel()
{
    TKey key(ktNormal);
    key.SetKeyCaption(klNormal, "1");
    key.SetKeyValue(klNormal, "1");
    key.SetKeyCaption(klShift, "!");
    key.SetKeyValue(klShift, "!");
    // Alt Gr gets a value but no caption. Its name therefore comes from the Normal caption "1"
    // until that is cleared below, and then from its own value, the space.
    key.SetKeyValue(klAltGr, " ");
    QCOMPARE(SpokenKeyName(key, klNormal), QString("1"));
    QCOMPARE(SpokenKeyName(key, klShift), QString("!"));
    // A level with no caption of its own shows the Normal one.
    QCOMPARE(SpokenKeyName(key, klAltGr), QString("1"));
    key.SetKeyCaption(klNormal, "");
    QCOMPARE(SpokenKeyName(key, klAltGr), QString("Space"));
}

void TestKeyAccess::everyBundledKeyHasAWordForAName()
{
    const std::vector<TBundledLayout> layouts = BundledLayouts();
    QVERIFY2(!layouts.empty(), "OVOLAN_SOURCE_DIR must name the source tree (ctest sets it)");
    QStringList names;
    for (const TBundledLayout &layout : layouts)
        names << layout.Name;
    // Layout files, our designer's forms and Qt Designer's all come in.
    for (const char *kind : {"pc-keyboard.kly", "keyboard.json Ovolan1", "consumer/TypingForm.ui"})
        QVERIFY2(names.contains(QLatin1String(kind)), qPrintable(names.join(", ")));
    // Counts a symbol key once per level, so three times in all. Only being above zero matters: it
    // proves that the letters-only check ran at least once.
    int symbolKeys = 0;
    for (const TBundledLayout &layout : layouts) {
        for (int i = 0; i < layout.Keys->GetCount(); ++i) {
            const TKey &key = *layout.Keys->GetItem(i);
            // Levels that a key leaves blank are included, so the fallbacks are tested on real
            // layouts too.
            for (const TKeyLevel level : {klNormal, klShift, klAltGr}) {
                const QString name = SpokenKeyName(key, level);
                const QString where = QStringLiteral("%1 key %2 level %3 (%4): '%5'")
                                          .arg(layout.Name)
                                          .arg(i)
                                          .arg(int(level))
                                          .arg(toString(key), name);
                QVERIFY2(!name.trimmed().isEmpty(), qPrintable(where));
                QVERIFY2(!HoldsSymbolCode(name, key), qPrintable(where));
                if (SymbolKeyOfType(key.KeyType)) {
                    ++symbolKeys;
                    // A word: letters and spaces only.
                    for (const QChar c : name)
                        QVERIFY2(c.isLetter() || c == QLatin1Char(' '), qPrintable(where));
                }
            }
        }
    }
    QVERIFY(symbolKeys > 0);
}

void TestKeyAccess::init()
{
    Application()->ClearExceptionMessages();
    FWindow = std::make_unique<TTypingWindow>();
    FWindow->Window.show();
    // Keyboard focus takes effect only in an active window, so the wait comes before setFocus().
    QVERIFY(QTest::qWaitForWindowActive(&FWindow->Window));
    FWindow->Field->setFocus();
    // With no keys the loops over the keyboard would pass without checking anything.
    QVERIFY(FWindow->Keyboard->GetKeys()->GetCount() > 0);
}

void TestKeyAccess::cleanup()
{
    // The window goes first, so that an exception reported while it is torn down is caught by the
    // comparison below. init() emptied the list, so a message here belongs to this test.
    FWindow.reset();
    QCOMPARE(Application()->GetExceptionMessages(), QStringList());
}

QAccessibleInterface *TestKeyAccess::KeyNamed(const QString &name) const
{
    QAccessibleInterface *keyboard = Keyboard();
    // Compares with the names at the level now shown, so "H" is found only after Shift or Caps
    // Lock. Where keys share a name, as the two Shift keys do, the first in the collection is
    // returned.
    for (int i = 0; i < keyboard->childCount(); ++i) {
        if (keyboard->child(i)->text(QAccessible::Name) == name)
            return keyboard->child(i);
    }
    return nullptr;
}

void TestKeyAccess::keyboardShowsOneButtonPerKey()
{
    TOvolan *keyboard = FWindow->Keyboard;
    QAccessibleInterface *surface = Keyboard();
    QVERIFY(surface);
    QVERIFY(!surface->text(QAccessible::Name).isEmpty());
    QCOMPARE(surface->childCount(), keyboard->GetKeys()->GetCount());
    for (int i = 0; i < surface->childCount(); ++i) {
        QAccessibleInterface *child = surface->child(i);
        const TKey *key = keyboard->GetKeys()->GetItem(i);
        QVERIFY(child && child->isValid());
        QCOMPARE(child->role(), QAccessible::Button);
        QCOMPARE(child->parent(), surface);
        QCOMPARE(surface->indexOfChild(child), i);
        // The same interface each time, so that a tool's handle on it stays good.
        QCOMPARE(surface->child(i), child);
        // Key rectangles can have fractional edges; this takes the smallest whole-pixel rectangle
        // that covers them.
        const QRect place = keyboard->KeyRect(key).toAlignedRect();
        // Accessible rectangles are in screen coordinates, hence the mapping of the corner from
        // the keyboard's own.
        QCOMPARE(child->rect(), QRect(keyboard->mapToGlobal(place.topLeft()), place.size()));
        // Looking up the key's centre must lead back to the same child, so position and hit test
        // are checked against each other.
        const QPoint centre = child->rect().center();
        QCOMPARE(surface->childAt(centre.x(), centre.y()), child);
        QVERIFY(child->actionInterface());
        QCOMPARE(child->actionInterface()->actionNames(),
                 QStringList{QAccessibleActionInterface::pressAction()});
        // Only the keys that latch can be checked; the rest are plain buttons.
        QCOMPARE(child->state().checkable,
                 key->KeyType == ktShift || key->KeyType == ktAltGr || key->KeyType == ktCapsLock);
    }

    // New keys, new children: the old ones no longer answer.
    QPointer<QObject> guard(keyboard);
    QAccessibleInterface *first = surface->child(0);
    keyboard->GetKeys()->DeleteAndFreeKey(keyboard->GetKeys()->GetItem(0));
    QVERIFY(!first->isValid() || first != surface->child(0));
    // The count follows the collection at once, with no event processing in between.
    QCOMPARE(surface->childCount(), keyboard->GetKeys()->GetCount());
    QVERIFY(surface->child(0)->isValid());
}

void TestKeyAccess::keyNamesFollowTheLevelShown_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("capsLock");
    QTest::addColumn<QStringList>("names");   // of the keys q, 1, Enter, Space, Shift, Caps Lock
    QTest::addColumn<QList<bool>>("checked"); // Shift, Alt Gr, Caps Lock

    // Added to the expected names of every row, since neither key's name changes with level or
    // Caps Lock.
    const QStringList specials{"Enter", "Space"};
    QTest::newRow("normal") << int(klNormal) << false << QStringList{"q", "1"} + specials
                            << QList<bool>{false, false, false};
    QTest::newRow("shift") << int(klShift) << false << QStringList{"Q", "!"} + specials
                           << QList<bool>{true, false, false};
    // Caps Lock turns letters to upper case but leaves the digit alone: q becomes Q, 1 stays 1.
    QTest::newRow("caps lock") << int(klNormal) << true << QStringList{"Q", "1"} + specials
                               << QList<bool>{false, false, true};
    // On a letter Shift and Caps Lock cancel out, giving q, while the digit still follows Shift
    // and gives "!".
    QTest::newRow("caps lock and shift") << int(klShift) << true << QStringList{"q", "!"} + specials
                                         << QList<bool>{true, false, true};
    // These keys sound the same as at the Normal level; only the state of the Alt Gr key tells the
    // two apart.
    QTest::newRow("alt gr") << int(klAltGr) << false << QStringList{"q", "1"} + specials
                            << QList<bool>{false, true, false};
}

void TestKeyAccess::keyNamesFollowTheLevelShown()
{
    QFETCH(int, level);
    QFETCH(bool, capsLock);
    QFETCH(QStringList, names);
    QFETCH(QList<bool>, checked);
    // The keys by where they are, not by name: q, 1, Enter and the space bar.
    TOvolan *keyboard = FWindow->Keyboard;
    // Returns the index of the first match, or -1. A null value, passed as {}, matches a key of
    // the type whatever it types; an empty but non-null string would match only an empty value.
    // The index also serves as the accessible child's index, as both follow the collection's
    // order.
    auto keyOf = [keyboard](TKeyType type, const QString &value) {
        for (int i = 0; i < keyboard->GetKeys()->GetCount(); ++i) {
            const TKey *key = keyboard->GetKeys()->GetItem(i);
            if (key->KeyType == type && (value.isNull() || key->GetKeyValue(klNormal) == value))
                return i;
        }
        return -1;
    };
    // In the order of the "names" column, as the names are compared as a list.
    const QList<int> keys{keyOf(ktNormal, "q"), keyOf(ktNormal, "1"), keyOf(ktEnter, {}),
                          keyOf(ktNormal, " ")};
    const QList<int> latches{keyOf(ktShift, {}), keyOf(ktAltGr, {}), keyOf(ktCapsLock, {})};
    QVERIFY(!keys.contains(-1) && !latches.contains(-1));

    keyboard->SetLevel(TKeyLevel(level));
    keyboard->SetCapsLock(capsLock);
    QStringList heard;
    for (const int i : keys)
        heard << Keyboard()->child(i)->text(QAccessible::Name);
    QCOMPARE(heard, names);
    QList<bool> states;
    for (const int i : latches) {
        const QAccessible::State state = Keyboard()->child(i)->state();
        // A latched key must report both flags alike, since tools may read either one.
        QCOMPARE(state.pressed, state.checked);
        states << bool(state.checked);
    }
    QCOMPARE(states, checked);
}

void TestKeyAccess::pressActionTypesIntoTheField_data()
{
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<QString>("text");
    QTest::newRow("letters") << QStringList{"h", "i"} << "hi";
    // The last press looks for "i" and not "I", so it is found only if the level fell back to
    // Normal after the H.
    QTest::newRow("shift latches one key") << QStringList{"Shift", "H", "i"} << "Hi";
    // Unlike Shift, Caps Lock holds: O and K are both found in upper case after one press.
    QTest::newRow("caps lock") << QStringList{"Caps Lock", "O", "K"} << "OK";
    QTest::newRow("space and backspace")
        << QStringList{"a", "Space", "b", "Backspace", "c"} << "a c";
}

void TestKeyAccess::pressActionTypesIntoTheField()
{
    QFETCH(QStringList, presses);
    QFETCH(QString, text);
    for (const QString &name : presses) {
        // Looked up afresh for each press, because the press before may have changed the names.
        QAccessibleInterface *key = KeyNamed(name);
        QVERIFY2(key, qPrintable(name));
        key->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The press acts once the tool's call has returned.
        QCoreApplication::processEvents();
    }
    QCOMPARE(FWindow->Field->text(), text);
    // Typing through the accessible action must not move the focus out of the field.
    QCOMPARE(FWindow->Field->hasFocus(), true);
}

void TestKeyAccess::everyBundledKeyIsNamedAtEveryLevel()
{
    std::vector<TBundledLayout> layouts = BundledLayouts();
    QVERIFY(!layouts.empty());
    TOvolan *keyboard = FWindow->Keyboard;
    for (const TBundledLayout &layout : layouts) {
        // The one keyboard takes on each layout in turn, so this also covers children being
        // rebuilt when the keys are replaced.
        keyboard->GetKeys()->Assign(*layout.Keys);
        for (const bool capsLock : {false, true}) {
            for (const TKeyLevel level : {klNormal, klShift, klAltGr}) {
                keyboard->SetLevel(level);
                keyboard->SetCapsLock(capsLock);
                QAccessibleInterface *surface = Keyboard();
                QCOMPARE(surface->childCount(), layout.Keys->GetCount());
                // What each name stands for: the key's type and what it types at this level.
                QHash<QString, QString> typed;
                for (int i = 0; i < surface->childCount(); ++i) {
                    const TKey *key = keyboard->GetKeys()->GetItem(i);
                    const QString name = surface->child(i)->text(QAccessible::Name);
                    const QString where = QStringLiteral("%1 level %2%3 key %4 (%5)")
                                              .arg(layout.Name)
                                              .arg(int(level))
                                              .arg(capsLock ? " caps lock" : "")
                                              .arg(i)
                                              .arg(toString(*key));
                    QVERIFY2(!name.trimmed().isEmpty(), qPrintable(where));
                    // The level can differ from key to key under Caps Lock, which affects letters
                    // but not digits, so the keyboard is asked for each key.
                    const TKeyLevel at = keyboard->KeyLevel(key);
                    // Type number and typed text together identify what a key does. A level
                    // without a value of its own falls back to the Normal value.
                    const QString types =
                        QString::number(key->KeyType) + QLatin1Char(' ') +
                        (key->GetKeyValue(at).isEmpty() ? key->GetKeyValue(klNormal)
                                                        : key->GetKeyValue(at));
                    // A name not met before yields the key's own entry and passes. A repeated name
                    // passes only if both keys do the same, as two Shift keys do. The table starts
                    // empty for each level, so a name may change its meaning between levels.
                    const QString seen = typed.value(name, types);
                    QVERIFY2(seen == types, qPrintable(where + ": '" + name +
                                                       "' also names a key typing " + seen));
                    typed.insert(name, types);
                }
            }
        }
    }
}

namespace {

// The key typing `value` at the Normal level, or nullptr.
TKey *KeyTyping(const TOvolan *keyboard, const QString &value)
{
    for (int i = 0; i < keyboard->GetKeys()->GetCount(); ++i) {
        TKey *key = keyboard->GetKeys()->GetItem(i);
        // Special keys are left out even if their value matches. The space bar counts as a normal
        // key here, with the value " ".
        if (key->KeyType == ktNormal && key->GetKeyValue(klNormal) == value)
            return key;
    }
    return nullptr;
}

// The pointer is borrowed from the keyboard's private data and must not be deleted or kept beyond
// the keyboard's life. The tests ask for it after switching on scanning or dwelling.
TOvolanAids *AidsOf(TOvolan *keyboard)
{
    return TOvolanPrivate::Get(keyboard)->Aids.get();
}

// Stands in for the passing of one interval. Requiring the timer to be active makes a tick that
// could not happen in use fail the test. A failed check returns from this function only; the
// failure is recorded and the caller carries on.
void Fire(TOvolan *keyboard, const char *timerName)
{
    auto *timer = keyboard->findChild<QTimer *>(QLatin1String(timerName));
    QVERIFY(timer && timer->isActive());
    // QTimer's timeout is a private signal that outside code cannot emit directly, but it can be
    // invoked by name.
    QMetaObject::invokeMethod(timer, "timeout");
}

} // namespace

void TestKeyAccess::scanRowsAreTheKeysOfOneHeight_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("PC") << "pc-keyboard.kly"
                        << QStringList{
                               "Esc F1 F2 F3 F4 F5 F6 F7 F8 F9 F10 F11 F12",
                               "` 1 2 3 4 5 6 7 8 9 0 - = Backspace Ins Home Page Up",
                               "Tab q w e r t y u i o p [ ] \\ Del End Page Down",
                               "Caps Lock a s d f g h j k l ; ' Enter",
                               "Shift z x c v b n m , . / Shift Up arrow",
                               "Space Alt Gr Left arrow Down arrow Right arrow",
                           };
    QTest::newRow("phone pad") << "phone-pad.kly"
                               << QStringList{"1 2 3 Backspace", "4 5 6 ABC", "7 8 9 Enter",
                                              "* 0 #"};
    // Tops 0 to 4 lie within half a key of the first; 9 does not, and starts a row of its own.
    QTest::newRow("stepped rows") << "0:a 1:b 2:c 3:d 4:e 9:f 10:g 12:h 13:i"
                                  << QStringList{"a b c d e", "f g h i"};
}

// The layout column holds either the name of an example file or a list of "top:caption" places to
// build keys from. The rows are compared as spoken names joined by spaces.
void TestKeyAccess::scanRowsAreTheKeysOfOneHeight()
{
    // In the stepped case the second row is measured from its own first key: 13 lies 4 below 9,
    // just as 4 lies 4 below 0. That gives rows of five and four keys.
    QFETCH(QString, layout);
    QFETCH(QStringList, rows);
    TKeyCollection keys;
    if (layout.endsWith(QLatin1String(".kly"))) {
        keys.LoadFromFile(qEnvironmentVariable("OVOLAN_SOURCE_DIR") + "/examples/" + layout);
    } else {
        // Listed out of order: rows come in reading order whatever the collection's.
        QStringList places = layout.split(' ');
        std::reverse(places.begin(), places.end());
        for (const QString &place : places) {
            auto *key = new TKey(ktNormal);
            const QString caption = place.section(':', 1);
            key->SetTop(place.section(':', 0, 0).toInt());
            // The letter sets the column, so alphabetical order is also left to right: "9:f"
            // becomes a key with Top 9 and Left 40.
            key->SetLeft(8 * (caption.at(0).unicode() - 'a'));
            key->SetKeyCaption(klNormal, caption);
            keys.AddKey(key);
        }
    }
    QStringList found;
    for (const QList<TKey *> &row : ScanRows(keys)) {
        QStringList names;
        for (const TKey *key : row)
            names << SpokenKeyName(*key);
        found << names.join(' ');
    }
    QCOMPARE(found, rows);
}

void TestKeyAccess::switchSessionTypesHello_data()
{
    QTest::addColumn<TOvolan::TScanMode>("mode");
    QTest::addColumn<bool>("click");
    QTest::newRow("auto, switch key") << TOvolan::TScanMode::Auto << false;
    QTest::newRow("auto, click on the keyboard") << TOvolan::TScanMode::Auto << true;
    QTest::newRow("step, two switch keys") << TOvolan::TScanMode::Step << false;
}

// Types a word using nothing but the switch. Each letter takes two choices, first the row that
// holds it and then the key within that row, with the highlight moved on between them by the timer
// or by the step key.
void TestKeyAccess::switchSessionTypesHello()
{
    QFETCH(TOvolan::TScanMode, mode);
    QFETCH(bool, click);
    TOvolan *keyboard = FWindow->Keyboard;
    QLineEdit *field = FWindow->Field;
    // The defaults are checked before anything is set, because the choices below rely on the
    // switch key's default.
    QCOMPARE(keyboard->GetScanMode(), TOvolan::TScanMode::Off);
    QCOMPARE(keyboard->GetScanIntervalMs(), 1000);
    QCOMPARE(keyboard->GetScanSwitchKey(), int(Qt::Key_Space));
    // Set through the property system, so that the property's conversion of the enum is covered
    // along with the setter.
    keyboard->setProperty("ScanMode", QVariant::fromValue(mode));
    TOvolanAids *aids = AidsOf(keyboard);
    QVERIFY(aids->Scanning());
    // In Step mode the timer must stay idle; only the step key moves the highlight.
    QCOMPARE(keyboard->findChild<QTimer *>("ScanTimer")->isActive(),
             mode == TOvolan::TScanMode::Auto);
    // An Enter that leaked into the field would leave its text unchanged, so it is counted
    // separately.
    QSignalSpy returns(field, &QLineEdit::returnPressed);

    // As a person does: wait for the highlight to reach what they want, then press the switch.
    auto advance = [&] {
        // The step key is sent to the field, which has the focus, and the keyboard has to catch it
        // before the field does. The switch key below works the same way.
        if (mode == TOvolan::TScanMode::Auto)
            Fire(keyboard, "ScanTimer");
        else
            QTest::keyClick(field, Qt::Key(keyboard->GetScanStepKey()));
    };
    auto choose = [&] {
        // The point is the same for each letter, so it must be the highlight and not the place
        // clicked that decides what is typed.
        if (click)
            QTest::mouseClick(keyboard, Qt::LeftButton, {}, QPoint(2, 2));
        else
            QTest::keyClick(field, Qt::Key(keyboard->GetScanSwitchKey()));
    };
    // Shared by all five letters and never reset, so that a highlight which misses its target ends
    // the loops and fails the test instead of hanging it.
    int steps = 0;
    for (const QChar c : QStringLiteral("hello")) {
        TKey *target = KeyTyping(keyboard, c);
        QVERIFY(target);
        // Row stage: the highlight covers a whole row, so it is enough that the target is among
        // its keys.
        while (!aids->ScanHighlight().contains(target) && steps < 1000) {
            advance();
            ++steps;
        }
        choose();
        QVERIFY(aids->ScanHighlight().size() == 1);
        // Key stage: the highlight must be the target and nothing else. The choice that follows
        // types it.
        while (aids->ScanHighlight() != QList<TKey *>{target} && steps < 1000) {
            advance();
            ++steps;
        }
        choose();
        QVERIFY2(steps < 1000, "the highlight never reached the key");
    }
    // The switch keys never reached the field.
    QCOMPARE(field->text(), QStringLiteral("hello"));
    QCOMPARE(returns.count(), 0);
    QVERIFY(field->hasFocus());

    // Off again, the keys reach the field as before.
    keyboard->SetScanMode(TOvolan::TScanMode::Off);
    // Besides the empty highlight, the space typed next shows that the switch key is no longer
    // intercepted.
    QVERIFY(aids->ScanHighlight().isEmpty());
    QTest::keyClick(field, Qt::Key_Space);
    QCOMPARE(field->text(), QStringLiteral("hello "));
}

void TestKeyAccess::aPassThroughARowWithNoChoiceGoesBackToTheRows()
{
    TOvolan *keyboard = FWindow->Keyboard;
    keyboard->SetScanMode(TOvolan::TScanMode::Auto);
    TOvolanAids *aids = AidsOf(keyboard);
    const QList<TKey *> firstRow = aids->ScanHighlight();
    QCOMPARE(firstRow.size(), 13); // Esc and the twelve function keys
    // One tick moves from the first row to the second, whose first key is the grave accent.
    Fire(keyboard, "ScanTimer");
    QCOMPARE(aids->ScanHighlight().first()->GetKeyCaption(klNormal), QString("`"));
    // Chooses the second row, so that the highlight now goes key by key.
    aids->Choose();
    // The row has 17 keys: the first is lit at once, sixteen ticks reach the last, and the
    // seventeenth passes the end.
    for (int i = 0; i < 17; ++i) {
        QCOMPARE(aids->ScanHighlight().size(), 1);
        Fire(keyboard, "ScanTimer");
    }
    // Seventeen keys lit together mean a whole row again, where each step within the row lit a
    // single key. It is not the first row, which has 13.
    QCOMPARE(aids->ScanHighlight().size(), 17);
    QCOMPARE(FWindow->Field->text(), QString());
    // The highlight is drawn over the keys, on top of them.
    auto *overlay = keyboard->findChild<QWidget *>("AidsOverlay");
    QVERIFY(overlay && overlay->isVisible());
    QCOMPARE(overlay->geometry(), keyboard->rect());
}

void TestKeyAccess::scanRestartsWhenShownAndItsHighlightFollowsResizes()
{
    TOvolan *keyboard = FWindow->Keyboard;
    keyboard->SetScanMode(TOvolan::TScanMode::Auto);
    TOvolanAids *aids = AidsOf(keyboard);
    const QList<TKey *> firstRow = aids->ScanHighlight();
    QCOMPARE(firstRow.size(), 13);
    // Leaves the first row before hiding; otherwise a scan that merely resumed would look the same
    // as one that started over.
    Fire(keyboard, "ScanTimer");
    QCOMPARE(aids->ScanHighlight().size(), 17);
    auto *overlay = keyboard->findChild<QWidget *>("AidsOverlay");
    QVERIFY(overlay && overlay->isVisibleTo(keyboard));

    // Hidden, nothing is scanned; shown again, the scan starts over at the first row.
    keyboard->hide();
    QVERIFY(aids->ScanHighlight().isEmpty());
    QVERIFY(!keyboard->findChild<QTimer *>("ScanTimer")->isActive());
    // With the keyboard hidden, isVisible() would be false for any child. isVisibleTo() asks
    // whether the overlay itself is hidden.
    QVERIFY(!overlay->isVisibleTo(keyboard));
    keyboard->show();
    QCOMPARE(aids->ScanHighlight(), firstRow);
    QVERIFY(keyboard->findChild<QTimer *>("ScanTimer")->isActive());
    QVERIFY(overlay->isVisibleTo(keyboard));

    // The highlight is drawn over the whole keyboard at any size.
    const QSize before = keyboard->size();
    FWindow->Window.resize(FWindow->Window.size() + QSize(120, 80));
    // The window's layout passes the new size on to the keyboard through events, so the change may
    // arrive a little later.
    QTRY_VERIFY(keyboard->size() != before);
    QCOMPARE(overlay->geometry(), keyboard->rect());
}

void TestKeyAccess::whileScanningATouchOnAKeyIsTheSwitch()
{
    TOvolan *keyboard = FWindow->Keyboard;
    // In Step mode no timer can move the highlight during the touch.
    keyboard->SetScanMode(TOvolan::TScanMode::Step);
    TOvolanAids *aids = AidsOf(keyboard);
    QCOMPARE(aids->ScanHighlight().size(), 13);
    static QPointingDevice *screen = QTest::createTouchDevice();
    // This key is outside the highlighted row, so an "a" in the field would show that the touch
    // had typed directly.
    const QPoint a = keyboard->KeyRect(KeyTyping(keyboard, "a")).center().toPoint();

    // The touch chooses the highlighted row, Esc and the function keys, not the key under it.
    QTest::touchEvent(keyboard, screen).press(0, a);
    // A finger seldom stays perfectly still; a shift of one pixel must not spoil the press or
    // count as another.
    QTest::touchEvent(keyboard, screen).move(0, a + QPoint(1, 0));
    QTest::touchEvent(keyboard, screen).release(0, a + QPoint(1, 0));
    // One lit key means that the touch made exactly one choice. A second would have gone on to
    // choose Esc itself.
    QCOMPARE(aids->ScanHighlight().size(), 1);
    QCOMPARE(SpokenKeyName(*aids->ScanHighlight().first()), QStringLiteral("Esc"));
    QCOMPARE(FWindow->Field->text(), QString());
    QVERIFY(!keyboard->IsKeyDown(KeyTyping(keyboard, "a")));
}

void TestKeyAccess::scanHighlightStandsOutInEveryTheme_data()
{
    QTest::addColumn<QString>("theme");
    // The rows come from the enum, so a theme added later is tested without a change here.
    const QMetaEnum themes = QMetaEnum::fromType<TOvolan::TTheme>();
    for (int i = 0; i < themes.keyCount(); ++i)
        QTest::newRow(themes.key(i)) << QString::fromLatin1(themes.key(i));
}

void TestKeyAccess::scanHighlightStandsOutInEveryTheme()
{
    QFETCH(QString, theme);
    TOvolan *keyboard = FWindow->Keyboard;
    QVERIFY(keyboard->setProperty("Theme", theme));
    // Taken before scanning starts, as the picture to compare against.
    const QImage plain = keyboard->grab().toImage();
    keyboard->SetScanMode(TOvolan::TScanMode::Auto);
    const QImage lit = keyboard->grab().toImage();
    // Relative luminance as used for contrast on the web: each channel is made linear and then
    // weighted by how bright it looks, giving 0 for black and 1 for white.
    auto luminance = [](QRgb rgb) {
        auto channel = [](int c) {
            const double v = c / 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) +
               0.0722 * channel(qBlue(rgb));
    };
    // Along the edge of each highlighted key the outline differs from what was there by at
    // least 3:1, the contrast asked of a control's outline.
    const qreal dpr = lit.devicePixelRatio();
    for (const TKey *key : AidsOf(keyboard)->ScanHighlight()) {
        const QRectF rect = keyboard->KeyRect(key);
        // Just inside the left edge at mid-height, where the outline runs and the caption does not
        // reach.
        const QPoint at = (QPointF(rect.left() + 1.5, rect.center().y()) * dpr).toPoint();
        const double a = luminance(lit.pixel(at));
        const double b = luminance(plain.pixel(at));
        // The brighter value goes on top, so an outline may be lighter or darker than what it
        // covers. Luminances of 0.40 and 0.10 give 0.45 / 0.15, a ratio of about 3, which is the
        // limit.
        const double ratio = (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
        QVERIFY2(ratio >= 3, qPrintable(QStringLiteral("%1: %2 against %3, %4:1")
                                            .arg(SpokenKeyName(*key))
                                            .arg(QColor(lit.pixel(at)).name())
                                            .arg(QColor(plain.pixel(at)).name())
                                            .arg(ratio, 0, 'f', 2)));
    }
}

void TestKeyAccess::dwellTypesOncePerVisit()
{
    TOvolan *keyboard = FWindow->Keyboard;
    keyboard->SetDwellMs(800);
    TOvolanAids *aids = AidsOf(keyboard);
    // Moves the pointer to the middle of a key and checks that the dwell has taken that key up.
    // The ticks are left to the caller.
    auto rest = [&](const QString &value) {
        const TKey *key = KeyTyping(keyboard, value);
        QTest::mouseMove(keyboard, keyboard->KeyRect(key).center().toPoint());
        QCOMPARE(aids->DwellKey(), key);
    };
    rest("h");
    auto *timer = keyboard->findChild<QTimer *>("DwellTimer");
    // The dwell time is split into equal steps so that progress can be shown; the key is typed on
    // the last step, not on a single long timeout.
    QCOMPARE(timer->interval(), 800 / TOvolanAids::DwellSteps);
    // Starts at 1 and so fires one tick fewer than the full count, which leaves the field empty
    // until the tick below.
    for (int i = 1; i < TOvolanAids::DwellSteps; ++i) {
        Fire(keyboard, "DwellTimer");
        QCOMPARE(aids->DwellProgress(), qreal(i) / TOvolanAids::DwellSteps);
    }
    QCOMPARE(FWindow->Field->text(), QString());
    Fire(keyboard, "DwellTimer");
    QCOMPARE(FWindow->Field->text(), QString("h"));
    // Resting on: no second keystroke.
    QVERIFY(!timer->isActive());
    // One pixel away is still the same key, so this is not a new visit and the timer must stay
    // stopped.
    QTest::mouseMove(keyboard,
                     keyboard->KeyRect(KeyTyping(keyboard, "h")).center().toPoint() + QPoint(1, 1));
    QVERIFY(!timer->isActive());

    // Another key starts a visit of its own and needs the full number of steps.
    rest("i");
    for (int i = 0; i < TOvolanAids::DwellSteps; ++i)
        Fire(keyboard, "DwellTimer");
    QCOMPARE(FWindow->Field->text(), QString("hi"));

    // Moving off half way cancels.
    rest("x");
    for (int i = 0; i < TOvolanAids::DwellSteps / 2; ++i)
        Fire(keyboard, "DwellTimer");
    // "h" was typed before, but the pointer has been elsewhere since, so this is a new visit. The
    // steps spent on "x" must not carry over to it.
    rest("h");
    QCOMPARE(aids->DwellProgress(), 0.0);
    for (int i = 0; i < TOvolanAids::DwellSteps; ++i)
        Fire(keyboard, "DwellTimer");
    // The missing "x" shows that the half-finished dwell was dropped, and the second "h" that
    // coming back to a key types it again.
    QCOMPARE(FWindow->Field->text(), QString("hih"));
}

OVOLAN_TEST_MAIN(TestKeyAccess)
#include "tst_keyaccess.moc"
