#pragma once

#include "LayoutCommands.h"

#include <QUndoStack>

#include <cstddef>
#include <memory>

// The layout editor's undo and redo: a QUndoStack of the steps its commands make, each keeping
// what it changed. It keeps at most Limit steps, and only as many as fit its budget of memory:
// the oldest go first, but never the step just made.
class TLayoutHistory
{
public:
    static constexpr int Limit = 200;
    static constexpr std::size_t DefaultBudget = std::size_t(64) << 20;

    explicit TLayoutHistory(std::size_t budget = DefaultBudget);
    ~TLayoutHistory();
    TLayoutHistory(const TLayoutHistory &) = delete;
    TLayoutHistory &operator=(const TLayoutHistory &) = delete;

    // Does `step` and keeps it as the newest; the steps undone before it go.
    void Push(std::unique_ptr<TLayoutStep> step);
    bool Undo();
    bool Redo();
    bool CanUndo() const { return FStack.canUndo(); }
    bool CanRedo() const { return FStack.canRedo(); }
    // The steps kept, undone ones included, and about the memory they keep.
    int GetCount() const { return FStack.count(); }
    std::size_t GetBytes() const { return FBytes; }

private:
    void Trim();

    std::size_t FBudget;
    // What the steps on the stack keep; it outlives the stack, whose steps count it down.
    std::size_t FBytes = 0;
    QUndoStack FStack;
};
