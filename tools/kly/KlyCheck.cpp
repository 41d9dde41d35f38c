#include "KlyCheck.h"

#include "JsonText.h"
#include "OvolanTouch.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

namespace {

// A key's place and size in layout units, as small as the key holds them: a check of a hundred
// thousand keys keeps several lists of boxes.
struct Box
{
    std::int32_t left, top;
    std::uint8_t width, height;
    qint64 right() const { return qint64(left) + width; } // exclusive
    qint64 bottom() const { return qint64(top) + height; }
    bool empty() const { return width == 0 || height == 0; }
};

Box BoxOf(const TKey &key)
{
    return {key.Left, key.Top, key.Width, key.Height};
}

bool Overlap(const Box &a, const Box &b)
{
    return a.left < b.right() && b.left < a.right() && a.top < b.bottom() && b.top < a.bottom();
}

// No key is wider or taller than this, so a key meets only keys whose top left corner lies in its
// own grid cell or in the cells just left of and above its corners.
constexpr qint64 CellSide = MaxKeySize;

qint64 CellOf(qint64 units)
{
    return units >= 0 ? units / CellSide : -((-units + CellSide - 1) / CellSide);
}

// Places far from the origin still give cells within 32 bits each way.
quint64 CellKey(qint64 column, qint64 row)
{
    return (quint64(column) << 32) ^ quint64(quint32(row));
}

quint64 Mix(quint64 x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return x;
}

quint64 BoxKey(const Box &b)
{
    return quint64(quint32(b.left)) << 32 | quint32(b.top);
}

// A key's box as one value: its corner in 64 bits, its size in 16.
struct BoxHash
{
    size_t operator()(const Box &b) const
    {
        return size_t(Mix(BoxKey(b) ^ (quint64(b.width) << 8 | b.height) * 0x9e3779b97f4a7c15ULL));
    }
};

struct SameBox
{
    bool operator()(const Box &a, const Box &b) const
    {
        return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
    }
};

struct CellHash
{
    size_t operator()(quint64 key) const { return size_t(Mix(key)); }
};

// Items numbered 0 to n-1 listed by bin, each bin's in ascending order, in one array.
struct Bins
{
    std::vector<int> start; // bin b holds items[start[b]] up to items[start[b + 1]]
    std::vector<int> items;

    Bins(const std::vector<int> &binOf, size_t binCount) : start(binCount + 1, 0)
    {
        for (int bin : binOf)
            if (bin >= 0)
                ++start[size_t(bin) + 1];
        for (size_t b = 0; b < binCount; ++b)
            start[b + 1] += start[b];
        items.resize(size_t(start[binCount]));
        std::vector<int> next(start.begin(), start.end() - 1);
        for (size_t i = 0; i < binOf.size(); ++i)
            if (binOf[i] >= 0)
                items[size_t(next[size_t(binOf[i])]++)] = int(i);
    }
    const int *begin(int bin) const { return items.data() + start[size_t(bin)]; }
    const int *end(int bin) const { return items.data() + start[size_t(bin) + 1]; }
};

// Gives each distinct non-empty box a number in the order of its first key: `groupBox` gets the
// boxes, and `groupOfKey` each key's number (-1 for an empty one).
void NumberBoxes(const std::vector<Box> &boxes, std::vector<Box> &groupBox,
                 std::vector<int> &groupOfKey)
{
    std::unordered_map<Box, int, BoxHash, SameBox> ids;
    ids.reserve(boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Box &b = boxes[i];
        if (b.empty())
            continue;
        const auto [it, added] = ids.try_emplace(b, int(groupBox.size()));
        if (added)
            groupBox.push_back(b);
        groupOfKey[i] = it->second;
    }
}

// For each key, the first earlier key it overlaps and how many more earlier ones it does. Keys
// on one and the same box are taken together, and boxes are found through a grid of cells as
// large as the largest key, so a key costs the boxes near it, not the whole layout: a pile of a
// thousand keys in one place is one box, not half a million pairs.
void CountOverlaps(const std::vector<Box> &boxes, std::vector<int> &firstOverlap,
                   std::vector<int> &moreOverlaps)
{
    // The distinct boxes, numbered in the order of their first key; an empty box overlaps nothing.
    std::vector<Box> groupBox;
    std::vector<int> groupOfKey(boxes.size(), -1);
    NumberBoxes(boxes, groupBox, groupOfKey);
    const Bins members(groupOfKey, groupBox.size());

    // The cells of the boxes' top left corners; each cell's boxes lie side by side, so that a
    // look at a cell reads them in one sweep.
    std::vector<int> cellOfGroup(groupBox.size());
    std::unordered_map<quint64, int, CellHash> cellIds;
    cellIds.reserve(groupBox.size());
    for (size_t g = 0; g < groupBox.size(); ++g) {
        const quint64 key = CellKey(CellOf(groupBox[g].left), CellOf(groupBox[g].top));
        cellOfGroup[g] = cellIds.try_emplace(key, int(cellIds.size())).first->second;
    }
    const Bins cells(cellOfGroup, cellIds.size());
    std::vector<Box> cellBoxes;
    cellBoxes.reserve(cells.items.size());
    for (int g : cells.items)
        cellBoxes.push_back(groupBox[size_t(g)]);

    std::vector<int> near;
    for (size_t g = 0; g < groupBox.size(); ++g) {
        const Box &b = groupBox[g];
        near.clear();
        for (qint64 column = CellOf(b.left) - 1; column <= CellOf(b.right() - 1); ++column)
            for (qint64 row = CellOf(b.top) - 1; row <= CellOf(b.bottom() - 1); ++row) {
                const auto found = cellIds.find(CellKey(column, row));
                if (found == cellIds.end())
                    continue;
                const int cell = found->second;
                for (int at = cells.start[size_t(cell)]; at < cells.start[size_t(cell) + 1]; ++at)
                    if (cells.items[size_t(at)] != int(g) && Overlap(cellBoxes[size_t(at)], b))
                        near.push_back(cells.items[size_t(at)]);
            }
        const int *const own = members.begin(int(g));
        const size_t ownCount = size_t(members.end(int(g)) - own);
        for (size_t place = 0; place < ownCount; ++place) {
            const int key = own[place];
            // The keys before it on the same box, then those on each box it overlaps.
            qint64 earlier = qint64(place);
            int first = place > 0 ? own[0] : -1;
            for (int other : near) {
                const int *const begin = members.begin(other);
                const auto before = std::lower_bound(begin, members.end(other), key) - begin;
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

// Puts each problem's text together: "key 3 'e' at left 16, top 8: " once a key, then the
// problem's own words. The text is built in one string that keeps its room from key to key, and
// kept in a string of its own size: a layout of a hundred thousand keys may have as many problems.
class TProblemWriter
{
public:
    TProblemWriter(const TKeyCollection &keys, std::vector<TLayoutProblem> &problems)
        : FKeys(keys), FProblems(problems)
    {
    }
    void NextKey(int index)
    {
        FIndex = index;
        FWhoSize = 0;
    }
    // The text so far, for the problem's own words.
    QString &Start(TProblemKind kind, int other = -1)
    {
        FKind = kind;
        FOther = other;
        if (FWhoSize == 0) {
            FLine.resize(0);
            AppendKey(FLine, FKeys, FIndex);
            FLine.append(QLatin1StringView(": "));
            FWhoSize = FLine.size();
        }
        FLine.resize(FWhoSize);
        return FLine;
    }
    void Finish()
    {
        FProblems.push_back({FKind, FIndex, FOther, QString(FLine.constData(), FLine.size())});
    }
    const TKeyCollection &Keys() const { return FKeys; }

private:
    const TKeyCollection &FKeys;
    std::vector<TLayoutProblem> &FProblems;
    QString FLine;
    qsizetype FWhoSize = 0;
    int FIndex = 0;
    TProblemKind FKind = pkOverlap;
    int FOther = -1;
};

void CheckOverlap(TProblemWriter &writer, int first, int more)
{
    if (first < 0)
        return;
    QString &line = writer.Start(pkOverlap, first);
    line.append(QLatin1StringView("overlaps "));
    AppendKey(line, writer.Keys(), first);
    if (more) {
        line.append(QLatin1StringView(" and "));
        AppendNumber(line, more);
        line.append(QLatin1StringView(" more"));
    }
    writer.Finish();
}

void CheckPlace(TProblemWriter &writer, const Box &b)
{
    const qint64 right = b.right() * PixelsPerUnit, bottom = b.bottom() * PixelsPerUnit;
    if (b.left < 0 || b.top < 0) {
        writer.Start(pkNegativePosition)
            .append(QLatin1StringView("lies at a negative position, off the surface's top left "
                                      "corner"));
        writer.Finish();
    } else if (right > SurfaceWidth || bottom > SurfaceHeight) {
        QString &line = writer.Start(pkOffSurface);
        line.append(QLatin1StringView("reaches past the "));
        AppendNumber(line, SurfaceWidth);
        line.append(QLatin1Char('x'));
        AppendNumber(line, SurfaceHeight);
        line.append(QLatin1StringView(" pixel surface (its right edge is at "));
        AppendNumber(line, right);
        line.append(QLatin1StringView(" px, its bottom at "));
        AppendNumber(line, bottom);
        line.append(QLatin1StringView(" px)"));
        writer.Finish();
    }
}

void CheckValue(TProblemWriter &writer, const TKey &key)
{
    if (key.KeyType == ktNormal && key.GetKeyValue(klNormal).isEmpty()) {
        writer.Start(pkNoValue).append(
            QLatin1StringView("is a Normal key with no value, so pressing it types nothing"));
        writer.Finish();
    }
    if (key.KeyType == ktFunction && FunctionKeyNumber(key) == 0) {
        writer.Start(pkNoFunctionKey)
            .append(QLatin1StringView("is a Function key whose value and caption name no key "
                                      "from F1 to F12, so pressing it sends nothing"));
        writer.Finish();
    }
}

void CheckTarget(TProblemWriter &writer, const Box &b, const TCheckOptions &options)
{
    const double minPixels = options.MinTargetMm / 25.4 * options.Dpi;
    const int width = b.width * PixelsPerUnit, height = b.height * PixelsPerUnit;
    if (double(width) >= minPixels && double(height) >= minPixels)
        return;
    const double pxToMm = 25.4 / options.Dpi;
    writer.Start(pkSmallTarget)
        .append(QStringLiteral("is %1x%2 px, %3x%4 mm at %5 dpi: smaller than the %6 mm touch "
                               "target")
                    .arg(width)
                    .arg(height)
                    .arg(Mm(double(width) * pxToMm), Mm(double(height) * pxToMm))
                    .arg(options.Dpi)
                    .arg(options.MinTargetMm));
    writer.Finish();
}

void CheckContrast(TProblemWriter &writer, const TKey &key, const TThemeColors &light)
{
    QColor face, text;
    const double contrast = OwnColourContrast(key, light, face, text);
    if (contrast <= 0 || contrast >= MinCaptionContrast)
        return;
    writer.Start(pkLowContrast)
        .append(QStringLiteral("its caption in %1 on its face of %2 contrasts %3:1, less than the "
                               "%4:1 that text needs to be read")
                    .arg(text.name(), face.name())
                    .arg(QString::number(std::floor(contrast * 100) / 100, 'f', 2))
                    .arg(MinCaptionContrast));
    writer.Finish();
}

} // namespace

std::vector<TLayoutProblem> CheckLayout(const TKeyCollection &keys, const TCheckOptions &options)
{
    const int count = keys.GetCount();
    std::vector<Box> boxes;
    boxes.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        boxes.push_back(BoxOf(*keys.GetItem(i)));

    // Each key lists the first earlier key it lies on, and how many more: a pile of keys in one
    // place then gives one line a key, not one a pair.
    std::vector<int> firstOverlap(size_t(count), -1), moreOverlaps(size_t(count), 0);
    CountOverlaps(boxes, firstOverlap, moreOverlaps);

    // Room for a problem a key, as a layout that has problems mostly has; what is left over is
    // handed back at the end.
    std::vector<TLayoutProblem> problems;
    problems.reserve(size_t(count));
    const TThemeColors light = ThemeColors(TOvolan::thLight, QPalette());
    TProblemWriter writer(keys, problems);
    for (int i = 0; i < count; ++i) {
        writer.NextKey(i);
        const Box &b = boxes[size_t(i)];
        CheckOverlap(writer, firstOverlap[size_t(i)], moreOverlaps[size_t(i)]);
        CheckPlace(writer, b);
        const TKey &key = *keys.GetItem(i);
        CheckValue(writer, key);
        CheckTarget(writer, b, options);
        CheckContrast(writer, key, light);
    }
    if (problems.size() < problems.capacity() / 2)
        problems.shrink_to_fit();
    return problems;
}
