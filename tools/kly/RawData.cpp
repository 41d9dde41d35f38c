/*
 * Converts the layout editor's raw data, a loosely written JSON list of rows, into keys and back.
 * On import the text has its bare names quoted and is parsed, then one RowReader walks the rows
 * with a cursor that property objects move and resize, and a legend text drops a key there. On
 * export the keys are sorted into rows and written as differences from the same kind of cursor.
 * Both directions share KeyFromLegends: import builds the key from it, export runs it on the
 * legends just chosen to see what would be lost. Input that cannot be used raises Exception, while
 * smaller losses are gathered as warnings in the result.
 */
#include "RawData.h"

#include "SysUtils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

// Legend places on a key, as the layout editor lays them out: a 3x3 grid on the top face, then
// three on the front.
enum Place
{
    // The order matters: the values index PlaceNames, are the numbers stored in LinePlaces, and
    // let KeyFromLegends walk the top face as the range TopLeft to BottomRight.
    TopLeft,
    TopCenter,
    TopRight,
    CenterLeft,
    Center,
    CenterRight,
    BottomLeft,
    BottomCenter,
    BottomRight,
    FrontLeft,
    FrontCenter,
    FrontRight,
    PlaceCount
};
using Legends = std::array<QString, PlaceCount>;

// Indexed by Place, for the warning about a legend that is not used.
const char *const PlaceNames[PlaceCount] = {
    "top left",    "top centre",    "top right",    "centre left", "centre",       "centre right",
    "bottom left", "bottom centre", "bottom right", "front left",  "front centre", "front right"};

// Where the n-th line of a legend text goes, for each alignment flag `a` (bit 0 centres
// horizontally, bit 1 vertically, bit 2 centres the front legends). -1: the line is not shown.
constexpr int AlignmentCount = 8;
constexpr int LineCount = 12;
const int LinePlaces[AlignmentCount][LineCount] = {
    {0, 6, 2, 8, 9, 11, 3, 5, 1, 4, 7, 10},        {1, 7, -1, -1, 9, 11, 4, -1, -1, -1, -1, 10},
    {3, -1, 5, -1, 9, 11, -1, -1, 4, -1, -1, 10},  {4, -1, -1, -1, 9, 11, -1, -1, -1, -1, -1, 10},
    {0, 6, 2, 8, 10, -1, 3, 5, 1, 4, 7, -1},       {1, 7, -1, -1, 10, -1, 4, -1, -1, -1, -1, -1},
    {3, -1, 5, -1, 10, -1, -1, -1, 4, -1, -1, -1}, {4, -1, -1, -1, 10, -1, -1, -1, -1, -1, -1, -1},
};
// RawDataFromKeys writes no "a" property and lays out its lines for this alignment, so a change
// here must be matched by the order of lines there.
constexpr int DefaultAlignment = 4;

// The symbol font's codes for the keys that show an arrow, as the key properties dialog sets them.
const QString SymbolFace = QStringLiteral("Wingdings");
struct Symbol
{
    TKeyType type;
    char16_t code;
    const char *legend; // what the layout editor shows for it
};
// Used in both directions: import replaces the name by the code and sets the symbol font, export
// turns the code back into the legend. A legend here should also be in SpecialNames under the same
// type, or export would fall back to DefaultNames with a warning.
const Symbol Symbols[] = {
    {ktEnter, 0xC3, "Enter"}, {ktPageUp, 0xF1, "PgUp"}, {ktPageDown, 0xF2, "PgDn"},
    {ktLeft, 0xDF, "\u2190"}, {ktUp, 0xE1, "\u2191"},   {ktRight, 0xE0, "\u2192"},
    {ktDown, 0xE2, "\u2193"},
};

// Gives nullptr for the types that are captioned with their name instead of a symbol.
const Symbol *SymbolFor(TKeyType type)
{
    for (const Symbol &s : Symbols)
        if (s.type == type)
            return &s;
    return nullptr;
}

struct SpecialName
{
    // UTF-8, and written in lower case with single spaces, since it is compared with normalized
    // text as it stands; an entry with a capital could not match.
    const char *name;
    TKeyType type;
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

// Indexed by TKeyType, so it must follow that enum's order. Export writes these when a caption
// does not name its key's type, which works because SpecialType maps the names back to the same
// type. The empty first entry belongs to ktNormal, which does not use the table.
const char *const DefaultNames[KeyTypeCount] = {
    "",     "Shift", "Caps Lock", "Esc",  "Alt Gr", "Enter",  "Tab",    "Backspace", "Ins", "Del",
    "Home", "End",   "PgUp",      "PgDn", "\u2190", "\u2192", "\u2191", "\u2193",    "F1"};

// Also trims the ends and treats tabs and line breaks as spaces: "  Caps   Lock " becomes "caps
// lock".
QString Normalized(const QString &text)
{
    return text.simplified().toLower();
}

// The key type a legend names, or ktNormal when it names none.
TKeyType SpecialType(const QString &legend)
{
    const QString name = Normalized(legend);
    // Matches f1 to f12 and nothing else, so "f13" and "f01" are ordinary legends. Compiled once
    // and kept, as this runs for many legends.
    static const QRegularExpression function(QStringLiteral("^f([1-9]|1[0-2])$"));
    if (function.match(name).hasMatch())
        return ktFunction;
    for (const SpecialName &s : SpecialNames)
        if (name == QString::fromUtf8(s.name))
            return s.type;
    return ktNormal;
}

bool OneCharacter(const QString &text)
{
    // QString counts UTF-16 units, so a character beyond U+FFFF has size 2 and starts with a high
    // surrogate. Empty text is not one character.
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
    // A letter must change with case and stay one character in both cases. "1" fails because its
    // two cases are equal, "ß" because its capital form is "SS". Callers can therefore split a
    // letter into a Normal and a Shift value.
    const QString lower = legend.toLower(), upper = legend.toUpper();
    return lower != upper && OneCharacter(lower) && OneCharacter(upper);
}

// Legends are HTML in the layout editor; the few entities that stand for a character are decoded.
QString DecodeEntities(const QString &text)
{
    // Most legends hold no entity, so they skip the pattern search.
    if (!text.contains(QLatin1Char('&')))
        return text;
    // The closing semicolon is required, so a lone "&" or "&amp" without one stays as written. The
    // digit limits keep the number within what toUInt can hold.
    static const QRegularExpression entity(QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|"
                                                          "[a-zA-Z]+);"));
    static const std::pair<const char *, char32_t> named[] = {
        {"amp", U'&'},       {"lt", U'<'},        {"gt", U'>'},        {"quot", U'"'},
        {"apos", U'\''},     {"nbsp", U'\u00a0'}, {"larr", U'\u2190'}, {"uarr", U'\u2191'},
        {"rarr", U'\u2192'}, {"darr", U'\u2193'}, {"crarr", U'\u21b5'}};
    QString result;
    qsizetype last = 0;
    for (auto it = entity.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString body = match.captured(1);
        char32_t code = 0;
        if (body.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const bool hex = body.size() > 1 && (body.at(1) == 'x' || body.at(1) == 'X');
            const uint value = body.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
            // Zero, surrogates and numbers beyond the Unicode range are refused. The code then
            // stays 0, which below means that the entity is left as text.
            if (ok && value > 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF))
                code = value;
        } else {
            // Names are compared with their case, so "&AMP;" is not decoded.
            for (const auto &[name, c] : named)
                if (body == QLatin1String(name))
                    code = c;
        }
        // `last` is not moved here, so the undecoded entity is copied along with the plain text
        // around it, either at the next match or by the final return.
        if (!code)
            continue;
        // Decoded text goes to `result` and is not searched again: "&amp;lt;" gives "&lt;" and not
        // "<". This is what makes it undo EncodeEntities.
        result += text.mid(last, match.capturedStart() - last);
        result += QString::fromUcs4(&code, 1);
        last = match.capturedEnd();
    }
    return result + text.mid(last);
}

QString EncodeEntities(QString text)
{
    // The ampersand must come first. Replaced last, it would also hit the "&" of "&lt;" and turn
    // it into "&amp;lt;".
    return text.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"));
}

// What a key's legends make of it here: its type, and a caption and value per level.
struct LegendKey
{
    TKeyType type = ktNormal;
    // Captions and values are indexed by TKeyLevel. An empty value at Shift or Alt Gr counts as
    // the Normal value when export compares what a key types.
    std::array<QString, KeyLevelCount> captions;
    std::array<QString, KeyLevelCount> values;
    // Asks AddKey to set the symbol font, without which the caption's code would show as some
    // other character.
    bool symbolFont = false;
};

// Blank keys this wide or wider are taken for the space bar.
constexpr double SpaceBarWidth = 3;

// Tries the readings from the most specific down: a named special key, a blank key, the space bar
// by name, then characters spread over the levels. The first that fits wins, so the order decides.
// Remarks go to `notes` without naming the key; AddKey turns them into warnings with a position,
// while RawDataFromKeys discards them.
LegendKey KeyFromLegends(const Legends &legends, double width, QStringList &notes)
{
    LegendKey key;
    QStringList face;
    // Stops before the front legends, so these take no part in what the key becomes and cause no
    // note.
    for (int place = TopLeft; place <= BottomRight; ++place)
        if (!legends[place].isEmpty())
            face << legends[place];
    const QString joined = face.join(QLatin1Char(' '));

    // Joining first lets a name split over two lines count as one: "Caps" above "Lock" is read as
    // "Caps Lock".
    TKeyType special = SpecialType(joined);
    if (special == ktNormal && !face.isEmpty()) {
        // A symbol beside the name ("⇧" over "Shift") names the key too.
        special = SpecialType(face.first());
        // All legends must name the same type. "Home" over "7" starts as ktHome, meets "7", which
        // names nothing, and ends as ktNormal. Once reset, it cannot become special again.
        for (const QString &legend : face)
            if (SpecialType(legend) != special)
                special = ktNormal;
    }
    if (special != ktNormal) {
        key.type = special;
        if (const Symbol *symbol = SymbolFor(special)) {
            key.captions[klNormal] = QString(QChar(symbol->code));
            key.symbolFont = true;
        } else {
            key.captions[klNormal] = joined;
        }
        // A function key's value tells which one it is, so "f5" gives the value "F5" while the
        // caption stays as written. Export relies on this value when the caption does not name the
        // key.
        if (special == ktFunction)
            key.values[klNormal] = joined.simplified().toUpper();
        return key;
    }

    QStringList main; // left and centre columns, top to bottom
    // The list is in reading order, so of two legends the upper one comes first. The code below
    // depends on that to tell Shift from Normal.
    for (int place : {TopLeft, TopCenter, CenterLeft, Center, BottomLeft, BottomCenter})
        if (!legends[place].isEmpty())
            main << legends[place];
    // With `typed` false the level gets a caption but no value.
    auto setLevel = [&key](TKeyLevel level, const QString &text, bool typed) {
        key.captions[level] = text;
        if (typed)
            key.values[level] = text;
    };

    if (main.isEmpty() && legends[TopRight].isEmpty() && legends[CenterRight].isEmpty() &&
        legends[BottomRight].isEmpty()) {
        // An empty face is judged by its width alone: at 3 units or more it types a space, at 2.75
        // it types nothing and leaves a note. Front legends do not prevent this.
        if (width >= SpaceBarWidth || Normalized(joined) == QLatin1String("space"))
            key.values[klNormal] = QStringLiteral(" ");
        else
            notes << QStringLiteral("has no legend, so it types nothing");
        return key;
    }
    // Looks at the joined face, so "Space" above "Bar" matches too. It has to precede the branches
    // below, which would treat the word as a caption without a value.
    if (Normalized(joined) == QLatin1String("space") ||
        Normalized(joined) == QLatin1String("space bar") ||
        Normalized(joined) == QLatin1String("spacebar")) {
        key.captions[klNormal] = joined;
        key.values[klNormal] = QStringLiteral(" ");
        return key;
    }
    const bool allTypable =
        std::all_of(main.cbegin(), main.cend(), [](const QString &l) { return Typable(l); });
    // Legends show letters in capitals; a small letter is taken as that letter alone.
    if (main.size() == 1 && IsLetter(main.first()) && main.first() == main.first().toUpper()) {
        // A legend "Q" gives "q" at Normal and "Q" at Shift. A single "q" fails the capital test
        // and takes the next branch, with a value at Normal only.
        setLevel(klNormal, main.first().toLower(), true);
        setLevel(klShift, main.first().toUpper(), true);
    } else if (main.size() == 1 && allTypable) {
        setLevel(klNormal, main.first(), true);
    } else if (main.size() == 2 && allTypable) {
        // The upper legend belongs to Shift: "!" over "1" types "1", and "!" with Shift.
        setLevel(klShift, main.at(0), true);
        setLevel(klNormal, main.at(1), true);
    } else if (main.size() == 2 && (Typable(main.at(0)) || Typable(main.at(1)))) {
        // Letters over a digit, as on a phone: the character is typed, the name is shown at
        // Shift, where the key types its character still.
        const int typed = Typable(main.at(1)) ? 1 : 0;
        // Exactly one of the two is typable here, since the branch above took the case of both.
        // "ABC" over "2" gives the value "2" with "ABC" as the Shift caption.
        setLevel(klNormal, main.at(typed), true);
        setLevel(klShift, main.at(1 - typed), false);
    } else if (!main.isEmpty()) {
        // What remains is a word such as "Ctrl", two words, or three or more legends. They become
        // one caption joined by spaces.
        setLevel(klNormal, main.join(QLatin1Char(' ')), false);
        notes << QStringLiteral("'%1' is no character this keyboard types; it keeps the caption "
                                "and has no value")
                     .arg(key.captions[klNormal]);
    }
    const QString &altGr = legends[BottomRight];
    // The bottom right legend becomes Alt Gr only beside a legend on the left or in the centre,
    // and only if it is one character. Otherwise the loop below reports it as unused.
    if (!altGr.isEmpty() && !main.isEmpty() && Typable(altGr))
        setLevel(klAltGr, altGr, true);
    for (int place : {TopRight, CenterRight, BottomRight})
        if (!legends[place].isEmpty() && (place != BottomRight || key.captions[klAltGr].isEmpty()))
            notes << QStringLiteral("the legend '%1' at the %2 is not used")
                         .arg(legends[place], QLatin1String(PlaceNames[place]));
    // Reached when the right column alone has legends; a face with none at all has returned above.
    if (main.isEmpty())
        notes << QStringLiteral("has no legend on the left or in the centre, so it types nothing");
    return key;
}

QString Number(double value)
{
    // Ten digits hide the noise of binary fractions, so a sum like 0.1 + 0.2 is shown as 0.3.
    return QString::number(value, 'g', 10);
}

// Where a JSON parse failed, in the text as the person wrote it.
QString LineAndColumn(const QByteArray &original, qsizetype offset)
{
    // The offset comes from a parser that saw a changed text, so after correction it may fall
    // outside the original; clamping keeps the position within it.
    offset = std::clamp<qsizetype>(offset, 0, original.size());
    const QByteArray before = original.left(offset);
    const qsizetype line = before.count('\n') + 1;
    // Decoding before counting makes the column count characters rather than bytes: an "é" before
    // the error takes two bytes but one column. On the first line lastIndexOf gives -1, so the
    // count starts at byte 0.
    const qsizetype column = QString::fromUtf8(before.mid(before.lastIndexOf('\n') + 1)).size() + 1;
    return QStringLiteral("line %1, column %2").arg(line).arg(column);
}

// `text` is what gets parsed and `original` what the person wrote; `originalShift` is the number
// of bytes the caller put in front. `where` is set only on failure.
QJsonDocument ParseRelaxed(const QByteArray &text, const QByteArray &original,
                           qsizetype originalShift, QJsonParseError::ParseError *errorKind,
                           QString *where)
{
    std::vector<qsizetype> inserted;
    const QByteArray strict = QuoteBareNames(text, &inserted);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(strict, &error);
    *errorKind = error.error;
    if (error.error != QJsonParseError::NoError) {
        // Counts the quotes inserted before the error, which must come off its offset. `[{x:1,}]`
        // becomes `[{"x":1,}]` with quotes inserted at 2 and 4, so offset 8 in the quoted text is
        // offset 6 in the original. The binary search needs `inserted` in ascending order.
        const qsizetype quotes =
            std::lower_bound(inserted.begin(), inserted.end(), qsizetype(error.offset)) -
            inserted.begin();
        *where = LineAndColumn(original, error.offset - quotes - originalShift) +
                 QStringLiteral(": ") + error.errorString();
    }
    return document;
}

// A single row holds texts and objects only; a list of rows holds lists.
bool HoldsRows(const QJsonDocument &document)
{
    if (!document.isArray())
        return false;
    const QJsonArray array = document.array();
    // An empty list gives false too. ParseRows then wraps it as a single empty row, and the import
    // ends with the complaint that there are no keys.
    return std::any_of(array.begin(), array.end(), [](const QJsonValue &v) { return v.isArray(); });
}

// The whole list of rows. The layout editor's own raw data view leaves out the outer brackets, and
// a single row may come alone, so those are tried as well.
QJsonArray ParseRows(const QByteArray &bytes)
{
    if (FirstInvalidUtf8(bytes) >= 0)
        throw Exception(
            QStringLiteral("the file is not UTF-8 text (at byte %1)").arg(FirstInvalidUtf8(bytes)));
    QJsonParseError::ParseError kind{};
    QString where;
    // The first attempt takes the text as it is, so an error within it is reported at its own
    // place.
    const QJsonDocument document = ParseRelaxed(bytes, bytes, 0, &kind, &where);
    if (kind == QJsonParseError::NoError && HoldsRows(document))
        return document.array();
    if (kind == QJsonParseError::NoError && document.isObject())
        throw Exception(
            QStringLiteral("not raw data: the file holds one object, not a list of rows%1")
                .arg(document.object().value(QLatin1String("format")).toString() ==
                             QLatin1String(KlyFormatTag)
                         ? QStringLiteral(" (it is a layout file; 'kly export' writes its raw "
                                          "data)")
                         : QString()));
    QJsonParseError::ParseError wrappedKind{};
    QString wrappedWhere;
    // Adding brackets turns `["Q"],["W"]` into two rows and `["Q","W"]` into a list with one row.
    // The 1 is the added opening bracket, taken off again in error positions.
    const QJsonDocument wrapped =
        ParseRelaxed("[" + bytes + "\n]", bytes, 1, &wrappedKind, &wrappedWhere);
    if (wrappedKind == QJsonParseError::NoError && wrapped.isArray())
        return wrapped.array();
    // If the first value parsed well and the trouble came after it, the first attempt merely says
    // that more text follows. The wrapped attempt read on, so its message points at the real
    // error.
    if (kind == QJsonParseError::NoError || kind == QJsonParseError::GarbageAtEnd)
        where = wrappedWhere;
    throw Exception(QStringLiteral("not raw data: %1").arg(where));
}

// The layout editor's cursor and the properties that carry over from key to key.
struct Cursor
{
    // Top left corner of the next key, in key units. The sizes, second rectangle and decal flag
    // below last for one key and are reset by AddKey; rx, ry and align stay until changed.
    double x = 0, y = 0;
    double w = 1, h = 1, x2 = 0, y2 = 0;
    double w2 = 0, h2 = 0; // 0: the same as w and h
    double rx = 0, ry = 0;
    int align = DefaultAlignment;
    bool decal = false;
};

// One reader must serve all rows in order, because the cursor's height, origin and alignment carry
// over from row to row. It keeps a reference to the result, which has to outlive it.
class RowReader
{
public:
    RowReader(TRawImport &result) : FResult(result) {}

    void ReadRow(const QJsonArray &row, int rowNumber);

private:
    [[noreturn]] void Fail(const QString &what) const
    {
        throw Exception(Where() + QStringLiteral(": ") + what);
    }
    // Counts from 1. Decals count as keys, but a metadata entry does not count as a row.
    QString Where() const { return QStringLiteral("row %1, key %2").arg(FRow).arg(FKey); }
    void Warn(const QString &what) { FResult.Warnings << Where() + QStringLiteral(": ") + what; }

    double Read(const QJsonObject &props, const char *name, double low, double high) const;
    void ApplyProperties(const QJsonObject &props);
    void AddKey(const QString &text);
    std::int32_t ToUnits(double keyUnits, const QString &what, qint64 low, qint64 high);

    TRawImport &FResult;
    Cursor FCursor;
    int FRow = 0;
    int FKey = 0;
};

double RowReader::Read(const QJsonObject &props, const char *name, double low, double high) const
{
    const QJsonValue value = props.value(QLatin1String(name));
    if (!value.isDouble())
        Fail(QStringLiteral("'%1' must be a number, not %2")
                 .arg(QLatin1String(name), JsonTypeName(value)));
    const double number = value.toDouble();
    // Written as a negated range test so that a NaN would fail as well. Both bounds are allowed
    // values.
    if (!(number >= low && number <= high))
        Fail(QStringLiteral("'%1' is %2; it must lie between %3 and %4")
                 .arg(QLatin1String(name), Number(number), Number(low), Number(high)));
    return number;
}

// Far beyond any keyboard, yet every cursor sum stays exact enough and fits a layout position.
constexpr double MaxOffset = 1e6;

// Properties are applied in the fixed order below, whatever their order in the object. The origin
// comes before x and y because it resets the cursor that these add to: {x:1, rx:5} puts the next
// key at 6.
void RowReader::ApplyProperties(const QJsonObject &props)
{
    auto has = [&props](const char *name) { return props.contains(QLatin1String(name)); };
    if (has("r")) {
        const double angle = Read(props, "r", -360, 360);
        if (angle != 0)
            Fail(
                QStringLiteral("the keys are rotated by %1 degrees (r); this keyboard's keys stand "
                               "upright, so straighten them in the layout editor and import "
                               "again")
                    .arg(Number(angle)));
    }
    // A rotation origin starts a new cluster of keys there, as in the layout editor.
    if (has("rx")) {
        // Setting either part of the origin moves the cursor to both: with ry at 2, an rx of 5
        // puts it at 5, 2 even if it had reached a lower row.
        FCursor.rx = Read(props, "rx", -MaxOffset, MaxOffset);
        FCursor.x = FCursor.rx;
        FCursor.y = FCursor.ry;
    }
    if (has("ry")) {
        FCursor.ry = Read(props, "ry", -MaxOffset, MaxOffset);
        FCursor.x = FCursor.rx;
        FCursor.y = FCursor.ry;
    }
    if (has("a")) {
        const double align = Read(props, "a", 0, AlignmentCount - 1);
        // AddKey uses the alignment as an index into LinePlaces, so a fraction such as 4.5 is
        // refused instead of being cut off.
        if (align != std::floor(align))
            Fail(QStringLiteral("'a' is %1; alignments are whole numbers 0 to 7")
                     .arg(Number(align)));
        FCursor.align = int(align);
    }
    if (has("x"))
        FCursor.x += Read(props, "x", -MaxOffset, MaxOffset);
    if (has("y"))
        FCursor.y += Read(props, "y", -MaxOffset, MaxOffset);
    // As in the layout editor, a size of 0 leaves the size as it was.
    for (auto [name, size, second] :
         {std::tuple{"w", &FCursor.w, &FCursor.w2}, std::tuple{"h", &FCursor.h, &FCursor.h2}}) {
        if (!has(name))
            continue;
        const QJsonValue value = props.value(QLatin1String(name));
        // Checked ahead of Read, whose range error would not mention layout units. Anything that
        // is not a number passes on to Read, which reports it.
        if (value.isDouble() && value.toDouble() > MaxRawKeySize)
            Fail(QStringLiteral("'%1' is %2 key units; a key is at most %3 units (%4 layout units) "
                                "%5")
                     .arg(QLatin1String(name), Number(value.toDouble()), Number(MaxRawKeySize))
                     .arg(MaxKeySize)
                     .arg(QLatin1String(name[0] == 'w' ? "wide" : "high")));
        // Setting a width or height clears its second one, where 0 stands for "the same".
        // Therefore w2 and h2 are read in a later loop; the other way round, {w:1.5, w2:2} would
        // lose its w2.
        if (const double v = Read(props, name, 0, MaxRawKeySize); v != 0) {
            *size = v;
            *second = 0;
        }
    }
    for (auto [name, field] : {std::pair{"x2", &FCursor.x2}, std::pair{"y2", &FCursor.y2}})
        if (has(name))
            *field = Read(props, name, -MaxOffset, MaxOffset);
    for (auto [name, field] : {std::pair{"w2", &FCursor.w2}, std::pair{"h2", &FCursor.h2}})
        if (has(name))
            *field = Read(props, name, 0, MaxOffset);
    if (has("d")) {
        const QJsonValue decal = props.value(QLatin1String("d"));
        if (!decal.isBool())
            Fail(QStringLiteral("'d' must be true or false, not %1").arg(JsonTypeName(decal)));
        FCursor.decal = decal.toBool();
    }
}

std::int32_t RowReader::ToUnits(double keyUnits, const QString &what, qint64 low, qint64 high)
{
    const double units = keyUnits * UnitsPerRawKey;
    const double rounded = std::round(units);
    // The tolerance absorbs rounding errors from adding up cursor positions, so a warning means
    // that the key really lies off the grid.
    if (std::abs(units - rounded) > 1e-6)
        Warn(QStringLiteral("its %1 %2 is not on the grid of 1/%3 key; rounded to %4")
                 .arg(what, Number(keyUnits))
                 .arg(UnitsPerRawKey)
                 .arg(Number(rounded / UnitsPerRawKey)));
    // The range has to be tested while the value is still a double, since converting one that does
    // not fit into an integer is undefined in C++.
    if (rounded < double(low) || rounded > double(high))
        Fail(QStringLiteral("its %1 %2 lies outside what a layout holds")
                 .arg(what, Number(keyUnits)));
    return std::int32_t(rounded);
}

void RowReader::AddKey(const QString &text)
{
    Cursor &c = FCursor;
    const double w2 = c.w2 == 0 ? c.w : c.w2, h2 = c.h2 == 0 ? c.h : c.h2;
    if (c.decal) {
        Warn(QStringLiteral("is a decal, a label rather than a key; left out"));
    } else {
        // A second rectangle equal to the first and not shifted changes nothing, so it causes no
        // warning.
        if (c.x2 != 0 || c.y2 != 0 || w2 != c.w || h2 != c.h)
            Warn(QStringLiteral("has a second rectangle (x2, y2, w2, h2), as stepped and L-shaped "
                                "keys do; only the first, %1 by %2 units, is kept")
                     .arg(Number(c.w), Number(c.h)));
        Legends legends;
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            // Lines from the 13th on lie beyond the table and are treated like those marked -1:
            // dropped, with a warning unless they are empty.
            const int place = i < LineCount ? LinePlaces[c.align][i] : -1;
            if (place >= 0)
                legends[place] = DecodeEntities(lines.at(i));
            else if (!lines.at(i).isEmpty())
                Warn(QStringLiteral("the legend '%1' (line %2) has no place at alignment %3; "
                                    "left out")
                         .arg(lines.at(i))
                         .arg(i + 1)
                         .arg(c.align));
        }
        constexpr qint64 low = std::numeric_limits<std::int32_t>::min();
        constexpr qint64 high = std::numeric_limits<std::int32_t>::max();
        auto key = std::make_unique<TKey>();
        key->Left = ToUnits(c.x, QStringLiteral("left edge"), low, high);
        key->Top = ToUnits(c.y, QStringLiteral("top edge"), low, high);
        // The size is narrowed to one byte here, so MaxKeySize, the bound given to ToUnits, must
        // not exceed 255.
        key->Width = std::uint8_t(ToUnits(c.w, QStringLiteral("width"), 0, MaxKeySize));
        key->Height = std::uint8_t(ToUnits(c.h, QStringLiteral("height"), 0, MaxKeySize));
        QStringList notes;
        const LegendKey made = KeyFromLegends(legends, c.w, notes);
        for (const QString &note : notes)
            Warn(note);
        key->KeyType = made.type;
        for (int level = 0; level < KeyLevelCount; ++level) {
            key->SetKeyCaption(TKeyLevel(level), made.captions[level]);
            key->SetKeyValue(TKeyLevel(level), made.values[level]);
        }
        if (made.symbolFont)
            key->Font.SetName(SymbolFace);
        FResult.Keys.push_back(std::move(key));
    }
    // Runs for decals too, so a decal still takes up its width and the keys after it keep their
    // places.
    c.x += c.w;
    c.w = c.h = 1;
    c.x2 = c.y2 = c.w2 = c.h2 = 0;
    c.decal = false;
}

void RowReader::ReadRow(const QJsonArray &row, int rowNumber)
{
    FRow = rowNumber;
    FKey = 1;
    for (const QJsonValue &item : row) {
        if (item.isObject()) {
            ApplyProperties(item.toObject());
        } else if (item.isString()) {
            AddKey(item.toString());
            // Counted up after the text, so an error in a property object is reported under the
            // key it precedes.
            ++FKey;
        } else {
            Fail(QStringLiteral("must be a legend text or an object of properties, not %1")
                     .arg(JsonTypeName(item)));
        }
    }
    // A row is one unit high whatever the heights of its keys; taller steps come from "y"
    // properties. RawDataFromKeys counts on the same step.
    FCursor.y += 1;
    FCursor.x = FCursor.rx;
}

} // namespace

// Copies the text and puts quotes around names that stand before a colon: {w:1.5,d:true} becomes
// {"w":1.5,"d":true}. It checks no syntax; the parser does that afterwards. `inserted` may be
// null.
QByteArray QuoteBareNames(const QByteArray &relaxed, std::vector<qsizetype> *inserted)
{
    QByteArray result;
    result.reserve(relaxed.size() + relaxed.size() / 8);
    auto isNameStart = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
    };
    auto isNameChar = [&](char c) { return isNameStart(c) || (c >= '0' && c <= '9'); };
    const qsizetype n = relaxed.size();
    for (qsizetype i = 0; i < n;) {
        const char c = relaxed.at(i);
        if (c == '"') {
            const qsizetype start = i++;
            // A backslash skips the character after it, so an escaped quote does not end the
            // string. Text inside strings is thus copied unchanged, even where it looks like a
            // name and a colon.
            while (i < n && relaxed.at(i) != '"')
                i += relaxed.at(i) == '\\' ? 2 : 1;
            // Steps past the closing quote. In an unterminated string `i` may already be at or
            // past the end, so it is held at `n`.
            i = std::min(i + 1, n);
            result += relaxed.mid(start, i - start);
        } else if (isNameStart(c)) {
            qsizetype end = i;
            while (end < n && isNameChar(relaxed.at(end)))
                ++end;
            qsizetype after = end;
            while (after < n && QChar::isSpace(uchar(relaxed.at(after))))
                ++after;
            // The colon is what tells a name from a bare word: true, false and null as values stay
            // unquoted, as does the "e5" of a number like 1e5.
            const bool isName = after < n && relaxed.at(after) == ':';
            if (isName) {
                // Records the position in the output, not the input. Positions are added as the
                // output grows, so they come out ascending, as ParseRelaxed needs.
                if (inserted)
                    inserted->push_back(result.size());
                result += '"';
            }
            result += relaxed.mid(i, end - i);
            if (isName) {
                if (inserted)
                    inserted->push_back(result.size());
                result += '"';
            }
            i = end;
        } else {
            result += c;
            ++i;
        }
    }
    return result;
}

TRawImport KeysFromRawData(const QByteArray &bytes)
{
    const QJsonArray rows = ParseRows(bytes);
    TRawImport result;
    RowReader reader(result);
    int rowNumber = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonValue row = rows.at(i);
        // Only an object in first place is metadata. It is skipped before the row number goes up,
        // so messages number the rows of keys from 1.
        if (row.isObject() && i == 0) {
            const QString name = row.toObject().value(QLatin1String("name")).toString();
            result.Warnings
                << (name.isEmpty()
                        ? QStringLiteral("the layout's metadata was not imported")
                        : QStringLiteral("the metadata of '%1' was not imported").arg(name));
            continue;
        }
        ++rowNumber;
        if (!row.isArray())
            throw Exception(QStringLiteral("row %1: must be a list of keys, not %2%3")
                                .arg(rowNumber)
                                .arg(JsonTypeName(row),
                                     row.isObject()
                                         ? QStringLiteral(" (only the first entry may be the "
                                                          "layout's metadata)")
                                         : QString()));
        reader.ReadRow(row.toArray(), rowNumber);
    }
    // Also reached when the rows hold nothing but decals, as these add no key.
    if (result.Keys.empty())
        throw Exception(QStringLiteral("the raw data holds no keys"));
    return result;
}

TRawExport RawDataFromKeys(const TKeyCollection &keys)
{
    TRawExport result;
    // Sorts indices rather than keys: the collection stays untouched and warnings can name a key
    // by its index in it.
    std::vector<int> order(static_cast<size_t>(keys.GetCount()));
    std::iota(order.begin(), order.end(), 0);
    // By top edge, then left edge, so keys with equal tops become neighbours and form a row. Keys
    // at the same spot keep their order.
    std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) {
        const TKey *ka = keys.GetItem(a), *kb = keys.GetItem(b);
        return std::pair(ka->Top, ka->Left) < std::pair(kb->Top, kb->Left);
    });

    auto keyUnits = [](std::int32_t units) { return double(units) / UnitsPerRawKey; };
    QList<QByteArray> rows;
    QJsonArray row;
    // Tracks where the importer's cursor will stand, so that x and y are written only where a key
    // departs from it.
    double cursorX = 0, cursorY = 0;
    bool firstRow = true;
    std::int32_t rowTop = 0;
    auto endRow = [&] {
        // Rows are serialized one by one so that the output has one row per line.
        rows << QJsonDocument(row).toJson(QJsonDocument::Compact);
        row = QJsonArray();
    };
    for (size_t n = 0; n < order.size(); ++n) {
        const int index = order[n];
        const TKey &key = *keys.GetItem(index);
        const QString who = QStringLiteral("key %1").arg(index);
        QJsonObject props;
        if (firstRow || key.Top != rowTop) {
            if (!firstRow) {
                endRow();
                // The importer moves down one unit at the end of a row. With tops at 0 and 1.5
                // units the cursor stands at 1, so the second row starts with y 0.5.
                cursorY += 1;
            }
            firstRow = false;
            rowTop = key.Top;
            cursorX = 0;
            if (keyUnits(key.Top) != cursorY)
                props.insert(QStringLiteral("y"), keyUnits(key.Top) - cursorY);
            cursorY = keyUnits(key.Top);
        }
        // After a key 1.5 units wide at 0, one at 2 gets x 0.5. For overlapping keys the
        // difference is negative.
        if (keyUnits(key.Left) != cursorX)
            props.insert(QStringLiteral("x"), keyUnits(key.Left) - cursorX);
        if (key.Width != UnitsPerRawKey)
            props.insert(QStringLiteral("w"), keyUnits(key.Width));
        if (key.Height != UnitsPerRawKey)
            props.insert(QStringLiteral("h"), keyUnits(key.Height));
        if (!props.isEmpty())
            row.append(props);
        // Must match what the importer adds after this key. For a width of 0 it keeps its default
        // of 1, so the cursor moves by 1 here too.
        cursorX = keyUnits(key.Left) + (key.Width == 0 ? 1 : keyUnits(key.Width));
        if (key.Width == 0) // a size of 0 means 1 to the layout editor
            result.Warnings << who + QStringLiteral(": has no width; written 1 unit wide");
        if (key.Height == 0)
            result.Warnings << who + QStringLiteral(": has no height; written 1 unit high");

        auto caption = [&key](TKeyLevel level) {
            // A line break would start a new legend line and push the later ones to other places.
            return key.GetKeyCaption(level).replace(QLatin1Char('\n'), QLatin1Char(' '));
        };
        Legends legends;
        if (key.KeyType != ktNormal) {
            QString name = caption(klNormal);
            const Symbol *symbol = SymbolFor(key.KeyType);
            // Both font and code must match before the caption is taken for the symbol; the same
            // code in another font is an ordinary character.
            if (symbol && key.Font.GetName().compare(SymbolFace, Qt::CaseInsensitive) == 0 &&
                name == QString(QChar(symbol->code)))
                name = QString::fromUtf8(symbol->legend);
            // A function key with a free caption is named by its value: "F5" is used as it is, "5"
            // becomes "F5".
            if (key.KeyType == ktFunction && SpecialType(name) != ktFunction) {
                QString value = key.GetKeyValue(klNormal).simplified();
                name =
                    value.startsWith(QLatin1Char('F'), Qt::CaseInsensitive) ? value : "F" + value;
            }
            // Tests the name with the function the importer uses. A Shift key captioned "Umschalt"
            // would not read back as one, so "Shift" is written, with a warning.
            if (SpecialType(name) != key.KeyType) {
                const QString fallback = QString::fromUtf8(DefaultNames[key.KeyType]);
                if (!name.isEmpty())
                    result.Warnings << who + QStringLiteral(": its caption '%1' is written as '%2' "
                                                            "so that it reads back as the same key")
                                                 .arg(name, fallback);
                name = fallback;
            }
            legends[TopLeft] = name;
        } else {
            const QString normal = caption(klNormal), shift = caption(klShift);
            // Reverses the importer's letter rule: captions "q" and "Q" are written as a single
            // "Q", which reads back as both.
            if (IsLetter(normal) && normal == normal.toLower() && shift == normal.toUpper()) {
                legends[TopLeft] = normal.toUpper();
            } else if (shift.isEmpty() || shift == normal) {
                legends[TopLeft] = normal;
            } else {
                // Shift goes above Normal, the order in which KeyFromLegends reads two legends.
                legends[TopLeft] = shift;
                legends[BottomLeft] = normal;
            }
            legends[BottomRight] = caption(klAltGr);
        }

        // Raw data holds legends only; say where reading them back gives other values.
        QStringList ignored;
        // Reads the chosen legends back as an import would, to find values that differ. Its notes
        // are of no interest here.
        const LegendKey back = KeyFromLegends(legends, keyUnits(key.Width), ignored);
        if (key.KeyType == ktNormal) {
            // Compares what a level types rather than what is stored, so an empty Shift value and
            // one equal to Normal count as the same.
            auto effective = [](const std::array<QString, KeyLevelCount> &values, int level) {
                return values[level].isEmpty() ? values[klNormal] : values[level];
            };
            std::array<QString, KeyLevelCount> values;
            for (int level = 0; level < KeyLevelCount; ++level)
                values[level] = key.GetKeyValue(TKeyLevel(level));
            static const char *const levelNames[] = {"Normal", "Shift", "Alt Gr"};
            QStringList kept, readBack;
            for (int level = 0; level < KeyLevelCount; ++level)
                if (effective(values, level) != effective(back.values, level)) {
                    kept << QStringLiteral("%1 '%2'").arg(QLatin1String(levelNames[level]),
                                                          effective(values, level));
                    readBack << QStringLiteral("%1 '%2'").arg(QLatin1String(levelNames[level]),
                                                              effective(back.values, level));
                }
            if (!kept.isEmpty())
                result.Warnings << who + QStringLiteral(": its values (%1) are not kept: raw data "
                                                        "holds legends only, which read back as "
                                                        "%2")
                                             .arg(kept.join(QStringLiteral(", ")),
                                                  readBack.join(QStringLiteral(", ")));
        }

        QStringList lines{legends[TopLeft], legends[BottomLeft], QString(), legends[BottomRight]};
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        for (QString &line : lines)
            line = EncodeEntities(line);
        row.append(lines.join(QLatin1Char('\n')));
    }
    // Closes the last row, which no later key has ended. Without keys there is no row, and the
    // output is an empty list.
    if (!firstRow)
        endRow();
    result.Bytes = "[\n" + rows.join(",\n") + "\n]\n";
    return result;
}
