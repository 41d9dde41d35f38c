/*
 * Tests reading and writing Keyboard Layout Editor raw data through KeysFromRawData and
 * RawDataFromKeys. Table rows feed raw text to the importer; the keys that result are flattened by
 * Describe into one-line strings and compared with strings written out by hand, along with
 * fragments of the warnings. Good fragments and example layouts are then exported, imported again
 * and compared by CheckRoundTrip, which skips the keys the exporter's warnings name by index.
 * Malformed input has to throw an Exception whose text contains the expected place and reason.
 * Further tests cover the limit on the number of keys and positions at the ends of the 32-bit
 * range.
 */
#include "Forms.h"
#include "KlyFormat.h"
#include "ModalHelper.h"
#include "RawData.h"
#include "SysUtils.h"

#include <QDir>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

#include <limits>

// Keyboard-layout-editor raw data: the editor's cursor rules place the keys, legends give types,
// captions and values, and what cannot be kept is warned about or refused with the row and key.
// Export writes what import reads back, and says per key what it cannot.
class TestRawData : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name plus _data: the latter fills the table,
    // and the former then runs once for each of its rows. Renaming one without the other breaks
    // the pair.
    void importPlacesAndNamesKeys_data();
    void importPlacesAndNamesKeys();
    void badRawDataIsRefusedNamingRowAndKey_data();
    void badRawDataIsRefusedNamingRowAndKey();
    void relaxedAndStrictFormsReadAlike_data();
    void relaxedAndStrictFormsReadAlike();
    void legendsGoBackWhereTheyCameFrom_data();
    void legendsGoBackWhereTheyCameFrom();
    void examplesReadBackAsTheSameKeysOrSayWhy_data();
    void examplesReadBackAsTheSameKeysOrSayWhy();
    void exportSaysPerKeyWhatLegendsCannotHold();
    void moreKeysThanALayoutHoldsAreRefusedUnbuilt();
    void theKeyLimitIsALayoutFileOfBlankKeys();
    void farPositionsReadBack_data();
    void farPositionsReadBack();
};

namespace {

// Indexed by a key's KeyType, so the order has to follow the key type enumeration. A type inserted
// there without a name here would shift the words in the expected strings below.
const char *const TypeNames[KeyTypeCount] = {
    "Normal", "Shift", "Caps", "Esc",  "AltGr", "Enter", "Tab", "Bksp", "Ins",     "Del",
    "Home",   "End",   "PgUp", "PgDn", "Left",  "Right", "Up",  "Down", "Function"};

// "Normal 0,0 8x8 n:a=a@0 s:A=A@0": caption=value@legend place at each level that has any; the
// font only when it is the symbol font, its colour only when it is not the default, and the
// face colour in brackets when the key has one.
QString Describe(const TKey &key, bool withPlaces = true)
{
    // Position and size are in layout units, 8 to a key unit, so a key 1.5 units wide prints as
    // 12.
    QString text = QStringLiteral("%1 %2,%3 %4x%5")
                       .arg(QLatin1String(TypeNames[key.KeyType]))
                       .arg(key.Left)
                       .arg(key.Top)
                       .arg(key.Width)
                       .arg(key.Height);
    // One letter per level, indexed by the loop below: n for Normal, s for Shift, g for Alt Gr. A
    // further level would need a letter here, or the loop would read past the array.
    const char levels[] = {'n', 's', 'g'};
    for (int level = 0; level < KeyLevelCount; ++level) {
        const QString caption = key.GetKeyCaption(TKeyLevel(level));
        const QString value = key.GetKeyValue(TKeyLevel(level));
        // The three texts go into one arg call, which fills all the markers at once. With chained
        // calls a caption holding something like "%3" would itself be taken for a marker.
        if (!caption.isEmpty() || !value.isEmpty())
            text += QStringLiteral(" %1:%2=%3")
                        .arg(QString(QLatin1Char(levels[level])), caption, value);
        // A negative place means the level has no recorded legend position. The space bar shows
        // this: it has values but no "@" part.
        if (withPlaces && key.LegendPlaces[level] >= 0)
            text += QStringLiteral("@%1").arg(key.LegendPlaces[level]);
    }
    // The other fonts leave no trace in the text, so a difference between two of them has to be
    // caught by the export warnings instead.
    if (key.Font.GetName() == QLatin1String("Wingdings"))
        text += QStringLiteral(" {Wingdings}");
    if (key.Font.GetColor() != clWindowText)
        text += QStringLiteral(" {%1}").arg(ColorToString(key.Font.GetColor()));
    if (key.Color != clNone)
        text += QStringLiteral(" [%1]").arg(ColorToString(key.Color));
    return text;
}

// Keeps the order of the list, so comparing two results also compares key order; callers that
// don't care about order have to match the entries themselves.
QStringList Describe(const TKeyList &keys, bool withPlaces = true)
{
    QStringList result;
    for (const auto &key : keys)
        result << Describe(*key, withPlaces);
    return result;
}

QString Joined(const QStringList &list)
{
    return list.join(QStringLiteral(" | "));
}

// The key indices an export warning names: "key 3: ..." or "keys 0 to 5, 7: ...".
QList<int> NamedKeys(const QString &warning)
{
    // For "keys 0 to 5, 7: ..." the capture is "0 to 5, 7", which splits into "0 to 5" and "7" and
    // yields 0, 1, 2, 3, 4, 5, 7. A warning without such a head captures nothing and gives an
    // empty list.
    QList<int> keys;
    static const QRegularExpression head(QStringLiteral("^keys? ([0-9, to]+):"));
    const QRegularExpressionMatch match = head.match(warning);
    for (const QString &part : match.captured(1).split(QStringLiteral(", "), Qt::SkipEmptyParts)) {
        // A lone number has no " to ", so the first and last of its ends are the same entry and
        // the inner loop runs once.
        const QStringList ends = part.split(QStringLiteral(" to "));
        for (int i = ends.first().toInt(); i <= ends.last().toInt(); ++i)
            keys << i;
    }
    return keys;
}

// Exports `keys`, imports the result and checks that every key comes back as it was, but for
// those the export warned about. Keys made in the editor have no legend places to compare; those
// read back have the ones written.
void CheckRoundTrip(const QStringList &original, const RawExport &exported, bool withPlaces)
{
    // The warnings number keys by their index in the exported collection, so `original` must
    // describe that collection in the same order, or the wrong keys would be skipped.
    QList<int> warned;
    for (const QString &warning : exported.Warnings)
        warned << NamedKeys(warning);
    const RawImport back = KeysFromRawData(exported.Bytes);
    // The count has to match even when keys were warned about: a warning excuses a changed key,
    // not a lost one. A failure here leaves this helper only; the calling test counts as failed
    // but carries on.
    QCOMPARE(back.Keys.size(), size_t(original.size()));
    QStringList returned = Describe(back.Keys, withPlaces);
    for (int i = 0; i < original.size(); ++i) {
        if (warned.contains(i))
            continue;
        // Each match is taken out of the list, so two identical keys need two copies to come back.
        // The order is free because the export may arrange keys by row. Keys skipped above stay in
        // `returned` and show up in the message.
        QVERIFY2(returned.removeOne(original.at(i)),
                 qPrintable(QStringLiteral("key %1 '%2' did not come back from %3; got %4")
                                .arg(i)
                                .arg(original.at(i), QString::fromUtf8(exported.Bytes),
                                     Joined(returned))));
    }
}

} // namespace

// Each row holds raw data, the keys expected from it in Describe's form and order, and a fragment
// of each warning. Sizes in the raw data are key units, those in the expected strings layout
// units: {w:2} becomes a width of 16.
void TestRawData::importPlacesAndNamesKeys_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("warnings"); // a part of each warning, in order

    // "2" starts at 8 and is 16 wide, so "3" starts at 24 with the width back at 8. The height
    // resets as well: 1.5 units make "4" 12 high, and "5" is 8 high again.
    QTest::newRow("cursor advances by the width, which resets to 1")
        << QByteArray(R"([["1",{w:2},"2","3",{h:1.5},"4","5"]])")
        << QStringList{"Normal 0,0 8x8 n:1=1@0", "Normal 8,0 16x8 n:2=2@0",
                       "Normal 24,0 8x8 n:3=3@0", "Normal 32,0 8x12 n:4=4@0",
                       "Normal 40,0 8x8 n:5=5@0"}
        << QStringList{};
    // The third row would start 2 units down; y:0.5 makes that 2.5, which is 20 layout units, and
    // x:0.25 puts the key at 2.
    QTest::newRow("each row starts at the left one unit lower")
        << QByteArray(R"([["1",{w:1.5},"2"],["3"],[{y:0.5,x:0.25},"4"]])")
        << QStringList{"Normal 0,0 8x8 n:1=1@0", "Normal 8,0 12x8 n:2=2@0",
                       "Normal 0,8 8x8 n:3=3@0", "Normal 2,20 8x8 n:4=4@0"}
        << QStringList{};
    // y:0.5 also carries into the next row, which starts one unit below the moved cursor: 0.5 + 1
    // = 1.5 units, or 12. The x offset does not carry, so "4" is back at 0.
    QTest::newRow("x and y move the cursor for the rest of the row")
        << QByteArray(R"([[{x:0.5},"1",{y:0.5},"2","3"],["4"]])")
        << QStringList{"Normal 4,0 8x8 n:1=1@0", "Normal 12,4 8x8 n:2=2@0",
                       "Normal 20,4 8x8 n:3=3@0", "Normal 0,12 8x8 n:4=4@0"}
        << QStringList{};
    // Row 3 gives no origin and so starts again at rx 3, at 24. Row 4 changes rx alone, yet the
    // cursor also returns to ry, still 1, which puts "5" at 0,8 and not below "4".
    QTest::newRow("rx and ry start a cluster there, and its rows start at rx")
        << QByteArray(R"([["1"],[{rx:3,ry:1},"2","3"],["4"],[{rx:0},"5"]])")
        << QStringList{"Normal 0,0 8x8 n:1=1@0", "Normal 24,8 8x8 n:2=2@0",
                       "Normal 32,8 8x8 n:3=3@0", "Normal 24,16 8x8 n:4=4@0",
                       "Normal 0,8 8x8 n:5=5@0"}
        << QStringList{};
    // The origin still moves the cursor by one unit, but no warning about standing upright may
    // appear.
    QTest::newRow("a rotation of 0 is no rotation")
        << QByteArray(R"([[{r:0,rx:1},"1"]])") << QStringList{"Normal 8,0 8x8 n:1=1@0"}
        << QStringList{};

    // Rotated keys stand upright; a cluster keeps its shape and its centre goes where the
    // rotation puts it. Worked by hand: the pair's centre (3, 1.5) turned 15 degrees about
    // (2, 1) lies at (2.837, 1.742), a move of (-1.31, 1.93) layout units, rounded to (-1, 2).
    QTest::newRow("a rotated pair")
        << QByteArray(R"([[{r:15,rx:2,ry:1},"A","B"]])")
        << QStringList{"Normal 15,10 8x8 n:a=a@0 s:A=A@0", "Normal 23,10 8x8 n:b=b@0 s:B=B@0"}
        << QStringList{"row 1, key 1: 2 keys turned by 15 degrees about (2, 1) stand upright, "
                       "moved by (-0.125, 0.25) so that their centre lies where the rotation "
                       "puts it"};
    // The block's centre (2, 2) turned 30 degrees about (1, 1) lies at (1.366, 2.366).
    QTest::newRow("a rotated cluster over two rows keeps its shape")
        << QByteArray(R"([[{r:30,rx:1,ry:1},"A","B"],["C","D"]])")
        << QStringList{"Normal 3,11 8x8 n:a=a@0 s:A=A@0", "Normal 11,11 8x8 n:b=b@0 s:B=B@0",
                       "Normal 3,19 8x8 n:c=c@0 s:C=C@0", "Normal 11,19 8x8 n:d=d@0 s:D=D@0"}
        << QStringList{"row 1, key 1: 4 keys turned by 30 degrees about (1, 1) stand upright, "
                       "moved by (-0.625, 0.375)"};
    // Turned upright about its centre, the wide key standing on end reaches into X's square,
    // which the turned key only touched.
    QTest::newRow("overlaps that standing upright makes are named")
        << QByteArray(R"([[{x:1,y:1},"X"],[{r:90,rx:1,ry:0,w:2},"L"]])")
        << QStringList{"Normal 8,8 8x8 n:x=x@0 s:X=X@0", "Normal -4,4 16x8 n:l=l@0 s:L=L@0"}
        << QStringList{"row 2, key 1: the key turned by 90 degrees about (1, 0) stands upright, "
                       "moved by (-1.5, 0.5) so that its centre lies where the rotation puts it; "
                       "upright, keys overlap that did not as turned: row 2, key 1 with row 1, "
                       "key 1"};

    QTest::newRow("alignment 4: top legend Shift, bottom Normal, bottom right Alt Gr")
        << QByteArray(R"([["!\n1","E\n\n\n€","&lt;\n,"]])")
        << QStringList{"Normal 0,0 8x8 n:1=1@6 s:!=!@0", "Normal 8,0 8x8 n:e=e@0 s:E=E@0 g:€=€@8",
                       "Normal 16,0 8x8 n:,=,@6 s:<=<@0"}
        << QStringList{};
    // Bit 0 centres across, bit 1 down, bit 2 the front legends; centred lines leave the
    // second line no place.
    const char *const alignments[8][2] = {
        {"Normal 0,0 8x8 n:1=1@6 s:!=!@0", "the legend 'F' at the front left"},
        {"Normal 0,0 8x8 n:1=1@7 s:!=!@1", "the legend 'F' at the front left"},
        {"Normal 0,0 8x8 n:!=!@3", "the legend '1' (line 2), which has no place at alignment 2; "
                                   "the legend 'F' at the front left"},
        {"Normal 0,0 8x8 n:!=!@4", "the legend '1' (line 2), which has no place at alignment 3; "
                                   "the legend 'F' at the front left"},
        {"Normal 0,0 8x8 n:1=1@6 s:!=!@0", "the legend 'F' at the front centre"},
        {"Normal 0,0 8x8 n:1=1@7 s:!=!@1", "the legend 'F' at the front centre"},
        {"Normal 0,0 8x8 n:!=!@3", "the legend '1' (line 2), which has no place at alignment 6; "
                                   "the legend 'F' at the front centre"},
        {"Normal 0,0 8x8 n:!=!@4", "the legend '1' (line 2), which has no place at alignment 7; "
                                   "the legend 'F' at the front centre"},
    };
    // The table above is indexed by the alignment itself. Alignment 6, for example, has bits 1 and
    // 2 set: "!" lands at place 3 and, with no second line, becomes Normal, "1" is left out, and F
    // is named as front centre. The doubled backslashes leave \n escapes for the JSON reader to
    // decode.
    for (int a = 0; a < 8; ++a)
        QTest::addRow("alignment %d", a)
            << QStringLiteral("[[{a:%1},\"!\\n1\\n\\n\\nF\"]]").arg(a).toUtf8()
            << QStringList{alignments[a][0]}
            << QStringList{QStringLiteral("row 1, key 1: left out: ") + alignments[a][1]};
    // a:7 is given once, in row 1, yet "!" in row 2 also lands at place 4 and "1" is dropped, as
    // in the table for alignment 7.
    QTest::newRow("alignment carries to later rows")
        << QByteArray(R"([[{a:7},"Q"],["!\n1"]])")
        << QStringList{"Normal 0,0 8x8 n:q=q@4 s:Q=Q@4", "Normal 0,8 8x8 n:!=!@4"}
        << QStringList{"row 2, key 1: left out: the legend '1' (line 2), which has no place at "
                       "alignment 7"};
    // The fifth line is the front legend. With Q on top it is only reported; where the four lines
    // before it are empty, it becomes the Normal caption at place 10.
    QTest::newRow("front legends: left out beside a top legend, read where they stand alone")
        << QByteArray(R"([["Q\n\n\n\nvol+","\n\n\n\n5"]])")
        << QStringList{"Normal 0,0 8x8 n:q=q@0 s:Q=Q@0", "Normal 8,0 8x8 n:5=5@10"}
        << QStringList{"row 1, key 1: left out: the legend 'vol+' at the front centre"};

    // Only the capital gives two levels, and both record place 0 because they come from one
    // legend. A small letter, ß or a digit fills Normal alone.
    QTest::newRow("a capital letter types lower case, upper case at Shift")
        << QByteArray(R"([["Q","q","ß","1"]])")
        << QStringList{"Normal 0,0 8x8 n:q=q@0 s:Q=Q@0", "Normal 8,0 8x8 n:q=q@0",
                       "Normal 16,0 8x8 n:ß=ß@0", "Normal 24,0 8x8 n:1=1@0"}
        << QStringList{};
    // Unlike a lone "J", both letters are written out, so Normal records place 6 and Shift place
    // 0. Folding them into one legend would lose the lower one on export.
    QTest::newRow("a capital over its small letter: each where it stands")
        << QByteArray(R"([["J\nj"]])") << QStringList{"Normal 0,0 8x8 n:j=j@6 s:J=J@0"}
        << QStringList{};
    // The character is found on either line: "2" below at place 6, "7" on top at place 0. The name
    // goes to Shift with the same value, so the Shift level still types the character.
    QTest::newRow("a name over a character: the character is typed, the name shown at Shift")
        << QByteArray(R"([["ABC\n2","7\nHome"]])")
        << QStringList{"Normal 0,0 8x8 n:2=2@6 s:ABC=2@0", "Normal 8,0 8x8 n:7=7@0 s:Home=7@6"}
        << QStringList{};
    // Two lines that together make a name are joined with a blank, "Num Lock", and recorded at the
    // place of the first line. The keys are kept with an empty value, each with its own warning.
    QTest::newRow("names of no special key keep the caption without a value")
        << QByteArray(R"([["Ctrl","Num\nLock","F13"]])")
        << QStringList{"Normal 0,0 8x8 n:Ctrl=@0", "Normal 8,0 8x8 n:Num Lock=@0",
                       "Normal 16,0 8x8 n:F13=@0"}
        << QStringList{"row 1, key 1: 'Ctrl' is no character", "row 1, key 2: 'Num Lock'",
                       "row 1, key 3: 'F13'"};
    // 6.25 units are 50 layout units. The space bar has empty captions and a blank as the value of
    // both levels, so the two blanks before "s:" are the value and the separator, and the last
    // blank in the string belongs to the expectation.
    QTest::newRow("a wide blank key is the space bar; a narrow one is warned about")
        << QByteArray(R"([[{w:6.25},"",""]])")
        << QStringList{"Normal 0,0 50x8 n:=  s:= ", "Normal 50,0 8x8"}
        << QStringList{"row 1, key 2: has no legend"};

    // The keys with a type of their own get no value; function keys do, and it is in capitals even
    // where the caption is not: "f12" keeps its caption but has the value F12.
    QTest::newRow("special legends give the key type")
        << QByteArray(R"([["Shift","Caps\nLock","Esc","AltGr","Tab","Backspace","Ins",)"
                      R"("Delete","Home","End","F5","f12"]])")
        << QStringList{"Shift 0,0 8x8 n:Shift=@0",    "Caps 8,0 8x8 n:Caps Lock=@0",
                       "Esc 16,0 8x8 n:Esc=@0",       "AltGr 24,0 8x8 n:AltGr=@0",
                       "Tab 32,0 8x8 n:Tab=@0",       "Bksp 40,0 8x8 n:Backspace=@0",
                       "Ins 48,0 8x8 n:Ins=@0",       "Del 56,0 8x8 n:Delete=@0",
                       "Home 64,0 8x8 n:Home=@0",     "End 72,0 8x8 n:End=@0",
                       "Function 80,0 8x8 n:F5=F5@0", "Function 88,0 8x8 n:f12=F12@0"}
        << QStringList{};
    // An arrow is recognised by its name, its character or its HTML entity. The caption becomes a
    // single code meant for Wingdings, so code and font have to go together: under a text font it
    // would show as an accented letter. Shift with its arrow keeps both legends as text.
    QTest::newRow("Enter, paging and arrows get the symbol font's codes")
        << QByteArray(R"([["Return","PgUp","Page\nDown","←","Up","&rarr;","↓","⇧\nShift"]])")
        << QStringList{"Enter 0,0 8x8 n:\u00c3=@0 {Wingdings}",
                       "PgUp 8,0 8x8 n:\u00f1=@0 {Wingdings}",
                       "PgDn 16,0 8x8 n:\u00f2=@0 {Wingdings}",
                       "Left 24,0 8x8 n:\u00df=@0 {Wingdings}",
                       "Up 32,0 8x8 n:\u00e1=@0 {Wingdings}",
                       "Right 40,0 8x8 n:\u00e0=@0 {Wingdings}",
                       "Down 48,0 8x8 n:\u00e2=@0 {Wingdings}",
                       "Shift 56,0 8x8 n:⇧ Shift=@0"}
        << QStringList{};
    // <br> breaks a line inside one legend, whereas \n starts the next legend line, so
    // "Caps<br>Lock" keeps a line break in its caption and is still recognised as Caps. Entities
    // may not be decoded before tags are dropped: "&lt;b&gt;" has to end up as the visible text
    // <b>, not vanish as markup.
    QTest::newRow("entities of the whole HTML set, line breaks, and other tags dropped")
        << QByteArray(R"([["&dArr;","&bsol;\n|","Caps<br>Lock","<i class='kb kb-Play'></i>",)"
                      R"("Num<BR/>Lock","&amp;","&lt;b&gt;"]])")
        << QStringList{"Normal 0,0 8x8 n:⇓=⇓@0",         "Normal 8,0 8x8 n:|=|@6 s:\\=\\@0",
                       "Caps 16,0 8x8 n:Caps\nLock=@0",  "Normal 24,0 8x8",
                       "Normal 32,0 8x8 n:Num\nLock=@0", "Normal 40,0 8x8 n:&=&@0",
                       "Normal 48,0 8x8 n:<b>=@0"}
        << QStringList{"row 1, key 4: has no legend",
                       "row 1, key 4: left out: the markup <i> in the legend '<i class='kb "
                       "kb-Play'></i>'",
                       "row 1, key 5: 'Num\nLock' is no character", "row 1, key 7: '<b>' is no"};
    // For these elements the text between the tags goes too, not just the tags. What is left is a
    // single capital, so each key still gets its two levels.
    QTest::newRow("text a browser never shows is no caption")
        << QByteArray(R"([["<script>x</script>A<style>b{}</style>","<title>T</title>B",)"
                      R"("<noscript>N</noscript>C<template>t</template>"]])")
        << QStringList{"Normal 0,0 8x8 n:a=a@0 s:A=A@0", "Normal 8,0 8x8 n:b=b@0 s:B=B@0",
                       "Normal 16,0 8x8 n:c=c@0 s:C=C@0"}
        << QStringList{"row 1, key 1: left out: the markup <script>, <style>",
                       "row 1, key 2: left out: the markup <title>",
                       "row 1, key 3: left out: the markup <noscript>, <template>"};
    QTest::newRow("a legend of white space only is no legend")
        << QByteArray(R"([["<i></i> <i></i>\n⇧"," ","\n\n\n\n<br>"]])")
        << QStringList{"Shift 0,0 8x8 n:⇧=@6", "Normal 8,0 8x8", "Normal 16,0 8x8"}
        << QStringList{"row 1, key 1: left out: the markup <i>", "row 1, key 2: has no legend",
                       "row 1, key 3: has no legend"};

    // A second rectangle that equals the first adds no shape, so neither key may bring a warning,
    // whether w2 is written out or absent.
    QTest::newRow("w2 and h2 default to the key's own size")
        << QByteArray(R"([[{w:1.5,w2:1.5},"1",{w:2,h:2},"2"]])")
        << QStringList{"Normal 0,0 12x8 n:1=1@0", "Normal 12,0 16x16 n:2=2@0"} << QStringList{};
    // The next key starts at 12, which is 2 + 10: the cursor advances by the first rectangle's
    // width (1.25 units), not by w2.
    QTest::newRow("ISO Enter: the second rectangle is left out, for that key only")
        << QByteArray(R"([[{x:0.25,w:1.25,h:2,w2:1.5,h2:1,x2:-0.25},"Enter","1"]])")
        << QStringList{"Enter 2,0 10x16 n:\u00c3=@0 {Wingdings}", "Normal 12,0 8x8 n:1=1@0"}
        << QStringList{"row 1, key 1: left out: its second rectangle (x2, y2, w2, h2, l), as "
                       "stepped and L-shaped keys have; only the first, 1.25 by 2 units, is kept"};
    // Here w2 differs from w, 1.75 against 1.25, so unlike the case where they are equal there is
    // a warning. "A" again follows the first rectangle, at 10.
    QTest::newRow("stepped Caps Lock")
        << QByteArray(R"([[{w:1.25,w2:1.75,l:true},"Caps Lock","A"]])")
        << QStringList{"Caps 0,0 10x8 n:Caps Lock=@0", "Normal 10,0 8x8 n:a=a@0 s:A=A@0"}
        << QStringList{"row 1, key 1: left out: its second rectangle"};
    // 0.3 units are 2.4 layout units, rounded to 2. The cursor itself keeps the exact value: the
    // second key is reported at 1.3, not 1.25, so rounding errors do not add up along a row.
    QTest::newRow("positions and sizes off the 1/8 key grid are rounded")
        << QByteArray(R"([[{x:0.3},"1",{w:1.3},"2"]])")
        << QStringList{"Normal 2,0 8x8 n:1=1@0", "Normal 10,0 10x8 n:2=2@0"}
        << QStringList{"row 1, key 1: its left edge 0.3 is not on the grid of 1/8 key; rounded "
                       "to 0.25",
                       "row 1, key 2: its left edge 1.3 is not on the grid",
                       "row 1, key 2: its width 1.3 is not on the grid of 1/8 key; rounded to "
                       "1.25"};
    // The decal makes no key but still takes up its place, so "2" starts at 16. Decal and nub hold
    // for one key, while ghosting lasts until g:false. f and p stand in row 1 and sm in row 2, yet
    // they share one warning, which comes last.
    QTest::newRow("metadata, decals, ghosts and the keycaps' style, each said once")
        << QByteArray(R"([{name:"Tiny"},[{c:"#cccccc",p:"DSA",f:3},"1",{d:true},"label",)"
                      R"({g:true,n:true},"2",{g:false},"3"],[{sm:"cherry"},"4"]])")
        << QStringList{"Normal 0,0 8x8 n:1=1@0", "Normal 16,0 8x8 n:2=2@0",
                       "Normal 24,0 8x8 n:3=3@0", "Normal 0,8 8x8 n:4=4@0"}
        << QStringList{"the metadata of 'Tiny' was not imported", "row 1, key 2: is a decal",
                       "row 1, key 3: left out: its ghosting (g); it is an ordinary key here; its "
                       "homing nub (n)",
                       "the keycaps' profile, legend sizes and switches (f, p, sm) were not "
                       "imported"};
    // Black legends and #cccccc faces, in either letter case, mean the defaults, so key 2 prints
    // neither colour. An invalid colour gives the default and does not keep the one before:
    // "mauve" follows #1e90ff, but key 5 has no face colour.
    QTest::newRow("legend and key colours become the font and face colours")
        << QByteArray(R"([[{t:"#ff0000",c:"#ffffff"},"1",{t:"#000000\n#00ff00",c:"#CCCCCC"},)"
                      R"("2",{t:"bogus"},"3",{t:"#000000",c:"#1e90ff"},"4",{c:"mauve"},"5"]])")
        << QStringList{"Normal 0,0 8x8 n:1=1@0 {clRed} [clWhite]", "Normal 8,0 8x8 n:2=2@0",
                       "Normal 16,0 8x8 n:3=3@0", "Normal 24,0 8x8 n:4=4@0 [#1e90ff]",
                       "Normal 32,0 8x8 n:5=5@0"}
        << QStringList{"row 1, key 2: left out: the legend colours #00ff00 (t) after the first, "
                       "#000000, which its font takes",
                       "row 1, key 3: left out: the legend colour 'bogus' (t), which is no colour",
                       "row 1, key 5: left out: the key colour 'mauve' (c), which is no colour"};
}

// Each fragment is also exported and read back: the same keys return, but for those the export
// names in a warning.
void TestRawData::importPlacesAndNamesKeys()
{
    // The first half checks the import against the table, the second sends the same fragment
    // through an export and back.
    QFETCH(QByteArray, raw);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, warnings);
    const RawImport imported = KeysFromRawData(raw);
    QCOMPARE(Describe(imported.Keys), keys);
    // The counts are checked first, since the loop below indexes the import's warnings by the
    // expected ones. On a mismatch the macro leaves the test here.
    QVERIFY2(imported.Warnings.size() == warnings.size(), qPrintable(Joined(imported.Warnings)));
    for (int i = 0; i < warnings.size(); ++i)
        QVERIFY2(imported.Warnings.at(i).contains(warnings.at(i)),
                 qPrintable(Joined(imported.Warnings)));

    TKeyCollection collection;
    // The fragment is imported a second time because `imported` is const and its keys sit in
    // unique_ptrs, which can be neither copied nor moved out of it.
    collection.ReplaceKeys(KeysFromRawData(raw).Keys);
    CheckRoundTrip(keys, RawDataFromKeys(collection), true);
}

// Each row pairs raw data with a part of the message expected. Keys are counted from 1 within
// their row, and properties are blamed on the key that follows them.
void TestRawData::badRawDataIsRefusedNamingRowAndKey_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("message"); // a part of it

    QTest::newRow("rotation after the row's first key")
        << QByteArray(R"([["1"],["2",{r:15,rx:1},"3"]])")
        << "row 2, key 2: 'r' may only stand before the row's first key";
    // The first ry is in its proper place, ahead of the row's first key; the second one causes the
    // refusal, so the message has to name key 2.
    QTest::newRow("a rotation origin after the row's first key")
        << QByteArray(R"([[{ry:1},"1",{ry:2},"2"]])")
        << "row 1, key 2: 'ry' may only stand before the row's first key";
    QTest::newRow("wider than 10 units")
        << QByteArray(R"([["1",{w:10.5},"2"]])")
        << "row 1, key 2: 'w' is 10.5 key units; a key is at most 10 units (80 layout units) wide";
    QTest::newRow("negative height") << QByteArray(R"([[{h:-1},"1"]])")
                                     << "row 1, key 1: 'h' is -1; it must lie between 0 and 10";
    QTest::newRow("size given as text") << QByteArray(R"([["1"],[{w:"2"},"1"]])")
                                        << "row 2, key 1: 'w' must be a number, not a text";
    QTest::newRow("colour given as a number")
        << QByteArray(R"([[{c:1},"1"]])") << "row 1, key 1: 'c' must be a text, not a number";
    QTest::newRow("alignment out of range")
        << QByteArray(R"([[{a:9},"1"]])") << "row 1, key 1: 'a' is 9; it must lie between 0 and 7";
    // The message has to show the number in full, as 1000000000, not in exponent form.
    QTest::newRow("position beyond any keyboard")
        << QByteArray(R"([["1"],["2",{x:1e9},"3"]])") << "row 2, key 2: 'x' is 1000000000";
    // Each step is in range; the sum along the row is not.
    QTest::newRow("positions that add up past the layout's range")
        << QByteArray(R"([[{x:200000000},"a",{x:200000000},"b"]])")
        << "row 1, key 2: its left edge 400000001 lies outside what a layout holds "
           "(-268435456 to 268435455.875 key units)";
    // The key starts in range, at -250000000 + 500000000 = 250000000 units. Half a turn about
    // -250000000 takes it to about -750000000, below the lowest position, so the range has to be
    // checked again after turning.
    QTest::newRow("a rotation that puts a key past the layout's range")
        << QByteArray(R"([[{r:180,rx:-250000000,x:500000000},"a"]])")
        << "row 1, key 1: where its rotation puts it lies outside what a layout holds";
    // The tags alone leave no text, so it is their number that gets the legend refused, instead of
    // the key being imported as blank.
    QTest::newRow("a legend of more tags than any legend holds")
        << "[[\"1\",\"" + QByteArray("<div>").repeated(300) + "\"]]"
        << "row 1, key 2: its legend on line 1 holds 300 tags; a legend holds at most 256";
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
    // Bytes are counted from 0: two brackets and a quote come before the bad one.
    QTest::newRow("not UTF-8") << QByteArray("[[\"\xff\"]]") << "not UTF-8 text (at byte 3)";
    QTest::newRow("half a surrogate pair in a legend")
        << QByteArray(R"([["a"],["b","x\ud800"]])")
        << "row 2, entry 2: a text holds half of a surrogate pair, \\ud800, as character 2";
    // Entries count property objects as well as legends, unlike the key numbers in other messages,
    // so the object ahead of "a" is entry 1.
    QTest::newRow("half a surrogate pair in a property")
        << QByteArray(R"([[{"t":"\udc00"},"a"]])") << "row 1, entry 1: a text holds half";
    QTest::newRow("a property given twice")
        << QByteArray(R"([["a"],[{x:1,x:5},"b"]])") << "row 2, entry 1: 'x' is given twice";
    // Metadata belongs to no row, so the message names it in words instead of giving a row and
    // entry.
    QTest::newRow("metadata given twice")
        << QByteArray(R"([{name:"a",name:"b"},["a"]])") << "the layout's metadata: 'name' is";
}

void TestRawData::badRawDataIsRefusedNamingRowAndKey()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, message);
    try {
        // The result is dropped because only the throw matters. Exceptions of types not derived
        // from Exception are not caught here.
        KeysFromRawData(raw);
        QFAIL("the raw data was read");
    } catch (const Exception &e) {
        QVERIFY2(e.Message().contains(message), qPrintable(e.Message()));
    }
}

void TestRawData::moreKeysThanALayoutHoldsAreRefusedUnbuilt()
{
    // Four million blank keys in 12 MB: refused before any key is made, not after gigabytes.
    const QByteArray row = "[" + QByteArray("\"\",").repeated(999) + "\"\"]";
    // 999 legends with a comma plus a last one make 1000 per row, and 4000 rows make the 4000000
    // in the message, at about 3 bytes a key.
    const QByteArray raw = "[" + QList<QByteArray>(4000, row).join(",") + "]";
    try {
        KeysFromRawData(raw);
        QFAIL("the raw data was read");
    } catch (const Exception &e) {
        // The limit itself is left open by checking the message on both sides of it, so this test
        // need not change when the limit does. The file size is 64 MiB, 64 * 1024 * 1024 bytes.
        QVERIFY2(e.Message().startsWith("it holds 4000000 keys, more than the ") &&
                     e.Message().endsWith(" a layout file of at most 67108864 bytes can hold"),
                 qPrintable(e.Message()));
    }
}

void TestRawData::theKeyLimitIsALayoutFileOfBlankKeys()
{
    // Tests the limit from both sides: one legend more is refused on import, and a collection of
    // exactly this many blank keys fits a layout file while one more does not.
    const qsizetype most = MostKeysInALayout();
    // One legend past the limit is refused before any key is made.
    const QByteArray past = "[[" + QByteArray(R"("",)").repeated(most) + R"(""]])";
    try {
        KeysFromRawData(past);
        QFAIL("one key more than a layout holds was read");
    } catch (const Exception &e) {
        // `past` repeats the blank legend `most` times and closes with one more, hence most + 1.
        // The whole message is compared here, with both numbers.
        QCOMPARE(e.Message(), QStringLiteral("it holds %1 keys, more than the %2 a layout file "
                                             "of at most %3 bytes can hold")
                                  .arg(most + 1)
                                  .arg(most)
                                  .arg(MaxLayoutFileSize));
    }
    // The smallest key an import makes, a blank one stepped back over the one before, is a key
    // as made; as many of those as the limit allows save, with less room left than one more
    // would take. Importing all of them takes seconds, half a minute under the sanitizers.
    const RawImport imported = KeysFromRawData(R"([["",{x:-1},""]])");
    // After the first key the cursor is at 1; x:-1 takes it back to 0, so both keys have the
    // position of a new key.
    QCOMPARE(imported.Keys.size(), size_t(2));
    // Ties the import to the rest of the test: since an imported blank key equals TKey(), the keys
    // below can be made directly, without importing millions.
    for (const auto &key : imported.Keys)
        QVERIFY(key->SameFields(TKey()));
    TKeyList blanks;
    blanks.reserve(size_t(most + 1));
    for (qsizetype i = 0; i < most + 1; ++i)
        blanks.push_back(std::make_unique<TKey>());
    // The last key is moved out and its empty slot popped, which leaves exactly `most` keys in the
    // list. The spare is added later to go one past the limit.
    std::unique_ptr<TKey> oneMore = std::move(blanks.back());
    blanks.pop_back();
    TKeyCollection keys;
    keys.ReplaceKeys(std::move(blanks));
    const qsizetype saved = LayoutToBytes(keys).size();
    QVERIFY2(saved <= MaxLayoutFileSize, qPrintable(QString::number(saved)));
    // release() gives up the pointer, since AddKey is handed a raw one; the unique_ptr would
    // otherwise delete the key while the collection still refers to it.
    keys.AddKey(oneMore.release());
    const qsizetype savedWithOneMore = LayoutToBytes(keys).size();
    // Without this second check a limit set far too low would pass as well. Together the two show
    // that it is the highest count of blank keys that fits.
    QVERIFY2(savedWithOneMore > MaxLayoutFileSize, qPrintable(QString::number(savedWithOneMore)));
}

// The same layout in three notations. The legend "x:y" looks like a bare name before a colon, so
// it shows that names are quoted only outside strings; the relaxed form also has a blank between
// name and colon.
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
    const RawImport imported = KeysFromRawData(raw);
    // 1.5 units give the width of 12. "x:y" is longer than one character and names no special key,
    // so its value stays empty.
    QCOMPARE(Describe(imported.Keys),
             (QStringList{"Normal 0,0 12x8 n:1=1@6 s:!=!@0", "Normal 0,8 8x8 n:x:y=@0"}));
    QVERIFY(imported.Warnings.first().contains("'n'"));
}

// The expected text leaves out the outer brackets and their line breaks, which the test adds.
// Property names come back in quotes even where the input left them bare.
void TestRawData::legendsGoBackWhereTheyCameFrom_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("exported");

    QTest::newRow("a character over a name")
        << QByteArray(R"([["7\nHome"]])") << QByteArray(R"(["7\nHome"])");
    // Alignments 3 and 7 both put a lone legend at place 4, so the key alone cannot tell which was
    // used; the export settles on 7.
    QTest::newRow("a centred letter")
        << QByteArray(R"([[{a:7},"Q"]])") << QByteArray(R"([{"a":7},"Q"])");
    // The pair sits at places 1 and 7, which alignments 1 and 5 share. The export writes 5, the
    // one that also centres front legends.
    QTest::newRow("a pair centred across")
        << QByteArray(R"([[{a:5},"!\n1"]])") << QByteArray(R"([{"a":5},"!\n1"])");
    QTest::newRow("a front legend alone")
        << QByteArray(R"([["\n\n\n\n5"]])") << QByteArray(R"(["\n\n\n\n5"])");
    // The export has to undo the decoding: < becomes &lt; again, and a line break inside a caption
    // becomes <br>. Written as \n it would split the caption into two legends.
    QTest::newRow("Alt Gr, markup characters and a line break")
        << QByteArray(R"([["E\n\n\n€","&lt;\n,","Caps<br>Lock"]])")
        << QByteArray(R"(["E\n\n\n€","&lt;\n,","Caps<br>Lock"])");
    // "2" and "3" are red without saying so, as a colour holds until it is changed, even into the
    // next row. Going back to the default therefore takes an explicit #000000.
    QTest::newRow("legend colours, carried on and back to the default")
        << QByteArray(R"([[{t:"#ff0000"},"1","2"],["3",{t:"#000000"},"4"]])")
        << QByteArray("[{\"t\":\"#ff0000\"},\"1\",\"2\"],\n[\"3\",{\"t\":\"#000000\"},\"4\"]");
    // #cccccc is how a key without a face colour is written once another colour is in force;
    // leaving it out would turn "4" orange.
    QTest::newRow("key colours, carried on and back to the default")
        << QByteArray(R"([[{c:"#ff8000"},"1","2"],["3",{c:"#cccccc",t:"#ffffff"},"4"]])")
        << QByteArray("[{\"c\":\"#ff8000\"},\"1\",\"2\"],\n[\"3\",{\"c\":\"#cccccc\","
                      "\"t\":\"#ffffff\"},\"4\"]");
}

void TestRawData::legendsGoBackWhereTheyCameFrom()
{
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, exported);
    TKeyCollection keys;
    keys.ReplaceKeys(KeysFromRawData(raw).Keys);
    const RawExport result = RawDataFromKeys(keys);
    // The bytes are compared, not the keys, so this also pins the layout of the output: one row
    // per line and a line break at the end.
    QCOMPARE(result.Bytes, "[\n" + exported + "\n]\n");
    QCOMPARE(result.Warnings, QStringList());
}

void TestRawData::examplesReadBackAsTheSameKeysOrSayWhy_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QStringList>("warnings"); // a part of each, in order
    const QString examples = qEnvironmentVariable("OVOLAN_SOURCE_DIR") + "/examples/";
    QTest::newRow("pc-keyboard") << examples + "pc-keyboard.kly" << QStringList{};
    // Backspace keys captioned with an arrow come back with their name: the arrow alone reads
    // as the Left key.
    QTest::newRow("numpad") << examples + "numpad.kly"
                            << QStringList{"key 11: raw data holds legends only, so it leaves "
                                           "out the Normal caption '←' (it reads back as "
                                           "'Backspace')"};
    // Keys alike in font share one warning, given as a range; the one using the symbol font gets
    // its own. As the warnings name keys 0 to 41, the round trip skips those, and only the key
    // count and the comparison of the second export cover them.
    QTest::newRow("compact-touch")
        << examples + "compact-touch.kly"
        << QStringList{"key 37: raw data holds legends only, so it leaves out the Normal caption "
                       "'←'",
                       "keys 0 to 40: raw data has no place for the font 'DejaVu Sans' of 16 "
                       "pixels (it reads back as 'MS Sans Serif' of 11 pixels)",
                       "key 41: raw data has no place for the font 'Wingdings' of 16 pixels (it "
                       "reads back as 'Wingdings' of 11 pixels)"};
    // The phone pad's "1" types 1 at Shift without a caption there, and its Shift key is
    // labelled "ABC".
    QTest::newRow("phone-pad")
        << examples + "phone-pad.kly"
        << QStringList{"key 0: raw data holds legends only, so it leaves out the Shift value '1' "
                       "(it reads back as '')",
                       "key 12: raw data holds legends only, so it leaves out the Normal caption "
                       "'←'",
                       "key 13: raw data holds legends only, so it leaves out the Normal caption "
                       "'ABC' (it reads back as 'Shift')",
                       "keys 0 to 13: raw data has no place for the font 'DejaVu Sans' of 18",
                       "key 14: raw data has no place for the font 'Wingdings' of 18"};
}

// Keys come back in row order, so the comparison is of the keys as a multiset.
void TestRawData::examplesReadBackAsTheSameKeysOrSayWhy()
{
    QFETCH(QString, layout);
    QFETCH(QStringList, warnings);
    TKeyCollection original;
    original.LoadFromFile(layout);
    const RawExport exported = RawDataFromKeys(original);
    QJsonParseError error{};
    // Qt's parser takes strict JSON only. The importer also accepts bare names and missing
    // brackets, so reading the export back would not show that it had slipped into the relaxed
    // form.
    QVERIFY2(QJsonDocument::fromJson(exported.Bytes, &error).isArray(),
             qPrintable(error.errorString()));
    QVERIFY2(exported.Warnings.size() == warnings.size(), qPrintable(Joined(exported.Warnings)));
    for (int i = 0; i < warnings.size(); ++i)
        QVERIFY2(exported.Warnings.at(i).startsWith(warnings.at(i)),
                 qPrintable(Joined(exported.Warnings)));

    // Described by collection index, the numbering the warnings use, and without legend places,
    // which the keys read back have but the originals may lack.
    QStringList described;
    for (int i = 0; i < original.GetCount(); ++i)
        described << Describe(*original.GetItem(i), false);
    CheckRoundTrip(described, exported, false);

    // A second round changes nothing at all.
    TKeyCollection back;
    // Whatever raw data cannot hold was lost in the first export, and the keys now stand in the
    // order they were written, so exporting them again has to give the same bytes.
    back.ReplaceKeys(KeysFromRawData(exported.Bytes).Keys);
    QCOMPARE(RawDataFromKeys(back).Bytes, exported.Bytes);
}

void TestRawData::exportSaysPerKeyWhatLegendsCannotHold()
{
    TKeyCollection keys;
    // Places each key right after the one before, so no x or y needs writing and a key's index is
    // also its position in the row. The pointer is returned so that a caller can change the key
    // after it was added.
    auto add = [&keys](TKeyType type, const QString &caption, const QString &value) {
        auto *key = new TKey(type);
        key->SetLeft(keys.GetCount() * 8);
        key->SetKeyCaption(klNormal, caption);
        key->SetKeyValue(klNormal, value);
        keys.AddKey(key);
        return key;
    };
    // The control: a key that legends hold in full, so the warnings below must start at key 1.
    add(ktNormal, "a", "a");
    add(ktNormal, "Tab", "\t"); // types a tab, but the legend names the Tab key
    add(ktShift, "Up", "");     // names the Up key
    // Only one letter is written, the capital E, and it reads back as e and E with those as
    // values. So both levels differ: Normal typed €, and Shift had a caption but no value.
    add(ktNormal, "e", "€")->SetKeyCaption(klShift, "E");
    add(ktNormal, "", " ")->SetKeyValue(klShift, " "); // blank, but too narrow for a space bar
    // clBlack is a different colour value from the default clWindowText, but both are written as
    // the default legend colour, so the key reads back with clWindowText.
    add(ktNormal, "b", "b")->Font.SetColor(clBlack);
    add(ktNormal, "c", "c")->Color = StringToColor("#cccccc"); // the editor's default face
    // Two losses on one key, which have to be joined in a single warning.
    TKey *held = add(ktNormal, "d", "d");
    held->SetAlternates(klShift, {"Ð", "Ď"});
    held->Repeat = krRepeat;
    const RawExport exported = RawDataFromKeys(keys);
    // One row without any property object: the colours of keys 5 and 6 are not written at all. Key
    // 2 is written as "Shift", by its type; its caption "Up" would have read back as the Up key.
    QCOMPARE(exported.Bytes,
             QByteArray("[\n[\"a\",\"Tab\",\"Shift\",\"E\",\"\",\"b\",\"c\",\"d\"]\n]\n"));
    const QString leaves = QStringLiteral(": raw data holds legends only, so it leaves out ");
    // One warning per key, in key order, with the losses joined by semicolons. The text in
    // brackets says what the reader will get instead.
    QCOMPARE(exported.Warnings,
             (QStringList{"key 1" + leaves +
                              "its kind: it reads back as a special key; the Normal value '\t' "
                              "(it reads back as '')",
                          "key 2" + leaves + "the Normal caption 'Up' (it reads back as 'Shift')",
                          "key 3" + leaves +
                              "the Normal value '€' (it reads back as 'e'); the Shift value '' "
                              "(it reads back as 'E')",
                          "key 4" + leaves +
                              "the Normal value ' ' (it reads back as ''); the Shift value ' ' "
                              "(it reads back as '')",
                          "key 5" + leaves +
                              "its font colour 'clBlack', written as the default legend colour",
                          "key 6" + leaves +
                              "its face colour '#cccccc', the layout editor's own grey, which "
                              "reads back as none",
                          "key 7" + leaves +
                              "its Shift long-press alternates 'Ð Ď'; its setting to repeat when "
                              "held"}));
}

void TestRawData::farPositionsReadBack_data()
{
    QTest::addColumn<QList<QPoint>>("places");
    // The limits of a 32-bit position in layout units. Divided by 8 they are -268435456 and
    // 268435455.875 key units, the range named when a position is refused.
    constexpr int low = std::numeric_limits<std::int32_t>::min();
    constexpr int high = std::numeric_limits<std::int32_t>::max();
    // The positions are layout units, so the first key is written at 1250000 key units. The second
    // starts a new row back at the left.
    QTest::newRow("ten million units to the right") << QList<QPoint>{{10000000, 0}, {0, 8}};
    // The highest position, 268435455.875 key units, has twelve digits; written with fewer, it
    // would come back as another place.
    QTest::newRow("the corners of the range")
        << QList<QPoint>{{low, low}, {high, low}, {low, high}, {high, high}};
}

void TestRawData::farPositionsReadBack()
{
    QFETCH(QList<QPoint>, places);
    TKeyCollection keys;
    QStringList expected;
    for (const QPoint &place : places) {
        auto *key = new TKey(ktNormal);
        key->SetLeft(place.x());
        key->SetTop(place.y());
        key->SetKeyCaption(klNormal, "1");
        key->SetKeyValue(klNormal, "1");
        keys.AddKey(key);
        expected << QStringLiteral("%1,%2").arg(place.x()).arg(place.y());
    }
    const RawExport exported = RawDataFromKeys(keys);
    // No rounding may be reported: these positions all lie on the grid of 1/8 key.
    QCOMPARE(exported.Warnings, QStringList());
    QStringList back;
    // Looping over a member of the temporary result works because the loop's reference keeps the
    // whole result alive until it ends.
    for (const auto &key : KeysFromRawData(exported.Bytes).Keys)
        back << QStringLiteral("%1,%2").arg(key->Left).arg(key->Top);
    // The keys may come back in another order than they were added. Sorting as text is enough,
    // since both lists use the same form.
    back.sort();
    expected.sort();
    QCOMPARE(back, expected);
}

// The class has Q_OBJECT but is declared in a .cpp file, so the moc output has to be included
// below; without it the class's meta-object would be missing at link time.
OVOLAN_TEST_MAIN(TestRawData)
#include "tst_rawdata.moc"
