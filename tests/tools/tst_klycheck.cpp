/*
 * Runs CheckLayout on small layouts built in memory and compares the problems it returns, in
 * order, with those expected. Fill turns short key descriptions into a TKeyCollection, and Found
 * shortens the result to strings such as "overlap 2/1", so that a table row can state both sides.
 * The wording of ProblemText is tested apart from that, by key, place and count. Overlaps are also
 * compared with a plain check of all pairs on random layouts, and the example layouts are loaded
 * from the source tree.
 */
#include "Forms.h"
#include "KlyCheck.h"
#include "ModalHelper.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <climits>

// `kly check`: each rule finds its fault at its boundary and says which key, and the layouts that
// come with the project pass.
class TestKlyCheck : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs a slot ending in _data first, to fill the table of the slot it is named after;
    // the two names must stay in step.
    void problemsAreFoundAtTheirBoundaries_data();
    void problemsAreFoundAtTheirBoundaries();
    void problemsNameTheKeyAndItsPlace();
    void aPileOfKeysGivesOneLineAKey();
    void overlapsAreThoseOfEveryPairCompared_data();
    void overlapsAreThoseOfEveryPairCompared();
    void lowContrastCaptionsAreReported_data();
    void lowContrastCaptionsAreReported();
    void examplesPassWithTheDefaultTarget_data();
    void examplesPassWithTheDefaultTarget();
};

namespace {

// A key as "type left top width height value [caption]", type N(ormal), S(hift) or F(unction).
struct KeyAt
{
    // Places and sizes are in layout units of 4 pixels, so a key of 8 by 8 is 32x32 px.
    char type;
    int left, top, width, height;
    // Table rows keep these pointers until the test function fetches them, so they must point at
    // string literals.
    const char *value;
    const char *caption = "";
};

// Appends to what `keys` already holds, so a layout can be built over several calls. A letter
// other than S or F gives a Normal key.
void Fill(TKeyCollection &keys, const std::vector<KeyAt> &wanted)
{
    for (const KeyAt &s : wanted) {
        auto *key = new TKey(s.type == 'S' ? ktShift : s.type == 'F' ? ktFunction : ktNormal);
        key->SetLeft(s.left);
        key->SetTop(s.top);
        key->SetWidth(s.width);
        key->SetHeight(s.height);
        key->SetKeyValue(klNormal, QString::fromUtf8(s.value));
        key->SetKeyCaption(klNormal, QString::fromUtf8(s.caption));
        keys.AddKey(key);
    }
}

// Indexed by LayoutProblem's Kind, so the names must stand in the order of that enumeration; a
// kind added in the middle shifts the ones after it.
const char *const KindNames[] = {"overlap",    "off",   "negative", "novalue",
                                 "nofunction", "small", "contrast"};

// "overlap 2/1": key 2 overlaps key 1.
QStringList Found(const std::vector<LayoutProblem> &problems)
{
    // A negative OtherKey means that no second key is involved, and the part after the slash is
    // left out: "small 1" but "overlap 1/0".
    QStringList result;
    for (const LayoutProblem &p : problems)
        result << QStringLiteral("%1 %2%3")
                      .arg(QLatin1String(KindNames[p.Kind]))
                      .arg(p.Key)
                      .arg(p.OtherKey >= 0 ? QStringLiteral("/%1").arg(p.OtherKey) : QString());
    return result;
}

} // namespace

using KeyList = std::vector<KeyAt>;
// Lets a test table carry a whole key list as one column. The alias gives the macro and addColumn
// one plain name to use.
Q_DECLARE_METATYPE(KeyList)

void TestKlyCheck::problemsAreFoundAtTheirBoundaries_data()
{
    QTest::addColumn<KeyList>("keys");
    QTest::addColumn<double>("minMm");
    QTest::addColumn<double>("dpi");
    QTest::addColumn<QStringList>("problems");

    QTest::newRow("keys that touch do not overlap")
        << KeyList{{'N', 0, 0, 8, 8, "a"}, {'N', 8, 0, 8, 8, "b"}, {'N', 0, 8, 16, 8, " "}} << 7.0
        << 96.0 << QStringList{};
    // The problem is listed under the later key and names the earlier one, whichever of them lies
    // further left or up: key 1 starts at 0 and key 0 at 7, yet the result is 1/0.
    QTest::newRow("one unit of overlap, either way round")
        << KeyList{{'N', 7, 0, 8, 8, "a"},
                   {'N', 0, 0, 8, 8, "b"},
                   {'N', 20, 7, 8, 8, "c"},
                   {'N', 20, 0, 8, 8, "d"}}
        << 7.0 << 96.0 << QStringList{"overlap 1/0", "overlap 3/2"};
    // Key 1 ends at 8, well before key 2 starts at 40, but key 0 reaches to 80. A search that
    // stops at the first key ending too early would miss it. The target is 5 mm because key 2 is
    // only 24 px high, 6.35 mm.
    QTest::newRow("a key inside a wide one, found past keys that end before it")
        << KeyList{{'N', 0, 0, 80, 8, " "}, {'N', 0, 8, 8, 8, "a"}, {'N', 40, 2, 8, 6, "b"}} << 5.0
        << 96.0 << QStringList{"overlap 2/0"};
    // Key 1 lies inside key 0's box but has a width of 0, so it is reported for its size alone.
    QTest::newRow("a key with no size covers nothing")
        << KeyList{{'N', 0, 0, 8, 8, "a"}, {'N', 2, 2, 0, 4, "b"}} << 7.0 << 96.0
        << QStringList{"small 1"};
    // 2000 px are 500 units and 1500 px are 375. So 492 + 8 = 500 still fits and 493 + 8 = 501
    // does not; downwards, 367 + 8 = 375 fits and 368 + 8 = 376 does not.
    QTest::newRow("right and bottom edges end at 2000 and 1500 pixels")
        << KeyList{{'N', 492, 0, 8, 8, "a"},
                   {'N', 493, 10, 8, 8, "b"},
                   {'N', 0, 367, 8, 8, "c"},
                   {'N', 10, 368, 8, 8, "d"}}
        << 7.0 << 96.0 << QStringList{"off 1", "off 3"};
    // Adding a size to INT_MAX, or turning 1 << 29 units into pixels by a factor of 4, overflows a
    // 32-bit int, so the edges need wider arithmetic. Key 4 lies both past the right edge and
    // above the top, and is expected as negative only.
    QTest::newRow("keys far off the surface, on every side")
        << KeyList{{'N', INT_MAX, 0, 8, 8, "a"},
                   {'N', 0, INT_MAX, 80, 80, "b"},
                   {'N', INT_MIN, 0, 8, 8, "c"},
                   {'N', 100, INT_MIN, 8, 8, "d"},
                   {'N', 1 << 29, -(1 << 29), 8, 8, "e"}}
        << 7.0 << 96.0 << QStringList{"off 0", "off 1", "negative 2", "negative 3", "negative 4"};
    // The boxes share 4 units across and 1 down, though both right edges lie beyond INT_MAX. A sum
    // that wrapped round would lose the overlap.
    QTest::newRow("far keys overlap as near ones do")
        << KeyList{{'N', INT_MAX - 4, INT_MIN, 8, 8, "a"}, {'N', INT_MAX, INT_MIN + 7, 8, 8, "b"}}
        << 7.0 << 96.0 << QStringList{"negative 0", "overlap 1/0", "negative 1"};
    // Key 0 spans -81 to -1 and key 1 starts at -2, so they share a single unit, in height too (4
    // to 5). Key 2 overlaps both others but gets one line, which names the first.
    QTest::newRow("a wide key reaching across a cell, at negative places")
        << KeyList{{'N', -81, -3, 80, 8, "a"}, {'N', -2, 4, 8, 8, "b"}, {'N', -3, 4, 8, 8, "c"}}
        << 7.0 << 96.0
        << QStringList{"negative 0", "overlap 1/0", "negative 1", "overlap 2/0", "negative 2"};
    QTest::newRow("negative positions")
        << KeyList{{'N', -1, 0, 8, 8, "a"}, {'N', 10, -8, 8, 8, "b"}, {'N', 20, 0, 8, 8, "c"}}
        << 7.0 << 96.0 << QStringList{"negative 0", "negative 1"};
    QTest::newRow("Normal keys need a value; other keys do not")
        << KeyList{{'N', 0, 0, 8, 8, ""}, {'S', 8, 0, 8, 8, ""}, {'N', 16, 0, 8, 8, " "}} << 7.0
        << 96.0 << QStringList{"novalue 0"};
    // The value "x" names no function key, so the caption "12" decides, and a bare number is
    // enough; "f7" shows that case does not matter. A Function key that names none is reported as
    // nofunction, not as novalue.
    QTest::newRow("Function keys name F1 to F12 in their value, or else their caption")
        << KeyList{{'F', 0, 0, 8, 8, "F5"},
                   {'F', 8, 0, 8, 8, "", "f7"},
                   {'F', 16, 0, 8, 8, "x", "12"},
                   {'F', 24, 0, 8, 8, "F13", "F13"},
                   {'F', 32, 0, 8, 8, ""}}
        << 7.0 << 96.0 << QStringList{"nofunction 3", "nofunction 4"};
    // 7 mm at 96 dpi is 26.5 px: 28 px passes, 24 px does not, in either direction.
    QTest::newRow("targets of 7 mm at 96 dpi")
        << KeyList{{'N', 0, 0, 7, 7, "a"}, {'N', 8, 0, 6, 8, "b"}, {'N', 16, 0, 8, 6, "c"}} << 7.0
        << 96.0 << QStringList{"small 1", "small 2"};
    // 9 mm at 96 dpi is 34.0 px, between the 32 px of 8 units and the 36 px of 9. At 72 dpi, in
    // the next row, it is 25.5 px.
    QTest::newRow("a whole key is too small for 9 mm at 96 dpi")
        << KeyList{{'N', 0, 0, 8, 8, "a"}, {'N', 8, 0, 9, 9, "b"}} << 9.0 << 96.0
        << QStringList{"small 0"};
    QTest::newRow("and large enough at 72 dpi")
        << KeyList{{'N', 0, 0, 8, 8, "a"}} << 9.0 << 72.0 << QStringList{};
    QTest::newRow("a key's problems come together, in order")
        << KeyList{{'N', 0, 0, 8, 8, "a"}, {'N', -2, 0, 4, 8, ""}} << 7.0 << 96.0
        << QStringList{"overlap 1/0", "negative 1", "novalue 1", "small 1"};
}

void TestKlyCheck::problemsAreFoundAtTheirBoundaries()
{
    QFETCH(KeyList, keys);
    QFETCH(double, minMm);
    QFETCH(double, dpi);
    QFETCH(QStringList, problems);
    TKeyCollection layout;
    Fill(layout, keys);
    QCOMPARE(Found(CheckLayout(layout, {minMm, dpi})), problems);
}

// Key 0 has no caption and is named by its value, 'q'; key 2 has neither and goes by its number
// alone. Its right edge is (500 + 8) * 4 = 2032 px, its bottom (10 + 5) * 4 = 60 px, and its
// height of 20 px is 20 / 96 * 25.4 = 5.3 mm.
void TestKlyCheck::problemsNameTheKeyAndItsPlace()
{
    TKeyCollection layout;
    Fill(layout, {{'N', 0, 0, 8, 8, "q"}, {'N', 4, 0, 8, 8, "w"}, {'N', 500, 10, 8, 5, ""}});
    layout.GetItem(1)->SetKeyCaption(klNormal, "w");
    const std::vector<LayoutProblem> problems = CheckLayout(layout, {});
    QStringList texts;
    for (const LayoutProblem &p : problems)
        texts << ProblemText(layout, {}, p);
    QCOMPARE(texts,
             (QStringList{"key 1 'w' at left 4, top 0: overlaps key 0 'q' at left 0, top 0",
                          "key 2 at left 500, top 10: reaches past the 2000x1500 pixel surface "
                          "(its right edge is at 2032 px, its bottom at 60 px)",
                          "key 2 at left 500, top 10: is a Normal key with no value, so pressing "
                          "it types nothing",
                          "key 2 at left 500, top 10: is 32x20 px, 8.5x5.3 mm at 96 dpi: smaller "
                          "than the 7 mm touch target"}));

    // A caption is named as it stands, even one that reads like a place for a number.
    TKeyCollection percent;
    // If the message were built by chained QString::arg calls, a later argument would replace the
    // %1 or %2 inside the caption.
    Fill(percent, {{'N', -1, 2, 8, 8, "%", "%1%2"}});
    const std::vector<LayoutProblem> named = CheckLayout(percent, {});
    QCOMPARE(named.size(), size_t(1));
    QCOMPARE(ProblemText(percent, {}, named.front()),
             "key 0 '%1%2' at left -1, top 2: lies at a negative position, off "
             "the surface's top left corner");
}

// The keys start at 0, 1, 2 and 3 and are 8 wide, so the last one overlaps the three before it: it
// names key 0 and counts "2 more".
void TestKlyCheck::aPileOfKeysGivesOneLineAKey()
{
    TKeyCollection layout;
    for (int i = 0; i < 4; ++i)
        Fill(layout, {{'N', i, 0, 8, 8, "x"}});
    const std::vector<LayoutProblem> problems = CheckLayout(layout, {});
    QCOMPARE(Found(problems), (QStringList{"overlap 1/0", "overlap 2/0", "overlap 3/0"}));
    const QString last = ProblemText(layout, {}, problems.back());
    QVERIFY2(last.endsWith("overlaps key 0 'x' at left 0, top 0 and 2 more"), qPrintable(last));
}

void TestKlyCheck::overlapsAreThoseOfEveryPairCompared_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("spread");
    // Crowded: piles of keys on one box, and boxes of every size across grid cells either side of
    // the origin. Sparse: mostly apart.
    for (quint32 seed : {1u, 2u, 3u}) {
        QTest::addRow("crowded %u", seed) << seed << 40;
        QTest::addRow("sparse %u", seed) << seed << 400;
    }
}

// The seed fixes the layout, and the braces below evaluate the random calls from left to right, so
// a row that fails fails again with the same keys.
void TestKlyCheck::overlapsAreThoseOfEveryPairCompared()
{
    QFETCH(quint32, seed);
    QFETCH(int, spread);
    QRandomGenerator random(seed);
    KeyList keys;
    for (int i = 0; i < 300; ++i) {
        // About one key in six is an exact copy of an earlier one, which makes the piles. The
        // first key has nothing to copy, hence the test of i before the draw.
        if (i > 0 && random.bounded(6) == 0) {
            keys.push_back(keys[random.bounded(int(keys.size()))]);
            continue;
        }
        // The upper bound is excluded, so sizes run from 0 to 80 and keys of no size occur too.
        keys.push_back({'N', random.bounded(-spread, spread), random.bounded(-spread, spread),
                        random.bounded(0, 81), random.bounded(0, 81), "k"});
    }
    TKeyCollection layout;
    Fill(layout, keys);

    // Each key against every earlier one, on the edges as the file gives them.
    QStringList expected;
    for (size_t k = 0; k < keys.size(); ++k) {
        const KeyAt &b = keys[k];
        int first = -1, count = 0;
        for (size_t j = 0; j < k; ++j) {
            const KeyAt &a = keys[j];
            // The comparisons below do not rule out a key of no size: one of width 0 at 2 passes
            // both against a key from 0 to 8, as 0 < 2 and 2 < 8.
            const bool empty = a.width == 0 || a.height == 0 || b.width == 0 || b.height == 0;
            // Strict comparisons, so edges that touch do not count: for keys at 0 and 8, both 8
            // wide, 8 < 8 is false.
            if (!empty && a.left < b.left + b.width && b.left < a.left + a.width &&
                a.top < b.top + b.height && b.top < a.top + a.height) {
                if (first < 0)
                    first = int(j);
                ++count;
            }
        }
        if (first >= 0)
            expected << QStringLiteral("%1/%2 and %3").arg(k).arg(first).arg(count - 1);
    }
    // Guards against a layout so sparse that the comparison would prove little.
    QVERIFY(expected.size() > 10);

    QStringList found;
    // The number of further overlaps is read from the message. A message without this ending
    // stands for a single overlap and counts as 0, to match count - 1 above.
    static const QRegularExpression more(QStringLiteral(" and (\\d+) more$"));
    for (const LayoutProblem &p : CheckLayout(layout, {})) {
        if (p.Kind != pkOverlap)
            continue;
        const QRegularExpressionMatch m = more.match(ProblemText(layout, {}, p));
        found << QStringLiteral("%1/%2 and %3")
                     .arg(p.Key)
                     .arg(p.OtherKey)
                     .arg(m.hasMatch() ? m.captured(1) : QStringLiteral("0"));
    }
    QCOMPARE(found, expected);
}

void TestKlyCheck::lowContrastCaptionsAreReported_data()
{
    QTest::addColumn<QString>("face"); // empty: none of its own
    QTest::addColumn<QString>("text"); // empty: the default font colour
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("problem"); // empty: none

    // #767676 on white is 4.54:1, #777777 4.478:1, which is cut, not rounded, to 4.47.
    QTest::newRow("just enough") << "#ffffff"
                                 << "#767676"
                                 << "a"
                                 << "";
    QTest::newRow("just too little")
        << "#ffffff"
        << "#777777"
        << "a"
        << "key 0 'a' at left 0, top 0: its caption in #777777 on its face of #ffffff contrasts "
           "4.47:1, less than the 4.5:1 that text needs to be read";
    // The expected text stops before the ratio, since the test only compares how the message
    // begins. The text colour named is the one a key gets when it sets none.
    QTest::newRow("a dark face of its own under the default text")
        << "#303030"
        << ""
        << "a"
        << "key 0 'a' at left 0, top 0: its caption in #1f2328 on its face of #303030";
    QTest::newRow("a yellow text of its own on the default face")
        << ""
        << "#ffff00"
        << "a"
        << "key 0 'a' at left 0, top 0: its caption in #ffff00 on its face of #ffffff";
    QTest::newRow("the theme's own colours") << ""
                                             << ""
                                             << "a"
                                             << "";
    // Near white on white would fail by far; a caption of one space leaves nothing to read, so no
    // problem is due.
    QTest::newRow("no caption to read") << "#ffffff"
                                        << "#fefefe"
                                        << " "
                                        << "";
}

void TestKlyCheck::lowContrastCaptionsAreReported()
{
    QFETCH(QString, face);
    QFETCH(QString, text);
    QFETCH(QString, caption);
    QFETCH(QString, problem);
    TKeyCollection layout;
    Fill(layout, {{'N', 0, 0, 8, 8, "a"}});
    TKey *key = layout.GetItem(0);
    key->SetKeyCaption(klNormal, caption);
    // An empty column leaves the key's colour untouched, so that the theme's colour is the one
    // checked.
    if (!face.isEmpty())
        key->Color = StringToColor(face);
    if (!text.isEmpty())
        key->Font.SetColor(StringToColor(text));
    const std::vector<LayoutProblem> found = CheckLayout(layout, {});
    // Compares the whole list, so another kind of problem fails the row as well. It also stops the
    // test before front() is called on an empty list.
    QCOMPARE(Found(found), problem.isEmpty() ? QStringList() : QStringList{"contrast 0"});
    if (!problem.isEmpty())
        QVERIFY2(ProblemText(layout, {}, found.front()).startsWith(problem),
                 qPrintable(ProblemText(layout, {}, found.front())));
}

void TestKlyCheck::examplesPassWithTheDefaultTarget_data()
{
    QTest::addColumn<QString>("layout");
    for (const char *name : {"pc-keyboard.kly", "numpad.kly", "compact-touch.kly", "phone-pad.kly"})
        QTest::newRow(name) << qEnvironmentVariable("OVOLAN_SOURCE_DIR") + "/examples/" + name;
}

void TestKlyCheck::examplesPassWithTheDefaultTarget()
{
    QFETCH(QString, layout);
    TKeyCollection keys;
    keys.LoadFromFile(layout);
    // A layout without keys has no problems either and would pass unnoticed.
    QVERIFY(keys.GetCount() > 0);
    const std::vector<LayoutProblem> problems = CheckLayout(keys, {});
    // front() on an empty vector is undefined, and the message may be built even when the check
    // passes, hence the condition.
    QVERIFY2(problems.empty(),
             qPrintable(problems.empty() ? QString() : ProblemText(keys, {}, problems.front())));
}

OVOLAN_TEST_MAIN(TestKlyCheck)
#include "tst_klycheck.moc"
