#include "CellGrid.h"

#include <QRandomGenerator>
#include <QTest>

#include <map>
#include <set>

class TestCellGrid : public QObject
{
    Q_OBJECT
private slots:
    void findsWhatComparingEveryItemFinds_data();
    void findsWhatComparingEveryItemFinds();
};

void TestCellGrid::findsWhatComparingEveryItemFinds_data()
{
    QTest::addColumn<int>("shift");
    QTest::addColumn<qint64>("centre");
    // The items the grid is made with lie within `packed` of the centre, those placed later
    // within `spread`.
    QTest::addColumn<qint64>("packed");
    QTest::addColumn<qint64>("spread");
    QTest::addColumn<qint64>("largest");
    QTest::addColumn<quint32>("seed");
    QTest::addRow("small items about the origin")
        << 4 << qint64(0) << qint64(300) << qint64(300) << qint64(40) << 1u;
    // Lines down and across many cells go to columns and rows, items both tall and wide to the
    // list every query walks.
    QTest::addRow("items over many cells")
        << 4 << qint64(0) << qint64(300) << qint64(300) << qint64(3000) << 2u;
    QTest::addRow("far from the origin, below it")
        << 5 << -(qint64(1) << 40) << qint64(2000) << qint64(2000) << qint64(200) << 3u;
    QTest::addRow("far from the origin, above it")
        << 7 << (qint64(1) << 40) << qint64(2000) << qint64(2000) << qint64(600) << 4u;
    // Places across all of int, and sizes as large.
    QTest::addRow("spread over all of int")
        << 7 << qint64(0) << (qint64(1) << 31) << (qint64(1) << 31) << qint64(600) << 5u;
    QTest::addRow("as large as int")
        << 7 << qint64(0) << (qint64(1) << 31) << (qint64(1) << 31) << (qint64(1) << 32) << 6u;
    // Made over items packed closely, the grid keeps their cells densely; those placed later
    // lie both in those cells and outside them, across, above and below.
    QTest::addRow("packed, then spread")
        << 4 << qint64(0) << qint64(60) << qint64(400) << qint64(40) << 7u;
    QTest::addRow("packed lines, then spread")
        << 4 << qint64(-5000) << qint64(60) << qint64(400) << qint64(300) << 8u;
    QTest::addRow("packed far from the origin")
        << 5 << -(qint64(1) << 40) << qint64(100) << qint64(2000) << qint64(100) << 9u;
}

void TestCellGrid::findsWhatComparingEveryItemFinds()
{
    // Items placed, moved (often out of all their cells), removed and placed again, a grid made
    // at once and then changed: every query must report each item meeting it once, and no other.
    QFETCH(int, shift);
    QFETCH(qint64, centre);
    QFETCH(qint64, packed);
    QFETCH(qint64, spread);
    QFETCH(qint64, largest);
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    auto between = [&random](qint64 low, qint64 high) {
        return low + qint64(random.generate64() % quint64(high - low + 1));
    };
    auto rectWithin = [&](qint64 within) {
        const qint64 left = centre + between(-within, within);
        const qint64 top = centre + between(-within, within);
        // Some empty, some one unit, most in between.
        const int kind = random.bounded(10);
        const qint64 width = kind == 0 ? 0 : kind == 1 ? 1 : between(1, largest);
        const qint64 height = kind == 2 ? 0 : kind == 3 ? 1 : between(1, largest);
        return TCellRect{left, top, left + width, top + height};
    };
    auto anyRect = [&] { return rectWithin(spread); };

    constexpr int Items = 120;
    std::map<int, TCellRect> placed;
    TCellGrid grid(shift);
    std::vector<TCellRect> first;
    for (int i = 0; i < Items / 2; ++i)
        first.push_back(rectWithin(packed));
    grid.Assign(first);
    for (int i = 0; i < int(first.size()); ++i)
        placed[i] = first[size_t(i)];

    auto check = [&](const TCellRect &query, int step) {
        std::multiset<int> found;
        grid.ForEachMeeting(query, [&found](int item) { found.insert(item); });
        std::multiset<int> expected;
        for (const auto &[item, rect] : placed) {
            if (rect.Meets(query))
                expected.insert(item);
        }
        if (found != expected) {
            QFAIL(qPrintable(QStringLiteral("step %1: query %2,%3 to %4,%5 found %6 items, "
                                            "expected %7")
                                 .arg(step)
                                 .arg(query.Left)
                                 .arg(query.Top)
                                 .arg(query.Right)
                                 .arg(query.Bottom)
                                 .arg(found.size())
                                 .arg(expected.size())));
        }
    };
    for (int step = 0; step < 3000; ++step) {
        const int item = random.bounded(Items);
        const int action = random.bounded(10);
        if (action < 5) {
            // Placed anew, or moved: mostly a short way, sometimes anywhere.
            TCellRect rect = anyRect();
            if (action < 3 && placed.count(item)) {
                rect = placed[item];
                const qint64 dx = between(-40, 40), dy = between(-40, 40);
                rect = {rect.Left + dx, rect.Top + dy, rect.Right + dx, rect.Bottom + dy};
            }
            grid.Insert(item, rect);
            placed[item] = rect;
        } else if (action < 6) {
            grid.Remove(item);
            placed.erase(item);
        }
        QCOMPARE(grid.Contains(item), placed.count(item) == 1);
        // A point, a rectangle like the items, and now and then one over far more cells than
        // are in use.
        const TCellRect around = anyRect();
        check({around.Left, around.Top, around.Left + 1, around.Top + 1}, step);
        check(around, step);
        if (step % 50 == 0) {
            const qint64 reach = spread + 4 * largest;
            check({centre - reach, centre - reach, centre + reach, centre + reach}, step);
        }
        if (QTest::currentTestFailed())
            return;
    }
}

QTEST_APPLESS_MAIN(TestCellGrid)
#include "tst_cellgrid.moc"
