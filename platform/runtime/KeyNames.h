#pragma once

// What assistive tools call a key: one rule for the layout editor's key buttons and the
// run-time keyboard's keys alike.

#include "KeyModel.h"
#include "ovolanrt6_export.h"

#include <QString>

// The word for a key of `keyType` that has no caption a person reads ("Enter", "Left arrow",
// "Page Up"); for a Normal or Function key the word for the kind of key only.
OVOLANRT6_EXPORT QString KeyTypeWord(TKeyType keyType);

// The name of `key` showing `caption` and typing `value`: the caption where it is a word or a
// character a person reads, after what the key types where the caption does not show that;
// otherwise, as for a caption in the symbol face, an arrow standing for a special key, or no
// caption at all, a word for the key ("Space", "Backspace", "F5").
// Never empty.
OVOLANRT6_EXPORT QString SpokenKeyName(const TKey &key, const QString &caption,
                                       const QString &value);
// The name at `level`, with the Normal caption and value where the level has none of its own.
OVOLANRT6_EXPORT QString SpokenKeyName(const TKey &key, TKeyLevel level = klNormal);
