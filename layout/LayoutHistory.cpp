#include "LayoutHistory.h"

#include <algorithm>
#include <utility>

TLayoutHistory::TLayoutHistory(const TKeyCollection &keys, const TFont &keyFont, TRestore restore)
    : FKeys(keys), FKeyFont(keyFont), FRestore(std::move(restore))
{
    FCurrent.Keys.reserve(size_t(FKeys.GetCount()));
    for (int i = 0; i < FKeys.GetCount(); ++i)
        FCurrent.Keys.push_back(Copy(*FKeys.GetItem(i)));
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
    FLive.resize(size_t(FKeys.GetCount()));
    for (int i = 0; i < FKeys.GetCount(); ++i)
        FLive[size_t(i)] = FKeys.GetItem(i);
    FDirty = false;
    FWhole = false;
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
    FTouched.insert(key);
}

void TLayoutHistory::Commit()
{
    if (FDepth > 0 || !FDirty)
        return;
    const size_t n = size_t(FKeys.GetCount());
    const size_t m = FLive.size();
    auto live = [this](size_t i) -> const TKey * { return FKeys.GetItem(int(i)); };
    // The keys that kept their place at either end are the ones a step that adds or deletes
    // keys left alone; what lies between them is new.
    size_t prefix = 0;
    while (prefix < n && prefix < m && live(prefix) == FLive[prefix])
        ++prefix;
    size_t suffix = 0;
    while (suffix < n - prefix && suffix < m - prefix &&
           live(n - 1 - suffix) == FLive[m - 1 - suffix])
        ++suffix;

    // Other keys in the same places may still hold the same (a layout loaded again).
    bool changed = n != m || !(FCurrent.KeyFont == FKeyFont);
    TSnapshot next;
    next.Keys.reserve(n);
    auto keep = [&](size_t liveIndex, size_t oldIndex) {
        const TKey *key = live(liveIndex);
        const std::shared_ptr<const TKey> &old = FCurrent.Keys[oldIndex];
        if ((FWhole || FTouched.count(key)) && !old->SameFields(*key)) {
            next.Keys.push_back(Copy(*key));
            changed = true;
        } else {
            next.Keys.push_back(old);
        }
    };
    for (size_t i = 0; i < prefix; ++i)
        keep(i, i);
    for (size_t i = prefix; i < n - suffix; ++i) {
        if (i < m - suffix && FCurrent.Keys[i]->SameFields(*live(i))) {
            next.Keys.push_back(FCurrent.Keys[i]);
        } else {
            next.Keys.push_back(Copy(*live(i)));
            changed = true;
        }
    }
    for (size_t k = 0; k < suffix; ++k)
        keep(n - suffix + k, m - suffix + k);
    if (changed) {
        next.KeyFont.Assign(FKeyFont);
        FUndo.push_back(std::exchange(FCurrent, std::move(next)));
        if (FUndo.size() > Limit)
            FUndo.erase(FUndo.begin());
        FRedo.clear();
    }
    Remember();
}

void TLayoutHistory::Restore(const TSnapshot &snapshot)
{
    QList<const TKey *> keys;
    keys.reserve(qsizetype(snapshot.Keys.size()));
    for (const auto &key : snapshot.Keys)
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
