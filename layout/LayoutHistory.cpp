#include "LayoutHistory.h"

#include "SysUtils.h"

#include <cstdint>
#include <utility>

namespace {

// The sequence is a treap: any well-spread priorities keep it about 2 log n deep; a fixed
// series makes every session's shape the same.
std::uint32_t NextPriority()
{
    static std::uint64_t state = 0;
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return std::uint32_t(z ^ (z >> 31));
}

} // namespace

// A run of consecutive keys of one shared list, and the runs before and after it.
struct TKeySequence::TNode
{
    std::shared_ptr<const std::vector<TKeyRef>> Run;
    std::size_t Begin = 0;
    std::size_t Count = 0;
    std::uint32_t Priority = 0;
    // The keys of this node and of the nodes beneath it.
    std::size_t Size = 0;
    TNodeRef Left;
    TNodeRef Right;
};

struct TKeySequence::TOps
{
    using TRun = std::shared_ptr<const std::vector<TKeyRef>>;

    static std::size_t SizeOf(const TNodeRef &node) { return node ? node->Size : 0; }

    static TNodeRef New(TRun run, std::size_t begin, std::size_t count, std::uint32_t priority,
                        TNodeRef left, TNodeRef right)
    {
        auto node = std::make_shared<TNode>();
        node->Size = count + SizeOf(left) + SizeOf(right);
        node->Run = std::move(run);
        node->Begin = begin;
        node->Count = count;
        node->Priority = priority;
        node->Left = std::move(left);
        node->Right = std::move(right);
        return node;
    }

    static TNodeRef WithChildren(const TNode &node, TNodeRef left, TNodeRef right)
    {
        return New(node.Run, node.Begin, node.Count, node.Priority, std::move(left),
                   std::move(right));
    }

    static TNodeRef Piece(const TRun &run, std::size_t begin, std::size_t count)
    {
        return New(run, begin, count, NextPriority(), nullptr, nullptr);
    }

    static TNodeRef Single(const TKeyRef &key)
    {
        return Piece(std::make_shared<const std::vector<TKeyRef>>(1, key), 0, 1);
    }

    static TNodeRef Merge(const TNodeRef &a, const TNodeRef &b)
    {
        if (!a)
            return b;
        if (!b)
            return a;
        if (a->Priority > b->Priority)
            return WithChildren(*a, a->Left, Merge(a->Right, b));
        return WithChildren(*b, Merge(a, b->Left), b->Right);
    }

    // The node whose run holds the key at `index`, at `Offset` in it, and the nodes before and
    // after it; the middle node stays owned by the tree that was split.
    struct TSplit
    {
        TNodeRef Left;
        const TNode *Middle = nullptr;
        std::size_t Offset = 0;
        TNodeRef Right;
    };

    static TSplit Split(const TNodeRef &node, std::size_t index)
    {
        const std::size_t left = SizeOf(node->Left);
        if (index < left) {
            TSplit split = Split(node->Left, index);
            split.Right = WithChildren(*node, std::move(split.Right), node->Right);
            return split;
        }
        if (index < left + node->Count)
            return {node->Left, node.get(), index - left, node->Right};
        TSplit split = Split(node->Right, index - left - node->Count);
        split.Left = WithChildren(*node, node->Left, std::move(split.Left));
        return split;
    }

    static void Collect(const TNode *node, std::vector<TKeyRef> &keys)
    {
        if (!node)
            return;
        Collect(node->Left.get(), keys);
        keys.insert(keys.end(), node->Run->begin() + std::ptrdiff_t(node->Begin),
                    node->Run->begin() + std::ptrdiff_t(node->Begin + node->Count));
        Collect(node->Right.get(), keys);
    }
};

TKeySequence::TKeySequence(std::vector<TKeyRef> keys)
{
    if (keys.empty())
        return;
    const std::size_t count = keys.size();
    FRoot = TOps::Piece(std::make_shared<const std::vector<TKeyRef>>(std::move(keys)), 0, count);
}

std::size_t TKeySequence::Size() const
{
    return TOps::SizeOf(FRoot);
}

const TKeySequence::TKeyRef &TKeySequence::At(std::size_t index) const
{
    if (index >= Size())
        throw ERangeError(
            QStringLiteral("key copy %1 is out of range 0..%2").arg(index).arg(qint64(Size()) - 1));
    const TNode *node = FRoot.get();
    for (;;) {
        const std::size_t left = TOps::SizeOf(node->Left);
        if (index < left) {
            node = node->Left.get();
        } else if (index < left + node->Count) {
            return (*node->Run)[node->Begin + index - left];
        } else {
            index -= left + node->Count;
            node = node->Right.get();
        }
    }
}

std::vector<TKeySequence::TKeyRef> TKeySequence::ToVector() const
{
    std::vector<TKeyRef> keys;
    keys.reserve(Size());
    TOps::Collect(FRoot.get(), keys);
    return keys;
}

TKeySequence TKeySequence::Inserted(std::size_t index, TKeyRef key) const
{
    if (index == Size())
        return TKeySequence(TOps::Merge(FRoot, TOps::Single(key)));
    return Edited(index, &key, true);
}

TKeySequence TKeySequence::Erased(std::size_t index) const
{
    return Edited(index, nullptr, false);
}

TKeySequence TKeySequence::Replaced(std::size_t index, TKeyRef key) const
{
    return Edited(index, &key, false);
}

TKeySequence TKeySequence::Edited(std::size_t index, const TKeyRef *key, bool keep) const
{
    if (index >= Size())
        throw ERangeError(
            QStringLiteral("key copy %1 is out of range 0..%2").arg(index).arg(qint64(Size()) - 1));
    // The run that holds the key is cut around it; the pieces share the run's list.
    const TOps::TSplit split = TOps::Split(FRoot, index);
    const TNode &middle = *split.Middle;
    TNodeRef result = split.Left;
    if (split.Offset > 0)
        result = TOps::Merge(result, TOps::Piece(middle.Run, middle.Begin, split.Offset));
    if (key)
        result = TOps::Merge(result, TOps::Single(*key));
    const std::size_t rest = keep ? split.Offset : split.Offset + 1;
    if (rest < middle.Count)
        result =
            TOps::Merge(result, TOps::Piece(middle.Run, middle.Begin + rest, middle.Count - rest));
    return TKeySequence(TOps::Merge(result, split.Right));
}

TLayoutHistory::TLayoutHistory(const TKeyCollection &keys, const TFont &keyFont, TRestore restore)
    : FKeys(keys), FKeyFont(keyFont), FRestore(std::move(restore))
{
    std::vector<TKeySequence::TKeyRef> copies;
    copies.reserve(size_t(FKeys.GetCount()));
    for (int i = 0; i < FKeys.GetCount(); ++i)
        copies.push_back(Copy(*FKeys.GetItem(i)));
    FCurrent.Keys = TKeySequence(std::move(copies));
    FCurrent.KeyFont.Assign(FKeyFont);
    Remember();
}

TLayoutHistory::~TLayoutHistory() = default;

std::shared_ptr<const TKey> TLayoutHistory::Copy(const TKey &key)
{
    auto copy = std::make_shared<TKey>(key.KeyType);
    copy->AssignFields(key);
    return copy;
}

void TLayoutHistory::Remember()
{
    FWorking = FCurrent.Keys;
    FDirty = false;
    FWhole = false;
    FEdits = 0;
    FAdded.clear();
    FTouched.clear();
}

void TLayoutHistory::Begin(bool wholeCollection)
{
    if (FDepth++ == 0)
        Commit();
    FDirty = true;
    FWhole = FWhole || wholeCollection;
}

void TLayoutHistory::End()
{
    if (--FDepth == 0)
        Commit();
}

void TLayoutHistory::Touch(const TKey *key)
{
    FDirty = true;
    FTouched.emplace(key, -1);
}

int TLayoutHistory::IndexOfLive(const TKey *key, int hint) const
{
    if (hint >= 0 && hint < FKeys.GetCount() && FKeys.GetItem(hint) == key)
        return hint;
    return FKeys.IndexOf(key);
}

void TLayoutHistory::Added(const TKey *key)
{
    FDirty = true;
    // The collection adds at its end.
    const int index = IndexOfLive(key, FKeys.GetCount() - 1);
    if (index < 0)
        return;
    // Keys came or went untold: only a look at every key finds out what the step did.
    if (size_t(index) > FWorking.Size()) {
        FWhole = true;
        return;
    }
    FWorking = FWorking.Inserted(size_t(index), Copy(*key));
    ++FEdits;
    FAdded.insert(key);
    // What the step does to the new key after adding it is part of the step too.
    FTouched[key] = index;
}

void TLayoutHistory::Deleting(const TKey *key)
{
    FDirty = true;
    const int index = key ? FKeys.IndexOf(key) : -1;
    if (index < 0)
        return;
    if (size_t(index) >= FWorking.Size()) {
        FWhole = true;
        return;
    }
    FWorking = FWorking.Erased(size_t(index));
    FEdits += FAdded.erase(key) ? -1 : 1;
    FTouched.erase(key);
}

namespace {

bool SameKeys(const TKeySequence &a, const TKeySequence &b)
{
    if (a.Size() != b.Size())
        return false;
    const std::vector<TKeySequence::TKeyRef> left = a.ToVector();
    const std::vector<TKeySequence::TKeyRef> right = b.ToVector();
    for (size_t i = 0; i < left.size(); ++i) {
        if (left[i] != right[i] && !left[i]->SameFields(*right[i]))
            return false;
    }
    return true;
}

} // namespace

TKeySequence TLayoutHistory::CompareAll(bool &copied) const
{
    const std::vector<TKeySequence::TKeyRef> old = FWorking.ToVector();
    const size_t n = size_t(FKeys.GetCount());
    if (n == old.size()) {
        std::vector<size_t> differ;
        for (size_t i = 0; i < n; ++i) {
            if (!old[i]->SameFields(*FKeys.GetItem(int(i))))
                differ.push_back(i);
        }
        copied = !differ.empty();
        // A few changed keys are put in place; many make a new list, cheaper and as small.
        if (differ.size() * 16 <= n) {
            TKeySequence next = FWorking;
            for (size_t i : differ)
                next = next.Replaced(i, Copy(*FKeys.GetItem(int(i))));
            return next;
        }
    }
    // Other keys in the same places may still hold the same (a layout loaded again).
    std::vector<TKeySequence::TKeyRef> keys;
    keys.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const TKey *key = FKeys.GetItem(int(i));
        if (i < old.size() && old[i]->SameFields(*key)) {
            keys.push_back(old[i]);
        } else {
            keys.push_back(Copy(*key));
            copied = true;
        }
    }
    return TKeySequence(std::move(keys));
}

void TLayoutHistory::Commit()
{
    if (FDepth > 0 || !FDirty)
        return;
    bool copied = false;
    TKeySequence next;
    if (FWhole || FWorking.Size() != size_t(FKeys.GetCount())) {
        next = CompareAll(copied);
    } else {
        // The keys told of are all that a step of this kind changes.
        next = FWorking;
        for (const auto &[key, hint] : FTouched) {
            const int index = IndexOfLive(key, hint);
            if (index < 0)
                continue;
            if (!next.At(size_t(index))->SameFields(*key)) {
                next = next.Replaced(size_t(index), Copy(*key));
                copied = true;
            }
        }
    }
    // Keys added and deleted in equal numbers may leave the keys as they were: only then are
    // they all compared.
    const bool changed = copied || next.Size() != FCurrent.Keys.Size() ||
                         !(FCurrent.KeyFont == FKeyFont) ||
                         (FEdits != 0 && !SameKeys(next, FCurrent.Keys));
    if (changed) {
        TSnapshot snapshot;
        snapshot.Keys = std::move(next);
        snapshot.KeyFont.Assign(FKeyFont);
        FUndo.push_back(std::exchange(FCurrent, std::move(snapshot)));
        if (FUndo.size() > Limit)
            FUndo.erase(FUndo.begin());
        FRedo.clear();
    }
    Remember();
}

void TLayoutHistory::Restore(const TSnapshot &snapshot)
{
    const std::vector<TKeySequence::TKeyRef> copies = snapshot.Keys.ToVector();
    QList<const TKey *> keys;
    keys.reserve(qsizetype(copies.size()));
    for (const auto &key : copies)
        keys.append(key.get());
    FRestore(keys, snapshot.KeyFont);
}

bool TLayoutHistory::Undo()
{
    Commit();
    if (FUndo.empty() || FDepth > 0)
        return false;
    TSnapshot previous = std::move(FUndo.back());
    FUndo.pop_back();
    Restore(previous);
    FRedo.push_back(std::exchange(FCurrent, std::move(previous)));
    Remember();
    return true;
}

bool TLayoutHistory::Redo()
{
    Commit();
    if (FRedo.empty() || FDepth > 0)
        return false;
    TSnapshot next = std::move(FRedo.back());
    FRedo.pop_back();
    Restore(next);
    FUndo.push_back(std::exchange(FCurrent, std::move(next)));
    Remember();
    return true;
}
