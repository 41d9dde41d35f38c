/*
 * Creates a font dialog and sets its options without showing it; callers run Execute.
 */
#include "KeyFontDialog.h"

TFontDialog *NewKeyFontDialog(QWidget *owner)
{
    auto *dialog = new TFontDialog(owner);
    dialog->setObjectName(QStringLiteral("FontDialog"));
    dialog->Options = fdEffects | fdForceFontExist;
    dialog->MinFontSize = 0;
    dialog->MaxFontSize = 0;
    return dialog;
}
