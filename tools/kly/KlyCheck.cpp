#include "KlyCheck.h"

#include "CellGrid.h"
#include "JsonText.h"
#include "OvolanTouch.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// A key's place and size in layout units, as small as the key holds them: a check of a hundred
// thousand keys keeps several lists of boxes.
struct Box
{
    std::int32_t Left, Top;
    std::uint8_t Width, Height;
    qint64 Right() const { return qint64(Left) + Width; } // exclusive
    qint64 Bottom() const { return qint64(Top) + Height; }
    bool IsEmpty() const { return Width == 0 || Height == 0; }
};

Box BoxOf(const TKey &key)
{
    return {key.Left, key.Top, key.Width, key.Height};
}

// The keys of each distinct box, each box's in ascending order, in one array.
struct KeyGroups
{
    std::vector<int> Start; // group g holds Keys[Start[g]] up to Keys[Start[g + 1]]
    std::vector<int> Keys;

    KeyGroups(const std::vector<int> &groupOfKey, size_t groupCount) : Start(groupCount + 1, 0)
    {
        for (int group : groupOfKey)
            if (group >= 0)
                ++Start[size_t(group) + 1];
        for (size_t g = 0; g < groupCount; ++g)
            Start[g + 1] += Start[g];
        Keys.resize(size_t(Start[groupCount]));
        std::vector<int> next(Start.begin(), Start.end() - 1);
        for (size_t i = 0; i < groupOfKey.size(); ++i)
            if (groupOfKey[i] >= 0)
                Keys[size_t(next[size_t(groupOfKey[i])]++)] = int(i);
    }
    const int *Begin(int group) const { return Keys.data() + Start[size_t(group)]; }
    const int *End(int group) const { return Keys.data() + Start[size_t(group) + 1]; }
};

// Gives each distinct non-empty box a number: `groupBox` gets the boxes, and `groupOfKey` each
// key's number (-1 for an empty one). Sorting keeps the keys being compared side by side, where
// a hash table of a hundred thousand boxes sent every look to a far part of memory.
void NumberBoxes(const std::vector<Box> &boxes, std::vector<Box> &groupBox,
                 std::vector<int> &groupOfKey)
{
    struct Place
    {
        quint64 Corner;
        quint16 Size;
        int Key;
        bool operator<(const Place &p) const
        {
            return Corner < p.Corner || (Corner == p.Corner && Size < p.Size);
        }
        bool operator!=(const Place &p) const { return Corner != p.Corner || Size != p.Size; }
    };
    std::vector<Place> places;
    places.reserve(boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Box &b = boxes[i];
        if (!b.IsEmpty())
            places.push_back({quint64(quint32(b.Top)) << 32 | quint32(b.Left),
                              quint16(b.Width << 8 | b.Height), int(i)});
    }
    std::sort(places.begin(), places.end());
    for (size_t i = 0; i < places.size(); ++i) {
        if (i == 0 || places[i - 1] != places[i])
            groupBox.push_back(boxes[size_t(places[i].Key)]);
        groupOfKey[size_t(places[i].Key)] = int(groupBox.size()) - 1;
    }
}

TCellRect CellRectOf(const Box &b)
{
    return {b.Left, b.Top, b.Right(), b.Bottom()};
}

// Cells of 32 units: an 8-unit key meets one to four, the largest key at most sixteen.
constexpr int CellShift = 5;
static_assert((MaxKeySize >> CellShift) + 2 <= 4, "the largest key meets more than 4x4 cells");

// For each key, the first earlier key it overlaps and how many more earlier ones it does. Keys
// on one and the same box are taken together, and boxes are found through a grid of cells, so
// a key costs the boxes near it, not the whole layout: a pile of a thousand keys in one place is
// one box, not half a million pairs.
void CountOverlaps(const std::vector<Box> &boxes, std::vector<int> &firstOverlap,
                   std::vector<int> &moreOverlaps)
{
    // The distinct boxes, numbered in order of place; an empty box overlaps nothing.
    std::vector<Box> groupBox;
    std::vector<int> groupOfKey(boxes.size(), -1);
    NumberBoxes(boxes, groupBox, groupOfKey);
    const KeyGroups members(groupOfKey, groupBox.size());

    std::vector<TCellRect> rects;
    rects.reserve(groupBox.size());
    for (const Box &b : groupBox)
        rects.push_back(CellRectOf(b));
    TCellGrid grid(CellShift, 16);
    grid.Assign(rects);

    std::vector<int> near;
    for (size_t g = 0; g < groupBox.size(); ++g) {
        near.clear();
        grid.ForEachMeeting(rects[g], [&near, g](int other) {
            if (other != int(g))
                near.push_back(other);
        });
        const int *const own = members.Begin(int(g));
        const size_t ownCount = size_t(members.End(int(g)) - own);
        for (size_t place = 0; place < ownCount; ++place) {
            const int key = own[place];
            // The keys before it on the same box, then those on each box it overlaps.
            qint64 earlier = qint64(place);
            int first = place > 0 ? own[0] : -1;
            for (int other : near) {
                const int *const begin = members.Begin(other);
                const auto before = std::lower_bound(begin, members.End(other), key) - begin;
                if (before == 0)
                    continue;
                earlier += before;
                if (first < 0 || *begin < first)
                    first = *begin;
            }
            if (first >= 0) {
                firstOverlap[size_t(key)] = first;
                moreOverlaps[size_t(key)] = int(earlier - 1);
            }
        }
    }
}

// Problem texts are written piece by piece into one string: a chain of arg() calls makes a new
// string at each step, and would read a caption's own "%1" as a place for the next number.
void AppendNumber(QString &text, qint64 value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text.append(QLatin1StringView(digits, end - digits));
}

// "key 3 'e' at left 16, top 8"
void AppendKey(QString &text, const TKeyCollection &keys, int index)
{
    const TKey &key = *keys.GetItem(index);
    QString caption = key.GetKeyCaption(klNormal);
    if (caption.isEmpty())
        caption = key.GetKeyValue(klNormal);
    text.append(QLatin1StringView("key "));
    AppendNumber(text, index);
    text.append(QLatin1Char(' '));
    if (!caption.trimmed().isEmpty() &&
        key.Font.GetName().compare(QLatin1StringView("Wingdings"), Qt::CaseInsensitive) != 0)
        text.append(QuotedForMessage(caption)).append(QLatin1Char(' '));
    text.append(QLatin1StringView("at left "));
    AppendNumber(text, key.Left);
    text.append(QLatin1StringView(", top "));
    AppendNumber(text, key.Top);
}

QString Mm(double mm)
{
    return QString::number(mm, 'f', 1);
}

// A key with a face or font colour of its own, drawn with the light theme's other colour where
// it has only one: the contrast of its caption, or 0 when the theme decides both colours.
double OwnColourContrast(const TKey &key, const TThemeColors &theme, QColor &face, QColor &text)
{
    if (key.Color == clNone && key.Font.GetColor() == clWindowText)
        return 0;
    QString caption;
    for (int level = 0; level < KeyLevelCount && caption.trimmed().isEmpty(); ++level)
        caption = key.GetKeyCaption(TKeyLevel(level));
    if (caption.trimmed().isEmpty())
        return 0;
    face = key.Color == clNone ? theme.Face : ColorToQColor(key.Color);
    text = key.Font.GetColor() == clWindowText ? theme.Text : ColorToQColor(key.Font.GetColor());
    return ContrastRatio(face, text);
}

void CheckOverlap(std::vector<LayoutProblem> &problems, int key, int first, int more)
{
    if (first >= 0)
        problems.push_back({pkOverlap, key, first, more});
}

void CheckPlace(std::vector<LayoutProblem> &problems, int key, const Box &b)
{
    const qint64 right = b.Right() * PixelsPerUnit, bottom = b.Bottom() * PixelsPerUnit;
    if (b.Left < 0 || b.Top < 0)
        problems.push_back({pkNegativePosition, key});
    else if (right > SurfaceWidth || bottom > SurfaceHeight)
        problems.push_back({pkOffSurface, key, -1, 0, right, bottom});
}

// What the checks of a key's own values found, taken in the pass that reads its box: a key of
// a large layout is then read from memory once.
enum ValueFlags : std::uint8_t
{
    vfNoValue = 1,
    vfNoFunctionKey = 2,
    vfOwnColour = 4 // a face or font colour of its own, whose contrast is to be checked
};

std::uint8_t ValueFlagsOf(const TKey &key)
{
    std::uint8_t flags = 0;
    if (key.KeyType == ktNormal && key.GetKeyValue(klNormal).isEmpty())
        flags |= vfNoValue;
    if (key.KeyType == ktFunction && FunctionKeyNumber(key) == 0)
        flags |= vfNoFunctionKey;
    if (key.Color != clNone || key.Font.GetColor() != clWindowText)
        flags |= vfOwnColour;
    return flags;
}

void CheckValue(std::vector<LayoutProblem> &problems, int index, std::uint8_t flags)
{
    if (flags & vfNoValue)
        problems.push_back({pkNoValue, index});
    if (flags & vfNoFunctionKey)
        problems.push_back({pkNoFunctionKey, index});
}

void CheckTarget(std::vector<LayoutProblem> &problems, int key, const Box &b,
                 const CheckOptions &options)
{
    const double minPixels = options.MinTargetMm / 25.4 * options.Dpi;
    const int width = b.Width * PixelsPerUnit, height = b.Height * PixelsPerUnit;
    if (double(width) < minPixels || double(height) < minPixels)
        problems.push_back({pkSmallTarget, key, -1, 0, width, height});
}

void CheckContrast(std::vector<LayoutProblem> &problems, int index, const TKey &key,
                   const TThemeColors &light)
{
    QColor face, text;
    const double contrast = OwnColourContrast(key, light, face, text);
    if (contrast > 0 && contrast < MinCaptionContrast)
        problems.push_back({pkLowContrast, index, -1, 0, 0, 0, face.rgb(), text.rgb(), contrast});
}

} // namespace

std::vector<LayoutProblem> CheckLayout(const TKeyCollection &keys, const CheckOptions &options)
{
    const int count = keys.GetCount();
    std::vector<Box> boxes;
    std::vector<std::uint8_t> valueFlags;
    boxes.reserve(size_t(count));
    valueFlags.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const TKey &key = *keys.GetItem(i);
        boxes.push_back(BoxOf(key));
        valueFlags.push_back(ValueFlagsOf(key));
    }

    // Each key lists the first earlier key it lies on, and how many more: a pile of keys in one
    // place then gives one line a key, not one a pair.
    std::vector<int> firstOverlap(size_t(count), -1), moreOverlaps(size_t(count), 0);
    CountOverlaps(boxes, firstOverlap, moreOverlaps);

    // Room for a problem a key, as a layout that has problems mostly has; what is left over is
    // handed back at the end.
    std::vector<LayoutProblem> problems;
    problems.reserve(size_t(count));
    const TThemeColors light = ThemeColors(TOvolan::thLight, QPalette());
    for (int i = 0; i < count; ++i) {
        const Box &b = boxes[size_t(i)];
        CheckOverlap(problems, i, firstOverlap[size_t(i)], moreOverlaps[size_t(i)]);
        CheckPlace(problems, i, b);
        CheckValue(problems, i, valueFlags[size_t(i)]);
        CheckTarget(problems, i, b, options);
        if (valueFlags[size_t(i)] & vfOwnColour)
            CheckContrast(problems, i, *keys.GetItem(i), light);
    }
    if (problems.size() < problems.capacity() / 2)
        problems.shrink_to_fit();
    return problems;
}

void AppendProblemText(QString &text, const TKeyCollection &keys, const CheckOptions &options,
                       const LayoutProblem &problem)
{
    AppendKey(text, keys, problem.Key);
    text.append(QLatin1StringView(": "));
    switch (problem.Kind) {
    case pkOverlap:
        text.append(QLatin1StringView("overlaps "));
        AppendKey(text, keys, problem.OtherKey);
        if (problem.More) {
            text.append(QLatin1StringView(" and "));
            AppendNumber(text, problem.More);
            text.append(QLatin1StringView(" more"));
        }
        break;
    case pkNegativePosition:
        text.append(QLatin1StringView("lies at a negative position, off the surface's top left "
                                      "corner"));
        break;
    case pkOffSurface:
        text.append(QLatin1StringView("reaches past the "));
        AppendNumber(text, SurfaceWidth);
        text.append(QLatin1Char('x'));
        AppendNumber(text, SurfaceHeight);
        text.append(QLatin1StringView(" pixel surface (its right edge is at "));
        AppendNumber(text, problem.X);
        text.append(QLatin1StringView(" px, its bottom at "));
        AppendNumber(text, problem.Y);
        text.append(QLatin1StringView(" px)"));
        break;
    case pkNoValue:
        text.append(
            QLatin1StringView("is a Normal key with no value, so pressing it types nothing"));
        break;
    case pkNoFunctionKey:
        text.append(QLatin1StringView("is a Function key whose value and caption name no key "
                                      "from F1 to F12, so pressing it sends nothing"));
        break;
    case pkSmallTarget: {
        const double pxToMm = 25.4 / options.Dpi;
        text.append(QStringLiteral("is %1x%2 px, %3x%4 mm at %5 dpi: smaller than the %6 mm touch "
                                   "target")
                        .arg(problem.X)
                        .arg(problem.Y)
                        .arg(Mm(double(problem.X) * pxToMm), Mm(double(problem.Y) * pxToMm))
                        .arg(options.Dpi)
                        .arg(options.MinTargetMm));
        break;
    }
    case pkLowContrast:
        text.append(QStringLiteral("its caption in %1 on its face of %2 contrasts %3:1, less than "
                                   "the %4:1 that text needs to be read")
                        .arg(QColor(problem.Caption).name(), QColor(problem.Face).name())
                        .arg(QString::number(std::floor(problem.Contrast * 100) / 100, 'f', 2))
                        .arg(MinCaptionContrast));
        break;
    }
}

QString ProblemText(const TKeyCollection &keys, const CheckOptions &options,
                    const LayoutProblem &problem)
{
    QString text;
    AppendProblemText(text, keys, options, problem);
    return text;
}
