#include "KeyFields.h"

#include "SysUtils.h"

#include <cstring>
#include <limits>

namespace {

constexpr TField Number(const char *name, TFieldKind kind, TPresence presence, qint64 low,
                        qint64 high, qint64 fallback, TGetNumber get, TSetNumber set)
{
    TField field{name, kind, presence};
    field.Low = low;
    field.High = high;
    field.Default = fallback;
    field.GetNumber = get;
    field.SetNumber = set;
    return field;
}

constexpr TField Integer(const char *name, TPresence presence, qint64 low, qint64 high,
                         qint64 fallback, TGetNumber get, TSetNumber set)
{
    return Number(name, TFieldKind::Integer, presence, low, high, fallback, get, set);
}

constexpr TField Colour(const char *name, TPresence presence, TColor fallback, TGetNumber get,
                        TSetNumber set)
{
    return Number(name, TFieldKind::Color, presence, 0, 0, fallback, get, set);
}

template <size_t N>
constexpr TField Choice(const char *name, TFieldKind kind, TPresence presence,
                        const TFieldChoice (&choices)[N], qint64 fallback, TGetNumber get,
                        TSetNumber set)
{
    TField field = Number(name, kind, presence, 0, 0, fallback, get, set);
    field.Choices = choices;
    field.ChoiceCount = int(N);
    return field;
}

constexpr TField Text(const char *name, TPresence presence, const char *fallback, bool shared,
                      TGetText get, TSetText set)
{
    TField field{name, TFieldKind::Text, presence};
    field.DefaultText = fallback;
    field.Shared = shared;
    field.GetText = get;
    field.SetText = set;
    return field;
}

constexpr TField Texts(const char *name, qint64 most, TGetTexts get, TSetTexts set)
{
    TField field{name, TFieldKind::Texts, TPresence::Optional};
    field.High = most;
    field.GetTexts = get;
    field.SetTexts = set;
    return field;
}

constexpr TField Object(const char *name, const TFields &members, int level)
{
    TField field{name, TFieldKind::Object, TPresence::Optional};
    field.Members = &members;
    field.Level = level;
    return field;
}

constexpr auto Required = TPresence::Required;
constexpr auto Written = TPresence::Written;
constexpr auto Optional = TPresence::Optional;

constexpr TFieldChoice StyleChoices[] = {
    {"bold", fsBold}, {"italic", fsItalic}, {"underline", fsUnderline}, {"strikeout", fsStrikeOut}};
constexpr TFieldChoice RepeatChoices[] = {
    {"byType", krByType}, {"always", krRepeat}, {"never", krNoRepeat}};

constexpr qint64 MinPlace = std::numeric_limits<std::int32_t>::min();
constexpr qint64 MaxPlace = std::numeric_limits<std::int32_t>::max();

TKeyLevel Level(int level)
{
    return TKeyLevel(level);
}

// A new TFont's values, which a reader starts every key from.
constexpr TField FontFieldList[] = {
    Integer(
        "charset", Written, 0, 255, DEFAULT_CHARSET,
        [](const TKey &key, int) -> qint64 { return key.Font.GetCharset(); },
        [](TKey &key, int, qint64 n) { key.Font.SetCharset(TFontCharset(n)); }),
    Colour(
        "color", Written, clWindowText,
        [](const TKey &key, int) -> qint64 { return key.Font.GetColor(); },
        [](TKey &key, int, qint64 n) { key.Font.SetColor(TColor(n)); }),
    Integer(
        "height", Written, -1000, 1000, -11,
        [](const TKey &key, int) -> qint64 { return key.Font.GetHeight(); },
        [](TKey &key, int, qint64 n) { key.Font.SetHeight(int(n)); }),
    Text(
        "name", Written, "MS Sans Serif", true,
        [](const TKey &key, int) { return key.Font.GetName(); },
        [](TKey &key, int, const QString &text) { key.Font.SetName(text); }),
    Choice(
        "style", TFieldKind::Flags, Written, StyleChoices, 0,
        [](const TKey &key, int) -> qint64 { return key.Font.GetStyle(); },
        [](TKey &key, int, qint64 n) { key.Font.SetStyle(TFontStyles(n)); }),
};

constexpr TField LevelFieldList[] = {
    Texts(
        "alternates", MaxAlternates,
        [](const TKey &key, int level) { return key.GetAlternates(Level(level)); },
        [](TKey &key, int level, const QStringList &texts) {
            key.SetAlternates(Level(level), texts);
        }),
    Text(
        "caption", Optional, "", false,
        [](const TKey &key, int level) { return key.GetKeyCaption(Level(level)); },
        [](TKey &key, int level, const QString &text) { key.SetKeyCaption(Level(level), text); }),
    // Written only where keyboard-layout-editor raw data gave one.
    Integer(
        "legendPlace", Optional, 0, 11, -1,
        [](const TKey &key, int level) -> qint64 { return key.LegendPlaces[size_t(level)]; },
        [](TKey &key, int level, qint64 n) { key.LegendPlaces[size_t(level)] = std::int8_t(n); }),
    Text(
        "value", Optional, "", false,
        [](const TKey &key, int level) { return key.GetKeyValue(Level(level)); },
        [](TKey &key, int level, const QString &text) { key.SetKeyValue(Level(level), text); }),
};

} // namespace

constexpr TFields FontFields(FontFieldList);
constexpr TFields LevelFields(LevelFieldList);

namespace {

constexpr TField KeyFieldList[] = {
    Object("altGr", LevelFields, klAltGr),
    Colour(
        "color", Optional, clNone, [](const TKey &key, int) -> qint64 { return key.Color; },
        [](TKey &key, int, qint64 n) { key.Color = TColor(n); }),
    Object("font", FontFields, -1),
    Integer(
        "height", Required, 0, MaxKeySize, 8,
        [](const TKey &key, int) -> qint64 { return key.Height; },
        [](TKey &key, int, qint64 n) { key.Height = std::uint8_t(n); }),
    Integer(
        "left", Required, MinPlace, MaxPlace, 0,
        [](const TKey &key, int) -> qint64 { return key.Left; },
        [](TKey &key, int, qint64 n) { key.Left = std::int32_t(n); }),
    Object("normal", LevelFields, klNormal),
    Choice(
        "repeat", TFieldKind::Choice, Optional, RepeatChoices, krByType,
        [](const TKey &key, int) -> qint64 { return key.Repeat; },
        [](TKey &key, int, qint64 n) { key.Repeat = TKeyRepeat(n); }),
    Object("shift", LevelFields, klShift),
    Integer(
        "top", Required, MinPlace, MaxPlace, 0,
        [](const TKey &key, int) -> qint64 { return key.Top; },
        [](TKey &key, int, qint64 n) { key.Top = std::int32_t(n); }),
    Integer(
        "type", Required, 0, KeyTypeCount - 1, ktNormal,
        [](const TKey &key, int) -> qint64 { return key.KeyType; },
        [](TKey &key, int, qint64 n) { key.KeyType = TKeyType(n); }),
    Integer(
        "width", Required, 0, MaxKeySize, 8,
        [](const TKey &key, int) -> qint64 { return key.Width; },
        [](TKey &key, int, qint64 n) { key.Width = std::uint8_t(n); }),
};

} // namespace

constexpr TFields KeyFields(KeyFieldList);

bool IsDefault(const TField &field, const TKey &key, int level)
{
    switch (field.Kind) {
    case TFieldKind::Integer:
    case TFieldKind::Color:
    case TFieldKind::Choice:
    case TFieldKind::Flags:
        return field.GetNumber(key, level) == field.Default;
    case TFieldKind::Text:
        return field.GetText(key, level) == QLatin1String(field.DefaultText);
    case TFieldKind::Texts:
        return field.GetTexts(key, level).isEmpty();
    case TFieldKind::Object:
        for (const TField &member : *field.Members)
            if (!IsDefault(member, key, field.Level))
                return false;
        return true;
    }
    return true;
}

std::optional<TColor> ColorFromText(const QString &text)
{
    // Only # and six hex digits: a number parser would also take "#+12345", "# 12345" and
    // "#0x1234", which a save then writes otherwise.
    if (text.startsWith(QLatin1Char('#'))) {
        if (text.size() != 7)
            return std::nullopt;
        for (qsizetype i = 1; i < 7; ++i)
            if (!std::strchr("0123456789abcdefABCDEF", text.at(i).toLatin1()) ||
                text.at(i).unicode() == 0 || text.at(i).unicode() > 0x7F)
                return std::nullopt;
    }
    try {
        return StringToColor(text);
    } catch (const EConvertError &) {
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
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (unit.isSurrogate())
            return i;
    }
    return -1;
}
