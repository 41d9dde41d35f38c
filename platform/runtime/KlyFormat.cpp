#include "KlyFormat.h"

#include "FileIO.h"
#include "JsonText.h"
#include "SysUtils.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>

const char KlyFormatTag[] = "ovolan-keyboard-layout";

namespace {

const char *const LevelNames[KeyLevelCount] = {"normal", "shift", "altGr"};

struct StyleName
{
    const char *name;
    TFontStyle style;
};
constexpr StyleName StyleNames[] = {
    {"bold", fsBold}, {"italic", fsItalic}, {"underline", fsUnderline}, {"strikeout", fsStrikeOut}};

QJsonObject FontToJson(const TFont &font)
{
    QJsonArray style;
    for (const StyleName &s : StyleNames)
        if (font.GetStyle() & s.style)
            style.append(QLatin1String(s.name));
    // Literal keys: a layout of thousands of keys would otherwise convert each name anew.
    return {
        {QStringLiteral("name"), font.GetName()},
        {QStringLiteral("height"), font.GetHeight()},
        {QStringLiteral("charset"), int(font.GetCharset())},
        {QStringLiteral("color"), ColorToString(font.GetColor())},
        {QStringLiteral("style"), style},
    };
}

// JSON written as it goes, in JsonToBytes's shape: every container at `compactDepth` levels or
// deeper (the root is level 0) on one line, everything above it indented by four spaces per
// level, an empty one as [] or {}. The caller gives members in name order, as a QJsonObject
// holds them, so that the bytes are those JsonToBytes gives for the same keys' QJsonObjects.
class TJsonStream
{
public:
    TJsonStream(qsizetype reserve, int compactDepth) : FCompactDepth(compactDepth)
    {
        FOut.reserve(size_t(reserve));
    }

    QByteArray Finish()
    {
        FOut += '\n';
        return QByteArray(FOut.data(), qsizetype(FOut.size()));
    }

    void BeginObject() { Open('{'); }
    void EndObject() { Close('}'); }
    void BeginArray() { Open('['); }
    void EndArray() { Close(']'); }

    // The name of the object's next member; its value follows.
    void Name(const char *name)
    {
        NextItem();
        FOut += '"';
        FOut.append(name);
        FOut.append(Compact() ? "\":" : "\": ");
        FNamed = true;
    }

    void Integer(qint64 number)
    {
        NextValue();
        char digits[24];
        const char *end = std::to_chars(digits, digits + sizeof digits, number).ptr;
        FOut.append(digits, size_t(end - digits));
    }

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
        bool compact;
        bool empty;
    };

    bool Compact() const { return FLevels.back().compact; }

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
        if (!level.empty)
            FOut += ',';
        level.empty = false;
        if (!level.compact)
            Indent(FLevels.size());
    }

    void Indent(size_t depth)
    {
        FOut += '\n';
        FOut.append(depth * 4, ' ');
    }

    void Open(char bracket)
    {
        NextValue();
        FOut += bracket;
        FLevels.push_back({int(FLevels.size()) >= FCompactDepth, true});
    }

    void Close(char bracket)
    {
        const Level level = FLevels.back();
        FLevels.pop_back();
        if (!level.empty && !level.compact)
            Indent(FLevels.size());
        FOut += bracket;
    }

    // As JsonToBytes escapes a text: quote and backslash, \n, \t and \r, other control
    // characters as \u00XX, everything else as its UTF-8. Captions are mostly ASCII, whose UTF-16
    // units are their bytes; any other text, lone surrogates included, goes through the same
    // conversion to UTF-8.
    void AppendEscaped(const QString &text)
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
            for (const char c : text.toUtf8())
                AppendByte(static_cast<unsigned char>(c));
        }
        FOut += '"';
    }

    void AppendByte(unsigned char byte)
    {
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

    // A std::string, whose appends are inline: a layout is some millions of them.
    std::string FOut;
    std::vector<Level> FLevels;
    int FCompactDepth;
    bool FNamed = false;
};

void WriteFont(TJsonStream &out, const TFont &font)
{
    out.BeginObject();
    out.Name("charset");
    out.Integer(int(font.GetCharset()));
    out.Name("color");
    out.Text(ColorToString(font.GetColor()));
    out.Name("height");
    out.Integer(font.GetHeight());
    out.Name("name");
    out.Text(font.GetName());
    out.Name("style");
    out.BeginArray();
    for (const StyleName &s : StyleNames)
        if (font.GetStyle() & s.style)
            out.Latin1(s.name);
    out.EndArray();
    out.EndObject();
}

void WriteLevel(TJsonStream &out, const TKey &key, TKeyLevel level)
{
    const QString caption = key.GetKeyCaption(level);
    const QString value = key.GetKeyValue(level);
    const int place = key.LegendPlaces[level];
    // A reader starts every level empty.
    if (caption.isEmpty() && value.isEmpty() && place < 0)
        return;
    out.Name(LevelNames[level]);
    out.BeginObject();
    if (!caption.isEmpty()) {
        out.Name("caption");
        out.Text(caption);
    }
    // Written only where raw data gave one.
    if (place >= 0) {
        out.Name("legendPlace");
        out.Integer(place);
    }
    if (!value.isEmpty()) {
        out.Name("value");
        out.Text(value);
    }
    out.EndObject();
}

void WriteKey(TJsonStream &out, const TKey &key)
{
    out.BeginObject();
    WriteLevel(out, key, klAltGr);
    // A reader starts every key from the default font.
    static const TFont defaultFont;
    if (key.Font != defaultFont) {
        out.Name("font");
        WriteFont(out, key.Font);
    }
    out.Name("height");
    out.Integer(int(key.Height));
    out.Name("left");
    out.Integer(key.Left);
    WriteLevel(out, key, klNormal);
    WriteLevel(out, key, klShift);
    out.Name("top");
    out.Integer(key.Top);
    out.Name("type");
    out.Integer(int(key.KeyType));
    out.Name("width");
    out.Integer(int(key.Width));
    out.EndObject();
}

// Where in the file a field is: the key's index and the part of the key, or the file itself.
// Spelt out only for an error, so that a good file costs no text for it.
struct Where
{
    int key = -1;
    const char *part = nullptr;

    QString Text() const
    {
        if (key < 0)
            return QString();
        QString text = QStringLiteral("key %1").arg(key);
        if (part)
            text += QStringLiteral(": ") + QLatin1String(part);
        return text;
    }
};

// The index of the first unit of `text` that is half of a surrogate pair without the other
// half, or -1.
qsizetype FirstHalfSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (unit.isSurrogate())
            return i;
    }
    return -1;
}

// Raises the error `what` of a field, named by where it is in the file.
[[noreturn]] void ThrowAt(const Where &where, const QString &what)
{
    const QString text = where.Text();
    throw Exception(text.isEmpty() ? what : text + QStringLiteral(": ") + what);
}

// Reads a whole number field within [low, high]; `fallback` when absent, unless required.
qint64 ReadInteger(const QJsonObject &object, const char *field, qint64 low, qint64 high,
                   const Where &where, bool required, qint64 fallback = 0)
{
    const QJsonValue value = object.value(QLatin1String(field));
    if (value.isUndefined()) {
        if (required)
            ThrowAt(where, QStringLiteral("%1 is missing").arg(QLatin1String(field)));
        return fallback;
    }
    if (!value.isDouble())
        ThrowAt(where, QStringLiteral("%1 must be a whole number, not %2")
                           .arg(QLatin1String(field), JsonTypeName(value)));
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::floor(number) != number)
        ThrowAt(
            where,
            QStringLiteral("%1 %2 is not a whole number").arg(QLatin1String(field)).arg(number));
    if (number < double(low) || number > double(high))
        ThrowAt(where, QStringLiteral("%1 %2 is out of range %3..%4")
                           .arg(QLatin1String(field))
                           .arg(number, 0, 'g', 17)
                           .arg(low)
                           .arg(high));
    return qint64(number);
}

QString ReadText(const QJsonObject &object, const char *field, const Where &where)
{
    const QJsonValue value = object.value(QLatin1String(field));
    if (value.isUndefined())
        return QString();
    if (!value.isString())
        ThrowAt(where, QStringLiteral("%1 must be a text, not %2")
                           .arg(QLatin1String(field), JsonTypeName(value)));
    QString text = value.toString();
    // A \u escape can name half of a surrogate pair, which no file can hold as UTF-8: such a
    // text would come back as "?" from the next save.
    if (const qsizetype at = FirstHalfSurrogate(text); at >= 0)
        ThrowAt(where, QStringLiteral("%1 holds half of a surrogate pair, \\u%2, as character %3; "
                                      "write the whole character")
                           .arg(QLatin1String(field))
                           .arg(text.at(at).unicode(), 4, 16, QLatin1Char('0'))
                           .arg(at + 1));
    return text;
}

QJsonObject ReadObject(const QJsonObject &object, const char *field, const Where &where)
{
    const QJsonValue value = object.value(QLatin1String(field));
    if (value.isUndefined())
        return QJsonObject();
    if (!value.isObject())
        ThrowAt(where, QStringLiteral("%1 must be an object, not %2")
                           .arg(QLatin1String(field), JsonTypeName(value)));
    return value.toObject();
}

void ReadFont(const QJsonObject &json, TFont &font, const Where &where)
{
    const Where fontWhere{where.key, "font"};
    if (json.contains(QLatin1String("name")))
        font.SetName(ReadText(json, "name", fontWhere));
    font.SetHeight(
        int(ReadInteger(json, "height", -1000, 1000, fontWhere, false, font.GetHeight())));
    font.SetCharset(
        TFontCharset(ReadInteger(json, "charset", 0, 255, fontWhere, false, font.GetCharset())));
    if (json.contains(QLatin1String("color"))) {
        try {
            font.SetColor(StringToColor(ReadText(json, "color", fontWhere)));
        } catch (const EConvertError &e) {
            ThrowAt(fontWhere, QStringLiteral("color ") + e.Message());
        }
    }
    const QJsonValue style = json.value(QLatin1String("style"));
    if (style.isUndefined())
        return;
    if (!style.isArray())
        ThrowAt(fontWhere, QStringLiteral("style must be a list, not %1").arg(JsonTypeName(style)));
    TFontStyles styles = 0;
    for (const QJsonValue &entry : style.toArray()) {
        bool known = false;
        for (const StyleName &s : StyleNames)
            if (entry.isString() && entry.toString() == QLatin1String(s.name)) {
                styles |= s.style;
                known = true;
            }
        if (!known)
            ThrowAt(
                fontWhere,
                QStringLiteral("style %1 is not one of bold, italic, underline, strikeout")
                    .arg(entry.isString() ? "'" + entry.toString() + "'" : JsonTypeName(entry)));
    }
    font.SetStyle(styles);
}

std::unique_ptr<TKey> KeyFromJson(const QJsonValue &value, int index)
{
    const Where where{index};
    if (!value.isObject())
        ThrowAt(where, QStringLiteral("must be an object, not %1").arg(JsonTypeName(value)));
    const QJsonObject json = value.toObject();
    auto key = std::make_unique<TKey>(
        TKeyType(ReadInteger(json, "type", 0, KeyTypeCount - 1, where, true)));
    constexpr qint64 low = std::numeric_limits<std::int32_t>::min();
    constexpr qint64 high = std::numeric_limits<std::int32_t>::max();
    key->Left = std::int32_t(ReadInteger(json, "left", low, high, where, true));
    key->Top = std::int32_t(ReadInteger(json, "top", low, high, where, true));
    key->Width = std::uint8_t(ReadInteger(json, "width", 0, MaxKeySize, where, true));
    key->Height = std::uint8_t(ReadInteger(json, "height", 0, MaxKeySize, where, true));
    for (int level = 0; level < KeyLevelCount; ++level) {
        const Where levelWhere{index, LevelNames[level]};
        const QJsonObject texts = ReadObject(json, LevelNames[level], where);
        key->SetKeyCaption(TKeyLevel(level), ReadText(texts, "caption", levelWhere));
        key->SetKeyValue(TKeyLevel(level), ReadText(texts, "value", levelWhere));
        key->LegendPlaces[level] =
            std::int8_t(ReadInteger(texts, "legendPlace", 0, 11, levelWhere, false, -1));
    }
    ReadFont(ReadObject(json, "font", where), key->Font, where);
    return key;
}

// The layouts this program writes, read in one pass over their bytes straight into keys: no
// document, no tree of values, no text made for a member's name. It takes only what it can read
// without doubt, and gives up on anything else, a fault or merely a member it does not know, so
// that the reader through a QJsonDocument decides on that file and words any error.
class TPlainLayoutReader
{
public:
    explicit TPlainLayoutReader(const QByteArray &bytes)
        : P(bytes.constData()), End(bytes.constData() + bytes.size())
    {
    }

    TKeyList Read()
    {
        TKeyList keys;
        unsigned seen = 0;
        Members<RootMembers>(seen, [&](int member) {
            switch (member) {
            case rFormat:
                if (Decode(ScanText()) != QLatin1String(KlyFormatTag))
                    GiveUp();
                break;
            case rKeys:
                Expect('[');
                if (!Closes(']'))
                    do
                        keys.push_back(ReadKey());
                    while (Next(']'));
                break;
            case rVersion:
                Integer(1, KlyFormatVersion);
                break;
            }
        });
        if (seen != (1u << rFormat | 1u << rKeys | 1u << rVersion))
            GiveUp();
        SkipSpace();
        if (P != End)
            GiveUp();
        return keys;
    }

    // Raised for anything this reader leaves to the other.
    struct TGiveUp
    {
    };

private:
    // A text as it stands in the bytes, between its quotes.
    struct TRawText
    {
        const char *begin;
        const char *end;
        bool escaped;
        bool nonAscii;
    };

    // The members each object may have, numbered as their bits in `seen`.
    enum
    {
        rFormat,
        rKeys,
        rVersion
    };
    static constexpr const char *RootMembers[] = {"format", "keys", "version"};
    enum
    {
        kType,
        kLeft,
        kTop,
        kWidth,
        kHeight,
        kNormal,
        kShift,
        kAltGr,
        kFont
    };
    static constexpr const char *KeyMembers[] = {"type",   "left",  "top",   "width", "height",
                                                 "normal", "shift", "altGr", "font"};
    enum
    {
        lCaption,
        lValue,
        lLegendPlace
    };
    static constexpr const char *LevelMembers[] = {"caption", "value", "legendPlace"};
    enum
    {
        fName,
        fHeight,
        fCharset,
        fColor,
        fStyle
    };
    static constexpr const char *FontMembers[] = {"name", "height", "charset", "color", "style"};

    [[noreturn]] static void GiveUp() { throw TGiveUp(); }

    // JSON's white space, as Qt's parser takes it.
    void SkipSpace()
    {
        while (P < End && (*P == ' ' || *P == '\n' || *P == '\r' || *P == '\t'))
            ++P;
    }

    void Expect(char c)
    {
        SkipSpace();
        if (P == End || *P != c)
            GiveUp();
        ++P;
    }

    // Whether the container just opened closes at once.
    bool Closes(char close)
    {
        SkipSpace();
        if (P == End || *P != close)
            return false;
        ++P;
        return true;
    }

    // After an element: whether another follows.
    bool Next(char close)
    {
        SkipSpace();
        if (P < End && *P == ',') {
            ++P;
            return true;
        }
        if (P < End && *P == close) {
            ++P;
            return false;
        }
        GiveUp();
    }

    // Reads an object whose members are all among `Names`, each at most once: `read` gets the
    // index of each in turn, with the place at its value; `seen` gathers them, a bit each.
    template <const auto &Names, typename Read> void Members(unsigned &seen, Read read)
    {
        Expect('{');
        if (Closes('}'))
            return;
        do {
            const TRawText name = ScanText();
            if (name.escaped)
                GiveUp();
            const size_t length = size_t(name.end - name.begin);
            int member = 0;
            for (const char *known : Names) {
                if (std::strlen(known) == length && std::memcmp(known, name.begin, length) == 0)
                    break;
                ++member;
            }
            if (member == int(std::size(Names)) || (seen & (1u << member)))
                GiveUp();
            seen |= 1u << member;
            Expect(':');
            read(member);
        } while (Next('}'));
    }

    // A plain whole number within [low, high]; fractions, exponents and long numbers are left to
    // the other reader, which takes them as Qt does.
    qint64 Integer(qint64 low, qint64 high)
    {
        SkipSpace();
        const bool negative = P < End && *P == '-';
        if (negative)
            ++P;
        const char *const digits = P;
        qint64 number = 0;
        if (P < End && *P == '0') {
            ++P;
        } else {
            while (P < End && *P >= '0' && *P <= '9' && P - digits < 18)
                number = number * 10 + (*P++ - '0');
        }
        if (P == digits ||
            (P < End && (*P == '.' || *P == 'e' || *P == 'E' || (*P >= '0' && *P <= '9'))))
            GiveUp();
        if (negative)
            number = -number;
        if (number < low || number > high)
            GiveUp();
        return number;
    }

    TRawText ScanText()
    {
        Expect('"');
        TRawText text{P, nullptr, false, false};
        for (;;) {
            if (P == End)
                GiveUp();
            const auto byte = static_cast<unsigned char>(*P);
            if (byte == '"')
                break;
            if (byte < 0x20)
                GiveUp();
            if (byte == '\\') {
                text.escaped = true;
                if (End - P < 2)
                    GiveUp();
                P += 2;
                continue;
            }
            if (byte >= 0x80)
                text.nonAscii = true;
            ++P;
        }
        text.end = P++;
        if (text.nonAscii &&
            FirstInvalidUtf8(QByteArray::fromRawData(text.begin, text.end - text.begin)) >= 0)
            GiveUp();
        return text;
    }

    // The text's UTF-16 as Qt's parser makes it: each \u escape one unit, so that a surrogate,
    // paired or not, comes through as written.
    static QString Decode(const TRawText &text)
    {
        const qsizetype length = text.end - text.begin;
        if (!text.escaped)
            return text.nonAscii ? QString::fromUtf8(text.begin, length)
                                 : QString::fromLatin1(text.begin, length);
        QString decoded;
        decoded.reserve(length);
        for (const char *p = text.begin; p < text.end;) {
            const char *run = p;
            while (p < text.end && *p != '\\')
                ++p;
            decoded += QString::fromUtf8(run, p - run);
            if (p == text.end)
                break;
            const char escape = p[1];
            p += 2;
            switch (escape) {
            case '"':
            case '\\':
            case '/':
                decoded += QChar::fromLatin1(escape);
                break;
            case 'b':
                decoded += QChar(u'\b');
                break;
            case 'f':
                decoded += QChar(u'\f');
                break;
            case 'n':
                decoded += QChar(u'\n');
                break;
            case 'r':
                decoded += QChar(u'\r');
                break;
            case 't':
                decoded += QChar(u'\t');
                break;
            case 'u': {
                if (text.end - p < 4)
                    GiveUp();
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
                        GiveUp();
                    unit = char16_t(unit * 16 + digit);
                }
                decoded += QChar(unit);
                break;
            }
            default:
                GiveUp();
            }
        }
        // Half of a surrogate pair is refused, in the other reader's words.
        if (FirstHalfSurrogate(decoded) >= 0)
            GiveUp();
        return decoded;
    }

    QString Text() { return Decode(ScanText()); }

    std::unique_ptr<TKey> ReadKey()
    {
        auto key = std::make_unique<TKey>();
        unsigned seen = 0;
        Members<KeyMembers>(seen, [&](int member) {
            constexpr qint64 low = std::numeric_limits<std::int32_t>::min();
            constexpr qint64 high = std::numeric_limits<std::int32_t>::max();
            switch (member) {
            case kType:
                key->KeyType = TKeyType(Integer(0, KeyTypeCount - 1));
                break;
            case kLeft:
                key->Left = std::int32_t(Integer(low, high));
                break;
            case kTop:
                key->Top = std::int32_t(Integer(low, high));
                break;
            case kWidth:
                key->Width = std::uint8_t(Integer(0, MaxKeySize));
                break;
            case kHeight:
                key->Height = std::uint8_t(Integer(0, MaxKeySize));
                break;
            case kNormal:
            case kShift:
            case kAltGr:
                ReadLevel(*key, TKeyLevel(klNormal + member - kNormal));
                break;
            case kFont:
                ReadFont(key->Font);
                break;
            }
        });
        constexpr unsigned required =
            1u << kType | 1u << kLeft | 1u << kTop | 1u << kWidth | 1u << kHeight;
        if ((seen & required) != required)
            GiveUp();
        return key;
    }

    void ReadLevel(TKey &key, TKeyLevel level)
    {
        unsigned seen = 0;
        Members<LevelMembers>(seen, [&](int member) {
            switch (member) {
            case lCaption:
                key.SetKeyCaption(level, Text());
                break;
            case lValue:
                key.SetKeyValue(level, Text());
                break;
            case lLegendPlace:
                key.LegendPlaces[level] = std::int8_t(Integer(0, 11));
                break;
            }
        });
    }

    void ReadFont(TFont &font)
    {
        unsigned seen = 0;
        Members<FontMembers>(seen, [&](int member) {
            switch (member) {
            case fName:
                font.SetName(FontName());
                break;
            case fHeight:
                font.SetHeight(int(Integer(-1000, 1000)));
                break;
            case fCharset:
                font.SetCharset(TFontCharset(Integer(0, 255)));
                break;
            case fColor:
                try {
                    font.SetColor(StringToColor(Text()));
                } catch (const EConvertError &) {
                    GiveUp();
                }
                break;
            case fStyle: {
                TFontStyles styles = 0;
                Expect('[');
                if (!Closes(']'))
                    do
                        styles |= StyleOf(ScanText());
                    while (Next(']'));
                font.SetStyle(styles);
                break;
            }
            }
        });
    }

    static TFontStyles StyleOf(const TRawText &text)
    {
        const size_t length = size_t(text.end - text.begin);
        if (!text.escaped)
            for (const StyleName &s : StyleNames)
                if (std::strlen(s.name) == length && std::memcmp(s.name, text.begin, length) == 0)
                    return s.style;
        GiveUp();
    }

    // Keys mostly share a few fonts: the same name read again is the same text, made once.
    QString FontName()
    {
        const TRawText text = ScanText();
        const std::string_view raw(text.begin, size_t(text.end - text.begin));
        if (FFontNameRaw.empty() || raw != FFontNameRaw) {
            FFontName = Decode(text);
            FFontNameRaw = raw;
        }
        return FFontName;
    }

    const char *P;
    const char *const End;
    std::string FFontNameRaw;
    QString FFontName;
};

} // namespace

QJsonObject KeyToJson(const TKey &key)
{
    QJsonObject json{
        {QStringLiteral("type"), int(key.KeyType)},
        {QStringLiteral("left"), key.Left},
        {QStringLiteral("top"), key.Top},
        {QStringLiteral("width"), int(key.Width)},
        {QStringLiteral("height"), int(key.Height)},
    };
    // A reader starts every key from the default font and empty texts.
    static const TFont defaultFont;
    if (key.Font != defaultFont)
        json.insert(QStringLiteral("font"), FontToJson(key.Font));
    for (int level = 0; level < KeyLevelCount; ++level) {
        QJsonObject texts;
        const QString caption = key.GetKeyCaption(TKeyLevel(level));
        const QString value = key.GetKeyValue(TKeyLevel(level));
        if (!caption.isEmpty())
            texts.insert(QStringLiteral("caption"), caption);
        if (!value.isEmpty())
            texts.insert(QStringLiteral("value"), value);
        // Written only where raw data gave one.
        if (key.LegendPlaces[level] >= 0)
            texts.insert(QStringLiteral("legendPlace"), key.LegendPlaces[level]);
        if (!texts.isEmpty())
            json.insert(QLatin1String(LevelNames[level]), texts);
    }
    return json;
}

QJsonArray KeysToJson(const TKeyCollection &keys)
{
    QJsonArray array;
    for (int i = 0; i < keys.GetCount(); ++i)
        array.append(KeyToJson(*keys.GetItem(i)));
    return array;
}

TKeyList KeysFromJson(const QJsonArray &keys)
{
    TKeyList result;
    result.reserve(size_t(keys.size()));
    for (int i = 0; i < keys.size(); ++i)
        result.push_back(KeyFromJson(keys.at(i), i));
    return result;
}

QByteArray LayoutToBytes(const TKeyCollection &keys)
{
    // Written straight from the keys: a document of QJsonObjects first took longer than the
    // writing. The root, the list of keys, then each key on a line; a key takes about 50 to
    // 250 bytes.
    TJsonStream out(256 + qsizetype(keys.GetCount()) * 256, 2);
    out.BeginObject();
    out.Name("format");
    out.Latin1(KlyFormatTag);
    out.Name("keys");
    out.BeginArray();
    for (int i = 0; i < keys.GetCount(); ++i)
        WriteKey(out, *keys.GetItem(i));
    out.EndArray();
    out.Name("version");
    out.Integer(KlyFormatVersion);
    out.EndObject();
    return out.Finish();
}

QString DuplicateInKeys(const EJsonDuplicate &duplicate, size_t keyStep)
{
    QString text = QStringLiteral("key %1").arg(duplicate.Path.at(keyStep).Index);
    for (size_t i = keyStep + 1; i < duplicate.Path.size(); ++i) {
        const TJsonStep &step = duplicate.Path[i];
        text +=
            QStringLiteral(": ") + (step.Index >= 0 ? QString::number(step.Index) : step.Member);
    }
    return text + QStringLiteral(": ") + duplicate.Reason();
}

std::optional<TKeyList> PlainLayoutFromBytes(const QByteArray &bytes)
{
    // Beyond the size a layout file may have, Qt's parser has limits of its own.
    if (bytes.size() > MaxLayoutFileSize)
        return std::nullopt;
    try {
        return TPlainLayoutReader(bytes).Read();
    } catch (const TPlainLayoutReader::TGiveUp &) {
        return std::nullopt;
    }
}

TKeyList DocumentLayoutFromBytes(const QByteArray &bytes)
{
    QJsonDocument document;
    try {
        document = ParseJson(bytes);
    } catch (const EJsonDuplicate &e) {
        const bool inAKey =
            e.Path.size() >= 2 && e.Path[0].Member == QLatin1String("keys") && e.Path[1].Index >= 0;
        throw Exception(inAKey ? DuplicateInKeys(e, 1) : e.Message());
    }
    if (!document.isObject())
        throw Exception(QStringLiteral("not a keyboard layout: the file holds no JSON object"));
    const QJsonObject root = document.object();
    const QJsonValue format = root.value(QLatin1String("format"));
    if (format.toString() != QLatin1String(KlyFormatTag))
        throw Exception(format.isUndefined()
                            ? QStringLiteral("not a keyboard layout: it has no format tag")
                            : QStringLiteral("not a keyboard layout: its format is '%1', not '%2'")
                                  .arg(format.isString() ? format.toString() : JsonTypeName(format),
                                       QLatin1String(KlyFormatTag)));
    const qint64 version =
        ReadInteger(root, "version", 1, std::numeric_limits<int>::max(), Where(), true);
    if (version > KlyFormatVersion)
        throw Exception(QStringLiteral("the layout has version %1, newer than this program reads "
                                       "(%2); open it with a newer version")
                            .arg(version)
                            .arg(KlyFormatVersion));
    const QJsonValue keys = root.value(QLatin1String("keys"));
    if (!keys.isArray())
        throw Exception(QStringLiteral("keys must be a list, not %1").arg(JsonTypeName(keys)));
    return KeysFromJson(keys.toArray());
}

TKeyList LayoutFromBytes(const QByteArray &bytes)
{
    if (std::optional<TKeyList> keys = PlainLayoutFromBytes(bytes))
        return std::move(*keys);
    return DocumentLayoutFromBytes(bytes);
}

void TKeyCollection::SaveToFile(const QString &fileName) const
{
    WriteFileAtomically(fileName, LayoutToBytes(*this), QStringLiteral("layout"),
                        MaxLayoutFileSize);
}

void TKeyCollection::LoadFromFile(const QString &fileName)
{
    const QByteArray bytes = ReadSmallFile(fileName, MaxLayoutFileSize, QStringLiteral("layout"));
    TKeyList keys;
    try {
        keys = LayoutFromBytes(bytes);
    } catch (const Exception &e) {
        throw EFileError(QStringLiteral("cannot read layout '%1': %2").arg(fileName, e.Message()));
    }
    ReplaceKeys(std::move(keys));
}
