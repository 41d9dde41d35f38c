#include "DesignSurface.h"

#include "Controls.h"
#include "DesignEditors.h"
#include "KeyModel.h"
#include "SysUtils.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

// Draws the selection's handles above the components, which paint over their parent.
class SelectionOverlay : public QWidget
{
public:
    explicit SelectionOverlay(DesignSurface *surface) : QWidget(surface), FSurface(surface)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QList<QWidget *> selection = FSurface->Selection();
        const QColor colour = selection.size() > 1 ? Qt::gray : Qt::black;
        for (QWidget *component : selection) {
            const QRect r = component->geometry();
            const QList<QPoint> corners = {r.topLeft(),     QPoint(r.center().x(), r.top()),
                                           r.topRight(),    QPoint(r.right(), r.center().y()),
                                           r.bottomRight(), QPoint(r.center().x(), r.bottom()),
                                           r.bottomLeft(),  QPoint(r.left(), r.center().y())};
            for (const QPoint &p : corners)
                painter.fillRect(QRect(p - QPoint(2, 2), QSize(5, 5)), colour);
        }
    }

private:
    DesignSurface *FSurface;
};

DesignSurface::DesignSurface(QWidget *parent)
    : QWidget(parent), FCaption(QStringLiteral("Form1")), FOverlay(new SelectionOverlay(this))
{
    setObjectName(QStringLiteral("Form1"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xf0, 0xf0, 0xf0));
    setPalette(p);
    resize(640, 480);
}

DesignSurface::~DesignSurface() = default;

void DesignSurface::SetCaption(const QString &caption)
{
    FCaption = caption;
    update();
}

void DesignSurface::SetPendingClass(const TComponentClass *componentClass)
{
    FPendingClass = componentClass;
    setCursor(componentClass ? Qt::CrossCursor : Qt::ArrowCursor);
}

QString DesignSurface::UniqueName(const TComponentClass &componentClass) const
{
    QString base = componentClass.ClassName();
    if (base.startsWith(u'T') && base.size() > 1)
        base.remove(0, 1);
    for (int n = 1;; ++n) {
        const QString name = base + QString::number(n);
        if (!FindComponent(name) && objectName() != name)
            return name;
    }
}

void DesignSurface::PrepareComponent(QWidget *component)
{
    FLiveStates.insert(component, {component->focusPolicy(),
                                   component->testAttribute(Qt::WA_TransparentForMouseEvents)});
    // At design time the form, not the component, answers the mouse; a keyboard that typed would
    // also take the clicks meant to select it.
    if (auto *keyboard = qobject_cast<TOvolan *>(component))
        keyboard->SetDesigning(true);
    component->setAttribute(Qt::WA_TransparentForMouseEvents);
    component->setFocusPolicy(Qt::NoFocus);
    component->installEventFilter(this);
    component->show();
    FOverlay->raise();
}

QWidget *DesignSurface::CreateComponent(const TComponentClass &componentClass,
                                        const QPoint &position)
{
    QWidget *component = componentClass.Create(this);
    component->setObjectName(UniqueName(componentClass));
    QSize size = component->sizeHint();
    if (!size.isValid() || size.isEmpty())
        size = QSize(185, 41);
    component->setGeometry(QRect(position, size));
    PrepareComponent(component);
    return component;
}

void DesignSurface::AdoptComponent(QWidget *component)
{
    component->setParent(this);
    PrepareComponent(component);
}

QList<QWidget *> DesignSurface::ReleaseComponents(QWidget *parent)
{
    const QList<QWidget *> components = Components();
    Select({});
    for (QWidget *component : components) {
        component->removeEventFilter(this);
        const TLiveState live = FLiveStates.take(component);
        component->setFocusPolicy(live.FocusPolicy);
        component->setAttribute(Qt::WA_TransparentForMouseEvents, live.TransparentForMouse);
        if (auto *keyboard = qobject_cast<TOvolan *>(component))
            keyboard->SetDesigning(false);
        component->setParent(parent);
        component->show();
    }
    return components;
}

QList<QWidget *> DesignSurface::Components() const
{
    QList<QWidget *> components;
    for (QObject *child : children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (widget && widget != FOverlay)
            components.append(widget);
    }
    return components;
}

QWidget *DesignSurface::FindComponent(const QString &name) const
{
    for (QWidget *component : Components()) {
        if (component->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return component;
    }
    return nullptr;
}

QWidget *DesignSurface::ComponentAt(const QPoint &position) const
{
    const QList<QWidget *> components = Components();
    // The last child is painted on top, so it is the one the user clicked.
    for (auto it = components.rbegin(); it != components.rend(); ++it) {
        if ((*it)->geometry().contains(position))
            return *it;
    }
    return nullptr;
}

QList<QWidget *> DesignSurface::Selection() const
{
    QList<QWidget *> selection;
    for (const QPointer<QWidget> &component : FSelection) {
        if (component)
            selection.append(component);
    }
    return selection;
}

void DesignSurface::Select(const QList<QWidget *> &components)
{
    FSelection.clear();
    for (QWidget *component : components)
        FSelection.append(component);
    FOverlay->update();
    emit SelectionChanged();
}

void DesignSurface::DeleteSelection()
{
    const QList<QWidget *> selection = Selection();
    if (selection.isEmpty())
        return;
    FSelection.clear();
    for (QWidget *component : selection) {
        FLiveStates.remove(component);
        delete component;
    }
    FOverlay->update();
    emit SelectionChanged();
    Modified();
}

void DesignSurface::SetModified(bool modified)
{
    if (FModified == modified)
        return;
    FModified = modified;
    emit ModifiedChanged(modified);
}

void DesignSurface::Modified()
{
    FOverlay->update();
    SetModified(true);
    emit FormChanged();
}

void DesignSurface::ValidateRename(QObject *component, const QString &newName)
{
    QWidget *other = FindComponent(newName);
    if ((other && other != component) || (component != this && objectName() == newName) ||
        (component == this && other)) {
        throw Exception(QStringLiteral("A component named %1 already exists").arg(newName));
    }
}

void DesignSurface::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    if (FPendingClass) {
        const TComponentClass componentClass = *FPendingClass;
        SetPendingClass(nullptr);
        emit PendingClassUsed();
        const QPoint snapped(pos.x() / GridSize * GridSize, pos.y() / GridSize * GridSize);
        try {
            QWidget *component = CreateComponent(componentClass, snapped);
            Select({component});
            Modified();
        } catch (...) {
            HandleEventException();
        }
        return;
    }
    QWidget *hit = ComponentAt(pos);
    if (event->modifiers() & Qt::ControlModifier) {
        if (!hit)
            return;
        QList<QWidget *> selection = Selection();
        if (selection.contains(hit))
            selection.removeAll(hit);
        else
            selection.append(hit);
        Select(selection);
        return;
    }
    if (!hit) {
        Select({});
        return;
    }
    if (!Selection().contains(hit))
        Select({hit});
    FDragging = true;
    FMoved = false;
    FPressPos = pos;
    FStartPositions.clear();
    for (QWidget *component : Selection())
        FStartPositions.append(component->pos());
}

void DesignSurface::mouseMoveEvent(QMouseEvent *event)
{
    if (!FDragging || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint delta = event->position().toPoint() - FPressPos;
    const QPoint step(qRound(delta.x() / double(GridSize)) * GridSize,
                      qRound(delta.y() / double(GridSize)) * GridSize);
    const QList<QWidget *> selection = Selection();
    for (int i = 0; i < selection.size() && i < FStartPositions.size(); ++i) {
        const QPoint target = FStartPositions.at(i) + step;
        if (selection.at(i)->pos() != target) {
            selection.at(i)->move(target);
            FMoved = true;
        }
    }
    FOverlay->update();
}

void DesignSurface::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !FDragging)
        return;
    FDragging = false;
    if (FMoved)
        Modified();
}

void DesignSurface::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete) {
        DeleteSelection();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DesignSurface::paintEvent(QPaintEvent *)
{
    // The design grid, as dots at every grid step.
    QPainter painter(this);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    for (int y = 0; y < height(); y += GridSize) {
        for (int x = 0; x < width(); x += GridSize)
            painter.drawPoint(x, y);
    }
}

void DesignSurface::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FOverlay->setGeometry(rect());
}

bool DesignSurface::eventFilter(QObject *watched, QEvent *event)
{
    // Handles follow a component that a property editor moved or resized.
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        FOverlay->update();
    return QWidget::eventFilter(watched, event);
}
