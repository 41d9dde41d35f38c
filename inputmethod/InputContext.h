#pragma once

// The platform's input context for QT_IM_MODULE=ovolan: shows the keyboard while an item that
// takes input has the focus, and types into it.

#include <qpa/qplatforminputcontext.h>

#include <memory>

class TInputPanel;

class TOvolanInputContext : public QPlatformInputContext
{
    Q_OBJECT
public:
    TOvolanInputContext();
    ~TOvolanInputContext() override;

    bool isValid() const override { return true; }
    void setFocusObject(QObject *object) override;
    void showInputPanel() override;
    void hideInputPanel() override;
    bool isInputPanelVisible() const override;

private:
    // Made at the first field: the plugin is loaded while the application is still being made.
    TInputPanel *Panel();

    std::unique_ptr<TInputPanel> FPanel;
};
