#include "KlyCheck.h"

#include <algorithm>
#include <unordered_map>

namespace {

struct Box
{
    qint64 left, top, right, bottom; // pixels; right and bottom exclusive
};

Box BoxOf(const TKey &key)
{
    const qint64 left = qint64(key.Left) * PixelsPerUnit, top = qint64(key.Top) * PixelsPerUnit;
    return {left, top, left + key.Width * PixelsPerUnit, top + key.Height * PixelsPerUnit};
}

bool Overlap(const Box &a, const Box &b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// No key is wider or taller than this, so a key meets only keys whose top left corner lies in its
// own grid cell or in the cells just left of and above its corners.
constexpr qint64 CellSide = MaxKeySize * PixelsPerUnit;

qint64 CellOf(qint64 pixels)
{
    return pixels >= 0 ? pixels / CellSide : -((-pixels + CellSide - 1) / CellSide);
}

// Places far from the origin still give cells within 32 bits each way.
quint64 CellKey(qint64 column, qint64 row)
{
    return (quint64(column) << 32) ^ quint64(quint32(row));
}

struct BoxHash
{
    size_t operator()(const Box &b) const
    {
        return std::hash<qint64>()(b.left) ^ (std::hash<qint64>()(b.top) * 31) ^
               (std::hash<qint64>()(b.right) * 1009) ^ (std::hash<qint64>()(b.bottom) * 30011);
    }
};

struct BoxEqual
{
    bool operator()(const Box &a, const Box &b) const
    {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
};

// For each key, the first earlier key it overlaps and how many more earlier ones it does. Keys
// on one and the same box are taken together, and boxes are found through a grid of cells as
// large as the largest key, so a key costs the boxes near it, not the whole layout: a pile of a
// thousand keys in one place is one box, not half a million pairs.
void CountOverlaps(const std::vector<Box> &boxes, std::vector<int> &firstOverlap,
                   std::vector<int> &moreOverlaps)
{
    struct Group
    {
        Box box;
        std::vector<int> members; // ascending
    };
    std::vector<Group> groups;
    {
        std::unordered_map<Box, size_t, BoxHash, BoxEqual> groupOf;
        for (size_t i = 0; i < boxes.size(); ++i) {
            const Box &b = boxes[i];
            if (b.left == b.right || b.top == b.bottom)
                continue;
            const auto [it, added] = groupOf.try_emplace(b, groups.size());
            if (added)
                groups.push_back({b, {}});
            groups[it->second].members.push_back(int(i));
        }
    }
    std::unordered_map<quint64, std::vector<size_t>> cells;
    for (size_t g = 0; g < groups.size(); ++g)
        cells[CellKey(CellOf(groups[g].box.left), CellOf(groups[g].box.top))].push_back(g);

    std::vector<const Group *> near;
    for (const Group &group : groups) {
        const Box &b = group.box;
        near.clear();
        for (qint64 column = CellOf(b.left) - 1; column <= CellOf(b.right - 1); ++column)
            for (qint64 row = CellOf(b.top) - 1; row <= CellOf(b.bottom - 1); ++row) {
                const auto cell = cells.find(CellKey(column, row));
                if (cell == cells.end())
                    continue;
                for (size_t other : cell->second)
                    if (&groups[other] != &group && Overlap(groups[other].box, b))
                        near.push_back(&groups[other]);
            }
        for (size_t place = 0; place < group.members.size(); ++place) {
            const int key = group.members[place];
            // The keys before it on the same box, then those on each box it overlaps.
            qint64 earlier = qint64(place);
            int first = place > 0 ? group.members.front() : -1;
            for (const Group *other : near) {
                const auto before =
                    std::lower_bound(other->members.begin(), other->members.end(), key) -
                    other->members.begin();
                if (before == 0)
                    continue;
                earlier += before;
                if (first < 0 || other->members.front() < first)
                    first = other->members.front();
            }
            if (first >= 0) {
                firstOverlap[size_t(key)] = first;
                moreOverlaps[size_t(key)] = int(earlier - 1);
            }
        }
    }
}

QString Describe(const TKeyCollection &keys, int index)
{
    const TKey &key = *keys.GetItem(index);
    QString caption = key.GetKeyCaption(klNormal);
    if (caption.isEmpty())
        caption = key.GetKeyValue(klNormal);
    const QString name = caption.trimmed().isEmpty() ||
                                 key.Font.GetName().compare("Wingdings", Qt::CaseInsensitive) == 0
                             ? QString()
                             : QStringLiteral("'%1' ").arg(caption);
    return QStringLiteral("key %1 %2at left %3, top %4")
        .arg(index)
        .arg(name)
        .arg(key.Left)
        .arg(key.Top);
}

QString Mm(double mm)
{
    return QString::number(mm, 'f', 1);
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

    const double minPixels = options.MinTargetMm / 25.4 * options.Dpi;
    std::vector<TLayoutProblem> problems;
    for (int i = 0; i < count; ++i) {
        const TKey &key = *keys.GetItem(i);
        const Box &b = boxes[size_t(i)];
        const QString who = Describe(keys, i) + QStringLiteral(": ");
        if (firstOverlap[size_t(i)] >= 0) {
            const int more = moreOverlaps[size_t(i)];
            problems.push_back(
                {pkOverlap, i, firstOverlap[size_t(i)],
                 who + QStringLiteral("overlaps %1%2")
                           .arg(Describe(keys, firstOverlap[size_t(i)]),
                                more ? QStringLiteral(" and %1 more").arg(more) : QString())});
        }
        if (b.left < 0 || b.top < 0)
            problems.push_back({pkNegativePosition, i, -1,
                                who + QStringLiteral("lies at a negative position, off the "
                                                     "surface's top left corner")});
        else if (b.right > SurfaceWidth || b.bottom > SurfaceHeight)
            problems.push_back({pkOffSurface, i, -1,
                                who + QStringLiteral("reaches past the %1x%2 pixel surface (its "
                                                     "right edge is at %3 px, its bottom at %4 px)")
                                          .arg(SurfaceWidth)
                                          .arg(SurfaceHeight)
                                          .arg(b.right)
                                          .arg(b.bottom)});
        if (key.KeyType == ktNormal && key.GetKeyValue(klNormal).isEmpty())
            problems.push_back({pkNoValue, i, -1,
                                who + QStringLiteral("is a Normal key with no value, so pressing "
                                                     "it types nothing")});
        if (key.KeyType == ktFunction && FunctionKeyNumber(key) == 0)
            problems.push_back({pkNoFunctionKey, i, -1,
                                who + QStringLiteral("is a Function key whose value and caption "
                                                     "name no key from F1 to F12, so pressing it "
                                                     "sends nothing")});
        const qint64 width = b.right - b.left, height = b.bottom - b.top;
        if (double(width) < minPixels || double(height) < minPixels) {
            const double pxToMm = 25.4 / options.Dpi;
            problems.push_back(
                {pkSmallTarget, i, -1,
                 who + QStringLiteral("is %1x%2 px, %3x%4 mm at %5 dpi: smaller than the %6 mm "
                                      "touch target")
                           .arg(width)
                           .arg(height)
                           .arg(Mm(double(width) * pxToMm), Mm(double(height) * pxToMm))
                           .arg(options.Dpi)
                           .arg(options.MinTargetMm)});
        }
    }
    return problems;
}
