// The layouts this program writes, read in one pass over their bytes straight into keys: no
// document, no tree of values, no text made for a member's name. It takes only what it can read
// without doubt, as the field descriptions say, and gives up on anything else, a fault or merely a
// member it does not know, so that the reader through a QJsonDocument decides on that file and
// words any error.

#include "JsonText.h"
#include "KeyFields.h"
#include "KlyReaders.h"

#include <cstring>
#include <iterator>
#include <string_view>

namespace {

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
        Expect('{');
        if (!Closes('}'))
            do {
                const int member = MemberName(
                    int(std::size(RootMembers)),
                    [](int i) { return std::string_view(RootMembers[i]); }, seen);
                switch (member) {
                case 0: // format
                    if (Text() != QLatin1String(KlyFormatTag))
                        GiveUp();
                    break;
                case 1: // keys
                    Expect('[');
                    if (!Closes(']'))
                        do {
                            auto key = std::make_unique<TKey>();
                            Members(KeyFields, *key, -1);
                            keys.push_back(std::move(key));
                        } while (Next(']'));
                    break;
                case 2: // version
                    Integer(1, KlyFormatVersion);
                    break;
                }
            } while (Next('}'));
        if (seen != 0b111)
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

    static constexpr const char *RootMembers[] = {"format", "keys", "version"};

    [[noreturn]] static void GiveUp() { throw TGiveUp(); }

    // JSON's white space.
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

    // Reads a member's name and its colon: its index among the `count` names `nameOf` gives,
    // each at most once, which `seen` gathers as bits.
    template <typename NameOf> int MemberName(int count, NameOf nameOf, unsigned &seen)
    {
        const TRawText name = ScanText();
        if (name.escaped)
            GiveUp();
        const size_t length = size_t(name.end - name.begin);
        int member = 0;
        while (member < count && !(nameOf(member).size() == length &&
                                   std::memcmp(nameOf(member).data(), name.begin, length) == 0))
            ++member;
        if (member == count || (seen & (1u << member)))
            GiveUp();
        seen |= 1u << member;
        Expect(':');
        return member;
    }

    // An object whose members are all among `fields`, the required ones all.
    void Members(const TFields &fields, TKey &key, int level)
    {
        unsigned seen = 0;
        Expect('{');
        if (!Closes('}'))
            do {
                const int member = MemberName(
                    fields.Count,
                    [&](int i) {
                        const TField &field = fields.Fields[i];
                        return std::string_view(field.Name, field.NameLength);
                    },
                    seen);
                Value(fields.Fields[member], key, level);
            } while (Next('}'));
        if ((seen & fields.Required) != fields.Required)
            GiveUp();
    }

    void Value(const TField &field, TKey &key, int level)
    {
        switch (field.Kind) {
        case TFieldKind::Integer:
            field.SetNumber(key, level, Integer(field.Low, field.High));
            break;
        case TFieldKind::Text:
            field.SetText(key, level, field.Shared ? SharedText() : Text());
            break;
        case TFieldKind::Color:
            if (const std::optional<TColor> color = ColorFromText(Text()))
                field.SetNumber(key, level, *color);
            else
                GiveUp();
            break;
        case TFieldKind::Choice:
            field.SetNumber(key, level, Choice(field));
            break;
        case TFieldKind::Flags: {
            qint64 bits = 0;
            Expect('[');
            if (!Closes(']'))
                do
                    bits |= Choice(field);
                while (Next(']'));
            field.SetNumber(key, level, bits);
            break;
        }
        case TFieldKind::Texts: {
            QStringList texts;
            Expect('[');
            if (!Closes(']'))
                do {
                    if (texts.size() == field.High)
                        GiveUp();
                    texts << Text();
                } while (Next(']'));
            field.SetTexts(key, level, texts);
            break;
        }
        case TFieldKind::Object:
            Members(*field.Members, key, field.Level);
            break;
        }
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

    static QString Decode(const TRawText &text)
    {
        const qsizetype length = text.end - text.begin;
        if (!text.escaped)
            return text.nonAscii ? QString::fromUtf8(text.begin, length)
                                 : QString::fromLatin1(text.begin, length);
        QString decoded;
        // Half of a surrogate pair is refused, in the other reader's words.
        if (!DecodeJsonText(text.begin, text.end, decoded) || FirstHalfSurrogate(decoded) >= 0)
            GiveUp();
        return decoded;
    }

    QString Text() { return Decode(ScanText()); }

    // A choice's name, as written: no escapes.
    int Choice(const TField &field)
    {
        const TRawText text = ScanText();
        if (text.escaped || text.nonAscii)
            GiveUp();
        if (const std::optional<int> choice =
                ChoiceNamed(field, QLatin1String(text.begin, text.end - text.begin)))
            return *choice;
        GiveUp();
    }

    // Keys mostly share a few fonts: the same name read again is the same text, made once.
    QString SharedText()
    {
        const TRawText text = ScanText();
        const std::string_view raw(text.begin, size_t(text.end - text.begin));
        if (!FSharedValid || raw != FSharedRaw) {
            FShared = Decode(text);
            FSharedRaw = raw;
            FSharedValid = true;
        }
        return FShared;
    }

    const char *P;
    const char *const End;
    std::string_view FSharedRaw;
    QString FShared;
    bool FSharedValid = false;
};

} // namespace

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
