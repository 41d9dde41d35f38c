#pragma once

// The one description of a key as JSON, in layout files, form files and the KeysLayout property:
// each member's name, kind, range, default and whether it is left out at its default, beside the
// two ends that get it from a key and set it on one. The readers and the writers walk it.

#include "KeyModel.h"
#include "ovolanrt6_export.h"

#include <QString>
#include <QStringList>

#include <cstdint>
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
        for (size_t i = 0; i < N; ++i)
            if (fields[i].Presence == TPresence::Required)
                Required |= 1u << i;
    }

    const TField *begin() const { return Fields; }
    const TField *end() const { return Fields + Count; }

    const TField *Fields;
    int Count;
    unsigned Required = 0; // bit i for each required member i
};

extern OVOLANRT6_TEST_EXPORT const TFields KeyFields;
extern OVOLANRT6_TEST_EXPORT const TFields LevelFields;
extern OVOLANRT6_TEST_EXPORT const TFields FontFields;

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
