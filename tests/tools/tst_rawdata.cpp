#include "Forms.h"
#include "KlyFormat.h"
#include "ModalHelper.h"
#include "RawData.h"
#include "SysUtils.h"

#include <QDir>
#include <QJsonDocument>
#include <QTest>

// Keyboard-layout-editor raw data: the editor's cursor rules place the keys, legends give types,
// captions and values, and what cannot be kept is warned about or refused with the row and key.
class TestRawData : public QObject
{
    Q_OBJECT

private slots:
    void importPlacesAndNamesKeys_data();
    void importPlacesAndNamesKeys();
    void badRawDataIsRefusedNamingRowAndKey_data();
    void badRawDataIsRefusedNamingRowAndKey();
    void relaxedAndStrictFormsReadAlike_data();
    void relaxedAndStrictFormsReadAlike();
    void exportedDataReadsBackAsTheSameKeys_data();
    void exportedDataReadsBackAsTheSameKeys();
    void exportWarnsWhereLegendsCannotHoldTheKey();
};

namespace {

const char *const TypeNames[KeyTypeCount] = {
    "Normal", "Shift", "Caps", "Esc",  "AltGr", "Enter", "Tab", "Bksp", "Ins",     "Del",
    "Home",   "End",   "PgUp", "PgDn", "Left",  "Right", "Up",  "Down", "Function"};

// "Normal 0,0 8x8 n:a=a s:A=A", the font only when it is the symbol font.
QString Describe(const TKey &key)
{
    QString text = QStringLiteral("%1 %2,%3 %4x%5")
                       .arg(QLatin1String(TypeNames[key.KeyType]))
                       .arg(key.Left)
                       .arg(key.Top)
                       .arg(key.Width)
                       .arg(key.Height);
    const char levels[] = {'n', 's', 'g'};
    for (int level = 0; level < KeyLevelCount; ++level) {
        const QString caption = key.GetKeyCaption(TKeyLevel(level));
        const QString value = key.GetKeyValue(TKeyLevel(level));
        if (!caption.isEmpty() || !value.isEmpty())
            text += QStringLiteral(" %1:%2=%3")
                        .arg(QString(QLatin1Char(levels[level])), caption, value);
    }
    if (key.Font.GetName() == QLatin1String("Wingdings"))
        text += QStringLiteral(" {Wingdings}");
    return text;
}

QStringList Describe(const TKeyList &keys)
{
    QStringList result;
    for (const auto &key : keys)
        result << Describe(*key);
    return result;
}

// What a key does and shows: its value and caption at each level after the fallback to Normal.
QString Behaviour(const TKey &key)
{
    QString text = QStringLiteral("%1 %2,%3 %4x%5")
                       .arg(QLatin1String(TypeNames[key.KeyType]))
                       .arg(key.Left)
                       .arg(key.Top)
                       .arg(key.Width)
                       .arg(key.Height);
    for (int level = 0; level < KeyLevelCount; ++level) {
        auto orNormal = [&](QString (TKey::*get)(TKeyLevel) const) {
            const QString own = (key.*get)(TKeyLevel(level));
            return own.isEmpty() ? (key.*get)(klNormal) : own;
        };
        text += QStringLiteral(" [%1=%2]")
                    .arg(orNormal(&TKey::GetKeyCaption), orNormal(&TKey::GetKeyValue));
    }
    return text;
}

QStringList SortedBehaviour(const QStringList &described)
{
    QStringList sorted = described;
    sorted.sort();
    return sorted;
}

QStringList Behaviours(const TKeyCollection &keys)
{
    QStringList result;
    for (int i = 0; i < keys.GetCount(); ++i)
        result << Behaviour(*keys.GetItem(i));
    return SortedBehaviour(result);
}

QString Joined(const QStringList &list)
{
    return list.join(QStringLiteral(" | "));
}

} // namespace

void TestRawData::importPlacesAndNamesKeys_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("warnings"); // a part of each warning, in order

    QTest::newRow("cursor advances by the width, which resets to 1")
        << QByteArray(R"([["1",{w:2},"2","3",{h:1.5},"4","5"]])")
        << QStringList{"Normal 0,0 8x8 n:1=1", "Normal 8,0 16x8 n:2=2", "Normal 24,0 8x8 n:3=3",
                       "Normal 32,0 8x12 n:4=4", "Normal 40,0 8x8 n:5=5"}
        << QStringList{};
    QTest::newRow("each row starts at the left one unit lower")
        << QByteArray(R"([["1",{w:1.5},"2"],["3"],[{y:0.5,x:0.25},"4"]])")
        << QStringList{"Normal 0,0 8x8 n:1=1", "Normal 8,0 12x8 n:2=2", "Normal 0,8 8x8 n:3=3",
                       "Normal 2,20 8x8 n:4=4"}
        << QStringList{};
    QTest::newRow("x and y move the cursor for the rest of the row")
        << QByteArray(R"([[{x:0.5},"1",{y:0.5},"2","3"],["4"]])")
        << QStringList{"Normal 4,0 8x8 n:1=1", "Normal 12,4 8x8 n:2=2", "Normal 20,4 8x8 n:3=3",
                       "Normal 0,12 8x8 n:4=4"}
        << QStringList{};
    QTest::newRow("rx and ry start a cluster there, and its rows start at rx")
        << QByteArray(R"([["1"],[{rx:3,ry:1},"2","3"],["4"],[{rx:0},"5"]])")
        << QStringList{"Normal 0,0 8x8 n:1=1", "Normal 24,8 8x8 n:2=2", "Normal 32,8 8x8 n:3=3",
                       "Normal 24,16 8x8 n:4=4", "Normal 0,8 8x8 n:5=5"}
        << QStringList{};
    QTest::newRow("a rotation of 0 is no rotation")
        << QByteArray(R"([[{r:0,rx:1},"1"]])") << QStringList{"Normal 8,0 8x8 n:1=1"}
        << QStringList{};

    QTest::newRow("alignment 4: top legend Shift, bottom Normal, bottom right Alt Gr")
        << QByteArray(R"([["!\n1","E\n\n\n€","&lt;\n,"]])")
        << QStringList{"Normal 0,0 8x8 n:1=1 s:!=!", "Normal 8,0 8x8 n:e=e s:E=E g:€=€",
                       "Normal 16,0 8x8 n:,=, s:<=<"}
        << QStringList{};
    QTest::newRow("alignment 5 centres the pair across")
        << QByteArray(R"([[{a:5},"!\n1"]])") << QStringList{"Normal 0,0 8x8 n:1=1 s:!=!"}
        << QStringList{};
    QTest::newRow("alignment 7 centres one legend; it carries to later rows")
        << QByteArray(R"([[{a:7},"Q"],["!\n1"]])")
        << QStringList{"Normal 0,0 8x8 n:q=q s:Q=Q", "Normal 0,8 8x8 n:!=!"}
        << QStringList{"row 2, key 1: the legend '1' (line 2) has no place at alignment 7"};
    QTest::newRow("a capital letter types lower case, upper case at Shift")
        << QByteArray(R"([["Q","q","ß","1"]])")
        << QStringList{"Normal 0,0 8x8 n:q=q s:Q=Q", "Normal 8,0 8x8 n:q=q",
                       "Normal 16,0 8x8 n:ß=ß", "Normal 24,0 8x8 n:1=1"}
        << QStringList{};
    QTest::newRow("a name over a character: the character is typed, the name shown at Shift")
        << QByteArray(R"([["ABC\n2","7\nHome"]])")
        << QStringList{"Normal 0,0 8x8 n:2=2 s:ABC=", "Normal 8,0 8x8 n:7=7 s:Home="}
        << QStringList{};
    QTest::newRow("names of no special key keep the caption without a value")
        << QByteArray(R"([["Ctrl","Num\nLock","F13"]])")
        << QStringList{"Normal 0,0 8x8 n:Ctrl=", "Normal 8,0 8x8 n:Num Lock=",
                       "Normal 16,0 8x8 n:F13="}
        << QStringList{"row 1, key 1: 'Ctrl' is no character", "row 1, key 2: 'Num Lock'",
                       "row 1, key 3: 'F13'"};
    QTest::newRow("a wide blank key is the space bar; a narrow one is warned about")
        << QByteArray(R"([[{w:6.25},"",""]])")
        << QStringList{"Normal 0,0 50x8 n:= ", "Normal 50,0 8x8"}
        << QStringList{"row 1, key 2: has no legend"};

    QTest::newRow("special legends give the key type")
        << QByteArray(R"([["Shift","Caps\nLock","Esc","AltGr","Tab","Backspace","Ins",)"
                      R"("Delete","Home","End","F5","f12"]])")
        << QStringList{"Shift 0,0 8x8 n:Shift=",    "Caps 8,0 8x8 n:Caps Lock=",
                       "Esc 16,0 8x8 n:Esc=",       "AltGr 24,0 8x8 n:AltGr=",
                       "Tab 32,0 8x8 n:Tab=",       "Bksp 40,0 8x8 n:Backspace=",
                       "Ins 48,0 8x8 n:Ins=",       "Del 56,0 8x8 n:Delete=",
                       "Home 64,0 8x8 n:Home=",     "End 72,0 8x8 n:End=",
                       "Function 80,0 8x8 n:F5=F5", "Function 88,0 8x8 n:f12=F12"}
        << QStringList{};
    QTest::newRow("Enter, paging and arrows get the symbol font's codes")
        << QByteArray(R"([["Return","PgUp","Page\nDown","←","Up","&rarr;","↓","⇧\nShift"]])")
        << QStringList{"Enter 0,0 8x8 n:\u00c3= {Wingdings}",
                       "PgUp 8,0 8x8 n:\u00f1= {Wingdings}",
                       "PgDn 16,0 8x8 n:\u00f2= {Wingdings}",
                       "Left 24,0 8x8 n:\u00df= {Wingdings}",
                       "Up 32,0 8x8 n:\u00e1= {Wingdings}",
                       "Right 40,0 8x8 n:\u00e0= {Wingdings}",
                       "Down 48,0 8x8 n:\u00e2= {Wingdings}",
                       "Shift 56,0 8x8 n:⇧ Shift="}
        << QStringList{};

    QTest::newRow("w2 and h2 default to the key's own size")
        << QByteArray(R"([[{w:1.5,w2:1.5},"1",{w:2,h:2},"2"]])")
        << QStringList{"Normal 0,0 12x8 n:1=1", "Normal 12,0 16x16 n:2=2"} << QStringList{};
    QTest::newRow("a second rectangle is dropped with a warning, for that key only")
        << QByteArray(R"([[{x:0.25,w:1.25,h:2,w2:1.5,h2:1,x2:-0.25},"Enter","1"]])")
        << QStringList{"Enter 2,0 10x16 n:\u00c3= {Wingdings}", "Normal 12,0 8x8 n:1=1"}
        << QStringList{"row 1, key 1: has a second rectangle"};
    QTest::newRow("positions and sizes off the 1/8 key grid are rounded")
        << QByteArray(R"([[{x:0.3},"1",{w:1.3},"2"]])")
        << QStringList{"Normal 2,0 8x8 n:1=1", "Normal 10,0 10x8 n:2=2"}
        << QStringList{"row 1, key 1: its left edge 0.3 is not on the grid of 1/8 key; rounded "
                       "to 0.25",
                       "row 1, key 2: its left edge 1.3 is not on the grid",
                       "row 1, key 2: its width 1.3 is not on the grid of 1/8 key; rounded to "
                       "1.25"};
    QTest::newRow("metadata and decals are left out, unknown properties ignored")
        << QByteArray(R"([{name:"Tiny"},[{c:"#cccccc",p:"DSA",f:3},"1",{d:true},"label","2"]])")
        << QStringList{"Normal 0,0 8x8 n:1=1", "Normal 16,0 8x8 n:2=2"}
        << QStringList{"the metadata of 'Tiny' was not imported", "row 1, key 2: is a decal"};
}

void TestRawData::importPlacesAndNamesKeys()
{
    QFETCH(QByteArray, raw);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, warnings);
    const TRawImport imported = KeysFromRawData(raw);
    QCOMPARE(Describe(imported.Keys), keys);
    QCOMPARE(imported.Warnings.size(), warnings.size());
    for (int i = 0; i < warnings.size(); ++i)
        QVERIFY2(imported.Warnings.at(i).contains(warnings.at(i)),
                 qPrintable(Joined(imported.Warnings)));
}

void TestRawData::badRawDataIsRefusedNamingRowAndKey_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("message"); // a part of it

    QTest::newRow("rotation") << QByteArray(R"([["1"],["2",{r:15,rx:1},"3"]])")
                              << "row 2, key 2: the keys are rotated by 15 degrees";
    QTest::newRow("wider than 10 units")
        << QByteArray(R"([["1",{w:10.5},"2"]])")
        << "row 1, key 2: 'w' is 10.5 key units; a key is at most 10 units (80 layout units) wide";
    QTest::newRow("negative height") << QByteArray(R"([[{h:-1},"1"]])")
                                     << "row 1, key 1: 'h' is -1; it must lie between 0 and 10";
    QTest::newRow("size given as text") << QByteArray(R"([["1"],[{w:"2"},"1"]])")
                                        << "row 2, key 1: 'w' must be a number, not a text";
    QTest::newRow("alignment out of range")
        << QByteArray(R"([[{a:9},"1"]])") << "row 1, key 1: 'a' is 9; it must lie between 0 and 7";
    QTest::newRow("position beyond any keyboard")
        << QByteArray(R"([["1"],["2",{x:1e9},"3"]])") << "row 2, key 2: 'x' is 1000000000";
    QTest::newRow("a number among the keys") << QByteArray(R"([["1","2"],["3",4]])")
                                             << "row 2, key 2: must be a legend text or an "
                                                "object of properties, not a number";
    QTest::newRow("metadata after the first row")
        << QByteArray(R"([["1"],{name:"late"}])")
        << "row 2: must be a list of keys, not an object (only the first entry may be";
    QTest::newRow("a row that is text")
        << QByteArray(R"([["1"],"2"])") << "row 2: must be a list of keys, not a text";
    QTest::newRow("no keys") << QByteArray("[]") << "the raw data holds no keys";
    // The error points into the text as written (where the parser stopped, just past the bad
    // token), not into the text with quotes added to bare names.
    QTest::newRow("broken JSON") << QByteArray("[[{w:2,h:1},\n\"1\" oops]]")
                                 << "not raw data: line 2, column 6";
    QTest::newRow("not UTF-8") << QByteArray("[[\"\xff\"]]") << "not UTF-8 text (at byte 3)";
}

void TestRawData::badRawDataIsRefusedNamingRowAndKey()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, message);
    try {
        KeysFromRawData(raw);
        QFAIL("the raw data was read");
    } catch (const Exception &e) {
        QVERIFY2(e.Message().contains(message), qPrintable(e.Message()));
    }
}

void TestRawData::relaxedAndStrictFormsReadAlike_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::newRow("strict") << QByteArray(R"([{"name":"n"},[{"w":1.5},"!\n1"],["x:y"]])");
    QTest::newRow("relaxed") << QByteArray(R"([{name:"n"},[{w : 1.5},"!\n1"],["x:y"]])");
    QTest::newRow("as the editor shows it, without the outer brackets")
        << QByteArray("{name:\"n\"},\n[{w:1.5},\"!\\n1\"],\n[\"x:y\"]");
}

void TestRawData::relaxedAndStrictFormsReadAlike()
{
    QFETCH(QByteArray, raw);
    const TRawImport imported = KeysFromRawData(raw);
    QCOMPARE(Describe(imported.Keys),
             (QStringList{"Normal 0,0 12x8 n:1=1 s:!=!", "Normal 0,8 8x8 n:x:y="}));
    QVERIFY(imported.Warnings.first().contains("'n'"));
}

void TestRawData::exportedDataReadsBackAsTheSameKeys_data()
{
    QTest::addColumn<QString>("layout");
    const QString examples = qEnvironmentVariable("OVOLAN_SOURCE_DIR") + "/examples/";
    for (const char *name : {"pc-keyboard.kly", "numpad.kly", "compact-touch.kly", "phone-pad.kly"})
        QTest::newRow(name) << examples + name;
}

// Keys come back in row order, so the comparison is of the sorted keys.
void TestRawData::exportedDataReadsBackAsTheSameKeys()
{
    QFETCH(QString, layout);
    TKeyCollection original;
    original.LoadFromFile(layout);
    const TRawExport exported = RawDataFromKeys(original);
    QJsonParseError error{};
    QVERIFY2(QJsonDocument::fromJson(exported.Bytes, &error).isArray(),
             qPrintable(error.errorString()));

    TKeyCollection back;
    ReplaceKeys(back, KeysFromRawData(exported.Bytes).Keys);
    QStringList expected = Behaviours(original);
    // Backspace keys captioned with an arrow come back with their name: the arrow alone reads as
    // the Left key. That is warned about.
    for (QString &key : expected)
        key.replace(QStringLiteral("[←="), QStringLiteral("[Backspace="));
    // The phone pad's Shift key is labelled "ABC"; it comes back as "Shift".
    for (QString &key : expected)
        if (key.startsWith("Shift"))
            key.replace(QStringLiteral("[ABC="), QStringLiteral("[Shift="));
    QCOMPARE(Joined(Behaviours(back)), Joined(SortedBehaviour(expected)));

    // A second round changes nothing at all.
    QCOMPARE(RawDataFromKeys(back).Bytes, exported.Bytes);
}

void TestRawData::exportWarnsWhereLegendsCannotHoldTheKey()
{
    TKeyCollection keys;
    auto add = [&keys](TKeyType type, int left, const QString &caption, const QString &value) {
        auto *key = new TKey(type);
        key->SetLeft(left);
        key->SetKeyCaption(klNormal, caption);
        key->SetKeyValue(klNormal, value);
        keys.AddKey(key);
    };
    add(ktNormal, 0, "a", "a");
    add(ktNormal, 8, "Tab", "\t"); // types a tab, but the legend names the Tab key
    add(ktShift, 16, "Up", "");    // names the Up key
    add(ktNormal, 24, "e", "€");
    keys.GetItem(3)->SetKeyCaption(klShift, "E");
    const TRawExport exported = RawDataFromKeys(keys);
    QCOMPARE(exported.Bytes, QByteArray("[\n[\"a\",\"Tab\",\"Shift\",\"E\"]\n]\n"));
    QCOMPARE(exported.Warnings.size(), 3);
    QVERIFY(exported.Warnings.at(0).startsWith("key 1: its values (Normal '\t'"));
    QVERIFY(exported.Warnings.at(1).startsWith("key 2: its caption 'Up' is written as 'Shift'"));
    QVERIFY(exported.Warnings.at(2).startsWith("key 3: its values (Normal '€'"));
}

OVOLAN_TEST_MAIN(TestRawData)
#include "tst_rawdata.moc"
