/*
 * Turns a designed form into JSON bytes and back, checking everything it reads before it reaches
 * the surface. Reading goes in two stages: ReadFormJson checks the document and the form's own
 * fields without making a widget, then ReadComponents makes the components one by one from the
 * array it left. Helpers refuse bad input by throwing EFormError, and the functions that start a
 * read catch it and throw EFileError with a prefix saying what could not be read or made. Writing
 * runs through ComponentWriter, which keeps per-class state so that like components share JSON
 * data. WriteProperty and ReadProperty have to agree on the form each property type takes, or a
 * saved form will not open again.
 */
#include "FormFile.h"

#include "DesignEditors.h"
#include "DesignIntf.h"
#include "DesignSurface.h"
#include "FileIO.h"
#include "JsonText.h"
#include "ObjectInspector.h"
#include "SysUtils.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>

#include <QSet>
#include <QVarLengthArray>

#include <cmath>
#include <limits>

namespace {

// Written by FormToJson and compared exactly, case included, by ReadFormJson.
const QString FormatTag = QStringLiteral("ovolan-form");
// The highest version that is read as well as the one that is written; ReadFormJson takes 1 up to
// this.
constexpr int FormatVersion = 1;

// The reason a form file is refused; ReadFormFile adds the file's name.
class EFormError : public Exception
{
public:
    using Exception::Exception;
};

// Being noreturn, it lets callers go on after a failed check as if the check had held. An empty
// `where` leaves out the colon too, for errors that concern the whole document.
[[noreturn]] void Refuse(const QString &where, const QString &what)
{
    throw EFormError(where.isEmpty() ? what : where + QStringLiteral(": ") + what);
}

// Both bounds are inclusive. `fallback` stands in only for a field that is absent: a null or a
// text in its place is still refused, and so is a fallback-less field that is missing.
int ReadInt(const QJsonObject &object, const QString &field, const QString &where, int min, int max,
            std::optional<int> fallback = std::nullopt)
{
    const QJsonValue value = object.value(field);
    if (value.isUndefined() && fallback)
        return *fallback;
    if (value.isUndefined())
        Refuse(where, QCoreApplication::translate("FormFile", "%1 is missing").arg(field));
    // The check works on the double as JSON holds it, so 12.0 passes as 12 while 12.5 is refused
    // because its floor is 12.
    const double number = value.toDouble(std::numeric_limits<double>::quiet_NaN());
    if (!value.isDouble() || std::floor(number) != number)
        Refuse(where,
               QCoreApplication::translate("FormFile", "%1 must be a whole number").arg(field));
    // Compared as a double before the cast, since casting a double beyond the range of int is
    // undefined in C++. With bounds -32768..32767, a left of 40000 stops here.
    if (number < min || number > max) {
        Refuse(where, QCoreApplication::translate("FormFile", "%1 %2 is out of range %3..%4")
                          .arg(field)
                          .arg(number, 0, 'f', 0)
                          .arg(min)
                          .arg(max));
    }
    return int(number);
}

// Only the form of the name is checked here; whether it is already taken is for the caller to find
// out.
QString ReadName(const QJsonObject &object, const QString &where)
{
    const QJsonValue value = object.value(QStringLiteral("name"));
    if (!value.isString())
        Refuse(where, QCoreApplication::translate("FormFile", "name must be a text"));
    const QString name = value.toString();
    if (!IsValidIdent(name))
        Refuse(where, QCoreApplication::translate("FormFile", "'%1' is not a valid component name")
                          .arg(name));
    return name;
}

// Sets one property from its JSON value or refuses. A registered streamer for the type comes
// first, then enums by key name, then the four plain types; any other type is refused. The
// component already exists at this point, so a refusal leaves it half set and whoever owns it must
// free it.
void ReadProperty(QWidget *component, const QMetaProperty &property, const QJsonValue &value,
                  const QString &where)
{
    const QString name = QString::fromLatin1(property.name());
    const QString at = where + QCoreApplication::translate("FormFile", ", property ") + name;
    if (const TPropertyStreamer *streamer =
            TDesignRegistry::Instance().FindPropertyStreamer(property.metaType())) {
        // Streamers come from packages and may throw other kinds of Exception. Turned into
        // EFormError here, the message gains the component and property and reaches the handlers
        // that catch only that type.
        try {
            streamer->Read(component, property, value);
        } catch (const Exception &e) {
            Refuse(at, e.Message());
        }
        return;
    }
    QVariant converted;
    if (property.isEnumType()) {
        const QMetaEnum values = property.enumerator();
        // The flag is needed because keyToValue answers -1 for an unknown key, which could also be
        // a real enum value. A value that is not a text leaves it false, so an enum given as a
        // number is refused with the list of names.
        bool known = false;
        const int ordinal = value.isString()
                                ? values.keyToValue(value.toString().toLatin1().constData(), &known)
                                : 0;
        if (!known) {
            QStringList names;
            for (int i = 0; i < values.keyCount(); ++i)
                names << QString::fromLatin1(values.key(i));
            Refuse(at, QCoreApplication::translate("FormFile", "must be one of %1")
                           .arg(names.join(QStringLiteral(", "))));
        }
        if (!property.write(component, ordinal))
            Refuse(at, QCoreApplication::translate("FormFile", "the component refused the value"));
        return;
    }
    switch (property.metaType().id()) {
    case QMetaType::Int:
        // ReadInt takes an object and a field, so the bare value is wrapped in an object of one
        // field. It names the field itself, which is why it gets `where` and not `at`: otherwise
        // the property would be named twice.
        converted = ReadInt(QJsonObject{{name, value}}, name, where,
                            std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        break;
    case QMetaType::Bool:
        if (!value.isBool())
            Refuse(at, QCoreApplication::translate("FormFile", "must be true or false"));
        converted = value.toBool();
        break;
    case QMetaType::Double:
        if (!value.isDouble())
            Refuse(at, QCoreApplication::translate("FormFile", "must be a number"));
        converted = value.toDouble();
        break;
    case QMetaType::QString:
        if (!value.isString())
            Refuse(at, QCoreApplication::translate("FormFile", "must be a text"));
        converted = value.toString();
        break;
    default:
        Refuse(at, QCoreApplication::translate(
                       "FormFile", "properties of type %1 cannot be read from a form file")
                       .arg(QString::fromLatin1(property.typeName())));
    }
    bool written = false;
    try {
        written = property.write(component, converted);
    } catch (const Exception &e) {
        // A setter that reads text ("Color": "#+12345") says what it takes.
        Refuse(at, e.Message());
    }
    if (!written)
        Refuse(at, QCoreApplication::translate("FormFile", "the component refused the value"));
}

// Each class's published properties, looked up once for all the components read at a time.
using TPublished = QHash<const QMetaObject *, QList<QMetaProperty>>;

// `names` holds the names taken so far, case-folded as the designer compares them: looking a
// name up among all components made reading a large form quadratic.
QWidget *ReadComponent(DesignSurface &form, const QJsonValue &value, int index,
                       QSet<QString> &names, TPublished &publishedByClass)
{
    // Counted from one for the reader, so index 0 is "component 1". The name joins it further
    // down, once it has been read and found valid.
    QString where = QCoreApplication::translate("FormFile", "component %1").arg(index + 1);
    if (!value.isObject())
        Refuse(where, QCoreApplication::translate("FormFile", "must be an object"));
    const QJsonObject object = value.toObject();
    const QJsonValue classValue = object.value(QStringLiteral("class"));
    if (classValue.isUndefined())
        Refuse(where, QCoreApplication::translate("FormFile", "class is missing"));
    if (!classValue.isString())
        Refuse(where, QCoreApplication::translate("FormFile", "class must be a text, not %1")
                          .arg(JsonTypeName(classValue)));
    const QString className = classValue.toString();
    if (className.isEmpty())
        Refuse(where, QCoreApplication::translate("FormFile", "class is empty"));
    const TComponentClass *componentClass = TDesignRegistry::Instance().FindClass(className);
    if (!componentClass) {
        Refuse(where, QCoreApplication::translate(
                          "FormFile", "class %1 is not registered by any loaded package")
                          .arg(className));
    }
    const QString name = ReadName(object, where);
    where = QCoreApplication::translate("FormFile", "component %1 (%2)").arg(index + 1).arg(name);
    // Folding makes Button1 and button1 the same name. The unfolded name is the one the component
    // gets.
    const QString folded = name.toCaseFolded();
    if (names.contains(folded))
        Refuse(where, QCoreApplication::translate("FormFile", "the name is used twice"));
    // Positions may be negative, as a component can lie partly off the form, but sizes start at 0.
    // All these fields are read before the component is created, so a refusal up to here leaves
    // nothing to free.
    const int left = ReadInt(object, QStringLiteral("left"), where, -32768, 32767);
    const int top = ReadInt(object, QStringLiteral("top"), where, -32768, 32767);
    const int width = ReadInt(object, QStringLiteral("width"), where, 0, 32767);
    const int height = ReadInt(object, QStringLiteral("height"), where, 0, 32767);
    const QJsonValue properties = object.value(QStringLiteral("properties"));
    if (!properties.isUndefined() && !properties.isObject())
        Refuse(where, QCoreApplication::translate("FormFile", "properties must be an object"));

    // The form owns the component from the start, so that a refusal below frees it with the form.
    QWidget *component = componentClass->Create(&form);
    component->setObjectName(name);
    component->setGeometry(left, top, width, height);
    // Keyed by the meta object, so the property list is built for the first component of a class
    // and found again for the rest.
    auto known = publishedByClass.constFind(component->metaObject());
    if (known == publishedByClass.cend())
        known = publishedByClass.insert(component->metaObject(),
                                        PublishedProperties(component->metaObject()));
    // A reference into the hash; it holds because nothing is inserted there while the loop below
    // runs.
    const QList<QMetaProperty> &published = *known;
    const QJsonObject values = properties.toObject();
    // QJsonObject goes through its keys in sorted order, so setters run in that order and not in
    // the order of the file. Properties the file leaves out keep what the new component came with,
    // and no properties at all gives an empty object and no turns of the loop.
    for (auto it = values.begin(); it != values.end(); ++it) {
        auto property =
            std::find_if(published.begin(), published.end(), [&](const QMetaProperty &p) {
                // Property names must match in case, unlike component names.
                return it.key() == QLatin1String(p.name());
            });
        if (property == published.end())
            Refuse(where, QCoreApplication::translate("FormFile", "%1 has no property %2")
                              .arg(className, it.key()));
        ReadProperty(component, *property, it.value(), where);
    }
    // Adopted only with its name, geometry and properties in place. The name goes into the set
    // last, so after a refusal the set still tells only of finished components; ComponentFromJson
    // counts on that.
    form.AdoptComponent(component);
    names.insert(folded);
    return component;
}

// Where in a form a member is given twice, in the words of the form's other errors.
QString DuplicateText(const EJsonDuplicate &duplicate)
{
    // Steps are either a member or an index, and a negative Index marks a member. For a property's
    // value the path runs: components, the component's index, properties, the property's name, and
    // from step 4 on what lies inside the value.
    const std::vector<TJsonStep> &path = duplicate.Path;
    if (path.size() >= 2 && path[0].Member == QLatin1String("components") && path[1].Index >= 0) {
        const QString where =
            QCoreApplication::translate("FormFile", "component %1").arg(path[1].Index + 1);
        // Inside a property's value, the package that streams it words where.
        if (path.size() >= 5 && path[2].Member == QLatin1String("properties"))
            for (const TPropertyStreamerEntry &entry :
                 TDesignRegistry::Instance().GetPropertyStreamers()) {
                // No component has been made yet, so the property's type is not known here. Each
                // streamer is asked in turn, told that its part of the path starts at step 4, and
                // the first text that is not empty is used.
                const QString inside = entry.Streamer.DuplicateText
                                           ? entry.Streamer.DuplicateText(duplicate, 4)
                                           : QString();
                if (!inside.isEmpty())
                    return where + QCoreApplication::translate("FormFile", ", property ") +
                           path[3].Member + QStringLiteral(": ") + inside;
            }
        QStringList steps{where};
        // Used when no streamer had words for it. A path of components, 0, left comes out as
        // "component 1: left: " and the reason.
        for (size_t i = 2; i < path.size(); ++i)
            steps << (path[i].Index >= 0 ? QString::number(path[i].Index) : path[i].Member);
        return steps.join(QStringLiteral(": ")) + QStringLiteral(": ") + duplicate.Reason();
    }
    return duplicate.Message();
}

// The counterpart of ReadProperty, with the same order of cases. Undefined means that the property
// cannot be put in a form file, and ComponentWriter::Write then leaves it out.
QJsonValue WriteProperty(const QWidget *component, const QMetaProperty &property)
{
    const QVariant value = property.read(component);
    if (const TPropertyStreamer *streamer =
            TDesignRegistry::Instance().FindPropertyStreamer(property.metaType()))
        return streamer->Write(value);
    if (property.isEnumType()) {
        // valueToKey gives null for a value that has no key of its own. Such a value is left out,
        // since ReadProperty takes enums only by key.
        const char *name = property.enumerator().valueToKey(value.toInt());
        return name ? QJsonValue(QString::fromLatin1(name)) : QJsonValue(QJsonValue::Undefined);
    }
    switch (property.metaType().id()) {
    case QMetaType::Int:
        return value.toInt();
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString();
    default:
        return QJsonValue::Undefined;
    }
}

QString ReadPrefix(const QString &fileName)
{
    return QCoreApplication::translate("FormFile", "cannot read form '%1': ").arg(fileName);
}

} // namespace

// Goes from the outside in: the JSON itself, format, version, the form's fields, then the number
// of components. The components are handed on unchecked for ReadComponents. Every refusal leaves
// as an EFileError that names the file.
FormJson ReadFormJson(const QByteArray &data, const QString &fileName)
{
    try {
        QJsonDocument document;
        try {
            // What a handler throws is not caught by the handlers beside it, so both refusals
            // below go straight to the outer catch, which adds the file's name.
            document = ParseJson(data);
        } catch (const EJsonDuplicate &e) {
            Refuse(QString(), DuplicateText(e));
        } catch (const Exception &e) {
            Refuse(QString(), e.Message());
        }
        if (!document.isObject())
            Refuse(QString(), QCoreApplication::translate("FormFile", "it is not a form file"));
        const QJsonObject root = document.object();
        if (root.value(QStringLiteral("format")).toString() != FormatTag) {
            Refuse(QString(), QCoreApplication::translate(
                                  "FormFile", "it is not a form file (format is not \"%1\")")
                                  .arg(FormatTag));
        }
        // The upper bound is wide on purpose of the next check: a version of 2 passes here and is
        // then refused as newer than this designer, not as a number out of range.
        const int version =
            ReadInt(root, QStringLiteral("version"), QString(), 1, std::numeric_limits<int>::max());
        if (version > FormatVersion) {
            Refuse(QString(), QCoreApplication::translate(
                                  "FormFile", "version %1 is newer than this designer reads (%2)")
                                  .arg(version)
                                  .arg(FormatVersion));
        }
        const QJsonValue formValue = root.value(QStringLiteral("form"));
        if (!formValue.isObject())
            Refuse(QString(), QCoreApplication::translate("FormFile", "form is missing"));
        const QJsonObject formObject = formValue.toObject();
        const QString where = QCoreApplication::translate("FormFile", "form");
        FormJson read;
        read.Name = ReadName(formObject, where);
        const QJsonValue caption = formObject.value(QStringLiteral("caption"));
        if (!caption.isUndefined() && !caption.isString())
            Refuse(where, QCoreApplication::translate("FormFile", "caption must be a text"));
        // Only an absent caption falls back to the name; one that is given but empty stays empty.
        read.Caption = caption.isString() ? caption.toString() : read.Name;
        // A form without a size opens at 640 by 480. Unlike a component, it cannot have a width or
        // height of 0.
        read.Width = ReadInt(formObject, QStringLiteral("width"), where, 1, 32767, 640);
        read.Height = ReadInt(formObject, QStringLiteral("height"), where, 1, 32767, 480);
        const QJsonValue components = root.value(QStringLiteral("components"));
        if (!components.isUndefined() && !components.isArray())
            Refuse(QString(), QCoreApplication::translate("FormFile", "components must be a list"));
        // An absent list becomes an empty array, so a form without components is valid.
        read.Components = components.toArray();
        // Checked before any component is made, so a list that is too long costs no widgets.
        if (read.Components.size() > MaxFormComponents)
            Refuse(QString(), QCoreApplication::translate(
                                  "FormFile", "it holds %1 components; a form holds at most %2")
                                  .arg(read.Components.size())
                                  .arg(MaxFormComponents));
        return read;
    } catch (const EFormError &e) {
        throw EFileError(ReadPrefix(fileName) + e.Message());
    }
}

// Empties `read.Components` as it goes, so the same FormJson cannot be read from twice. On a
// refusal the components made so far stay on `form`; the caller has to drop the form or clean it
// up.
QList<QWidget *> ReadComponents(DesignSurface &form, FormJson &read, const QString &fileName,
                                const std::function<void(QWidget *)> &made)
{
    try {
        // Starts with the form's own name, so that no component can take it. The extra place in
        // the reserve is for that name.
        QSet<QString> names{read.Name.toCaseFolded()};
        names.reserve(read.Components.size() + 1);
        TPublished published;
        QList<QWidget *> components;
        components.reserve(read.Components.size());
        // Each component's JSON goes as soon as it is read, while it is still in the cache; once
        // the document is gone the list is this one's alone, and nothing is copied to take from it.
        for (int i = 0; !read.Components.isEmpty(); ++i) {
            // The first entry is taken each time while `i` counts on, so errors still give the
            // component's place in the file.
            const QJsonValue value = read.Components.takeAt(0);
            QWidget *component = ReadComponent(form, value, i, names, published);
            components.append(component);
            // Called once the component is complete and adopted, and before the next one is read.
            if (made)
                made(component);
        }
        return components;
    } catch (const EFormError &e) {
        throw EFileError(ReadPrefix(fileName) + e.Message());
    }
}

// The form is held by a unique_ptr while its components are read, so a refusal halfway frees it
// together with the components it owns.
std::unique_ptr<DesignSurface> FormFromJson(const QByteArray &data, const QString &fileName,
                                            bool withHistory)
{
    FormJson read = ReadFormJson(data, fileName);
    auto form = std::make_unique<DesignSurface>();
    form->setObjectName(read.Name);
    form->SetCaption(read.Caption);
    form->resize(read.Width, read.Height);
    ReadComponents(*form, read, fileName);
    // What was read is where undo stops.
    if (withHistory)
        form->ResetHistory();
    return form;
}

// Reads the file under its size bound, builds the form and then makes sure that it can be written
// again within the same bound.
std::unique_ptr<DesignSurface> ReadFormFile(const QString &fileName, FileStamp *stamp)
{
    const QByteArray bytes =
        ReadSmallFile(fileName, MaxFormFileSize, QStringLiteral("form"), stamp);
    std::unique_ptr<DesignSurface> form = FormFromJson(bytes, fileName);
    // What opens must save again. Saved, every byte read takes at most a few hundred (a key
    // written as {} takes at most 1 KiB, a \b six bytes): only a form that might not fit is
    // written to see.
    if (qint64(bytes.size()) * 344 > MaxFormFileSize) {
        // Writes the whole form to memory just for its length, which is why the cheap estimate
        // above comes first. The product is taken in 64 bits so that it cannot overflow an int.
        const qint64 saved = FormToJson(*form).size();
        if (saved > MaxFormFileSize)
            throw EFileError(QCoreApplication::translate(
                                 "FormFile", "cannot read form '%1': it would take %2 bytes saved, "
                                             "more than the %3 a form file holds, so it could not "
                                             "be saved again")
                                 .arg(fileName)
                                 .arg(saved)
                                 .arg(MaxFormFileSize));
    }
    return form;
}

// Uses a writer of its own for one component, so nothing is shared between calls. To write many,
// keep one ComponentWriter, as FormToJson does.
QJsonObject ComponentToJson(const QWidget &component)
{
    return ComponentWriter().Write(component);
}

// Keeps three things for each class: its published properties, the properties object last written
// and the first whole object written. A component that matches them reuses their JSON data through
// Qt's implicit sharing instead of holding its own.
QJsonObject ComponentWriter::Write(const QWidget &component)
{
    const QMetaObject *metaObject = component.metaObject();
    auto written = FClasses.find(metaObject);
    if (written == FClasses.end())
        written = FClasses.insert(metaObject, {PublishedProperties(metaObject), {}, {}});
    QVarLengthArray<QJsonValue, 16> values;
    qsizetype defined = 0;
    for (const QMetaProperty &property : std::as_const(written->Published)) {
        values.append(WriteProperty(&component, property));
        defined += values.last().isUndefined() ? 0 : 1;
    }
    // The properties the last component of the class had, if they are all alike. A JSON object
    // changed in place keeps what it held before, so one that differs is built anew.
    bool same = !written->Object.isEmpty() && written->Properties.size() == defined;
    // Equal counts and every defined value found equal together mean the two sets are the same.
    // The count catches what the loop cannot: if the last component had A and B and this one has
    // only A, A matches, but 2 against 1 forces a new object.
    for (qsizetype i = 0; same && i < values.size(); ++i) {
        if (values.at(i).isUndefined())
            continue;
        const auto was =
            written->Properties.constFind(QLatin1StringView(written->Published.at(i).name()));
        same = was != written->Properties.constEnd() && *was == values.at(i);
    }
    if (!same) {
        QJsonObject properties;
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (!values.at(i).isUndefined())
                properties.insert(QLatin1StringView(written->Published.at(i).name()), values.at(i));
        }
        // Replaced at each difference, so a run of like components shares one object, and the run
        // after it shares the next.
        written->Properties = properties;
    }

    const QRect r = component.geometry();
    const std::pair<QLatin1StringView, QJsonValue> fields[] = {
        {QLatin1StringView("class"), QString::fromLatin1(metaObject->className())},
        {QLatin1StringView("name"), component.objectName()},
        {QLatin1StringView("left"), r.left()},
        {QLatin1StringView("top"), r.top()},
        {QLatin1StringView("width"), r.width()},
        {QLatin1StringView("height"), r.height()},
        {QLatin1StringView("properties"), written->Properties}};
    // A copy of the class's first object, with what differs put in.
    QJsonObject object = written->Object;
    // Only fields that differ are inserted. If the first button has left 8 and top 8, and this one
    // left 40 and top 8, then left is put in and top stays as copied.
    for (const auto &[field, value] : fields) {
        const auto was = object.constFind(field);
        if (was == object.constEnd() || *was != value)
            object.insert(field, value);
    }
    // Set once, by the first component of the class, and not replaced later. It is also what marks
    // the class as seen, in the test for `same` above.
    if (written->Object.isEmpty())
        written->Object = object;
    return object;
}

// Folded as in ReadComponent, and with the form's own name, so the set can be given straight to
// ComponentFromJson.
QSet<QString> TakenNames(const DesignSurface &form)
{
    QSet<QString> names{form.objectName().toCaseFolded()};
    for (const QWidget *component : form.Components())
        names.insert(component->objectName().toCaseFolded());
    return names;
}

// Gathers the names anew at each call, which takes a pass over all components. For several in a
// row, call TakenNames once and pass the set to the other overload.
QWidget *ComponentFromJson(DesignSurface &form, const QJsonObject &object)
{
    QSet<QString> names = TakenNames(form);
    return ComponentFromJson(form, object, names);
}

// `names` must hold the form's name and one for each component on it, as TakenNames gives, because
// the number of components is worked out from its size. On success the new name is added, so the
// set is ready for the next call; on a refusal it is unchanged.
QWidget *ComponentFromJson(DesignSurface &form, const QJsonObject &object, QSet<QString> &names)
{
    // Made last among the form's children, after every component that was there.
    const qsizetype count = names.size() - 1;
    try {
        TPublished published;
        return ReadComponent(form, object, int(count), names, published);
    } catch (const EFormError &e) {
        // A form file's refusal goes with the whole new form; here the form stays, so the
        // half-made component must go on its own.
        const QList<QWidget *> components = form.Components();
        // With 4 names there were 3 components, so whatever stands at index 3 or later is the
        // half-made one. A refusal before the component was created leaves nothing there. The list
        // is a copy, so deleting does not shift it.
        for (qsizetype i = count; i < components.size(); ++i)
            delete components.at(i);
        throw EFileError(QCoreApplication::translate("FormFile", "cannot make the component: ") +
                         e.Message());
    }
}

// Components are written in the order the form lists them, and reading makes them in that order
// again. One writer serves them all, so that those alike share their data while the document is
// built.
QByteArray FormToJson(const DesignSurface &form)
{
    QJsonObject formObject{{QStringLiteral("name"), form.objectName()},
                           {QStringLiteral("caption"), form.Caption()},
                           {QStringLiteral("width"), form.width()},
                           {QStringLiteral("height"), form.height()}};
    QJsonArray components;
    ComponentWriter writer;
    for (const QWidget *component : form.Components())
        components.append(writer.Write(*component));
    const QJsonObject root{{QStringLiteral("format"), FormatTag},
                           {QStringLiteral("version"), FormatVersion},
                           {QStringLiteral("form"), formObject},
                           {QStringLiteral("components"), components}};
    // Root, components, a component, its properties, a list of keys: then each key on a line.
    return JsonToBytes(root, 5);
}

// The JSON is complete in memory before the write begins, so a failure while building it does not
// touch the file. The result is the stamp that the write gives back.
FileStamp WriteFormFile(const QString &fileName, const DesignSurface &form)
{
    return WriteFileAtomically(fileName, FormToJson(form), QStringLiteral("form"), MaxFormFileSize);
}
