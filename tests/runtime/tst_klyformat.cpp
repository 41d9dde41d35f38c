/*
 * Drives keyboard layouts through saving and loading and compares what comes back with what went
 * in. Rows made by a data function reach the test of the same name through QFETCH, and a fresh
 * temporary folder holds whatever files the row needs. Two comparisons run through the tests: the
 * streaming writer against the same keys written from JSON objects, and the one-pass reader
 * against the document reader. The one-pass reader may decline a file, but what it does take must
 * match the document reader. Tests of refused loads and saves also check that the keys or files
 * that were there before are still there.
 */
#include "Forms.h"
#include "JsonText.h"
#include "KeyFields.h"
#include "KeyText.h"
#include "KlyReaders.h"
#include "ModalHelper.h"
#include "SysUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// Layout files: every field survives a round trip, bad files are refused whole with a message a
// person can act on, and a failed save keeps the old file.
class TestKlyFormat : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds private slots by name: init runs before a test, and a slot ending in _data
    // supplies the rows of the slot without that ending. Renaming a test therefore means renaming
    // its _data slot as well.
    void init();
    void everyFieldSurvivesARoundTrip();
    void everyFieldTravelsInEachCarrier_data();
    void everyFieldTravelsInEachCarrier();
    void eachFieldAtAndPastItsLimits_data();
    void eachFieldAtAndPastItsLimits();
    void badFilesAreRefusedAndChangeNothing_data();
    void badFilesAreRefusedAndChangeNothing();
    void filesThatAreNoLayoutAreRefused_data();
    void filesThatAreNoLayoutAreRefused();
    void hundredThousandKeysSaveAndLoad();
    void saveThatCouldNotBeReadBackIsRefused();
    void savingOverAFileKeepsItsModeAndOwner_data();
    void savingOverAFileKeepsItsModeAndOwner();
    void saveIntoAPlaceThatCannotHoldItFails_data();
    void saveIntoAPlaceThatCannotHoldItFails();
    void examplesLoad_data();
    void examplesLoad();
    void writerGivesTheBytesOfTheJsonObjects_data();
    void writerGivesTheBytesOfTheJsonObjects();
    void filesInTheTreeSaveToTheSameBytes();
    void plainReaderAgreesWithTheDocumentReader_data();
    void plainReaderAgreesWithTheDocumentReader();

private:
    // Puts the bytes in a file of the test's own folder and returns its full path.
    QString Write(const QString &name, const QByteArray &bytes);
    // Appends one key for each key type, with values that vary by type so that limits and odd
    // cases are spread over the collection.
    static void Fill(TKeyCollection &keys);
    // Comparing the written bytes stands in for comparing two collections field by field, so it
    // sees only what a layout file carries.
    static QByteArray Snapshot(const TKeyCollection &keys) { return LayoutToBytes(keys); }

    // Owns the folder of the current test or row; assigning a new one deletes the old folder with
    // its files.
    std::unique_ptr<QTemporaryDir> FDir;
};

// Runs before each test function and again before each data row, so no row finds files that
// another row left behind. The checks that list the whole folder depend on this.
void TestKlyFormat::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

// QVERIFY returns from a function without a value, so it cannot be used in one that returns a
// QString; a failed or short write ends the program instead. The file is closed when it goes out
// of scope, before the caller gets to use the path.
QString TestKlyFormat::Write(const QString &name, const QByteArray &bytes)
{
    const QString path = FDir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write test file");
    return path;
}

// Gives 19 keys, types 0 to 18. The formulas must stay inside the limits the readers enforce,
// because several tests load the result again and would otherwise fail on a refusal.
void TestKlyFormat::Fill(TKeyCollection &keys)
{
    for (int type = 0; type < KeyTypeCount; ++type) {
        auto *key = new TKey(TKeyType(type));
        // Odd types go left of zero: type 3 gets -3000, type 4 gets 4.
        key->SetLeft(type % 2 ? -type * 1000 : type);
        // Type 3 takes the lowest 32-bit number, the far end of the range for a position.
        key->SetTop(type == 3 ? std::numeric_limits<std::int32_t>::min() : type * 8);
        // Type 0 gets the greatest width, 80; the others get 4 for type 1 up to 72 for type 18.
        key->SetWidth(type == 0 ? 80 : 4 * (type % 20));
        // Type 1 has the lowest height, 0. The others run from 80 for type 0 down to 62 for type
        // 18.
        key->SetHeight(type == 1 ? 0 : 80 - type);
        key->SetKeyCaption(klNormal, QString::fromUtf8("Ä%1").arg(type));
        key->SetKeyCaption(klShift, QString::fromUtf8("ß→"));
        // The quotes and the line feed have to be escaped in JSON, while the euro sign takes three
        // bytes in UTF-8.
        key->SetKeyCaption(klAltGr, QString::fromUtf8("€ \"quoted\"\n"));
        key->SetKeyValue(klNormal, QString::number(type));
        // This character lies above U+FFFF, so the QString holds it as a surrogate pair that must
        // come through whole.
        key->SetKeyValue(klShift, QString::fromUcs4(U"\U0001F868"));
        key->SetKeyValue(klAltGr, type == 18 ? "F12" : "");
        key->Font.SetName(type % 3 ? "Wingdings" : "MS Sans Serif");
        key->Font.SetHeight(-11 - type);
        // The highest type gives 18 * 13 = 234, still below the limit of 255.
        key->Font.SetCharset(TFontCharset(type * 13));
        // Also the colours "#rrggbb" cannot spell: none, and a system colour without a name.
        key->Font.SetColor(type % 2        ? clWindowText
                           : type % 6 == 2 ? clNone
                           : type % 6 == 4 ? clSystemColor | 13
                                           : 0x123456);
        // Types 0 to 15 go through all sixteen combinations of the four styles; 16 to 18 repeat
        // the first three.
        key->Font.SetStyle(TFontStyles(type % 16));
        // The third test is reached by types 2, 5, 8, 11, 14 and 17, and of these just 11 leaves 3
        // when divided by 4. So type 11 alone carries the system colour 24, and changing either
        // divisor can drop that case.
        key->Color = type % 3 == 0   ? TColor(0x00FF80)
                     : type % 3 == 1 ? clNone
                     : type % 4 == 3 ? clSystemColor | 24
                                     : clBtnFace;
        key->Repeat = TKeyRepeat(type % 3);
        QStringList alternates;
        // Type 5 fills its list to the limit. The others get none to three alternates, so types 0,
        // 4, 8, 12 and 16 cover the empty list.
        for (int i = 0; i < (type == 5 ? MaxAlternates : type % 4); ++i)
            alternates << QString::fromUtf8("é\"\n%1").arg(i);
        key->SetAlternates(TKeyLevel(type % KeyLevelCount), alternates);
        // An empty alternate in front must keep its place, or the one after it would move up.
        if (type == 7)
            key->SetAlternates(klAltGr, {QString(), QString::fromUcs4(U"\U0001F600")});
        keys.AddKey(key);
    }
}

// Saves, loads over a collection that already has a key, compares the fields, then saves again and
// compares the files. The last step also catches a field that reads back equal but is spelled
// differently the second time.
void TestKlyFormat::everyFieldSurvivesARoundTrip()
{
    TKeyCollection saved;
    Fill(saved);
    const QString path = FDir->filePath("all.kly");
    saved.SaveToFile(path);

    TKeyCollection loaded;
    loaded.AddKey(new TKey(ktEscape)); // replaced by the load
    loaded.LoadFromFile(path);
    // KeysMismatch gives an empty text when the collections agree. Comparing with an empty
    // QString, rather than testing for emptiness, makes a failure print the text that tells where
    // they differ.
    QCOMPARE(KeysMismatch(loaded, saved), QString());

    // Stable bytes: saving what was loaded gives the same file.
    QFile first(path);
    QVERIFY(first.open(QIODevice::ReadOnly));
    const QString again = FDir->filePath("again.kly");
    loaded.SaveToFile(again);
    QFile second(again);
    QVERIFY(second.open(QIODevice::ReadOnly));
    QCOMPARE(second.readAll(), first.readAll());
}

void TestKlyFormat::everyFieldTravelsInEachCarrier_data()
{
    // The text chooses the branch in Carry, which treats whatever is neither "kly" nor "form" as
    // the property.
    QTest::addColumn<QString>("carrier");
    QTest::newRow("layout file") << "kly";
    QTest::newRow("form file") << "form";
    QTest::newRow("KeysLayout property") << "property";
}

// Through a file's bytes and back, as each place that holds keys carries them.
static void Carry(const QString &carrier, const TKeyCollection &from, TKeyCollection &to,
                  QByteArray &bytes)
{
    // The bytes go back to the caller as well as the keys, so that it can compare two trips and
    // look into the text.
    if (carrier == "kly") {
        bytes = LayoutToBytes(from);
        to.ReplaceKeys(LayoutFromBytes(bytes));
    } else if (carrier == "form") {
        // As designer form files hold a keyboard's keys: inline in the component's properties.
        bytes = JsonToBytes(QJsonObject{{"Keys", KeysToJson(from)}}, 2);
        // If "Keys" were missing or no list, toArray would give an empty list; nothing throws
        // here, and the loss shows up in the caller's comparison.
        to.ReplaceKeys(KeysFromJson(ParseJson(bytes).object().value("Keys").toArray()));
    } else {
        TOvolan source;
        // SetKeys wants a pointer to a collection that is not const. The caller compares the same
        // collection with the result afterwards, so this branch counts on its keys staying as they
        // are.
        source.SetKeys(const_cast<TKeyCollection *>(&from));
        bytes = source.GetKeysLayout();
        TOvolan target;
        target.SetKeysLayout(bytes);
        // The target ends with this branch, so its keys have to be in the caller's collection
        // before then.
        to.Assign(*target.GetKeys());
    }
}

// The first trip must keep the fields, and a second trip that starts from the first one's result
// must give the same bytes. Together they show that a carrier neither loses a value nor drifts
// from one save to the next.
void TestKlyFormat::everyFieldTravelsInEachCarrier()
{
    QFETCH(QString, carrier);
    TKeyCollection keys;
    Fill(keys);
    QByteArray bytes;
    TKeyCollection once;
    Carry(carrier, keys, once, bytes);
    QCOMPARE(KeysMismatch(once, keys), QString());
    QByteArray again;
    TKeyCollection twice;
    Carry(carrier, once, twice, again);
    QCOMPARE(again, bytes);
    // What a key has not been given is not written: a key of the defaults takes its place and
    // type only.
    TKeyCollection plain;
    plain.AddKey(new TKey(ktEnter));
    TKeyCollection plainAgain;
    Carry(carrier, plain, plainAgain, bytes);
    // The quotes belong to the searched text, so it finds a whole member name and not a part of a
    // longer word.
    for (const char *member : {"\"color\"", "\"repeat\"", "\"alternates\"", "\"font\""})
        QVERIFY2(!bytes.contains(member), bytes.constData());
}

// A layout of one key: the five members every key has, with `member` set to `value`, inside the
// key's object `part` when one is named.
static QByteArray OneKey(const QString &part, const QString &member, const QJsonValue &value)
{
    // Starts from a key that is valid by itself, so a refusal can be put down to the one member
    // under test.
    QJsonObject key{{"type", 0}, {"left", 0}, {"top", 0}, {"width", 8}, {"height", 8}};
    if (part.isEmpty()) {
        // Inserting replaces a member of the same name: asked for width 81, the key ends up with a
        // single width of 81 and not with 8 and 81, which would be refused as a duplicate.
        key.insert(member, value);
    } else {
        // Nests one level deep, which suits members such as font or shift.
        QJsonObject inner;
        inner.insert(member, value);
        key.insert(part, inner);
    }
    return JsonToBytes(QJsonObject{{"format", QLatin1String(KlyFormatTag)},
                                   {"version", 1},
                                   {"keys", QJsonArray{key}}},
                       2);
}

static QJsonArray Repeated(const QJsonValue &value, qint64 count)
{
    QJsonArray list;
    for (qint64 i = 0; i < count; ++i)
        list.append(value);
    return list;
}

// The rows each kind of field gets: accepted at its limits, refused past them (an empty message
// is a row that must be read).
static void AddLimitRows(const QString &part, const TField &field)
{
    // Works out the row's name and the start of the expected message. The member height of the
    // part font gives the row "font.height below" and messages that begin with "key 0: font: ".
    const QString name = QLatin1String(field.Name);
    const QString row = (part.isEmpty() ? QString() : part + ".") + name;
    const QString at = part.isEmpty() ? "key 0: " : "key 0: " + part + ": ";
    // An accepted row must keep its message empty. Putting the "key 0: " prefix before an empty
    // message would turn it into a row that expects a refusal.
    auto add = [&](const char *what, const QJsonValue &value, const QString &message) {
        QTest::newRow(qPrintable(row + " " + what))
            << OneKey(part, name, value) << (message.isEmpty() ? QString() : at + message);
    };
    const QString notAText = name + " must be a text, not a number";
    switch (field.Kind) {
    case TFieldKind::Integer: {
        // The refusal names both limits, so this tail serves the row below the range and the row
        // above it.
        const auto range = QStringLiteral(" is out of range %1..%2").arg(field.Low).arg(field.High);
        add("lowest", double(field.Low), "");
        add("highest", double(field.High), "");
        // For left the step below the lowest value is -2147483649, past 32 bits. A double still
        // holds it exactly, so the file carries the very number that the message must repeat.
        add("below", double(field.Low - 1), name + " " + QString::number(field.Low - 1) + range);
        add("above", double(field.High + 1), name + " " + QString::number(field.High + 1) + range);
        add("fraction", 0.5, name + " 0.5 is not a whole number");
        break;
    }
    // A text has no length limit to try here, so the rows are one text with a character outside
    // ASCII and one value of the wrong type.
    case TFieldKind::Text:
        add("text", QString::fromUtf8("x é"), "");
        add("number", 5, notAText);
        break;
    case TFieldKind::Color:
        for (const char *colour :
             {"#000000", "#FFFFFF", "#a0b0c0", "clBtnFace", "clNone", "$FF00000D"})
            add(colour, colour, "");
        // "$" only as the writer spells it: upper case, for colours no other spelling gives.
        for (const char *colour :
             {"#1234567", "#12345", "#+12345", "# 12345", "#0x1234", "#12345g", "clNoSuch", "",
              "$FF00000d", "$00123456", "$1FFFFFFF", "$FF0000D", "$+F00000D"})
            add(colour, colour,
                name + " '" + colour +
                    "' is not a colour (use a name such as clWindowText or "
                    "#rrggbb)");
        add("number", 5, notAText);
        break;
    case TFieldKind::Choice:
        // The accepted names come from the field's own table, so a choice added there gets its row
        // without a change here.
        for (int i = 0; i < field.ChoiceCount; ++i)
            add(field.Choices[i].Name, field.Choices[i].Name, "");
        add("unknown", "sometimes", name + " 'sometimes' is not one of " + ChoiceList(field));
        add("number", 1, notAText);
        break;
    case TFieldKind::Flags:
        // An empty list is a valid value and means that no flag is set.
        add("none", QJsonArray(), "");
        for (int i = 0; i < field.ChoiceCount; ++i)
            add(field.Choices[i].Name, QJsonArray{field.Choices[i].Name}, "");
        add("unknown", QJsonArray{"wavy"}, name + " 'wavy' is not one of " + ChoiceList(field));
        // The value is a name the field knows, so it is refused for not being in a list and not
        // for its spelling.
        add("not a list", field.Choices[0].Name, name + " must be a list, not a text");
        break;
    case TFieldKind::Texts:
        add("none", QJsonArray(), "");
        // High counts entries here and not a number's size: for alternates 16 texts are read and
        // 17 refused.
        add("most", Repeated("é", field.High), "");
        add("too many", Repeated("é", field.High + 1),
            QStringLiteral("%1 holds %2 texts, more than the %3 a key can offer")
                .arg(name)
                .arg(field.High + 1)
                .arg(field.High));
        // Messages count entries from one, so the number at index 1 is reported as entry 2.
        add("entry not a text", QJsonArray{"a", 5}, name + " entry 2 must be a text, not a number");
        add("not a list", "a", name + " must be a list, not a text");
        break;
    case TFieldKind::Object:
        add("not an object", 5, name + " must be an object, not a number");
        // Calls itself with the object's name as the new part, so the members get the same limit
        // rows, placed inside that object. The outer part is not passed on, which fits the single
        // level OneKey can nest.
        for (const TField &member : *field.Members)
            AddLimitRows(name, member);
        break;
    }
}

// The walked rows take both the limits and the expected wording from KeyFields, so they would
// follow a mistaken entry there. The rows after them spell the numbers out, and a changed limit
// has to be changed here too.
void TestKlyFormat::eachFieldAtAndPastItsLimits_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message"); // empty: both readers read it

    // Every field of the description, walked.
    for (const TField &field : KeyFields)
        AddLimitRows(QString(), field);

    // The limits people are told of, worked by hand.
    QTest::newRow("legendPlace 11") << OneKey("shift", "legendPlace", 11) << QString();
    QTest::newRow("legendPlace 12") << OneKey("shift", "legendPlace", 12)
                                    << "key 0: shift: legendPlace 12 is out of range 0..11";
    QTest::newRow("width 81") << OneKey("", "width", 81) << "key 0: width 81 is out of range 0..80";
    QTest::newRow("type 19") << OneKey("", "type", 19) << "key 0: type 19 is out of range 0..18";
    QTest::newRow("font height -1001") << OneKey("font", "height", -1001)
                                       << "key 0: font: height -1001 is out of range -1000..1000";
    QTest::newRow("charset 256") << OneKey("font", "charset", 256)
                                 << "key 0: font: charset 256 is out of range 0..255";
    QTest::newRow("16 alternates") << OneKey("altGr", "alternates", Repeated("a", 16)) << QString();
    QTest::newRow("17 alternates")
        << OneKey("normal", "alternates", Repeated("a", 17))
        << "key 0: normal: alternates holds 17 texts, more than the 16 a key can offer";
    // The half pair is put into the finished bytes. Given to OneKey as a text, the backslash would
    // itself be escaped and the file would hold a harmless backslash followed by "ud800".
    QTest::newRow("half a pair in an alternate")
        << OneKey("normal", "alternates", QJsonArray{"a", "half"}).replace("half", "\\ud800")
        << "key 0: normal: alternates entry 2 holds half of a surrogate pair, \\ud800";
    QTest::newRow("repeat never") << OneKey("", "repeat", "never") << QString();
    QTest::newRow("repeat sometimes")
        << OneKey("", "repeat", "sometimes")
        << "key 0: repeat 'sometimes' is not one of byType, always, never";
    QTest::newRow("key colour #+12345")
        << OneKey("", "color", "#+12345") << "key 0: color '#+12345' is not a colour";
    QTest::newRow("font colour #0x1234")
        << OneKey("font", "color", "#0x1234") << "key 0: font: color '#0x1234' is not a colour";
    // The NUL has to show in the message as an escape, with the x after it; a text cut at the NUL
    // would lose both.
    QTest::newRow("NUL in a colour")
        << OneKey("", "color", QString(QChar(0)) + "x")
        << "key 0: color '\\u0000x' is not a colour (use a name such as clWindowText or #rrggbb)";
}

// Gives the same bytes to both readers and lets the row's message decide which outcome is right.
// An empty message asks that both read the file to equal keys; otherwise the document reader must
// throw and the one-pass reader must return nothing.
void TestKlyFormat::eachFieldAtAndPastItsLimits()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    // Stands before the try on purpose of the checks below: the one-pass reader reports a file it
    // does not take by an empty result, and an exception from it would not be mistaken for the
    // expected refusal.
    std::optional<TKeyList> plain = PlainLayoutFromBytes(bytes);
    try {
        TKeyList document = DocumentLayoutFromBytes(bytes);
        QVERIFY2(message.isEmpty(), "a field past its limits was read");
        // The one-pass reader may decline good files in general, but the rows here are plain
        // enough that declining one counts as a failure.
        QVERIFY2(plain.has_value(), "the one-pass reader left a plain file to the other");
        TKeyCollection fromPlain;
        TKeyCollection fromDocument;
        fromPlain.ReplaceKeys(std::move(*plain));
        fromDocument.ReplaceKeys(std::move(document));
        QCOMPARE(KeysMismatch(fromPlain, fromDocument), QString());
        // Read, it saves and reads again as the same key.
        TKeyCollection again;
        again.ReplaceKeys(LayoutFromBytes(LayoutToBytes(fromDocument)));
        QCOMPARE(KeysMismatch(again, fromDocument), QString());
    } catch (const Exception &e) {
        QVERIFY2(!message.isEmpty(), qPrintable("refused: " + e.Message()));
        // Compares the beginning alone, so a row may leave out the tail of a long message, as the
        // colour rows do after "is not a colour".
        QVERIFY2(e.Message().startsWith(message), qPrintable(e.Message()));
        QVERIFY2(!plain, "the one-pass reader took a file the other refuses");
    }
}

void TestKlyFormat::badFilesAreRefusedAndChangeNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    // The head is 60 bytes long and the good key 57. With the comma after it, the key that withKey
    // adds starts at column 119, and the columns in the messages below are worked out from that.
    // Changing either text moves them all.
    const QByteArray head = R"({"format": "ovolan-keyboard-layout", "version": 1, "keys": [)";
    const QByteArray good = R"({"type": 0, "left": 0, "top": 0, "width": 8, "height": 8})";
    // The bad key comes second, after one that can be read. Messages therefore say "key 1", and a
    // loader that stored keys while reading would already have changed the collection when it met
    // the fault.
    auto withKey = [&](const QByteArray &key) { return head + good + "," + key + "]}"; };

    QTest::newRow("empty") << QByteArray() << "the file is empty";
    QTest::newRow("blank") << QByteArray(" \n\t ") << "the file is empty";
    QTest::newRow("not JSON") << QByteArray("{\n  \"format\": oops\n}") << "at line 2, column 13";
    QTest::newRow("cut short") << head + good << "not valid JSON";
    QTest::newRow("invalid UTF-8")
        << QByteArray("{\"format\": \"\xC3\x28\"}") << "invalid UTF-8 at byte 12";
    // Bytes are counted from zero, unlike columns: twelve bytes come before \xC3, which announces
    // a second byte that "(" cannot be.
    QTest::newRow("a list") << QByteArray("[]") << "no JSON object";
    QTest::newRow("no format tag")
        << QByteArray(R"({"version": 1, "keys": []})") << "it has no format tag";
    QTest::newRow("another format")
        << QByteArray(R"({"format": "png", "version": 1, "keys": []})") << "its format is 'png'";
    QTest::newRow("newer version")
        << QByteArray(R"({"format": "ovolan-keyboard-layout", "version": 2, "keys": []})")
        << "version 2, newer than this program reads (1)";
    QTest::newRow("version as text")
        << QByteArray(R"({"format": "ovolan-keyboard-layout", "version": "1", "keys": []})")
        << "version must be a whole number, not a text";
    QTest::newRow("keys missing") << QByteArray(
                                         R"({"format": "ovolan-keyboard-layout", "version": 1})")
                                  << "keys must be a list, not missing";
    QTest::newRow("key not an object") << withKey("7") << "key 1: must be an object, not a number";
    QTest::newRow("type too large")
        << withKey(R"({"type": 19, "left": 0, "top": 0, "width": 8, "height": 8})")
        << "key 1: type 19 is out of range 0..18";
    QTest::newRow("type missing") << withKey(R"({"left": 0, "top": 0, "width": 8, "height": 8})")
                                  << "key 1: type is missing";
    QTest::newRow("width too large")
        << withKey(R"({"type": 0, "left": 0, "top": 0, "width": 300, "height": 8})")
        << "key 1: width 300 is out of range 0..80";
    QTest::newRow("negative height")
        << withKey(R"({"type": 0, "left": 0, "top": 0, "width": 8, "height": -1})")
        << "key 1: height -1 is out of range 0..80";
    // 2147483648 is 2 to the power of 31, one more than a 32-bit number can hold. The message must
    // show it unwrapped.
    QTest::newRow("left past 32 bits")
        << withKey(R"({"type": 0, "left": 2147483648, "top": 0, "width": 8, "height": 8})")
        << "key 1: left 2147483648 is out of range -2147483648..2147483647";
    QTest::newRow("fractional top")
        << withKey(R"({"type": 0, "left": 0, "top": 1.5, "width": 8, "height": 8})")
        << "key 1: top 1.5 is not a whole number";
    QTest::newRow("caption not text")
        << withKey(
               R"({"type": 0, "left": 0, "top": 0, "width": 8, "height": 8, "shift": {"caption": 5}})")
        << "key 1: shift: caption must be a text, not a number";
    QTest::newRow("unknown colour")
        << withKey(
               R"({"type": 0, "left": 0, "top": 0, "width": 8, "height": 8, "font": {"color": "pink"}})")
        << "key 1: font: color 'pink' is not a colour";
    QTest::newRow("unknown style")
        << withKey(
               R"({"type": 0, "left": 0, "top": 0, "width": 8, "height": 8, "font": {"style": ["wavy"]}})")
        << "key 1: font: style 'wavy' is not one of bold, italic, underline, strikeout";
    // JSON forbids these, though Qt's parser lets them through.
    QTest::newRow("raw NUL in a caption")
        << withKey(
               R"({"type": 0, "left": 0, "top": 0, "width": 8, "height": 8, "normal": {"caption": "a)" +
               QByteArray(1, '\0') + R"(b"}})")
        << "not valid JSON: control character U+0000 is not escaped in a text at line 1, "
           "column 201";
    // What JSON forbids and Qt's parser reads as something else, or words as another fault.
    QTest::newRow("an escape JSON has not")
        << withKey(
               R"({"type": 0, "left": 0, "top": 0, "width": 8, "height": 8, "normal": {"caption": "\a"}})")
        << "not valid JSON: \\a is not an escape JSON has (a backslash is written \\\\) at line 1, "
           "column 200";
    // The fault reported is the raw tab at column 202, not an unknown escape at the backslash in
    // column 201.
    QTest::newRow("a backslash before a raw tab")
        << withKey(
               "{\"type\": 0, \"left\": 0, \"top\": 0, \"width\": 8, \"height\": 8, \"normal\": "
               "{\"caption\": \"a\\\tb\"}}")
        << "not valid JSON: control character U+0009 is not escaped in a text at line 1, column "
           "202";
    // The number follows the 20 characters that open the second key, so it starts at 118 + 20 + 1
    // = 139. The two rows after this one have their number at the same place.
    QTest::newRow("no digit after the point")
        << withKey(R"({"type": 0, "left": 1., "top": 0, "width": 8, "height": 8})")
        << "not valid JSON: the number 1. has no digit after its point at line 1, column 139";
    QTest::newRow("a leading zero")
        << withKey(R"({"type": 0, "left": 01, "top": 0, "width": 8, "height": 8})")
        << "not valid JSON: the number 01 starts with a zero at line 1, column 139";
    QTest::newRow("no digit in the exponent")
        << withKey(R"({"type": 0, "left": 1e, "top": 0, "width": 8, "height": 8})")
        << "not valid JSON: the number 1e has no digit in its exponent at line 1, column 139";
    QTest::newRow("a form feed between members")
        << withKey("{\"type\": 0,\f\"left\": 0, \"top\": 0, \"width\": 8, \"height\": 8}")
        << "not valid JSON: control character U+000C is not white space in JSON at line 1, column "
           "130";
    // These have the seven characters of "#rrggbb", so a check of the length lets them through; a
    // number parser that accepts a sign, a blank or a 0x prefix would too.
    for (const char *colour : {"#+12345", "# 12345", "#0x1234"})
        QTest::newRow(colour)
            << withKey(
                   QByteArray(
                       R"({"type": 0, "left": 0, "top": 0, "width": 8, "height": 8, "font": {"color": ")") +
                   colour + "\"}}")
            << QString("key 1: font: color '%1' is not a colour").arg(colour);
    QTest::newRow("NUL in the format name")
        << QByteArray(R"({"format": "png\u0000x", "version": 1, "keys": []})")
        << "not a keyboard layout: its format is 'png\\u0000x', not 'ovolan-keyboard-layout'";
    // Cut at the NUL, this would read as "bold" and be accepted, so names must be compared over
    // their full length.
    QTest::newRow("NUL in a style")
        << withKey(
               R"({"type": 0, "left": 0, "top": 0, "width": 8, "height": 8, "font": {"style": ["bold\u0000x"]}})")
        << "key 1: font: style 'bold\\u0000x' is not one of bold, italic, underline, strikeout";
    // No UTF-8 holds half a pair, so the next save would write "?" for it.
    QTest::newRow("half a surrogate pair")
        << withKey(
               R"({"type": 0, "left": 0, "top": 0, "width": 8, "height": 8, "normal": {"caption": "a\ud83eb"}})")
        << "key 1: normal: caption holds half of a surrogate pair, \\ud83e, as character 2; "
           "write the whole character";
    // Both halves are there but in the wrong order, which makes no pair. The first is the one
    // reported, in lower case whatever the file's spelling, and characters count from one.
    QTest::newRow("low half first in a font name")
        << withKey(
               R"({"type": 0, "left": 0, "top": 0, "width": 8, "height": 8, "font": {"name": "\uDC00\uD800"}})")
        << "key 1: font: name holds half of a surrogate pair, \\udc00, as character 1";
    // Which of two values is meant cannot be known.
    QTest::newRow("a member twice")
        << withKey(R"({"type": 0, "left": 0, "top": 0, "width": 300, "height": 8, "width": 8})")
        << "key 1: width is given twice, at line 1, column 179, so it is ambiguous";
    QTest::newRow("a member twice, once escaped")
        << withKey(R"({"type": 0, "left": 0, "top": 0, "width": 8, "height": 8, "wid\u0074h": 80})")
        << "key 1: width is given twice, at line 1, column 177, so it is ambiguous";
    QTest::newRow("a font member twice")
        << withKey(
               R"({"type": 0, "left": 0, "top": 0, "width": 8, "height": 8, "font": {"height": -11, "height": -30}})")
        << "key 1: font: height is given twice, at line 1, column 201, so it is ambiguous";
    // The two values are the same, and the file is refused all the same: the name given twice is
    // enough. This row covers the outermost object, the one before it an object inside a key.
    QTest::newRow("version twice")
        << QByteArray(
               R"({"format": "ovolan-keyboard-layout", "version": 1, "keys": [], "version": 1})")
        << "version is given twice, at line 1, column 64, so it is ambiguous";
}

// The refusal must be an EFileError that starts with the path and contains the row's reason.
// Afterwards both the contents and the identity of the first key must be unchanged, which a load
// that rebuilt equal keys would fail.
void TestKlyFormat::badFilesAreRefusedAndChangeNothing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    TKeyCollection keys;
    Fill(keys);
    TKey *first = keys.GetItem(0);
    const QByteArray before = Snapshot(keys);
    const QString path = Write("bad.kly", bytes);
    try {
        keys.LoadFromFile(path);
        QFAIL("a bad file must not load");
    } catch (const EFileError &e) {
        QVERIFY2(e.Message().startsWith(QString("cannot read layout '%1': ").arg(path)),
                 qPrintable(e.Message()));
        QVERIFY2(e.Message().contains(message), qPrintable(e.Message()));
    }
    QCOMPARE(Snapshot(keys), before);
    QCOMPARE(keys.GetItem(0), first); // the very same keys, not copies
}

void TestKlyFormat::filesThatAreNoLayoutAreRefused_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << "missing"
                             << "the file does not exist";
    QTest::newRow("a directory") << "directory"
                                 << "it is a directory";
    QTest::newRow("a device") << "device"
                              << "it is not a regular file";
    // The limit is 64 * 1024 * 1024 = 67108864 bytes, written out here so that the row notices a
    // change of the constant.
    QTest::newRow("too large") << "huge"
                               << "at most 67108864 are read";
}

void TestKlyFormat::filesThatAreNoLayoutAreRefused()
{
    QFETCH(QString, what);
    QFETCH(QString, message);
    QString path;
    if (what == "missing") {
        path = FDir->filePath("nowhere.kly");
    } else if (what == "directory") {
        path = FDir->filePath("folder.kly");
        QVERIFY(QDir().mkdir(path));
    } else if (what == "device") {
        // Reading this device to its end would never finish, so it has to be turned away for what
        // it is before its contents are read.
        path = "/dev/zero";
    } else {
        path = FDir->filePath("huge.kly");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One byte past the limit, the smallest size that must be refused.
        QVERIFY(file.resize(MaxLayoutFileSize + 1)); // sparse: costs no disk
    }
    TKeyCollection keys;
    keys.AddKey(new TKey(ktShift));
    // The macro checks that the load throws and with what type, but does not hand over the
    // exception. The load is therefore repeated below to look at the message.
    QVERIFY_THROWS_EXCEPTION(EFileError, keys.LoadFromFile(path));
    try {
        keys.LoadFromFile(path);
    } catch (const EFileError &e) {
        QVERIFY2(e.Message().contains(path) && e.Message().contains(message),
                 qPrintable(e.Message()));
    }
    QCOMPARE(keys.GetCount(), 1);
}

void TestKlyFormat::hundredThousandKeysSaveAndLoad()
{
    // Handed over in one list: adding keys one by one checks each against all before it.
    TKeyList list;
    // Lays the keys out in rows of 250, each key 8 by 8, so that they touch without overlapping.
    // Key 251 lands at left 8, top 8, and the last one, 99999, at left 1992, top 3192.
    for (int i = 0; i < 100000; ++i) {
        auto &key = list.emplace_back(std::make_unique<TKey>(TKeyType(i % KeyTypeCount)));
        key->Left = i % 250 * 8;
        key->Top = i / 250 * 8;
        key->Width = 8;
        key->Height = 8;
        for (int level = 0; level < KeyLevelCount; ++level) {
            key->SetKeyCaption(TKeyLevel(level), QStringLiteral("K%1/%2").arg(i).arg(level));
            key->SetKeyValue(TKeyLevel(level), QStringLiteral("v%1").arg(level));
        }
        // One key in ten gets a font of its own, so long files with and without that object in
        // their keys are covered together.
        if (i % 10 == 0) {
            key->Font.SetName(QStringLiteral("DejaVu Sans"));
            key->Font.SetHeight(-14);
            key->Font.SetStyle(fsBold | fsItalic);
            key->Font.SetColor(StringToColor(QStringLiteral("#123456")));
        }
    }
    TKeyCollection keys;
    // The list is moved from here and must not be used afterwards; the collection is what the
    // loaded keys are compared with.
    keys.ReplaceKeys(std::move(list));
    const QString path = FDir->filePath("large.kly");
    keys.SaveToFile(path);
    TKeyCollection loaded;
    loaded.LoadFromFile(path);
    QCOMPARE(loaded.GetCount(), keys.GetCount());
    // Stops at the first key that differs and names its index, instead of printing two layouts of
    // this size.
    for (int i = 0; i < keys.GetCount(); ++i)
        if (!loaded.GetItem(i)->SameFields(*keys.GetItem(i)))
            QFAIL(qPrintable(QStringLiteral("key %1 changed on its way through the file").arg(i)));
}

// Makes a small valid file, tries to save an oversized layout over it, and checks that the old
// bytes are still there.
void TestKlyFormat::saveThatCouldNotBeReadBackIsRefused()
{
    const QString path = FDir->filePath("keep.kly");
    TKeyCollection small;
    small.AddKey(new TKey(ktEnter));
    small.SaveToFile(path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray old = file.readAll();
    // Closed so that it can be opened again by name after the failed save. The second reading then
    // sees whatever file has the name by that time.
    file.close();

    // Each U+0001 is written as six bytes, so this caption alone passes the limit.
    TKeyCollection large;
    auto *key = new TKey;
    // 67108864 / 6 is 11184810 with the rest dropped. One more makes 11184811 characters, which
    // take 67108866 bytes, two over the limit before the rest of the file is counted.
    key->SetKeyCaption(klNormal, QString(MaxLayoutFileSize / 6 + 1, QChar(1)));
    large.AddKey(key);
    try {
        large.SaveToFile(path);
        QFAIL("a layout that cannot be read back must not be saved");
    } catch (const EFileError &e) {
        QVERIFY2(
            e.Message().startsWith(QString("cannot save layout '%1': it would take ").arg(path)) &&
                e.Message().contains("more than the 67108864 that can be read back"),
            qPrintable(e.Message()));
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), old);
    // Hidden files are listed too, so that a half-written temporary file left beside the target
    // would be noticed.
    QCOMPARE(QDir(FDir->path()).entryList(QDir::Files | QDir::Hidden), QStringList({"keep.kly"}));
}

void TestKlyFormat::savingOverAFileKeepsItsModeAndOwner_data()
{
    QTest::addColumn<int>("mode");
    // The modes are octal: 0640 lets the owner write, 0444 lets nobody but root do so.
    QTest::newRow("shared with the group") << 0640;
    QTest::newRow("read-only") << 0444;
}

// Has two outcomes, depending on who runs it. A save that is permitted must replace the contents
// and keep mode and owner; one that is not must fail and leave contents, mode and owner alone.
void TestKlyFormat::savingOverAFileKeepsItsModeAndOwner()
{
    QFETCH(int, mode);
    const QString path = FDir->filePath("kept.kly");
    // The system calls below take the name as bytes in the file system's encoding, not as a
    // QString.
    const QByteArray name = QFile::encodeName(path);
    TKeyCollection old;
    old.AddKey(new TKey(ktEnter));
    old.SaveToFile(path);
    const QByteArray oldBytes = Snapshot(old);
    QCOMPARE(chmod(name.constData(), mode_t(mode)), 0);
    // Only root may give the file to someone else, and only root may then save over it.
    const bool root = geteuid() == 0;
    // Root runs with id 0, so any other id shows whether the save kept the owner: a new file put
    // in the old one's place would belong to 0. Without root the ids are the process's own and
    // chown changes nothing.
    const uid_t owner = root ? 4321 : geteuid();
    const gid_t group = root ? 4321 : getegid();
    QCOMPARE(chown(name.constData(), owner, group), 0);

    TKeyCollection keys;
    Fill(keys);
    // 0200 is the owner's write bit: 0640 & 0200 is set, 0444 & 0200 is zero. Root may write
    // whatever the bits say.
    const bool mayWrite = root || (mode & 0200);
    try {
        keys.SaveToFile(path);
        QVERIFY2(mayWrite, "a read-only file was written over");
    } catch (const EFileError &e) {
        QVERIFY2(!mayWrite && e.Message().endsWith("the file is read-only"),
                 qPrintable(e.Message()));
    }
    // The word struct is needed because the function stat has the same name and hides the type.
    struct stat saved;
    QCOMPARE(stat(name.constData(), &saved), 0);
    // st_mode also holds the kind of file; the mask keeps the permission, set-id and sticky bits.
    QCOMPARE(int(saved.st_mode & 07777), mode);
    QCOMPARE(saved.st_uid, owner);
    QCOMPARE(saved.st_gid, group);
    TKeyCollection loaded;
    loaded.LoadFromFile(path);
    QCOMPARE(Snapshot(loaded), mayWrite ? Snapshot(keys) : oldBytes);
}

void TestKlyFormat::saveIntoAPlaceThatCannotHoldItFails_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing folder") << "missing/x.kly"
                                    << "does not exist";
    // The parent of this path exists but is a regular file, so nothing can be created under it.
    QTest::newRow("under a file") << "plain.txt/x.kly"
                                  << "does not exist";
    QTest::newRow("over a folder") << "folder"
                                   << "it is a directory";
    // Opening this device for writing works and writing to it fails for lack of space, but the
    // expected message shows that its kind is what stops the save.
    QTest::newRow("onto a device") << "/dev/full"
                                   << "it is not a regular file";
    QTest::newRow("a loop of links") << "loop.kly"
                                     << "its symbolic links form a loop";
    // Qt reads the bytes \xff\xfe as U+FFFD twice, which names another file.
    QTest::newRow("a name that is not UTF-8")
        << QFile::decodeName("\xff\xfe.kly") << "the file name is not valid UTF-8";
}

// Sets up a file, a folder and a looping link, attempts one save, and then checks that the three
// are still there with nothing beside them.
void TestKlyFormat::saveIntoAPlaceThatCannotHoldItFails()
{
    QFETCH(QString, where);
    QFETCH(QString, message);
    Write("plain.txt", "text");
    QVERIFY(QDir(FDir->path()).mkdir("folder"));
    // The link's target is a relative name, looked up in the link's own folder, so the link leads
    // to itself.
    QVERIFY(QFile::link("loop.kly", FDir->filePath("loop.kly")));
    // QTemporaryDir does not accept absolute paths in filePath, so the device's path is used as it
    // stands.
    const QString path = where.startsWith('/') ? where : FDir->filePath(where);
    TKeyCollection keys;
    keys.AddKey(new TKey);
    try {
        keys.SaveToFile(path);
        QFAIL("the save must fail");
    } catch (const EFileError &e) {
        QVERIFY2(e.Message().contains(path) && e.Message().contains(message),
                 qPrintable(e.Message()));
    }
    QVERIFY(QFileInfo(FDir->filePath("folder")).isDir());
    // The device must still be there and not have become a regular file, as it could if a save run
    // by root put a new file in its place.
    QVERIFY(QFileInfo("/dev/full").exists() && !QFileInfo("/dev/full").isFile());
    // QDir::System is needed for the looping link, since a link that leads to no file is otherwise
    // left out. The names come back sorted, so the expected list has to be in that order.
    QCOMPARE(QDir(FDir->path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList({"folder", "loop.kly", "plain.txt"}));
}

void TestKlyFormat::examplesLoad_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("minimumKeys");
    // The numbers are lower bounds, so an example may gain keys without a change here but may not
    // lose them below this count.
    QTest::newRow("PC keyboard") << "pc-keyboard.kly" << 78;
    QTest::newRow("numeric keypad") << "numpad.kly" << 13;
}

void TestKlyFormat::examplesLoad()
{
    QFETCH(QString, file);
    QFETCH(int, minimumKeys);
    const QString sources = qEnvironmentVariable("OVOLAN_SOURCE_DIR");
    QVERIFY2(!sources.isEmpty(), "OVOLAN_SOURCE_DIR must name the source tree (ctest sets it)");
    TKeyCollection keys;
    keys.LoadFromFile(sources + "/examples/" + file);
    QVERIFY(keys.GetCount() >= minimumKeys);
    for (int i = 0; i < keys.GetCount(); ++i) {
        const TKey *key = keys.GetItem(i);
        // The examples keep to a grid of 4 units. A height of 0 passes, a width of 0 does not.
        QVERIFY(key->Width % 4 == 0 && key->Height % 4 == 0 && key->Width > 0);
        QVERIFY(key->Left >= 0 && key->Top >= 0);
    }
}

// What the layout writer must match byte for byte: the same keys made into QJsonObjects and
// written by JsonToBytes, as layouts were saved before the writer streamed.
static QByteArray DocumentBytes(const TKeyCollection &keys)
{
    // QJsonObject keeps its members sorted by name, so the order in which they are listed here
    // does not matter.
    const QJsonObject root{
        {"format", QLatin1String(KlyFormatTag)},
        {"version", KlyFormatVersion},
        {"keys", KeysToJson(keys)},
    };
    return JsonToBytes(root, 2);
}

// Where two files' bytes part, with what follows in each; empty when they are the same.
static QString Difference(const QByteArray &actual, const QByteArray &expected)
{
    if (actual == expected)
        return QString();
    // Stops at the first byte that differs, or at the end of the shorter text when one is the
    // beginning of the other.
    qsizetype at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    // Shows up to 40 bytes before the difference and the rest of an 80-byte window after it: a
    // difference at 100 shows bytes 60 to 139, one at 10 starts from 0.
    const qsizetype from = std::max<qsizetype>(0, at - 40);
    // Percent encoding makes control and non-ASCII bytes readable in the test log. Both excerpts
    // go into one arg call because they hold percent signs themselves: with two calls, a "%3" from
    // an encoded byte in the first would be taken for the place of the second.
    return QStringLiteral("bytes part at %1:\n  written  %2\n  document %3")
        .arg(at)
        .arg(QString::fromLatin1(actual.mid(from, 80).toPercentEncoding(" \"{}:,[]")),
             QString::fromLatin1(expected.mid(from, 80).toPercentEncoding(" \"{}:,[]")));
}

static QString Units(std::initializer_list<char16_t> units)
{
    QString text;
    for (const char16_t unit : units)
        text += QChar(unit);
    return text;
}

void TestKlyFormat::writerGivesTheBytesOfTheJsonObjects_data()
{
    constexpr std::int32_t low = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t high = std::numeric_limits<std::int32_t>::max();
    QTest::addColumn<int>("keyCount");
    QTest::addColumn<QString>("text"); // every caption, value and the font's name
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("place"); // Left and Top
    QTest::addColumn<int>("fontHeight");
    QTest::addColumn<int>("legendPlace");

    QTest::newRow("no keys") << 0 << "" << 0 << 0 << 0 << -1;
    QTest::newRow("plain") << 2 << "A" << 0 << 8 << -11 << -1;
    QString controls;
    // Takes in the 32 control characters from U+0000 to U+001F, and the row adds U+007F, which
    // JSON does not require to be escaped.
    for (char16_t c = 0; c < 0x20; ++c)
        controls += QChar(c);
    QTest::newRow("control characters") << 2 << controls + QChar(0x7F) << 0 << 0 << -11 << -1;
    QTest::newRow("quotes and backslashes") << 2 << R"("a\b" \\ \u0041 /)" << 0 << 0 << -11 << -1;
    // The readers refuse half a pair, yet a collection can hold one. This row and the next three
    // check that both ways of writing treat such texts alike.
    QTest::newRow("lone high surrogate") << 2 << Units({'a', 0xD83E, 'b'}) << 0 << 0 << -11 << -1;
    QTest::newRow("high surrogate last") << 2 << Units({'a', 0xD83E}) << 0 << 0 << -11 << -1;
    QTest::newRow("lone low surrogate") << 2 << Units({0xDC68, 'z'}) << 0 << 0 << -11 << -1;
    QTest::newRow("low before high") << 2 << Units({0xDC00, 0xD800}) << 0 << 0 << -11 << -1;
    QTest::newRow("paired surrogates")
        << 2 << QString::fromUcs4(U"\U00010000\U0001F868\U0010FFFF") << 0 << 0 << -11 << -1;
    // These are the edges where the UTF-8 length changes: one byte up to U+007F, two from U+0080
    // to U+07FF, three from U+0800. U+D7FF and U+E000 are the neighbours of the surrogates.
    QTest::newRow("UTF-8 lengths")
        << 2 << Units({0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFF}) << 0 << 0 << -11 << -1;
    for (const auto &[name, style] : {std::pair{"bold", fsBold},
                                      {"italic", fsItalic},
                                      {"underline", fsUnderline},
                                      {"strikeout", fsStrikeOut}})
        QTest::newRow(name) << 2 << "A" << int(style) << 0 << -11 << -1;
    QTest::newRow("every style") << 2 << "A" << 15 << 0 << -11 << -1;
    // Font heights and legend places in this row and the next go past what a reader accepts. That
    // is no obstacle, because the test compares two ways of writing and does not read the bytes
    // back.
    QTest::newRow("lowest numbers") << 2 << "A" << 0 << int(low) << int(low) << 0;
    QTest::newRow("highest numbers") << 2 << "A" << 0 << int(high) << int(high) << 127;
}

void TestKlyFormat::writerGivesTheBytesOfTheJsonObjects()
{
    QFETCH(int, keyCount);
    QFETCH(QString, text);
    QFETCH(int, style);
    QFETCH(int, place);
    QFETCH(int, fontHeight);
    QFETCH(int, legendPlace);
    TKeyCollection keys;
    for (int i = 0; i < keyCount; ++i) {
        // The second key keeps every default, so that a key follows a key in the list.
        auto *key = new TKey(i == 0 ? ktNormal : ktShift);
        if (i == 0) {
            for (int level = 0; level < KeyLevelCount; ++level) {
                key->SetKeyCaption(TKeyLevel(level), text);
                // The level's number at the end makes the values differ, so a value written under
                // the wrong level changes the bytes.
                key->SetKeyValue(TKeyLevel(level), text + QString::number(level));
            }
            key->SetLeft(place);
            // Gives the opposite end of the range without overflow: the lowest place, -2147483648,
            // becomes 2147483647, and the highest becomes -2147483648. Plain negation would
            // overflow for the lowest.
            key->SetTop(-1 - place);
            key->SetWidth(80);
            key->SetHeight(0);
            key->Font.SetName(text);
            key->Font.SetHeight(fontHeight);
            key->Font.SetCharset(TFontCharset(255));
            key->Font.SetColor(0xFFFFFF);
            key->Font.SetStyle(TFontStyles(style));
            key->LegendPlaces[klShift] = std::int8_t(legendPlace);
        }
        keys.AddKey(key);
    }
    const QString difference = Difference(LayoutToBytes(keys), DocumentBytes(keys));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// Does for files on disk what the rows above do for made-up keys: loads each layout that can be
// read and compares the two ways of writing it.
void TestKlyFormat::filesInTheTreeSaveToTheSameBytes()
{
    const QString sources = qEnvironmentVariable("OVOLAN_SOURCE_DIR");
    QVERIFY2(!sources.isEmpty(), "OVOLAN_SOURCE_DIR must name the source tree (ctest sets it)");
    QStringList layouts;
    for (const QString &folder : {QStringLiteral("/examples"), QStringLiteral("/fuzz/corpus/kly")})
        for (const QFileInfo &file : QDir(sources + folder).entryInfoList({"*.kly"}, QDir::Files))
            layouts << file.filePath();
    int loaded = 0;
    for (const QString &layout : layouts) {
        TKeyCollection keys;
        try {
            keys.LoadFromFile(layout);
        } catch (const EFileError &) {
            continue; // the bad files of the fuzzing corpus
        }
        ++loaded;
        const QString difference = Difference(LayoutToBytes(keys), DocumentBytes(keys));
        QVERIFY2(difference.isEmpty(), qPrintable(layout + ": " + difference));
    }
    // A folder that is missing or empty gives no files and no error, so without this count the
    // test could pass having compared nothing.
    QVERIFY2(loaded >= 5, "the examples and the good files of the corpus should load");
}

void TestKlyFormat::plainReaderAgreesWithTheDocumentReader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The first two values pin down which files take the quick path, so a reader that began to
    // leave ordinary files to the other would fail here even though the keys came out right.
    QTest::addColumn<int>("taken"); // 1: the one-pass reader reads it, 0: leaves it, -1: either

    TKeyCollection every;
    Fill(every);
    QTest::newRow("written by this program") << LayoutToBytes(every) << 1;

    const QByteArray head = R"({"format": "ovolan-keyboard-layout", "version": 1, "keys": [)";
    auto layout = [&](const QByteArray &keys) { return head + keys + "]}"; };
    const QByteArray place = R"("type": 0, "left": 1, "top": 2, "width": 8, "height": 8)";
    // What is added follows a complete set of the five required members, so it has to begin with a
    // comma.
    auto key = [&](const QByteArray &more) { return layout("{" + place + more + "}"); };
    // Puts the keys before the version and the format tag, and the key's own members out of their
    // usual order, so the reader cannot rely on having seen the tag first. It also has -0 and the
    // lowest 32-bit number.
    QTest::newRow("members in any order, any white space")
        << QByteArray("\r\n\t {\"keys\" :[ {\"normal\":{\"value\":\"v\" ,\"caption\":\"c\"},"
                      "\"width\":\t3,\"top\":-0 ,\"height\":0,\"type\":18,\"left\":-2147483648}"
                      " ] , \"version\":1,\"format\":\"ovolan-keyboard-layout\"}\n ")
        << 1;
    QTest::newRow("escapes and surrogates")
        << key(R"(, "shift": {"caption": "\"\\\/\b\f\n\r\t\u00C4\ud83d\ude00x"})") << 1;
    QTest::newRow("half a surrogate pair")
        << key(R"(, "shift": {"caption": "\uD800x\udc00"})") << 0;
    // Holds the last one-byte character, the first and last of two bytes, the first and last of
    // three, and the last of four.
    QTest::newRow("UTF-8 at the edges")
        << key(", \"altGr\": {\"caption\": \"\x7f \xc2\x80 \xdf\xbf \xe0\xa0\x80 \xef\xbf\xbf "
               "\xf4\x8f\xbf\xbf\"}")
        << 1;
    QTest::newRow("font, empty levels, escaped format tag")
        << QByteArray(R"({"format": "ovolan\u002dkeyboard-layout", "version": 1, "keys": [{)" +
                      place +
                      R"(, "normal": {}, "shift": {"legendPlace": 11}, "font": {"name": "",
                      "height": -1000, "charset": 255, "color": "#0a0B0c",
                      "style": ["bold", "strikeout", "bold"]}}, {)" +
                      place + R"(, "font": {"style": []}}]})")
        << 1;
    QTest::newRow("no keys") << layout("") << 1;

    // Left to the other reader, good files among them.
    auto at = [&](const QByteArray &left) {
        // Puts the given text where the number for left belongs, unquoted, so it can be something
        // that is no valid number.
        return layout(R"({"type": 0, "left": )" + left + R"(, "top": 2, "width": 8, "height": 8})");
    };
    QTest::newRow("unknown member") << key(R"(, "comment": "x")") << 0;
    QTest::newRow("fraction") << at("1.0") << 0;
    QTest::newRow("exponent") << at("1e1") << 0;
    QTest::newRow("leading zero") << at("01") << 0;
    QTest::newRow("past 32 bits") << at("2147483648") << 0;
    // This would still fit into 64 bits, so a reader that checks for overflow of its 64-bit total
    // alone would not stop here.
    QTest::newRow("nineteen digits") << at("1000000000000000000") << 0;
    QTest::newRow("a minus alone") << at("-") << 0;
    QTest::newRow("escaped member name") << key(R"(, "norm\u0061l": {"caption": "c"})") << 0;
    QTest::newRow("escaped style") << key(R"(, "font": {"style": ["b\u006fld"]})") << 0;
    QTest::newRow("byte order mark") << "\xef\xbb\xbf" + key("") << 0;
    QTest::newRow("duplicate member") << key(R"(, "left": 1)") << 0;
    QTest::newRow("control character") << key(", \"normal\": {\"caption\": \"a\tb\"}") << 0;
    // These three bytes would decode to U+D800, a surrogate, which UTF-8 does not allow.
    QTest::newRow("surrogate in UTF-8")
        << key(", \"normal\": {\"caption\": \"\xed\xa0\x80\"}") << 0;
    QTest::newRow("unknown escape") << key(R"(, "normal": {"caption": "\q"})") << 0;
    QTest::newRow("short escape") << key(R"(, "normal": {"caption": "\u12"})") << 0;
    QTest::newRow("width out of range")
        << layout(R"({"type": 0, "left": 1, "top": 2, "width": 81, "height": 8})") << 0;
    QTest::newRow("height missing")
        << layout(R"({"type": 0, "left": 1, "top": 2, "width": 8})") << 0;
    QTest::newRow("no such colour") << key(R"(, "font": {"color": "clNoSuch"})") << 0;
    QTest::newRow("newer version")
        << QByteArray(R"({"format": "ovolan-keyboard-layout", "version": 2, "keys": []})") << 0;
    // The comma inside the argument comes out directly before the closing bracket of the list.
    QTest::newRow("trailing comma") << layout("{" + place + "},") << 0;
    QTest::newRow("garbage after") << key("") + "x" << 0;
    QTest::newRow("cut short") << key("").chopped(1) << 0;

    const QString sources = qEnvironmentVariable("OVOLAN_SOURCE_DIR");
    QVERIFY2(!sources.isEmpty(), "OVOLAN_SOURCE_DIR must name the source tree (ctest sets it)");
    for (const QString &folder : {QStringLiteral("/examples"), QStringLiteral("/fuzz/corpus/kly")})
        for (const QFileInfo &file : QDir(sources + folder).entryInfoList({"*.kly"}, QDir::Files)) {
            QFile in(file.filePath());
            QVERIFY(in.open(QIODevice::ReadOnly));
            // The examples must take the quick path. The corpus mixes good and bad files, so for
            // those it is left open which reader takes them, and just the agreement is checked.
            QTest::newRow(qPrintable(file.fileName()))
                << in.readAll() << (folder == QLatin1String("/examples") ? 1 : -1);
        }
}

// The agreement is checked in one direction: whatever the one-pass reader takes, the document
// reader must take as well and give the same keys. A file it leaves ends the test early.
void TestKlyFormat::plainReaderAgreesWithTheDocumentReader()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, taken);
    std::optional<TKeyList> plain = PlainLayoutFromBytes(bytes);
    // For -1 either answer will do, and the test goes on to compare if there is something to
    // compare.
    if (taken >= 0)
        QCOMPARE(plain.has_value(), taken == 1);
    if (!plain)
        return;
    TKeyList document;
    try {
        document = DocumentLayoutFromBytes(bytes);
    } catch (const Exception &e) {
        QFAIL(qPrintable("the one-pass reader took a file the other refuses: " + e.Message()));
    }
    TKeyCollection fromPlain;
    TKeyCollection fromDocument;
    fromPlain.ReplaceKeys(std::move(*plain));
    fromDocument.ReplaceKeys(std::move(document));
    QCOMPARE(KeysMismatch(fromPlain, fromDocument), QString());
}

// The class is declared in a source file and uses Q_OBJECT, so the code moc generates for it is
// included after this line, where the full declaration is known.
OVOLAN_TEST_MAIN(TestKlyFormat)
#include "tst_klyformat.moc"
