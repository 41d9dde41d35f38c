#pragma once

#include <QRect>
#include <QWidget>

class DesignSurface;

// The eight handles around a selected component, numbered clockwise from the top left corner.
enum class Handle
{
    None = -1,
    TopLeft,
    Top,
    TopRight,
    Right,
    BottomRight,
    Bottom,
    BottomLeft,
    Left
};

// Where handle `handle` of a component with `bounds` sits.
QPoint HandlePoint(const QRect &bounds, Handle handle);
// The handle of `bounds` under `point`, or Handle::None.
Handle HandleAt(const QRect &bounds, const QPoint &point);
Qt::CursorShape HandleCursor(Handle handle);
// `start` resized by dragging `handle` by `delta`: the edges it moves land on the `grid`, and the
// opposite edges stay put when the size would fall below `minimum`.
QRect ResizedByHandle(const QRect &start, Handle handle, const QPoint &delta, int grid,
                      const QSize &minimum);

// Draws the selection's handles and the rubber band above the components, which paint over
// their parent.
class SelectionOverlay : public QWidget
{
public:
    explicit SelectionOverlay(DesignSurface *surface);

    void SetRubberBand(const QRect &band);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DesignSurface *FSurface;
    QRect FRubberBand;
};
