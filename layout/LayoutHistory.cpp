#include "LayoutHistory.h"

#include <utility>

TLayoutHistory::TLayoutHistory(const TKeyCollection &keys, const TFont &keyFont, TRestore restore)
    : FKeys(keys), FKeyFont(keyFont), FRestore(std::move(restore)), FCurrent(Take())
{
}

TLayoutHistory::~TLayoutHistory() = default;

TLayoutHistory::TSnapshot TLayoutHistory::Take() const
{
    TSnapshot snapshot{std::make_unique<TKeyCollection>(), {}};
    snapshot.Keys->Assign(FKeys);
    snapshot.KeyFont.Assign(FKeyFont);
    return snapshot;
}

bool TLayoutHistory::Differs(const TSnapshot &snapshot) const
{
    if (!(snapshot.KeyFont == FKeyFont) || snapshot.Keys->GetCount() != FKeys.GetCount())
        return true;
    for (int i = 0; i < FKeys.GetCount(); ++i) {
        if (!snapshot.Keys->GetItem(i)->SameFields(*FKeys.GetItem(i)))
            return true;
    }
    return false;
}

void TLayoutHistory::Begin()
{
    Commit();
    ++FDepth;
}

void TLayoutHistory::End()
{
    --FDepth;
    Commit();
}

void TLayoutHistory::Commit()
{
    if (FDepth > 0 || !Differs(FCurrent))
        return;
    FUndo.push_back(std::exchange(FCurrent, Take()));
    FRedo.clear();
}

void TLayoutHistory::Restore(const TSnapshot &snapshot)
{
    FRestore(*snapshot.Keys, snapshot.KeyFont);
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
    return true;
}
