#include "Pointer.h"

#include <QCoreApplication>
#include <QCursor>
#include <QTest>

namespace {

QPoint CursorInWindow(const QWidget *window)
{
    return window->mapFromGlobal(QCursor::pos());
}

} // namespace

void PointAt(const QWidget *surface, QPoint point)
{
    // Qt's test events leave the cursor alone, so the cursor is put there; the offscreen
    // platform then tells the window under it of the move.
    const QWidget *window = surface->window();
    const QPoint global = surface->mapToGlobal(point);
    QCursor::setPos(global);
    QCoreApplication::processEvents();
    if (window->geometry().contains(global))
        return;
    // Outside every window the platform tells no one, and Qt drops a second move to the point it
    // has just seen; the window gets the move one pixel aside and passes it to the widget holding
    // the mouse, which reads the cursor where it was put.
    QTest::mouseMove(window->windowHandle(), window->mapFromGlobal(global) + QPoint(1, 0));
}

void PressMouse(const QWidget *surface, Qt::MouseButton button)
{
    const QWidget *window = surface->window();
    QTest::mousePress(window->windowHandle(), button, {}, CursorInWindow(window));
}

void ReleaseMouse(const QWidget *surface, Qt::MouseButton button)
{
    const QWidget *window = surface->window();
    QTest::mouseRelease(window->windowHandle(), button, {}, CursorInWindow(window));
}

void ClickMouse(const QWidget *surface, Qt::MouseButton button)
{
    PressMouse(surface, button);
    ReleaseMouse(surface, button);
}

void Drag(const QWidget *surface, QPoint from, QPoint to, Qt::MouseButton button)
{
    PointAt(surface, from);
    PressMouse(surface, button);
    PointAt(surface, to);
    ReleaseMouse(surface, button);
}
