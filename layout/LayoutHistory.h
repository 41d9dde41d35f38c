#pragma once

#include "Graphics.h"
#include "KeyModel.h"

#include <functional>
#include <memory>
#include <vector>

// The layout editor's undo and redo: copies of the collection (and of the font new keys get)
// taken between steps. It knows nothing of buttons: going back hands the keys to `restore`,
// which remakes whatever shows them.
class TLayoutHistory
{
public:
    using TRestore = std::function<void(const TKeyCollection &keys, const TFont &keyFont)>;

    TLayoutHistory(const TKeyCollection &keys, const TFont &keyFont, TRestore restore);
    ~TLayoutHistory();

    // Everything done between the outermost Begin and its End is one step; a step that
    // changed nothing is no step. Commit closes whatever changed since the last step as a step
    // of its own, such as a drag the mouse finished; inside a step it waits for its end.
    void Begin();
    void End();
    void Commit();

    bool Undo();
    bool Redo();
    bool CanUndo() const { return !FUndo.empty(); }
    bool CanRedo() const { return !FRedo.empty(); }

private:
    struct TSnapshot
    {
        std::unique_ptr<TKeyCollection> Keys;
        TFont KeyFont;
    };
    TSnapshot Take() const;
    bool Differs(const TSnapshot &snapshot) const;
    void Restore(const TSnapshot &snapshot);

    const TKeyCollection &FKeys;
    const TFont &FKeyFont;
    TRestore FRestore;
    // The keys as the last step left them.
    TSnapshot FCurrent;
    std::vector<TSnapshot> FUndo;
    std::vector<TSnapshot> FRedo;
    int FDepth = 0;
};

// One step of a TLayoutHistory for as long as it lives.
class TLayoutStep
{
public:
    explicit TLayoutStep(TLayoutHistory &history) : FHistory(history) { FHistory.Begin(); }
    ~TLayoutStep() { FHistory.End(); }
    TLayoutStep(const TLayoutStep &) = delete;
    TLayoutStep &operator=(const TLayoutStep &) = delete;

private:
    TLayoutHistory &FHistory;
};
