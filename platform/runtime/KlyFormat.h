#pragma once

#include "ovolanrt6_export.h"

// The JSON schema keys are stored in: whole layout files (".kly") and the key lists that form
// files hold inline. docs/kly-format.md describes it for people.

#include "KeyModel.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>

#include <memory>
#include <vector>

constexpr int KlyFormatVersion = 1;
extern OVOLANRT6_EXPORT const char KlyFormatTag[]; // "ovolan-keyboard-layout"
// Larger files are neither read nor written. A key takes about 50 to 250 bytes, so a layout of
// 100,000 keys fits with room to spare.
constexpr qint64 MaxLayoutFileSize = 64 * 1024 * 1024;

class EJsonDuplicate;

// A key's members, leaving out what a reader takes as given: what a new key holds (empty texts
// and lists, empty levels, the default font, no colour, repeat by type).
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
// The same keys as the KeysLayout property holds them, text a .ui file keeps inline: short, one
// key to a line, nothing indented, UTF-8 left as it is.
OVOLANRT6_EXPORT QByteArray LayoutToLines(const TKeyCollection &keys);
// Parses a whole layout file's bytes; raises Exception with what is wrong (no file name).
OVOLANRT6_EXPORT TKeyList LayoutFromBytes(const QByteArray &bytes);
