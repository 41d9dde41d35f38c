#pragma once

// The one description of a key as JSON, in layout files, form files and the KeysLayout property:
// each member's name, kind, range, default and whether it is left out at its default, beside the
// two ends that get it from a key and set it on one. The readers and the writers walk it.

#include "KeyModel.h"
#include "ovolanrt6_export.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <limits>
#include <optional>

enum class TFieldKind : std::uint8_t
{
    Integer, // a whole number from Low to High
    Text,    // a text
    Color,   // a colour name such as clWindowText, or #rrggbb
    Choice,  // a text, one of Choices' names
    Flags,   // a list of Choices' names, each adding its value's bits; a name may come twice
    Texts,   // a list of at most High texts
    Object,  // an object whose members Members describes
};

enum class TPresence : std::uint8_t
{
    Required, // must be given; always written
    Written,  // absent, it is taken as Default; always written with the object that holds it
    Optional, // absent, it is taken as Default; left out at Default
};

struct TFieldChoice
{
    const char *Name;
    int Value;
};

struct TFields;

using TGetNumber = qint64 (*)(const TKey &key, int level);
using TSetNumber = void (*)(TKey &key, int level, qint64 number);
using TGetText = QString (*)(const TKey &key, int level);
using TSetText = void (*)(TKey &key, int level, const QString &text);
using TGetTexts = QStringList (*)(const TKey &key, int level);
using TSetTexts = void (*)(TKey &key, int level, const QStringList &texts);

// One member. `level` in the getters and setters is the key level of the object that holds the
// member (-1 outside a level).
struct TField
{
    const char *Name;
    TFieldKind Kind;
    TPresence Presence;
    std::uint8_t NameLength = 0; // of Name, which readers and writers would otherwise count anew
    qint64 Low = 0;
    qint64 High = 0;
    qint64 Default = 0;           // Integer, Color, Choice, Flags
    const char *DefaultText = ""; // Text
    // Text: the same in most keys, so that a reader may make it once for them all.
    bool Shared = false;
    const TFieldChoice *Choices = nullptr;
    int ChoiceCount = 0;
    const TFields *Members = nullptr; // Object: left out when each member is at its default
    int Level = -1;                   // Object: the level its members are at
    TGetNumber GetNumber = nullptr;   // Integer, Color, Choice, Flags
    TSetNumber SetNumber = nullptr;
    TGetText GetText = nullptr; // Text
    TSetText SetText = nullptr;
    TGetTexts GetTexts = nullptr; // Texts
    TSetTexts SetTexts = nullptr;
};

// The members of one kind of object, in the order of their names, as writers write them.
struct TFields
{
    template <size_t N>
    constexpr explicit TFields(const TField (&fields)[N]) : Fields(fields), Count(int(N))
    {
        static_assert(N <= 32, "a reader keeps the members it has seen as bits");
        for (size_t i = 0; i < N; ++i) {
            if (fields[i].Presence == TPresence::Required)
                Required |= 1u << i;
            // A table out of order would write other bytes than a QJsonObject of the same key.
            if (i > 0 && !Before(fields[i - 1].Name, fields[i].Name))
                throw "the members of a table must be in the order of their names";
        }
    }

    // Whether `a` comes before `b` as QJsonObject orders names (for ASCII, by their bytes).
    static constexpr bool Before(const char *a, const char *b)
    {
        while (*a && *a == *b)
            ++a, ++b;
        return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b);
    }

    const TField *begin() const { return Fields; }
    const TField *end() const { return Fields + Count; }

    const TField *Fields;
    int Count;
    unsigned Required = 0; // bit i for each required member i
};

// How the tables below are made.
namespace KeyFieldMaking {

constexpr TField Named(const char *name, TFieldKind kind, TPresence presence)
{
    TField field{name, kind, presence};
    while (name[field.NameLength] != 0)
        ++field.NameLength;
    return field;
}

constexpr TField Number(const char *name, TFieldKind kind, TPresence presence, qint64 low,
                        qint64 high, qint64 fallback, TGetNumber get, TSetNumber set)
{
    TField field = Named(name, kind, presence);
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
    TField field = Named(name, TFieldKind::Text, presence);
    field.DefaultText = fallback;
    field.Shared = shared;
    field.GetText = get;
    field.SetText = set;
    return field;
}

constexpr TField Texts(const char *name, qint64 most, TGetTexts get, TSetTexts set)
{
    TField field = Named(name, TFieldKind::Texts, TPresence::Optional);
    field.High = most;
    field.GetTexts = get;
    field.SetTexts = set;
    return field;
}

constexpr TField Object(const char *name, const TFields &members, int level)
{
    TField field = Named(name, TFieldKind::Object, TPresence::Optional);
    field.Members = &members;
    field.Level = level;
    return field;
}

constexpr auto Required = TPresence::Required;
constexpr auto Written = TPresence::Written;
constexpr auto Optional = TPresence::Optional;

inline constexpr TFieldChoice StyleChoices[] = {
    {"bold", fsBold}, {"italic", fsItalic}, {"underline", fsUnderline}, {"strikeout", fsStrikeOut}};
inline constexpr TFieldChoice RepeatChoices[] = {
    {"byType", krByType}, {"always", krRepeat}, {"never", krNoRepeat}};

constexpr qint64 MinPlace = std::numeric_limits<std::int32_t>::min();
constexpr qint64 MaxPlace = std::numeric_limits<std::int32_t>::max();

inline TKeyLevel Level(int level)
{
    return TKeyLevel(level);
}

// A new TFont's values, which a reader starts every key from.
inline constexpr TField FontFieldList[] = {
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

inline constexpr TField LevelFieldList[] = {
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

} // namespace KeyFieldMaking

inline constexpr TFields FontFields(KeyFieldMaking::FontFieldList);
inline constexpr TFields LevelFields(KeyFieldMaking::LevelFieldList);

namespace KeyFieldMaking {

inline constexpr TField KeyFieldList[] = {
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

} // namespace KeyFieldMaking

inline constexpr TFields KeyFields(KeyFieldMaking::KeyFieldList);

// Whether `field` holds its default on `key` at `level`; for an object, every member does.
bool IsDefault(const TField &field, const TKey &key, int level);

// The colour `text` names, or nullopt: a name such as clWindowText, or # and six hex digits.
std::optional<TColor> ColorFromText(const QString &text);
// The choice of `field` named `name`, or nullopt.
std::optional<int> ChoiceNamed(const TField &field, QLatin1String name);
std::optional<int> ChoiceNamed(const TField &field, const QString &name);
// The name of `field`'s choice `value`.
const char *ChoiceName(const TField &field, qint64 value);
// "bold, italic, underline, strikeout": how an error lists a field's choices.
OVOLANRT6_TEST_EXPORT QString ChoiceList(const TField &field);
// The index of the first unit of `text` that is half of a surrogate pair without the other
// half, or -1. No UTF-8 can hold one, so a save would write "?" for it: readers refuse it.
qsizetype FirstHalfSurrogate(const QString &text);
