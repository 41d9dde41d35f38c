#pragma once

// Keys in words, for the messages of failing tests.

#include "KeyModel.h"

#include <QString>

#include <memory>

// Every field a key's SameFields compares, on one line:
// Normal 10,20 8x8 captions "a" "A" "" values "a" "A" "" font "MS Sans Serif" -11 charset 1 ...
QString toString(const TKey &key);

// Empty when both collections hold the same keys, field for field, in the same order; otherwise
// the first difference.
QString KeysMismatch(const TKeyCollection &actual, const TKeyCollection &expected);

// The keys and the font new keys get, as undo should give them back after a step.
struct TKeysAndFont
{
    std::unique_ptr<TKeyCollection> Keys;
    TFont Font;
};
TKeysAndFont CopyKeysAndFont(const TKeyCollection &keys, const TFont &font);
