/*
 * Keeps rectangles findable by place, sorting each into grid cells, column or row bands, or one
 * list for everything large. PlacesOf alone decides where a rectangle belongs, and it is asked
 * again whenever an item moves or leaves, so the stored rectangle must always be the one last
 * listed. Place and Unplace then edit linked lists threaded through FEntries, whose heads sit in
 * FSlots. Assign builds the same structure in bulk, counting before it fills. Slot numbers hold
 * only until the next AddSlot, which may rebuild the hash table.
 */
#include "CellGrid.h"

TCellGrid::TCellGrid(int cellShift, int maxCells) : FShift(cellShift), FMaxCells(maxCells) {}

// Right and Bottom lie outside the rectangle, hence the - 1: with cells of 16 units, 0 to 16 meets
// column 0 only, and 0 to 17 meets columns 0 and 1.
TCellGrid::TPlaces TCellGrid::PlacesOf(const TCellRect &rect) const
{
    TPlaces p;
    if (rect.IsEmpty())
        return p;
    p.Left = rect.Left >> FShift;
    p.Right = (rect.Right - 1) >> FShift;
    p.Top = rect.Top >> FShift;
    p.Bottom = (rect.Bottom - 1) >> FShift;
    // Spans past 2^62 cells would overflow their product; they are listed everywhere anyway.
    const qint64 columns = std::min<qint64>(p.Right - p.Left, qint64(1) << 31) + 1;
    const qint64 rows = std::min<qint64>(p.Bottom - p.Top, qint64(1) << 31) + 1;
    // With FMaxCells 4, 2 by 2 cells are listed singly, 1 column by 40 rows becomes one column
    // band, and 20 by 20 exceeds MaxBands both ways and goes everywhere.
    if (columns * rows <= FMaxCells) {
        p.Kind = kCells;
    } else if (rows >= columns && columns <= MaxBands) {
        p.Kind = kColumns;
        // Zeroing the unused span lets Count's product give the number of bands, and lets Insert
        // see equal places when an item only slides along its band.
        p.Top = p.Bottom = 0;
    } else if (columns > rows && rows <= MaxBands) {
        p.Kind = kRows;
        p.Left = p.Right = 0;
    } else {
        p = TPlaces{kEverywhere};
    }
    return p;
}

// Placing, unplacing and filling all walk through here, so they visit the same places. Items
// listed everywhere get no call; callers handle FEverywhere themselves.
template <class Fn> void TCellGrid::ForEachPlace(const TPlaces &places, Fn place)
{
    switch (places.Kind) {
    case kCells:
        for (qint64 row = places.Top; row <= places.Bottom; ++row) {
            for (qint64 column = places.Left; column <= places.Right; ++column)
                place(column, row);
        }
        break;
    case kColumns:
        for (qint64 column = places.Left; column <= places.Right; ++column)
            place(column, Band);
        break;
    case kRows:
        for (qint64 row = places.Top; row <= places.Bottom; ++row)
            place(Band, row);
        break;
    case kNowhere:
    case kEverywhere:
        break;
    }
}

// The counters must match the lists exactly, since a query skips a whole kind when its counter is
// zero.
void TCellGrid::Count(const TPlaces &places, int sign)
{
    const qint64 n = sign * ((places.Right - places.Left + 1) * (places.Bottom - places.Top + 1));
    if (places.Kind == kCells)
        FCellEntries += n;
    else if (places.Kind == kColumns)
        FColumnEntries += n;
    else if (places.Kind == kRows)
        FRowEntries += n;
}

void TCellGrid::Rehash(size_t liveSlots)
{
    // Cells left empty are dropped; the table is at most a quarter full afterwards.
    size_t size = 16;
    // The size stays a power of two so that size - 1 works as a mask: 5 live slots need 20, which
    // gives 32.
    while (size < 4 * liveSlots)
        size *= 2;
    std::vector<TSlot> old(FWindowSlots + size);
    std::copy(FSlots.begin(), FSlots.begin() + qsizetype(FWindowSlots), old.begin());
    old.swap(FSlots);
    FUsedSlots = 0;
    const size_t mask = size - 1;
    for (size_t s = FWindowSlots; s < old.size(); ++s) {
        const TSlot &slot = old[s];
        if (slot.Head == FreeSlot || slot.Size == 0)
            continue;
        // Slots are probed afresh because their position depends on the mask. Heads index
        // FEntries, which does not move, so the lists survive the copy.
        size_t i = Hash(slot.Column, slot.Row) & mask;
        while (FSlots[FWindowSlots + i].Head != FreeSlot)
            i = (i + 1) & mask;
        FSlots[FWindowSlots + i] = slot;
        ++FUsedSlots;
    }
}

int TCellGrid::AddSlot(qint64 column, qint64 row)
{
    if (const int found = FindSlot(column, row); found >= 0)
        return found;
    // Keeping half the table free guarantees that every probe ends at a free slot. A table of 16
    // is rebuilt when a ninth slot is wanted, and an absent table on the first.
    if (2 * (FUsedSlots + 1) > FSlots.size() - FWindowSlots) {
        // Starts at 1 for the slot about to be added. Size decides what is live, because during
        // Assign's counting pass the heads are still -1.
        size_t live = 1;
        for (size_t s = FWindowSlots; s < FSlots.size(); ++s)
            live += FSlots[s].Head != FreeSlot && FSlots[s].Size > 0;
        Rehash(live);
    }
    const size_t mask = FSlots.size() - FWindowSlots - 1;
    size_t i = Hash(column, row) & mask;
    while (FSlots[FWindowSlots + i].Head != FreeSlot)
        i = (i + 1) & mask;
    FSlots[FWindowSlots + i] = TSlot{column, row, -1, 0};
    ++FUsedSlots;
    return int(FWindowSlots + i);
}

void TCellGrid::Place(int item, const TPlaces &places)
{
    if (places.Kind == kEverywhere)
        FEverywhere.push_back(item);
    // The entries copy this rectangle, so the caller must store it in FItems first.
    const TCellRect &rect = FItems[size_t(item)].Rect;
    ForEachPlace(places, [&](qint64 column, qint64 row) {
        TSlot &slot = FSlots[size_t(AddSlot(column, row))];
        // Reuses an entry freed by Unplace before growing FEntries.
        int at = FFreeEntry;
        if (at >= 0) {
            FFreeEntry = FEntries[size_t(at)].Next;
            FEntries[size_t(at)] = TEntry{rect, item, slot.Head};
        } else {
            at = int(FEntries.size());
            FEntries.push_back(TEntry{rect, item, slot.Head});
        }
        slot.Head = at;
        ++slot.Size;
    });
    Count(places, 1);
}

// `places` must be exactly where the item is listed: the slot and list lookups have no path for a
// miss.
void TCellGrid::Unplace(int item, const TPlaces &places)
{
    if (places.Kind == kEverywhere) {
        const auto it = std::find(FEverywhere.begin(), FEverywhere.end(), item);
        *it = FEverywhere.back();
        FEverywhere.pop_back();
    }
    ForEachPlace(places, [&](qint64 column, qint64 row) {
        TSlot &slot = FSlots[size_t(FindSlot(column, row))];
        // Walks by pointer to the link, so that unlinking the head and unlinking a later entry are
        // the same assignment.
        for (int *link = &slot.Head; *link >= 0; link = &FEntries[size_t(*link)].Next) {
            TEntry &entry = FEntries[size_t(*link)];
            if (entry.Item != item)
                continue;
            const int at = *link;
            *link = entry.Next;
            entry.Next = FFreeEntry;
            FFreeEntry = at;
            // An emptied slot keeps its key and is not marked free, as probes for other cells may
            // pass through it.
            --slot.Size;
            break;
        }
    });
    Count(places, -1);
}

void TCellGrid::Insert(int item, const TCellRect &rect)
{
    if (size_t(item) >= FItems.size())
        FItems.resize(size_t(item) + 1);
    TItem &it = FItems[size_t(item)];
    const TPlaces to = PlacesOf(rect);
    if (it.Listed) {
        const TPlaces from = PlacesOf(it.Rect);
        if (from == to) {
            // Most moves stay in their cells: only the rectangles the lists carry change.
            it.Rect = rect;
            // Queries test the copy in each entry, so every copy must follow the move. For an item
            // listed everywhere, FItems alone is enough.
            ForEachPlace(to, [&](qint64 column, qint64 row) {
                const TSlot &slot = FSlots[size_t(FindSlot(column, row))];
                for (int at = slot.Head; at >= 0; at = FEntries[size_t(at)].Next) {
                    if (FEntries[size_t(at)].Item == item) {
                        FEntries[size_t(at)].Rect = rect;
                        break;
                    }
                }
            });
            return;
        }
        Unplace(item, from);
    }
    it.Rect = rect;
    it.Listed = true;
    Place(item, to);
}

void TCellGrid::Remove(int item)
{
    if (!Contains(item))
        return;
    TItem &it = FItems[size_t(item)];
    Unplace(item, PlacesOf(it.Rect));
    // The number stays valid but unlisted; FItems does not shrink.
    it = TItem{};
}

void TCellGrid::Clear()
{
    FItems.clear();
    FSlots.clear();
    FWindowLeft = FWindowTop = FWindowColumns = FWindowRows = 0;
    FWindowSlots = 0;
    FUsedSlots = 0;
    FEntries.clear();
    FFreeEntry = -1;
    FEverywhere.clear();
    FCellEntries = FColumnEntries = FRowEntries = 0;
}

// Expects cleared tables, as it lays the window at the front of FSlots before any hash slot
// exists.
void TCellGrid::ChooseWindow(const std::vector<TCellRect> &rects)
{
    // The bounding box of the cells and bands in use, kept densely when its places are not many
    // more than the entries it would hold.
    qint64 left = std::numeric_limits<qint64>::max(), right = std::numeric_limits<qint64>::min();
    qint64 top = left, bottom = right;
    double entries = 0;
    for (const TCellRect &rect : rects) {
        const TPlaces p = PlacesOf(rect);
        if (p.Kind == kNowhere || p.Kind == kEverywhere)
            continue;
        // A row band has no column span and a column band no row span, so their zeroed fields must
        // not stretch the box.
        if (p.Kind != kRows) {
            left = std::min(left, p.Left);
            right = std::max(right, p.Right);
        }
        if (p.Kind != kColumns) {
            top = std::min(top, p.Top);
            bottom = std::max(bottom, p.Bottom);
        }
        entries += double(p.Right - p.Left + 1) * double(p.Bottom - p.Top + 1);
    }
    if (entries == 0)
        return;
    // Items only in bands of one kind leave the other span empty: a window one cell across.
    if (left > right)
        left = right = 0;
    if (top > bottom)
        top = bottom = 0;
    const double columns = double(right) - double(left) + 1,
                 rows = double(bottom) - double(top) + 1;
    // 100 single-cell items filling 10 by 10 cells need 120 slots against a limit of 264 and get a
    // window; 10 items scattered over 100 by 100 need 10200 against 84 and go to the hash table.
    if (columns * rows + columns + rows > 2 * entries + 64)
        return;
    FWindowLeft = left;
    FWindowTop = top;
    FWindowColumns = right - left + 1;
    FWindowRows = bottom - top + 1;
    FWindowSlots = size_t(FWindowColumns * FWindowRows + FWindowColumns + FWindowRows);
    FSlots.resize(FWindowSlots);
    // Head is -1 rather than FreeSlot so that Assign treats these slots as in use; VisitSlot needs
    // the coordinates to report an item once.
    for (qint64 row = 0; row < FWindowRows; ++row) {
        for (qint64 column = 0; column < FWindowColumns; ++column)
            FSlots[size_t(row * FWindowColumns + column)] = TSlot{left + column, top + row, -1, 0};
    }
    TSlot *const bands = FSlots.data() + FWindowColumns * FWindowRows;
    for (qint64 column = 0; column < FWindowColumns; ++column)
        bands[column] = TSlot{left + column, Band, -1, 0};
    for (qint64 row = 0; row < FWindowRows; ++row)
        bands[FWindowColumns + row] = TSlot{Band, top + row, -1, 0};
}

void TCellGrid::Assign(const std::vector<TCellRect> &rects)
{
    Clear();
    ChooseWindow(rects);
    FItems.resize(rects.size());
    // Cells and their sizes first, then each cell's entries in one run, in item order; where
    // an item lies is worked out again rather than kept, which would cost more to write and
    // read back than to work out.
    for (size_t i = 0; i < rects.size(); ++i) {
        FItems[i] = TItem{rects[i], true};
        const TPlaces places = PlacesOf(rects[i]);
        if (places.Kind == kEverywhere)
            FEverywhere.push_back(int(i));
        ForEachPlace(places, [this](qint64 column, qint64 row) {
            ++FSlots[size_t(AddSlot(column, row))].Size;
        });
        Count(places, 1);
    }
    std::vector<int> fill(FSlots.size());
    int total = 0;
    // Turns sizes into starting positions: sizes 2, 0, 3 give starts 0, 2, 2 and a total of 5.
    // Free slots keep their mark, or probes would no longer stop at them.
    for (size_t s = 0; s < FSlots.size(); ++s) {
        fill[s] = total;
        if (FSlots[s].Head != FreeSlot)
            FSlots[s].Head = FSlots[s].Size > 0 ? total : -1;
        total += FSlots[s].Size;
    }
    FEntries.resize(size_t(total));
    for (size_t i = 0; i < rects.size(); ++i) {
        ForEachPlace(PlacesOf(rects[i]), [&](qint64 column, qint64 row) {
            const int slot = FindSlot(column, row);
            const int at = fill[size_t(slot)]++;
            // Sizes are final by now, so a run starting at 2 with 3 entries ends at entry 4, whose
            // Next becomes -1.
            const bool last = at + 1 == FSlots[size_t(slot)].Head + FSlots[size_t(slot)].Size;
            FEntries[size_t(at)] = TEntry{rects[i], int(i), last ? -1 : at + 1};
        });
    }
}

qint64 TCellGrid::CellCount(const TCellRect &rect) const
{
    if (rect.IsEmpty())
        return 0;
    // Worked in doubles because the product can exceed qint64; the cap comes before the
    // conversion, which is undefined for values out of range.
    const double columns = double((rect.Right - 1) >> FShift) - double(rect.Left >> FShift) + 1;
    const double rows = double((rect.Bottom - 1) >> FShift) - double(rect.Top >> FShift) + 1;
    const double cells = columns * rows;
    return cells >= 9e18 ? std::numeric_limits<qint64>::max() : qint64(cells);
}
