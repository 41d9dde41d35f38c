/*
 * Lets the user place, select, move, resize and delete widgets on a form. The components are plain
 * child widgets, switched to design time and made transparent to the mouse so that the form
 * handles the clicks. A press picks a gesture, mouse moves apply it from the positions saved at
 * the press, and the release records the result as one step. Changes end in Modified(), which
 * commits a step itself or leaves that to the step already open. The undo stack's clean mark
 * decides whether the form counts as modified.
 */
#include "DesignSurface.h"

#include "Controls.h"
#include "DesignEditors.h"
#include "FormFile.h"
#include "SysUtils.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QUndoStack>

#include <utility>

namespace {

// No handle makes a component smaller than a grid step either way.
const QSize MinimumSize(DesignSurface::GridSize, DesignSurface::GridSize);

} // namespace

DesignSurface::DesignSurface(QWidget *parent)
    : QWidget(parent), FCaption(QStringLiteral("Form1")), FOverlay(new SelectionOverlay(this)),
      FUndoStack(new QUndoStack(this))
{
    setObjectName(QStringLiteral("Form1"));
    setFocusPolicy(Qt::StrongFocus);
    // The cursor shows which handle a press would take.
    setMouseTracking(true);
    connect(FUndoStack, &QUndoStack::cleanChanged, this,
            [this](bool clean) { emit ModifiedChanged(!clean); });
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xf0, 0xf0, 0xf0));
    setPalette(p);
    resize(640, 480);
    // The new form's state is the starting point from which the first change is measured.
    FCommitted = State();
}

DesignSurface::~DesignSurface()
{
    // The history goes with the form's children, after the form stopped being one to tell.
    FUndoStack->disconnect(this);
}

void DesignSurface::SetCaption(const QString &caption)
{
    FCaption = caption;
    update();
}

// nullptr goes back to selecting. The pointer is kept, not a copy, so the class must stay alive
// until it is used or replaced.
void DesignSurface::SetPendingClass(const TComponentClass *componentClass)
{
    FPendingClass = componentClass;
    setCursor(componentClass ? Qt::CrossCursor : Qt::ArrowCursor);
}

QString DesignSurface::UniqueName(const TComponentClass &componentClass) const
{
    return UniqueName(componentClass.ClassName());
}

// Drops a leading T and counts up from 1: TButton gives Button1, or Button2 if that is taken. On a
// form called Form1, a class TForm gives Form2, since the form's own name counts too. A class
// called just T keeps its letter.
QString DesignSurface::UniqueName(const QString &className) const
{
    QString base = className;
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
    // Saved before the lines below override them, so that ReleaseComponents can give the component
    // its own focus policy and mouse behaviour back.
    FLiveStates.insert(component, {component->focusPolicy(),
                                   component->testAttribute(Qt::WA_TransparentForMouseEvents)});
    // At design time the form, not the component, answers the mouse; a keyboard that typed would
    // also take the clicks meant to select it.
    SetDesigning(component, true);
    component->setAttribute(Qt::WA_TransparentForMouseEvents);
    component->setFocusPolicy(Qt::NoFocus);
    component->installEventFilter(this);
    component->show();
    // Raising walks every child of the form: a form being read, not shown yet, has its overlay
    // raised once when it shows, and many components made at once raise it after the last.
    if (isVisible() && !FMakingMany)
        FOverlay->raise();
    GiveId(component, FNextId++);
}

// The two maps mirror each other, so an id must be entered in both here and removed from both when
// the component goes.
void DesignSurface::GiveId(QWidget *component, int id)
{
    FIds.insert(component, id);
    FById.insert(id, component);
}

// Has to run while the component is still known by its pointer, thus before it is deleted; the id
// taken from one map is the key to remove from the other.
void DesignSurface::ForgetComponent(QWidget *component)
{
    FLiveStates.remove(component);
    FById.remove(FIds.take(component));
}

QWidget *DesignSurface::CreateComponent(const TComponentClass &componentClass,
                                        const QPoint &position)
{
    // Checked before anything is created, so a full form throws without leaving a stray widget
    // behind.
    if (Components().size() >= MaxFormComponents)
        throw Exception(tr("A form holds at most %1 components.").arg(MaxFormComponents));
    QWidget *component = componentClass.Create(this);
    component->setObjectName(UniqueName(componentClass));
    QSize size = component->sizeHint();
    // A hint with a zero or negative side, such as 0 by 17, would make a component that can't be
    // seen or clicked, so the fixed size replaces it.
    if (!size.isValid() || size.isEmpty())
        size = QSize(185, 41);
    component->setGeometry(QRect(position, size));
    PrepareComponent(component);
    return component;
}

void DesignSurface::AdoptComponent(QWidget *component)
{
    // Changing the parent hides a widget; PrepareComponent shows it again.
    component->setParent(this);
    PrepareComponent(component);
}

QList<QWidget *> DesignSurface::ReleaseComponents(QWidget *parent)
{
    // The list is taken first because each setParent below removes a child from the form while the
    // loop runs.
    const QList<QWidget *> components = Components();
    // Listeners drop the components from their selection before these leave the form.
    Select({});
    for (QWidget *component : components) {
        // From here on, moves and resizes of the component no longer reach this form.
        component->removeEventFilter(this);
        FById.remove(FIds.take(component));
        const TLiveState live = FLiveStates.take(component);
        component->setFocusPolicy(live.FocusPolicy);
        component->setAttribute(Qt::WA_TransparentForMouseEvents, live.TransparentForMouse);
        SetDesigning(component, false);
        component->setParent(parent);
        // setParent has hidden the widget, so it must be shown again under its new parent.
        component->show();
    }
    return components;
}

QList<QWidget *> DesignSurface::Components() const
{
    QList<QWidget *> components;
    for (QObject *child : children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        // The overlay is a child widget too but no component; the undo stack, also a child, is no
        // widget and fails the cast.
        if (widget && widget != FOverlay)
            components.append(widget);
    }
    return components;
}

QWidget *DesignSurface::FindComponent(const QString &name) const
{
    for (QWidget *component : Components()) {
        // Case is ignored, so "button1" finds Button1 and two names can't differ by case alone.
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
        // The guarded pointers turn null when a component is deleted elsewhere; such entries are
        // skipped here and not removed.
        if (component)
            selection.append(component);
    }
    return selection;
}

void DesignSurface::Select(const QList<QWidget *> &components)
{
    // Replaces the selection and signals even if it is the same as before; a caller that runs
    // often should compare first.
    FSelection.clear();
    for (QWidget *component : components)
        FSelection.append(component);
    FOverlay->update();
    emit SelectionChanged();
}

void DesignSurface::SelectAll()
{
    Select(Components());
}

void DesignSurface::DeleteSelection()
{
    const QList<QWidget *> selection = Selection();
    if (selection.isEmpty())
        return;
    // Opened before the first deletion and closed on return, so all the deleted components come
    // back with one Undo.
    const DesignStep step(this, tr("Delete"));
    // Emptied before the deletions, so nothing that runs during them finds a half-deleted
    // selection.
    FSelection.clear();
    for (QWidget *component : selection) {
        ForgetComponent(component);
        delete component;
    }
    FOverlay->update();
    // The inspector lets go of the deleted components before it is told to show new values.
    emit SelectionChanged();
    Modified();
}

bool DesignSurface::IsModified() const
{
    return !FUndoStack->isClean();
}

void DesignSurface::SetModified(bool modified)
{
    // The flag lives in the undo stack: resetClean leaves no clean state to return to, so even
    // undoing everything keeps the form modified until it is set clean again.
    if (modified)
        FUndoStack->resetClean();
    else
        FUndoStack->setClean();
}

void DesignSurface::Modified()
{
    FOverlay->update();
    // With no step open, the change becomes a step of its own, named Change, and is committed at
    // once. Inside a step only the mark is set, and the step commits later. FormChanged goes out
    // in both cases.
    if (FStepDepth == 0) {
        FStepText = tr("Change");
        FStepEvenUnchanged = false;
        FStepTold = true;
        FStepSelection = SelectionIds();
        CommitStep();
    } else {
        FStepTold = true;
    }
    emit FormChanged();
}

void DesignSurface::ValidateRename(QObject *component, const QString &newName)
{
    // The search ignores case, so renaming Button1 to BUTTON1 finds the component itself, which is
    // allowed. Components may not take the form's name either, nor the form a component's.
    QWidget *other = FindComponent(newName);
    if ((other && other != component) || (component != this && objectName() == newName) ||
        (component == this && other)) {
        throw Exception(tr("A component named %1 already exists").arg(newName));
    }
}

// The order of the tests matters: a class waiting to be placed comes first, then a resize handle,
// then empty ground for the rubber band, then a Ctrl click that toggles, and last a move.
void DesignSurface::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    if (FPendingClass) {
        // Copied because the pending choice is cleared before the component is created; a creation
        // that fails then leaves no class pending.
        const TComponentClass componentClass = *FPendingClass;
        SetPendingClass(nullptr);
        emit PendingClassUsed();
        // Integer division rounds down to the grid: with a step of 8, a press at x 21 places the
        // component at 16.
        const QPoint snapped(pos.x() / GridSize * GridSize, pos.y() / GridSize * GridSize);
        try {
            const DesignStep step(this, tr("Place %1").arg(componentClass.ClassName()));
            QWidget *component = CreateComponent(componentClass, snapped);
            Select({component});
            Modified();
        } catch (...) {
            // An exception must not pass through Qt's event dispatch, so it is reported here.
            HandleEventException();
        }
        return;
    }
    FPressPos = pos;
    FMoved = false;
    // Taken before the press changes the selection, for Undo to restore after a move or resize.
    FPressSelection = SelectionIds();
    const QList<QWidget *> selection = Selection();
    if (selection.size() == 1 && !(event->modifiers() & Qt::ControlModifier)) {
        // Tried before the components, so a handle lying over a neighbour still takes the press.
        // Only a single selected component can be resized this way.
        FHandle = HandleAt(selection.first()->geometry(), pos);
        if (FHandle != Handle::None) {
            FGesture = Gesture::Resize;
            FStartBounds = selection.first()->geometry();
            return;
        }
    }
    QWidget *hit = ComponentAt(pos);
    if (!hit) {
        // Ctrl adds what the band takes to the selection; otherwise the band is the selection.
        FBandBase = (event->modifiers() & Qt::ControlModifier) ? selection : QList<QWidget *>();
        FGesture = Gesture::RubberBand;
        Select(FBandBase);
        return;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        // No gesture starts here, so dragging on after a Ctrl click moves nothing.
        QList<QWidget *> toggled = selection;
        if (toggled.contains(hit))
            toggled.removeAll(hit);
        else
            toggled.append(hit);
        Select(toggled);
        return;
    }
    // Pressing a component that is already selected keeps the whole selection, which lets a group
    // be dragged by one of its members.
    if (!selection.contains(hit))
        Select({hit});
    FGesture = Gesture::Move;
    FStartPositions.clear();
    // Stored in selection order; the move handler pairs positions and components by index.
    for (QWidget *component : Selection())
        FStartPositions.append(component->pos());
}

void DesignSurface::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (FGesture == Gesture::None || !(event->buttons() & Qt::LeftButton)) {
        UpdateCursor(pos);
        return;
    }
    const QPoint delta = pos - FPressPos;
    const QList<QWidget *> selection = Selection();
    switch (FGesture) {
    case Gesture::Move: {
        // The distance is rounded, not the position: with a step of 8, dragging by 11 moves 8 and
        // by 12 moves 16, and a component off the grid keeps its offset.
        const QPoint step(qRound(delta.x() / double(GridSize)) * GridSize,
                          qRound(delta.y() / double(GridSize)) * GridSize);
        // While this is set, the event filter only notes that something moved; TellMoved then
        // reports the whole group once.
        FDragging = true;
        for (int i = 0; i < selection.size() && i < FStartPositions.size(); ++i) {
            // Measured from the position at the press, so rounding doesn't add up over many mouse
            // events.
            const QPoint target = FStartPositions.at(i) + step;
            if (selection.at(i)->pos() != target) {
                selection.at(i)->move(target);
                FMoved = true;
            }
        }
        FDragging = false;
        TellMoved();
        break;
    }
    case Gesture::Resize: {
        // The component may have gone since the press.
        if (selection.size() != 1)
            break;
        const QRect target = ResizedByHandle(FStartBounds, FHandle, delta, GridSize, MinimumSize);
        if (selection.first()->geometry() != target) {
            selection.first()->setGeometry(target);
            FMoved = true;
        }
        break;
    }
    case Gesture::RubberBand:
        UpdateRubberBand(pos);
        break;
    case Gesture::None:
        break;
    }
    FOverlay->update();
}

void DesignSurface::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || FGesture == Gesture::None)
        return;
    // Cleared first, so that each path below leaves no gesture active.
    const Gesture gesture = std::exchange(FGesture, Gesture::None);
    if (gesture == Gesture::RubberBand) {
        UpdateRubberBand(event->position().toPoint());
        FOverlay->SetRubberBand(QRect());
        return;
    }
    // A press and release that moved nothing records no step.
    if (FMoved) {
        // The history's last state is still the one from before the press.
        const DesignStep step(this, gesture == Gesture::Resize ? tr("Resize") : tr("Move"));
        // Undo gives back the selection from before the press, which may have changed it.
        FStepSelection = FPressSelection;
        if (gesture == Gesture::Move)
            StepMovesOnly();
        Modified();
    }
}

void DesignSurface::UpdateRubberBand(const QPoint &pos)
{
    // Normalized, so that the band can be drawn in any direction from the press.
    const QRect band = QRect(FPressPos, pos).normalized();
    FOverlay->SetRubberBand(band);
    // Starts from the base each time, so a component the band has left drops out again, while
    // those kept with Ctrl stay.
    QList<QWidget *> selection = FBandBase;
    for (QWidget *component : Components()) {
        if (band.intersects(component->geometry()) && !selection.contains(component))
            selection.append(component);
    }
    // This runs on each mouse move; comparing first spares the listeners a signal when nothing
    // changed.
    if (selection != Selection())
        Select(selection);
}

void DesignSurface::UpdateCursor(const QPoint &pos)
{
    // Keeps the cross cursor until the class has been placed.
    if (FPendingClass)
        return;
    const QList<QWidget *> selection = Selection();
    const Handle handle =
        selection.size() == 1 ? HandleAt(selection.first()->geometry(), pos) : Handle::None;
    setCursor(HandleCursor(handle));
}

void DesignSurface::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete) {
        DeleteSelection();
        return;
    }
    QPoint direction;
    switch (event->key()) {
    case Qt::Key_Left:
        direction = {-1, 0};
        break;
    case Qt::Key_Right:
        direction = {1, 0};
        break;
    case Qt::Key_Up:
        direction = {0, -1};
        break;
    case Qt::Key_Down:
        direction = {0, 1};
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Ctrl gives single pixels, otherwise the arrow moves a grid step. Shift resizes instead, so
    // Ctrl+Shift+Right widens by 1 and Shift+Left narrows by a grid step.
    const int step = (event->modifiers() & Qt::ControlModifier) ? 1 : GridSize;
    // Known only while this key press is handled; the guard sets it back to -1 even if moving or
    // resizing throws.
    FArrowKey = event->keyCombination().toCombined();
    FArrowKeyRepeat = event->isAutoRepeat();
    const auto forget = qScopeGuard([this] { FArrowKey = -1; });
    if (event->modifiers() & Qt::ShiftModifier)
        ResizeSelection(QSize(direction.x() * step, direction.y() * step));
    else
        MoveSelection(direction * step);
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

void DesignSurface::showEvent(QShowEvent *event)
{
    FOverlay->raise();
    QWidget::showEvent(event);
}

void DesignSurface::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The overlay has to cover the whole form, as it draws over components anywhere on it.
    FOverlay->setGeometry(rect());
}

bool DesignSurface::eventFilter(QObject *watched, QEvent *event)
{
    // Handles follow a component that a property editor moved or resized. Inside a step or a
    // drag's move, the selection's new geometry is told once, after: a command that moves many
    // components would otherwise look each of them up in the selection, and be told each time.
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
        FOverlay->update();
        if (FStepDepth > 0 || FDragging)
            FStepMovedAny = true;
        else if (FSelection.contains(qobject_cast<QWidget *>(watched)))
            emit SelectionGeometryChanged();
    }
    // The base class filters nothing out, so the component still receives its own move and resize
    // events.
    return QWidget::eventFilter(watched, event);
}
