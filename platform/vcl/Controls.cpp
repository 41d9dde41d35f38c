#include "Controls.h"

#include "SysUtils.h"

#include <QChildEvent>
#include <QCursor>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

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
    for (TAlign pass : {alTop, alBottom, alLeft, alRight, alClient}) {
        for (QWidget *child : children) {
            if (child->isWindow() || AlignOf(child) != pass)
                continue;
            QRect r;
            switch (pass) {
            case alTop:
                r = QRect(rest.left(), rest.top(), rest.width(), child->height());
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
                r = rest;
                break;
            }
            child->setGeometry(r);
        }
    }
}

QPoint Mouse::CursorPos()
{
    return QCursor::pos();
}

QPoint ScreenToClient(const QWidget *control, const QPoint &screenPoint)
{
    return control->mapFromGlobal(screenPoint);
}

void TControlList::Append(QObject *object)
{
    // One lookup: a new entry shows by the count growing.
    const qsizetype count = FIndex.size();
    qsizetype &index = FIndex[object];
    if (FIndex.size() == count)
        return;
    index = FItems.size();
    FItems.append(object);
}

void TControlList::Remove(const QObject *object)
{
    const auto found = FIndex.constFind(object);
    if (found == FIndex.constEnd())
        return;
    FItems[found.value()] = nullptr;
    FIndex.erase(found);
    if (FItems.size() > 2 * FIndex.size() + 16)
        CloseGaps();
}

QObject *TControlList::At(int index) const
{
    if (FItems.size() != FIndex.size())
        CloseGaps();
    return FItems.at(index);
}

void TControlList::CloseGaps() const
{
    FItems.removeAll(nullptr);
    for (qsizetype i = 0; i < FItems.size(); ++i)
        FIndex[FItems.at(i)] = i;
}

TGraphicControl::TGraphicControl(QObject *owner) : QObject(owner) {}

TGraphicControl::~TGraphicControl()
{
    SetParent(nullptr);
}

void TGraphicControl::SetParent(TPanel *parent)
{
    if (parent == FParent)
        return;
    if (FParent) {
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
    Invalidate();
    FBounds = bounds;
    Invalidate();
}

void TGraphicControl::SetVisible(bool visible)
{
    if (visible == FVisible)
        return;
    FVisible = visible;
    if (FParent)
        FParent->update(FBounds);
}

void TGraphicControl::Invalidate()
{
    if (FParent && FVisible && !FBounds.isEmpty())
        FParent->update(FBounds);
}

namespace {

TPanelBevel BevelFromName(const QString &name)
{
    if (name == QLatin1String("bvNone"))
        return bvNone;
    if (name == QLatin1String("bvLowered"))
        return bvLowered;
    if (name == QLatin1String("bvRaised"))
        return bvRaised;
    throw EConvertError(
        QStringLiteral("'%1' is not a bevel (bvNone, bvLowered, bvRaised)").arg(name));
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
    painter.setPen(bottomRight);
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
    rect.adjust(1, 1, -1, -1);
}

} // namespace

TPanel::TPanel(QWidget *parent) : QFrame(parent)
{
    setAutoFillBackground(false);
    setFrameShape(QFrame::NoFrame);
    setContentsMargins(BevelWidth(), BevelWidth(), BevelWidth(), BevelWidth());
}

TPanel::~TPanel()
{
    // Graphic controls owned elsewhere must not reach back into a panel that is going away.
    FGraphicControls.ForEach(
        [](QObject *control) { static_cast<TGraphicControl *>(control)->FParent = nullptr; });
}

void TPanel::SetAlignName(const QString &align)
{
    FAlign = align;
    if (parentWidget())
        AlignControls(parentWidget());
}

QString TPanel::BevelInnerName() const
{
    return BevelName(FBevelInner);
}

QString TPanel::BevelOuterName() const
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

void TPanel::InsertGraphicControl(TGraphicControl *control)
{
    FGraphicControls.Append(control);
    FControls.Append(control);
}

void TPanel::RemoveGraphicControl(TGraphicControl *control)
{
    FGraphicControls.Remove(control);
    FControls.Remove(control);
}

bool TPanel::event(QEvent *event)
{
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved) {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        // A child being destroyed no longer tells it is a widget, so removal goes by pointer;
        // graphic controls leave the list when they are taken off the panel, not their owner.
        const bool placedGraphic = FGraphicControls.Contains(child);
        if (event->type() == QEvent::ChildRemoved && !placedGraphic)
            FControls.Remove(child);
        else if (child->isWidgetType())
            FControls.Append(child);
    }
    return QFrame::event(event);
}

void TPanel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect dirty = event->rect();
    painter.fillRect(dirty, ColorToQColor(FColor));
    QRect frame = rect();
    DrawBevel(painter, frame, FBevelOuter, palette());
    DrawBevel(painter, frame, FBevelInner, palette());
    FGraphicControls.ForEach([&](QObject *object) {
        auto *control = static_cast<TGraphicControl *>(object);
        if (control->GetVisible() && control->BoundsRect().intersects(dirty))
            control->Paint(painter);
    });
}

void TPanel::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    AlignControls(this);
}
