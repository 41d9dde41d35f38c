#pragma once

#include "Dialogs.h"

// The font dialog of the layout window and of the key properties dialog, set up alike: it starts
// at the library's default font and offers effects and only the fonts that exist. `owner` owns
// it.
TFontDialog *NewKeyFontDialog(QWidget *owner);
