#pragma once

#include "Graphics.h"
#include "KeyModel.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Copies of keys in order, kept in every version they had. A version made by adding, deleting or
// replacing one key shares all the others, and the nodes that hold them, with the version it came
// from, and costs O(log n) to make; a version built from a list holds it as one run.
class TKeySequence
{
public:
    using TKeyRef = std::shared_ptr<const TKey>;

    TKeySequence() = default;
    explicit TKeySequence(std::vector<TKeyRef> keys);

    std::size_t Size() const;
    const TKeyRef &At(std::size_t index) const;
    std::vector<TKeyRef> ToVector() const;

    TKeySequence Inserted(std::size_t index, TKeyRef key) const;
    TKeySequence Erased(std::size_t index) const;
    TKeySequence Replaced(std::size_t index, TKeyRef key) const;

private:
    struct TNode;
    struct TOps;
    using TNodeRef = std::shared_ptr<const TNode>;
    explicit TKeySequence(TNodeRef root) : FRoot(std::move(root)) {}
    // The version with the key at `index` left out, `key` put in its place (when given), or
    // `key` put before it (when `keep`).
    TKeySequence Edited(std::size_t index, const TKeyRef *key, bool keep) const;

    TNodeRef FRoot;
};

// The layout editor's undo and redo: versions of the collection (and of the font new keys get)
// taken between steps. Consecutive versions share the keys that did not change, and the oldest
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
    // nothing is no step. A step that only adds or deletes keys it tells of by Added and
    // Deleting, or changes the keys it is told of by Touch, says so with `wholeCollection` false
    // and is then checked at that cost, whatever the number of keys.
    void Begin(bool wholeCollection = true);
    void End();
    // `key` may have changed, in a step or outside of one (a drag the mouse finished).
    void Touch(const TKey *key);
    // `key` has just been added to the collection.
    void Added(const TKey *key);
    // `key` is about to be deleted from the collection.
    void Deleting(const TKey *key);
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
        TKeySequence Keys;
        TFont KeyFont;
    };
    static std::shared_ptr<const TKey> Copy(const TKey &key);
    int IndexOfLive(const TKey *key, int hint) const;
    TKeySequence CompareAll(bool &copied) const;
    void Restore(const TSnapshot &snapshot);
    void Remember();

    const TKeyCollection &FKeys;
    const TFont &FKeyFont;
    TRestore FRestore;
    // The keys as the last step left them, and as the adds and deletes told of since then make
    // them: in the same order as the collection's.
    TSnapshot FCurrent;
    TKeySequence FWorking;
    std::vector<TSnapshot> FUndo;
    std::vector<TSnapshot> FRedo;
    int FDepth = 0;
    bool FDirty = false;
    bool FWhole = false;
    // Keys added or deleted since the last step; a key both added and deleted in one step counts
    // for neither.
    int FEdits = 0;
    std::unordered_set<const TKey *> FAdded;
    // Keys to check, each with the place it was last seen at, or -1.
    std::unordered_map<const TKey *, int> FTouched;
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
