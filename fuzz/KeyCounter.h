#pragma once

// What the fuzz targets check a loaded layout against: the number of keys its bytes list.

#include <QByteArray>

// Counts the entries of the top-level object's last "keys" member, or -1 when there is none or
// it is no list. A JSON scanner apart from the one the reader uses: it only follows strings and
// nesting, which is all a count needs once the reader found the text to be JSON.
class TKeyCounter
{
public:
    explicit TKeyCounter(const QByteArray &bytes) : FText(bytes) {}

    int Count()
    {
        int result = -1;
        // A byte-order mark may come first, as the reader allows.
        if (FText.startsWith("\xEF\xBB\xBF"))
            FAt = 3;
        Space();
        if (!Take('{'))
            return -1;
        for (;;) {
            Space();
            if (Peek() != '"')
                return result;
            const QByteArray name = String();
            Space();
            if (!Take(':'))
                return result;
            Space();
            if (name == "keys" && Peek() == '[') {
                result = Entries();
            } else {
                if (name == "keys")
                    result = -1;
                Skip();
            }
            Space();
            if (!Take(','))
                return result;
        }
    }

private:
    char Peek() const { return FAt < FText.size() ? FText.at(FAt) : '\0'; }
    bool Take(char c)
    {
        if (Peek() != c)
            return false;
        ++FAt;
        return true;
    }
    void Space()
    {
        while (FAt < FText.size() &&
               (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r'))
            ++FAt;
    }
    // A string's text, with the escapes a member name may use for plain letters undone.
    QByteArray String()
    {
        QByteArray text;
        ++FAt;
        while (FAt < FText.size() && Peek() != '"') {
            char c = FText.at(FAt++);
            if (c == '\\' && FAt < FText.size()) {
                c = FText.at(FAt++);
                if (c == 'u' && FAt + 4 <= FText.size()) {
                    const uint code = FText.mid(FAt, 4).toUInt(nullptr, 16);
                    FAt += 4;
                    c = code < 0x80 ? char(code) : '?';
                }
            }
            text += c;
        }
        ++FAt;
        return text;
    }
    // Steps over one value of any kind, up to the comma or bracket after it.
    void Skip()
    {
        int depth = 0;
        while (FAt < FText.size()) {
            const char c = FText.at(FAt);
            if (c == '"') {
                String();
                if (depth == 0)
                    return;
                continue;
            }
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (depth == 0)
                    return;
                if (--depth == 0) {
                    ++FAt;
                    return;
                }
            } else if (depth == 0 && c == ',') {
                return;
            }
            ++FAt;
        }
    }
    int Entries()
    {
        ++FAt;
        Space();
        if (Take(']'))
            return 0;
        int count = 0;
        for (;;) {
            Skip();
            ++count;
            Space();
            if (!Take(',')) {
                Take(']');
                return count;
            }
            Space();
        }
    }

    const QByteArray &FText;
    qsizetype FAt = 0;
};
