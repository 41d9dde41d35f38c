#pragma once

#include "vcl60_export.h"

#include "Controls.h"

#include <QAction>
#include <QMenu>

class TAction;
class TPopupMenu;

// A menu item: invokes its action, with itself as the action's ActionComponent.
class VCL60_EXPORT TMenuItem : public QAction
{
    Q_OBJECT
public:
    TMenuItem(TPopupMenu *menu, const QString &name, TAction *action);

    TAction *GetAction() const { return FAction; }
    // The pop-up menu this item belongs to.
    TPopupMenu *GetParentMenu() const { return FParentMenu; }

    void Click();

private:
    TPopupMenu *FParentMenu;
    TAction *FAction;
};

// A pop-up menu that controls carry; PopupComponent is the control it was last opened on.
class VCL60_EXPORT TPopupMenu : public QMenu
{
    Q_OBJECT
public:
    explicit TPopupMenu(QWidget *owner = nullptr);

    TMenuItem *AddItem(const QString &name, TAction *action);
    int GetItemCount() const { return int(FItems.size()); }
    TMenuItem *GetItem(int index) const { return FItems.at(index); }

    QObject *GetPopupComponent() const { return FPopupComponent; }
    void SetPopupComponent(QObject *component) { FPopupComponent = component; }

    // Opens the menu at `screenPoint` on behalf of `component`; returns at once.
    void Popup(QObject *component, const QPoint &screenPoint);

private:
    QObject *FPopupComponent = nullptr;
    QList<TMenuItem *> FItems;
};
