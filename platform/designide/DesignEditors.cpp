#include "DesignEditors.h"

#include "SysUtils.h"

#include <QCoreApplication>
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
    if (!Property().isEnumType())
        return {QStringLiteral("False"), QStringLiteral("True")};
    const QMetaEnum values = Property().enumerator();
    QStringList names;
    for (int i = 0; i < values.keyCount(); ++i)
        names << QString::fromLatin1(values.key(i));
    return names;
}

QString TEnumProperty::GetValue() const
{
    const qintptr value = GetOrdValue();
    if (!Property().isEnumType())
        return value ? QStringLiteral("True") : QStringLiteral("False");
    const char *name = Property().enumerator().valueToKey(int(value));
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
    SetOrdValue(Property().isEnumType() ? Property().enumerator().value(int(index)) : index);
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
    if (value == GetStrValue())
        return;
    if (Designer())
        Designer()->ValidateRename(GetComponent(0), value);
    SetStrValue(value);
}

bool IsValidIdent(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        if (!letter && !(i > 0 && c >= u'0' && c <= u'9'))
            return false;
    }
    return true;
}
