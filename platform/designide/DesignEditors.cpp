/*
 * Turns property values into the text a user sees, and typed text back into values. The editors
 * read through GetOrdValue or GetStrValue, which look at the first component, and write through
 * SetOrdValue or SetStrValue, which set every component and tell the designer. Where an editor
 * checks typed text, it does so before writing, so a refused text raises an exception and leaves
 * the properties as they were.
 */
#include "DesignEditors.h"

#include "SysUtils.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QMetaEnum>

#include <limits>

TPropertyAttributes TIntegerProperty::GetAttributes() const
{
    return {paMultiSelect, paRevertable};
}

QString TIntegerProperty::GetValue() const
{
    return IntToStr(GetOrdValue());
}

void TIntegerProperty::SetValue(const QString &value)
{
    bool ok = false;
    // Parsing as 64 bits separates two failures: "3000000000" is a number and reaches the range
    // check below, while "12x", or a number too long for 64 bits, is refused as no integer.
    const qlonglong number = value.trimmed().toLongLong(&ok);
    if (!ok)
        throw EConvertError(
            QCoreApplication::translate("TIntegerProperty", "'%1' is not a valid integer value")
                .arg(value));
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
        throw ERangeError(
            QCoreApplication::translate("TIntegerProperty", "%1 is out of range for property %2")
                .arg(value.trimmed(), GetName()));
    }
    SetOrdValue(qintptr(number));
}

TPropertyAttributes TStringProperty::GetAttributes() const
{
    return {paMultiSelect, paRevertable};
}

QString TStringProperty::GetValue() const
{
    return GetStrValue();
}

void TStringProperty::SetValue(const QString &value)
{
    SetStrValue(value);
}

TPropertyAttributes TEnumProperty::GetAttributes() const
{
    return {paMultiSelect, paValueList, paRevertable};
}

QStringList TEnumProperty::GetValues() const
{
    // A property that is no enumeration is taken as a Boolean. The order matters: SetValue writes
    // the position in this list, so False must be 0 and True 1.
    if (!GetProperty().isEnumType())
        return {QStringLiteral("False"), QStringLiteral("True")};
    const QMetaEnum values = GetProperty().enumerator();
    QStringList names;
    for (int i = 0; i < values.keyCount(); ++i)
        names << QString::fromLatin1(values.key(i));
    return names;
}

QString TEnumProperty::GetValue() const
{
    const qintptr value = GetOrdValue();
    if (!GetProperty().isEnumType())
        return value ? QStringLiteral("True") : QStringLiteral("False");
    // valueToKey gives null for a value that no enumerator has; such a value is shown as its
    // number.
    const char *name = GetProperty().enumerator().valueToKey(int(value));
    return name ? QString::fromLatin1(name) : IntToStr(value);
}

void TEnumProperty::SetValue(const QString &value)
{
    const QStringList names = GetValues();
    const qsizetype index = names.indexOf(value.trimmed(), 0);
    if (index < 0)
        throw EConvertError(
            QCoreApplication::translate("TEnumProperty", "'%1' is not a value of %2; use %3")
                .arg(value.trimmed(), GetName(), names.join(QStringLiteral(", "))));
    // An enumeration's values need not match their positions: with enumerators 1, 2 and 4, the
    // third name has index 2 and is written as 4. For a Boolean the index is the value.
    SetOrdValue(GetProperty().isEnumType() ? GetProperty().enumerator().value(int(index)) : index);
}

namespace {

// The key's name where it has one, printable, that reads back as the same key.
QString KeyName(qintptr key)
{
    if (key <= 0 || key == Qt::Key_unknown || (key & Qt::KeyboardModifierMask))
        return QString();
    const QString name = QKeySequence(int(key)).toString(QKeySequence::PortableText);
    const QKeySequence back = QKeySequence::fromString(name, QKeySequence::PortableText);
    for (const QChar c : name)
        if (!c.isPrint() || c.isSpace())
            return QString();
    // An empty result makes GetValue show the number instead, so no name is displayed that
    // SetValue would read as another key.
    return back.count() == 1 && back[0].toCombined() == key ? name : QString();
}

} // namespace

TPropertyAttributes TKeyProperty::GetAttributes() const
{
    return {paMultiSelect, paValueList, paRevertable};
}

QString TKeyProperty::GetValue() const
{
    const qintptr key = GetOrdValue();
    if (key == 0)
        return QString();
    const QString name = KeyName(key);
    return name.isEmpty() ? QStringLiteral("#") + IntToStr(key) : name;
}

void TKeyProperty::SetValue(const QString &value)
{
    const QString text = value.trimmed();
    if (text.isEmpty()) {
        SetOrdValue(0);
        return;
    }
    // "#" alone is the key of that name.
    if (text.size() > 1 && text.startsWith(QLatin1Char('#'))) {
        // The inherited method parses and range-checks the number: "#65" stores 65, the code of
        // Qt::Key_A, which GetValue then shows as "A".
        TIntegerProperty::SetValue(text.mid(1));
        return;
    }
    const QKeySequence keys = QKeySequence::fromString(text, QKeySequence::PortableText);
    // "A, B" gives two keys, which count as unknown and are refused below; "Ctrl+A" gives one key
    // with modifier bits and gets its own message.
    const int key = keys.count() == 1 ? keys[0].toCombined() : Qt::Key_unknown;
    if (keys.count() == 1 && key != Qt::Key_unknown && (key & Qt::KeyboardModifierMask)) {
        throw EConvertError(QCoreApplication::translate("TKeyProperty",
                                                        "'%1' holds modifiers; %2 takes one key "
                                                        "alone, such as Space, Return or F1")
                                .arg(text, GetName()));
    }
    if (key == Qt::Key_unknown) {
        throw EConvertError(QCoreApplication::translate("TKeyProperty",
                                                        "'%1' is not the name of one key; %2 takes "
                                                        "a key such as Space, Return or F1")
                                .arg(text, GetName()));
    }
    SetOrdValue(key);
}

QStringList TKeyProperty::GetValues() const
{
    QStringList names;
    for (Qt::Key key :
         {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Tab, Qt::Key_Backspace,
          Qt::Key_Escape, Qt::Key_Insert, Qt::Key_Delete, Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp,
          Qt::Key_PageDown, Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down})
        names << KeyName(key);
    // The three loops rely on Qt's key codes running without gaps from F1 to F12, 0 to 9 and A to
    // Z.
    for (int key = Qt::Key_F1; key <= Qt::Key_F12; ++key)
        names << KeyName(key);
    for (int key = Qt::Key_0; key <= Qt::Key_9; ++key)
        names << KeyName(key);
    for (int key = Qt::Key_A; key <= Qt::Key_Z; ++key)
        names << KeyName(key);
    return names;
}

TPropertyAttributes TComponentNameProperty::GetAttributes() const
{
    return {};
}

QString TComponentNameProperty::GetName() const
{
    return QStringLiteral("Name");
}

void TComponentNameProperty::SetValue(const QString &value)
{
    if (!IsValidIdent(value))
        throw EConvertError(QCoreApplication::translate("TComponentNameProperty",
                                                        "'%1' is not a valid component name")
                                .arg(value));
    // An unchanged name ends here, so the designer is neither asked to validate it nor told of a
    // change.
    if (value == GetStrValue())
        return;
    // Asked before the write, so that a designer that throws leaves the old name in place.
    if (GetDesigner())
        GetDesigner()->ValidateRename(GetComponent(0), value);
    SetStrValue(value);
}

bool IsValidIdent(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // Only ASCII letters count, and a digit may not come first: "Key1" and "_a" pass, "1Key"
        // and "Clé" do not.
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        if (!letter && !(i > 0 && c >= u'0' && c <= u'9'))
            return false;
    }
    return true;
}
