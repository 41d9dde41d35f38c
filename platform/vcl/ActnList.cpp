/*
 * Runs an action's OnExecute when QAction triggers it or a component invokes it, and makes the
 * actions of a list.
 */
#include "ActnList.h"

#include <QPointer>

TAction::TAction(QObject *owner) : QAction(owner)
{
    connect(this, &QAction::triggered, this, [this] { Execute(); });
}

void TAction::Execute()
{
    SafeInvoke(OnExecute, this);
}

void TAction::ExecuteFrom(QObject *component)
{
    // The handler may delete this action, so the member is cleared only if it still exists.
    QPointer<TAction> self(this);
    FActionComponent = component;
    Execute();
    if (self)
        FActionComponent = nullptr;
}

TActionList::TActionList(QObject *owner) : QObject(owner) {}

TAction *TActionList::AddAction(const QString &name, const QString &caption, TNotifyEvent onExecute)
{
    auto *action = new TAction(parent() ? parent() : this);
    action->setObjectName(name);
    action->SetCaption(caption);
    action->OnExecute = std::move(onExecute);
    FActions.append(action);
    return action;
}
