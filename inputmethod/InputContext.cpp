#include "InputContext.h"

#include "InputPanel.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethodQueryEvent>

#include <cstdio>

TOvolanInputContext::TOvolanInputContext() = default;
TOvolanInputContext::~TOvolanInputContext() = default;

TInputPanel *TOvolanInputContext::Panel()
{
    if (FPanel || FNoWidgets)
        return FPanel.get();
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        FNoWidgets = true;
        std::fprintf(stderr, "ovolan: this program has no QApplication, and the keyboard is a "
                             "widget; no keyboard is shown\n");
        return nullptr;
    }
    FPanel = std::make_unique<TInputPanel>();
    connect(FPanel.get(), &TInputPanel::VisibleChanged, this,
            &TOvolanInputContext::emitInputPanelVisibleChanged);
    return FPanel.get();
}

void TOvolanInputContext::setFocusObject(QObject *object)
{
    if (!object || !inputMethodAccepted()) {
        if (FPanel)
            FPanel->Hide();
        return;
    }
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
