/*
 * Fits the keyboard with one scale factor, then tries places in turn: the bottom, above the field,
 * above the cursor, and the bottom again when neither leaves room.
 */
#include "PanelPlace.h"

#include <algorithm>
#include <initializer_list>

QRect PanelPlace(const QRect &area, const QSizeF &natural, const QRect &field, const QRect &cursor)
{
    if (area.isEmpty())
        return area;
    qreal scale = 2.0;
    // For an area of 1000 by 800 and a natural size of 400 by 200, the limits are 2, 2.5 and 360 /
    // 200 = 1.8, giving 720 by 360.
    if (natural.width() > 0)
        scale = std::min(scale, area.width() / natural.width());
    if (natural.height() > 0)
        scale = std::min(scale, area.height() * 0.45 / natural.height());
    const QSize size = (natural * scale).toSize().expandedTo(QSize(1, 1)).boundedTo(area.size());
    const int left = area.left() + (area.width() - size.width()) / 2;
    const QRect bottom(QPoint(left, area.bottom() + 1 - size.height()), size);
    for (const QRect &keep : {field, cursor}) {
        // A cursor of no width is a line still: one pixel wide.
        const QRect seen =
            keep.height() > 0 ? keep.adjusted(0, 0, keep.width() > 0 ? 0 : 1, 0) : QRect();
        if (!seen.intersects(bottom))
            return bottom;
        const QRect above(QPoint(left, seen.top() - size.height()), size);
        if (above.top() >= area.top())
            return above;
    }
    return bottom;
}
