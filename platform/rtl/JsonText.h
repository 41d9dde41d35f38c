#pragma once

#include "rtl60_export.h"

// JSON as this product reads and writes it: strict parsing whose errors say where, names for
// the kinds of values in messages, and the writer that keeps files small and easy to diff.

#include "SysUtils.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <string>
#include <vector>

// Where bytes stop being UTF-8, or -1 when they all are.
RTL60_EXPORT qsizetype FirstInvalidUtf8(const QByteArray &bytes);
// How an error names a JSON value's kind: "a number", "a text", "a list", ...; "missing" for none.
RTL60_EXPORT QString JsonTypeName(const QJsonValue &value);

// One step from the root of a document to a value: a member's name, or a list's index.
struct RTL60_EXPORT TJsonStep
{
    QString Member;
    qsizetype Index = -1;
};

// An object names one member twice, so which value is meant is ambiguous. `Path` leads from the
// root to the object; readers that know the schema say where that is in their own words.
class RTL60_EXPORT EJsonDuplicate : public Exception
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
RTL60_EXPORT QJsonDocument ParseJson(const QByteArray &bytes);

// The UTF-16 of a JSON text's inside (between its quotes, escapes as written) as Qt's parser makes
// it: each \u escape one unit, so that a surrogate, paired or not, comes through as written.
// False for an escape JSON does not have (a \u without four hex digits among them).
RTL60_EXPORT bool DecodeJsonText(const char *begin, const char *end, QString &text);

// How a text from a file is shown in a message: quoted, with control characters as \u escapes, so
// that a NUL or a line break in it cannot cut the message short or split it.
RTL60_EXPORT QString QuotedForMessage(const QString &text);

// JSON written as it goes: every container at a depth in `lineDepths` (bit n for depth n, the root
// being depth 0) has an item to a line, indented by `indent` spaces per depth; every other
// container is on one line, with no spaces. An empty one is [] or {}. Texts are escaped as JSON
// requires and no more: quote, backslash, \n, \t, \r, other control characters as \u00xx, all
// else as its UTF-8.
class RTL60_EXPORT TJsonStream
{
public:
    TJsonStream(qsizetype reserve, unsigned lineDepths, int indent);

    // The bytes, ending in `tail`.
    QByteArray Finish(const char *tail);

    void BeginObject() { Open('{'); }
    void EndObject() { Close('}'); }
    void BeginArray() { Open('['); }
    void EndArray() { Close(']'); }

    // The name of the object's next member; its value follows. `name` needs no escapes.
    void Name(const char *name) { Name(name, std::char_traits<char>::length(name)); }
    void Name(const char *name, size_t length)
    {
        NextItem();
        FOut += '"';
        FOut.append(name, length);
        if (Lines())
            FOut.append("\": ", 3);
        else
            FOut.append("\":", 2);
        FNamed = true;
    }
    void Name(const QString &name);

    void Integer(qint64 number);
    // A value as it is written: a number, true, false or null.
    void Raw(const char *token)
    {
        NextValue();
        FOut.append(token);
    }
    // A text that needs no escapes.
    void Latin1(const char *text)
    {
        NextValue();
        FOut += '"';
        FOut.append(text);
        FOut += '"';
    }
    void Text(const QString &text)
    {
        NextValue();
        AppendEscaped(text);
    }

private:
    struct Level
    {
        bool OnLines; // each item on a line of its own
        bool Empty;
    };

    bool Lines() const { return FLevels.back().OnLines; }

    // Before a value: a member's value follows its name; an element of a list starts an item.
    void NextValue()
    {
        if (FNamed)
            FNamed = false;
        else if (!FLevels.empty())
            NextItem();
    }

    void NextItem()
    {
        Level &level = FLevels.back();
        if (!level.Empty)
            FOut += ',';
        level.Empty = false;
        if (level.OnLines)
            Indent(FLevels.size());
    }

    void Indent(size_t depth)
    {
        FOut += '\n';
        FOut.append(depth * size_t(FIndent), ' ');
    }

    void Open(char bracket)
    {
        NextValue();
        FOut += bracket;
        const size_t depth = FLevels.size();
        FLevels.push_back({depth < 32 && (FLineDepths >> depth & 1u) != 0, true});
    }

    void Close(char bracket)
    {
        const Level level = FLevels.back();
        FLevels.pop_back();
        if (!level.Empty && level.OnLines)
            Indent(FLevels.size());
        FOut += bracket;
    }

    void AppendEscaped(const QString &text);
    void AppendByte(unsigned char byte);

    // A std::string, whose appends are inline: a layout is some millions of them.
    std::string FOut;
    std::vector<Level> FLevels;
    unsigned FLineDepths;
    int FIndent;
    bool FNamed = false;
};

// Writes `root` indented with its members in alphabetical order, except that every object or
// list nested `compactDepth` levels deep (the root is level 0) goes on one line of its own, so
// that a file of many small records stays small and a changed record is one changed line.
RTL60_EXPORT QByteArray JsonToBytes(const QJsonObject &root, int compactDepth);
