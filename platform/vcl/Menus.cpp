/*
 * Keeps each menu item's caption, enabled state and visibility in step with its action, and sends
 * a triggered item back to that action. The action must not be null, since the constructor reads
 * it at once.
 */
#include "Menus.h"

#include "ActnList.h"

TMenuItem::TMenuItem(TPopupMenu *menu, const QString &name, TAction *action)
    : QAction(menu), FParentMenu(menu), FAction(action)
{
    setObjectName(name);
    auto follow = [this] {
        setText(FAction->GetCaption());
        setEnabled(FAction->isEnabled());
        setVisible(FAction->isVisible());
    };
    follow();
    connect(FAction, &QAction::changed, this, follow);
    connect(this, &QAction::triggered, this, [this] { Click(); });
}

void TMenuItem::Click()
{
    FAction->ExecuteFrom(this);
}

TPopupMenu::TPopupMenu(QWidget *owner) : QMenu(owner) {}

TMenuItem *TPopupMenu::AddItem(const QString &name, TAction *action)
{
    auto *item = new TMenuItem(this, name, action);
    addAction(item);
    FItems.append(item);
    return item;
}

void TPopupMenu::Popup(QObject *component, const QPoint &screenPoint)
{
    // Stored before the menu opens, so code run by the opening already finds it.
    FPopupComponent = component;
    popup(screenPoint);
}
