/*
 * Checks the KeysLayout property from both sides: good bytes must give exactly the expected keys,
 * and bad bytes must leave the keyboard as it was. The table EveryKey holds the expected values;
 * FillEveryKey builds a collection from it, and CompareWithEveryKey holds a keyboard's keys
 * against that. The form tests get their keyboard from the code uic made of EveryKeyForm.ui, so
 * table and form must be changed together. Warnings are gathered by a scoped catcher that takes
 * over Qt's message handler.
 */
#include "Forms.h"
#include "KeyModel.h"
#include "KeyText.h"
#include "KlyFormat.h"

#include "ui_EveryKeyForm.h"

#include <QFontDatabase>
#include <QLineEdit>
#include <QTest>

#include <cstdint>
#include <limits>
#include <stdexcept>

// The KeysLayout property in a plain QApplication, as Qt Designer and programs built from its
// .ui files use it: what uic compiles in arrives as exactly these keys, bad bytes change nothing,
// and the keyboard needs nothing of our own application object.
class TestKeysLayout : public QObject
{
    Q_OBJECT

private slots:
    // Has to stay the first slot. Qt Test runs the slots in the order of declaration, and this one
    // needs a process in which no keyboard has registered the fonts yet.
    void firstKeyboardRegistersTheBundledFonts();
    void formCompiledByUicHoldsExactlyTheKeys();
    void bytesRoundTripWithOneLineToAKey();
    void badBytesKeepTheKeysAndWarnOnce_data();
    void badBytesKeepTheKeysAndWarnOnce();
    void exceptionFromAKeyHandlerStopsAtTheKeyboard();
};

namespace {

// One row of the table. Captions and values are indexed by TKeyLevel, and their bytes are decoded
// according to fontName, so a changed font name can change the text as well.
struct TExpectedKey
{
    TKeyType type;
    std::int32_t left, top;
    int width, height;
    const char *captions[KeyLevelCount];
    const char *values[KeyLevelCount];
    const char *fontName;
    int fontHeight;
    int charset;
    const char *color;
    TFontStyles style;
};

// The ends of the 32-bit range, used as left and top of the ktEscape row to show that places are
// not clipped.
constexpr std::int32_t Min32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t Max32 = std::numeric_limits<std::int32_t>::max();

// The keys of EveryKeyForm.ui, worked out by hand: every type, the extremes of every number,
// and texts that C, XML and uic's escaping each treat specially.
const TExpectedKey EveryKey[] = {
    {ktNormal,
     0,
     0,
     8,
     8,
     {"é", "É", "€"},
     {"é", "É", "€"},
     "MS Sans Serif",
     -11,
     1,
     "clWindowText",
     0},
    {ktShift,
     8,
     0,
     12,
     8,
     {"Shift", "", ""},
     {"", "", ""},
     "MS Sans Serif",
     -11,
     1,
     "clWindowText",
     0},
    {ktCapsLock, 20, 0, 16, 8, {"Caps", "", ""}, {"", "", ""}, "Arial", -14, 0, "clRed", fsBold},
    {ktEscape,
     Min32,
     Max32,
     0,
     80,
     {"Échap", "", ""},
     {"", "", ""},
     "MS Sans Serif",
     -11,
     1,
     "clWindowText",
     0},
    {ktAltGr,
     36,
     0,
     8,
     8,
     {"Alt Gr", "", ""},
     {"", "", ""},
     "MS Sans Serif",
     -11,
     1,
     "#123456",
     fsItalic | fsUnderline},
    {ktEnter, 44, 0, 8, 16, {"\xC3", "", ""}, {"", "", ""}, "Wingdings", -16, 2, "clWindowText", 0},
    {ktTabulator,
     0,
     8,
     12,
     8,
     {"Tab ⇥", "", ""},
     {"", "", ""},
     "MS Sans Serif",
     -11,
     1,
     "clWindowText",
     0},
    {ktBackspace,
     12,
     8,
     16,
     8,
     {"←", "", ""},
     {"", "", ""},
     "DejaVu Sans",
     1000,
     255,
     "clWindowText",
     fsStrikeOut},
    {ktInsert,
     28,
     8,
     8,
     8,
     {"Einfg", "", ""},
     {"", "", ""},
     "MS Sans Serif",
     -1000,
     1,
     "clWindowText",
     0},
    {ktDelete,
     36,
     8,
     8,
     8,
     {"Entf", "", ""},
     {"", "", ""},
     "MS Sans Serif",
     -11,
     1,
     "clWindowText",
     0},
    {ktHome,
     44,
     -8,
     8,
     8,
     {"Pos1", "", ""},
     {"", "", ""},
     "MS Sans Serif",
     -11,
     1,
     "clWindowText",
     0},
    {ktEnd,
     52,
     8,
     8,
     8,
     {"Ende", "", ""},
     {"", "", ""},
     "MS Sans Serif",
     -11,
     1,
     "clWindowText",
     0},
    {ktPageUp, 60, 8, 8, 8, {"\xF1", "", ""}, {"", "", ""}, "Wingdings", -16, 2, "clWindowText", 0},
    {ktPageDown,
     68,
     8,
     8,
     8,
     {"\xF2", "", ""},
     {"", "", ""},
     "Wingdings",
     -16,
     2,
     "clWindowText",
     0},
    {ktLeft, 0, 16, 8, 8, {"\xDF", "", ""}, {"", "", ""}, "Wingdings", -16, 2, "clWindowText", 0},
    {ktRight, 8, 16, 8, 8, {"\xE0", "", ""}, {"", "", ""}, "Wingdings", -16, 2, "clWindowText", 0},
    {ktUp, 16, 16, 8, 8, {"\xE1", "", ""}, {"", "", ""}, "Wingdings", -16, 2, "clWindowText", 0},
    {ktDown, 24, 16, 8, 8, {"\xE2", "", ""}, {"", "", ""}, "Wingdings", -16, 2, "clWindowText", 0},
    {ktFunction,
     32,
     16,
     8,
     8,
     {"F5", "", ""},
     {"F5", "", ""},
     "MS Sans Serif",
     -11,
     1,
     "clWindowText",
     0},
    // A hex escape would swallow the digit after "é"; trigraphs, quotes, backslashes and
    // markup must come through as typed; and a character beyond the 16-bit plane.
    {ktNormal,
     40,
     16,
     8,
     8,
     {"é1", "?\?=", "\"\\"},
     {"éa", "<&>", "😀"},
     "MS Sans Serif",
     -11,
     1,
     "clWindowText",
     0},
    {ktNormal,
     48,
     16,
     8,
     8,
     {"日本", "", "\t"},
     {"ß", "", ""},
     "MS Sans Serif",
     -11,
     1,
     "clWindowText",
     0},
};

// The Latin-1 codes of the symbol font stand for themselves; the rest of the table is UTF-8.
QString TextOf(const char *text, const char *fontName)
{
    // In a Wingdings row "\xDF" is one byte and becomes U+00DF. Read as UTF-8, that lone byte
    // would be invalid and the code would be lost.
    return qstrcmp(fontName, "Wingdings") == 0 ? QString::fromLatin1(text)
                                               : QString::fromUtf8(text);
}

// The table's keys as a collection to compare with.
void FillEveryKey(TKeyCollection &keys)
{
    for (const TExpectedKey &e : EveryKey) {
        auto *key = new TKey(e.type);
        key->SetLeft(e.left);
        key->SetTop(e.top);
        key->SetWidth(e.width);
        key->SetHeight(e.height);
        for (int level = 0; level < KeyLevelCount; ++level) {
            // The row's font name goes along because it decides how the bytes are decoded.
            key->SetKeyCaption(TKeyLevel(level), TextOf(e.captions[level], e.fontName));
            key->SetKeyValue(TKeyLevel(level), TextOf(e.values[level], e.fontName));
        }
        key->Font.SetName(QLatin1String(e.fontName));
        key->Font.SetHeight(e.fontHeight);
        key->Font.SetCharset(TFontCharset(e.charset));
        key->Font.SetColor(StringToColor(QLatin1String(e.color)));
        key->Font.SetStyle(e.style);
        // From here the collection owns the key and frees it.
        keys.AddKey(key);
    }
}

// KeysMismatch gives an empty text for equal collections, and otherwise the text appears in the
// failure message. A failed QCOMPARE leaves only this helper, so the calling test still runs on
// after it.
void CompareWithEveryKey(const TKeyCollection &keys)
{
    TKeyCollection expected;
    FillEveryKey(expected);
    QCOMPARE(KeysMismatch(keys, expected), QString());
}

// The first key stays at 0, 0 with the default width of 8, and the second begins at left 8. They
// do not overlap, so a click in the middle of the first one cannot hit Enter.
void FillTwoKeys(TKeyCollection &keys)
{
    auto *a = new TKey(ktNormal);
    a->SetKeyCaption(klNormal, QStringLiteral("a"));
    a->SetKeyValue(klNormal, QStringLiteral("a"));
    keys.AddKey(a);
    auto *enter = new TKey(ktEnter);
    enter->SetLeft(8);
    enter->SetWidth(16);
    enter->Font.SetName(QStringLiteral("Wingdings"));
    enter->SetKeyCaption(klNormal, QString(QChar(0xC3)));
    keys.AddKey(enter);
}

// Collects the warnings given while it lives.
class TWarningCatcher
{
public:
    // Qt's message handler is a plain function for the whole process, so Handle finds its object
    // through Current. Only one catcher may live at a time, because the destructor sets Current to
    // null and not to an earlier catcher.
    TWarningCatcher()
    {
        Current = this;
        FPrevious = qInstallMessageHandler(&TWarningCatcher::Handle);
    }
    // The previous handler goes back in before Current is cleared.
    ~TWarningCatcher()
    {
        qInstallMessageHandler(FPrevious);
        Current = nullptr;
    }
    QStringList Warnings;

private:
    // Messages are not passed on to the previous handler, so debug output given while a catcher
    // lives does not appear.
    static void Handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        // The offscreen platform's own notes on the key preview's window are not the keyboard's.
        if (type == QtWarningMsg && Current &&
            !message.startsWith(QLatin1String("This plugin does not support")))
            Current->Warnings << message;
    }
    // Null whenever no catcher lives.
    static inline TWarningCatcher *Current = nullptr;
    QtMessageHandler FPrevious;
};

} // namespace

void TestKeysLayout::firstKeyboardRegistersTheBundledFonts()
{
    // Makes sure the test really runs without the project's own application object.
    QVERIFY(!Application());
    // The face comes from this file, so without it there is nothing to register and the test is
    // skipped, not failed.
    if (!QFile::exists(QStringLiteral("/usr/share/wine/fonts/ms_sans_serif.ttf")))
        QSKIP("fonts-wine is not installed");
    // The face must be absent beforehand, or finding it afterwards would prove nothing about the
    // keyboard.
    QVERIFY(!FontFaceInstalled(QStringLiteral("MS Sans Serif")));
    // Only the construction matters here; it is what registers the fonts.
    TOvolan keyboard;
    QVERIFY(FontFaceInstalled(QStringLiteral("MS Sans Serif")));
}

void TestKeysLayout::formCompiledByUicHoldsExactlyTheKeys()
{
    QWidget form;
    Ui::EveryKeyForm ui;
    ui.setupUi(&form);
    CompareWithEveryKey(*ui.Ovolan1->GetKeys());
}

void TestKeysLayout::bytesRoundTripWithOneLineToAKey()
{
    QWidget form;
    Ui::EveryKeyForm ui;
    ui.setupUi(&form);
    const QByteArray bytes = ui.Ovolan1->GetKeysLayout();

    // A second keyboard that uic never touched, so its keys can come only from the bytes.
    TOvolan copy;
    copy.SetKeysLayout(bytes);
    CompareWithEveryKey(*copy.GetKeys());
    // Writing what was just read must give the same bytes, so a form that is loaded and saved
    // without an edit does not change.
    QCOMPARE(copy.GetKeysLayout(), bytes);

    // Readable in a .ui file: a line to a key, UTF-8 as it is, no indentation, and a key that
    // has only what a new key has takes no more than its place and type.
    const QList<QByteArray> lines = bytes.split('\n');
    // One line opens the layout and one closes it, hence the 2. The 21 keys of the table make 23
    // lines, and the single key further down makes 3.
    QCOMPARE(lines.size(), int(std::size(EveryKey)) + 2);
    QVERIFY(bytes.contains("\"caption\":\"日本\""));
    QVERIFY(!bytes.contains("  "));
    // The table has a caption of two question marks and an equals sign, which C++ may read as a
    // trigraph once uic has put the bytes into source code. The writer must therefore never leave
    // two question marks side by side.
    QVERIFY(!bytes.contains("??"));
    TOvolan plain;
    plain.GetKeys()->AddKey(new TKey(ktShift));
    // Pins the exact bytes, with the members in alphabetical order. Caption, value and font are
    // left out because they are those of a new key.
    QCOMPARE(plain.GetKeysLayout(),
             QByteArray("{\"format\":\"ovolan-keyboard-layout\",\"version\":1,\"keys\":[\n"
                        "{\"height\":8,\"left\":0,\"top\":0,\"type\":1,\"width\":8}\n]}"));
}

void TestKeysLayout::badBytesKeepTheKeysAndWarnOnce_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // A part of the expected warning, not its whole text.
    QTest::addColumn<QString>("problem");
    QTest::newRow("empty") << QByteArray() << "empty";
    QTest::newRow("not JSON") << QByteArray("{\"format\":") << "not valid JSON";
    QTest::newRow("another format")
        << QByteArray(R"({"format":"x","version":1,"keys":[]})") << "its format is 'x'";
    QTest::newRow("newer version")
        << QByteArray(R"({"format":"ovolan-keyboard-layout","version":9,"keys":[]})")
        << "version 9";
    // The index in the message counts from 0, so key 1 is the second one. The first key is valid
    // on purpose: a reader that added keys as it went would leave it behind.
    QTest::newRow("second key too wide")
        << QByteArray(R"({"format":"ovolan-keyboard-layout","version":1,"keys":[)"
                      R"({"type":0,"left":0,"top":0,"width":8,"height":8},)"
                      R"({"type":0,"left":0,"top":0,"width":300,"height":8}]})")
        << "key 1: width 300 is out of range 0..80";
    // The byte 0xFF occurs nowhere in valid UTF-8. The bracket after it is no hex digit, so the
    // escape ends where it should.
    QTest::newRow("invalid UTF-8")
        << QByteArray("{\"format\":\"ovolan-keyboard-layout\",\"keys\":[\xff]}") << "UTF-8";
}

void TestKeysLayout::badBytesKeepTheKeysAndWarnOnce()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, problem);
    TOvolan keyboard;
    // The name must be set, because the warning is expected to begin with it and so tell several
    // keyboards on one form apart.
    keyboard.setObjectName(QStringLiteral("Ovolan1"));
    FillTwoKeys(*keyboard.GetKeys());
    // The written layout serves as a snapshot: comparing it later covers all that the format
    // stores for both keys.
    const QByteArray before = LayoutToBytes(*keyboard.GetKeys());

    // Created only after the setup, so the count of one belongs to SetKeysLayout alone.
    TWarningCatcher catcher;
    keyboard.SetKeysLayout(bytes);
    QCOMPARE(catcher.Warnings.size(), 1);
    QVERIFY2(catcher.Warnings.first().startsWith(QStringLiteral("Ovolan1: KeysLayout")),
             qPrintable(catcher.Warnings.first()));
    QVERIFY2(catcher.Warnings.first().contains(problem), qPrintable(catcher.Warnings.first()));
    QCOMPARE(LayoutToBytes(*keyboard.GetKeys()), before);
}

void TestKeysLayout::exceptionFromAKeyHandlerStopsAtTheKeyboard()
{
    QWidget window;
    auto *field = new QLineEdit(&window);
    auto *keyboard = new TOvolan(&window);
    // Moves the keyboard down so that it does not cover the start of the text field.
    keyboard->move(0, 30);
    FillTwoKeys(*keyboard->GetKeys());
    // The receiver throws inside the signal, during the mouse event. Qt does not support
    // exceptions passing through its event delivery, so the keyboard has to catch it before
    // returning there.
    connect(keyboard, &TOvolan::KeyPressed, this,
            [](TKey *) { throw std::runtime_error("the receiver failed"); });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The field needs the focus, because the pressed key's text is expected to arrive there.
    field->setFocus();

    TWarningCatcher catcher;
    // KeyRect is used in the keyboard's own coordinates, which are also what mouseClick expects.
    const QPointF centre = keyboard->KeyRect(keyboard->GetKeys()->GetItem(0)).center();
    QTest::mouseClick(keyboard, Qt::LeftButton, {}, centre.toPoint());
    // The exception's own text must be the one and only warning.
    QCOMPARE(catcher.Warnings, QStringList({QStringLiteral("the receiver failed")}));
    // The letter still arrives, so a failing receiver does not cost the user the keystroke.
    QCOMPARE(field->text(), QStringLiteral("a"));
}

// Creates a plain QApplication, which is the very condition these tests are about; a main function
// that set up the project's own application object would make the first test fail.
QTEST_MAIN(TestKeysLayout)
#include "tst_keyslayout.moc"
