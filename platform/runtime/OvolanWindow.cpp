#include "OvolanWindow.h"

#include "Graphics.h"
#include "Ovolan_p.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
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
    TOvolanWindow *FWindow;
};

} // namespace

TOvolanWindow::TOvolanWindow(QWindow *parent)
    : QRasterWindow(parent),
      d(std::make_unique<TOvolanPrivate>(this, std::make_unique<TWindowHost>(this)))
{
}

TOvolanWindow::~TOvolanWindow() = default;

TKeyCollection *TOvolanWindow::GetKeys() const
{
    return d->Keys;
}

void TOvolanWindow::SetKeys(TKeyCollection *keys)
{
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
        for (const QEventPoint &point : static_cast<QTouchEvent *>(event)->points()) {
            if (point.state() == QEventPoint::Pressed)
                d->PointerDown(point.id(), point.position());
            else if (point.state() == QEventPoint::Updated)
                d->PointerMoved(point.id(), point.position());
            else if (point.state() == QEventPoint::Released)
                d->PointerUp(point.id(), point.position());
        }
        event->accept();
        return true;
    case QEvent::TouchCancel:
    case QEvent::Hide:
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
        d->PointerDown(MousePointer, event->position());
}

void TOvolanWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (d->Held.contains(MousePointer))
        d->PointerMoved(MousePointer, event->position());
}

void TOvolanWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && d->Held.contains(MousePointer))
        d->PointerUp(MousePointer, event->position());
}
