#pragma once

// The keyboard window of the input method: a top-level window that never takes the focus, with
// the layout the environment names, placed where it leaves the field in sight.

#include <QObject>
#include <QString>

#include <memory>

class QWidget;
class QWindow;
class TKeyCollection;
class TOvolan;
class TOvolanWindow;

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

signals:
    void VisibleChanged();

private:
    void UseLayout(bool numeric);
    void Place();
    static void Type(int qtKey, Qt::KeyboardModifiers modifiers, const QString &text,
                     bool autoRepeat, bool typesText);

    // A TOvolan in a widget window where the program has a QApplication, else a window of the
    // keyboard's own.
    std::unique_ptr<QWidget> FWidget;
    TOvolan *FKeyboard = nullptr;
    std::unique_ptr<TOvolanWindow> FWindow;
    QWindow *Handle() const;
    int FLayout = -1; // 0 text, 1 numeric
};
