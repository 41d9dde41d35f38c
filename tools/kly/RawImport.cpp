/*
 * Parses raw data and builds keys from it by following a cursor. KeysFromRawData gets the list of
 * rows from ParseRows, checks the number of legends and gives the rows in turn to one RowReader,
 * which applies property objects to its cursor and makes a key from each text. Position,
 * alignment, colours and rotation carry over between keys and rows, so the order of reading
 * matters. Finish must come after the last row: it sets rotated keys upright and reports the
 * properties that were ignored. Bad input ends the import with an Exception, while approximations
 * become warnings.
 */
#include "RawData.h"
#include "RawLegends.h"

#include "JsonText.h"
#include "KlyFormat.h"
#include "SysUtils.h"

#include <QColor>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

using namespace RawLegends;

namespace {

// Fifteen significant digits hide the noise of binary fractions: 0.1 + 0.2 is shown as 0.3.
QString Number(double value)
{
    return QString::number(value, 'g', 15);
}

// Where a JSON parse failed, in the text as the person wrote it.
QString LineAndColumn(const QByteArray &original, qsizetype offset)
{
    // The offset was worked out by subtracting added characters and may fall outside the text, so
    // it is brought back into range.
    offset = std::clamp<qsizetype>(offset, 0, original.size());
    const QByteArray before = original.left(offset);
    const qsizetype line = before.count('\n') + 1;
    const qsizetype column = QString::fromUtf8(before.mid(before.lastIndexOf('\n') + 1)).size() + 1;
    return QStringLiteral("line %1, column %2").arg(line).arg(column);
}

// Where a step path lies in raw data, in the words of the reader's own errors: "row 2, entry 3",
// the layout's metadata, when it comes first, being no row.
QString PlaceInRows(const std::vector<TJsonStep> &path, const QJsonDocument &document)
{
    if (path.empty())
        return QStringLiteral("the raw data");
    const bool metadata =
        document.isArray() && !document.array().isEmpty() && document.array().first().isObject();
    // A negative index is a step into an object's member, so the outermost value is no list and
    // there is no row to name.
    if (path[0].Index < 0)
        return QStringLiteral("the raw data");
    if (metadata && path[0].Index == 0)
        return QStringLiteral("the layout's metadata");
    // Metadata takes index 0, so index 1 is row 1 after it; without metadata, index 0 is row 1.
    QString place = QStringLiteral("row %1").arg(path[0].Index + (metadata ? 0 : 1));
    // Entries count property objects as well as texts, unlike the key numbers in RowReader's
    // messages.
    if (path.size() > 1 && path[1].Index >= 0)
        place += QStringLiteral(", entry %1").arg(path[1].Index + 1);
    return place;
}

// A syntax error comes back through errorKind and where, so that ParseRows can try again with
// brackets added. A member given twice throws at once. originalShift is how many bytes `text` has
// in front of `original`.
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
        // Counts the quotes added before the error, which works because `inserted` is ascending.
        // With an error at offset 8, two quotes before it and one added bracket, the place in the
        // original is 8 - 2 - 1 = 5.
        const qsizetype quotes =
            std::lower_bound(inserted.begin(), inserted.end(), qsizetype(error.offset)) -
            inserted.begin();
        *where = LineAndColumn(original, error.offset - quotes - originalShift) +
                 QStringLiteral(": ") + error.errorString();
        return document;
    }
    // Qt's parser says where JSON breaks; the layout reader's then reads it as layouts are read,
    // refusing a member given twice and keeping half a surrogate pair to be refused below.
    try {
        return ParseJson(strict);
    } catch (const EJsonDuplicate &e) {
        throw Exception(QStringLiteral("%1: %2 is given twice")
                            .arg(PlaceInRows(e.Path, document), Quoted(e.Member)));
    } catch (const Exception &e) {
        throw Exception(QStringLiteral("not raw data: ") + e.Message());
    }
}

// Half a surrogate pair in a legend or property is no character: refused, as layouts refuse it.
void RefuseHalfSurrogates(const QJsonValue &value, std::vector<TJsonStep> &path,
                          const QJsonDocument &document)
{
    auto check = [&](const QString &text) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar unit = text.at(i);
            // A high half followed by a low half is one character and both are skipped. A high
            // half without its partner, or a low half on its own, reaches the refusal.
            if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                ++i;
            else if (unit.isSurrogate())
                throw Exception(QStringLiteral("%1: a text holds half of a surrogate pair, \\u%2, "
                                               "as character %3; write the whole character")
                                    .arg(PlaceInRows(path, document))
                                    .arg(unit.unicode(), 4, 16, QLatin1Char('0'))
                                    .arg(i + 1));
        }
    };
    if (value.isString()) {
        check(value.toString());
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            // The path is kept in step with the recursion so that the message can name the row and
            // entry; an index marks a list step, -1 a member step.
            path.push_back({QString(), i});
            RefuseHalfSurrogates(array.at(i), path, document);
            path.pop_back();
        }
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            path.push_back({it.key(), -1});
            // Property names are checked too, since unknown ones are repeated in a warning.
            check(it.key());
            RefuseHalfSurrogates(it.value(), path, document);
            path.pop_back();
        }
    }
}

// A single row holds texts and objects only; a list of rows holds lists.
bool HoldsRows(const QJsonDocument &document)
{
    // One list among the entries is enough, so metadata followed by rows passes. ["Q","W"] does
    // not, and ParseRows then wraps it as a single row.
    if (!document.isArray())
        return false;
    const QJsonArray array = document.array();
    return std::any_of(array.begin(), array.end(), [](const QJsonValue &v) { return v.isArray(); });
}

// Both ways out of ParseRows with a result lead through here, so no row reaches the reader
// unchecked for half surrogates.
QJsonArray CheckedRows(const QJsonArray &rows)
{
    std::vector<TJsonStep> path;
    RefuseHalfSurrogates(rows, path, QJsonDocument(rows));
    return rows;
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
    const QJsonDocument document = ParseRelaxed(bytes, bytes, 0, &kind, &where);
    if (kind == QJsonParseError::NoError && HoldsRows(document))
        return CheckedRows(document.array());
    // Refused before brackets are tried: wrapped, a lone object would pass for metadata and end in
    // a message about missing keys.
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
    // The added "[" is one byte in front of the original, hence the shift of 1. Two rows separated
    // by a comma fail the first attempt and become a list of two here; ["Q","W"] becomes a list of
    // one row.
    const QJsonDocument wrapped =
        ParseRelaxed("[" + bytes + "\n]", bytes, 1, &wrappedKind, &wrappedWhere);
    if (wrappedKind == QJsonParseError::NoError && wrapped.isArray())
        return CheckedRows(wrapped.array());
    // If the first attempt succeeded or stopped after a complete value, the text was written
    // without outer brackets and the second error is the telling one. Otherwise the first error
    // points at the real break.
    if (kind == QJsonParseError::NoError || kind == QJsonParseError::GarbageAtEnd)
        where = wrappedWhere;
    throw Exception(QStringLiteral("not raw data: %1").arg(where));
}

// ---- reading raw data ----

// The layout editor's cursor and the properties that carry over from key to key.
struct Cursor
{
    // Where the next key goes, in key units; "x" and "y" add to it.
    double X = 0, Y = 0;
    // The size and the second rectangle fall back to these values after each key.
    double W = 1, H = 1, X2 = 0, Y2 = 0;
    double W2 = 0, H2 = 0; // 0: the same as w and h
    // The rotation stays in force across rows, and Rx is also the X at which the next row begins.
    double R = 0, Rx = 0, Ry = 0;
    int Align = DefaultAlignment;
    // What the legend colours `t` and the key colour `c` in force make of each key, worked out
    // when they are set.
    std::optional<TColor> FontColor;
    // Empty means that the key keeps the colour it was made with.
    std::optional<TColor> FaceColor;
    // Repeated in the warning of each key made while these colours are in force.
    QStringList ColoursLeftOut;
    // Unlike the flags below, this one holds until a later "g" changes it.
    bool Ghost = false;
    // These hold for the next key only.
    bool Decal = false, Nub = false, Stepped = false;
};

// Where a key stood in the raw data, for rotation and for naming it.
struct PlacedKey
{
    // Key counts the texts in the row, decals included, so the number matches what the person sees
    // in the data.
    int Row, Key;      // counted from 1
    // Kept unrounded, so that rotation starts from the position given and not from the layout
    // grid.
    double X, Y, W, H; // key units, before any rotation
    double R, Rx, Ry;  // the rotation, about (rx, ry), in degrees clockwise
    // Compares the angle as given, so 360 degrees counts as rotated although it turns nothing.
    bool Rotated() const { return R != 0; }
};

// Far beyond any keyboard, yet the distance between any two layout positions.
constexpr double MaxOffset = 4294967296.0 / UnitsPerRawKey;
// The ends of the 32-bit positions, held in 64 bits so that a moved position can be compared with
// them before it is narrowed.
constexpr qint64 LowestUnit = std::numeric_limits<std::int32_t>::min();
constexpr qint64 HighestUnit = std::numeric_limits<std::int32_t>::max();

QString Where(int row, int key)
{
    return QStringLiteral("row %1, key %2").arg(row).arg(key);
}

// One reader serves the whole layout, because its cursor and colours run on from row to row. It
// holds references to the result and the options, which must outlive it.
class RowReader
{
public:
    RowReader(RawImport &result, const RawImportOptions &options)
        : FResult(result), FOptions(options)
    {
    }

    void ReadRow(const QJsonArray &row, int rowNumber);
    // What only the whole layout shows: rotated clusters and the properties not imported.
    void Finish();

private:
    // Stops the import at the key being read; Warn goes on after saying what it changed.
    [[noreturn]] void Refuse(const QString &what) const
    {
        // Being noreturn, it lets the checks below go straight on to use the value they have just
        // tested.
        throw Exception(Where(FRow, FKey) + QStringLiteral(": ") + what);
    }
    void Warn(const QString &what) { FResult.Warnings << Where(FRow, FKey) + ": " + what; }

    double Read(const QJsonObject &props, const char *name, double low, double high) const;
    QString ReadText(const QJsonObject &props, const char *name) const;
    bool ReadFlag(const QJsonObject &props, const char *name) const;
    void ApplyRotation(const QJsonObject &props);
    void ApplyProperties(const QJsonObject &props);
    void AddKey(const QString &text);
    Legends ReadLegends(const QString &text, QStringList &leftOut) const;
    void ReadColours(const QString &legendColours, const QString &keyColour);
    std::int32_t ToUnits(double keyUnits, const QString &what, qint64 low, qint64 high);
    void StraightenClusters();

    RawImport &FResult;
    const RawImportOptions &FOptions;
    Cursor FCursor;
    // FPlaced[i] describes FResult.Keys[i]. AddKey appends to both together, and a decal goes into
    // neither; StraightenClusters relies on this.
    std::vector<PlacedKey> FPlaced;
    QStringList FNotImported; // property names of the whole layout's style, in order met
    // Answers quickly whether a name has been met; the list beside it keeps the order.
    QSet<QString> FNotImportedSet;
    // The last "t" and "c" as written. ReadColours works out both colours anew, so when one is
    // given the other is taken from here.
    QString FLegendColours = DefaultLegendColor, FKeyColour = DefaultKeyColor;
    int FRow = 0;
    // The number of the key being read or about to be read; it is still 1 while the properties
    // before the row's first key are applied.
    int FKey = 0;
};

// Callers check that the property is there first: an absent one has no number type and would be
// refused. The limits are inclusive.
double RowReader::Read(const QJsonObject &props, const char *name, double low, double high) const
{
    const QJsonValue value = props.value(QLatin1String(name));
    if (!value.isDouble())
        Refuse(QStringLiteral("'%1' must be a number, not %2")
                   .arg(QLatin1String(name), JsonTypeName(value)));
    const double number = value.toDouble();
    // Written as a negated range, so that a value which compares false with everything is refused
    // too.
    if (!(number >= low && number <= high))
        Refuse(QStringLiteral("'%1' is %2; it must lie between %3 and %4")
                   .arg(QLatin1String(name), Number(number), Number(low), Number(high)));
    return number;
}

QString RowReader::ReadText(const QJsonObject &props, const char *name) const
{
    const QJsonValue value = props.value(QLatin1String(name));
    if (!value.isString())
        Refuse(QStringLiteral("'%1' must be a text, not %2")
                   .arg(QLatin1String(name), JsonTypeName(value)));
    return value.toString();
}

// Takes true and false alone; 1 or "true" is refused rather than converted.
bool RowReader::ReadFlag(const QJsonObject &props, const char *name) const
{
    const QJsonValue value = props.value(QLatin1String(name));
    if (!value.isBool())
        Refuse(QStringLiteral("'%1' must be true or false, not %2")
                   .arg(QLatin1String(name), JsonTypeName(value)));
    return value.toBool();
}

// Has to run before "x" and "y" are added, because an origin puts the cursor back to itself and
// would wipe out those offsets.
void RowReader::ApplyRotation(const QJsonObject &props)
{
    auto has = [&props](const char *name) { return props.contains(QLatin1String(name)); };
    // FKey goes above 1 once the row's first text has been read, and decals count here as well.
    for (const char *name : {"r", "rx", "ry"})
        if (has(name) && FKey > 1)
            Refuse(QStringLiteral("'%1' may only stand before the row's first key, as in the "
                                  "layout editor")
                       .arg(QLatin1String(name)));
    if (has("r")) {
        FCursor.R = Read(props, "r", -360, 360);
        // An angle of 0 is accepted even when rotation is switched off, since it leaves the keys
        // upright.
        if (FCursor.R != 0 && !FOptions.Rotation)
            Refuse(
                QStringLiteral("the keys are rotated by %1 degrees (r); this keyboard's keys stand "
                               "upright, so straighten them in the layout editor and import "
                               "again")
                    .arg(Number(FCursor.R)));
    }
    // A rotation origin starts a new cluster of keys there, as in the layout editor.
    if (has("rx")) {
        // The cursor moves even when the value is the one already in force. With rx 5, ry 2 and y
        // -1 in one object, the two steps here lead to (5, 2) and the later "y" to (5, 1).
        FCursor.Rx = Read(props, "rx", -MaxOffset, MaxOffset);
        FCursor.X = FCursor.Rx;
        FCursor.Y = FCursor.Ry;
    }
    if (has("ry")) {
        FCursor.Ry = Read(props, "ry", -MaxOffset, MaxOffset);
        FCursor.X = FCursor.Rx;
        FCursor.Y = FCursor.Ry;
    }
}

// The properties that describe the look of the layout editor's keycaps, which this keyboard
// draws in its own style. Each is named once for the whole layout.
const char *const StyleProperties[] = {"p", "f", "f2", "fa", "sm", "sb", "sl"};
// Names missing from this list are reported as not imported, so a property that ApplyRotation or
// ApplyProperties starts to read must be added here.
const char *const KeyProperties[] = {"x",  "y",  "w", "h", "x2", "y2", "w2", "h2", "r",
                                     "rx", "ry", "a", "c", "t",  "g",  "d",  "n",  "l"};

void RowReader::ApplyProperties(const QJsonObject &props)
{
    auto has = [&props](const char *name) { return props.contains(QLatin1String(name)); };
    // Notes the first meeting of a name and goes on; Finish turns the list into one or two
    // warnings for the layout instead of one for each key.
    for (auto it = props.begin(); it != props.end(); ++it) {
        const QString name = it.key();
        const auto known = [&name](const char *k) { return name == QLatin1String(k); };
        if (std::none_of(std::begin(KeyProperties), std::end(KeyProperties), known) &&
            !FNotImportedSet.contains(name)) {
            FNotImported << name;
            FNotImportedSet.insert(name);
        }
    }
    ApplyRotation(props);
    if (has("a")) {
        // The range keeps Align a valid row of LinePlaces, which ReadLegends indexes without a
        // further check.
        const double align = Read(props, "a", 0, AlignmentCount - 1);
        if (align != std::floor(align))
            Refuse(QStringLiteral("'a' is %1; alignments are whole numbers 0 to 7")
                       .arg(Number(align)));
        FCursor.Align = int(align);
    }
    // Offsets add up: two objects before one key with x 1 and x 0.5 move it by 1.5.
    if (has("x"))
        FCursor.X += Read(props, "x", -MaxOffset, MaxOffset);
    if (has("y"))
        FCursor.Y += Read(props, "y", -MaxOffset, MaxOffset);
    // As in the layout editor, a size of 0 leaves the size as it was.
    for (auto [name, size, second] :
         {std::tuple{"w", &FCursor.W, &FCursor.W2}, std::tuple{"h", &FCursor.H, &FCursor.H2}}) {
        if (!has(name))
            continue;
        const QJsonValue value = props.value(QLatin1String(name));
        // Too large a number gets a message with both units of measure. Other bad values, such as
        // a text or a negative size, fall through to Read.
        if (value.isDouble() && value.toDouble() > MaxRawKeySize)
            Refuse(
                QStringLiteral("'%1' is %2 key units; a key is at most %3 units (%4 layout units) "
                               "%5")
                    .arg(QLatin1String(name), Number(value.toDouble()), Number(MaxRawKeySize))
                    .arg(MaxKeySize)
                    .arg(QLatin1String(name[0] == 'w' ? "wide" : "high")));
        // A new size clears its second size, so that the second rectangle follows the first. As w2
        // and h2 are read further down, {w:1.5, w2:1.25} still ends with 1.25.
        if (const double v = Read(props, name, 0, MaxRawKeySize); v != 0) {
            *size = v;
            *second = 0;
        }
    }
    for (auto [name, field] : {std::pair{"x2", &FCursor.X2}, std::pair{"y2", &FCursor.Y2}})
        if (has(name))
            *field = Read(props, name, -MaxOffset, MaxOffset);
    // A 0 here brings back the meaning "same as w" or "same as h".
    for (auto [name, field] : {std::pair{"w2", &FCursor.W2}, std::pair{"h2", &FCursor.H2}})
        if (has(name))
            *field = Read(props, name, 0, MaxOffset);
    // Colours are worked out when they change, not per key, and the one not given is passed in
    // again as it was.
    if (has("t") || has("c"))
        ReadColours(has("t") ? ReadText(props, "t") : FLegendColours,
                    has("c") ? ReadText(props, "c") : FKeyColour);
    for (auto [name, field] : {std::pair{"g", &FCursor.Ghost}, std::pair{"d", &FCursor.Decal},
                               std::pair{"n", &FCursor.Nub}, std::pair{"l", &FCursor.Stepped}})
        if (has(name))
            *field = ReadFlag(props, name);
}

// Turns key units into layout units; low and high are in layout units, and the message converts
// them back.
std::int32_t RowReader::ToUnits(double keyUnits, const QString &what, qint64 low, qint64 high)
{
    const double units = keyUnits * UnitsPerRawKey;
    const double rounded = std::round(units);
    // Checked before the cast at the end, which could not represent a value beyond the limits.
    if (rounded < double(low) || rounded > double(high))
        Refuse(QStringLiteral("its %1 %2 lies outside what a layout holds (%3 to %4 key units)")
                   .arg(what, Number(keyUnits), Number(double(low) / UnitsPerRawKey),
                        Number(double(high) / UnitsPerRawKey)));
    // The tolerance lets through the tiny errors that come from adding offsets. A left edge of 1.1
    // is 8.8 units, becomes 9 and is reported as rounded to 1.125.
    if (std::abs(units - rounded) > 1e-6)
        Warn(QStringLiteral("its %1 %2 is not on the grid of 1/%3 key; rounded to %4")
                 .arg(what, Number(keyUnits))
                 .arg(UnitsPerRawKey)
                 .arg(Number(rounded / UnitsPerRawKey)));
    return std::int32_t(rounded);
}

// The key text's lines at their places, by the alignment in force, decoded from HTML.
Legends RowReader::ReadLegends(const QString &text, QStringList &leftOut) const
{
    Legends legends;
    // The split keeps empty lines, which matter because a line's number decides its place.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        // Lines past the last one in the table are treated like those whose table entry is
        // negative: they have no place.
        const int place = i < LineCount ? LinePlaces[FCursor.Align][i] : -1;
        if (place < 0) {
            // An empty line is padding for the lines after it, so nothing is lost and nothing
            // reported.
            if (!line.isEmpty())
                leftOut << QStringLiteral("the legend %1 (line %2), which has no place at "
                                          "alignment %3")
                               .arg(Quoted(line))
                               .arg(i + 1)
                               .arg(FCursor.Align);
            continue;
        }
        // Counted on the raw line, before DecodeLegend has to work through it; an opening angle
        // bracket counts as a tag.
        if (const qsizetype tags = line.count(QLatin1Char('<')); tags > MaxLegendTags)
            Refuse(QStringLiteral("its legend on line %1 holds %2 tags; a legend holds at most %3")
                       .arg(i + 1)
                       .arg(tags)
                       .arg(MaxLegendTags));
        const DecodedLegend decoded = DecodeLegend(line);
        if (!decoded.Markup.isEmpty())
            leftOut << QStringLiteral("the markup %1 in the legend %2")
                           .arg(decoded.Markup.join(QStringLiteral(", ")), Quoted(line));
        // White space alone, as icon markup leaves behind, shows nothing: no legend.
        if (!decoded.Text.trimmed().isEmpty())
            legends[size_t(place)] = decoded.Text;
    }
    return legends;
}

// The first legend colour becomes the keys' font colour, the key colour their face colour.
void RowReader::ReadColours(const QString &legendColours, const QString &keyColour)
{
    FLegendColours = legendColours;
    FKeyColour = keyColour;
    Cursor &c = FCursor;
    // Both results are cleared first, so a colour from earlier keys does not outlast a change to
    // the default or to an invalid one.
    c.FontColor.reset();
    c.FaceColor.reset();
    c.ColoursLeftOut.clear();
    QStringList colours;
    QSet<QString> seen;
    // A "t" may hold a colour per line. Empty lines and repeats in another case are dropped:
    // #FF0000, an empty line, #ff0000 and #00ff00 leave two colours.
    for (const QString &line : legendColours.split(QLatin1Char('\n'))) {
        const QString colour = line.trimmed();
        if (!colour.isEmpty() && !seen.contains(colour.toLower())) {
            seen.insert(colour.toLower());
            colours << colour;
        }
    }
    // compare gives 0 for equal texts, so this branch runs when the first colour is not the
    // default one.
    if (!colours.isEmpty() && colours.first().compare(DefaultLegendColor, Qt::CaseInsensitive)) {
        const QColor colour(colours.first());
        // TColor has red in its lowest byte, so #ff8000 becomes 0x0080FF.
        if (colour.isValid())
            c.FontColor =
                TColor(colour.red()) | TColor(colour.green()) << 8 | TColor(colour.blue()) << 16;
        else
            c.ColoursLeftOut << QStringLiteral("the legend colour %1 (t), which is no colour")
                                    .arg(Quoted(Cut(colours.first())));
    }
    // A key has one font colour, so further ones are named as left out, even if the first turns
    // out to be no colour.
    if (colours.size() > 1)
        c.ColoursLeftOut << QStringLiteral("the legend colours %1 (t) after the first, %2, which "
                                           "its font takes")
                                .arg(Cut(colours.mid(1).join(QStringLiteral(", "))),
                                     Cut(colours.first()));
    // The editor's own grey is no colour of the key's: the keyboard's look decides its face.
    if (keyColour.trimmed().compare(DefaultKeyColor, Qt::CaseInsensitive)) {
        const QColor colour(keyColour.trimmed());
        if (colour.isValid())
            c.FaceColor =
                TColor(colour.red()) | TColor(colour.green()) << 8 | TColor(colour.blue()) << 16;
        else
            c.ColoursLeftOut << QStringLiteral("the key colour %1 (c), which is no colour")
                                    .arg(Quoted(Cut(keyColour)));
    }
}

// Makes a key from the text and the cursor, then moves the cursor on. What is lost on the way is
// collected in leftOut and reported as one warning.
void RowReader::AddKey(const QString &text)
{
    Cursor &c = FCursor;
    // A decal makes no key but still takes up its width, so the steps at the end of the method
    // apply to it as well.
    if (c.Decal) {
        Warn(QStringLiteral("is a decal (d), a label rather than a key; left out"));
    } else {
        QStringList leftOut;
        // The 0 that stands for "same as the first" is resolved before comparing, so w2 equal to w
        // does not count as a second rectangle.
        const double w2 = c.W2 == 0 ? c.W : c.W2, h2 = c.H2 == 0 ? c.H : c.H2;
        if (c.X2 != 0 || c.Y2 != 0 || w2 != c.W || h2 != c.H || c.Stepped)
            leftOut << QStringLiteral("its second rectangle (x2, y2, w2, h2, l), as stepped and "
                                      "L-shaped keys have; only the first, %1 by %2 units, is kept")
                           .arg(Number(c.W), Number(c.H));
        const Legends legends = ReadLegends(text, leftOut);

        // The key is held by a smart pointer until it joins the result, because the conversions
        // below may throw.
        auto key = std::make_unique<TKey>();
        key->Left = ToUnits(c.X, QStringLiteral("left edge"), LowestUnit, HighestUnit);
        key->Top = ToUnits(c.Y, QStringLiteral("top edge"), LowestUnit, HighestUnit);
        // The limit MaxKeySize is checked before the cast, so the byte cannot wrap round.
        key->Width = std::uint8_t(ToUnits(c.W, QStringLiteral("width"), 0, MaxKeySize));
        key->Height = std::uint8_t(ToUnits(c.H, QStringLiteral("height"), 0, MaxKeySize));
        const LegendKey made = KeyFromLegends(legends, c.W);
        // Notes are warnings of their own, whereas LeftOut joins the list of losses.
        for (const QString &note : made.Notes)
            Warn(note);
        leftOut << made.LeftOut;
        key->KeyType = made.Type;
        for (int level = 0; level < KeyLevelCount; ++level) {
            key->SetKeyCaption(TKeyLevel(level), made.Captions[level]);
            key->SetKeyValue(TKeyLevel(level), made.Values[level]);
        }
        // Remembered so that an export can put the captions back where they stood.
        key->LegendPlaces = made.Places;
        if (made.SymbolFont)
            key->Font.SetName(SymbolFace);
        if (c.FontColor)
            key->Font.SetColor(*c.FontColor);
        if (c.FaceColor)
            key->Color = *c.FaceColor;
        leftOut << c.ColoursLeftOut;
        if (c.Ghost)
            leftOut << QStringLiteral("its ghosting (g); it is an ordinary key here");
        if (c.Nub)
            leftOut << QStringLiteral("its homing nub (n)");
        if (!leftOut.isEmpty())
            Warn(QStringLiteral("left out: ") + leftOut.join(QStringLiteral("; ")));
        FResult.Keys.push_back(std::move(key));
        // Position and size go in before the cursor is advanced and reset below.
        FPlaced.push_back({FRow, FKey, c.X, c.Y, c.W, c.H, c.R, c.Rx, c.Ry});
    }
    c.X += c.W;
    // A size lasts for one key; alignment, colours, ghosting and rotation are deliberately not
    // reset here.
    c.W = c.H = 1;
    c.X2 = c.Y2 = c.W2 = c.H2 = 0;
    c.Decal = c.Nub = c.Stepped = false;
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
            // Counted after AddKey, so that its messages carry the number of the key just read.
            ++FKey;
        } else {
            // Numbers, null and nested lists end up here.
            Refuse(QStringLiteral("must be a legend text or an object of properties, not %1")
                       .arg(JsonTypeName(item)));
        }
    }
    // The vertical offsets of a row persist, since the next row starts one unit below wherever Y
    // ended. X returns to the rotation origin, which is 0 until an "rx" is given.
    FCursor.Y += 1;
    FCursor.X = FCursor.Rx;
}

// ---- rotated keys ----

constexpr double Pi = 3.14159265358979323846;

// A key's outline in layout units, turned as the layout editor shows it.
using Outline = std::array<std::pair<double, double>, 4>;

Outline OutlineOf(const PlacedKey &placed)
{
    const double x = placed.X, y = placed.Y, w = placed.W, h = placed.H;
    Outline outline{{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}};
    // Y grows downwards, so a positive angle turns clockwise: at 90 degrees about (0, 0) the
    // corner (1, 0) goes to (0, 1), which is (0, 8) in layout units.
    const double angle = placed.R * Pi / 180, cosA = std::cos(angle), sinA = std::sin(angle);
    for (auto &[px, py] : outline) {
        // Both distances are taken before px and py are overwritten, since each new coordinate
        // needs both.
        const double dx = px - placed.Rx, dy = py - placed.Ry;
        px = (placed.Rx + dx * cosA - dy * sinA) * UnitsPerRawKey;
        py = (placed.Ry + dx * sinA + dy * cosA) * UnitsPerRawKey;
    }
    return outline;
}

// Whether two convex outlines share more than an edge: no axis of either separates them.
bool OutlinesOverlap(const Outline &a, const Outline &b)
{
    // In layout units, to absorb the rounding of sine and cosine, so that neighbours in a turned
    // row do not count as overlapping.
    constexpr double Touching = 1e-6;
    for (const Outline *shape : {&a, &b}) {
        for (size_t i = 0; i < 4; ++i) {
            const auto [x1, y1] = (*shape)[i];
            const auto [x2, y2] = (*shape)[(i + 1) % 4];
            // The direction at right angles to the edge. For convex shapes it is enough to try
            // these: if the shapes are apart, one of them shows a gap.
            const double nx = y1 - y2, ny = x2 - x1;
            const double length = std::hypot(nx, ny);
            // An edge without length has no direction, and the division below needs a length.
            if (length == 0)
                continue;
            auto project = [&](const Outline &o) {
                double low = std::numeric_limits<double>::max(), high = -low;
                // The shadow of the outline on this direction, from its lowest to its highest
                // corner.
                for (const auto &[px, py] : o) {
                    const double p = (px * nx + py * ny) / length;
                    low = std::min(low, p);
                    high = std::max(high, p);
                }
                return std::pair(low, high);
            };
            const auto [lowA, highA] = project(a);
            const auto [lowB, highB] = project(b);
            // One direction in which the shadows do not overlap settles it; touching, as in 0 to 8
            // and 8 to 16, counts as apart.
            if (highA <= lowB + Touching || highB <= lowA + Touching)
                return false;
        }
    }
    return true;
}

bool BoxesOverlap(const TKey &a, const TKey &b)
{
    // Edges that touch do not overlap. The sums are made in 64 bits because a key near the upper
    // end of the range would overflow 32.
    return qint64(a.Left) < qint64(b.Left) + b.Width && qint64(b.Left) < qint64(a.Left) + a.Width &&
           qint64(a.Top) < qint64(b.Top) + b.Height && qint64(b.Top) < qint64(a.Top) + a.Height;
}

// Pairs of keys (indices, the rotated one first) that overlap upright where their turned
// originals do not. Keys are looked up in a grid of cells as large as the largest key, so that
// each key meets only its neighbours.
std::vector<std::pair<size_t, size_t>>
OverlapsMadeUpright(const TKeyList &keys, const std::vector<PlacedKey> &placed, bool *complete)
{
    // Keys piled up in one place would make the pairs quadratic; the check stops there.
    constexpr qint64 MaxPairs = 20'000'000;
    // Counts every meeting in a cell, also those skipped below, because it is the work that has to
    // be bounded.
    qint64 pairs = 0;
    *complete = true;
    constexpr qint64 Cell = MaxKeySize;
    auto cellOf = [](qint64 units) {
        // Division rounds towards zero, so negative positions are shifted first. With cells of 80
        // units, -1 gives -80 / 80 = -1 and -81 gives -160 / 80 = -2; plain division would put -1
        // into cell 0.
        return units >= 0 ? units / Cell : (units - Cell + 1) / Cell;
    };
    QHash<QPair<qint64, qint64>, std::vector<size_t>> grid;
    for (size_t i = 0; i < keys.size(); ++i) {
        const TKey &key = *keys[i];
        // A key without area overlaps nothing.
        if (key.Width == 0 || key.Height == 0)
            continue;
        // Runs to the last unit covered: a key at 72 that is 8 wide ends at 79 and stays in cell
        // 0. No key is larger than a cell, so it reaches at most two in each direction.
        for (qint64 cx = cellOf(key.Left); cx <= cellOf(qint64(key.Left) + key.Width - 1); ++cx)
            for (qint64 cy = cellOf(key.Top); cy <= cellOf(qint64(key.Top) + key.Height - 1); ++cy)
                grid[{cx, cy}].push_back(i);
    }
    std::vector<std::pair<size_t, size_t>> overlaps;
    for (auto it = grid.cbegin(); it != grid.cend(); ++it) {
        const std::vector<size_t> &inCell = it.value();
        for (size_t m = 0; m < inCell.size(); ++m) {
            for (size_t n = m + 1; n < inCell.size(); ++n) {
                const size_t i = inCell[m], j = inCell[n];
                if (++pairs > MaxPairs) {
                    *complete = false;
                    // The pairs found so far are still returned, and `complete` tells the caller
                    // that there may be more.
                    std::sort(overlaps.begin(), overlaps.end());
                    return overlaps;
                }
                // Two unrotated keys stand as they did in the raw data, so an overlap of theirs
                // was not made here.
                if (!placed[i].Rotated() && !placed[j].Rotated())
                    continue;
                // Keys at 70 and 78, each 16 wide, both lie in cells 0 and 1. Their overlap starts
                // at 78, so the pair is taken in cell 0 and passed over in cell 1.
                const TKey &a = *keys[i], &b = *keys[j];
                // A pair shares up to four cells: it is counted in the one its overlap starts in.
                if (!BoxesOverlap(a, b) ||
                    QPair<qint64, qint64>(cellOf(std::max(a.Left, b.Left)),
                                          cellOf(std::max(a.Top, b.Top))) != it.key())
                    continue;
                // The boxes overlap at this point, so the pair is of interest if the turned
                // outlines did not. The rotated key goes first because the caller looks up its
                // cluster.
                if (!OutlinesOverlap(OutlineOf(placed[i]), OutlineOf(placed[j])))
                    overlaps.push_back(placed[i].Rotated() ? std::pair(i, j) : std::pair(j, i));
            }
        }
    }
    // The hash has no dependable order, so sorting keeps the warnings the same from run to run.
    std::sort(overlaps.begin(), overlaps.end());
    return overlaps;
}

// Keys that share a rotation, in the order their first key came.
struct Cluster
{
    // Indices into both the placed keys and the imported keys.
    std::vector<size_t> Keys;
    qint64 Dx = 0, Dy = 0; // the move, in layout units
};

std::vector<Cluster> ClustersOf(const std::vector<PlacedKey> &placed,
                                std::vector<size_t> &clusterOf)
{
    std::vector<Cluster> clusters;
    std::map<std::tuple<double, double, double>, size_t> byRotation;
    // Unrotated keys keep the 0, which says nothing about them; clusterOf may be asked about
    // rotated keys only.
    clusterOf.assign(placed.size(), 0);
    for (size_t i = 0; i < placed.size(); ++i) {
        const PlacedKey &p = placed[i];
        if (!p.Rotated())
            continue;
        // A rotation met for the first time gets the index that emplace_back is about to fill.
        // Angle and origin must match exactly to share a cluster.
        const auto [it, added] =
            byRotation.try_emplace(std::tuple(p.R, p.Rx, p.Ry), clusters.size());
        if (added)
            clusters.emplace_back();
        clusterOf[i] = it->second;
        clusters[clusterOf[i]].Keys.push_back(i);
    }
    return clusters;
}

// The move that takes the cluster's centre (the mean of its keys' centres) to where its rotation
// puts it, rounded to the layout unit.
void FindMove(Cluster &cluster, const std::vector<PlacedKey> &placed)
{
    // The keys of a cluster have the same rotation, so the first can speak for them.
    const PlacedKey &first = placed[cluster.Keys.front()];
    double cx = 0, cy = 0;
    for (size_t i : cluster.Keys) {
        cx += placed[i].X + placed[i].W / 2;
        cy += placed[i].Y + placed[i].H / 2;
    }
    cx /= double(cluster.Keys.size());
    cy /= double(cluster.Keys.size());
    const double angle = first.R * Pi / 180, dx = cx - first.Rx, dy = cy - first.Ry;
    const double turnedX = first.Rx + dx * std::cos(angle) - dy * std::sin(angle);
    const double turnedY = first.Ry + dx * std::sin(angle) + dy * std::cos(angle);
    // A single key of 1 by 1 at (0, 0), turned by 90 degrees about (0, 0), has its centre go from
    // (0.5, 0.5) to (-0.5, 0.5), so Dx is -8 and Dy 0. Rounding one move for the cluster, not each
    // key, keeps the distances between its keys.
    cluster.Dx = qint64(std::llround((turnedX - cx) * UnitsPerRawKey));
    cluster.Dy = qint64(std::llround((turnedY - cy) * UnitsPerRawKey));
}

// The move is shown in key units, so a Dx of -8 reads as -1. It is named by the cluster's first
// key.
QString ClusterWarning(const Cluster &cluster, const PlacedKey &first, const QStringList &overlaps)
{
    const bool one = cluster.Keys.size() == 1;
    QString warning =
        QStringLiteral("%1: %2 turned by %3 degrees about (%4, %5) %6 upright, moved by (%7, %8) "
                       "so that %9 centre lies where the rotation puts it")
            .arg(Where(first.Row, first.Key),
                 one ? QStringLiteral("the key")
                     : QStringLiteral("%1 keys").arg(cluster.Keys.size()),
                 Number(first.R), Number(first.Rx), Number(first.Ry),
                 one ? QStringLiteral("stands") : QStringLiteral("stand"),
                 Number(double(cluster.Dx) / UnitsPerRawKey),
                 Number(double(cluster.Dy) / UnitsPerRawKey),
                 one ? QStringLiteral("its") : QStringLiteral("their"));
    if (!overlaps.isEmpty())
        warning += QStringLiteral("; upright, keys overlap that did not as turned: ") +
                   overlaps.join(QStringLiteral(", "));
    return warning;
}

// The key model has no angle. A cluster of keys that share a rotation keeps its own shape,
// upright, and is moved so that its centre lies where the rotation puts the centre.
void RowReader::StraightenClusters()
{
    std::vector<size_t> clusterOf;
    std::vector<Cluster> clusters = ClustersOf(FPlaced, clusterOf);
    // The clusters are moved before overlaps are looked for, since a key may come to lie on one
    // from another cluster.
    for (Cluster &cluster : clusters) {
        FindMove(cluster, FPlaced);
        for (size_t i : cluster.Keys) {
            TKey &key = *FResult.Keys[i];
            // Added up in 64 bits and checked before narrowing, so a move past the end of the
            // range is refused instead of wrapping.
            const qint64 left = key.Left + cluster.Dx, top = key.Top + cluster.Dy;
            if (left < LowestUnit || left > HighestUnit || top < LowestUnit || top > HighestUnit)
                throw Exception(Where(FPlaced[i].Row, FPlaced[i].Key) +
                                QStringLiteral(": where its rotation puts it lies outside what a "
                                               "layout holds"));
            key.Left = std::int32_t(left);
            key.Top = std::int32_t(top);
        }
    }
    std::vector<QStringList> overlaps(clusters.size());
    bool complete = true;
    // FPlaced still holds the turned positions while the keys are now upright, and the comparison
    // needs both. An overlap is listed under the cluster of its rotated key.
    for (const auto &[i, j] : OverlapsMadeUpright(FResult.Keys, FPlaced, &complete))
        overlaps[clusterOf[i]] << QStringLiteral("%1 with %2")
                                      .arg(Where(FPlaced[i].Row, FPlaced[i].Key),
                                           Where(FPlaced[j].Row, FPlaced[j].Key));
    // A cluster is reported even if it causes no overlap, because its keys no longer stand as they
    // were drawn.
    for (size_t n = 0; n < clusters.size(); ++n)
        FResult.Warnings << ClusterWarning(clusters[n], FPlaced[clusters[n].Keys.front()],
                                           overlaps[n]);
    if (!complete)
        FResult.Warnings << QStringLiteral("so many keys lie piled on each other that overlaps "
                                           "made by rotation were not all looked for");
}

// Call it once, after the last row: a second call would move the rotated keys again.
void RowReader::Finish()
{
    StraightenClusters();
    QStringList style, unknown;
    for (const QString &name : FNotImported) {
        const auto isStyle = [&name](const char *s) { return name == QLatin1String(s); };
        (std::any_of(std::begin(StyleProperties), std::end(StyleProperties), isStyle) ? style
                                                                                      : unknown)
            << name;
    }
    if (!style.isEmpty())
        FResult.Warnings << QStringLiteral("the keycaps' profile, legend sizes and switches (%1) "
                                           "were not imported: this keyboard draws its keys in "
                                           "its own style")
                                .arg(style.join(QStringLiteral(", ")));
    if (!unknown.isEmpty())
        FResult.Warnings << QStringLiteral("the properties %1 are none the layout editor knows; "
                                           "ignored")
                                .arg(unknown.join(QStringLiteral(", ")));
}

} // namespace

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
            // Strings are copied whole, so a word followed by a colon inside a legend is not taken
            // for a name. A backslash skips two bytes, which keeps an escaped quote from ending
            // the string.
            const qsizetype start = i++;
            while (i < n && relaxed.at(i) != '"')
                i += relaxed.at(i) == '\\' ? 2 : 1;
            // An unfinished string, or a backslash as the last byte, may take i past the end. The
            // copy then stops there and the parser reports the error.
            i = std::min(i + 1, n);
            result += relaxed.mid(start, i - start);
        } else if (isNameStart(c)) {
            qsizetype end = i;
            while (end < n && isNameChar(relaxed.at(end)))
                ++end;
            qsizetype after = end;
            while (after < n && QChar::isSpace(uchar(relaxed.at(after))))
                ++after;
            // The colon is what makes a word a name. Words such as true and null, or the e5 of
            // 1e5, are copied as they are.
            const bool isName = after < n && relaxed.at(after) == ':';
            if (isName) {
                if (inserted)
                    inserted->push_back(result.size());
                // The offset is noted before the quote is added, so it is the quote's own place:
                // {x:1} gives 1 and 3, in ascending order as ParseRelaxed needs.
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
            // Digits, punctuation, white space and the bytes of characters outside ASCII pass
            // through unchanged.
            result += c;
            ++i;
        }
    }
    return result;
}

// The most keys a layout file can hold: each takes at least what a blank key takes when saved.
qsizetype MostKeysInALayout()
{
    // Worked out once, at the first call, by saving two small layouts.
    static const qsizetype most = [] {
        TKeyCollection one;
        one.AddKey(new TKey);
        TKeyCollection two;
        two.AddKey(new TKey);
        two.AddKey(new TKey);
        const qsizetype first = LayoutToBytes(one).size();
        // The difference between the two sizes is the cost of one more key, separator included. If
        // one key took 100 bytes, two took 130 and the limit were 1000, the result would be 900 /
        // 30 + 1 = 31.
        return (MaxLayoutFileSize - first) / (LayoutToBytes(two).size() - first) + 1;
    }();
    return most;
}

RawImport KeysFromRawData(const QByteArray &bytes, const RawImportOptions &options)
{
    const QJsonArray rows = ParseRows(bytes);
    // Counted before any is made: a few bytes of raw data are a key, a key far more in memory.
    qsizetype legends = 0;
    for (const QJsonValue &row : rows) {
        // Metadata and malformed rows are passed over while counting; the loop below deals with
        // them.
        if (!row.isArray())
            continue;
        const QJsonArray items = row.toArray();
        // Decals are counted too, although they make no key, because their properties have not
        // been read yet.
        legends += std::count_if(items.begin(), items.end(),
                                 [](const QJsonValue &item) { return item.isString(); });
    }
    if (legends > MostKeysInALayout())
        throw Exception(
            QStringLiteral("it holds %1 keys, more than the %2 a layout file of at most "
                           "%3 bytes can hold")
                .arg(legends)
                .arg(MostKeysInALayout())
                .arg(MaxLayoutFileSize));
    RawImport result;
    RowReader reader(result, options);
    int rowNumber = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonValue row = rows.at(i);
        // An object is accepted as metadata in the first place alone; further down it is refused
        // as a row.
        if (row.isObject() && i == 0) {
            const QString name = row.toObject().value(QLatin1String("name")).toString();
            result.Warnings
                << (name.isEmpty()
                        ? QStringLiteral("the layout's metadata was not imported")
                        : QStringLiteral("the metadata of '%1' was not imported").arg(name));
            continue;
        }
        // Metadata does not count, so the first list is row 1 with or without it, as in
        // PlaceInRows.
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
    // Also reached when the rows are empty or hold nothing but decals.
    if (result.Keys.empty())
        throw Exception(QStringLiteral("the raw data holds no keys"));
    reader.Finish();
    return result;
}
