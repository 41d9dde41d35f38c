#pragma once

// What the layout editor's tests share: keys to start from, the window shown and ready for input,
// the check that every key has its button, and answers for the dialogs the commands open.

#include "KeyText.h"
#include "LayoutF.h"
#include "Pointer.h"

#include <QFont>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

struct KeyPlace
{
    int left;
    int top;
    int width = 8;
    int height = 8;
    QString caption = {};
};

TKey *AddKey(TKeyCollection &keys, const KeyPlace &place);

// The layout window over `keys`, shown (not modally, so the test keeps control) and exposed.
std::unique_ptr<TLayoutForm> OpenLayout(TKeyCollection &keys);
// The same window, made the active one, so that keys typed go to it.
std::unique_ptr<TLayoutForm> OpenActive(TKeyCollection &keys);

// The key buttons among LayoutPanel's controls, in the panel's order.
QList<TKeyControl *> KeyButtons(const TLayoutForm &form);

// Empty when every key has exactly one button on LayoutPanel, at its place and with its caption,
// the buttons in collection order after the grid; otherwise what is wrong.
QString ButtonsMismatch(const TLayoutForm &form, const TKeyCollection &keys);

// The pointer over the window, at points of LayoutPanel (see Pointer.h).
inline void PointAt(const TLayoutForm &form, QPoint panelPoint)
{
    PointAt(form.LayoutPanel, panelPoint);
}
inline void PressMouse(const TLayoutForm &form, Qt::MouseButton button = Qt::LeftButton)
{
    PressMouse(form.LayoutPanel, button);
}
inline void ReleaseMouse(const TLayoutForm &form, Qt::MouseButton button = Qt::LeftButton)
{
    ReleaseMouse(form.LayoutPanel, button);
}
inline void ClickMouse(const TLayoutForm &form, Qt::MouseButton button = Qt::LeftButton)
{
    ClickMouse(form.LayoutPanel, button);
}
inline void Drag(const TLayoutForm &form, QPoint from, QPoint to)
{
    Drag(form.LayoutPanel, from, to);
}

// A left click on the panel at the centre of `button`, where a person clicks it.
void ClickSpeedButton(const TSpeedButton *button);

// Points at `button`'s centre and opens the key pop-up menu on it with the right mouse button;
// false if it did not open.
bool OpenPopup(TLayoutForm &form, TKeyControl *button);
// The same at `panelPoint`, on whichever key button lies there.
bool OpenPopupAt(TLayoutForm &form, QPoint panelPoint);
// Clicks `itemName` in the open pop-up menu.
void ChooseInPopup(TLayoutForm &form, const QString &itemName);

// Answers, queued before the command that opens the window:
// the confirmation box with "YesButton" or "NoButton", or an empty name to close it from its
// title bar, its text kept in `message` when given;
void AnswerConfirmation(const QString &buttonName, QString *message = nullptr);
// a file dialog with `path` typed as the file name and Enter, or Cancel when `path` is empty;
void AnswerFileDialog(const QString &path);
// the font dialog with `font` chosen and OK, or Cancel when `font` is null;
void AnswerFontDialog(const QFont *font);
// the key properties dialog with `caption` typed as the normal caption and OK, or Cancel when
// there is none.
void AnswerKeyProperties(std::optional<QString> caption);

// The class names of the forms shown modally while it lives, in order. A form that comes when no
// answer is queued for it is stopped before its modal loop (its ShowModal raises, and the report
// tells which form it was), so that a window a test did not expect fails the test instead of
// waiting for an answer that never comes.
class ModalLog
{
public:
    ModalLog();
    ~ModalLog();
    QStringList Shown() const { return FShown; }

private:
    QStringList FShown;
};
