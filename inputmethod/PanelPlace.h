#pragma once

// Where the input method's keyboard lies on the screen.

#include <QRect>
#include <QSizeF>

// The keyboard of `natural` size on a screen whose free area is `area`, all in global pixels: as
// wide as the area allows, up to twice its own size and under half the area's height, at the
// bottom; above the field where the bottom would cover it, and where the field is too tall for
// that, above the cursor, so that the line being typed stays in sight. Always inside `area`.
// An empty field or cursor is one the program did not give.
QRect PanelPlace(const QRect &area, const QSizeF &natural, const QRect &field, const QRect &cursor);
