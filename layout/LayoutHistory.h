#pragma once

#include "Graphics.h"
#include "KeyModel.h"

#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

// The layout editor's undo and redo: copies of the collection (and of the font new keys get)
// taken between steps. Consecutive copies share the keys that did not change, and the oldest
// steps go beyond a limit, so a long session on a large layout stays small. It knows nothing of
// buttons: going back hands the keys to `restore`, which remakes whatever shows them.
class TLayoutHistory
{
public:
    using TRestore = std::function<void(const QList<const TKey *> &keys, const TFont &keyFont)>;

    // Undo goes back at most this many steps.
    static constexpr size_t Limit = 200;

    TLayoutHistory(const TKeyCollection &keys, const TFont &keyFont, TRestore restore);
    ~TLayoutHistory();

    // Everything done between the outermost Begin and its End is one step; a step that changed
    // nothing is no step. A step that only adds or deletes keys, or changes the keys it is told
    // of by Touch, says so with `wholeCollection` false and is then checked at that cost.
    void Begin(bool wholeCollection = true);
    void End();
    // `key` may have changed, in a step or outside of one (a drag the mouse finished).
    void Touch(const TKey *key);
    // Closes whatever changed since the last step as a step of its own; inside a step it waits
    // for its end.
    void Commit();

    bool Undo();
    bool Redo();
    bool CanUndo() const { return !FUndo.empty(); }
    bool CanRedo() const { return !FRedo.empty(); }

private:
    struct TSnapshot
    {
        std::vector<std::shared_ptr<const TKey>> Keys;
        TFont KeyFont;
    };
    static std::shared_ptr<const TKey> Copy(const TKey &key);
    void Restore(const TSnapshot &snapshot);
    void Remember();

    const TKeyCollection &FKeys;
    const TFont &FKeyFont;
    TRestore FRestore;
    // The keys as the last step left them, and which live key each copy is of.
    TSnapshot FCurrent;
    std::vector<const TKey *> FLive;
    std::vector<TSnapshot> FUndo;
    std::vector<TSnapshot> FRedo;
    int FDepth = 0;
    bool FDirty = false;
    bool FWhole = false;
    std::unordered_set<const TKey *> FTouched;
};

// One step of a TLayoutHistory for as long as it lives.
class TLayoutStep
{
public:
    explicit TLayoutStep(TLayoutHistory &history, bool wholeCollection = true) : FHistory(history)
    {
        FHistory.Begin(wholeCollection);
    }
    ~TLayoutStep() { FHistory.End(); }
    TLayoutStep(const TLayoutStep &) = delete;
    TLayoutStep &operator=(const TLayoutStep &) = delete;

private:
    TLayoutHistory &FHistory;
};
