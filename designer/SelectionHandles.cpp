/*
 * Works out where a selection's eight handles sit, which one the pointer is on, and what rectangle
 * a drag of one gives, and paints them in an overlay over the design surface. HandlePoint is the
 * shared base: HandleAt and paintEvent both run through handle numbers 0 to 7 and ask it for each
 * position, so what is drawn and what can be hit stay in step. Both loops rely on the Handle
 * values being contiguous from 0.
 */
#include "SelectionHandles.h"

#include "DesignSurface.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Half the side of a handle as drawn; the pointer may miss it by a pixel and still take it.
constexpr int HandleRadius = 2;
constexpr int HitRadius = 3;

// Rounds to the nearest multiple of the grid, halves away from zero: on a grid of 8, 12 gives 16
// and -12 gives -16. The grid must not be 0.
int Snap(int value, int grid)
{
    return int(std::lround(value / double(grid))) * grid;
}

} // namespace

QPoint HandlePoint(const QRect &r, Handle handle)
{
    switch (handle) {
    case Handle::TopLeft:
        return r.topLeft();
    case Handle::Top:
        return {r.center().x(), r.top()};
    case Handle::TopRight:
        return r.topRight();
    case Handle::Right:
        return {r.right(), r.center().y()};
    case Handle::BottomRight:
        return r.bottomRight();
    case Handle::Bottom:
        return {r.center().x(), r.bottom()};
    case Handle::BottomLeft:
        return r.bottomLeft();
    case Handle::Left:
        return {r.left(), r.center().y()};
    case Handle::None:
        break;
    }
    return {};
}

Handle HandleAt(const QRect &bounds, const QPoint &point)
{
    // The lowest number wins where hit squares overlap, so on a tiny component the top left corner
    // is taken first.
    for (int i = 0; i < 8; ++i) {
        const QPoint d = point - HandlePoint(bounds, Handle(i));
        if (std::abs(d.x()) <= HitRadius && std::abs(d.y()) <= HitRadius)
            return Handle(i);
    }
    return Handle::None;
}

Qt::CursorShape HandleCursor(Handle handle)
{
    switch (handle) {
    case Handle::TopLeft:
    case Handle::BottomRight:
        return Qt::SizeFDiagCursor;
    case Handle::TopRight:
    case Handle::BottomLeft:
        return Qt::SizeBDiagCursor;
    case Handle::Top:
    case Handle::Bottom:
        return Qt::SizeVerCursor;
    case Handle::Left:
    case Handle::Right:
        return Qt::SizeHorCursor;
    case Handle::None:
        break;
    }
    return Qt::ArrowCursor;
}

// The minimum is applied after snapping and wins over the grid. With x from 8 to 48, a grid of 8
// and a minimum width of 16, dragging Left by 45 snaps 53 to 56, which is then held at 48 - 16 =
// 32.
QRect ResizedByHandle(const QRect &start, Handle handle, const QPoint &delta, int grid,
                      const QSize &minimum)
{
    const bool left =
        handle == Handle::TopLeft || handle == Handle::Left || handle == Handle::BottomLeft;
    const bool right =
        handle == Handle::TopRight || handle == Handle::Right || handle == Handle::BottomRight;
    const bool top =
        handle == Handle::TopLeft || handle == Handle::Top || handle == Handle::TopRight;
    const bool bottom =
        handle == Handle::BottomLeft || handle == Handle::Bottom || handle == Handle::BottomRight;
    // Edges as half-open bounds, so that a width is simply their difference.
    int x0 = start.left();
    int x1 = start.left() + start.width();
    int y0 = start.top();
    int y1 = start.top() + start.height();
    if (left)
        x0 = std::min(Snap(x0 + delta.x(), grid), x1 - minimum.width());
    if (right)
        x1 = std::max(Snap(x1 + delta.x(), grid), x0 + minimum.width());
    if (top)
        y0 = std::min(Snap(y0 + delta.y(), grid), y1 - minimum.height());
    if (bottom)
        y1 = std::max(Snap(y1 + delta.y(), grid), y0 + minimum.height());
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

SelectionOverlay::SelectionOverlay(DesignSurface *surface) : QWidget(surface), FSurface(surface)
{
    // The overlay lies above the components, so mouse events have to pass through it to reach
    // them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void SelectionOverlay::SetRubberBand(const QRect &band)
{
    FRubberBand = band;
    update();
}

void SelectionOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QList<QWidget *> selection = FSurface->Selection();
    // Grey handles say that a multi-selection moves but does not resize.
    const QColor colour = selection.size() > 1 ? Qt::gray : Qt::black;
    for (QWidget *component : selection) {
        for (int i = 0; i < 8; ++i) {
            // The geometry is relative to the component's parent, so it fits here only while that
            // parent's origin and the overlay's coincide.
            const QPoint p = HandlePoint(component->geometry(), Handle(i));
            painter.fillRect(QRect(p - QPoint(HandleRadius, HandleRadius),
                                   QSize(2 * HandleRadius + 1, 2 * HandleRadius + 1)),
                             colour);
        }
    }
    if (!FRubberBand.isNull()) {
        painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
        painter.setBrush(QColor(0, 120, 215, 40));
        // A band dragged up or left has a negative size until normalized; the one-pixel pen draws
        // a pixel past the right and bottom, hence the -1.
        painter.drawRect(FRubberBand.normalized().adjusted(0, 0, -1, -1));
    }
}
