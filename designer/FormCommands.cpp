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

// About the memory `value` takes beside `other`, whose equal parts it shares: a component's
// place changed, its keys are held once.
qint64 CostBeside(const QJsonValue &value, const QJsonValue &other)
{
    if (value.isObject() && other.isObject()) {
        const QJsonObject object = value.toObject();
        const QJsonObject was = other.toObject();
        qint64 cost = 16;
        for (auto it = object.begin(); it != object.end(); ++it)
            cost += 2 * it.key().size() + CostBeside(it.value(), was.value(it.key()));
        return cost;
    }
    return value == other ? 16 : JsonCost(value);
}

// `now`, with every field, and every property, that equals `was`'s taken from `was`: the two then
// share what did not change.
QJsonObject SharedWith(QJsonObject now, const QJsonObject &was)
{
    const QString propertiesField = QStringLiteral("properties");
    for (auto it = now.begin(); it != now.end(); ++it) {
        const QJsonValue old = was.value(it.key());
        if (it.key() == propertiesField && it.value().isObject() && old.isObject()) {
            QJsonObject properties = it.value().toObject();
            const QJsonObject oldProperties = old.toObject();
            for (auto p = properties.begin(); p != properties.end(); ++p) {
                const QJsonValue oldValue = oldProperties.value(p.key());
                if (p.value() == oldValue)
                    p.value() = oldValue;
            }
            *it = properties == oldProperties ? old : QJsonValue(properties);
        } else if (it.value() == old) {
            *it = old;
        }
    }
    return now;
}

// `was` with the place and name `component` has now.
QJsonObject WithPlaceAndName(QJsonObject was, const QWidget &component)
{
    const QRect r = component.geometry();
    const std::pair<const char *, QJsonValue> fields[] = {{"name", component.objectName()},
                                                          {"left", r.left()},
                                                          {"top", r.top()},
                                                          {"width", r.width()},
                                                          {"height", r.height()}};
    for (const auto &[field, value] : fields) {
        const QString name = QLatin1String(field);
        if (was.value(name) != value)
            was.insert(name, value);
    }
    return was;
}

} // namespace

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
    for (const auto &[side, other] : {std::pair{&Before, &After}, std::pair{&After, &Before}}) {
        for (auto it = side->cbegin(); it != side->cend(); ++it) {
            const auto beside = other->constFind(it.key());
            Cost += beside == other->cend() ? JsonCost(it.value())
                                            : CostBeside(it.value(), beside.value());
        }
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
    FSurface.Apply(FChange, false);
}

void FormStep::redo()
{
    if (std::exchange(FDone, false) || FSurface.Replaying())
        return;
    FSurface.Apply(FChange, true);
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
    ComponentWriter writer;
    for (QWidget *component : Components()) {
        const int id = FIds.value(component);
        state.Order.append(id);
        state.Components.insert(id, writer.Write(*component));
    }
    return state;
}

void DesignSurface::BeginStep(const QString &text, bool evenUnchanged)
{
    if (FStepDepth++ > 0)
        return;
    FStepText = text;
    FStepEvenUnchanged = evenUnchanged;
    FStepTold = false;
    FStepMovesOnly = false;
    FStepAddsOnly = false;
    FStepSelection = SelectionIds();
}

void DesignSurface::StepMovesOnly()
{
    // Inside a step of its own: a step around it may change more.
    if (FStepDepth == 1)
        FStepMovesOnly = true;
}

void DesignSurface::StepAddsOnly()
{
    if (FStepDepth == 1)
        FStepAddsOnly = true;
}

void DesignSurface::EndStep()
{
    if (--FStepDepth == 0) {
        CommitStep();
        TellMoved();
    }
}

void DesignSurface::TellMoved()
{
    if (std::exchange(FStepMovedAny, false))
        emit SelectionGeometryChanged();
}

void DesignSurface::CommitStep()
{
    FormChange change;
    change.FormBefore = FCommitted.Form;
    change.FormAfter = FormFields(*this);
    change.SelectionBefore = FStepSelection;
    change.SelectionAfter = SelectionIds();
    // Every component's place and name are compared; the rest only of those the step may have
    // changed: what it made, and the selection as it began and as it ends, which is what the
    // commands and the inspector's editors change. A step of moves only changes no more.
    QSet<int> touched;
    const bool addsOnly = std::exchange(FStepAddsOnly, false);
    if (!std::exchange(FStepMovesOnly, false)) {
        for (const QList<int> *ids : {&change.SelectionBefore, &change.SelectionAfter})
            touched.unite(QSet<int>(ids->cbegin(), ids->cend()));
    }
    const QList<QWidget *> components = Components();
    QList<int> order;
    order.reserve(components.size());
    qsizetype kept = 0;
    ComponentWriter writer;
    for (QWidget *component : components) {
        const int id = FIds.value(component);
        order.append(id);
        const auto was = FCommitted.Components.constFind(id);
        if (was == FCommitted.Components.cend()) {
            change.After.insert(id, writer.Write(*component));
            continue;
        }
        ++kept;
        if (addsOnly && !touched.contains(id))
            continue;
        const QJsonObject now = touched.contains(id) ? SharedWith(writer.Write(*component), *was)
                                                     : WithPlaceAndName(*was, *component);
        if (now != *was) {
            change.Before.insert(id, *was);
            change.After.insert(id, now);
        }
    }
    if (kept < FCommitted.Components.size()) {
        const QSet<int> present(order.cbegin(), order.cend());
        for (auto it = FCommitted.Components.cbegin(); it != FCommitted.Components.cend(); ++it) {
            if (!present.contains(it.key()))
                change.Before.insert(it.key(), it.value());
        }
    }
    if (order != FCommitted.Order) {
        change.OrderChanged = true;
        change.OrderBefore = FCommitted.Order;
        change.OrderAfter = order;
    }
    // The form as it is now is the next step's "before".
    FCommitted.Form = change.FormAfter;
    FCommitted.Order = std::move(order);
    for (auto it = change.Before.cbegin(); it != change.Before.cend(); ++it) {
        if (!change.After.contains(it.key()))
            FCommitted.Components.remove(it.key());
    }
    for (auto it = change.After.cbegin(); it != change.After.cend(); ++it)
        FCommitted.Components.insert(it.key(), it.value());
    if (!change.Changed() && !(FStepEvenUnchanged && FStepTold))
        return;
    change.Measure();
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

// With the mouse resting on the form, Qt looks for the widget under it among all of the form's
// for each one shown; components take no mouse at design time, so none would be found. Painting
// is not held: turned back on, it would mark every component of the form to be painted on its
// own, and Qt's painting then compares each of them with all the components above it.
DesignSurface::MakingMany::MakingMany(DesignSurface &form)
    : FForm(form), FWasMaking(std::exchange(form.FMakingMany, true)),
      FWasTransparent(form.testAttribute(Qt::WA_TransparentForMouseEvents))
{
    FForm.setAttribute(Qt::WA_TransparentForMouseEvents);
}

DesignSurface::MakingMany::~MakingMany()
{
    FForm.setAttribute(Qt::WA_TransparentForMouseEvents, FWasTransparent);
    FForm.FMakingMany = FWasMaking;
}

void DesignSurface::Apply(const FormChange &change, bool forward)
{
    const QHash<int, QJsonObject> &from = forward ? change.Before : change.After;
    const QHash<int, QJsonObject> &to = forward ? change.After : change.Before;
    const QJsonObject &form = forward ? change.FormAfter : change.FormBefore;
    const QList<int> order =
        change.OrderChanged ? (forward ? change.OrderAfter : change.OrderBefore) : FCommitted.Order;
    QList<int> made;
    bool failed = false;
    // Nothing done while the form goes back is a step of its own.
    ++FStepDepth;
    try {
        setObjectName(form.value(QStringLiteral("name")).toString());
        SetCaption(form.value(QStringLiteral("caption")).toString());
        resize(form.value(QStringLiteral("width")).toInt(),
               form.value(QStringLiteral("height")).toInt());

        // Components that go, or come back different, are freed first, so that every name a
        // component comes back with is free again.
        for (auto it = from.cbegin(); it != from.cend(); ++it) {
            QWidget *component = FById.value(it.key());
            const auto wanted = to.constFind(it.key());
            if (component && (wanted == to.cend() || !SameButPlaceAndName(*wanted, *it))) {
                ForgetComponent(component);
                delete component;
            }
        }
        for (auto it = to.cbegin(); it != to.cend(); ++it) {
            if (QWidget *component = FById.value(it.key())) {
                component->setObjectName(it->value(QStringLiteral("name")).toString());
                component->setGeometry(Bounds(*it));
            }
        }
        const MakingMany many(*this);
        QSet<QString> names;
        for (const int id : order) {
            if (FById.value(id))
                continue;
            if (names.isEmpty())
                names = TakenNames(*this);
            GiveId(ComponentFromJson(*this, to.value(id), names), id);
            made.append(id);
        }
        RestoreOrder(order, made);
        FOverlay->raise();
    } catch (...) {
        failed = true;
        HandleEventException();
    }
    --FStepDepth;
    if (failed) {
        FCommitted = State();
    } else {
        // The form as the history knows it, but what was made again as it came out.
        FCommitted.Form = form;
        FCommitted.Order = order;
        for (auto it = from.cbegin(); it != from.cend(); ++it) {
            if (!to.contains(it.key()))
                FCommitted.Components.remove(it.key());
        }
        for (auto it = to.cbegin(); it != to.cend(); ++it)
            FCommitted.Components.insert(it.key(), it.value());
        ComponentWriter writer;
        for (const int id : std::as_const(made))
            FCommitted.Components.insert(id, writer.Write(*FById.value(id)));
    }
    const QList<int> &wanted = forward ? change.SelectionAfter : change.SelectionBefore;
    const QSet<int> selected(wanted.cbegin(), wanted.cend());
    QList<QWidget *> selection;
    for (QWidget *component : Components()) {
        if (selected.contains(FIds.value(component)))
            selection.append(component);
    }
    Select(selection);
    FOverlay->update();
    emit FormChanged();
    if (FStepDepth == 0)
        TellMoved();
}

void DesignSurface::RestoreOrder(const QList<int> &order, const QList<int> &made)
{
    auto stacked = [&] {
        const QList<QWidget *> components = Components();
        if (components.size() != order.size())
            return false;
        for (qsizetype i = 0; i < order.size(); ++i) {
            if (FIds.value(components.at(i)) != order.at(i))
                return false;
        }
        return true;
    };
    if (stacked())
        return;
    // What was made again came on top: each goes back under the one it lay under, the last first.
    const QSet<int> remade(made.cbegin(), made.cend());
    for (qsizetype i = order.size() - 1; i >= 0; --i) {
        if (!remade.contains(order.at(i)))
            continue;
        QWidget *component = FById.value(order.at(i));
        if (i + 1 < order.size())
            component->stackUnder(FById.value(order.at(i + 1)));
        else
            component->raise();
    }
    if (stacked())
        return;
    for (const int id : order)
        FById.value(id)->raise();
}

QByteArray DesignSurface::CopySelection() const
{
    QJsonArray components;
    const QList<QWidget *> selected = Selection();
    const QSet<QWidget *> selection(selected.cbegin(), selected.cend());
    // In the form's stacking order, whatever order they were selected in.
    ComponentWriter writer;
    for (QWidget *component : Components()) {
        if (selection.contains(component))
            components.append(writer.Write(*component));
    }
    const QJsonObject root{{QStringLiteral("format"), QStringLiteral("ovolan-form")},
                           {QStringLiteral("version"), 1},
                           {QStringLiteral("form"), FormFields(*this)},
                           {QStringLiteral("components"), components}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QList<QWidget *> DesignSurface::Paste(const QByteArray &json)
{
    // Checked as a form file is, and made on this form one by one, each named and placed while
    // it is fresh; refused anywhere, all of them go again.
    FormJson read = ReadFormJson(json, tr("clipboard"));
    if (read.Components.isEmpty())
        return {};
    const QList<QWidget *> present = Components();
    if (present.size() + read.Components.size() > MaxFormComponents)
        throw Exception(tr("Cannot paste %1 components onto a form of %2: a form holds at most "
                           "%3 components.")
                            .arg(read.Components.size())
                            .arg(present.size())
                            .arg(MaxFormComponents));

    // Off the components it would hide, by whole grid steps down and right. The component that
    // hid at one step is tried first at the next, so a paste over a pile or a diagonal of the
    // same components finds its place in about as many looks as it has steps to go.
    QSet<PlaceKey> taken;
    taken.reserve(present.size());
    for (QWidget *component : present)
        taken.insert(PlaceKey::Of(component->geometry()));
    auto placeOff = [&](const QList<QRect> &places) {
        QPoint offset;
        qsizetype hider = 0;
        auto hides = [&](qsizetype i) {
            return taken.contains(PlaceKey::Of(places.at(i).translated(offset)));
        };
        auto anyHides = [&] {
            if (hides(hider))
                return true;
            for (qsizetype i = 0; i < places.size(); ++i) {
                if (i != hider && hides(i)) {
                    hider = i;
                    return true;
                }
            }
            return false;
        };
        while (anyHides())
            offset += QPoint(GridSize, GridSize);
        return offset;
    };
    // Placed by where the clipboard puts them; a component that takes another size than it was
    // given is placed again below, with the rest, once all are made.
    QList<QRect> places;
    places.reserve(read.Components.size());
    for (const QJsonValue &value : std::as_const(read.Components))
        places.append(Bounds(value.toObject()));
    const QPoint offset = placeOff(places);

    QSet<QString> names = TakenNames(*this);
    names.reserve(names.size() + read.Components.size());
    FIds.reserve(present.size() + read.Components.size());
    FById.reserve(present.size() + read.Components.size());
    FLiveStates.reserve(present.size() + read.Components.size());
    // Fresh names count on from the last one given for each class, as UniqueName would.
    QHash<QString, int> lastNumber;
    bool placedAsGiven = true;
    qsizetype index = 0;
    auto made = [&](QWidget *component) {
        placedAsGiven = placedAsGiven && component->geometry() == places.at(index++);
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
        component->move(component->pos() + offset);
    };
    QList<QWidget *> incoming;
    {
        const MakingMany many(*this);
        try {
            incoming = ReadComponents(*this, read, tr("clipboard"), made);
        } catch (...) {
            const QList<QWidget *> components = Components();
            for (qsizetype i = present.size(); i < components.size(); ++i) {
                ForgetComponent(components.at(i));
                delete components.at(i);
            }
            throw;
        }
        if (!placedAsGiven) {
            places.clear();
            for (QWidget *component : std::as_const(incoming))
                places.append(component->geometry().translated(-offset));
            const QPoint again = placeOff(places);
            for (QWidget *component : std::as_const(incoming))
                component->move(component->pos() - offset + again);
        }
    }
    if (isVisible())
        FOverlay->raise();

    const DesignStep step(this, tr("Paste"));
    StepAddsOnly();
    Select(incoming);
    Modified();
    return incoming;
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
    // A component may answer a new size by changing more than its size.
    if (alignment != Alignment::SameWidth && alignment != Alignment::SameHeight)
        StepMovesOnly();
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
    StepMovesOnly();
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
