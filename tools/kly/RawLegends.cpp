#include "RawLegends.h"

#include "SysUtils.h"

#include <gumbo.h>

#include <QRegularExpression>

#include <algorithm>

namespace RawLegends {

const char *const PlaceNames[PlaceCount] = {
    "top left",    "top centre",    "top right",    "centre left", "centre",       "centre right",
    "bottom left", "bottom centre", "bottom right", "front left",  "front centre", "front right"};

const int LinePlaces[AlignmentCount][LineCount] = {
    {0, 6, 2, 8, 9, 11, 3, 5, 1, 4, 7, 10},        {1, 7, -1, -1, 9, 11, 4, -1, -1, -1, -1, 10},
    {3, -1, 5, -1, 9, 11, -1, -1, 4, -1, -1, 10},  {4, -1, -1, -1, 9, 11, -1, -1, -1, -1, -1, 10},
    {0, 6, 2, 8, 10, -1, 3, 5, 1, 4, 7, -1},       {1, 7, -1, -1, 10, -1, 4, -1, -1, -1, -1, -1},
    {3, -1, 5, -1, 10, -1, -1, -1, 4, -1, -1, -1}, {4, -1, -1, -1, 10, -1, -1, -1, -1, -1, -1, -1},
};

// The layout editor's defaults for the key and legend colours.
const QString DefaultKeyColor = QStringLiteral("#cccccc");
const QString DefaultLegendColor = QStringLiteral("#000000");

const QString SymbolFace = QString::fromLatin1(SymbolFontName);

struct SpecialName
{
    const char *Name;
    TKeyType Type;
};
// Names are compared lower-case with runs of spaces made one.
const SpecialName SpecialNames[] = {
    {"shift", ktShift},
    {"\u21e7", ktShift},
    {"caps lock", ktCapsLock},
    {"capslock", ktCapsLock},
    {"caps", ktCapsLock},
    {"\u21ea", ktCapsLock},
    {"esc", ktEscape},
    {"escape", ktEscape},
    {"alt gr", ktAltGr},
    {"altgr", ktAltGr},
    {"enter", ktEnter},
    {"return", ktEnter},
    {"\u21b5", ktEnter},
    {"\u23ce", ktEnter},
    {"tab", ktTabulator},
    {"tabulator", ktTabulator},
    {"\u21e5", ktTabulator},
    {"\u21b9", ktTabulator},
    {"backspace", ktBackspace},
    {"back space", ktBackspace},
    {"bksp", ktBackspace},
    {"\u232b", ktBackspace},
    {"insert", ktInsert},
    {"ins", ktInsert},
    {"delete", ktDelete},
    {"del", ktDelete},
    {"home", ktHome},
    {"end", ktEnd},
    {"pgup", ktPageUp},
    {"pg up", ktPageUp},
    {"page up", ktPageUp},
    {"pageup", ktPageUp},
    {"pgdn", ktPageDown},
    {"pg dn", ktPageDown},
    {"pgdown", ktPageDown},
    {"page down", ktPageDown},
    {"pagedown", ktPageDown},
    {"\u2190", ktLeft},
    {"left", ktLeft},
    {"\u2191", ktUp},
    {"up", ktUp},
    {"\u2192", ktRight},
    {"right", ktRight},
    {"\u2193", ktDown},
    {"down", ktDown},
};

// The legend each special key is written with; for the symbol keys, what the layout editor
// shows in place of the symbol font's code.
const char *const DefaultNames[KeyTypeCount] = {
    "",     "Shift", "Caps Lock", "Esc",  "Alt Gr", "Enter",  "Tab",    "Backspace", "Ins", "Del",
    "Home", "End",   "PgUp",      "PgDn", "\u2190", "\u2192", "\u2191", "\u2193",    "F1"};

const char *const LevelNames[KeyLevelCount] = {"Normal", "Shift", "Alt Gr"};

QString Normalized(const QString &text)
{
    return text.simplified().toLower();
}

// The key type a legend names, or ktNormal when it names none.
TKeyType SpecialType(const QString &legend)
{
    const QString name = Normalized(legend);
    static const QRegularExpression function(QStringLiteral("^f([1-9]|1[0-2])$"));
    if (function.match(name).hasMatch())
        return ktFunction;
    for (const SpecialName &s : SpecialNames)
        if (name == QString::fromUtf8(s.Name))
            return s.Type;
    return ktNormal;
}

bool OneCharacter(const QString &text)
{
    return text.size() == 1 || (text.size() == 2 && text.at(0).isHighSurrogate());
}

// Whether a legend is what its key types: one character that names no key of its own.
bool Typable(const QString &legend)
{
    return OneCharacter(legend) && SpecialType(legend) == ktNormal;
}

bool IsLetter(const QString &legend)
{
    if (!OneCharacter(legend))
        return false;
    const QString lower = legend.toLower(), upper = legend.toUpper();
    return lower != upper && OneCharacter(lower) && OneCharacter(upper);
}

QString Quoted(const QString &text)
{
    // A NUL would end the message where it is printed.
    return QLatin1Char('\'') + QString(text).replace(QChar(0), QLatin1String("\\u0000")) +
           QLatin1Char('\'');
}

// A text that a warning repeats for key after key, cut short where it is longer than any sound one.
QString Cut(const QString &text)
{
    constexpr qsizetype Longest = 40;
    return text.size() <= Longest ? text : text.left(Longest) + QStringLiteral("...");
}

// ---- HTML in legends ----

void CollectText(const GumboNode *node, QString &text, QStringList &markup)
{
    switch (node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA:
        text += QString::fromUtf8(node->v.text.text);
        return;
    case GUMBO_NODE_COMMENT:
        markup << QStringLiteral("<!-- -->");
        return;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
        const GumboElement &element = node->v.element;
        // A browser never shows what these hold: they are left out, content and all.
        if (node->type == GUMBO_NODE_TEMPLATE || element.tag == GUMBO_TAG_SCRIPT ||
            element.tag == GUMBO_TAG_STYLE || element.tag == GUMBO_TAG_TITLE ||
            element.tag == GUMBO_TAG_NOSCRIPT || element.tag == GUMBO_TAG_TEMPLATE) {
            const QString tag =
                QStringLiteral("<%1>").arg(QString::fromUtf8(gumbo_normalized_tagname(
                    node->type == GUMBO_NODE_TEMPLATE ? GUMBO_TAG_TEMPLATE : element.tag)));
            if (!markup.contains(tag))
                markup << tag;
            return;
        }
        if (element.tag == GUMBO_TAG_BR) {
            text += QLatin1Char('\n');
        } else if (element.tag != GUMBO_TAG_HTML && element.tag != GUMBO_TAG_HEAD &&
                   element.tag != GUMBO_TAG_BODY) {
            const char *name =
                element.tag == GUMBO_TAG_UNKNOWN ? nullptr : gumbo_normalized_tagname(element.tag);
            const QString tag =
                QStringLiteral("<%1>").arg(name ? QString::fromUtf8(name) : QStringLiteral("?"));
            if (!markup.contains(tag))
                markup << tag;
        }
        for (unsigned i = 0; i < element.children.length; ++i)
            CollectText(static_cast<const GumboNode *>(element.children.data[i]), text, markup);
        return;
    }
    case GUMBO_NODE_DOCUMENT:
        for (unsigned i = 0; i < node->v.document.children.length; ++i)
            CollectText(static_cast<const GumboNode *>(node->v.document.children.data[i]), text,
                        markup);
        return;
    }
}

// Legends are HTML to the layout editor, which shows them in a browser. They are read as a
// browser reads them (character references of the whole HTML set, white space kept as written
// inside the body), with <br> a line break; other tags are dropped and listed.
DecodedLegend DecodeLegend(const QString &html)
{
    if (!html.contains(QLatin1Char('&')) && !html.contains(QLatin1Char('<')))
        return {html, {}};
    // Starting in the body keeps leading white space, which the document's head would skip.
    const QByteArray source = "<body>" + html.toUtf8();
    GumboOptions options = kGumboDefaultOptions;
    GumboOutput *output =
        gumbo_parse_with_options(&options, source.constData(), size_t(source.size()));
    DecodedLegend decoded;
    CollectText(output->root, decoded.Text, decoded.Markup);
    gumbo_destroy_output(&options, output);
    return decoded;
}

// The legend text that reads back as `text`.
QString EncodeLegend(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"))
        .replace(QLatin1Char('\n'), QLatin1String("<br>"));
}

// ---- legends to a key ----

struct Legend
{
    int Place;
    QString Text;
};

// The top face's nine places as the key is read: the top face, or the front legends standing in
// its bottom row where the top face is blank. Each keeps the place it came from.
struct Face
{
    std::array<Legend, BottomRight + 1> At;

    const QString &operator[](int place) const { return At[size_t(place)].Text; }
    std::vector<Legend> NonEmpty(std::initializer_list<int> places) const
    {
        std::vector<Legend> result;
        for (int place : places)
            if (!At[size_t(place)].Text.isEmpty())
                result.push_back(At[size_t(place)]);
        return result;
    }
};

Face FaceOf(const Legends &legends, QStringList &leftOut)
{
    Face face;
    const bool topBlank = std::all_of(legends.begin(), legends.begin() + FrontLeft,
                                      [](const QString &l) { return l.isEmpty(); });
    for (int place = TopLeft; place <= BottomRight; ++place)
        face.At[size_t(place)] = {place, legends[size_t(place)]};
    for (int front = FrontLeft; front <= FrontRight; ++front) {
        if (legends[size_t(front)].isEmpty())
            continue;
        if (topBlank)
            face.At[size_t(front - FrontLeft + BottomLeft)] = {front, legends[size_t(front)]};
        else
            leftOut << QStringLiteral("the legend %1 at the %2")
                           .arg(Quoted(legends[size_t(front)]), QLatin1String(PlaceNames[front]));
    }
    return face;
}

// A key that names a key of its own ("Shift", "⇧" over "Shift", "F5"): its type, or ktNormal.
TKeyType NamedType(const std::vector<Legend> &face)
{
    if (face.empty())
        return ktNormal;
    QStringList texts;
    for (const Legend &legend : face)
        texts << legend.Text;
    const TKeyType whole = SpecialType(texts.join(QLatin1Char(' ')));
    if (whole != ktNormal)
        return whole;
    const TKeyType first = SpecialType(face.front().Text);
    for (const Legend &legend : face)
        if (SpecialType(legend.Text) != first)
            return ktNormal;
    return first;
}

void ReadNamedKey(TKeyType type, const std::vector<Legend> &face, LegendKey &key)
{
    QStringList texts;
    for (const Legend &legend : face)
        texts << legend.Text;
    const QString joined = texts.join(QLatin1Char(' '));
    key.Type = type;
    const TSymbolKey *symbol = SymbolKeyOfType(type);
    key.SetLevel(klNormal, symbol ? QString(QChar(symbol->Code)) : joined,
                 type == ktFunction ? joined.simplified().toUpper() : QString(),
                 face.front().Place);
    key.SymbolFont = symbol != nullptr;
}

// Blank keys this wide or wider are taken for the space bar.
constexpr double SpaceBarWidth = 3;

bool ReadSpaceBar(const std::vector<Legend> &face, double width, LegendKey &key)
{
    QStringList texts;
    for (const Legend &legend : face)
        texts << legend.Text;
    const QString joined = texts.join(QLatin1Char(' ')), name = Normalized(joined);
    const bool named = name == QLatin1String("space") || name == QLatin1String("space bar") ||
                       name == QLatin1String("spacebar");
    if (!(face.empty() && width >= SpaceBarWidth) && !named)
        return false;
    // A space bar types its space at Shift as well, as this keyboard's own layouts have it.
    const QString space = QStringLiteral(" ");
    if (named)
        key.SetLevel(klNormal, joined, space, face.front().Place);
    else
        key.Values[klNormal] = space;
    key.Values[klShift] = space;
    return true;
}

// The left and centre columns give Normal and Shift, the bottom right legend Alt Gr.
void ReadTypingKey(const Face &face, LegendKey &key)
{
    const std::vector<Legend> main =
        face.NonEmpty({TopLeft, TopCenter, CenterLeft, Center, BottomLeft, BottomCenter});
    const bool allTypable =
        std::all_of(main.cbegin(), main.cend(), [](const Legend &l) { return Typable(l.Text); });
    if (main.size() == 1 && IsLetter(main[0].Text) && main[0].Text == main[0].Text.toUpper()) {
        // Legends show letters in capitals; a small letter is taken as that letter alone.
        const QString lower = main[0].Text.toLower();
        key.SetLevel(klNormal, lower, lower, main[0].Place);
        key.SetLevel(klShift, main[0].Text, main[0].Text, main[0].Place);
    } else if (main.size() == 1 && allTypable) {
        key.SetLevel(klNormal, main[0].Text, main[0].Text, main[0].Place);
    } else if (main.size() == 2 && allTypable) {
        key.SetLevel(klShift, main[0].Text, main[0].Text, main[0].Place);
        key.SetLevel(klNormal, main[1].Text, main[1].Text, main[1].Place);
    } else if (main.size() == 2 && (Typable(main[0].Text) || Typable(main[1].Text))) {
        // Letters over a digit, as on a phone: the character is typed at both levels, the name
        // is shown at Shift.
        const Legend &typed = Typable(main[1].Text) ? main[1] : main[0];
        const Legend &name = Typable(main[1].Text) ? main[0] : main[1];
        key.SetLevel(klNormal, typed.Text, typed.Text, typed.Place);
        key.SetLevel(klShift, name.Text, typed.Text, name.Place);
    } else if (!main.empty()) {
        QStringList texts;
        for (const Legend &legend : main)
            texts << legend.Text;
        key.SetLevel(klNormal, texts.join(QLatin1Char(' ')), QString(), main[0].Place);
        key.Notes << QStringLiteral("%1 is no character this keyboard types; it keeps the caption "
                                    "and has no value")
                         .arg(Quoted(key.Captions[klNormal]));
    }
    const Legend &altGr = face.At[BottomRight];
    if (!altGr.Text.isEmpty() && !main.empty() && Typable(altGr.Text))
        key.SetLevel(klAltGr, altGr.Text, altGr.Text, altGr.Place);
    for (const Legend &legend : face.NonEmpty({TopRight, CenterRight, BottomRight}))
        if (legend.Place != key.Places[klAltGr])
            key.LeftOut << QStringLiteral("the legend %1 at the %2")
                               .arg(Quoted(legend.Text), QLatin1String(PlaceNames[legend.Place]));
    if (main.empty())
        key.Notes << QStringLiteral(
            "has no legend on the left or in the centre, so it types nothing");
}

LegendKey KeyFromLegends(const Legends &legends, double width)
{
    LegendKey key;
    const Face face = FaceOf(legends, key.LeftOut);
    const std::vector<Legend> all =
        face.NonEmpty({TopLeft, TopCenter, TopRight, CenterLeft, Center, CenterRight, BottomLeft,
                       BottomCenter, BottomRight});
    if (const TKeyType type = NamedType(all); type != ktNormal) {
        ReadNamedKey(type, all, key);
    } else if (!ReadSpaceBar(all, width, key)) {
        if (all.empty())
            key.Notes << QStringLiteral("has no legend, so it types nothing");
        else
            ReadTypingKey(face, key);
    }
    return key;
}

} // namespace RawLegends
