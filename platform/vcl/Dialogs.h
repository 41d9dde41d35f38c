#pragma once

#include "vcl60_export.h"

#include "Forms.h"

#include <QObject>
#include <QString>

#include <initializer_list>

enum TOpenOption : unsigned
{
    ofOverwritePrompt = 1,
    ofHideReadOnly = 2,
    ofPathMustExist = 4,
    ofFileMustExist = 8,
    ofEnableSizing = 16,
};
using TOpenOptions = unsigned;

// The file dialogs. Filter is "Description|pattern[|Description|pattern...]". An initial
// directory this platform cannot have (a Windows drive such as "c:\") is kept as given and shown
// as the user's home directory.
class VCL60_EXPORT TOpenDialog : public QObject
{
    Q_OBJECT
public:
    explicit TOpenDialog(QWidget *owner = nullptr);

    QString Title;
    QString DefaultExt;
    QString InitialDir;
    QString Filter;
    TOpenOptions Options = ofHideReadOnly | ofEnableSizing;
    QString FileName;

    // Shows the dialog modally; true when the user chose a file (then in FileName).
    virtual bool Execute();

    // The directory the dialog opens in on this platform.
    QString EffectiveInitialDir() const;
    // The Qt name filters for Filter.
    QStringList NameFilters() const;

protected:
    bool Run(bool save);
};

class VCL60_EXPORT TSaveDialog : public TOpenDialog
{
    Q_OBJECT
public:
    explicit TSaveDialog(QWidget *owner = nullptr);
    bool Execute() override;
};

enum TFontDialogOption : unsigned
{
    fdEffects = 1,
    fdForceFontExist = 2,
};
using TFontDialogOptions = unsigned;

// The font dialog. It keeps the last font chosen in Font for as long as it lives.
class VCL60_EXPORT TFontDialog : public QObject
{
    Q_OBJECT
public:
    explicit TFontDialog(QWidget *owner = nullptr);

    TFont &GetFont() { return FFont; }
    const TFont &GetFont() const { return FFont; }
    TFontDialogOptions Options = fdEffects;
    int MinFontSize = 0;
    int MaxFontSize = 0;

    // Shows the dialog modally; true when the user confirmed a font (then in Font).
    bool Execute();

private:
    TFont FFont;
};

enum TMsgDlgType
{
    mtWarning,
    mtError,
    mtInformation,
    mtConfirmation,
    mtCustom
};
enum TMsgDlgBtn
{
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore
};

// The platform's message box, a modal form with one button per entry of `buttons`, each ending it
// with its modal result (mbYes gives mrYes, ...). Closing it otherwise gives mrCancel.
VCL60_EXPORT TModalResult MessageDlg(const QString &message, TMsgDlgType type,
                                     std::initializer_list<TMsgDlgBtn> buttons, int helpContext);
