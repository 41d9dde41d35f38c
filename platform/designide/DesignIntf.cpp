/*
 * Holds the common ground of the property editors and the registry that says which editor,
 * streamer or component class belongs to what. The Register functions pass their arguments to the
 * single TDesignRegistry, which files each entry under the current package so that RemovePackage
 * can take them all out again. CreatePropertyEditor asks that registry first and falls back to the
 * built-in editors by property type. An editor made so reads its value from the first component,
 * while every write goes through WriteValue, which sets all components and then tells the
 * designer.
 */
#include "DesignIntf.h"

#include "DesignEditors.h"
#include "SysUtils.h"

#include <QCoreApplication>

#include <utility>

IDesigner::~IDesigner() = default;

// Accepts every name by doing nothing. TComponentNameProperty calls it before it writes, so an
// exception thrown from here is what refuses a rename.
void IDesigner::ValidateRename(QObject *, const QString &) {}

TPropertyEditor::TPropertyEditor(IDesigner *designer, QList<QObject *> components,
                                 QMetaProperty property)
    : FDesigner(designer), FComponents(std::move(components)), FProperty(std::move(property))
{
    // Reading a value starts at component 0, so an empty list is refused before any method can
    // index it. The test uses the member because the parameter has been moved from.
    if (FComponents.isEmpty())
        throw Exception(QCoreApplication::translate(
            "TPropertyEditor", "A property editor needs at least one component"));
}

TPropertyEditor::~TPropertyEditor() = default;

void TPropertyEditor::Edit() {}

TPropertyAttributes TPropertyEditor::GetAttributes() const
{
    // An editor that overrides nothing is read-only, in step with SetValue below, which throws for
    // any text.
    return {paMultiSelect, paReadOnly};
}

QString TPropertyEditor::GetName() const
{
    return QString::fromLatin1(FProperty.name());
}

QString TPropertyEditor::GetValue() const
{
    // An object reference is shown by the class of the object it points to, such as "(TPanel)",
    // and a null one as empty text. Other types rely on QVariant's conversion to text, which
    // yields an empty string where there is none.
    if (FProperty.metaType().flags() & QMetaType::PointerToQObject) {
        auto *object = reinterpret_cast<QObject *>(GetOrdValue());
        return object ? QStringLiteral("(%1)").arg(
                            QString::fromLatin1(object->metaObject()->className()))
                      : QString();
    }
    return ReadValue(0).toString();
}

void TPropertyEditor::SetValue(const QString &)
{
    throw Exception(QCoreApplication::translate("TPropertyEditor", "Property %1 cannot be typed in")
                        .arg(GetName()));
}

bool TPropertyEditor::AllEqual() const
{
    // Comparing each value with the first is enough to prove them all equal; with a single
    // component the loop does not run and the answer is true.
    const QVariant first = ReadValue(0);
    for (int i = 1; i < GetPropCount(); ++i) {
        if (ReadValue(i) != first)
            return false;
    }
    return true;
}

QStringList TPropertyEditor::GetValues() const
{
    return {};
}

QVariant TPropertyEditor::ReadValue(int index) const
{
    return FProperty.read(FComponents.at(index));
}

qintptr TPropertyEditor::GetOrdValue() const
{
    return GetOrdValueAt(0);
}

qintptr TPropertyEditor::GetOrdValueAt(int index) const
{
    const QVariant value = ReadValue(index);
    // The variant stores the pointer itself, so its data is the address of a pointer and has to be
    // read through once to get the object's address.
    if (FProperty.metaType().flags() & QMetaType::PointerToQObject)
        return reinterpret_cast<qintptr>(*static_cast<QObject *const *>(value.constData()));
    bool ok = false;
    // Integers, Booleans and enumerations convert; a type with no numeric form, such as a font,
    // leaves ok false and raises the error below.
    const qlonglong ordinal = value.toLongLong(&ok);
    if (!ok) {
        throw EConvertError(QCoreApplication::translate(
                                "TPropertyEditor", "Property %1 of type %2 has no ordinal value")
                                .arg(GetName(), QString::fromLatin1(FProperty.typeName())));
    }
    return qintptr(ordinal);
}

void TPropertyEditor::SetOrdValue(qintptr value)
{
    const QMetaType type = FProperty.metaType();
    if (type.flags() & QMetaType::PointerToQObject) {
        auto *object = reinterpret_cast<QObject *>(value);
        const QMetaObject *target = type.metaObject();
        // Null passes, which clears the reference. Objects of the target class or a descendant
        // pass too; without a known target class there is nothing to check against.
        if (object && target && !object->metaObject()->inherits(target))
            RaiseInvalidCast(object, target->className());
        // Built with the property's exact pointer type, copied from the address of the local, so
        // that the write needs no conversion from QObject pointer.
        WriteValue(QVariant(type, &object));
        return;
    }
    QVariant ordinal = QVariant::fromValue(qlonglong(value));
    // Turns the 64-bit number into the property's own type, so that 1 becomes true for a Boolean
    // or the matching value for an enumeration.
    if (!ordinal.convert(type)) {
        throw EConvertError(QCoreApplication::translate(
                                "TPropertyEditor", "Property %1 of type %2 has no ordinal value")
                                .arg(GetName(), QString::fromLatin1(FProperty.typeName())));
    }
    WriteValue(ordinal);
}

QString TPropertyEditor::GetStrValue() const
{
    return ReadValue(0).toString();
}

void TPropertyEditor::SetStrValue(const QString &value)
{
    WriteValue(QVariant(value));
}

void TPropertyEditor::WriteValue(const QVariant &value)
{
    for (QObject *component : std::as_const(FComponents)) {
        // The first component that refuses the value ends the loop with an exception: those before
        // it keep the new value, and Modified is not reached.
        if (!FProperty.write(component, value)) {
            throw Exception(
                QCoreApplication::translate("TPropertyEditor", "Cannot set property %1 of %2")
                    .arg(GetName(), component->objectName()));
        }
    }
    // Called once for the whole write, however many components it set. An editor may have no
    // designer.
    if (FDesigner)
        FDesigner->Modified();
}

void RegisterComponents(const QString &page, std::initializer_list<TComponentClass> classes)
{
    TDesignRegistry::Instance().AddComponents(page, QList<TComponentClass>(classes));
}

// A null class stands for every class and an empty name for every property of the type. Giving
// both narrows the editor to one property of one class and its descendants.
void RegisterPropertyEditor(QMetaType propertyType, const QMetaObject *componentClass,
                            const QString &propertyName, const TPropertyEditorClass &editorClass)
{
    TPropertyEditorEntry entry;
    entry.PropertyType = propertyType;
    entry.ComponentClass = componentClass;
    entry.PropertyName = propertyName;
    entry.EditorClass = editorClass;
    TDesignRegistry::Instance().AddPropertyEditor(std::move(entry));
}

void RegisterTypingComponent(const QMetaObject *componentClass)
{
    TDesignRegistry::Instance().AddTypingComponent(componentClass);
}

void RegisterPropertyStreamer(QMetaType propertyType, TPropertyStreamer streamer)
{
    TDesignRegistry::Instance().AddPropertyStreamer({QString(), propertyType, std::move(streamer)});
}

bool TPropertyEditorEntry::Matches(QMetaType type, const QMetaObject *componentClass,
                                   const QString &name) const
{
    if (type != PropertyType)
        return false;
    // An entry bound to a class also matches its descendants, but not a null class; an entry
    // without one skips this test.
    if (ComponentClass && !(componentClass && componentClass->inherits(ComponentClass)))
        return false;
    return PropertyName.isEmpty() || PropertyName.compare(name, Qt::CaseInsensitive) == 0;
}

TDesignRegistry &TDesignRegistry::Instance()
{
    // Made on the first call, so code that registers during static initialization still finds a
    // constructed registry.
    static TDesignRegistry registry;
    return registry;
}

QStringList TDesignRegistry::Pages() const
{
    QStringList pages;
    for (const TPaletteEntry &entry : FPalette) {
        if (!pages.contains(entry.Page))
            pages.append(entry.Page);
    }
    return pages;
}

QList<TComponentClass> TDesignRegistry::PageClasses(const QString &page) const
{
    QList<TComponentClass> classes;
    for (const TPaletteEntry &entry : FPalette) {
        if (entry.Page == page)
            classes.append(entry.Class);
    }
    return classes;
}

// The pointer leads into the palette list, so it holds only until the list next changes; copy the
// class to keep it longer.
const TComponentClass *TDesignRegistry::FindClass(const QString &className) const
{
    for (const TPaletteEntry &entry : FPalette) {
        if (entry.Class.ClassName() == className)
            return &entry.Class;
    }
    return nullptr;
}

const TPropertyEditorEntry *TDesignRegistry::FindPropertyEditor(QMetaType type,
                                                                const QMetaObject *componentClass,
                                                                const QString &propertyName) const
{
    const TPropertyEditorEntry *best = nullptr;
    int bestScore = -1;
    for (const TPropertyEditorEntry &entry : FEditors) {
        if (!entry.Matches(type, componentClass, propertyName))
            continue;
        // A class counts 2 and a name 1, so the type alone scores 0, a name 1, a class 2 and both
        // 3: an editor for a class beats one for a property name. How near the class is in the
        // inheritance does not count.
        const int score = (entry.ComponentClass ? 2 : 0) + (entry.PropertyName.isEmpty() ? 0 : 1);
        // With equal scores the later registration wins, so a package can replace an editor
        // registered before it.
        if (score >= bestScore) {
            best = &entry;
            bestScore = score;
        }
    }
    return best;
}

// Every list has to be swept here, since the entries hold functions and meta-objects that belong
// to the package. Pointers got earlier from the Find methods are no longer valid afterwards.
void TDesignRegistry::RemovePackage(const QString &moduleName)
{
    FPalette.removeIf([&](const TPaletteEntry &e) { return e.Package == moduleName; });
    FEditors.removeIf([&](const TPropertyEditorEntry &e) { return e.Package == moduleName; });
    FStreamers.removeIf([&](const TPropertyStreamerEntry &e) { return e.Package == moduleName; });
    FTyping.removeIf([&](const auto &e) { return e.first == moduleName; });
}

void TDesignRegistry::Clear()
{
    FPalette.clear();
    FEditors.clear();
    FStreamers.clear();
    FTyping.clear();
    FCurrentPackage.clear();
}

void TDesignRegistry::AddComponents(const QString &page, const QList<TComponentClass> &classes)
{
    if (page.trimmed().isEmpty())
        throw Exception(
            QCoreApplication::translate("TDesignRegistry", "A palette page needs a name"));
    // Check every class before adding any, so that a refused list leaves the palette as it was.
    QStringList names;
    for (const TComponentClass &cls : classes) {
        if (!cls.MetaObject || !cls.Create)
            throw Exception(QCoreApplication::translate(
                "TDesignRegistry", "Cannot register an incomplete component class"));
        const QString name = cls.ClassName();
        // FindClass sees only what is already in the palette; the local list catches a class given
        // twice in the same call.
        if (FindClass(name) || names.contains(name))
            throw Exception(QCoreApplication::translate("TDesignRegistry",
                                                        "A class named %1 is already registered")
                                .arg(name));
        names.append(name);
    }
    for (const TComponentClass &cls : classes)
        FPalette.append({FCurrentPackage, page, cls});
}

void TDesignRegistry::AddPropertyEditor(TPropertyEditorEntry entry)
{
    if (!entry.PropertyType.isValid())
        throw Exception(QCoreApplication::translate(
            "TDesignRegistry", "A property editor needs a valid property type"));
    if (!entry.EditorClass.Create)
        throw Exception(
            QCoreApplication::translate("TDesignRegistry", "Property editor %1 cannot be made")
                .arg(entry.EditorClass.ClassName));
    // Overwrites whatever package the caller set. Equal entries are not refused, because
    // FindPropertyEditor settles them by order.
    entry.Package = FCurrentPackage;
    FEditors.append(std::move(entry));
}

void TDesignRegistry::AddPropertyStreamer(TPropertyStreamerEntry entry)
{
    if (!entry.PropertyType.isValid() || !entry.Streamer.Read || !entry.Streamer.Write)
        throw Exception(QCoreApplication::translate(
            "TDesignRegistry", "A property streamer needs a valid type, a reader and a writer"));
    // Unlike editors, streamers are limited to one per type, which is why FindPropertyStreamer can
    // return its first match.
    if (FindPropertyStreamer(entry.PropertyType))
        throw Exception(QCoreApplication::translate("TDesignRegistry",
                                                    "Properties of type %1 already have a streamer")
                            .arg(QString::fromLatin1(entry.PropertyType.name())));
    entry.Package = FCurrentPackage;
    FStreamers.append(std::move(entry));
}

void TDesignRegistry::AddTypingComponent(const QMetaObject *componentClass)
{
    if (!componentClass)
        throw Exception(
            QCoreApplication::translate("TDesignRegistry", "A typing component needs a class"));
    FTyping.append({FCurrentPackage, componentClass});
}

bool TDesignRegistry::IsTypingComponent(const QMetaObject *componentClass) const
{
    // One match is enough, and descendants of a registered class count, so registering a class
    // twice changes nothing.
    for (const auto &entry : FTyping)
        if (componentClass->inherits(entry.second))
            return true;
    return false;
}

const TPropertyStreamer *TDesignRegistry::FindPropertyStreamer(QMetaType type) const
{
    for (const TPropertyStreamerEntry &entry : FStreamers)
        if (entry.PropertyType == type)
            return &entry.Streamer;
    return nullptr;
}

std::unique_ptr<TPropertyEditor> CreatePropertyEditor(IDesigner *designer,
                                                      const QList<QObject *> &components,
                                                      const QMetaProperty &property)
{
    if (components.isEmpty())
        throw Exception(QCoreApplication::translate(
            "TPropertyEditor", "A property editor needs at least one component"));
    const QString name = QString::fromLatin1(property.name());
    const TPropertyEditorEntry *entry = TDesignRegistry::Instance().FindPropertyEditor(
        property.metaType(), components.first()->metaObject(), name);
    // The entry was chosen for the first component alone. If it does not match one of the others
    // it is dropped for all, and a built-in editor is used rather than the next best entry.
    for (QObject *component : components) {
        if (entry && !entry->Matches(property.metaType(), component->metaObject(), name))
            entry = nullptr;
    }
    if (entry)
        return entry->EditorClass.Create(designer, components, property);
    // Tested before the types: objectName is a QString and would otherwise get the plain string
    // editor, without the identifier and rename checks.
    if (name == QLatin1String("objectName"))
        return std::make_unique<TComponentNameProperty>(designer, components, property);
    if (property.isEnumType())
        return std::make_unique<TEnumProperty>(designer, components, property);
    switch (property.metaType().id()) {
    case QMetaType::Bool:
        return std::make_unique<TEnumProperty>(designer, components, property);
    // A plain int gets the number editor; TKeyProperty comes into play only through a registered
    // entry.
    case QMetaType::Int:
        return std::make_unique<TIntegerProperty>(designer, components, property);
    case QMetaType::QString:
        return std::make_unique<TStringProperty>(designer, components, property);
    // Types without an editor of their own get the read-only base class, so their value is still
    // shown.
    default:
        return std::make_unique<TPropertyEditor>(designer, components, property);
    }
}
