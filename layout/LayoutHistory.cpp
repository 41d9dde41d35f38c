#include "LayoutHistory.h"

#include <QUndoCommand>

#include <utility>
#include <vector>

namespace {

// One step on the stack. The step itself is shared, so that the stack can be made again without
// the oldest steps: QUndoStack drops them only by count.
class TLayoutCommand final : public QUndoCommand
{
public:
    TLayoutCommand(std::shared_ptr<TLayoutStep> step, bool done)
        : QUndoCommand(step->Text()), FStep(std::move(step)), FDone(done)
    {
    }
    void redo() override
    {
        if (!std::exchange(FDone, false))
            FStep->Redo();
    }
    void undo() override { FStep->Undo(); }
    const std::shared_ptr<TLayoutStep> &Step() const { return FStep; }

private:
    std::shared_ptr<TLayoutStep> FStep;
    // Pushed again after it was done: its first redo has nothing to do.
    bool FDone;
};

const TLayoutCommand &CommandAt(const QUndoStack &stack, int index)
{
    return static_cast<const TLayoutCommand &>(*stack.command(index));
}

} // namespace

TLayoutHistory::TLayoutHistory(std::size_t budget) : FBudget(budget)
{
    FStack.setUndoLimit(Limit);
}

TLayoutHistory::~TLayoutHistory() = default;

std::size_t TLayoutHistory::Bytes() const
{
    std::size_t bytes = 0;
    for (int i = 0; i < FStack.count(); ++i)
        bytes += CommandAt(FStack, i).Step()->Bytes();
    return bytes;
}

void TLayoutHistory::Push(std::unique_ptr<TLayoutStep> step)
{
    FStack.push(new TLayoutCommand(std::move(step), false));
    Trim();
}

void TLayoutHistory::Trim()
{
    // Just after a push every step kept is done.
    std::vector<std::shared_ptr<TLayoutStep>> steps;
    std::vector<std::size_t> sizes;
    std::size_t total = 0;
    for (int i = 0; i < FStack.count(); ++i) {
        steps.push_back(CommandAt(FStack, i).Step());
        sizes.push_back(steps.back()->Bytes());
        total += sizes.back();
    }
    size_t first = 0;
    while (total > FBudget && first + 1 < steps.size())
        total -= sizes[first++];
    if (first == 0)
        return;
    FStack.clear();
    for (size_t i = first; i < steps.size(); ++i)
        FStack.push(new TLayoutCommand(std::move(steps[i]), true));
}

bool TLayoutHistory::Undo()
{
    if (!FStack.canUndo())
        return false;
    FStack.undo();
    return true;
}

bool TLayoutHistory::Redo()
{
    if (!FStack.canRedo())
        return false;
    FStack.redo();
    return true;
}
