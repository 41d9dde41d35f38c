#pragma once

// Where items lie on the plane, so that finding those under a point or a rectangle looks at the
// few near it instead of at every one: the panel's controls, the run-time keyboard's keys and
// `kly check`'s boxes. Not installed.

#include "rtl60_export.h"

#include <QtGlobal>

#include <algorithm>
#include <limits>
#include <vector>

// A rectangle in whole units whose Right and Bottom lie just outside it. Any int rectangle fits,
// scaled or moved by as much again: places within 2^62 of the origin are safe.
struct TCellRect
{
    qint64 Left = 0;
    qint64 Top = 0;
    qint64 Right = 0;
    qint64 Bottom = 0;

    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    // Whether the two share some area: an empty rectangle meets nothing.
    bool Meets(const TCellRect &r) const { return !IsEmpty() && !r.IsEmpty() && Overlaps(r); }
    // The same for two rectangles known not to be empty.
    bool Overlaps(const TCellRect &r) const
    {
        return Left < r.Right && r.Left < Right && Top < r.Bottom && r.Top < Bottom;
    }
    bool operator==(const TCellRect &r) const
    {
        return Left == r.Left && Top == r.Top && Right == r.Right && Bottom == r.Bottom;
    }
};

// A grid of square cells over the whole plane, each listing the items whose rectangles meet it.
// Items are numbered by the caller from 0, densely: the tables are as long as the largest number.
// An item that meets a few cells is listed in each; one that meets more, in each column of cells
// it meets when it is tall and narrow (a line down the panel is listed once), in each row when it
// is wide and short, and one both tall and wide in a short list every query walks. A grid made by
// Assign over items packed closely keeps the cells of their bounding box in a dense table, row by
// row, so that walking the items in order of place reads memory in order; every other cell in use
// lies in one flat hash table, so that items far apart cost no more than items close together.
// Each cell's list carries its items' rectangles, and Assign lays every list out in one run of
// memory, in the order of the cells.
class RTL60_EXPORT TCellGrid
{
public:
    // Cells of 2^cellShift units a side; an item is listed in each cell it meets when they are
    // at most `maxCells`.
    explicit TCellGrid(int cellShift, int maxCells = 4);

    // Lists `item` at `rect`, or moves it there if it is listed; an empty rectangle meets nothing.
    void Insert(int item, const TCellRect &rect);
    void Remove(int item);
    // Lists items 0 to n - 1 at `rects`, in place of all that was listed.
    void Assign(const std::vector<TCellRect> &rects);
    void Clear();
    bool Contains(int item) const
    {
        return item >= 0 && size_t(item) < FItems.size() && FItems[size_t(item)].Listed;
    }
    const TCellRect &GetRect(int item) const { return FItems[size_t(item)].Rect; }
    // How many cells `rect` meets (at most qint64's limit): what a query of it looks at, or
    // what it would look at in a grid with no cell left empty.
    qint64 CellCount(const TCellRect &rect) const;

    // Calls `visit(item)` once for each listed item whose rectangle meets `rect`, in no set order.
    template <class Visit> void ForEachMeeting(const TCellRect &rect, Visit &&visit) const;

private:
    // A place an item is listed: a cell, a whole column (Row is Band) or a whole row (Column is
    // Band). No cell lies where Band does.
    static constexpr qint64 Band = std::numeric_limits<qint64>::min();
    static constexpr int FreeSlot = -2; // a slot never used; -1 heads a cell with no items
    static constexpr qint64 MaxBands = 16;

    enum TKind : quint8
    {
        kNowhere,
        kCells,
        kColumns,
        kRows,
        kEverywhere
    };
    struct TPlaces
    {
        TKind Kind = kNowhere;
        qint64 Left = 0, Top = 0, Right = 0, Bottom = 0; // in cells, inclusive
        bool operator==(const TPlaces &p) const
        {
            return Kind == p.Kind && Left == p.Left && Top == p.Top && Right == p.Right &&
                   Bottom == p.Bottom;
        }
    };
    struct TItem
    {
        TCellRect Rect;
        bool Listed = false;
    };
    struct TEntry
    {
        TCellRect Rect;
        int Item;
        int Next;
    };
    struct TSlot
    {
        qint64 Column = 0;
        qint64 Row = 0;
        int Head = FreeSlot;
        int Size = 0;
    };

    TPlaces PlacesOf(const TCellRect &rect) const;
    template <class Fn> static void ForEachPlace(const TPlaces &places, Fn place);
    static size_t Hash(qint64 column, qint64 row);
    bool InWindowColumns(qint64 column) const
    {
        return column >= FWindowLeft && column < FWindowLeft + FWindowColumns;
    }
    bool InWindowRows(qint64 row) const
    {
        return row >= FWindowTop && row < FWindowTop + FWindowRows;
    }
    int WindowSlot(qint64 column, qint64 row) const;
    int FindSlot(qint64 column, qint64 row) const;
    int FindHashSlot(qint64 column, qint64 row) const;
    int AddSlot(qint64 column, qint64 row);
    void ChooseWindow(const std::vector<TCellRect> &rects);
    void Rehash(size_t liveSlots);
    void Place(int item, const TPlaces &places);
    void Unplace(int item, const TPlaces &places);
    void Count(const TPlaces &places, int sign);
    template <class Visit>
    void VisitSlot(const TSlot &slot, const TCellRect &rect, Visit &visit) const;

    int FShift;
    qint64 FMaxCells;
    std::vector<TItem> FItems;
    // The window's cells row by row, its columns' bands, its rows' bands, then the hash table:
    // a power of two long, at most half in use.
    std::vector<TSlot> FSlots;
    qint64 FWindowLeft = 0, FWindowTop = 0; // in cells
    qint64 FWindowColumns = 0, FWindowRows = 0;
    size_t FWindowSlots = 0;
    size_t FUsedSlots = 0; // in the hash table
    std::vector<TEntry> FEntries;
    int FFreeEntry = -1;
    std::vector<int> FEverywhere;
    // Entries in cells and in bands: a query skips the kinds no item uses.
    qint64 FCellEntries = 0;
    qint64 FColumnEntries = 0;
    qint64 FRowEntries = 0;
};

inline size_t TCellGrid::Hash(qint64 column, qint64 row)
{
    // Eight cells side by side in a row lie side by side in the table, so that a sweep along a
    // row reads it in order; runs of more would make long chains for the probes to walk.
    quint64 x = quint64(column >> 3) * 0x9e3779b97f4a7c15ULL ^ quint64(row);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return size_t(x + quint64(column & 7));
}

inline int TCellGrid::WindowSlot(qint64 column, qint64 row) const
{
    if (column == Band) {
        return InWindowRows(row)
                   ? int(size_t(FWindowColumns * FWindowRows + FWindowColumns + row - FWindowTop))
                   : -1;
    }
    if (!InWindowColumns(column))
        return -1;
    if (row == Band)
        return int(size_t(FWindowColumns * FWindowRows + column - FWindowLeft));
    return InWindowRows(row)
               ? int(size_t((row - FWindowTop) * FWindowColumns + column - FWindowLeft))
               : -1;
}

inline int TCellGrid::FindHashSlot(qint64 column, qint64 row) const
{
    if (FSlots.size() == FWindowSlots)
        return -1;
    const size_t mask = FSlots.size() - FWindowSlots - 1;
    for (size_t i = Hash(column, row) & mask;; i = (i + 1) & mask) {
        const TSlot &slot = FSlots[FWindowSlots + i];
        if (slot.Head == FreeSlot)
            return -1;
        if (slot.Column == column && slot.Row == row)
            return int(FWindowSlots + i);
    }
}

inline int TCellGrid::FindSlot(qint64 column, qint64 row) const
{
    const int slot = WindowSlot(column, row);
    return slot >= 0 ? slot : FindHashSlot(column, row);
}

template <class Visit>
void TCellGrid::VisitSlot(const TSlot &slot, const TCellRect &rect, Visit &visit) const
{
    // An item listed in several places meets `rect` in several; it is reported from the one
    // holding the top left corner of what they share.
    for (int at = slot.Head; at >= 0;) {
        const TEntry &entry = FEntries[size_t(at)];
        at = entry.Next;
        const TCellRect &r = entry.Rect;
        if (!r.Overlaps(rect))
            continue;
        if (slot.Column != Band && (std::max(r.Left, rect.Left) >> FShift) != slot.Column)
            continue;
        if (slot.Row != Band && (std::max(r.Top, rect.Top) >> FShift) != slot.Row)
            continue;
        visit(entry.Item);
    }
}

template <class Visit> void TCellGrid::ForEachMeeting(const TCellRect &rect, Visit &&visit) const
{
    if (rect.IsEmpty())
        return;
    for (int item : FEverywhere) {
        if (FItems[size_t(item)].Rect.Overlaps(rect))
            visit(item);
    }
    const qint64 left = rect.Left >> FShift, right = (rect.Right - 1) >> FShift;
    const qint64 top = rect.Top >> FShift, bottom = (rect.Bottom - 1) >> FShift;
    if (FWindowSlots) {
        // The window's part of the rectangle, its rows' bands and its columns' bands.
        const qint64 windowLeft = std::max(left, FWindowLeft);
        const qint64 windowRight = std::min(right, FWindowLeft + FWindowColumns - 1);
        const qint64 windowTop = std::max(top, FWindowTop);
        const qint64 windowBottom = std::min(bottom, FWindowTop + FWindowRows - 1);
        const TSlot *const cells = FSlots.data();
        const TSlot *const columnBands = cells + FWindowColumns * FWindowRows;
        const TSlot *const rowBands = columnBands + FWindowColumns;
        for (qint64 row = windowTop; row <= windowBottom; ++row) {
            if (FRowEntries)
                VisitSlot(rowBands[row - FWindowTop], rect, visit);
            if (FCellEntries) {
                const TSlot *const line = cells + (row - FWindowTop) * FWindowColumns;
                for (qint64 column = windowLeft; column <= windowRight; ++column)
                    VisitSlot(line[column - FWindowLeft], rect, visit);
            }
        }
        if (FColumnEntries) {
            for (qint64 column = windowLeft; column <= windowRight; ++column)
                VisitSlot(columnBands[column - FWindowLeft], rect, visit);
        }
    }
    if (FUsedSlots == 0)
        return;
    // A rectangle over more cells than are in use looks at those in use instead.
    if (double(right - left + 1) * double(bottom - top + 1) > double(FUsedSlots)) {
        for (size_t s = FWindowSlots; s < FSlots.size(); ++s) {
            const TSlot &slot = FSlots[s];
            if (slot.Head < 0)
                continue;
            const bool column =
                slot.Column == Band || (slot.Column >= left && slot.Column <= right);
            const bool row = slot.Row == Band || (slot.Row >= top && slot.Row <= bottom);
            if (column && row)
                VisitSlot(slot, rect, visit);
        }
        return;
    }
    // The hash table holds no place inside the window: only those outside it are looked up.
    auto visitAt = [&](qint64 column, qint64 row) {
        const int slot = FindHashSlot(column, row);
        if (slot >= 0)
            VisitSlot(FSlots[size_t(slot)], rect, visit);
    };
    for (qint64 row = top; row <= bottom; ++row) {
        const bool rowInWindow = InWindowRows(row);
        if (FRowEntries && !rowInWindow)
            visitAt(Band, row);
        if (FCellEntries) {
            for (qint64 column = left; column <= right; ++column) {
                if (rowInWindow && InWindowColumns(column))
                    column = FWindowLeft + FWindowColumns - 1;
                else
                    visitAt(column, row);
            }
        }
    }
    if (FColumnEntries) {
        for (qint64 column = left; column <= right; ++column) {
            if (!InWindowColumns(column))
                visitAt(column, Band);
        }
    }
}
