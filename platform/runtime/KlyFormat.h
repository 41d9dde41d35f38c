#pragma once

// The JSON schema keys are stored in: whole layout files (".kly") and the key lists that form
// files hold inline. docs/kly-format.md describes it for people.

#include "KeyModel.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>

#include <memory>
#include <vector>

constexpr int KlyFormatVersion = 1;
extern const char KlyFormatTag[]; // "ovolan-keyboard-layout"
// Larger files are refused before they are read.
constexpr qint64 MaxLayoutFileSize = 16 * 1024 * 1024;

using TKeyList = std::vector<std::unique_ptr<TKey>>;

QJsonObject KeyToJson(const TKey &key);
QJsonArray KeysToJson(const TKeyCollection &keys);
// Checks every key before making any; raises Exception naming the key's index and field,
// e.g. "key 12: width 300 is out of range 0..80".
TKeyList KeysFromJson(const QJsonArray &keys);

// A whole layout file's bytes, indented and stable: the same keys give the same bytes.
QByteArray LayoutToBytes(const TKeyCollection &keys);
// Parses a whole layout file's bytes; raises Exception with what is wrong (no file name).
TKeyList LayoutFromBytes(const QByteArray &bytes);

// Hands the checked keys over to `target`, replacing what it held.
void ReplaceKeys(TKeyCollection &target, TKeyList keys);

// Reads a whole file of at most `maxSize` bytes, refusing directories, devices and larger files
// before reading them; raises EFileError "cannot read <what> '<file>': <reason>".
QByteArray ReadSmallFile(const QString &fileName, qint64 maxSize, const QString &what);
// Writes `bytes` atomically: on any error the old file is intact; raises EFileError.
void WriteFileAtomically(const QString &fileName, const QByteArray &bytes, const QString &what);

// Where bytes stop being UTF-8, or -1 when they all are.
qsizetype FirstInvalidUtf8(const QByteArray &bytes);
// How an error names a JSON value's kind: "a number", "a text", "a list", ...; "missing" for none.
QString JsonTypeName(const QJsonValue &value);
// Parses JSON into a document, with line and column in the error.
QJsonDocument ParseJson(const QByteArray &bytes);
