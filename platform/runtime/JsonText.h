#pragma once

#include "ovolanrt6_export.h"

// JSON as this product reads and writes it: strict parsing whose errors say where, names for
// the kinds of values in messages, and the writer that keeps files small and easy to diff.

#include "SysUtils.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <vector>

// Where bytes stop being UTF-8, or -1 when they all are.
OVOLANRT6_EXPORT qsizetype FirstInvalidUtf8(const QByteArray &bytes);
// How an error names a JSON value's kind: "a number", "a text", "a list", ...; "missing" for none.
OVOLANRT6_EXPORT QString JsonTypeName(const QJsonValue &value);

// One step from the root of a document to a value: a member's name, or a list's index.
struct OVOLANRT6_EXPORT TJsonStep
{
    QString Member;
    qsizetype Index = -1;
};

// An object names one member twice, so which value is meant is ambiguous. `Path` leads from the
// root to the object; readers that know the schema say where that is in their own words.
class OVOLANRT6_EXPORT EJsonDuplicate : public Exception
{
public:
    EJsonDuplicate(std::vector<TJsonStep> path, QString member, int line, int column);

    std::vector<TJsonStep> Path;
    QString Member;
    int Line;
    int Column;

    // "<member> is given twice, at line L, column C".
    QString Reason() const;
};

// Parses UTF-8 JSON into a document. Raises Exception with line and column for what JSON
// forbids, including control characters left unescaped in a text, and EJsonDuplicate for a
// member given twice.
OVOLANRT6_EXPORT QJsonDocument ParseJson(const QByteArray &bytes);

// Writes `root` indented with its members in alphabetical order, except that every object or
// list nested `compactDepth` levels deep (the root is level 0) goes on one line of its own, so
// that a file of many small records stays small and a changed record is one changed line.
OVOLANRT6_EXPORT QByteArray JsonToBytes(const QJsonObject &root, int compactDepth);
