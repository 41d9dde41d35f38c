/*
 * Interprets the field tables for code that walks them: a key's values are compared with their
 * defaults through the field's getters, and choices are found by scanning the field's Choices in
 * order. Nothing here changes a key or keeps state between calls.
 */
#include "KeyFields.h"

#include "SysUtils.h"

bool IsDefault(const TField &field, const TKey &key, int level)
{
    switch (field.Kind) {
    case TFieldKind::Integer:
    case TFieldKind::Color:
    case TFieldKind::Choice:
    case TFieldKind::Flags:
        return field.GetNumber(key, level) == field.Default;
    case TFieldKind::Text:
        return *field.DefaultText ? field.GetText(key, level) == QLatin1String(field.DefaultText)
                                  : field.GetText(key, level).isEmpty();
    case TFieldKind::Texts:
        return field.GetTexts(key, level).isEmpty();
    case TFieldKind::Object:
        // Members are read at the object's own level, not the caller's: for "altGr" that is
        // klAltGr, whatever `level` came in.
        for (const TField &member : *field.Members)
            if (!IsDefault(member, key, field.Level))
                return false;
        return true;
    }
    return true;
}

std::optional<TColor> ColorFromText(const QString &text)
{
    try {
        return StringToColor(text);
    } catch (const EConvertError &) {
        // Only a failed conversion means no colour; other exceptions pass through.
        return std::nullopt;
    }
}

std::optional<int> ChoiceNamed(const TField &field, QLatin1String name)
{
    for (int i = 0; i < field.ChoiceCount; ++i)
        if (name == QLatin1String(field.Choices[i].Name))
            return field.Choices[i].Value;
    return std::nullopt;
}

std::optional<int> ChoiceNamed(const TField &field, const QString &name)
{
    for (int i = 0; i < field.ChoiceCount; ++i)
        if (name == QLatin1String(field.Choices[i].Name))
            return field.Choices[i].Value;
    return std::nullopt;
}

const char *ChoiceName(const TField &field, qint64 value)
{
    for (int i = 0; i < field.ChoiceCount; ++i)
        if (field.Choices[i].Value == value)
            return field.Choices[i].Name;
    // A value that no choice has gets the first name, so the field must have at least one choice.
    return field.Choices[0].Name;
}

QString ChoiceList(const TField &field)
{
    QStringList names;
    for (int i = 0; i < field.ChoiceCount; ++i)
        names << QLatin1String(field.Choices[i].Name);
    return names.join(QStringLiteral(", "));
}

qsizetype FirstHalfSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        // A whole pair is stepped over, or its low half would be reported next: high, low, low
        // gives 2.
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (unit.isSurrogate())
            return i;
    }
    return -1;
}
