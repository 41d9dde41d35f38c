#include "KlyCheck.h"

#include <QRect>

#include <algorithm>
#include <numeric>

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
    {
        std::vector<int> order(static_cast<size_t>(count));
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(),
                  [&](int a, int b) { return boxes[size_t(a)].left < boxes[size_t(b)].left; });
        std::vector<int> active;
        for (int j : order) {
            const Box &b = boxes[size_t(j)];
            if (b.left == b.right || b.top == b.bottom)
                continue;
            active.erase(std::remove_if(active.begin(), active.end(),
                                        [&](int i) { return boxes[size_t(i)].right <= b.left; }),
                         active.end());
            for (int i : active) {
                const Box &a = boxes[size_t(i)];
                if (a.top >= b.bottom || b.top >= a.bottom)
                    continue;
                const int later = std::max(i, j), earlier = std::min(i, j);
                int &first = firstOverlap[size_t(later)];
                if (first < 0 || earlier < first) {
                    if (first >= 0)
                        ++moreOverlaps[size_t(later)];
                    first = earlier;
                } else {
                    ++moreOverlaps[size_t(later)];
                }
            }
            active.push_back(j);
        }
    }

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
