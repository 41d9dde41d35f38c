/*
 * Connects the standard controls to actions, modal forms and palette colours; a button's click
 * passes through Click, which sets the form's result first and then runs the action or, without
 * one, OnClick.
 */
#include "StdCtrls.h"

#include "ActnList.h"
#include "Forms.h"

TButton::TButton(QWidget *parent) : QPushButton(parent)
{
    // Otherwise Qt would let Enter in a dialog press whichever button has the focus.
    setAutoDefault(false);
    connect(this, &QAbstractButton::clicked, this, [this] { Click(); });
}

void TButton::SetAction(TAction *action)
{
    // Without this the button would go on following its former action's changes as well.
    disconnect(FActionChanged);
    FAction = action;
    if (!FAction)
        return;
    auto follow = [this] {
        setText(FAction->GetCaption());
        setEnabled(FAction->isEnabled());
    };
    follow();
    FActionChanged = connect(FAction, &QAction::changed, this, follow);
}

void TButton::Click()
{
    if (FModalResult != 0) {
        if (auto *form = qobject_cast<TForm *>(window()))
            form->SetModalResult(FModalResult);
    }
    if (FAction)
        FAction->ExecuteFrom(this);
    else
        SafeInvoke(OnClick, this);
}

TEdit::TEdit(QWidget *parent) : QLineEdit(parent)
{
    SetColor(clWindow);
}

void TEdit::SetColor(TColor color)
{
    FColor = color;
    SetPaletteColor(this, QPalette::Base, ColorToQColor(color));
}

void TEdit::SetFontName(const QString &name)
{
    FFontName = name;
    QFont f = font();
    f.setFamily(name);
    setFont(f);
}

TComboBox::TComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
}

void TComboBox::SetItemIndex(int index)
{
    setCurrentIndex(index >= 0 && index < count() ? index : -1);
}
