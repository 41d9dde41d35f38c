/*
 * Shows the keyboard panel when an object that accepts input gets the focus and hides it
 * otherwise. setFocusObject does the deciding, and showInputPanel goes back through it, so the
 * panel follows the field's current hints either way.
 */
#include "InputContext.h"

#include "InputPanel.h"

#include <QGuiApplication>
#include <QInputMethodQueryEvent>

TOvolanInputContext::TOvolanInputContext() = default;
TOvolanInputContext::~TOvolanInputContext() = default;

TInputPanel *TOvolanInputContext::Panel()
{
    if (!FPanel) {
        FPanel = std::make_unique<TInputPanel>();
        connect(FPanel.get(), &TInputPanel::VisibleChanged, this,
                &TOvolanInputContext::emitInputPanelVisibleChanged);
    }
    return FPanel.get();
}

void TOvolanInputContext::setFocusObject(QObject *object)
{
    if (!object || !inputMethodAccepted()) {
        // Hiding never creates a panel; only a field that takes input does.
        if (FPanel)
            FPanel->Hide();
        return;
    }
    // The hints are asked of the object itself, as they choose the layout.
    QInputMethodQueryEvent query(Qt::ImHints);
    QCoreApplication::sendEvent(object, &query);
    const auto hints = Qt::InputMethodHints(query.value(Qt::ImHints).toInt());
    if (TInputPanel *panel = Panel())
        panel->ShowFor(hints);
}

void TOvolanInputContext::showInputPanel()
{
    if (QGuiApplication::focusObject() && inputMethodAccepted())
        setFocusObject(QGuiApplication::focusObject());
}

void TOvolanInputContext::hideInputPanel()
{
    if (FPanel)
        FPanel->Hide();
}

bool TOvolanInputContext::isInputPanelVisible() const
{
    return FPanel && FPanel->IsVisible();
}
