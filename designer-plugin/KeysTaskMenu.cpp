/*
 * Gives a keyboard on a Qt Designer form an action that edits its keys. Designer asks the factory
 * for a task menu, and the factory answers for TOvolan objects alone. Triggering the action runs
 * the layout editor modally over a copy of the keys; if the copy's layout bytes then differ, they
 * go back through the form's cursor, or straight to the widget when it lies on no form.
 */
#include "KeysTaskMenu.h"

#include "Forms.h"
#include "KeyModel.h"
#include "LayoutF.h"

#include <QtDesigner/QDesignerFormEditorInterface>
#include <QtDesigner/QDesignerFormWindowCursorInterface>
#include <QtDesigner/QDesignerFormWindowInterface>

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QScopeGuard>

#include <memory>

namespace {

void ShowError(const QString &message)
{
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(),
                          message);
}

} // namespace

TKeysTaskMenu::TKeysTaskMenu(TOvolan *keyboard, QObject *parent)
    : QObject(parent), FKeyboard(keyboard), FEditKeysAction(new QAction(tr("Edit Keys…"), this))
{
    FEditKeysAction->setObjectName(QStringLiteral("EditKeysAction"));
    connect(FEditKeysAction, &QAction::triggered, this, &TKeysTaskMenu::EditKeys);
}

void TKeysTaskMenu::EditKeys()
{
    if (!FKeyboard)
        return;
    // Qt Designer has no application object of ours to report what the editor's commands raise.
    const TExceptionHandler previous = SetExceptionHandler(&ShowError);
    // Declared outside the try block, so the previous handler returns on every way out, after the
    // catch has run as well.
    const auto restore = qScopeGuard([&previous] { SetExceptionHandler(previous); });
    try {
        // The editor works on a copy, so that the form changes only through its cursor, which
        // marks it modified and records the change for Undo.
        TOvolan copy;
        copy.GetKeys()->Assign(*FKeyboard->GetKeys());
        QDesignerFormWindowInterface *form =
            QDesignerFormWindowInterface::findFormWindow(FKeyboard);
        {
            std::unique_ptr<TLayoutForm> editor(new TLayoutForm(
                form ? form->core()->topLevel() : FKeyboard->window(), copy.GetKeys()));
            if (form)
                editor->FormFileName = form->fileName();
            editor->ShowModal();
        }
        // The keyboard may have been deleted while the editor was open; the QPointer is then null
        // and there is nothing to write to.
        if (!FKeyboard)
            return;
        const QByteArray bytes = copy.GetKeysLayout();
        // Equal bytes mean nothing was edited, so the form is not marked modified and Undo gains
        // no empty entry.
        if (bytes == FKeyboard->GetKeysLayout())
            return;
        if (form)
            form->cursor()->setWidgetProperty(FKeyboard, QStringLiteral("KeysLayout"), bytes);
        else
            FKeyboard->SetKeysLayout(bytes);
    } catch (...) {
        ShowError(CurrentExceptionMessage());
    }
}

TKeysTaskMenuFactory::TKeysTaskMenuFactory(QExtensionManager *parent) : QExtensionFactory(parent) {}

QObject *TKeysTaskMenuFactory::createExtension(QObject *object, const QString &iid,
                                               QObject *parent) const
{
    // A null result tells Designer that this factory has no such extension for the object.
    if (iid != Q_TYPEID(QDesignerTaskMenuExtension))
        return nullptr;
    if (auto *keyboard = qobject_cast<TOvolan *>(object))
        return new TKeysTaskMenu(keyboard, parent);
    return nullptr;
}
