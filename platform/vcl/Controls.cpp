/*
 * Lets one Qt widget, TPanel, host many windowless controls: it paints them, finds the one under
 * the mouse, passes events to them and shows them to assistive tools. A control changes its place
 * or visibility through its own setters, which update the panel's slot list and cell grid and ask
 * for a repaint. Slot numbers follow the order of placement, so painting goes upwards by slot and
 * hit-testing picks the highest. Mouse events go through FCapture and FHover, which are read again
 * after handlers have run, because a handler may remove a control. Free functions turn Qt's mouse
 * state into the library's types and dock child widgets by their Align property.
 */
#include "Controls.h"

#include "CellGrid.h"
#include "SysUtils.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QChildEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <algorithm>
#include <limits>
#include <utility>

// Builds the state as a sum of bits: Shift held with the left button down gives 1 + 8 = 9. Qt
// leaves the released button out of `buttons` on a release, so a left button's mouse-up arrives
// without ssLeft.
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    TShiftState state = 0;
    if (modifiers & Qt::ShiftModifier)
        state |= ssShift;
    if (modifiers & Qt::AltModifier)
        state |= ssAlt;
    if (modifiers & Qt::ControlModifier)
        state |= ssCtrl;
    if (buttons & Qt::LeftButton)
        state |= ssLeft;
    if (buttons & Qt::RightButton)
        state |= ssRight;
    if (buttons & Qt::MiddleButton)
        state |= ssMiddle;
    return state;
}

TMouseButton MouseButtonOf(Qt::MouseButton button)
{
    switch (button) {
    case Qt::RightButton:
        return mbRight;
    case Qt::MiddleButton:
        return mbMiddle;
    default:
        return mbLeft;
    }
}

// Reads the property by name, so it works for a widget of any class. A widget without the property
// yields an empty string, and that, like an unknown name, means alNone.
TAlign AlignOf(const QWidget *control)
{
    const QString align = control->property("Align").toString();
    if (align == QLatin1String("alTop"))
        return alTop;
    if (align == QLatin1String("alBottom"))
        return alBottom;
    if (align == QLatin1String("alLeft"))
        return alLeft;
    if (align == QLatin1String("alRight"))
        return alRight;
    if (align == QLatin1String("alClient"))
        return alClient;
    return alNone;
}

void AlignControls(QWidget *parent)
{
    // Top and bottom take whole rows first, then left and right, then the client fills the rest,
    // each in the order the children were made: the component library's docking rule.
    QRect rest = parent->contentsRect();
    const QList<QWidget *> children = parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // alNone is not among the passes, so such widgets keep the geometry they have.
    for (TAlign pass : {alTop, alBottom, alLeft, alRight, alClient}) {
        for (QWidget *child : children) {
            // A child that is a window of its own, such as a dialog, is placed on the screen and
            // takes no room here.
            if (child->isWindow() || AlignOf(child) != pass)
                continue;
            QRect r;
            switch (pass) {
            case alTop:
                r = QRect(rest.left(), rest.top(), rest.width(), child->height());
                // QRect's bottom() is the last row inside it. A 20-pixel child at the top of rows
                // 0 to 99 takes rows 0 to 19, and the rest starts at 19 + 1 = 20.
                rest.setTop(r.bottom() + 1);
                break;
            case alBottom:
                r = QRect(rest.left(), rest.bottom() + 1 - child->height(), rest.width(),
                          child->height());
                rest.setBottom(r.top() - 1);
                break;
            case alLeft:
                r = QRect(rest.left(), rest.top(), child->width(), rest.height());
                rest.setLeft(r.right() + 1);
                break;
            case alRight:
                r = QRect(rest.right() + 1 - child->width(), rest.top(), child->width(),
                          rest.height());
                rest.setRight(r.left() - 1);
                break;
            default:
                // `rest` is not reduced here, so several alClient children all get the same
                // rectangle.
                r = rest;
                break;
            }
            child->setGeometry(r);
        }
    }
}

void SetPaletteColor(QWidget *widget, QPalette::ColorRole role, const QColor &color)
{
    if (widget->palette().color(role) == color)
        return;
    QPalette p = widget->palette();
    p.setColor(role, color);
    widget->setPalette(p);
}

namespace {

// As the component library keeps csDesigning in every component's state.
const char DesigningProperty[] = "csDesigning";

} // namespace

// A component on which the property was never set gives an invalid variant, which reads as false.
bool IsDesigning(const QObject *component)
{
    return component->property(DesigningProperty).toBool();
}

void SetDesigning(QObject *component, bool designing)
{
    if (IsDesigning(component) == designing)
        return;
    component->setProperty(DesigningProperty, designing);
    // Sent only once the property is stored, and handled before this function returns, so a
    // receiver that asks IsDesigning gets the new answer.
    QEvent change(DesigningChangeEvent());
    QCoreApplication::sendEvent(component, &change);
}

QEvent::Type DesigningChangeEvent()
{
    // Registered on the first call and kept, since each registration would hand out a different
    // number and receivers compare against this one.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

QPoint Mouse::CursorPos()
{
    return QCursor::pos();
}

QPoint ScreenToClient(const QWidget *control, const QPoint &screenPoint)
{
    return control->mapFromGlobal(screenPoint);
}

TGraphicControl::TGraphicControl(QObject *owner) : QObject(owner) {}

// Taking the control off its panel clears the panel's slot, grid entry, capture and hover, so no
// pointer to it stays behind there.
TGraphicControl::~TGraphicControl()
{
    SetParent(nullptr);
}

void TGraphicControl::SetParent(TPanel *parent)
{
    if (parent == FParent)
        return;
    if (FParent) {
        // Must run while FParent is still the old panel, since Invalidate reaches the panel
        // through it; the place the control leaves would otherwise keep its picture.
        Invalidate();
        FParent->RemoveGraphicControl(this);
    }
    FParent = parent;
    if (FParent) {
        FParent->InsertGraphicControl(this);
        Invalidate();
    }
}

void TGraphicControl::SetLeft(int left)
{
    SetBounds(left, GetTop(), GetWidth(), GetHeight());
}

void TGraphicControl::SetTop(int top)
{
    SetBounds(GetLeft(), top, GetWidth(), GetHeight());
}

void TGraphicControl::SetWidth(int width)
{
    SetBounds(GetLeft(), GetTop(), width, GetHeight());
}

void TGraphicControl::SetHeight(int height)
{
    SetBounds(GetLeft(), GetTop(), GetWidth(), height);
}

void TGraphicControl::SetBounds(int left, int top, int width, int height)
{
    const QRect bounds(left, top, width, height);
    if (bounds == FBounds)
        return;
    const QRect old = std::exchange(FBounds, bounds);
    // The grid is told of hidden controls too. Hit-testing and painting check FVisible themselves,
    // so showing a control later needs no change to the grid.
    if (FParent)
        FParent->MoveGraphicControl(this);
    if (!FParent || !FVisible)
        return;
    // A move repaints where the control was and where it is, and nothing between; only what
    // lies on the panel, since a control may lie as far off as int reaches.
    const QRect panel = FParent->rect();
    QRegion dirty;
    if (const QRect shown = old & panel; !shown.isEmpty())
        dirty += shown;
    if (const QRect shown = bounds & panel; !shown.isEmpty())
        dirty += shown;
    FParent->InvalidateRegion(dirty);
}

void TGraphicControl::SetVisible(bool visible)
{
    if (visible == FVisible)
        return;
    FVisible = visible;
    if (FParent) {
        // Goes to the panel directly, because Invalidate does nothing once FVisible is false and a
        // control being hidden would stay on the screen.
        FParent->InvalidateRect(FBounds);
        // The control gets its MouseLeave now instead of at the next mouse move.
        if (!visible && FParent->FHover == this)
            FParent->SetHover(nullptr);
    }
}

void TGraphicControl::SetEnabled(bool enabled)
{
    if (enabled == FEnabled)
        return;
    FEnabled = enabled;
    Invalidate();
}

void TGraphicControl::Invalidate()
{
    if (FParent && FVisible)
        FParent->InvalidateRect(FBounds);
}

void TGraphicControl::MouseDown(TMouseButton, TShiftState, int, int) {}
void TGraphicControl::MouseMove(TShiftState, int, int) {}
void TGraphicControl::MouseUp(TMouseButton, TShiftState, int, int) {}
void TGraphicControl::MouseEnter() {}
void TGraphicControl::MouseLeave() {}
void TGraphicControl::ReleasedClick() {}
void TGraphicControl::ContextPopup(const QPoint &) {}

namespace {

// Matches exact names only. The exception leaves before a setter has assigned its field, so a
// panel given a wrong name keeps its bevel.
TPanelBevel BevelFromName(const QString &name)
{
    if (name == QLatin1String("bvNone"))
        return bvNone;
    if (name == QLatin1String("bvLowered"))
        return bvLowered;
    if (name == QLatin1String("bvRaised"))
        return bvRaised;
    throw EConvertError(
        QCoreApplication::translate("TPanel", "'%1' is not a bevel (bvNone, bvLowered, bvRaised)")
            .arg(name));
}

QString BevelName(TPanelBevel bevel)
{
    switch (bevel) {
    case bvNone:
        return QStringLiteral("bvNone");
    case bvLowered:
        return QStringLiteral("bvLowered");
    case bvRaised:
        break;
    }
    return QStringLiteral("bvRaised");
}

// Shrinks `rect` by a pixel on each side after drawing, so that a second call draws just inside
// the first: 100 by 50 becomes 98 by 48. With bvNone the rectangle stays as it is.
void DrawBevel(QPainter &painter, QRect &rect, TPanelBevel bevel, const QPalette &palette)
{
    if (bevel == bvNone)
        return;
    const QColor light = palette.color(QPalette::Light);
    const QColor dark = palette.color(QPalette::Dark);
    const QColor topLeft = bevel == bvRaised ? light : dark;
    const QColor bottomRight = bevel == bvRaised ? dark : light;
    painter.setPen(topLeft);
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    // Drawn after the other two edges, so the corners they share, bottom left and top right, take
    // this colour.
    painter.setPen(bottomRight);
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
    rect.adjust(1, 1, -1, -1);
}

// Whether `region` covers all of `rect`; the rectangles of a region never overlap.
bool Covers(const QRegion &region, const QRect &rect)
{
    // Widens to 64 bits before multiplying, as the area of a large rectangle can pass int. For a
    // 10 by 10 rectangle, region pieces covering 60 and 40 pixels add up to its 100, so it is
    // covered; the 60 alone are not enough.
    auto area = [](const QRect &r) { return r.isEmpty() ? 0 : qint64(r.width()) * r.height(); };
    qint64 covered = 0;
    for (const QRect &r : region)
        covered += area(r & rect);
    return covered == area(rect);
}

} // namespace

// What assistive tools see of a panel: its child widgets, then one pressable button for each
// graphic control that takes the mouse, in the order they were placed.
class TGraphicControlAccessible : public QAccessibleObject, public QAccessibleActionInterface
{
public:
    explicit TGraphicControlAccessible(TGraphicControl *control) : QAccessibleObject(control) {}

    TGraphicControl *Control() const { return static_cast<TGraphicControl *>(object()); }
    // The base check comes first: object() is null once the control is destroyed, and Control()
    // must not be followed then. A control that is on no panel counts as invalid as well.
    bool isValid() const override { return QAccessibleObject::isValid() && Control()->FParent; }
    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(Control()->FParent);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? Control()->AccessibleName() : QString();
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = !Control()->FVisible;
        state.disabled = !Control()->FEnabled;
        return state;
    }
    QRect rect() const override
    {
        const TPanel *panel = Control()->FParent;
        if (!panel)
            return {};
        // Counted in 64 bits: a control far off the panel lies past int on the screen.
        const QRect bounds = Control()->FBounds;
        const QPoint origin = panel->mapToGlobal(QPoint(0, 0));
        auto onScreen = [](qint64 place, int size) {
            // The upper limit leaves room for the size, so the far edge fits int too. With the
            // panel at 100, a control at 2147483647 and a width of 20, the place is held at
            // 2147483627.
            return int(std::clamp<qint64>(place, std::numeric_limits<int>::min(),
                                          qint64(std::numeric_limits<int>::max()) - size));
        };
        return QRect(onScreen(qint64(origin.x()) + bounds.x(), bounds.width()),
                     onScreen(qint64(origin.y()) + bounds.y(), bounds.height()), bounds.width(),
                     bounds.height());
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Qt finds the action methods only through this cast; without it tools would see a button
        // they cannot press.
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        if (name != pressAction())
            return;
        // Later, as QAbstractButton's animateClick: a click that opens a modal window must not
        // hold the tool's call until that window closes.
        QMetaObject::invokeMethod(
            Control(),
            [control = QPointer<TGraphicControl>(Control())] {
                // Checked when the queued call runs, since the control may have been disabled,
                // hidden or destroyed after the tool asked. The press goes straight to
                // ReleasedClick, with no mouse-down or mouse-up before it.
                if (control && control->FEnabled && control->FVisible)
                    control->ReleasedClick();
            },
            Qt::QueuedConnection);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

// Numbers the widgets first and the mouse-taking graphic controls after them. With two widgets and
// three controls there are five children, and index 3 is the control at 3 - 2 = 1. child,
// childCount and indexOfChild must keep to the same numbering.
class TPanelAccessible : public QAccessibleWidget
{
public:
    explicit TPanelAccessible(TPanel *panel) : QAccessibleWidget(panel, QAccessible::Pane) {}

    int childCount() const override
    {
        return QAccessibleWidget::childCount() + int(Panel()->FMouseControls);
    }
    QAccessibleInterface *child(int index) const override
    {
        const int widgets = QAccessibleWidget::childCount();
        if (index < widgets)
            return QAccessibleWidget::child(index);
        const QList<TGraphicControl *> &controls = Controls();
        index -= widgets;
        if (index >= controls.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(controls.at(index));
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // The cast gives null for a widget's interface, which leaves the answer to the base class.
        auto *control = child ? qobject_cast<TGraphicControl *>(child->object()) : nullptr;
        if (!control)
            return QAccessibleWidget::indexOfChild(child);
        const qsizetype index = Controls().indexOf(control);
        return index < 0 ? -1 : QAccessibleWidget::childCount() + int(index);
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // Tools pass screen coordinates, while ControlAtPos takes a point on the panel.
        if (TGraphicControl *control = Panel()->ControlAtPos(Panel()->mapFromGlobal(QPoint(x, y))))
            return QAccessible::queryAccessibleInterface(control);
        return QAccessibleWidget::childAt(x, y);
    }

private:
    TPanel *Panel() const { return static_cast<TPanel *>(widget()); }
    // Tools walk the children one index at a time; the list is made once per change of them.
    const QList<TGraphicControl *> &Controls() const
    {
        // Placing or removing a graphic control, also by destroying it, raises the panel's count,
        // so the kept list is made anew before a stale pointer in it could be used.
        if (FGeneration != Panel()->FGeneration) {
            FControls = Panel()->MouseControls();
            FGeneration = Panel()->FGeneration;
        }
        return FControls;
    }

    mutable QList<TGraphicControl *> FControls;
    // The panel counts from 0, so this start value differs from it and the first call builds the
    // list.
    mutable quint64 FGeneration = ~quint64(0);
};

namespace {

QAccessibleInterface *PanelAccessibleFactory(const QString &, QObject *object)
{
    if (auto *panel = qobject_cast<TPanel *>(object))
        return new TPanelAccessible(panel);
    auto *control = qobject_cast<TGraphicControl *>(object);
    if (control && control->TakesMouse())
        return new TGraphicControlAccessible(control);
    // Null leaves the object to Qt's other factories; this is also the answer for a graphic
    // control that does not take the mouse.
    return nullptr;
}

// Cells of 128 pixels: a key (32 pixels) meets one to four, a drag's repaint a few.
constexpr int PanelCellShift = 7;

// Turns QRect's inclusive right and bottom into exclusive ends: left 0 and width 32 give right()
// 31 and an end of 32. The addition is done in 64 bits because right() may already be the largest
// int.
TCellRect CellRectOf(const QRect &rect)
{
    return {rect.left(), rect.top(), qint64(rect.right()) + 1, qint64(rect.bottom()) + 1};
}

void InstallPanelAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(PanelAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

TPanel::TPanel(QWidget *parent) : QFrame(parent), FGrid(std::make_unique<TCellGrid>(PanelCellShift))
{
    // paintEvent fills the background with FColor and draws the bevels itself, so Qt is to do
    // neither.
    setAutoFillBackground(false);
    setFrameShape(QFrame::NoFrame);
    // AlignControls starts from contentsRect, so these margins keep docked widgets off the bevel
    // lines. They must be set again whenever a bevel changes.
    setContentsMargins(BevelWidth(), BevelWidth(), BevelWidth(), BevelWidth());
    // Graphic controls see moves with no button down, as the platform's windows do.
    setMouseTracking(true);
    InstallPanelAccessibility();
}

TPanel::~TPanel()
{
    // Graphic controls owned elsewhere must not reach back into a panel that is going away.
    for (const TPlaced &placed : FControls) {
        if (placed.Graphic) {
            // Cleared by hand because SetParent(nullptr) would change FControls during this walk.
            // Controls the panel owns need it too: QObject's destructor deletes them after the
            // list and the grid are gone.
            placed.Graphic->FParent = nullptr;
            placed.Graphic->FSlot = -1;
        }
    }
}

void TPanel::SetAlignName(const QString &align)
{
    FAlign = align;
    // Docks all the siblings again, since the room this panel takes or gives up changes what is
    // left for them.
    if (parentWidget())
        AlignControls(parentWidget());
}

QString TPanel::GetBevelInnerName() const
{
    return BevelName(FBevelInner);
}

QString TPanel::GetBevelOuterName() const
{
    return BevelName(FBevelOuter);
}

void TPanel::SetBevelInnerName(const QString &bevel)
{
    FBevelInner = BevelFromName(bevel);
    setContentsMargins(BevelWidth(), BevelWidth(), BevelWidth(), BevelWidth());
    update();
}

void TPanel::SetBevelOuterName(const QString &bevel)
{
    FBevelOuter = BevelFromName(bevel);
    setContentsMargins(BevelWidth(), BevelWidth(), BevelWidth(), BevelWidth());
    update();
}

int TPanel::BevelWidth() const
{
    return (FBevelInner != bvNone ? 1 : 0) + (FBevelOuter != bvNone ? 1 : 0);
}

void TPanel::SetColor(TColor color)
{
    FColor = color;
    update();
}

QObject *TPanel::GetControl(int index) const
{
    // Closes the holes first, so that the index counts only controls still placed. An index out of
    // range, negative ones included, makes at() throw.
    Compact();
    return FControls.at(std::size_t(index)).Object;
}

// Moves the placed entries down in order and renumbers them: A, hole, B, hole, C become slots 0, 1
// and 2. The stacking order does not change, so FGeneration stays as it is.
void TPanel::Compact() const
{
    if (FHoles == 0)
        return;
    std::size_t kept = 0;
    for (const TPlaced &placed : FControls) {
        if (!placed.Object)
            continue;
        if (placed.Graphic)
            placed.Graphic->FSlot = qsizetype(kept);
        // Writing while reading the same vector works because `kept` never passes the entry being
        // read.
        FControls[kept++] = placed;
    }
    FControls.resize(kept);
    FHoles = 0;
    // The grid lists controls by slot.
    std::vector<TCellRect> rects(kept);
    for (std::size_t slot = 0; slot < kept; ++slot) {
        if (FControls[slot].Graphic)
            rects[slot] = CellRectOf(FControls[slot].Graphic->FBounds);
    }
    FGrid->Assign(rects);
}

void TPanel::DropSlot(std::size_t slot)
{
    // Counted before the entry is overwritten, as TakesMouse() needs its Graphic pointer.
    if (FControls[slot].TakesMouse())
        --FMouseControls;
    FControls[slot] = TPlaced{nullptr, nullptr};
    // Closing up the holes only once they are half the list keeps a removal's cost constant.
    if (++FHoles > qsizetype(FControls.size()) / 2)
        Compact();
}

void TPanel::InsertGraphicControl(TGraphicControl *control)
{
    ++FGeneration;
    control->FSlot = qsizetype(FControls.size());
    const bool takesMouse = control->TakesMouse();
    // Kept in a field because the base destructor takes the control off the panel, and by then the
    // virtual TakesMouse() would reach the base class's version and upset FMouseControls.
    control->FTakesMouse = takesMouse;
    FControls.push_back(TPlaced{control, control});
    if (takesMouse)
        ++FMouseControls;
    FGrid->Insert(int(control->FSlot), CellRectOf(control->FBounds));
}

// The slot stays the same, so a moved control keeps its place in the stacking order and lists made
// from the panel remain right.
void TPanel::MoveGraphicControl(TGraphicControl *control)
{
    FGrid->Insert(int(control->FSlot), CellRectOf(control->FBounds));
}

void TPanel::RemoveGraphicControl(TGraphicControl *control)
{
    // Both pointers are dropped without a MouseLeave, since the control may be in the middle of
    // its destruction.
    if (FCapture == control)
        FCapture = nullptr;
    if (FHover == control)
        FHover = nullptr;
    ++FGeneration;
    const auto slot = std::size_t(std::exchange(control->FSlot, -1));
    // Must come before DropSlot, which may renumber the slots and build the grid anew.
    FGrid->Remove(int(slot));
    DropSlot(slot);
}

void TPanel::InvalidateRect(const QRect &rect)
{
    // Clipping first means that a change lying wholly off the panel does not count towards
    // FPendingRects.
    if (const QRect shown = rect & this->rect(); !shown.isEmpty())
        InvalidateRegion(QRegion(shown));
}

void TPanel::InvalidateRegion(const QRegion &region)
{
    constexpr int ManyRects = 64;
    if (region.isEmpty() || FPendingRects > ManyRects)
        return;
    // The first 64 requests since the last paint each add their region. The 65th asks for the
    // whole panel, and later ones return above until paintEvent sets the count back to 0.
    if (++FPendingRects > ManyRects)
        update();
    else
        update(region);
}

TGraphicControl *TPanel::ControlAtPos(const QPoint &point) const
{
    if (FMouseControls == 0)
        return nullptr;
    TGraphicControl *topmost = nullptr;
    // A rectangle of one pixel: the point (5, 7) becomes 5 to 6 by 7 to 8, with exclusive ends.
    const TCellRect at{point.x(), point.y(), qint64(point.x()) + 1, qint64(point.y()) + 1};
    // Uses Graphic without a null check and does not test FBounds, so the grid must report only
    // slots of graphic controls whose rectangle really holds the point. The slots are compared
    // because the result must not depend on the order they are reported in.
    FGrid->ForEachMeeting(at, [&](int slot) {
        TGraphicControl *control = FControls[std::size_t(slot)].Graphic;
        if (control->FTakesMouse && control->FVisible && control->FEnabled &&
            (!topmost || control->FSlot > topmost->FSlot))
            topmost = control;
    });
    return topmost;
}

QList<TGraphicControl *> TPanel::MouseControls() const
{
    QList<TGraphicControl *> controls;
    if (FMouseControls == 0)
        return controls;
    controls.reserve(FMouseControls);
    for (const TPlaced &placed : FControls) {
        if (placed.TakesMouse())
            controls.append(placed.Graphic);
    }
    return controls;
}

void TPanel::SetHover(TGraphicControl *control)
{
    if (control == FHover)
        return;
    // FHover changes before any handler runs, so code called from MouseLeave already sees the new
    // state.
    QPointer<TGraphicControl> old = std::exchange(FHover, control);
    if (old)
        old->MouseLeave();
    // MouseLeave may have moved the hover on or destroyed `control`. Removal sets FHover to null,
    // so finding it unchanged shows that `control` can still be called.
    if (FHover && FHover == control)
        control->MouseEnter();
}

void TPanel::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    // A second button pressed during a capture goes to the control that already holds the mouse,
    // wherever the pointer is.
    if (!FCapture)
        FCapture = ControlAtPos(p);
    if (!FCapture) {
        QFrame::mousePressEvent(event);
        return;
    }
    event->accept();
    TGraphicControl *control = FCapture;
    SetHover(control);
    // The hover handlers may have taken the control off the panel, which clears FCapture; the
    // local pointer may then be dangling and is not used.
    if (FCapture != control)
        return;
    control->MouseDown(MouseButtonOf(event->button()),
                       ShiftStateOf(event->modifiers(), event->buttons()),
                       p.x() - control->GetLeft(), p.y() - control->GetTop());
}

void TPanel::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    const TShiftState shift = ShiftStateOf(event->modifiers(), event->buttons());
    if (FCapture) {
        // The point can be negative or past the control's size here. Hover is left alone until the
        // capture ends.
        FCapture->MouseMove(shift, p.x() - FCapture->GetLeft(), p.y() - FCapture->GetTop());
        event->accept();
        return;
    }
    TGraphicControl *control = ControlAtPos(p);
    SetHover(control);
    // FHover differs when a handler run by SetHover removed the control or changed the hover.
    if (!control || FHover != control) {
        QFrame::mouseMoveEvent(event);
        return;
    }
    event->accept();
    control->MouseMove(shift, p.x() - control->GetLeft(), p.y() - control->GetTop());
}

void TPanel::mouseReleaseEvent(QMouseEvent *event)
{
    if (!FCapture) {
        QFrame::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    const QPoint p = event->position().toPoint();
    // The mouse-up and click handlers may destroy the panel or the control, so both are watched
    // and checked before each further use.
    QPointer<TPanel> self(this);
    QPointer<TGraphicControl> control(FCapture);
    // The mouse is free again before any handler runs: a click may open a modal window.
    if (event->buttons() == Qt::NoButton)
        FCapture = nullptr;
    control->MouseUp(MouseButtonOf(event->button()),
                     ShiftStateOf(event->modifiers(), event->buttons()), p.x() - control->GetLeft(),
                     p.y() - control->GetTop());
    // The mouse-up handler may have moved the control: the click goes by where it is now.
    if (self && control && control->FParent == this && control->FVisible && control->FEnabled &&
        control->FBounds.contains(p)) {
        // Tests Qt's own button, since MouseButtonOf turns the extra buttons into mbLeft and their
        // release would otherwise click.
        if (event->button() == Qt::LeftButton)
            control->ReleasedClick();
        else if (event->button() == Qt::RightButton)
            control->ContextPopup(event->globalPosition().toPoint());
    }
    // Catches up with the pointer, which may have ended the drag over another control or over
    // none.
    if (self && !FCapture)
        SetHover(ControlAtPos(p));
}

void TPanel::leaveEvent(QEvent *event)
{
    // A control holding the mouse keeps its hover while the pointer is outside; the release
    // settles it.
    if (!FCapture)
        SetHover(nullptr);
    QFrame::leaveEvent(event);
}

bool TPanel::event(QEvent *event)
{
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved) {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        // Graphic controls are placed by SetParent, not by being owned: only widgets are placed
        // by becoming children. A child being destroyed no longer tells it is a widget, so
        // removal goes by pointer, among the few widgets.
        if (event->type() == QEvent::ChildRemoved) {
            if (FWidgets.removeOne(child)) {
                const auto it =
                    std::find_if(FControls.begin(), FControls.end(),
                                 [child](const TPlaced &placed) { return placed.Object == child; });
                // Holes have a null Object, so they never match the child.
                if (it != FControls.end())
                    DropSlot(std::size_t(it - FControls.begin()));
            }
        } else if (child->isWidgetType() && !FWidgets.contains(child)) {
            FWidgets.append(static_cast<QWidget *>(child));
            // Widgets take a slot, so that GetControl lists them in order, but they are not put in
            // the grid: Qt paints them and sends them their mouse events.
            FControls.push_back(TPlaced{child, nullptr});
        }
    }
    return QFrame::event(event);
}

void TPanel::paintEvent(QPaintEvent *event)
{
    // Reset before painting, so that requests made from here on are counted afresh.
    FPendingRects = 0;
    QPainter painter(this);
    const QRect dirty = event->rect();
    painter.fillRect(dirty, ColorToQColor(FColor));
    QRect frame = rect();
    DrawBevel(painter, frame, FBevelOuter, palette());
    DrawBevel(painter, frame, FBevelInner, palette());
    const QRegion &region = event->region();
    // The test against the bounding rectangle is the cheap one and rules out most far controls
    // before the region is searched.
    auto meets = [&dirty, &region](const TGraphicControl *control) {
        return control->FVisible && control->FBounds.intersects(dirty) &&
               region.intersects(control->FBounds);
    };
    // A small repaint draws what the grid lists near it; a large one, most of what is placed
    // anyway, walks them all in order rather than sort what it found.
    constexpr qint64 FewCells = 16;
    if (FGrid->CellCount(CellRectOf(dirty)) > FewCells) {
        for (const TPlaced &placed : FControls) {
            if (placed.Graphic && meets(placed.Graphic))
                placed.Graphic->Paint(painter);
        }
        return;
    }
    FPainting.clear();
    FGrid->ForEachMeeting(CellRectOf(dirty), [&](int slot) {
        FPainting.push_back(FControls[std::size_t(slot)].Graphic);
    });
    // Later on top.
    std::sort(
        FPainting.begin(), FPainting.end(),
        [](const TGraphicControl *a, const TGraphicControl *b) { return a->FSlot < b->FSlot; });
    for (TGraphicControl *control : FPainting) {
        if (!meets(control))
            continue;
        if (Covers(region, control->FBounds))
            control->Paint(painter);
        else
            control->PaintPart(painter);
    }
}

void TPanel::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // Moves only child widgets; graphic controls keep their bounds when the panel changes size.
    AlignControls(this);
}
