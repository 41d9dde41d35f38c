/*
 * Shows the keyboard in a raster window and turns mouse and touch events into numbered pointers
 * for TOvolanPrivate, which holds the keys and acts on presses. It answers through TWindowHost:
 * repaint requests become update() calls, and a key that has acted becomes the KeyPressed signal.
 * The record of which pointer holds which key is d->Held; the mouse handlers and the preview
 * bubble read it after d has handled a press or move, and keep no copy.
 */
#include "OvolanWindow.h"

#include "Graphics.h"
#include "OvolanTouch.h"
#include "Ovolan_p.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTouchEvent>

namespace {

// The mouse is one pointer among the touch points, whose ids are never negative.
constexpr int MousePointer = -1;

class TWindowHost : public TKeyboardHost
{
public:
    explicit TWindowHost(TOvolanWindow *window) : FWindow(window) {}
    QRect Area() const override { return QRect(QPoint(), FWindow->size()); }
    void Repaint(const QRect &area) override { FWindow->update(area); }
    void RepaintAll() override { FWindow->update(); }
    QPaintDevice *MetricsDevice() override { return FWindow; }
    void Acted(TKey *key) override { emit FWindow->KeyPressed(key); }

private:
    // Not owned: the window owns d, which owns this host, so the window outlives it.
    TOvolanWindow *FWindow;
};

} // namespace

// A window of its own, for there is no widget to be a popup of: above all others, never taking
// the focus or the mouse, so that the press stays with the keyboard.
class TKeyPreviewWindow : public QRasterWindow
{
public:
    explicit TKeyPreviewWindow(TOvolanWindow *keyboard)
    {
        setObjectName(QStringLiteral("KeyPreview"));
        setFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                 Qt::WindowTransparentForInput);
        setTransientParent(keyboard);
    }

    void Show(TPopupContent content, const QRect &anchor)
    {
        // Kept in a member because paintEvent draws it after Show has returned.
        FContent = std::move(content);
        const QSize size = FitPopup(FContent);
        QScreen *room = transientParent()->screen();
        setScreen(room);
        setGeometry(PlacePopup(size, anchor, room ? room->availableGeometry() : QRect()));
        show();
        // show() does nothing for a bubble already visible, so a new key's content needs its own
        // repaint.
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).drawPixmap(0, 0, PopupPicture(FContent, size(), devicePixelRatio()));
    }

private:
    TPopupContent FContent;
};

TOvolanWindow::TOvolanWindow(QWindow *parent)
    : QRasterWindow(parent),
      d(std::make_unique<TOvolanPrivate>(this, std::make_unique<TWindowHost>(this)))
{
}

// Defined here, where TKeyPreviewWindow is a complete type, as unique_ptr needs to delete it.
TOvolanWindow::~TOvolanWindow() = default;

void TOvolanWindow::PointerDown(int pointer, const QPointF &pos)
{
    d->PointerDown(pointer, pos);
    // The press may have changed the keys, and then holds none.
    const auto held = d->Held.constFind(pointer);
    if (held == d->Held.constEnd() || !TypesText(d.get(), held->Key))
        return;
    // One bubble, made at the first press that needs it, serves all pointers; a later press moves
    // it to its own key.
    if (!FPreview)
        FPreview = std::make_unique<TKeyPreviewWindow>(this);
    // Rounds outwards to whole pixels: a key from x 10.4 to 50.2 gives 10 to 51. The bubble is a
    // top-level window, so its anchor is in screen coordinates.
    const QRect r = d->KeyRect(held->Key).toAlignedRect();
    const QRect anchor(mapToGlobal(r.topLeft()), r.size());
    FPreview->Show(KeyPreviewContent(d.get(), held->Key, anchor.size()), anchor);
}

void TOvolanWindow::PointerMoved(int pointer, const QPointF &pos)
{
    d->PointerMoved(pointer, pos);
    const auto held = d->Held.constFind(pointer);
    // Only a press shows the bubble, so sliding back onto the key does not bring it back.
    if (held != d->Held.constEnd() && !held->Over)
        HidePreview();
}

void TOvolanWindow::PointerUp(int pointer, const QPointF &pos)
{
    HidePreview();
    d->PointerUp(pointer, pos);
}

void TOvolanWindow::HidePreview()
{
    if (FPreview)
        FPreview->hide();
}

TKeyCollection *TOvolanWindow::GetKeys() const
{
    return d->Keys;
}

void TOvolanWindow::SetKeys(TKeyCollection *keys)
{
    // Given null or the keyboard's own collection, nothing is assigned, but the grid and captions
    // are still dropped and everything is redrawn.
    if (keys && keys != d->Keys)
        d->Keys->Assign(*keys);
    d->GridValid = false;
    d->Captions.clear();
    update();
}

QSizeF TOvolanWindow::NaturalSize() const
{
    return d->NaturalSize();
}

QRectF TOvolanWindow::KeyRect(const TKey *key) const
{
    return d->KeyRect(key);
}

void TOvolanWindow::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    d->Paint(painter, event->region());
}

bool TOvolanWindow::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        // Points that did not move are skipped.
        for (const QEventPoint &point : static_cast<QTouchEvent *>(event)->points()) {
            if (point.state() == QEventPoint::Pressed)
                PointerDown(point.id(), point.position());
            else if (point.state() == QEventPoint::Updated)
                PointerMoved(point.id(), point.position());
            else if (point.state() == QEventPoint::Released)
                PointerUp(point.id(), point.position());
        }
        // Qt makes mouse events from touches left unaccepted, which would press the key again as
        // MousePointer.
        event->accept();
        return true;
    case QEvent::TouchCancel:
    case QEvent::Hide:
        // A release may never follow these events, so held keys are let go here before the base
        // class sees the event.
        HidePreview();
        d->ReleaseAllKeys();
        break;
    default:
        break;
    }
    return QRasterWindow::event(event);
}

void TOvolanWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        PointerDown(MousePointer, event->position());
}

void TOvolanWindow::mouseMoveEvent(QMouseEvent *event)
{
    // Without a key held by the mouse, moves are mere hovering.
    if (d->Held.contains(MousePointer))
        PointerMoved(MousePointer, event->position());
}

void TOvolanWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && d->Held.contains(MousePointer))
        PointerUp(MousePointer, event->position());
}
