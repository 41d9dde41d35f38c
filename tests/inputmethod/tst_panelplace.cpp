#include "PanelPlace.h"

#include <QTest>

// Where the input method puts its keyboard, for screens and fields of several shapes: at the
// bottom, above a field it would cover, above the cursor of a field too tall for that, and never
// off the screen's free area.
class TestPanelPlace : public QObject
{
    Q_OBJECT
private slots:
    void keepsTheFieldInSightOnTheScreen_data();
    void keepsTheFieldInSightOnTheScreen();
};

void TestPanelPlace::keepsTheFieldInSightOnTheScreen_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QSizeF>("natural");
    QTest::addColumn<QRect>("field");
    QTest::addColumn<QRect>("cursor");
    QTest::addColumn<QRect>("expected");

    const QRect screen(0, 0, 1280, 1024);
    // 600x200 doubles to 1200x400: 40 pixels either side, its top 624 at the bottom.
    const QSizeF pc(600, 200);
    const QRect bottom(40, 624, 1200, 400);
    QTest::newRow("no field") << screen << pc << QRect() << QRect() << bottom;
    QTest::newRow("field above the keyboard")
        << screen << pc << QRect(100, 200, 300, 24) << QRect(110, 204, 1, 16) << bottom;
    QTest::newRow("field just above the keyboard")
        << screen << pc << QRect(100, 600, 300, 24) << QRect(110, 604, 1, 16) << bottom;
    QTest::newRow("field at the bottom: above it")
        << screen << pc << QRect(100, 950, 300, 24) << QRect(110, 954, 1, 16)
        << QRect(40, 550, 1200, 400);
    QTest::newRow("field's last pixel under the keyboard's top")
        << screen << pc << QRect(100, 601, 300, 24) << QRect(110, 605, 1, 16)
        << QRect(40, 201, 1200, 400);
    QTest::newRow("tall field, cursor at its top: the cursor stays in sight")
        << screen << pc << QRect(0, 50, 1280, 950) << QRect(110, 60, 1, 16) << bottom;
    QTest::newRow("tall field, cursor low: above the cursor")
        << screen << pc << QRect(0, 50, 1280, 950) << QRect(110, 900, 1, 16)
        << QRect(40, 500, 1200, 400);
    QTest::newRow("cursor of no width") << screen << pc << QRect(0, 50, 1280, 950)
                                        << QRect(110, 900, 0, 16) << QRect(40, 500, 1200, 400);
    QTest::newRow("field filling the screen, no cursor")
        << screen << pc << screen << QRect() << bottom;
    QTest::newRow("field and cursor filling the screen")
        << screen << pc << screen << screen << bottom;

    // A second screen right of the first, its free area below a 30 pixel panel; 600x200 grows
    // by 0.45 * 738 / 200 to 996x332.
    const QRect second(1280, 30, 1024, 738);
    QTest::newRow("second screen")
        << second << pc << QRect() << QRect() << QRect(1294, 436, 996, 332);
    QTest::newRow("second screen, field at its bottom")
        << second << pc << QRect(1300, 700, 200, 24) << QRect(1310, 704, 1, 16)
        << QRect(1294, 368, 996, 332);
    QTest::newRow("field on the other screen")
        << second << pc << QRect(100, 950, 300, 24) << QRect(110, 954, 1, 16)
        << QRect(1294, 436, 996, 332);
    QTest::newRow("field near the panel: no room above it")
        << second << pc << QRect(1300, 60, 200, 700) << QRect(1310, 700, 1, 16)
        << QRect(1294, 368, 996, 332);
    QTest::newRow("layout wider than the screen")
        << screen << QSizeF(2000, 100) << QRect() << QRect() << QRect(0, 960, 1280, 64);
    QTest::newRow("layout taller than half the screen")
        << QRect(0, 0, 800, 480) << QSizeF(300, 400) << QRect() << QRect()
        << QRect(319, 264, 162, 216);
    QTest::newRow("a size of nothing")
        << screen << QSizeF() << QRect() << QRect() << QRect(639, 1023, 1, 1);
}

void TestPanelPlace::keepsTheFieldInSightOnTheScreen()
{
    QFETCH(QRect, area);
    QFETCH(QSizeF, natural);
    QFETCH(QRect, field);
    QFETCH(QRect, cursor);
    QFETCH(QRect, expected);
    const QRect place = PanelPlace(area, natural, field, cursor);
    QCOMPARE(place, expected);
    QVERIFY(area.contains(place));
}

QTEST_GUILESS_MAIN(TestPanelPlace)
#include "tst_panelplace.moc"
