#pragma once

// The mouse, as a person moves it: the cursor goes where the pointer goes, so that code reading
// the cursor sees what the events say. Points are in `surface`'s coordinates and may lie outside
// its window. The events go through the window, so the platform picks the widget under the
// pointer, or the one holding the mouse while a button is down, as it does for a real pointer.

#include <QPoint>
#include <QWidget>

void PointAt(const QWidget *surface, QPoint point);
void PressMouse(const QWidget *surface, Qt::MouseButton button = Qt::LeftButton);
void ReleaseMouse(const QWidget *surface, Qt::MouseButton button = Qt::LeftButton);
void ClickMouse(const QWidget *surface, Qt::MouseButton button = Qt::LeftButton);

// Points at `from`, presses `button`, moves to `to` and releases there.
void Drag(const QWidget *surface, QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton);
