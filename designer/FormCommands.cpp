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
#include <QSet>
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

// A place on the form, to look up among many.
struct PlaceKey
{
    int Left, Top, Width, Height;
    static PlaceKey Of(const QRect &r) { return {r.left(), r.top(), r.width(), r.height()}; }
    bool operator==(const PlaceKey &o) const
    {
        return Left == o.Left && Top == o.Top && Width == o.Width && Height == o.Height;
    }
};

size_t qHash(const PlaceKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.Left, key.Top, key.Width, key.Height);
}

QRect Bounds(const QJsonObject &component)
{
    return QRect(component.value(QStringLiteral("left")).toInt(),
                 component.value(QStringLiteral("top")).toInt(),
                 component.value(QStringLiteral("width")).toInt(),
                 component.value(QStringLiteral("height")).toInt());
}

// About the memory a JSON value takes, walked rather than written out: 16 bytes a value, two a
// character of its texts and names.
qint64 JsonCost(const QJsonValue &value)
{
    qint64 cost = 16;
    if (value.isString()) {
        cost += 2 * value.toString().size();
    } else if (value.isArray()) {
        for (const QJsonValue &item : value.toArray())
            cost += JsonCost(item);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            cost += 2 * it.key().size() + JsonCost(it.value());
    }
    return cost;
}

} // namespace

FormChange FormChange::Between(const FormState &before, FormState &after)
{
    FormChange change;
    change.FormBefore = before.Form;
    change.FormAfter = after.Form;
    if (before.Order != after.Order) {
        change.OrderChanged = true;
        change.OrderBefore = before.Order;
        change.OrderAfter = after.Order;
    }
    for (auto it = before.Components.cbegin(); it != before.Components.cend(); ++it) {
        const auto now = after.Components.find(it.key());
        if (now == after.Components.end()) {
            change.Before.insert(it.key(), it.value());
        } else if (*now == it.value()) {
            *now = it.value();
        } else {
            change.Before.insert(it.key(), it.value());
            change.After.insert(it.key(), *now);
        }
    }
    for (auto it = after.Components.cbegin(); it != after.Components.cend(); ++it) {
        if (!before.Components.contains(it.key()))
            change.After.insert(it.key(), it.value());
    }
    change.SelectionBefore = before.Selection;
    change.SelectionAfter = after.Selection;
    change.Measure();
    return change;
}

FormState FormChange::Apply(const FormState &state, bool forward) const
{
    FormState result = state;
    const QHash<int, QJsonObject> &from = forward ? Before : After;
    const QHash<int, QJsonObject> &to = forward ? After : Before;
    result.Form = forward ? FormAfter : FormBefore;
    if (OrderChanged)
        result.Order = forward ? OrderAfter : OrderBefore;
    for (auto it = from.cbegin(); it != from.cend(); ++it) {
        if (!to.contains(it.key()))
            result.Components.remove(it.key());
    }
    for (auto it = to.cbegin(); it != to.cend(); ++it)
        result.Components.insert(it.key(), it.value());
    result.Selection = forward ? SelectionAfter : SelectionBefore;
    return result;
}

void FormChange::Append(const FormChange &next)
{
    FormAfter = next.FormAfter;
    if (next.OrderChanged) {
        if (!OrderChanged)
            OrderBefore = next.OrderBefore;
        OrderChanged = true;
        OrderAfter = next.OrderAfter;
    }
    for (auto it = next.Before.cbegin(); it != next.Before.cend(); ++it) {
        // Untouched before the next change: as it was then, it was at the start.
        if (!Before.contains(it.key()) && !After.contains(it.key()))
            Before.insert(it.key(), it.value());
    }
    for (auto it = next.Before.cbegin(); it != next.Before.cend(); ++it) {
        if (!next.After.contains(it.key()))
            After.remove(it.key());
    }
    for (auto it = next.After.cbegin(); it != next.After.cend(); ++it)
        After.insert(it.key(), it.value());
    SelectionAfter = next.SelectionAfter;
    Measure();
}

void FormChange::Measure()
{
    // The fixed part of a step, its lists and the changed components.
    Cost = 256 + (OrderBefore.size() + OrderAfter.size() + SelectionBefore.size() +
                  SelectionAfter.size()) *
                     qint64(sizeof(int));
    for (const QHash<int, QJsonObject> *side : {&Before, &After}) {
        for (const QJsonObject &component : *side)
            Cost += JsonCost(component);
    }
}

FormStep::FormStep(DesignSurface &surface, const QString &text, FormChange change)
    : QUndoCommand(text), FSurface(surface), FChange(std::move(change))
{
}

void FormStep::undo()
{
    if (FSurface.Replaying())
        return;
    FSurface.Restore(FChange.Apply(FSurface.Committed(), false));
}

void FormStep::redo()
{
    if (std::exchange(FDone, false) || FSurface.Replaying())
        return;
    FSurface.Restore(FChange.Apply(FSurface.Committed(), true));
}

FormStep *FormStep::Copy() const
{
    auto *copy = new FormStep(FSurface, text(), FChange);
    copy->FArrowKey = FArrowKey;
    copy->FRepeat = FRepeat;
    return copy;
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
        next->FChange.SelectionBefore != FChange.SelectionAfter)
        return false;
    FChange.Append(next->FChange);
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
    FCommitted.Selection = FStepSelection;
    FormChange change = FormChange::Between(FCommitted, after);
    FCommitted = std::move(after);
    if (!change.Changed() && !(FStepEvenUnchanged && FStepTold))
        return;
    auto *step = new FormStep(*this, FStepText, std::move(change));
    if (FArrowKey >= 0)
        step->SetArrowKey(FArrowKey, FArrowKeyRepeat);
    FUndoStack->push(step);
    TrimHistory();
}

void DesignSurface::TrimHistory()
{
    const int count = FUndoStack->count();
    if (count == 0)
        return;
    qint64 total = 0;
    for (int i = 0; i < count; ++i)
        total += static_cast<const FormStep *>(FUndoStack->command(i))->Cost();
    if (count <= FHistorySteps && total <= FHistoryBytes)
        return;
    // The newest steps that fit, and always the newest of all.
    int first = count - 1;
    qint64 kept = static_cast<const FormStep *>(FUndoStack->command(first))->Cost();
    while (first > 0 && count - first < FHistorySteps) {
        const qint64 cost = static_cast<const FormStep *>(FUndoStack->command(first - 1))->Cost();
        if (kept + cost > FHistoryBytes)
            break;
        kept += cost;
        --first;
    }
    // QUndoStack drops no step but by its own count, set only while it is empty: the steps kept
    // go into it again, and nothing is done or undone on the form meanwhile.
    const int index = FUndoStack->index();
    const int clean = FUndoStack->cleanIndex();
    QList<FormStep *> copies;
    for (int i = first; i < count; ++i)
        copies.append(static_cast<const FormStep *>(FUndoStack->command(i))->Copy());
    ++FReplaying;
    FUndoStack->clear();
    for (FormStep *copy : copies)
        FUndoStack->push(copy);
    if (clean >= first) {
        FUndoStack->setIndex(clean - first);
        FUndoStack->setClean();
    }
    FUndoStack->setIndex(qMax(index - first, 0));
    if (clean < first)
        FUndoStack->resetClean();
    --FReplaying;
}

void DesignSurface::ResetHistory()
{
    FUndoStack->clear();
    FCommitted = State();
}

void DesignSurface::SetHistoryBounds(int steps, qint64 bytes)
{
    FHistorySteps = qMax(steps, 1);
    FHistoryBytes = bytes;
    TrimHistory();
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
        QSet<QString> names = TakenNames(*this);
        for (const int id : state.Order) {
            if (byId.contains(id))
                continue;
            QWidget *component = ComponentFromJson(*this, state.Components.value(id), names);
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
    // until all of it is sound. Its components then move over as they are.
    std::unique_ptr<DesignSurface> source = FormFromJson(json, tr("clipboard"));
    const QList<QWidget *> incoming = source->Components();
    if (incoming.isEmpty())
        return {};
    const QList<QWidget *> present = Components();
    if (present.size() + incoming.size() > MaxFormComponents)
        throw Exception(tr("Cannot paste %1 components onto a form of %2: a form holds at most "
                           "%3 components.")
                            .arg(incoming.size())
                            .arg(present.size())
                            .arg(MaxFormComponents));

    // Off the components it would hide, by whole grid steps down and right. The component that
    // hid at one step is tried first at the next, so a paste over a pile or a diagonal of the
    // same components finds its place in about as many looks as it has steps to go.
    QSet<PlaceKey> taken;
    taken.reserve(present.size());
    for (QWidget *component : present)
        taken.insert(PlaceKey::Of(component->geometry()));
    QPoint offset;
    qsizetype hider = 0;
    auto hides = [&](qsizetype i) {
        return taken.contains(PlaceKey::Of(incoming.at(i)->geometry().translated(offset)));
    };
    auto anyHides = [&] {
        if (hides(hider))
            return true;
        for (qsizetype i = 0; i < incoming.size(); ++i) {
            if (i != hider && hides(i)) {
                hider = i;
                return true;
            }
        }
        return false;
    };
    while (anyHides())
        offset += QPoint(GridSize, GridSize);

    const DesignStep step(this, tr("Paste"));
    QSet<QString> names = TakenNames(*this);
    // A widget leaving one window for another walks the whole focus chain of the old one; moved
    // within one window it walks none. So the read form goes into this one's window first, hidden,
    // and is gone again before the step ends.
    source->setParent(this);
    // Fresh names count on from the last one given for each class, as UniqueName would.
    QHash<QString, int> lastNumber;
    QList<QWidget *> made;
    made.reserve(incoming.size());
    for (QWidget *component : incoming) {
        if (names.contains(component->objectName().toCaseFolded())) {
            QString base = QString::fromLatin1(component->metaObject()->className());
            if (base.startsWith(u'T') && base.size() > 1)
                base.remove(0, 1);
            int &number = lastNumber[base];
            QString fresh;
            do
                fresh = base + QString::number(++number);
            while (names.contains(fresh.toCaseFolded()));
            component->setObjectName(fresh);
        }
        names.insert(component->objectName().toCaseFolded());
        component->removeEventFilter(source.get());
        source->FIds.remove(component);
        const TLiveState live = source->FLiveStates.take(component);
        component->setParent(this);
        component->move(component->pos() + offset);
        FLiveStates.insert(component, live);
        component->installEventFilter(this);
        component->show();
        FIds.insert(component, FNextId++);
        made.append(component);
    }
    source.reset();
    if (isVisible())
        FOverlay->raise();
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
