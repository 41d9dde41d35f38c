#pragma once

// What raw data's legends make of a key, and back: shared by kly import and kly export.

#include "KlyFormat.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

namespace RawLegends {

// Legend places on a key, as the layout editor lays them out: a 3x3 grid on the top face, then
// three on the front.
enum Place
{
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

// Where the n-th line of a legend text goes, for each alignment flag `a` (bit 0 centres
// horizontally, bit 1 vertically, bit 2 centres the front legends). -1: the line is not shown.
constexpr int AlignmentCount = 8;
constexpr int LineCount = 12;
extern const int LinePlaces[AlignmentCount][LineCount];
constexpr int DefaultAlignment = 4;

// The layout editor's defaults for the key and legend colours, and the symbol font's face.
extern const QString DefaultKeyColor;
extern const QString DefaultLegendColor;
extern const QString SymbolFace;

// The legend each special key is written with, and the names of the levels.
extern const char *const DefaultNames[KeyTypeCount];
extern const char *const LevelNames[KeyLevelCount];

struct DecodedLegend
{
    QString Text;
    QStringList Markup; // the tags left out, as "<i>"
};

// What a key's legends make of it here: its type, a caption and value per level, and the legend
// place each caption came from.
struct LegendKey
{
    TKeyType Type = ktNormal;
    std::array<QString, KeyLevelCount> Captions;
    std::array<QString, KeyLevelCount> Values;
    std::array<std::int8_t, KeyLevelCount> Places{{-1, -1, -1}};
    bool SymbolFont = false;
    QStringList Notes;   // what the key makes of its legends, for a warning each
    QStringList LeftOut; // legends it does not use

    void SetLevel(TKeyLevel level, const QString &caption, const QString &value, int place)
    {
        Captions[level] = caption;
        Values[level] = value;
        Places[level] = std::int8_t(place);
    }
};

// The special key a legend names (compared lower-case, runs of spaces made one), or ktNormal.
TKeyType SpecialType(const QString &legend);
bool IsLetter(const QString &legend);
// A legend as a message quotes it, and cut short for one.
QString Quoted(const QString &text);
QString Cut(const QString &text);
// Real legends hold a tag or two; an HTML parser's work grows with the square of nested tags.
constexpr qsizetype MaxLegendTags = 256;

// A legend's HTML as the text a browser shows, with the tags left out; and text as such HTML.
DecodedLegend DecodeLegend(const QString &html);
QString EncodeLegend(QString text);
// What a key `width` key units wide makes of its legends.
LegendKey KeyFromLegends(const Legends &legends, double width);

} // namespace RawLegends
