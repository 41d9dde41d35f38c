#pragma once

// The keyboard window of the input method: a top-level window that never takes the focus, with
// the layout the environment names, placed where it leaves the field in sight.

#include <QObject>
#include <QString>

#include <memory>

class QWidget;
class TOvolan;

class TInputPanel : public QObject
{
    Q_OBJECT
public:
    TInputPanel();
    ~TInputPanel() override;

    // Shows the keyboard for a field with these hints: the numeric layout where it asks for digits.
    void ShowFor(Qt::InputMethodHints hints);
    void Hide();
    bool IsVisible() const;
    TOvolan *Keyboard() const { return FKeyboard; }

signals:
    void VisibleChanged();

private:
    void UseLayout(bool numeric);
    void Place();
    static void Type(int qtKey, Qt::KeyboardModifiers modifiers, const QString &text,
                     bool autoRepeat, bool typesText);

    std::unique_ptr<QWidget> FWindow;
    TOvolan *FKeyboard;
    int FLayout = -1; // 0 text, 1 numeric
};
