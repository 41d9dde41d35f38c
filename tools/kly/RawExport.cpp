/*
 * Sorts keys into rows, writes them as strict JSON and reports what would not come back from it.
 * For each key in row order, LegendsOf lays out the captions, RowWriter writes them with the
 * properties that differ from what its reader would assume, and KeyFromLegends reads the same
 * legends back so that the result can be compared with the key. RowWriter carries position,
 * alignment and colours from one key to the next, so keys must be added in row order and Finish
 * called last. Font losses are gathered per key and reported together once the loop is done.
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
#include <numeric>
#include <optional>

using namespace RawLegends;

namespace {

// Dividing by 8 is exact in a double, so the writer can compare positions with != and see no false
// differences: 18 layout units are exactly 2.25.
double KeyUnits(qint64 units)
{
    return double(units) / UnitsPerRawKey;
}

// Keys in rows, each row from the left: by top, then left.
std::vector<int> RowOrder(const TKeyCollection &keys)
{
    std::vector<int> order(static_cast<size_t>(keys.GetCount()));
    std::iota(order.begin(), order.end(), 0);
    // The sort is stable so that keys with the same top and left keep their order in the
    // collection. Tops are compared exactly: keys at 8 and 9 units end up in different rows.
    std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) {
        const TKey *ka = keys.GetItem(a), *kb = keys.GetItem(b);
        return std::pair(ka->Top, ka->Left) < std::pair(kb->Top, kb->Left);
    });
    return order;
}

// The name a special key is written with: the one it was read with where that still names it.
QString NameOf(const TKey &key)
{
    QString name = key.GetKeyCaption(klNormal);
    const TSymbolKey *symbol = SymbolKeyOfType(key.KeyType);
    // A caption that is just the symbol's character in SymbolFace depends on a font that raw data
    // cannot carry, so the type's default name stands in for it.
    if (symbol && key.Font.GetName().compare(SymbolFace, Qt::CaseInsensitive) == 0 &&
        name == QString(QChar(symbol->Code)))
        name = QString::fromUtf8(DefaultNames[key.KeyType]);
    // A function key whose caption does not name it falls back on its value: both "F5" and "5"
    // give "F5".
    if (key.KeyType == ktFunction && SpecialType(name) != ktFunction) {
        const QString value = key.GetKeyValue(klNormal).simplified();
        name = value.startsWith(QLatin1Char('F'), Qt::CaseInsensitive) ? value : "F" + value;
    }
    // Last check on what the steps above chose: a name that SpecialType would not read back as
    // this type gives way to the default name.
    if (SpecialType(name) != key.KeyType)
        name = QString::fromUtf8(DefaultNames[key.KeyType]);
    return name;
}

// The key's captions at their legend places: where an import put them, or else Shift above
// Normal on the left and Alt Gr at the bottom right, as the layout editor's own layouts have it.
Legends LegendsOf(const TKey &key)
{
    std::vector<std::pair<TKeyLevel, int>> wanted; // a level and its usual place
    QString letter;
    // A special key is written by its name alone. Captions on its other levels are not placed, and
    // show up later as differences in WarnWhatIsLeftOut.
    if (key.KeyType != ktNormal) {
        letter = NameOf(key);
        wanted = {{klNormal, TopLeft}};
    } else {
        const QString normal = key.GetKeyCaption(klNormal), shift = key.GetKeyCaption(klShift);
        // One capital stands for both levels, unless an import read them from two places.
        const bool twoPlaces = key.LegendPlaces[klNormal] != key.LegendPlaces[klShift];
        // "a" with "A" becomes the single legend "A". "1" with "!" stays two legends, because "1"
        // in upper case is still "1".
        if (IsLetter(normal) && normal == normal.toLower() && shift == normal.toUpper() &&
            !twoPlaces)
            letter = shift;
        // One legend goes to the top left, whether it is a merged letter or a Normal caption
        // without Shift. With a separate Shift caption, Normal moves down to the bottom left.
        if (!letter.isEmpty() || shift.isEmpty())
            wanted = {{klNormal, TopLeft}};
        else
            wanted = {{klShift, TopLeft}, {klNormal, BottomLeft}};
        if (!key.GetKeyCaption(klAltGr).isEmpty())
            wanted.push_back({klAltGr, BottomRight});
    }
    // The merged letter or special name replaces the Normal caption; other levels keep their own
    // text.
    auto textOf = [&](TKeyLevel level) {
        return letter.isEmpty() || level != klNormal ? key.GetKeyCaption(level) : letter;
    };
    // The remembered places count only as a set: one that is out of range or used twice sends the
    // whole key to the usual places. Mixing the two kinds could put two captions in one place, and
    // the later would overwrite the earlier.
    auto placesFit = [&](bool imported) {
        std::array<bool, PlaceCount> taken{};
        for (auto [level, usual] : wanted) {
            const int place = imported ? key.LegendPlaces[level] : usual;
            if (place < 0 || place >= PlaceCount || taken[size_t(place)])
                return false;
            taken[size_t(place)] = true;
        }
        return true;
    };
    const bool imported = placesFit(true);
    Legends legends;
    for (auto [level, usual] : wanted)
        legends[size_t(imported ? key.LegendPlaces[level] : usual)] = textOf(level);
    return legends;
}

// A key text and the alignment its lines are arranged for; under another alignment the same lines
// would land elsewhere.
struct LegendLines
{
    int Align;
    QString Text;
};

// The shortest key text that puts each legend at its place, keeping the alignment in force
// unless another one says it in fewer characters. Alignment 0 reaches every place.
LegendLines LinesFor(const Legends &legends, int current)
{
    std::optional<LegendLines> best;
    qsizetype bestCost = 0;
    // Ties go to the alignments that centre the front legends, as the layout editor's default
    // does.
    for (const int a : {current, 4, 5, 6, 7, 0, 1, 2, 3}) {
        // The alignment in force is tried first and a later one must be strictly cheaper, so it
        // wins ties and the "a" property is not written without gain.
        QStringList lines;
        bool fits = true;
        for (int place = 0; place < PlaceCount && fits; ++place) {
            if (legends[size_t(place)].isEmpty())
                continue;
            // LinePlaces gives the place of each line, so searching its row finds the line for a
            // place. Not found means line equals LineCount, and this alignment is dropped.
            const int *row = LinePlaces[a];
            const int line = int(std::find(row, row + LineCount, place) - row);
            fits = line < LineCount;
            if (fits) {
                // Skipped lines are filled with empty ones, since a legend's place follows from
                // its line number: a lone legend on line index 2 becomes two line breaks and then
                // its text.
                while (lines.size() <= line)
                    lines << QString();
                lines[line] = EncodeLegend(legends[size_t(place)]);
            }
        }
        if (!fits)
            continue;
        const QString text = lines.join(QLatin1Char('\n'));
        // A one-letter legend on line index 8 costs 9 characters in the alignment in force. If
        // another alignment has that place on its first line, it costs 1 + 6 = 7 and is chosen.
        const qsizetype cost = text.size() + (a == current ? 0 : 6); // the cost of {"a":n},
        if (!best || cost < bestCost) {
            best = LegendLines{a, text};
            bestCost = cost;
        }
    }
    // Something has been found by now: a key without legends fits at once with an empty text.
    return *best;
}

// clWindowText stands for a font without a colour of its own and is written as the default legend
// colour; others become #rrggbb.
QString LegendColorOf(const TFont &font)
{
    return font.GetColor() == clWindowText ? DefaultLegendColor
                                           : ColorToQColor(font.GetColor()).name();
}

// clNone is treated likewise: it is written as the default key colour, which the import turns back
// into no colour.
QString KeyColorOf(const TKey &key)
{
    return key.Color == clNone ? DefaultKeyColor : ColorToQColor(key.Color).name();
}

// Says, for one key, what raw data cannot hold: what reads back otherwise than the key has it.
void WarnWhatIsLeftOut(const TKey &key, const LegendKey &back, const QString &who,
                       QStringList &warnings)
{
    QStringList lost;
    if (back.Type != key.KeyType)
        lost << QStringLiteral("its kind: it reads back as a %1 key")
                    .arg(back.Type == ktNormal ? QStringLiteral("Normal")
                                               : QStringLiteral("special"));
    // `back` is what KeyFromLegends makes of the written legends, so a value that the reader can
    // derive from its caption causes no warning.
    for (int level = 0; level < KeyLevelCount; ++level) {
        const QString levelName = QLatin1String(LevelNames[level]);
        for (auto [what, own, read] :
             {std::tuple{"caption", key.GetKeyCaption(TKeyLevel(level)), back.Captions[level]},
              std::tuple{"value", key.GetKeyValue(TKeyLevel(level)), back.Values[level]}})
            if (own != read)
                lost << QStringLiteral("the %1 %2 %3 (it reads back as %4)")
                            .arg(levelName, QLatin1String(what), Quoted(own), Quoted(read));
    }
    const TColor colour = key.Font.GetColor();
    // The import takes the default legend colour to mean no colour, so a font explicitly set to it
    // loses that setting.
    if (colour != clWindowText && LegendColorOf(key.Font) == DefaultLegendColor)
        lost << QStringLiteral("its font colour %1, written as the default legend colour")
                    .arg(Quoted(ColorToString(colour)));
    else if (colour != clWindowText && colour != StringToColor(LegendColorOf(key.Font)))
        lost << QStringLiteral("its font colour %1, written as %2")
                    .arg(Quoted(ColorToString(colour)), LegendColorOf(key.Font));
    // Legends say nothing of alternates or of the repeat setting, so whatever is set here is
    // reported without a comparison.
    for (int level = 0; level < KeyLevelCount; ++level)
        if (const QStringList alternates = key.GetAlternates(TKeyLevel(level));
            !alternates.isEmpty())
            lost << QStringLiteral("its %1 long-press alternates %2")
                        .arg(QLatin1String(LevelNames[level]),
                             Quoted(alternates.join(QLatin1Char(' '))));
    if (key.Repeat != krByType)
        lost << QStringLiteral("its setting to %1 when held")
                    .arg(key.Repeat == krRepeat ? QStringLiteral("repeat")
                                                : QStringLiteral("never repeat"));
    // The same two cases as for the font: a colour equal to the default grey, and one whose
    // written form converts back to a different value.
    if (key.Color != clNone && KeyColorOf(key) == DefaultKeyColor)
        lost << QStringLiteral("its face colour %1, the layout editor's own grey, which reads "
                               "back as none")
                    .arg(Quoted(ColorToString(key.Color)));
    else if (key.Color != clNone && key.Color != StringToColor(KeyColorOf(key)))
        lost << QStringLiteral("its face colour %1, written as %2")
                    .arg(Quoted(ColorToString(key.Color)), KeyColorOf(key));
    if (!lost.isEmpty())
        warnings << who + QStringLiteral(": raw data holds legends only, so it leaves out ") +
                        lost.join(QStringLiteral("; "));
}

// This text is also what WarnOfFonts groups by, so fonts that differ only in which styles they
// have share one warning.
QString FontText(const TFont &font)
{
    QString text =
        QStringLiteral("'%1' of %2 pixels").arg(font.GetName()).arg(std::abs(font.GetHeight()));
    if (font.GetStyle())
        text += QStringLiteral(", styled");
    return text;
}

// "key 3" or "keys 0 to 5, 7"
QString KeyRanges(const std::vector<int> &indices)
{
    // The indices must be ascending, as WarnOfFonts collects them. From 0 to 5 and 7, the inner
    // loop runs j up to the 5, writes "0 to 5", and the next turn writes "7".
    QStringList parts;
    for (size_t i = 0; i < indices.size();) {
        size_t j = i;
        while (j + 1 < indices.size() && indices[j + 1] == indices[j] + 1)
            ++j;
        parts << (j == i ? QString::number(indices[i])
                         : QStringLiteral("%1 to %2").arg(indices[i]).arg(indices[j]));
        i = j + 1;
    }
    return (indices.size() == 1 ? QStringLiteral("key ") : QStringLiteral("keys ")) +
           parts.join(QStringLiteral(", "));
}

// Raw data has no fonts: one warning for each font that the keys using it lose.
void WarnOfFonts(const TKeyCollection &keys, const std::vector<TFont> &readBack,
                 QStringList &warnings)
{
    // A vector rather than a map, so that the warnings follow the first key that uses each font.
    std::vector<std::pair<QString, std::vector<int>>> byFont;
    for (int i = 0; i < keys.GetCount(); ++i) {
        TFont own = keys.GetItem(i)->Font, back = readBack[size_t(i)];
        own.SetColor(back.GetColor()); // colours are written, or warned about per key
        if (own == back)
            continue;
        const QString text = FontText(own) + QStringLiteral(" (it reads back as ") +
                             FontText(back) + QLatin1Char(')');
        auto it = std::find_if(byFont.begin(), byFont.end(),
                               [&text](const auto &entry) { return entry.first == text; });
        if (it == byFont.end())
            byFont.push_back({text, {i}});
        else
            it->second.push_back(i);
    }
    for (const auto &[text, indices] : byFont)
        warnings << KeyRanges(indices) + QStringLiteral(": raw data has no place for the font ") +
                        text;
}

// Writes keys into rows, moving the layout editor's cursor as its reader will.
class RowWriter
{
public:
    void Add(const TKey &key, const Legends &legends);
    QByteArray Finish();

private:
    void EndRow();

    QList<QByteArray> FRows;
    QJsonArray FRow;
    // True until the first key is added, and the reason an empty collection gets no row.
    bool FFirstRow = true;
    std::int32_t FRowTop = 0;
    // Where the reader would put the next key, in key units; "x" and "y" are written as
    // differences from it.
    double FX = 0, FY = 0;
    // Alignment and colours start at the values the reader starts with, so keys that use them need
    // no properties. The two sides must stay the same.
    int FAlign = DefaultAlignment;
    QString FLegendColor = DefaultLegendColor;
    QString FKeyColor = DefaultKeyColor;
};

// Compact JSON escapes the line breaks inside legends, which keeps each row on one line.
void RowWriter::EndRow()
{
    FRows << QJsonDocument(FRow).toJson(QJsonDocument::Compact);
    FRow = QJsonArray();
}

// Expects keys in the order of RowOrder: a change of top closes the row, and going back to an
// earlier top would open another.
void RowWriter::Add(const TKey &key, const Legends &legends)
{
    QJsonObject props;
    if (FFirstRow || key.Top != FRowTop) {
        if (!FFirstRow) {
            EndRow();
            // The reader moves down one unit at the end of a row, so "y" is what remains: tops of
            // 0 and 10 units give 1.25 - 1 = 0.25, and tops of 0 and 4 give 0.5 - 1 = -0.5.
            FY += 1;
        }
        FFirstRow = false;
        FRowTop = key.Top;
        FX = 0;
        if (KeyUnits(key.Top) != FY)
            props.insert(QStringLiteral("y"), KeyUnits(key.Top) - FY);
        FY = KeyUnits(key.Top);
    }
    // After a key at 0 that is 8 units wide the cursor is at 1, so a key at 10 units gets x =
    // 0.25. An overlap gives a negative "x".
    if (KeyUnits(key.Left) != FX)
        props.insert(QStringLiteral("x"), KeyUnits(key.Left) - FX);
    // The reader returns to 1 by 1 after each key, so other sizes are written again for each key
    // that has them.
    if (key.Width != UnitsPerRawKey)
        props.insert(QStringLiteral("w"), KeyUnits(key.Width));
    if (key.Height != UnitsPerRawKey)
        props.insert(QStringLiteral("h"), KeyUnits(key.Height));
    const LegendLines lines = LinesFor(legends, FAlign);
    if (lines.Align != FAlign)
        props.insert(QStringLiteral("a"), lines.Align);
    FAlign = lines.Align;
    // Colours hold until changed, so a return to the default has to be written as well.
    if (const QString colour = LegendColorOf(key.Font); colour != FLegendColor) {
        props.insert(QStringLiteral("t"), colour);
        FLegendColor = colour;
    }
    if (const QString colour = KeyColorOf(key); colour != FKeyColor) {
        props.insert(QStringLiteral("c"), colour);
        FKeyColor = colour;
    }
    if (!props.isEmpty())
        FRow.append(props);
    // The reader takes a "w" of 0 as no change and moves on by 1, so the cursor must do the same
    // here or later keys in the row would shift.
    FX = KeyUnits(key.Left) + (key.Width == 0 ? 1 : KeyUnits(key.Width));
    FRow.append(lines.Text);
}

// Closes the row still open, so it is to be called once; another call would add an empty row.
QByteArray RowWriter::Finish()
{
    if (!FFirstRow)
        EndRow();
    return "[\n" + FRows.join(",\n") + "\n]\n";
}

} // namespace

RawExport RawDataFromKeys(const TKeyCollection &keys)
{
    RawExport result;
    RowWriter writer;
    // Indexed by the key's place in the collection, not by row order, because WarnOfFonts pairs
    // the entries with the keys by index. They start as default fonts, as imported keys do.
    std::vector<TFont> readBackFonts(size_t(keys.GetCount()));
    for (const int index : RowOrder(keys)) {
        const TKey &key = *keys.GetItem(index);
        const QString who = QStringLiteral("key %1").arg(index);
        if (key.Width == 0) // a size of 0 means 1 to the layout editor
            result.Warnings << who + QStringLiteral(": has no width; written 1 unit wide");
        if (key.Height == 0)
            result.Warnings << who + QStringLiteral(": has no height; written 1 unit high");
        const Legends legends = LegendsOf(key);
        writer.Add(key, legends);

        // The check reads the very legends that were written, so the warnings follow the import's
        // own rules.
        const LegendKey back = KeyFromLegends(legends, KeyUnits(key.Width));
        WarnWhatIsLeftOut(key, back, who, result.Warnings);
        TFont &font = readBackFonts[size_t(index)];
        if (back.SymbolFont)
            font.SetName(SymbolFace);
        font.SetColor(key.Font.GetColor());
    }
    WarnOfFonts(keys, readBackFonts, result.Warnings);
    result.Bytes = writer.Finish();
    return result;
}
