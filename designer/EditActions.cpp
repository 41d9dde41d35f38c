// The designer's Edit menu and status bar: undo, the clipboard, selecting and aligning.
#include "MainWindow.h"

#include "DesignSurface.h"
#include "ui_MainWindow.h"

#include <QLabel>
#include <QUndoGroup>

void MainWindow::CreateEditActions()
{
    // The menu's topmost entry so far. Undo and then the clipboard actions are inserted above it,
    // which gives Undo, Redo, a separator, Cut, Copy, Paste, Duplicate and then this entry; Select
    // All and Align go to the end. In an empty menu it is null, and Qt then appends instead.
    QAction *first = ui->EditMenu->actions().value(0);
    CreateUndoActions(first);
    CreateClipboardActions(first);
    ui->EditMenu->addSeparator();
    AddEditAction(ui->EditMenu, "SelectAllAction", tr("Select &All"), QKeySequence::SelectAll,
                  [this] { FForm->SelectAll(); });
    CreateAlignMenu();

    FSelectionStatus->setObjectName(QStringLiteral("SelectionStatus"));
    // The whole bar, so that a longer name never finds the label still sized for a shorter one.
    ui->StatusBar->addWidget(FSelectionStatus, 1);
}

void MainWindow::CreateUndoActions(QAction *first)
{
    // The group's actions follow whichever undo stack is active, enable themselves and add the
    // step's name to their text, as in Undo Paste, so UpdateEditActions leaves them alone.
    auto *undo = FUndoGroup->createUndoAction(this, tr("&Undo"));
    undo->setObjectName(QStringLiteral("UndoAction"));
    undo->setShortcut(QKeySequence::Undo);
    auto *redo = FUndoGroup->createRedoAction(this, tr("&Redo"));
    redo->setObjectName(QStringLiteral("RedoAction"));
    // Ctrl+Y as well, wherever the platform's own redo key is Ctrl+Shift+Z.
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    if (!redoKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Y)))
        redoKeys.append(QKeySequence(Qt::CTRL | Qt::Key_Y));
    redo->setShortcuts(redoKeys);
    ui->EditMenu->insertAction(first, undo);
    ui->EditMenu->insertAction(first, redo);
    ui->EditMenu->insertSeparator(first);
}

void MainWindow::CreateClipboardActions(QAction *first)
{
    // AddEditAction can only append, so the actions are gathered in a temporary menu and then put
    // above first together. The window is their parent, so they outlive this menu.
    QMenu edits;
    QAction *cut = AddEditAction(&edits, "CutAction", tr("Cu&t"), QKeySequence::Cut,
                                 [this] { FForm->CutToClipboard(); });
    QAction *copy = AddEditAction(&edits, "CopyAction", tr("&Copy"), QKeySequence::Copy,
                                  [this] { FForm->CopyToClipboard(); });
    QAction *paste = AddEditAction(&edits, "PasteAction", tr("&Paste"), QKeySequence::Paste,
                                   [this] { FForm->PasteFromClipboard(); });
    QAction *duplicate =
        AddEditAction(&edits, "DuplicateAction", tr("D&uplicate"),
                      QKeySequence(Qt::CTRL | Qt::Key_D), [this] { FForm->Duplicate(); });
    ui->EditMenu->insertActions(first, {cut, copy, paste, duplicate});
    connect(ui->DeleteAction, &QAction::triggered, this, [this] { FForm->DeleteSelection(); });
    // These need a selection and are switched by UpdateEditActions. Paste is left out: it depends
    // on the clipboard, not on what is selected.
    FSelectionActions = {cut, copy, duplicate, ui->DeleteAction};
}

void MainWindow::CreateAlignMenu()
{
    QMenu *align = ui->EditMenu->addMenu(tr("A&lign"));
    align->setObjectName(QStringLiteral("AlignMenu"));
    using A = DesignSurface::Alignment;
    const struct
    {
        const char *Name;
        const char *Text;
        A Alignment;
    } alignments[] = {
        {"AlignLeftAction", QT_TR_NOOP("&Left Edges"), A::Left},
        {"AlignRightAction", QT_TR_NOOP("&Right Edges"), A::Right},
        {"AlignTopAction", QT_TR_NOOP("&Top Edges"), A::Top},
        {"AlignBottomAction", QT_TR_NOOP("&Bottom Edges"), A::Bottom},
        {"AlignHCentreAction", QT_TR_NOOP("&Horizontal Centres"), A::HorizontalCentre},
        {"AlignVCentreAction", QT_TR_NOOP("&Vertical Centres"), A::VerticalCentre},
        {"SameWidthAction", QT_TR_NOOP("Same &Width"), A::SameWidth},
        {"SameHeightAction", QT_TR_NOOP("Same &Height"), A::SameHeight},
    };
    for (const auto &a : alignments) {
        // Splits the edge and centre entries from the size ones, so SameWidth has to stay the
        // first size entry in the table.
        if (a.Alignment == A::SameWidth)
            align->addSeparator();
        // Copied out for the lambda, which runs after the table is gone.
        const A alignment = a.Alignment;
        FAlignActions.append(
            AddEditAction(align, a.Name, tr(a.Text), QKeySequence(),
                          [this, alignment] { FForm->AlignSelection(alignment); }));
    }
}

// The window owns the action and the menu merely lists it. An empty key sequence, as the Align
// entries pass, means no shortcut.
QAction *MainWindow::AddEditAction(QMenu *menu, const char *name, const QString &text,
                                   const QKeySequence &shortcut, std::function<void()> slot)
{
    auto *action = new QAction(text, this);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(shortcut);
    connect(action, &QAction::triggered, this, std::move(slot));
    menu->addAction(action);
    return action;
}

void MainWindow::UpdateEditActions()
{
    // With nothing selected both groups are off; with one component cut, copy, duplicate and
    // delete work; with two or more aligning does too.
    const qsizetype selected = FForm->Selection().size();
    for (QAction *action : std::as_const(FSelectionActions))
        action->setEnabled(selected > 0);
    // Aligning lines the others up with the first, so it takes two.
    for (QAction *action : std::as_const(FAlignActions))
        action->setEnabled(selected > 1);
}

void MainWindow::UpdateStatus()
{
    const QList<QWidget *> selection = FForm->Selection();
    if (selection.size() > 1) {
        FSelectionStatus->setText(tr("%n components selected", nullptr, int(selection.size())));
        return;
    }
    // No selection means the form itself, which is labelled with the word form instead of its
    // class name.
    const QWidget *shown = selection.isEmpty() ? FForm : selection.first();
    const QString kind =
        selection.isEmpty() ? tr("form") : QString::fromLatin1(shown->metaObject()->className());
    const QRect r = shown->geometry();
    // A component shows its place and size, such as "Ovolan1: TOvolan  16, 24  120 × 40"; the form
    // shows its size alone, so %3 and %4 are width and height there.
    FSelectionStatus->setText(
        selection.isEmpty()
            ? tr("%1: %2  %3 × %4").arg(shown->objectName(), kind).arg(r.width()).arg(r.height())
            : tr("%1: %2  %3, %4  %5 × %6")
                  .arg(shown->objectName(), kind)
                  .arg(r.x())
                  .arg(r.y())
                  .arg(r.width())
                  .arg(r.height()));
}
