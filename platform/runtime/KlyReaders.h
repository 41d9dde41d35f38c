#pragma once

// Not installed: for the tests and the fuzzing that hold the two readers to each other.

#include "KlyFormat.h"

#include <optional>

// The two readers LayoutFromBytes uses. The one-pass reader takes the files this program writes
// and any in the same plain form straight into keys, and gives nullopt for anything else, from
// a member it does not know to a fault. The other goes through a QJsonDocument: it reads every
// file, words every error, and must agree with the first on each file that one takes.
OVOLANRT6_EXPORT std::optional<TKeyList> PlainLayoutFromBytes(const QByteArray &bytes);
OVOLANRT6_EXPORT TKeyList DocumentLayoutFromBytes(const QByteArray &bytes);
