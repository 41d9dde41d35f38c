#include "FormCommands.h"

#include "DesignSurface.h"
#include "FormFile.h"
#include "Forms.h"
#include "SysUtils.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QUndoStack>

#include <algorithm>
#include <memory>

namespace {

// The clipboard's own type for components; the same JSON goes as text too, for other programs.
const QString ComponentsMimeType = QStringLiteral("application/x-ovolan-form+json");

QJsonObject FormFields(const DesignSurface &form)
{
    return {{QStringLiteral("name"), form.objectName()},
            {QStringLiteral("caption"), form.Caption()},
            {QStringLiteral("width"), form.width()},
            {QStringLiteral("height"), form.height()}};
}

// A component's place and name can change where it stands; anything else makes it again.
bool SameButPlaceAndName(QJsonObject a, QJsonObject b)
{
    for (const char *field : {"name", "left", "top", "width", "height"}) {
        a.remove(QLatin1String(field));
        b.remove(QLatin1String(field));
    }
    return a == b;
}

QRect Bounds(const QJsonObject &component)
{
    return QRect(component.value(QStringLiteral("left")).toInt(),
                 component.value(QStringLiteral("top")).toInt(),
                 component.value(QStringLiteral("width")).toInt(),
                 component.value(QStringLiteral("height")).toInt());
}

} // namespace

FormStep::FormStep(DesignSurface &surface, const QString &text, FormState before, FormState after)
    : QUndoCommand(text), FSurface(surface), FBefore(std::move(before)), FAfter(std::move(after))
{
}

void FormStep::undo()
{
    FSurface.Restore(FBefore);
}

void FormStep::redo()
{
    if (std::exchange(FDone, false))
        return;
    FSurface.Restore(FAfter);
}

void FormStep::SetArrowKey(int keyCombination, bool repeat)
{
    FArrowKey = keyCombination;
    FRepeat = repeat;
}

int FormStep::id() const
{
    // One id for every arrow key step: mergeWith tells a repeat of the same key from the rest.
    return FArrowKey < 0 ? -1 : 1;
}

bool FormStep::mergeWith(const QUndoCommand *other)
{
    const auto *next = dynamic_cast<const FormStep *>(other);
    if (!next || !next->FRepeat || next->FArrowKey != FArrowKey ||
        next->FBefore.Selection != FAfter.Selection)
        return false;
    FAfter = next->FAfter;
    return true;
}

DesignStep::DesignStep(IDesigner *designer, const QString &text, bool evenUnchanged)
    : FSurface(dynamic_cast<DesignSurface *>(designer))
{
    if (FSurface)
        FSurface->BeginStep(text, evenUnchanged);
}

DesignStep::~DesignStep()
{
    if (FSurface)
        FSurface->EndStep();
}

QList<int> DesignSurface::SelectionIds() const
{
    QList<int> ids;
    for (QWidget *component : Selection())
        ids.append(FIds.value(component));
    return ids;
}

FormState DesignSurface::State() const
{
    FormState state;
    state.Form = FormFields(*this);
    for (QWidget *component : Components()) {
        const int id = FIds.value(component);
        state.Order.append(id);
        state.Components.insert(id, ComponentToJson(*component));
    }
    state.Selection = SelectionIds();
    return state;
}

void DesignSurface::BeginStep(const QString &text, bool evenUnchanged)
{
    if (FStepDepth++ > 0)
        return;
    FStepText = text;
    FStepEvenUnchanged = evenUnchanged;
    FStepTold = false;
    FStepSelection = SelectionIds();
}

void DesignSurface::EndStep()
{
    if (--FStepDepth == 0)
        CommitStep();
}

void DesignSurface::CommitStep()
{
    FormState after = State();
    const bool changed = !after.SameForm(FCommitted);
    if (!changed && !(FStepEvenUnchanged && FStepTold)) {
        FCommitted = std::move(after);
        return;
    }
    FormState before = std::move(FCommitted);
    before.Selection = FStepSelection;
    FCommitted = after;
    auto *step = new FormStep(*this, FStepText, std::move(before), std::move(after));
    if (FArrowKey >= 0)
        step->SetArrowKey(FArrowKey, FArrowKeyRepeat);
    FUndoStack->push(step);
}

void DesignSurface::ResetHistory()
{
    FUndoStack->clear();
    FCommitted = State();
}

void DesignSurface::Restore(const FormState &state)
{
    // Nothing done while the form goes back is a step of its own.
    ++FStepDepth;
    try {
        setObjectName(state.Form.value(QStringLiteral("name")).toString());
        SetCaption(state.Form.value(QStringLiteral("caption")).toString());
        resize(state.Form.value(QStringLiteral("width")).toInt(),
               state.Form.value(QStringLiteral("height")).toInt());

        QHash<int, QWidget *> byId;
        for (QWidget *component : Components())
            byId.insert(FIds.value(component), component);
        // Components that go, or come back different, are freed first, so that every name a
        // component comes back with is free again.
        for (auto it = byId.begin(); it != byId.end();) {
            const auto wanted = state.Components.constFind(it.key());
            if (wanted == state.Components.cend() ||
                !SameButPlaceAndName(*wanted, ComponentToJson(*it.value()))) {
                ForgetComponent(it.value());
                delete it.value();
                it = byId.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = byId.cbegin(); it != byId.cend(); ++it) {
            const QJsonObject &wanted = state.Components.value(it.key());
            it.value()->setObjectName(wanted.value(QStringLiteral("name")).toString());
            it.value()->setGeometry(Bounds(wanted));
        }
        for (const int id : state.Order) {
            if (byId.contains(id))
                continue;
            QWidget *component = ComponentFromJson(*this, state.Components.value(id));
            FIds.insert(component, id);
            byId.insert(id, component);
        }
        for (const int id : state.Order)
            byId.value(id)->raise();
        FOverlay->raise();
    } catch (...) {
        HandleEventException();
    }
    --FStepDepth;
    FCommitted = State();
    QList<QWidget *> selection;
    for (QWidget *component : Components()) {
        if (state.Selection.contains(FIds.value(component)))
            selection.append(component);
    }
    Select(selection);
    FOverlay->update();
    emit FormChanged();
}

QByteArray DesignSurface::CopySelection() const
{
    QJsonArray components;
    const QList<QWidget *> selection = Selection();
    // In the form's stacking order, whatever order they were selected in.
    for (QWidget *component : Components()) {
        if (selection.contains(component))
            components.append(ComponentToJson(*component));
    }
    const QJsonObject root{{QStringLiteral("format"), QStringLiteral("ovolan-form")},
                           {QStringLiteral("version"), 1},
                           {QStringLiteral("form"), FormFields(*this)},
                           {QStringLiteral("components"), components}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QList<QWidget *> DesignSurface::Paste(const QByteArray &json)
{
    // Read as a whole form first: every check a form file gets, and nothing made on this form
    // until all of it is sound.
    const std::unique_ptr<DesignSurface> source = FormFromJson(json, tr("clipboard"));
    QList<QJsonObject> pasted;
    for (QWidget *component : source->Components())
        pasted.append(ComponentToJson(*component));
    if (pasted.isEmpty())
        return {};

    QList<QRect> taken;
    for (QWidget *component : Components())
        taken.append(component->geometry());
    QPoint offset;
    auto hides = [&] {
        for (const QJsonObject &component : pasted) {
            if (taken.contains(Bounds(component).translated(offset)))
                return true;
        }
        return false;
    };
    while (hides())
        offset += QPoint(GridSize, GridSize);

    const DesignStep step(this, tr("Paste"));
    QList<QWidget *> made;
    try {
        for (QJsonObject component : pasted) {
            const QString name = component.value(QStringLiteral("name")).toString();
            if (FindComponent(name) || objectName().compare(name, Qt::CaseInsensitive) == 0) {
                component.insert(QStringLiteral("name"),
                                 UniqueName(component.value(QStringLiteral("class")).toString()));
            }
            const QRect bounds = Bounds(component).translated(offset);
            component.insert(QStringLiteral("left"), bounds.left());
            component.insert(QStringLiteral("top"), bounds.top());
            made.append(ComponentFromJson(*this, component));
        }
    } catch (...) {
        // All or nothing: what was pasted before the refusal goes again.
        for (QWidget *component : made) {
            ForgetComponent(component);
            delete component;
        }
        throw;
    }
    Select(made);
    Modified();
    return made;
}

void DesignSurface::CopyToClipboard() const
{
    if (Selection().isEmpty())
        return;
    const QByteArray json = CopySelection();
    auto *data = new QMimeData;
    data->setData(ComponentsMimeType, json);
    data->setText(QString::fromUtf8(json));
    QApplication::clipboard()->setMimeData(data);
}

void DesignSurface::CutToClipboard()
{
    if (Selection().isEmpty())
        return;
    CopyToClipboard();
    const DesignStep step(this, tr("Cut"));
    DeleteSelection();
}

void DesignSurface::PasteFromClipboard()
{
    const QMimeData *data = QApplication::clipboard()->mimeData();
    if (!data)
        return;
    try {
        Paste(data->hasFormat(ComponentsMimeType) ? data->data(ComponentsMimeType)
                                                  : data->text().toUtf8());
    } catch (...) {
        HandleEventException();
    }
}

void DesignSurface::Duplicate()
{
    if (Selection().isEmpty())
        return;
    const DesignStep step(this, tr("Duplicate"));
    try {
        Paste(CopySelection());
    } catch (...) {
        HandleEventException();
    }
}

void DesignSurface::AlignSelection(Alignment alignment)
{
    const QList<QWidget *> selection = Selection();
    if (selection.size() < 2)
        return;
    static const char *const names[] = {QT_TR_NOOP("Align Left"),
                                        QT_TR_NOOP("Align Right"),
                                        QT_TR_NOOP("Align Top"),
                                        QT_TR_NOOP("Align Bottom"),
                                        QT_TR_NOOP("Align Centres Horizontally"),
                                        QT_TR_NOOP("Align Centres Vertically"),
                                        QT_TR_NOOP("Same Width"),
                                        QT_TR_NOOP("Same Height")};
    const DesignStep step(this, tr(names[int(alignment)]));
    const QRect anchor = selection.first()->geometry();
    for (QWidget *component : selection.mid(1)) {
        QRect r = component->geometry();
        switch (alignment) {
        case Alignment::Left:
            r.moveLeft(anchor.left());
            break;
        case Alignment::Right:
            r.moveRight(anchor.right());
            break;
        case Alignment::Top:
            r.moveTop(anchor.top());
            break;
        case Alignment::Bottom:
            r.moveBottom(anchor.bottom());
            break;
        case Alignment::HorizontalCentre:
            r.moveLeft(anchor.left() + (anchor.width() - r.width()) / 2);
            break;
        case Alignment::VerticalCentre:
            r.moveTop(anchor.top() + (anchor.height() - r.height()) / 2);
            break;
        case Alignment::SameWidth:
            r.setWidth(anchor.width());
            break;
        case Alignment::SameHeight:
            r.setHeight(anchor.height());
            break;
        }
        component->setGeometry(r);
    }
    Modified();
}

void DesignSurface::MoveSelection(const QPoint &delta)
{
    const QList<QWidget *> selection = Selection();
    if (selection.isEmpty())
        return;
    const DesignStep step(this, tr("Move"));
    for (QWidget *component : selection)
        component->move(component->pos() + delta);
    Modified();
}

void DesignSurface::ResizeSelection(const QSize &delta)
{
    const QList<QWidget *> selection = Selection();
    if (selection.isEmpty())
        return;
    const DesignStep step(this, tr("Resize"));
    for (QWidget *component : selection)
        component->resize((component->size() + delta).expandedTo(QSize(GridSize, GridSize)));
    Modified();
}
