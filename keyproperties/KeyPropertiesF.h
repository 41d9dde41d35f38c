#pragma once

#include "Dialogs.h"
#include "Forms.h"
#include "KeyModel.h"

#include "ui_KeyPropertiesF.h"

// The dialog that edits one key: its type, a caption and a value per level, its size in half-key
// steps and its font. OK writes the fields into the key; the font and the symbol font of arrow,
// Page and Enter keys reach the key at once, whichever way the dialog ends.
class TKeyPropertiesForm : public TForm, public Ui::KeyPropertiesForm
{
    Q_OBJECT
public:
    // `AKey` must be shown by a button (its Control); the dialog does not own it.
    TKeyPropertiesForm(QWidget *AOwner, TKey *AKey);
    ~TKeyPropertiesForm() override;

    // A font dialog holds no widget of its own, so the form resource cannot carry it.
    TFontDialog *FontDialog;

    void KeyTypeRadioGroupClick(QObject *Sender);
    void FormClose(QObject *Sender, TCloseAction &Action);
    void FontBtnClick(QObject *Sender);

private:
    void LoadProperties();
    void SaveProperties();
    void UpdateControls();

    // Caption edits show what this machine can draw of a caption (the arrows for "Wingdings"
    // codes when that face is missing) and give back the caption's own character codes.
    void ShowCaption(TEdit *edit, const QString &caption);
    QString EditedCaption(const TEdit *edit) const;
    void SetCaptionFontName(TEdit *edit, const QString &name);

    TKey *FKey;
    bool FLoading;
};
