#include "LayoutHistory.h"

#include <QUndoCommand>

#include <utility>
#include <vector>

namespace {

// One step on the stack, counted in the history's total while the stack holds it. The step itself
// is shared, so that the stack can be made again without the oldest steps: QUndoStack drops
// them only by count.
class TLayoutCommand final : public QUndoCommand
{
public:
    TLayoutCommand(std::shared_ptr<TLayoutStep> step, bool done, std::size_t &total)
        : QUndoCommand(step->Text()), FStep(std::move(step)), FDone(done), FTotal(total)
    {
    }
    ~TLayoutCommand() override { FTotal -= FCounted; }
    void redo() override
    {
        if (!std::exchange(FDone, false))
            FStep->Redo();
        Recount();
    }
    void undo() override
    {
        FStep->Undo();
        Recount();
    }
    const std::shared_ptr<TLayoutStep> &Step() const { return FStep; }

private:
    // What a step keeps may change as it is done or undone.
    void Recount()
    {
        const std::size_t bytes = FStep->Bytes();
        FTotal = FTotal - FCounted + bytes;
        FCounted = bytes;
    }

    std::shared_ptr<TLayoutStep> FStep;
    // Pushed again after it was done: its first redo has nothing to do.
    bool FDone;
    std::size_t &FTotal;
    std::size_t FCounted = 0;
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

void TLayoutHistory::Push(std::unique_ptr<TLayoutStep> step)
{
    FStack.push(new TLayoutCommand(std::move(step), false, FBytes));
    if (FBytes > FBudget && FStack.count() > 1)
        Trim();
}

void TLayoutHistory::Trim()
{
    // Just after a push every step kept is done.
    std::vector<std::shared_ptr<TLayoutStep>> steps;
    for (int i = 0; i < FStack.count(); ++i)
        steps.push_back(CommandAt(FStack, i).Step());
    std::size_t total = FBytes;
    size_t first = 0;
    while (total > FBudget && first + 1 < steps.size())
        total -= steps[first++]->Bytes();
    FStack.clear();
    for (size_t i = first; i < steps.size(); ++i)
        FStack.push(new TLayoutCommand(std::move(steps[i]), true, FBytes));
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
