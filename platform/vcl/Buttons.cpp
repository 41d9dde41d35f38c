#include "Buttons.h"

#include "ActnList.h"
#include "Menus.h"

#include <QBitmap>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>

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

TSpeedButton::TSpeedButton(QWidget *owner) : QToolButton(owner)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The click is ours to deliver, after the mouse-up handler.
    connect(this, &QAbstractButton::clicked, this, [this] { Click(); });
}

TSpeedButton::~TSpeedButton() = default;

void TSpeedButton::SetAction(TAction *action)
{
    disconnect(FActionChanged);
    FAction = action;
    if (FAction) {
        FActionChanged = connect(FAction, &QAction::changed, this, [this] { ActionChanged(); });
        ActionChanged();
    }
}

void TSpeedButton::ActionChanged()
{
    if (!FAction->GetCaption().isEmpty())
        setText(FAction->GetCaption());
    setEnabled(FAction->isEnabled());
    setVisible(FAction->isVisible() || !parentWidget());
}

void TSpeedButton::SetGlyph(const QImage &glyph)
{
    FGlyph = glyph;
    if (glyph.isNull()) {
        setIcon(QIcon());
        setToolButtonStyle(Qt::ToolButtonTextOnly);
        return;
    }
    QPixmap pixmap = QPixmap::fromImage(glyph);
    const QRgb transparent = glyph.pixel(0, glyph.height() - 1);
    pixmap.setMask(QBitmap::fromImage(glyph.createMaskFromColor(transparent, Qt::MaskInColor)));
    setIcon(QIcon(pixmap));
    setIconSize(glyph.size());
    setToolButtonStyle(text().isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
}

void TSpeedButton::Click()
{
    if (FAction)
        FAction->ExecuteFrom(this);
    else
        SafeInvoke(OnClick, this);
}

void TSpeedButton::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    SafeInvoke(OnMouseDown, this, MouseButtonOf(event->button()),
               ShiftStateOf(event->modifiers(), event->buttons()), p.x(), p.y());
    QToolButton::mousePressEvent(event);
}

void TSpeedButton::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    const QPoint before = pos();
    SafeInvoke(OnMouseMove, this, ShiftStateOf(event->modifiers(), event->buttons()), p.x(), p.y());
    if (pos() == before) {
        QToolButton::mouseMoveEvent(event);
        return;
    }
    // The handler moved the button under the pointer: whether it shows pressed, and so whether
    // the release clicks it, follows where the pointer is on it now, not where it was.
    QMouseEvent moved(event->type(), mapFromGlobal(event->globalPosition()), event->scenePosition(),
                      event->globalPosition(), event->button(), event->buttons(),
                      event->modifiers(), event->pointingDevice());
    QToolButton::mouseMoveEvent(&moved);
}

void TSpeedButton::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    // The handler may move or free nothing of ours, but it may move the button: the click test
    // that follows uses where the button is then, as the original platform does.
    SafeInvoke(OnMouseUp, this, MouseButtonOf(event->button()),
               ShiftStateOf(event->modifiers(), event->buttons()), p.x(), p.y());
    QPointer<TSpeedButton> self(this);
    QToolButton::mouseReleaseEvent(event);
    // The pop-up menu opens when the right button comes up, after the mouse-up handler.
    if (self && event->button() == Qt::RightButton && FPopupMenu && rect().contains(p))
        FPopupMenu->Popup(this, event->globalPosition().toPoint());
}

void TSpeedButton::contextMenuEvent(QContextMenuEvent *event)
{
    if (!FPopupMenu) {
        QToolButton::contextMenuEvent(event);
        return;
    }
    // A mouse-made request is served on the right button's release; the menu key opens it here.
    if (event->reason() != QContextMenuEvent::Mouse)
        FPopupMenu->Popup(this, event->globalPos());
    event->accept();
}
