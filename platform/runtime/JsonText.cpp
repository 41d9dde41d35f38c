/*
 * Turns bytes into a checked JSON document and a JSON object back into bytes. Reading passes
 * through stages that build on each other: the bytes must be non-blank and valid UTF-8, Qt must
 * accept them, and only then does a second scan of the same bytes look for what Qt tolerates.
 * Errors are found as byte offsets and turned into a line and column at the moment of raising.
 * Writing is a recursion over the value tree that carries the current depth, which alone decides
 * between the indented and the one-line form.
 */
#include "JsonText.h"

#include <QJsonArray>
#include <QJsonParseError>
#include <QSet>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

std::pair<int, int> LineAndColumn(const QByteArray &bytes, qsizetype offset)
{
    const QByteArray before = bytes.left(offset);
    const int line = int(before.count('\n')) + 1;
    const int column = int(offset - (before.lastIndexOf('\n') + 1)) + 1;
    return {line, column};
}

[[noreturn]] void FailAt(const QByteArray &bytes, qsizetype offset, const QString &what)
{
    const auto [line, column] = LineAndColumn(bytes, offset);
    throw Exception(
        QStringLiteral("not valid JSON: %1 at line %2, column %3").arg(what).arg(line).arg(column));
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// A member name with escapes in it, in a form that compares equal exactly when the names do:
// UTF-8, or for a name holding half a surrogate pair, its UTF-16 behind a byte UTF-8 never has.
QByteArray DecodedName(const char *p, const char *end)
{
    QString name;
    while (p < end) {
        const char *run = p;
        while (p < end && *p != '\\')
            ++p;
        // Copies the stretch up to the next backslash in one go; it may be empty, as between two
        // adjacent escapes.
        name += QString::fromUtf8(run, p - run);
        if (p >= end)
            break;
        const char escape = p[1];
        p += 2;
        switch (escape) {
        case 'b':
            name += QChar('\b');
            break;
        case 'f':
            name += QChar('\f');
            break;
        case 'n':
            name += QChar('\n');
            break;
        case 'r':
            name += QChar('\r');
            break;
        case 't':
            name += QChar('\t');
            break;
        case 'u': {
            char16_t unit = 0;
            for (int i = 0; i < 4 && p < end; ++i, ++p)
                unit = char16_t(unit * 16 + HexValue(*p));
            name += QChar(unit);
            break;
        }
        default: // " \ /
            name += QChar::fromLatin1(escape);
        }
    }
    if (name.isValidUtf16())
        return name.toUtf8();
    // Converting half a pair to UTF-8 would replace it, and two different names could then look
    // the same. The leading 0xFF keeps this form from ever equalling a name stored as UTF-8.
    return QByteArray("\xff") + QByteArray(reinterpret_cast<const char *>(name.utf16()),
                                           name.size() * qsizetype(sizeof(char16_t)));
}

// What Qt's parser lets through: control characters inside texts, and members given twice
// (the last would silently win). Runs over a document Qt parsed, so its structure is sound.
class StrictScan
{
public:
    explicit StrictScan(const QByteArray &bytes) : FBytes(bytes) {}

    void Run()
    {
        const char *const begin = FBytes.constData();
        const char *const end = begin + FBytes.size();
        // Brackets and commas count only outside texts, because Text() steps over a whole text at
        // once.
        for (const char *p = begin; p < end;) {
            switch (*p) {
            case '{':
                Push(true);
                ++p;
                break;
            case '[':
                Push(false);
                ++p;
                break;
            case '}':
            case ']':
                // The frame stays in FStack for the next container at this depth; only FDepth says
                // which frames are in use.
                --FDepth;
                ++p;
                break;
            case ',': {
                // A comma always has an enclosing container in a document Qt accepted, so FDepth
                // is at least 1 here.
                Frame &frame = FStack[FDepth - 1];
                if (frame.Object)
                    frame.ExpectName = true;
                else
                    ++frame.Index;
                ++p;
                break;
            }
            case '"':
                p = Text(p, end);
                break;
            default: // white space, ':', numbers, true, false, null
                ++p;
            }
        }
    }

private:
    // What is known of one open container. Index counts the commas passed in a list; Member is the
    // name last read in an object, so together the open frames spell out the path to the current
    // place.
    struct Frame
    {
        bool Object = false;
        // True after "{" or a comma, until the name is read. It tells a name from a text value: in
        // {"a":"a"} the second text is not taken for a name.
        bool ExpectName = false;
        qsizetype Index = 0;
        QByteArray Member;
        std::vector<QByteArray> Names;
        QSet<QByteArray> ManyNames;
    };

    void Push(bool object)
    {
        // Grows only when a depth is reached for the first time. The reference is taken
        // afterwards, since growing may move the frames.
        if (FDepth == FStack.size())
            FStack.emplace_back();
        Frame &frame = FStack[FDepth++];
        // A reused frame still holds the previous container's state, so every field is reset; a
        // leftover name would be reported as a duplicate.
        frame.Object = object;
        frame.ExpectName = object;
        frame.Index = 0;
        frame.Member.clear();
        frame.Names.clear();
        frame.ManyNames.clear();
    }

    // Reads the text starting at the quote `p`; returns the place after its closing quote.
    const char *Text(const char *p, const char *end)
    {
        const char *const start = ++p;
        bool escaped = false;
        while (p < end && *p != '"') {
            if (*p == '\\') {
                escaped = true;
                p += 2;
                continue;
            }
            // Unsigned, or the bytes of non-ASCII characters could be negative and pass for
            // control characters.
            const auto byte = static_cast<unsigned char>(*p);
            if (byte < 0x20)
                FailAt(FBytes, p - FBytes.constData(),
                       QStringLiteral("control character U+%1 is not escaped in a text")
                           .arg(QString::number(byte, 16).toUpper().rightJustified(4, '0')));
            ++p;
        }
        if (FDepth > 0 && FStack[FDepth - 1].Object && FStack[FDepth - 1].ExpectName) {
            Frame &frame = FStack[FDepth - 1];
            frame.ExpectName = false;
            frame.Member =
                escaped ? DecodedName(start, p) : QByteArray::fromRawData(start, p - start);
            if (!AddName(frame))
                Duplicate(start - 1);
        }
        return p < end ? p + 1 : p;
    }

    // False when the object already has a member of this name.
    static bool AddName(Frame &frame)
    {
        // Objects are small: a few comparisons beat hashing, until an object is not.
        constexpr size_t FewNames = 16;
        if (frame.Names.size() < FewNames) {
            for (const QByteArray &name : frame.Names)
                if (name == frame.Member)
                    return false;
            frame.Names.push_back(frame.Member);
            // The sixteenth name moves the whole list into the set. From then on Names stays at
            // sixteen and only ManyNames is searched and extended.
            if (frame.Names.size() == FewNames)
                for (const QByteArray &name : frame.Names)
                    frame.ManyNames.insert(name);
            return true;
        }
        if (frame.ManyNames.contains(frame.Member))
            return false;
        frame.ManyNames.insert(frame.Member);
        return true;
    }

    [[noreturn]] void Duplicate(const char *at)
    {
        std::vector<TJsonStep> path;
        // Stops before the innermost frame: that is the object itself, and its Member is the
        // repeated name. In {"a":[{},{"b":1,"b":2}]} the path is "a", 1, and the place is the
        // second "b"'s opening quote, column 17.
        for (size_t i = 0; i + 1 < FDepth; ++i) {
            const Frame &frame = FStack[i];
            if (frame.Object)
                path.push_back({QString::fromUtf8(frame.Member), -1});
            else
                path.push_back({QString(), frame.Index});
        }
        const auto [line, column] = LineAndColumn(FBytes, at - FBytes.constData());
        throw EJsonDuplicate(std::move(path), QString::fromUtf8(FStack[FDepth - 1].Member), line,
                             column);
    }

    const QByteArray &FBytes;
    std::vector<Frame> FStack;
    size_t FDepth = 0;
};

void AppendText(QByteArray &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    out += '"';
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte >= 0x20) {
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 15];
        }
    }
    out += '"';
}

// Declared ahead because lists and objects call it for their items, and it calls them for nested
// ones.
void AppendValue(QByteArray &out, const QJsonValue &value, int depth, int compactDepth);

void Indent(QByteArray &out, int depth)
{
    out.append(qsizetype(depth) * 4, ' ');
}

void AppendArray(QByteArray &out, const QJsonArray &array, int depth, int compactDepth)
{
    if (array.isEmpty()) {
        out += "[]";
        return;
    }
    // Depth only grows inwards, so everything inside a compact container is compact too. With
    // compactDepth 2, {"a":[{"b":1}]} has the root and the list spread over lines, and {"b":1} on
    // one.
    const bool compact = depth >= compactDepth;
    out += compact ? "[" : "[\n";
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!compact)
            Indent(out, depth + 1);
        AppendValue(out, array.at(i), depth + 1, compactDepth);
        if (i + 1 < array.size())
            out += ',';
        if (!compact)
            out += '\n';
    }
    if (!compact)
        Indent(out, depth);
    out += ']';
}

void AppendObject(QByteArray &out, const QJsonObject &object, int depth, int compactDepth)
{
    if (object.isEmpty()) {
        out += "{}";
        return;
    }
    const bool compact = depth >= compactDepth;
    out += compact ? "{" : "{\n";
    // QJsonObject keeps its members sorted by name.
    for (auto it = object.begin(); it != object.end();) {
        if (!compact)
            Indent(out, depth + 1);
        AppendText(out, it.key());
        out += compact ? ":" : ": ";
        AppendValue(out, it.value(), depth + 1, compactDepth);
        ++it;
        if (it != object.end())
            out += ',';
        if (!compact)
            out += '\n';
    }
    if (!compact)
        Indent(out, depth);
    out += '}';
}

void AppendValue(QByteArray &out, const QJsonValue &value, int depth, int compactDepth)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        break;
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Below 2^53 a double holds every whole number exactly and the cast to qint64 cannot
        // overflow, so 3.0 is written as 3. Other finite numbers get 17 significant digits, enough
        // to read back the same double. JSON has no infinity or NaN, hence null.
        if (std::isfinite(number) && std::floor(number) == number &&
            std::fabs(number) < 9007199254740992.0)
            out += QByteArray::number(qint64(number));
        else if (std::isfinite(number))
            out += QByteArray::number(number, 'g', 17);
        else
            out += "null";
        break;
    }
    case QJsonValue::String:
        AppendText(out, value.toString());
        break;
    case QJsonValue::Array:
        AppendArray(out, value.toArray(), depth, compactDepth);
        break;
    case QJsonValue::Object:
        AppendObject(out, value.toObject(), depth, compactDepth);
        break;
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out += "null";
        break;
    }
}

} // namespace

namespace {

QString DuplicateReason(const QString &member, int line, int column)
{
    return QStringLiteral("%1 is given twice, at line %2, column %3, so it is ambiguous")
        .arg(member)
        .arg(line)
        .arg(column);
}

QString DuplicateMessage(const std::vector<TJsonStep> &path, const QString &reason)
{
    QStringList steps;
    // An index of 0 or more marks a list step; -1 marks a member. The steps "a" and 1 give the
    // prefix "a/1: ".
    for (const TJsonStep &step : path)
        steps << (step.Index >= 0 ? QString::number(step.Index) : step.Member);
    return steps.isEmpty() ? reason : steps.join(QLatin1Char('/')) + QStringLiteral(": ") + reason;
}

} // namespace

// The base class is built before the members, so the message is composed while `path` and `member`
// still hold their values; they are moved from only afterwards.
EJsonDuplicate::EJsonDuplicate(std::vector<TJsonStep> path, QString member, int line, int column)
    : Exception(DuplicateMessage(path, DuplicateReason(member, line, column))),
      Path(std::move(path)), Member(std::move(member)), Line(line), Column(column)
{
}

// Leaves the path out, unlike Message(), for callers that describe the place themselves.
QString EJsonDuplicate::Reason() const
{
    return DuplicateReason(Member, Line, Column);
}

QString JsonTypeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a true/false value");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a text");
    case QJsonValue::Array:
        return QStringLiteral("a list");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("missing");
}

// The result is the offset of the first byte of the bad sequence, not of the byte within it that
// broke the rule.
qsizetype FirstInvalidUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        // Layouts are mostly ASCII: skip it a word at a time.
        while (i + 8 <= n) {
            std::uint64_t word;
            // Copied rather than read through a cast pointer, as p + i need not be aligned for a
            // word.
            std::memcpy(&word, p + i, sizeof word);
            // Tests the top bit of all eight bytes at once, so the machine's byte order does not
            // matter.
            if (word & 0x8080808080808080u)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const unsigned char c = p[i];
        int extra;
        char32_t min;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            min = 0x10000;
        } else {
            // A continuation byte with no lead byte before it, or a byte from 0xF8 up, which
            // starts nothing.
            return i;
        }
        // Keeps the lead byte's payload: 5, 4 or 3 bits for one, two or three further bytes. E2 82
        // AC gives 2, then 130, then 8364, which is U+20AC.
        char32_t code = c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80)
                return i;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        // Refuses a character written in more bytes than it needs (C0 80 gives 0, below 0x80),
        // values past Unicode's end, and surrogates.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return i;
        i += extra + 1;
    }
    return -1;
}

QJsonDocument ParseJson(const QByteArray &bytes)
{
    if (bytes.trimmed().isEmpty())
        throw Exception(QStringLiteral("the file is empty"));
    const qsizetype bad = FirstInvalidUtf8(bytes);
    if (bad >= 0)
        throw Exception(QStringLiteral("invalid UTF-8 at byte %1").arg(bad));
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        FailAt(bytes, error.offset, error.errorString());
    // Must follow Qt's parse: the scan does not check brackets or escapes itself and counts on
    // them being well formed.
    StrictScan(bytes).Run();
    return document;
}

QByteArray JsonToBytes(const QJsonObject &root, int compactDepth)
{
    QByteArray out;
    AppendObject(out, root, 0, compactDepth);
    out += '\n';
    return out;
}
