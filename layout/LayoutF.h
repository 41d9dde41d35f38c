#pragma once

#include "ActnList.h"
#include "Buttons.h"
#include "Controls.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "FileIO.h"
#include "Forms.h"
#include "Graphics.h"
#include "KeyModel.h"
#include "LayoutHistory.h"
#include "Menus.h"
#include "StdCtrls.h"

#include <QImage>

#include <memory>
#include <vector>

namespace Ui {
class LayoutForm;
}

// The layout editor: the keys of one collection as buttons on a white surface ruled with an
// 8-pixel grid, where they are dragged into place and edited with the toolbar and pop-up commands.
// Every command acts on the collection's keys at once; closing the window saves or discards
// nothing.
class TLayoutForm : public TForm, private TLayoutSurface
{
    Q_OBJECT
public:
    TLayoutForm(QWidget *owner, TKeyCollection *keys);
    ~TLayoutForm() override;

    // The form's components that the window's code and its users reach by type; every one is
    // also found by its objectName.
    TPanel *TopPanel;
    TButton *NewKeyBtn;
    TButton *LoadLayoutBtn;
    TButton *SaveLayoutBtn;
    TButton *ClearBtn;
    TButton *KeyFontBtn;
    TSpeedButton *ShiftLeftBtn;
    TSpeedButton *ShiftUpBtn;
    TSpeedButton *ShiftDownBtn;
    TSpeedButton *ShiftRightBtn;
    TPanel *RightPanel;
    TButton *CloseBtn;
    TPanel *LayoutPanel;

    // The form's non-visual components, which a .ui file cannot hold.
    TActionList *ActionList;
    TAction *NewKeyAction;
    TAction *DeleteKeyAction;
    TAction *PropertiesAction;
    TAction *SaveLayoutAction;
    TAction *LoadLayoutAction;
    TAction *ClearAllBtn;
    TAction *ShiftUpAction;
    TAction *ShiftDownAction;
    TAction *ShiftLeftAction;
    TAction *ShiftRightAction;
    TAction *SetFontAction;
    TPopupMenu *PopupMenu;
    TMenuItem *DeleteKey1;
    TMenuItem *Properties1;
    TSaveDialog *SaveDialog;
    TOpenDialog *OpenDialog;
    TFontDialog *FontDialog;

    // The file of the form being designed, where the host knows it: Load and Save Layout start
    // in its folder until a layout has been loaded or saved in this run of the program.
    QString FormFileName;

    // Event handlers, shared by every key button.
    void FormDestroy(QObject *Sender);
    void BtnMouseDown(QObject *Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void BtnMouseMove(QObject *Sender, TShiftState Shift, int X, int Y);
    void BtnMouseUp(QObject *Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void BtnClick(QObject *Sender);

    void NewKeyActionExecute(QObject *Sender);
    void DeleteKeyActionExecute(QObject *Sender);
    void PropertiesActionExecute(QObject *Sender);
    void SaveLayoutActionExecute(QObject *Sender);
    void LoadLayoutActionExecute(QObject *Sender);
    void ClearAllBtnExecute(QObject *Sender);
    void ShiftUpActionExecute(QObject *Sender);
    void ShiftDownActionExecute(QObject *Sender);
    void ShiftLeftActionExecute(QObject *Sender);
    void ShiftRightActionExecute(QObject *Sender);
    void SetFontActionExecute(QObject *Sender);

    // The font new keys get, and all keys after Set Key Font.
    const TFont &GetKeyFont() const override { return FKeyFont; }

    // The 10x10, 16-colour arrow glyphs of the shift buttons, white on the lower-left pixel.
    enum TArrow
    {
        arLeft,
        arUp,
        arDown,
        arRight
    };
    static QImage ArrowGlyph(TArrow arrow);

protected:
    // Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo, from whichever control has the focus.
    void keyPressEvent(QKeyEvent *event) override;

private:
    static QImage DrawArrowGlyph(TArrow arrow);
    void CreateSpeedButtons();
    void CreateNonVisualComponents();
    // The actions, and the buttons and menu items that invoke them.
    void CreateActions();
    void CreateFileDialogs();
    void CreateGrid();
    TKeyControl *CreateKeyControl();
    void CreateControls();
    void FreeControl(TKeyControl *control);
    void NewKey();
    void ShowPropertiesForm(QObject *Sender);
    TKeyControl *PopupKeyControl(QObject *Sender) const;
    // Moves every key by `dx`, `dy` layout units, or none.
    void ShiftKeys(int dx, int dy);

    TLayoutSurface &Surface() { return *this; }
    TKeyCollection &GetKeys() override { return *FKeys; }
    void SetKeyFont(const TFont &font) override { FKeyFont.Assign(font); }
    void ShowKeysFrom(int index) override;
    void HideKey(TKey &key) override;
    TKeyList ReplaceShownKeys(TKeyList keys) override;
    // The keys a drag moved since it was pressed, each from where it was then.
    void Dragged(TKey &key);
    // Makes what the drag moved one step of undo.
    void CommitDrag();
    // Where the file dialogs start: the folder of the layout last loaded or saved in this run,
    // else the form's; empty for the home folder.
    QString LayoutFolder() const;
    static QString &LastLayoutFolder();

    std::unique_ptr<Ui::LayoutForm> ui;
    // Own the grid's lines and the key buttons that LayoutPanel paints; freed with the panel.
    QObject *FGridLines = nullptr;
    QObject *FKeyButtons = nullptr;
    TKeyCollection *FKeys;
    bool FDragging = false;
    bool FMouseDown = false;
    int FDownX = 0;
    int FDownY = 0;
    int FGridX = 0;
    int FGridY = 0;
    TFont FKeyFont;
    // The layout file last loaded or saved here, as it was then: saving over it asks first if
    // someone else has changed it since.
    QString FLayoutFile;
    FileStamp FLayoutStamp;
    std::vector<TMoveKeysStep::TMove> FDragged;
    // Gone before the keys and the font it changes.
    TLayoutHistory FHistory;
};
