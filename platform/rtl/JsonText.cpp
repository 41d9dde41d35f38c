/*
 * Reads JSON more strictly than Qt does and writes JSON objects back as text. ParseJson refuses
 * blank input and bad UTF-8, lets Qt parse the bytes, then has StrictScan walk the same bytes for
 * faults of its own; a fault is raised with its line and column. The scan decodes escaped member
 * names with DecodeJsonText, which relies on the scan having checked the escapes first. In the
 * other direction JsonToBytes walks an object recursively and feeds a TJsonStream, which gathers
 * the output in one buffer until Finish hands it over.
 */
#include "JsonText.h"

#include <QJsonArray>
#include <QJsonParseError>
#include <QSet>

#include <algorithm>
#include <charconv>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// Both numbers count from 1, and the column counts bytes, so a character of several UTF-8 bytes
// moves it by more than one.
std::pair<int, int> LineAndColumn(const QByteArray &bytes, qsizetype offset)
{
    const QByteArray before = bytes.left(offset);
    const int line = int(before.count('\n')) + 1;
    // With the bytes "{\n  x" and offset 4, the last newline is at 1, so the column is 4 - 2 + 1 =
    // 3. On the first line lastIndexOf gives -1, which makes the line start 0.
    const int column = int(offset - (before.lastIndexOf('\n') + 1)) + 1;
    return {line, column};
}

[[noreturn]] void FailAt(const QByteArray &bytes, qsizetype offset, const QString &what)
{
    const auto [line, column] = LineAndColumn(bytes, offset);
    throw Exception(
        QStringLiteral("not valid JSON: %1 at line %2, column %3").arg(what).arg(line).arg(column));
}

// A member name with escapes in it, in a form that compares equal exactly when the names do:
// UTF-8, or for a name holding half a surrogate pair, its UTF-16 behind a byte UTF-8 never has.
QByteArray DecodedName(const char *p, const char *end)
{
    QString name;
    DecodeJsonText(p, end, name); // the scan has checked its escapes
    if (name.isValidUtf16())
        return name.toUtf8();
    // Conversion to UTF-8 cannot keep half a surrogate pair, so two different names could come out
    // equal and be reported as a duplicate.
    return QByteArray("\xff") + QByteArray(reinterpret_cast<const char *>(name.utf16()),
                                           name.size() * qsizetype(sizeof(char16_t)));
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Where JSON's grammar is broken in a way Qt's parser lets through or words as something else.
struct TFault
{
    // A byte offset into the scanned bytes; -1 stands for no fault.
    qsizetype Offset = -1;
    QString What;
};

// What Qt's parser lets through or words as something else: control characters in texts and
// between values, escapes JSON does not have, numbers such as 01 and 1., and members given twice
// (the last would silently win). Members are checked only in a document Qt parsed, whose
// structure is sound; the rest in any bytes.
class StrictScan
{
public:
    StrictScan(const QByteArray &bytes, bool parsed) : FBytes(bytes), FParsed(parsed) {}

    // The first fault, or none (Offset -1); a member given twice raises EJsonDuplicate.
    TFault Run()
    {
        const char *const begin = FBytes.constData();
        const char *const end = begin + FBytes.size();
        // Ends as soon as a fault is recorded. Each branch must move p forward, or the loop would
        // not end.
        for (const char *p = begin; p < end && FFault.Offset < 0;) {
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
                // The depth stays 0 in a document Qt refused, where closing brackets may also
                // outnumber opening ones.
                if (FDepth > 0)
                    --FDepth;
                ++p;
                break;
            // In an object the next text is a member name again; in an array the comma moves on to
            // the next item, which Duplicate needs for its path.
            case ',': {
                if (FDepth > 0) {
                    Frame &frame = FStack[FDepth - 1];
                    if (frame.Object)
                        frame.ExpectName = true;
                    else
                        ++frame.Index;
                }
                ++p;
                break;
            }
            case '"':
                p = Text(p, end);
                break;
            case '-':
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9':
                p = Number(p, end);
                break;
            case ' ':
            case '\t':
            case '\n':
            case '\r':
                ++p;
                break;
            default: // ':', true, false, null, and what Qt's parser refuses in its own words
                if (static_cast<unsigned char>(*p) < 0x20)
                    Fail(p, QStringLiteral("control character %1 is not white space in JSON")
                                .arg(UnitName(static_cast<unsigned char>(*p))));
                ++p;
            }
        }
        return FFault;
    }

private:
    // One object or array that is open at the current place. ExpectName tells a member name from a
    // text value: it is set by the opening brace and by each comma, and cleared once the name is
    // read.
    struct Frame
    {
        bool Object = false;
        bool ExpectName = false;
        // Position of the current item, counted from 0; used for arrays.
        qsizetype Index = 0;
        // The latest member name, which stays here while its value is scanned, so that Duplicate
        // can build a path from the outer frames.
        QByteArray Member;
        std::vector<QByteArray> Names;
        QSet<QByteArray> ManyNames;
    };

    // Pads to four hex digits: byte 11 becomes "b", then "B", then U+000B.
    static QString UnitName(unsigned byte)
    {
        return QStringLiteral("U+%1").arg(
            QString::number(byte, 16).toUpper().rightJustified(4, '0'));
    }

    // Keeps the first fault and ignores later ones, because Text goes on to the closing quote
    // after it has found one.
    void Fail(const char *at, const QString &what)
    {
        if (FFault.Offset < 0)
            FFault = {at - FBytes.constData(), what};
    }

    // Without a sound structure no frame is pushed, so the depth stays 0 and the member checks in
    // Text are switched off.
    void Push(bool object)
    {
        if (!FParsed)
            return;
        // Frames are left in FStack when a bracket closes and are used again at the same depth,
        // which saves building them anew. That is why each field is reset below.
        if (FDepth == FStack.size())
            FStack.emplace_back();
        Frame &frame = FStack[FDepth++];
        frame.Object = object;
        frame.ExpectName = object;
        frame.Index = 0;
        frame.Member.clear();
        frame.Names.clear();
        frame.ManyNames.clear();
    }

    // A number as JSON writes it: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?. Returns the place
    // after it.
    const char *Number(const char *p, const char *end)
    {
        const char *const start = p;
        const char *q = p;
        // Takes the whole run of characters a number could hold, both to show it in the message
        // and to resume after it. For "1.e5" the message shows all of it, though the check fails
        // at the "e".
        while (q < end &&
               (IsDigit(*q) || *q == '-' || *q == '+' || *q == '.' || *q == 'e' || *q == 'E'))
            ++q;
        const QString token = QString::fromLatin1(start, q - start);
        if (p < end && *p == '-')
            ++p;
        // Catches a lone minus sign, or one followed by something other than a digit.
        if (p == end || !IsDigit(*p))
            return Fail(start, QStringLiteral("%1 is not a number").arg(token)), q;
        // A single 0 is fine, as in 0.5; a digit right after it is not, as in 01.
        if (*p == '0' && p + 1 < end && IsDigit(p[1]))
            return Fail(start, QStringLiteral("the number %1 starts with a zero").arg(token)), q;
        while (p < end && IsDigit(*p))
            ++p;
        if (p < end && *p == '.') {
            ++p;
            if (p == end || !IsDigit(*p))
                return Fail(
                           start,
                           QStringLiteral("the number %1 has no digit after its point").arg(token)),
                       q;
            while (p < end && IsDigit(*p))
                ++p;
        }
        if (p < end && (*p == 'e' || *p == 'E')) {
            ++p;
            if (p < end && (*p == '+' || *p == '-'))
                ++p;
            if (p == end || !IsDigit(*p))
                return Fail(
                           start,
                           QStringLiteral("the number %1 has no digit in its exponent").arg(token)),
                       q;
        }
        // Returns the end of the run, not p, which has not passed the exponent's digits. A run
        // such as 1-2 raises no fault here and is left to Qt's parser.
        return q;
    }

    // Reads the text starting at the quote `p`; returns the place after its closing quote.
    const char *Text(const char *p, const char *end)
    {
        // Start is the first byte after the opening quote, so start - 1 is the quote itself.
        const char *const start = ++p;
        bool escaped = false;
        while (p < end && *p != '"') {
            const auto byte = static_cast<unsigned char>(*p);
            if (byte == '\\') {
                escaped = true;
                if (p + 1 < end)
                    Escape(p, end);
                // Steps over the escaped byte too, so that \" does not end the text. When the
                // backslash is the last byte this lands one past the end, which is put right after
                // the loop.
                p += 2;
                continue;
            }
            if (byte < 0x20)
                Fail(p, QStringLiteral("control character %1 is not escaped in a text")
                            .arg(UnitName(byte)));
            ++p;
        }
        if (p > end)
            p = end;
        // A name is looked at only while there is no fault, since DecodedName counts on checked
        // escapes. A text that is a value or an array item fails the other tests.
        if (FFault.Offset < 0 && FDepth > 0 && FStack[FDepth - 1].Object &&
            FStack[FDepth - 1].ExpectName) {
            Frame &frame = FStack[FDepth - 1];
            frame.ExpectName = false;
            frame.Member =
                escaped ? DecodedName(start, p) : QByteArray::fromRawData(start, p - start);
            if (!AddName(frame))
                Duplicate(start - 1);
        }
        // A text cut off by the end of the bytes has no closing quote to step over.
        return p < end ? p + 1 : p;
    }

    // Checks the escape at the backslash `p`, which has a byte after it.
    void Escape(const char *p, const char *end)
    {
        const auto next = static_cast<unsigned char>(p[1]);
        // A raw control character after a backslash is reported as such and at its own place, not
        // as an unknown escape.
        if (next < 0x20) {
            Fail(p + 1, QStringLiteral("control character %1 is not escaped in a text")
                            .arg(UnitName(next)));
            return;
        }
        if (std::strchr("\"\\/bfnrt", char(next)) != nullptr && next != 0)
            return;
        if (next == 'u') {
            // The digits are at p[2] to p[5]. The bound is tested before each read, as the bytes
            // may end inside the escape.
            for (int i = 2; i < 6; ++i)
                if (p + i >= end || !IsHexDigit(p[i])) {
                    Fail(p, QStringLiteral("\\u is not followed by four hex digits"));
                    return;
                }
            return;
        }
        // A character can take up to four bytes in UTF-8, so that many are decoded, or fewer near
        // the end, before the first unit is kept for the message.
        const QString shown = QString::fromUtf8(p + 1, std::min<qsizetype>(end - p - 1, 4)).left(1);
        Fail(p, QStringLiteral("\\%1 is not an escape JSON has (a backslash is written \\\\)")
                    .arg(shown));
    }

    // False when the object already has a member of this name.
    static bool AddName(Frame &frame)
    {
        // Objects are small: a few comparisons beat hashing, until an object is not.
        constexpr size_t FewNames = 16;
        // Names 1 to 16 are compared one by one. Adding the 16th copies all of them into
        // ManyNames, and since Names then stays at 16, the 17th and later ones go to the set.
        if (frame.Names.size() < FewNames) {
            for (const QByteArray &name : frame.Names)
                if (name == frame.Member)
                    return false;
            frame.Names.push_back(frame.Member);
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

    // Needs at least one open frame, the object holding the repeated name. The path covers the
    // frames around it and leaves that object out: in {"a":[{},{"x":1,"x":2}]} it is "a", then 1,
    // and the member is "x".
    [[noreturn]] void Duplicate(const char *at)
    {
        std::vector<TJsonStep> path;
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

    // A reference, not a copy: the bytes must outlive the scan, and the names kept in the frames
    // may point into them.
    const QByteArray &FBytes;
    const bool FParsed;
    TFault FFault;
    std::vector<Frame> FStack;
    // The number of open frames. FStack may hold more, so its size must not be taken for the
    // depth.
    size_t FDepth = 0;
};

// Declared ahead because values, arrays and objects call each other; the recursion goes as deep as
// the document is nested.
void AppendValue(TJsonStream &out, const QJsonValue &value);

void AppendArray(TJsonStream &out, const QJsonArray &array)
{
    out.BeginArray();
    for (const QJsonValue &item : array)
        AppendValue(out, item);
    out.EndArray();
}

void AppendObject(TJsonStream &out, const QJsonObject &object)
{
    out.BeginObject();
    // QJsonObject keeps its members sorted by name.
    for (auto it = object.begin(); it != object.end(); ++it) {
        out.Name(it.key());
        AppendValue(out, it.value());
    }
    out.EndObject();
}

void AppendValue(TJsonStream &out, const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        out.Raw(value.toBool() ? "true" : "false");
        break;
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Below 2^53 a double holds each whole number exactly, so these are written as plain
        // integers: 3.0 becomes 3, and minus zero becomes 0. Other finite numbers get 17
        // significant digits, enough to read back the same double, so 0.1 becomes
        // 0.10000000000000001. JSON has no form for infinity or NaN, which become null.
        if (std::isfinite(number) && std::floor(number) == number &&
            std::fabs(number) < 9007199254740992.0)
            out.Integer(qint64(number));
        else if (std::isfinite(number))
            out.Raw(QByteArray::number(number, 'g', 17).constData());
        else
            out.Raw("null");
        break;
    }
    case QJsonValue::String:
        out.Text(value.toString());
        break;
    case QJsonValue::Array:
        AppendArray(out, value.toArray());
        break;
    case QJsonValue::Object:
        AppendObject(out, value.toObject());
        break;
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out.Raw("null");
        break;
    }
}

} // namespace

namespace {

// Shared by the exception's full message and by Reason, so that the two agree in their wording.
QString DuplicateReason(const QString &member, int line, int column)
{
    return QStringLiteral("%1 is given twice, at line %2, column %3, so it is ambiguous")
        .arg(member)
        .arg(line)
        .arg(column);
}

// Puts the path before the reason, as in "a/1: x is given twice...". A repeated member of the
// outermost object has no path and gets the reason alone.
QString DuplicateMessage(const std::vector<TJsonStep> &path, const QString &reason)
{
    QStringList steps;
    // An Index of 0 or more marks a place in an array; Duplicate gives object members -1.
    for (const TJsonStep &step : path)
        steps << (step.Index >= 0 ? QString::number(step.Index) : step.Member);
    return steps.isEmpty() ? reason : steps.join(QLatin1Char('/')) + QStringLiteral(": ") + reason;
}

} // namespace

// The base class is built before the fields, so the message is made from path and member before
// they are moved from.
EJsonDuplicate::EJsonDuplicate(std::vector<TJsonStep> path, QString member, int line, int column)
    : Exception(DuplicateMessage(path, DuplicateReason(member, line, column))),
      Path(std::move(path)), Member(std::move(member)), Line(line), Column(column)
{
}

// The message without the path in front, built again from the stored fields.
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
    // Undefined is what Qt returns for a member an object does not have, hence "missing".
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("missing");
}

// Returns the offset where the first bad sequence starts, not that of the byte that breaks it, or
// -1 when all bytes are valid.
qsizetype FirstInvalidUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        // Layouts are mostly ASCII: skip it a word at a time.
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, p + i, sizeof word);
            // The mask picks the top bit of each of the eight bytes; one that is set means a byte
            // outside ASCII, and the bytes are then taken singly. The memcpy lets the word start
            // at any address.
            if (word & 0x8080808080808080u)
                break;
            i += 8;
        }
        // The skipping may have ended exactly at the end of the bytes, where p[i] must not be
        // taken for a character.
        if (i >= n)
            break;
        const unsigned char c = p[i];
        int extra;
        // The smallest code that needs a sequence of this length; anything below it was written
        // longer than allowed.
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
            // A continuation byte with no lead before it, or a lead from F8 up.
            return i;
        }
        // Keeps the payload bits of the lead byte: the mask is 1F, 0F or 07 for one, two or three
        // further bytes. E2 82 AC gives 2, then 82, then 20AC in hex.
        char32_t code = c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            // A sequence cut short by the end of the bytes counts as invalid as well.
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80)
                return i;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        // C0 AF decodes to 2F, below the minimum of 80, and is refused. Surrogate codes and those
        // past 10FFFF are not characters UTF-8 may hold.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return i;
        i += extra + 1;
    }
    return -1;
}

QJsonDocument ParseJson(const QByteArray &bytes)
{
    // White space alone counts as empty and gets a plainer message than a parser's.
    if (bytes.trimmed().isEmpty())
        throw Exception(QStringLiteral("the file is empty"));
    // Done before anything else reads the bytes, so that the scan and the decoding of names work
    // on valid UTF-8.
    const qsizetype bad = FirstInvalidUtf8(bytes);
    if (bad >= 0)
        throw Exception(QStringLiteral("invalid UTF-8 at byte %1").arg(bad));
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    const bool parsed = error.error == QJsonParseError::NoError;
    // Qt words a fault of its own grammar's looser reading as something later, if at all.
    const TFault fault = StrictScan(bytes, parsed).Run();
    // In a document Qt accepted, any fault of the scan refuses it. In one Qt refused, the scan's
    // wording is used when its fault comes no later than Qt's, so the earlier place is reported.
    if (fault.Offset >= 0 && (parsed || fault.Offset <= error.offset))
        FailAt(bytes, fault.Offset, fault.What);
    if (!parsed)
        FailAt(bytes, error.offset, error.errorString());
    return document;
}

// Takes the bytes between the quotes, without the quotes. Returns false at a broken or unknown
// escape, and text then holds what was decoded up to there.
bool DecodeJsonText(const char *p, const char *end, QString &text)
{
    text.clear();
    // Enough for the whole result: neither an escape nor a UTF-8 character gives more UTF-16 units
    // than it has bytes.
    text.reserve(end - p);
    while (p < end) {
        const char *run = p;
        while (p < end && *p != '\\')
            ++p;
        // A backslash byte cannot occur inside a longer UTF-8 character, so cutting the runs there
        // does not split one.
        text += QString::fromUtf8(run, p - run);
        if (p == end)
            break;
        if (end - p < 2)
            return false;
        const char escape = p[1];
        p += 2;
        switch (escape) {
        case '"':
        case '\\':
        case '/':
            text += QChar::fromLatin1(escape);
            break;
        case 'b':
            text += QChar(u'\b');
            break;
        case 'f':
            text += QChar(u'\f');
            break;
        case 'n':
            text += QChar(u'\n');
            break;
        case 'r':
            text += QChar(u'\r');
            break;
        case 't':
            text += QChar(u'\t');
            break;
        case 'u': {
            if (end - p < 4)
                return false;
            char16_t unit = 0;
            for (int i = 0; i < 4; ++i, ++p) {
                const char c = *p;
                int digit;
                if (c >= '0' && c <= '9')
                    digit = c - '0';
                else if (c >= 'a' && c <= 'f')
                    digit = c - 'a' + 10;
                else if (c >= 'A' && c <= 'F')
                    digit = c - 'A' + 10;
                else
                    return false;
                // Each digit shifts the earlier ones up by four bits: 00e9 runs through 0, 0, 14
                // and 14 * 16 + 9 = 233.
                unit = char16_t(unit * 16 + digit);
            }
            // Adds one UTF-16 unit at a time. Two escapes in a row thus form a surrogate pair by
            // themselves, and a lone half is kept as it is.
            text += QChar(unit);
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

QString QuotedForMessage(const QString &text)
{
    const auto control = [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; };
    if (std::none_of(text.begin(), text.end(), control))
        return QLatin1Char('\'') + text + QLatin1Char('\'');
    QString quoted = QStringLiteral("'");
    for (const QChar c : text) {
        if (control(c))
            quoted += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            quoted += c;
    }
    return quoted + QLatin1Char('\'');
}

TJsonStream::TJsonStream(qsizetype reserve, unsigned lineDepths, int indent)
    : FLineDepths(lineDepths), FIndent(indent)
{
    // A first capacity, not a limit.
    FOut.reserve(size_t(reserve));
}

// Returns a copy and leaves the buffer as it is, so a second call would give the same text with
// another tail behind it.
QByteArray TJsonStream::Finish(const char *tail)
{
    FOut.append(tail);
    return QByteArray(FOut.data(), qsizetype(FOut.size()));
}

// To be called before each member's value; FNamed records that a name has just been written.
void TJsonStream::Name(const QString &name)
{
    NextItem();
    AppendEscaped(name);
    FOut.append(Lines() ? ": " : ":");
    FNamed = true;
}

void TJsonStream::Integer(qint64 number)
{
    NextValue();
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
    // room and its error needs no check. It writes no closing zero, hence the explicit length
    // below.
    char digits[24];
    const char *end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    FOut.append(digits, size_t(end - digits));
}

// Captions are mostly ASCII, whose UTF-16 units are their bytes; any other text, lone surrogates
// included, goes through Qt's conversion to UTF-8.
void TJsonStream::AppendEscaped(const QString &text)
{
    FOut += '"';
    const auto *units = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype size = text.size();
    qsizetype ascii = 0;
    while (ascii < size && units[ascii] < 0x80)
        ++ascii;
    if (ascii == size) {
        for (qsizetype i = 0; i < size; ++i)
            AppendByte(static_cast<unsigned char>(units[i]));
    } else {
        // The bytes of longer characters are all 80 hex or above, so AppendByte passes them
        // through and escapes just the ASCII ones that need it.
        for (const char c : text.toUtf8())
            AppendByte(static_cast<unsigned char>(c));
    }
    FOut += '"';
}

void TJsonStream::AppendByte(unsigned char byte)
{
    // JSON requires escapes for the quote, the backslash and anything below 20 hex; all else goes
    // out as it is.
    if (byte >= 0x20 && byte != '"' && byte != '\\') {
        FOut += char(byte);
        return;
    }
    FOut += '\\';
    switch (byte) {
    case '"':
    case '\\':
        FOut += char(byte);
        break;
    case '\n':
        FOut += 'n';
        break;
    case '\t':
        FOut += 't';
        break;
    case '\r':
        FOut += 'r';
        break;
    default: {
        static const char hex[] = "0123456789abcdef";
        const char escape[] = {'u', '0', '0', hex[byte >> 4], hex[byte & 15]};
        FOut.append(escape, sizeof escape);
    }
    }
}

QByteArray JsonToBytes(const QJsonObject &root, int compactDepth)
{
    // Sets the lowest compactDepth bits of the stream's line mask: 3 gives 8 - 1 = 7, binary 111,
    // and 0 gives no bits. The depth must be from 0 to 31, as a shift by the full width of an
    // unsigned or more is undefined.
    TJsonStream out(4096, (1u << compactDepth) - 1, 4);
    AppendObject(out, root);
    return out.Finish("\n");
}
