#pragma once

#include "vcl60_export.h"

#include "Controls.h"

#include <QAction>

// An action: a command with a caption that buttons and menu items invoke. While it executes,
// ActionComponent is the button or menu item that invoked it.
class VCL60_EXPORT TAction : public QAction
{
    Q_OBJECT
public:
    explicit TAction(QObject *owner = nullptr);

    QString GetCaption() const { return text(); }
    void SetCaption(const QString &caption) { setText(caption); }

    QObject *GetActionComponent() const { return FActionComponent; }

    TNotifyEvent OnExecute;

    // Runs OnExecute with this action as sender; exceptions are reported, not thrown.
    void Execute();
    // Execute on behalf of the control or menu item that invoked the action.
    void ExecuteFrom(QObject *component);

private:
    QObject *FActionComponent = nullptr;
};

// Holds the actions of a form.
class VCL60_EXPORT TActionList : public QObject
{
    Q_OBJECT
public:
    explicit TActionList(QObject *owner = nullptr);

    // Makes an action in this list, named `name` (its component name) with `caption`.
    TAction *AddAction(const QString &name, const QString &caption, TNotifyEvent onExecute);
    QList<TAction *> GetActions() const { return FActions; }

private:
    QList<TAction *> FActions;
};
