#include "KlyRender.h"
#include "LayoutTestKit.h"
#include "ModalHelper.h"
#include "SysUtils.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <climits>

// Keys anywhere a layout file may put them, up to the ends of the 32-bit range: the layout
// window places them, loads them, and opens a key on the surface that a person clicks; the
// run-time keyboard paints and hits them; kly render draws them or refuses with the true size.
// Each key keeps the place it was given.
namespace {

struct FarKey
{
    qint32 left;
    qint32 top;
    int size;
    // Where its button lies on the layout panel: four pixels a unit while its far edge stays
    // inside int, held at int's end beyond; worked out by hand.
    int buttonX;
    int buttonY;
};
using FarKeys = QList<FarKey>;

constexpr qint32 P29 = 1 << 29;
// Where buttons are held: at int's first pixel but one (Qt's QRect takes one less for flipped),
// and, for buttons of 32 pixels (8 units), where the first pixel past them is int's last.
constexpr int Start = INT_MIN + 1;
constexpr int End8 = INT_MAX - 32;

void Fill(TKeyCollection &keys, const FarKeys &wanted)
{
    for (const FarKey &k : wanted) {
        auto *key = new TKey(ktNormal);
        key->SetLeft(k.left);
        key->SetTop(k.top);
        key->SetWidth(k.size);
        key->SetHeight(k.size);
        const QString letter(QChar('a' + keys.GetCount()));
        key->SetKeyCaption(klNormal, letter);
        key->SetKeyValue(klNormal, letter);
        keys.AddKey(key);
    }
}

QString PlacesMismatch(const TKeyCollection &keys, const FarKeys &wanted)
{
    for (int i = 0; i < keys.GetCount(); ++i) {
        const TKey *key = keys.GetItem(i);
        if (key->Left != wanted[i].left || key->Top != wanted[i].top)
            return QStringLiteral("key %1 moved to %2,%3").arg(i).arg(key->Left).arg(key->Top);
        const QPoint button = key->Control ? key->Control->GetBoundsRect().topLeft() : QPoint();
        if (key->Control && button != QPoint(wanted[i].buttonX, wanted[i].buttonY))
            return QStringLiteral("key %1's button at %2,%3")
                .arg(i)
                .arg(button.x())
                .arg(button.y());
    }
    return {};
}

// The keyboard's default look follows the application's palette.
QColor KeyFace()
{
    return QGuiApplication::palette().color(QPalette::Button);
}

} // namespace

class TestFarPlaces : public QObject
{
    Q_OBJECT

private slots:
    void places_data();
    void layoutWindowOpensAndLoadsThem_data() { places_data(); }
    void layoutWindowOpensAndLoadsThem();
    void keyboardPaintsAndHitsThem_data() { places_data(); }
    void keyboardPaintsAndHitsThem();
    void renderDrawsThemOrGivesTheTrueSize_data() { places_data(); }
    void renderDrawsThemOrGivesTheTrueSize();
};

void TestFarPlaces::places_data()
{
    QTest::addColumn<FarKeys>("keys");
    // The picture kly render makes at scale 1, or the size it refuses.
    QTest::addColumn<qint64>("renderWidth");
    QTest::addColumn<qint64>("renderHeight");

    QTest::newRow("+2^29") << FarKeys{{P29, P29, 8, End8, End8}} << 40ll << 40ll;
    QTest::newRow("-2^29") << FarKeys{{-P29, -P29, 8, Start, Start}} << 40ll << 40ll;
    QTest::newRow("2^31-1") << FarKeys{{INT_MAX, INT_MAX, 80, INT_MAX - 320, INT_MAX - 320}}
                            << 328ll << 328ll;
    QTest::newRow("-2^31") << FarKeys{{INT_MIN, INT_MIN, 8, Start, Start}} << 40ll << 40ll;
    QTest::newRow("beyond the largest widget")
        << FarKeys{{4194304, -4194304, 8, 16777216, -16777216}} << 40ll << 40ll;
    QTest::newRow("half a billion units")
        << FarKeys{{500000000, -500000000, 8, 2000000000, -2000000000}} << 40ll << 40ll;
    QTest::newRow("last exact button place")
        << FarKeys{{536870903, -536870911, 8, 2147483612, -2147483644}} << 40ll << 40ll;
    QTest::newRow("first held button place")
        << FarKeys{{536870904, 536870904, 8, End8, End8}} << 40ll << 40ll;
    // 2^33 pixels left and right of the origin, and as far up and down.
    QTest::newRow("opposite corners")
        << FarKeys{{INT_MAX, INT_MIN, 8, End8, Start}, {INT_MIN, INT_MAX, 8, Start, End8}}
        << 17179869220ll << 17179869220ll;
    QTest::newRow("one near, one far")
        << FarKeys{{2, 3, 8, 8, 12}, {P29, -P29, 8, End8, Start}} << 2147483680ll << 2147483700ll;
    QTest::newRow("mixed, the far one first") << FarKeys{{-P29, INT_MAX, 16, Start, INT_MAX - 64},
                                                         {40, 20, 8, 160, 80},
                                                         {50, 21, 8, 200, 84}}
                                              << 2147483888ll << 8589934580ll;
}

void TestFarPlaces::layoutWindowOpensAndLoadsThem()
{
    QFETCH(FarKeys, keys);
    TKeyCollection opened;
    Fill(opened, keys);
    {
        auto form = OpenLayout(opened);
        QCOMPARE(PlacesMismatch(opened, keys), QString());
        QCOMPARE(ButtonsMismatch(*form, opened), QString());
    }

    QTemporaryDir dir;
    const QString fileName = dir.filePath("far.kly");
    opened.SaveToFile(fileName);
    TKeyCollection loaded;
    AddKey(loaded, {1, 1, 8, 8, "old"});
    auto form = OpenLayout(loaded);
    AnswerFileDialog(fileName);
    QTest::mouseClick(form->LoadLayoutBtn, Qt::LeftButton);
    QVERIFY(AllModalsAnswered());
    QCOMPARE(Application()->GetLastExceptionMessage(), QString());
    QCOMPARE(KeysMismatch(loaded, opened), QString());
    QCOMPARE(PlacesMismatch(loaded, keys), QString());
    QCOMPARE(ButtonsMismatch(*form, loaded), QString());

    // The panel hits each button where it lies, however far off.
    for (int i = 0; i < loaded.GetCount(); ++i) {
        const TKeyControl *button = loaded.GetItem(i)->Control;
        QCOMPARE(form->LayoutPanel->ControlAtPos(button->GetBoundsRect().center()), button);
    }
    // A key that lies on the surface is still the one a person's click reaches.
    for (int i = 0; i < loaded.GetCount(); ++i) {
        const QRect button = loaded.GetItem(i)->Control->GetBoundsRect();
        if (!form->LayoutPanel->rect().contains(button))
            continue;
        ModalLog log;
        AnswerKeyProperties(QStringLiteral("hit"));
        PointAt(*form, button.center());
        ClickMouse(*form);
        QCOMPARE(log.Shown(), QStringList{"TKeyPropertiesForm"});
        QCOMPARE(loaded.GetItem(i)->GetKeyCaption(klNormal), QStringLiteral("hit"));
    }
}

void TestFarPlaces::keyboardPaintsAndHitsThem()
{
    QFETCH(FarKeys, keys);
    QFETCH(qint64, renderWidth);
    QFETCH(qint64, renderHeight);
    TOvolan keyboard;
    Fill(*keyboard.GetKeys(), keys);
    keyboard.resize(400, 300);
    keyboard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&keyboard));
    // It asks for its natural size as far as a widget can be that large.
    QCOMPARE(keyboard.sizeHint(), QSize(int(std::min<qint64>(renderWidth, QWIDGETSIZE_MAX)),
                                        int(std::min<qint64>(renderHeight, QWIDGETSIZE_MAX))));
    const QImage image = keyboard.grab().toImage();
    QSignalSpy pressed(&keyboard, &TOvolan::KeyPressed);

    for (int i = 0; i < keyboard.GetKeys()->GetCount(); ++i) {
        TKey *key = keyboard.GetKeys()->GetItem(i);
        const QRectF r = keyboard.KeyRect(key);
        // Scaled to fit, every key lies inside the widget, however far apart they are.
        QVERIFY2(QRectF(keyboard.rect()).contains(r), qPrintable(QStringLiteral("key %1").arg(i)));
        QCOMPARE(keyboard.KeyAt(r.center()), key);
        if (r.width() < 24)
            continue; // too small to see or to touch
        // Its face, left of the caption, is painted where the key is hit.
        const QPoint face(int(r.left() + r.width() * 0.15), int(r.center().y()));
        QCOMPARE(QColor(image.pixel(face)), KeyFace());
        pressed.clear();
        QTest::mouseClick(&keyboard, Qt::LeftButton, Qt::NoModifier, face);
        QCOMPARE(pressed.size(), 1);
        QCOMPARE(pressed.first().first().value<TKey *>(), key);
    }
    QCOMPARE(PlacesMismatch(*keyboard.GetKeys(), keys), QString());
}

void TestFarPlaces::renderDrawsThemOrGivesTheTrueSize()
{
    QFETCH(FarKeys, keys);
    QFETCH(qint64, renderWidth);
    QFETCH(qint64, renderHeight);
    TKeyCollection layout;
    Fill(layout, keys);
    if (renderWidth > MaxRenderSide || renderHeight > MaxRenderSide) {
        try {
            RenderLayout(layout, klNormal, 1);
            QFAIL("a picture too large to draw was drawn");
        } catch (const Exception &e) {
            const QString size = QStringLiteral("%1x%2").arg(renderWidth).arg(renderHeight);
            QVERIFY2(e.Message().contains(size), qPrintable(e.Message()));
        }
        return;
    }
    const QImage image = RenderLayout(layout, klNormal, 1);
    QCOMPARE(image.size(), QSize(int(renderWidth), int(renderHeight)));
    // The border is 4 pixels; the key's face begins just inside its own frame.
    QCOMPARE(QColor(image.pixel(8, int(renderHeight) / 2)), KeyFace());
}

OVOLAN_TEST_MAIN(TestFarPlaces)
#include "tst_farplaces.moc"
