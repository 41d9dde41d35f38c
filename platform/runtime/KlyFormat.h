#pragma once

#include "ovolanrt6_export.h"

// The JSON schema keys are stored in: whole layout files (".kly") and the key lists that form
// files hold inline. docs/kly-format.md describes it for people.

#include "KeyModel.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>

#include <memory>
#include <optional>
#include <vector>

constexpr int KlyFormatVersion = 1;
extern OVOLANRT6_EXPORT const char KlyFormatTag[]; // "ovolan-keyboard-layout"
// Larger files are neither read nor written. A key takes about 50 to 250 bytes, so a layout of
// 100,000 keys fits with room to spare.
constexpr qint64 MaxLayoutFileSize = 64 * 1024 * 1024;

class EJsonDuplicate;

// A key's members, leaving out what a reader takes as given: empty texts, empty levels and the
// default font.
OVOLANRT6_EXPORT QJsonObject KeyToJson(const TKey &key);
OVOLANRT6_EXPORT QJsonArray KeysToJson(const TKeyCollection &keys);
// Makes each key as it is checked, into a list of its own; raises Exception naming the key's
// index and field, e.g. "key 12: width 300 is out of range 0..80", and then no key of the list
// is left. Nothing that holds keys changes until TKeyCollection::ReplaceKeys takes them.
OVOLANRT6_EXPORT TKeyList KeysFromJson(const QJsonArray &keys);
// Where in a list of keys a member is given twice: `keyStep` is the step of `duplicate`'s path
// that holds the key's index. "key 3: font: height is given twice, at line ...".
OVOLANRT6_EXPORT QString DuplicateInKeys(const EJsonDuplicate &duplicate, size_t keyStep);

// A whole layout file's bytes, stable: the same keys give the same bytes. One key to a line, so
// that a file stays small and a changed key shows as one changed line.
OVOLANRT6_EXPORT QByteArray LayoutToBytes(const TKeyCollection &keys);
// Parses a whole layout file's bytes; raises Exception with what is wrong (no file name).
OVOLANRT6_EXPORT TKeyList LayoutFromBytes(const QByteArray &bytes);
// The two readers LayoutFromBytes uses. The one-pass reader takes the files this program writes
// and any in the same plain form straight into keys, and gives nullopt for anything else, from
// a member it does not know to a fault. The other goes through a QJsonDocument: it reads every
// file, words every error, and must agree with the first on each file that one takes.
OVOLANRT6_EXPORT std::optional<TKeyList> PlainLayoutFromBytes(const QByteArray &bytes);
OVOLANRT6_EXPORT TKeyList DocumentLayoutFromBytes(const QByteArray &bytes);
