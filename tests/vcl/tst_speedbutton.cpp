#include "ActnList.h"
#include "Buttons.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Menus.h"
#include "ModalHelper.h"

#include <QAccessible>
#include <QPaintEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

// Speed buttons have no window: their panel draws them, hit-tests them, holds the mouse for the
// one pressed and gives it the platform's events. Everything here goes through real mouse events
// on the panel's window, as a person's pointer does.
class TestSpeedButton : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void hitTestingFindsTheTopmostButton_data();
    void hitTestingFindsTheTopmostButton();
    void eventsComeInThePlatformsOrder_data();
    void eventsComeInThePlatformsOrder();
    void pressedButtonHoldsTheMouseOutsideItsPlace();
    void clickGoesByTheButtonsPlaceAtRelease_data();
    void clickGoesByTheButtonsPlaceAtRelease();
    void rightReleaseOpensThePopupOnTheButton();
    void repaintsOnlyWhatChanged_data();
    void repaintsOnlyWhatChanged();
    void accessibleChildPerButton();
    void paintsAsAToolButton_data();
    void paintsAsAToolButton();
    void findsAndPaintsWhatWalkingEveryControlWould_data();
    void findsAndPaintsWhatWalkingEveryControlWould();
    void neighboursOfAMovingButtonLookTheSame();
};

namespace {

// Collects what the panel was asked to repaint.
class PaintSpy : public QObject
{
public:
    explicit PaintSpy(QWidget *watched) { watched->installEventFilter(this); }
    QRegion Painted;
    int Paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            Painted += static_cast<QPaintEvent *>(event)->region();
            ++Paints;
        }
        return false;
    }
};

// A panel with overlapping buttons: A under B, E under a hidden C, a disabled D alone, and a
// line over A that takes no mouse. Each button logs its events by name.
struct Surface
{
    Surface()
    {
        panel.SetBevelOuterName("bvNone");
        panel.SetColor(clWhite);
        panel.resize(200, 120);
        A = Add("A", {10, 10, 40, 30});
        B = Add("B", {30, 20, 40, 30});
        E = Add("E", {100, 10, 30, 30});
        C = Add("C", {100, 10, 30, 30});
        C->SetVisible(false);
        D = Add("D", {150, 10, 30, 30});
        D->SetEnabled(false);
        auto *line = new TShape(&panel);
        line->SetBounds(20, 0, 1, 120);
        line->SetParent(&panel);
        panel.show();
        if (!QTest::qWaitForWindowExposed(&panel))
            qWarning("the panel was not exposed");
        // The platform tells the new window that the cursor, far away, is not over it; that
        // must come before the test's own pointer does. Then the pointer starts on bare panel,
        // since Qt drops a move to where the last test left it.
        QTest::qWait(20);
        Move(QPoint(195, 115));
    }

    TSpeedButton *Add(const QString &name, const QRect &bounds)
    {
        auto *button = new TSpeedButton(&panel);
        button->setObjectName(name);
        button->SetCaption(name);
        button->SetBounds(bounds.x(), bounds.y(), bounds.width(), bounds.height());
        button->SetParent(&panel);
        button->OnMouseDown = [this, name](QObject *, TMouseButton b, TShiftState, int x, int y) {
            Log << QString("%1 down %2 %3,%4").arg(name).arg(b).arg(x).arg(y);
        };
        button->OnMouseMove = [this, name](QObject *, TShiftState shift, int x, int y) {
            Log << QString("%1 move%2 %3,%4")
                       .arg(name, shift & ssLeft ? " left" : "")
                       .arg(x)
                       .arg(y);
        };
        button->OnMouseUp = [this, name](QObject *, TMouseButton b, TShiftState, int x, int y) {
            Log << QString("%1 up %2 %3,%4").arg(name).arg(b).arg(x).arg(y);
        };
        button->OnClick = [this, name](QObject *sender) {
            Log << QString("%1 click").arg(sender == panel.findChild<QObject *>(name) ? name : "?");
        };
        return button;
    }

    QWindow *Window() { return panel.windowHandle(); }
    void Press(QPoint p, Qt::MouseButton b = Qt::LeftButton)
    {
        QTest::mousePress(Window(), b, {}, p);
    }
    void Move(QPoint p) { QTest::mouseMove(Window(), p); }
    void Release(QPoint p, Qt::MouseButton b = Qt::LeftButton)
    {
        QTest::mouseRelease(Window(), b, {}, p);
    }

    TPanel panel;
    TSpeedButton *A, *B, *C, *D, *E;
    QStringList Log;
};

} // namespace

void TestSpeedButton::init()
{
    // Each test starts with the pointer away from every window.
    QCursor::setPos(-100, -100);
}

void TestSpeedButton::cleanup()
{
    ClearPendingModals();
    Application()->ClearExceptionMessages();
}

void TestSpeedButton::hitTestingFindsTheTopmostButton_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QString>("hit");
    QTest::newRow("one button") << QPoint(15, 15) << "A";
    QTest::newRow("overlap, later on top") << QPoint(35, 25) << "B";
    QTest::newRow("top button alone") << QPoint(65, 45) << "B";
    QTest::newRow("through a line that takes no mouse") << QPoint(20, 15) << "A";
    QTest::newRow("through a hidden button") << QPoint(110, 20) << "E";
    QTest::newRow("disabled button") << QPoint(160, 20) << "";
    QTest::newRow("bare panel") << QPoint(90, 100) << "";
    QTest::newRow("a button's right edge is outside it") << QPoint(50, 15) << "";
    QTest::newRow("just outside the top button") << QPoint(70, 50) << "";
}

void TestSpeedButton::hitTestingFindsTheTopmostButton()
{
    QFETCH(QPoint, point);
    QFETCH(QString, hit);
    Surface s;
    TGraphicControl *found = s.panel.ControlAtPos(point);
    QCOMPARE(found ? found->objectName() : QString(), hit);
    QTest::mouseClick(s.Window(), Qt::LeftButton, {}, point);
    const QStringList expected =
        hit.isEmpty() ? QStringList() : QStringList{hit + " down", hit + " up", hit + " click"};
    QStringList got;
    for (const QString &entry : s.Log) {
        if (!entry.contains(" move"))
            got << entry.section(' ', 0, 1);
    }
    QCOMPARE(got, expected);
}

void TestSpeedButton::eventsComeInThePlatformsOrder_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("left") << Qt::LeftButton << QStringList{"A down 0 5,7", "A up 0 5,7", "A click"};
    QTest::newRow("right, no menu") << Qt::RightButton << QStringList{"A down 1 5,7", "A up 1 5,7"};
    QTest::newRow("middle") << Qt::MiddleButton << QStringList{"A down 2 5,7", "A up 2 5,7"};
}

void TestSpeedButton::eventsComeInThePlatformsOrder()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(QStringList, log);
    Surface s;
    s.Move(QPoint(15, 17));
    s.Log.clear();
    s.Press(QPoint(15, 17), button);
    s.Release(QPoint(15, 17), button);
    QCOMPARE(s.Log, log);
}

void TestSpeedButton::pressedButtonHoldsTheMouseOutsideItsPlace()
{
    Surface s;
    // With no button down, moves go to whichever button is under the pointer.
    s.Move(QPoint(15, 15));
    s.Move(QPoint(40, 30));
    QCOMPARE(s.Log, (QStringList{"A move 5,5", "B move 10,10"}));
    s.Log.clear();

    // Pressed on A, A gets every move, over B, over nothing and past the window's edge, and
    // shows pressed only while the pointer is on it.
    s.Move(QPoint(15, 15));
    s.Press(QPoint(15, 15));
    QVERIFY(s.A->IsPressed());
    s.Move(QPoint(60, 45));
    QVERIFY(!s.A->IsPressed());
    s.Move(QPoint(-20, -5));
    s.Move(QPoint(12, 12));
    QVERIFY(s.A->IsPressed());
    s.Move(QPoint(150, 100));
    s.Release(QPoint(150, 100));
    QVERIFY(!s.A->IsPressed());
    QCOMPARE(s.Log,
             (QStringList{"A move 5,5", "A down 0 5,5", "A move left 50,35", "A move left -30,-15",
                          "A move left 2,2", "A move left 140,90", "A up 0 140,90"}));
    // Released, the mouse is free: the next move goes to the button under it.
    s.Log.clear();
    s.Move(QPoint(40, 30));
    QCOMPARE(s.Log, QStringList{"B move 10,10"});
    QCOMPARE(s.panel.GetMouseCapture(), nullptr);
}

void TestSpeedButton::clickGoesByTheButtonsPlaceAtRelease_data()
{
    QTest::addColumn<QPoint>("release");
    QTest::addColumn<QRect>("movedOnUp"); // where the mouse-up handler puts A; null: stays
    QTest::addColumn<bool>("clicked");
    QTest::newRow("released over it") << QPoint(15, 15) << QRect() << true;
    QTest::newRow("released off it") << QPoint(90, 100) << QRect() << false;
    QTest::newRow("moved away on mouse-up") << QPoint(15, 15) << QRect(100, 60, 40, 30) << false;
    QTest::newRow("moved under the pointer on mouse-up")
        << QPoint(90, 100) << QRect(80, 80, 40, 30) << true;
}

void TestSpeedButton::clickGoesByTheButtonsPlaceAtRelease()
{
    QFETCH(QPoint, release);
    QFETCH(QRect, movedOnUp);
    QFETCH(bool, clicked);
    Surface s;
    s.A->OnMouseUp = [&](QObject *, TMouseButton, TShiftState, int, int) {
        if (!movedOnUp.isNull())
            s.A->SetBounds(movedOnUp.x(), movedOnUp.y(), movedOnUp.width(), movedOnUp.height());
    };
    s.Press(QPoint(15, 15));
    s.Move(release);
    s.Release(release);
    QCOMPARE(s.Log.contains("A click"), clicked);
    QVERIFY(!s.Log.contains("B click"));
}

void TestSpeedButton::rightReleaseOpensThePopupOnTheButton()
{
    Surface s;
    auto *menu = new TPopupMenu(&s.panel);
    auto *action = new TAction(&s.panel);
    action->SetCaption("&Delete Key");
    menu->AddItem("DeleteKey1", action);
    s.A->SetPopupMenu(menu);
    s.B->SetPopupMenu(menu);

    // Released off the button it was pressed on: no menu.
    s.Press(QPoint(40, 30), Qt::RightButton);
    s.Move(QPoint(90, 100));
    s.Release(QPoint(90, 100), Qt::RightButton);
    QTest::qWait(20);
    QVERIFY(!menu->isVisible());

    // Not on the press, but on the release, on the topmost button there.
    s.Press(QPoint(40, 30), Qt::RightButton);
    QTest::qWait(20);
    QVERIFY(!menu->isVisible());
    s.Release(QPoint(40, 30), Qt::RightButton);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->GetPopupComponent(), s.B);
    QVERIFY(!s.Log.contains("B click"));
    menu->close();
}

void TestSpeedButton::repaintsOnlyWhatChanged_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<QRegion>("expected");
    const QRect a(10, 10, 40, 30);
    QTest::newRow("pointer enters") << 0 << QRegion(a);
    QTest::newRow("pointer leaves") << 1 << QRegion(a);
    QTest::newRow("moved: old and new place") << 2 << (QRegion(a) + QRect(120, 70, 40, 30));
    QTest::newRow("caption") << 3 << QRegion(a);
    QTest::newRow("font") << 4 << QRegion(a);
    QTest::newRow("same caption: nothing") << 5 << QRegion();
    QTest::newRow("pressed") << 6 << QRegion(a);
}

void TestSpeedButton::repaintsOnlyWhatChanged()
{
    QFETCH(int, change);
    QFETCH(QRegion, expected);
    Surface s;
    if (change == 1)
        s.Move(QPoint(15, 15));
    else
        s.Move(QPoint(90, 100));
    QTest::qWait(50);
    PaintSpy spy(&s.panel);
    const std::function<void()> changes[] = {
        [&] { s.Move(QPoint(15, 15)); },
        [&] { s.Move(QPoint(90, 100)); },
        [&] { s.A->SetBounds(120, 70, 40, 30); },
        [&] { s.A->SetCaption("Z"); },
        [&] { s.A->SetFont(QFont("DejaVu Sans", 20)); },
        [&] { s.A->SetCaption("A"); },
        [&] {
            s.Press(QPoint(15, 15));
            QTRY_VERIFY(spy.Paints >= 1);
            spy.Painted = QRegion();
            s.Release(QPoint(15, 15));
        },
    };
    changes[change]();
    if (expected.isEmpty()) {
        QTest::qWait(50);
        QCOMPARE(spy.Paints, 0);
        return;
    }
    QTRY_COMPARE(spy.Painted, expected);
    QCOMPARE(s.A->IsHovered(), change == 0 || change == 6);
}

void TestSpeedButton::accessibleChildPerButton()
{
    Surface s;
    s.A->SetCaption("&A && B");
    QAccessibleInterface *panel = QAccessible::queryAccessibleInterface(&s.panel);
    QVERIFY(panel);
    QCOMPARE(panel->childCount(), 5);
    QStringList names;
    for (int i = 0; i < panel->childCount(); ++i) {
        QAccessibleInterface *child = panel->child(i);
        QVERIFY(child && child->isValid());
        QCOMPARE(child->role(), QAccessible::Button);
        QCOMPARE(panel->indexOfChild(child), i);
        QCOMPARE(child->parent(), panel);
        names << child->text(QAccessible::Name);
    }
    QCOMPARE(names, (QStringList{"A & B", "B", "E", "C", "D"}));
    QVERIFY(panel->child(3)->state().invisible);
    QVERIFY(panel->child(4)->state().disabled);

    // Found where it shows, topmost first, and pressed as a button is.
    QAccessibleInterface *b = panel->childAt(s.panel.mapToGlobal(QPoint(35, 25)).x(),
                                             s.panel.mapToGlobal(QPoint(35, 25)).y());
    QVERIFY(b);
    QCOMPARE(b->object(), s.B);
    QCOMPARE(b->rect(), QRect(s.panel.mapToGlobal(QPoint(30, 20)), QSize(40, 30)));
    QAccessibleActionInterface *actions = b->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    // Pressed once control is back in the event loop, so that the tool's call returns first.
    QVERIFY(s.Log.isEmpty());
    QTRY_COMPARE(s.Log, QStringList{"B click"});
    // A disabled button cannot be pressed.
    panel->child(4)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCoreApplication::processEvents();
    QCOMPARE(s.Log, QStringList{"B click"});

    // The children follow the buttons as they come and go.
    delete s.B;
    QCOMPARE(panel->childCount(), 4);
    QCOMPARE(panel->child(1)->text(QAccessible::Name), QString("E"));
}

void TestSpeedButton::paintsAsAToolButton_data()
{
    QTest::addColumn<QString>("look");
    QTest::newRow("raised") << "raised";
    QTest::newRow("pressed") << "pressed";
    QTest::newRow("latched down") << "down";
    QTest::newRow("disabled") << "disabled";
    QTest::newRow("glyph") << "glyph";
    QTest::newRow("coloured") << "coloured";
    QTest::newRow("coloured, disabled") << "coloured disabled";
}

void TestSpeedButton::paintsAsAToolButton()
{
    // The same panel twice, one with a speed button and one with Qt's own tool button in its
    // place: what a person sees must not tell them apart.
    QFETCH(QString, look);
    TPanel ours;
    TPanel theirs;
    for (TPanel *panel : {&ours, &theirs}) {
        panel->SetBevelOuterName("bvNone");
        panel->resize(60, 40);
    }
    auto *button = new TSpeedButton(&ours);
    button->SetBounds(10, 5, 40, 30);
    button->SetCaption("Tab");
    button->SetParent(&ours);
    auto *tool = new QToolButton(&theirs);
    tool->setFocusPolicy(Qt::NoFocus);
    tool->setGeometry(10, 5, 40, 30);
    tool->setText("Tab");
    tool->setToolButtonStyle(Qt::ToolButtonTextOnly);
    if (look == "pressed") {
        QTest::mousePress(&ours, Qt::LeftButton, {}, QPoint(30, 20));
        tool->setDown(true);
    } else if (look == "down") {
        button->SetDown(true);
        tool->setCheckable(true);
        tool->setChecked(true);
    } else if (look == "disabled") {
        button->SetEnabled(false);
        tool->setEnabled(false);
    } else if (look == "glyph") {
        QImage glyph(10, 10, QImage::Format_RGB32);
        glyph.fill(Qt::white);
        for (int i = 0; i < 10; ++i)
            glyph.setPixel(i, i, qRgb(0, 0, 0));
        button->SetCaption(QString());
        button->SetGlyph(glyph);
        tool->setText(QString());
        tool->setIcon(button->GetGlyphIcon());
        tool->setIconSize(QSize(10, 10));
        tool->setToolButtonStyle(Qt::ToolButtonIconOnly);
    } else if (look.startsWith("coloured")) {
        // Beside it a button of another colour, which must not lend it its look.
        ours.resize(110, 40);
        theirs.resize(110, 40);
        auto *blue = new TSpeedButton(&ours);
        blue->SetBounds(60, 5, 40, 30);
        blue->SetCaption("Tab");
        blue->SetFontColor(Qt::blue);
        blue->SetParent(&ours);
        auto *blueTool = new QToolButton(&theirs);
        blueTool->setFocusPolicy(Qt::NoFocus);
        blueTool->setGeometry(60, 5, 40, 30);
        blueTool->setText("Tab");
        blueTool->setToolButtonStyle(Qt::ToolButtonTextOnly);
        QPalette bluePalette = blueTool->palette();
        bluePalette.setColor(QPalette::Active, QPalette::ButtonText, Qt::blue);
        bluePalette.setColor(QPalette::Inactive, QPalette::ButtonText, Qt::blue);
        blueTool->setPalette(bluePalette);
        button->SetFontColor(Qt::red);
        QPalette palette = tool->palette();
        palette.setColor(QPalette::Active, QPalette::ButtonText, Qt::red);
        palette.setColor(QPalette::Inactive, QPalette::ButtonText, Qt::red);
        tool->setPalette(palette);
        const bool enabled = look == "coloured";
        button->SetEnabled(enabled);
        tool->setEnabled(enabled);
        // Painted once before the comparison, so that it also covers a look the style kept.
        ours.grab();
    }
    QCOMPARE(button->IsPressed(), look == "pressed");
    const QImage image = ours.grab().toImage();
    QCOMPARE(image, theirs.grab().toImage());
    if (look.startsWith("coloured")) {
        // Enabled, the caption is red; disabled, it greys out as the palette has it.
        bool red = false;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                red = red || (c.red() > 200 && c.green() < 60 && c.blue() < 60);
            }
        }
        QCOMPARE(red, look == "coloured");
    }
    if (look == "pressed")
        QTest::mouseRelease(&ours, Qt::LeftButton, {}, QPoint(30, 20));
}

void TestSpeedButton::findsAndPaintsWhatWalkingEveryControlWould_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {1u, 2u, 3u})
        QTest::addRow("seed %u", seed) << seed;
}

void TestSpeedButton::findsAndPaintsWhatWalkingEveryControlWould()
{
    // Overlapping buttons and shapes that move, hide, grey out, leave and come back, some off
    // the panel's edge, some empty, some far wider than it: the panel must find and paint what
    // a walk over every placed control, in order, finds and paints.
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    TPanel panel;
    panel.SetBevelOuterName("bvNone");
    panel.SetColor(clWhite);
    panel.resize(300, 200);
    std::vector<TGraphicControl *> controls;
    auto place = [&](TGraphicControl *control) {
        // Some empty, some a long line across or down, some both far wider and far taller than
        // the panel (shapes only: the style would draw such a button slowly).
        const int kind = random.bounded(12);
        const bool shape = qobject_cast<TShape *>(control);
        const int far = shape ? 20000 : 3000;
        const int width = kind == 0                           ? 0
                          : kind == 1 || (kind == 3 && shape) ? far
                                                              : random.bounded(1, 400);
        const int height = kind == 2 || (kind == 3 && shape) ? far : random.bounded(1, 300);
        control->SetBounds(random.bounded(-150, 400), random.bounded(-150, 300), width, height);
    };
    auto add = [&] {
        TGraphicControl *control;
        if (random.bounded(3) == 0) {
            auto *shape = new TShape(&panel);
            shape->GetBrush().SetColor(TColor(random.bounded(0x1000000)));
            control = shape;
        } else {
            auto *button = new TSpeedButton(&panel);
            button->SetCaption(QString::number(controls.size()));
            control = button;
        }
        place(control);
        control->SetParent(&panel);
        controls.push_back(control);
    };
    for (int i = 0; i < 40; ++i)
        add();

    auto walkAt = [&panel](const QPoint &point) -> TGraphicControl * {
        for (int i = panel.GetControlCount() - 1; i >= 0; --i) {
            auto *control = qobject_cast<TGraphicControl *>(panel.GetControl(i));
            if (control && control->TakesMouse() && control->GetVisible() &&
                control->GetEnabled() && control->GetBoundsRect().contains(point))
                return control;
        }
        return nullptr;
    };
    auto walkPaint = [&panel] {
        QImage image(panel.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        for (int i = 0; i < panel.GetControlCount(); ++i) {
            auto *control = qobject_cast<TGraphicControl *>(panel.GetControl(i));
            if (control && control->GetVisible())
                control->Paint(painter);
        }
        return image;
    };

    for (int round = 0; round < 25; ++round) {
        for (int change = 0; change < 8; ++change) {
            TGraphicControl *control = controls[random.bounded(quint32(controls.size()))];
            switch (random.bounded(6)) {
            case 0:
            case 1:
                place(control);
                break;
            case 2:
                control->SetVisible(!control->GetVisible());
                break;
            case 3:
                control->SetEnabled(!control->GetEnabled());
                break;
            case 4: // off the panel and back, on top of the others
                control->SetParent(nullptr);
                place(control);
                control->SetParent(&panel);
                break;
            default:
                controls.erase(std::find(controls.begin(), controls.end(), control));
                delete control;
                add();
                break;
            }
        }
        for (int y = -160; y < 360; y += 7) {
            for (int x = -160; x < 460; x += 7) {
                const QPoint point(x, y);
                QCOMPARE(panel.ControlAtPos(point), walkAt(point));
            }
        }
        // A repaint of a small region, of one or two rectangles, as a drag asks for.
        const QImage expected = walkPaint();
        QRegion region;
        for (int i = random.bounded(1, 3); i > 0; --i)
            region += QRect(random.bounded(0, 300), random.bounded(0, 200), random.bounded(1, 90),
                            random.bounded(1, 90));
        region &= panel.rect();
        QImage painted(panel.size(), QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        panel.render(&painted, region.boundingRect().topLeft(), region);
        for (const QRect &r : region) {
            for (int y = r.top(); y <= r.bottom(); ++y) {
                for (int x = r.left(); x <= r.right(); ++x) {
                    if (painted.pixel(x, y) != expected.pixel(x, y))
                        QFAIL(qPrintable(QString("round %1: pixel %2,%3 differs from the walk")
                                             .arg(round)
                                             .arg(x)
                                             .arg(y)));
                }
            }
        }
    }
}

void TestSpeedButton::neighboursOfAMovingButtonLookTheSame()
{
    // A button dragged across a row of buttons packed edge to edge, over grid lines, repaints a
    // part of its neighbours at each step. Back in its place, the window shows what it showed.
    TPanel panel;
    panel.SetBevelOuterName("bvNone");
    panel.resize(200, 60);
    for (int x = 4; x < 200; x += 8) {
        auto *line = new TShape(&panel);
        line->GetPen().SetColor(clSilver);
        line->SetBounds(x, 0, 1, 60);
        line->SetParent(&panel);
    }
    std::vector<TSpeedButton *> row;
    for (int i = 0; i < 5; ++i) {
        auto *button = new TSpeedButton(&panel);
        button->SetBounds(10 + 32 * i, 10, 32, 32);
        button->SetCaption(QString::number(i * 7));
        button->SetFontColor(i % 2 ? Qt::darkBlue : Qt::black);
        button->SetEnabled(i != 3);
        button->SetParent(&panel);
        row.push_back(button);
    }
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    auto shown = [&panel] {
        QCoreApplication::processEvents();
        return panel.screen()->grabWindow(panel.winId()).toImage();
    };
    QTest::qWait(20);
    const QImage before = shown();
    QVERIFY(!before.isNull());
    TSpeedButton *moving = row[2];
    for (int step : {4, 8, 12, 24, 40, 28, 16, -4, -20, -36, -44, -12, 0}) {
        moving->SetBounds(74 + step, 10 + step % 8, 32, 32);
        shown();
    }
    moving->SetBounds(74, 10, 32, 32);
    QCOMPARE(shown(), before);
}

OVOLAN_TEST_MAIN(TestSpeedButton)
#include "tst_speedbutton.moc"
