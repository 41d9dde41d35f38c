#pragma once

#include "Dialogs.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "KeyModel.h"
#include "KeySettingsF.h"
#include "StdCtrls.h"

#include <QLabel>

#include <memory>

namespace Ui {
class KeyPropertiesForm;
}

// The dialog that edits one key: its type, a caption and a value per level, its size in half-key
// steps and its font. OK writes the fields into the key; the font and the symbol font of arrow,
// Page and Enter keys reach the key at once, whichever way the dialog ends.
class TKeyPropertiesForm : public TForm
{
    Q_OBJECT
public:
    // `key` must be shown by a button (its Control); the dialog does not own it.
    TKeyPropertiesForm(QWidget *owner, TKey *key);
    ~TKeyPropertiesForm() override;

    // The form's components that the dialog's code and its users reach by type; every one is
    // also found by its objectName.
    TRadioGroup *KeyTypeRadioGroup;
    TEdit *NormalCaptionEdit;
    TEdit *ShiftCaptionEdit;
    TEdit *AltGrCaptionEdit;
    TEdit *NormalValueEdit;
    TEdit *ShiftValueEdit;
    TEdit *AltGrValueEdit;
    TComboBox *KeyWidthComboBox;
    TComboBox *KeyHeightComboBox;
    TButton *FontBtn;
    QLabel *FontLabel;
    TButton *MoreBtn;
    TButton *OKBtn;
    TButton *CancelBtn;

    // A font dialog holds no widget of its own, so the form resource cannot carry it.
    TFontDialog *FontDialog;

    void KeyTypeRadioGroupClick(QObject *Sender);
    void FormClose(QObject *Sender, TCloseAction &Action);
    void FontBtnClick(QObject *Sender);
    // Opens the colour, alternates and repeat settings; they reach the key with OK here.
    void MoreBtnClick(QObject *Sender);

private:
    void LoadProperties();
    void SaveProperties();
    void UpdateControls();

    // Caption edits show what this machine can draw of a caption (the arrows for "Wingdings"
    // codes when that face is missing) and give back the caption's own character codes.
    void ShowCaption(TEdit *edit, const QString &caption);
    QString EditedCaption(const TEdit *edit) const;
    void SetCaptionFontName(TEdit *edit, const QString &name);

    std::unique_ptr<Ui::KeyPropertiesForm> ui;
    TKey *FKey;
    TKeySettings FSettings;
    bool FLoading;
};
