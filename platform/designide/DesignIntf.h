#pragma once

#include <QJsonValue>
#include <QList>
#include <QMetaProperty>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

// The designer's interface: what a design-time package uses to put components on the palette and
// to give their properties editors in the Object Inspector.

// Property attributes, numbered as the platform numbers them, so that a set of them has the
// platform's value ([paDialog] is 4).
enum TPropertyAttribute
{
    paValueList,
    paSubProperties,
    paDialog,
    paMultiSelect,
    paAutoUpdate,
    paSortList,
    paReadOnly,
    paRevertable,
    paFullWidthName,
    paVolatileSubProperties,
    paReference,
    paNotNestable,
};

class TPropertyAttributes
{
public:
    constexpr TPropertyAttributes() = default;
    constexpr TPropertyAttributes(std::initializer_list<TPropertyAttribute> attributes)
    {
        for (TPropertyAttribute a : attributes)
            FBits |= 1u << a;
    }

    constexpr bool Contains(TPropertyAttribute a) const { return FBits & (1u << a); }
    TPropertyAttributes &operator<<(TPropertyAttribute a)
    {
        FBits |= 1u << a;
        return *this;
    }
    TPropertyAttributes &operator>>(TPropertyAttribute a)
    {
        FBits &= ~(1u << a);
        return *this;
    }
    constexpr unsigned ToInt() const { return FBits; }
    constexpr bool operator==(const TPropertyAttributes &other) const
    {
        return FBits == other.FBits;
    }
    constexpr bool operator!=(const TPropertyAttributes &other) const { return !(*this == other); }

private:
    unsigned FBits = 0;
};

// The form designer, as a property editor sees it.
class IDesigner
{
public:
    virtual ~IDesigner();
    // The designed form changed: the designer marks it modified and shows the new values.
    virtual void Modified() = 0;
    // Raises when `component` may not be renamed to `newName` (another component has it).
    virtual void ValidateRename(QObject *component, const QString &newName);
    // The file the form was last opened from or saved to; empty while it has none.
    virtual QString GetFormFileName() const { return QString(); }
};

// Edits one property of the selected components. The host makes one for each property it shows,
// for as long as it shows it; the property is a Qt property that every component has.
class TPropertyEditor
{
public:
    TPropertyEditor(IDesigner *designer, QList<QObject *> components, QMetaProperty property);
    virtual ~TPropertyEditor();
    TPropertyEditor(const TPropertyEditor &) = delete;
    TPropertyEditor &operator=(const TPropertyEditor &) = delete;

    // Runs when the user asks for the property's dialog (the ellipsis button) or double-clicks
    // its value. The base editor has no dialog and does nothing.
    virtual void Edit();
    virtual TPropertyAttributes GetAttributes() const;
    // The name the Object Inspector shows; the property's own name unless an editor says else.
    virtual QString GetName() const;
    // The value as the Object Inspector shows it, for the first component.
    virtual QString GetValue() const;
    // Sets the value from the text the user typed; the base editor's value cannot be typed.
    virtual void SetValue(const QString &value);
    // Whether every component holds the same value, so that showing the first one is honest.
    virtual bool AllEqual() const;
    // What an editor with paValueList offers to choose from; the base editor offers nothing.
    virtual QStringList GetValues() const;

    // The value as an ordinal: integers, enumerations and Booleans as themselves, an object
    // property as the object's address, as the platform hands objects to editors.
    qintptr GetOrdValue() const;
    qintptr GetOrdValueAt(int index) const;
    // Writes the ordinal to the property of every component and tells the designer.
    void SetOrdValue(qintptr value);
    QString GetStrValue() const;
    void SetStrValue(const QString &value);

    IDesigner *GetDesigner() const { return FDesigner; }
    int GetPropCount() const { return int(FComponents.size()); }
    QObject *GetComponent(int index) const { return FComponents.at(index); }
    const QMetaProperty &GetProperty() const { return FProperty; }

protected:
    // Writes `value` through the meta-object system to every component, then calls Modified.
    void WriteValue(const QVariant &value);
    QVariant ReadValue(int index) const;

private:
    IDesigner *FDesigner;
    QList<QObject *> FComponents;
    QMetaProperty FProperty;
};

// A component class as the palette holds it: its meta-object and how to make one.
using TComponentFactory = std::function<QWidget *(QWidget *parent)>;
struct TComponentClass
{
    const QMetaObject *MetaObject = nullptr;
    TComponentFactory Create;

    QString ClassName() const { return QString::fromLatin1(MetaObject->className()); }
};

template <class T> TComponentClass ComponentClass()
{
    return {&T::staticMetaObject, [](QWidget *parent) -> QWidget * { return new T(parent); }};
}

// A property editor class: its name, for listings, and how to make one.
using TPropertyEditorFactory = std::function<std::unique_ptr<TPropertyEditor>(
    IDesigner *designer, const QList<QObject *> &components, const QMetaProperty &property)>;
struct TPropertyEditorClass
{
    QString ClassName;
    TPropertyEditorFactory Create;
};

template <class T> TPropertyEditorClass PropertyEditorClass(const char *className)
{
    return {QString::fromLatin1(className),
            [](IDesigner *designer, const QList<QObject *> &components,
               const QMetaProperty &property) -> std::unique_ptr<TPropertyEditor> {
                return std::make_unique<T>(designer, components, property);
            }};
}

// Puts `classes` on the palette page `page`, after what the page already holds. A class that is
// already on the palette raises.
void RegisterComponents(const QString &page, std::initializer_list<TComponentClass> classes);

// Makes `editorClass` the editor of properties of type `propertyType` named `propertyName` on
// `componentClass` and its descendants. A null class or an empty name matches any.
void RegisterPropertyEditor(QMetaType propertyType, const QMetaObject *componentClass,
                            const QString &propertyName, const TPropertyEditorClass &editorClass);

// Components of `componentClass` and its descendants type into the widget that has the focus,
// taking none themselves: where the designer tries a form out, it gives each a text field.
void RegisterTypingComponent(const QMetaObject *componentClass);

class EJsonDuplicate;

// How form files hold a property of a class type, which only the class's package knows.
struct TPropertyStreamer
{
    // The property's value as a form file holds it.
    std::function<QJsonValue(const QVariant &value)> Write;
    // Sets `property` of `component` from what a form file holds. Raises Exception saying what is
    // wrong ("must be a list of keys"), and then leaves the property as it was.
    std::function<void(QObject *component, const QMetaProperty &property, const QJsonValue &value)>
        Read;
    // Where inside such a value a member is given twice; `step` is the step of the duplicate's
    // path that enters the value. Empty when the value is not one of its kind.
    std::function<QString(const EJsonDuplicate &duplicate, size_t step)> DuplicateText;
};

// Makes `streamer` read and write properties of type `propertyType` in form files. A type that
// already has one raises.
void RegisterPropertyStreamer(QMetaType propertyType, TPropertyStreamer streamer);

struct TPropertyStreamerEntry
{
    QString Package;
    QMetaType PropertyType;
    TPropertyStreamer Streamer;
};

struct TPaletteEntry
{
    QString Package;
    QString Page;
    TComponentClass Class;
};

struct TPropertyEditorEntry
{
    QString Package;
    QMetaType PropertyType;
    const QMetaObject *ComponentClass = nullptr;
    QString PropertyName;
    TPropertyEditorClass EditorClass;

    bool Matches(QMetaType type, const QMetaObject *componentClass, const QString &name) const;
};

// What the packages registered, as the host reads it. The host names the package whose
// registration runs, so that a package whose registration fails can be taken out again.
class TDesignRegistry
{
public:
    static TDesignRegistry &Instance();

    QStringList Pages() const;
    QList<TComponentClass> PageClasses(const QString &page) const;
    const QList<TPaletteEntry> &GetPaletteEntries() const { return FPalette; }
    const TComponentClass *FindClass(const QString &className) const;

    const QList<TPropertyEditorEntry> &GetPropertyEditors() const { return FEditors; }
    // The most specific matching registration, the later one among equals; nullptr when none.
    const TPropertyEditorEntry *FindPropertyEditor(QMetaType type,
                                                   const QMetaObject *componentClass,
                                                   const QString &propertyName) const;

    // Whether a package registered `componentClass` or a class it descends from as typing.
    bool IsTypingComponent(const QMetaObject *componentClass) const;
    const QList<TPropertyStreamerEntry> &GetPropertyStreamers() const { return FStreamers; }
    // The streamer of properties of `type`; nullptr when no package registered one.
    const TPropertyStreamer *FindPropertyStreamer(QMetaType type) const;

    void BeginPackage(const QString &moduleName) { FCurrentPackage = moduleName; }
    void EndPackage() { FCurrentPackage.clear(); }
    void RemovePackage(const QString &moduleName);
    void Clear();

    void AddComponents(const QString &page, const QList<TComponentClass> &classes);
    void AddPropertyEditor(TPropertyEditorEntry entry);
    void AddPropertyStreamer(TPropertyStreamerEntry entry);
    void AddTypingComponent(const QMetaObject *componentClass);

private:
    QList<TPaletteEntry> FPalette;
    QList<TPropertyEditorEntry> FEditors;
    QList<TPropertyStreamerEntry> FStreamers;
    QList<std::pair<QString, const QMetaObject *>> FTyping; // package, class
    QString FCurrentPackage;
};

// The editor the Object Inspector uses for `property` of `components`: the registered one, or
// the designer's own editor for the property's type.
std::unique_ptr<TPropertyEditor> CreatePropertyEditor(IDesigner *designer,
                                                      const QList<QObject *> &components,
                                                      const QMetaProperty &property);
