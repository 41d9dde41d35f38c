#pragma once

#include "vcl60_export.h"

#include "Controls.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class TAction;

// A push button that can run an action and, through its ModalResult, end its modal form.
class VCL60_EXPORT TButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(int ModalResult READ GetModalResult WRITE SetModalResult)
public:
    explicit TButton(QWidget *parent = nullptr);

    int GetModalResult() const { return FModalResult; }
    void SetModalResult(int result) { FModalResult = result; }
    TAction *GetAction() const { return FAction; }
    void SetAction(TAction *action);
    QString GetCaption() const { return text(); }

    TNotifyEvent OnClick;

    virtual void Click();

private:
    int FModalResult = 0;
    TAction *FAction = nullptr;
    QMetaObject::Connection FActionChanged;
};

// A one-line edit whose background colour can be set (clWindow, clBtnFace, ...).
class VCL60_EXPORT TEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QString Color READ GetColorName WRITE SetColorName)
public:
    explicit TEdit(QWidget *parent = nullptr);

    QString GetText() const { return text(); }
    void SetText(const QString &value) { setText(value); }
    TColor GetColor() const { return FColor; }
    void SetColor(TColor color);
    QString GetColorName() const { return ColorToString(FColor); }
    void SetColorName(const QString &color) { SetColor(StringToColor(color)); }
    // The name of the font the edit shows its text in.
    QString GetFontName() const { return FFontName; }
    void SetFontName(const QString &name);

private:
    TColor FColor = clWindow;
    QString FFontName;
};

// A drop-down list: the user picks one of its items and cannot type.
class VCL60_EXPORT TComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TComboBox(QWidget *parent = nullptr);

    int GetItemIndex() const { return currentIndex(); }
    // An index outside the items selects nothing (-1), as the original list does.
    void SetItemIndex(int index);
};
