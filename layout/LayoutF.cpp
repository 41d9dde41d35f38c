#include "LayoutF.h"

#include "KeyFontDialog.h"
#include "KeyPropertiesF.h"
#include "SysUtils.h"
#include "ui_LayoutF.h"

#include <QFileInfo>
#include <QKeyEvent>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The two confirmations, translatable like every other text of the window.
const char *const SClearAllConfirm =
    QT_TRANSLATE_NOOP("TLayoutForm", "All keys will be deleted! Proceed?");
const char *const SSetFontConfirm =
    QT_TRANSLATE_NOOP("TLayoutForm", "This will set the font for ALL existing keys! Proceed?");

// The grid: a line every 8 pixels over a surface larger than any screen.
constexpr int GridStep = 8;
constexpr int GridWidth = 2000;
constexpr int GridHeight = 1500;

// A press that moves no further than this is still a click.
constexpr int DragThreshold = 2;

// Half a key, the step of the shift commands, in layout units.
constexpr int ShiftStep = 4;

// The arrows as drawn, one text row per pixel row: '#' black, '.' white.
const char *const LeftArrow[10] = {
    "..........", "....#.....", "...##.....", "..######..", ".#######..",
    "..######..", "...##.....", "....#.....", "..........", "..........",
};
const char *const UpArrow[10] = {
    "..........", "....#.....", "...###....", "..#####...", ".#######..",
    "...###....", "...###....", "...###....", "..........", "..........",
};

} // namespace

TLayoutForm::TLayoutForm(QWidget *owner, TKeyCollection *keys)
    : TForm(owner), ui(std::make_unique<Ui::LayoutForm>()), FKeys(keys)
{
    ui->setupUi(this);
    TopPanel = ui->TopPanel;
    NewKeyBtn = ui->NewKeyBtn;
    LoadLayoutBtn = ui->LoadLayoutBtn;
    SaveLayoutBtn = ui->SaveLayoutBtn;
    ClearBtn = ui->ClearBtn;
    KeyFontBtn = ui->KeyFontBtn;
    RightPanel = ui->RightPanel;
    CloseBtn = ui->CloseBtn;
    LayoutPanel = ui->LayoutPanel;
    // uic sizes a top-level window but does not place it; the form is placed where it was
    // designed, measured by its outer frame.
    move(305, 195);
    CreateSpeedButtons();
    CreateNonVisualComponents();
    OnDestroy = [this](QObject *Sender) { FormDestroy(Sender); };

    FKeyFont.Assign(FontDialog->GetFont());
    FGridX = 4;
    FGridY = 4;
    // Qt looks at every object a widget owns each time it repaints the widget; the panel's lines
    // and key buttons have no window, so they belong to plain objects of the panel's instead,
    // which leaves the panel's own list to its widgets. The buttons have one of their own: Qt
    // takes a freed object out of its owner's list by a search from the front, which finds the
    // first key button at once when no line lies before it.
    FGridLines = new QObject(LayoutPanel);
    FGridLines->setObjectName(QStringLiteral("GridLines"));
    FKeyButtons = new QObject(LayoutPanel);
    FKeyButtons->setObjectName(QStringLiteral("KeyButtons"));
    CreateGrid();
    CreateControls();
}

TLayoutForm::~TLayoutForm()
{
    DoDestroy();
}

QImage TLayoutForm::ArrowGlyph(TArrow arrow)
{
    // Made once per process: the same image each time lets its button's icon be made once too.
    static QImage glyphs[4];
    QImage &glyph = glyphs[arrow];
    if (glyph.isNull())
        glyph = DrawArrowGlyph(arrow);
    return glyph;
}

QImage TLayoutForm::DrawArrowGlyph(TArrow arrow)
{
    // The standard palette of a 16-colour bitmap: black first, white last.
    static const QVector<QRgb> palette = {
        qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
        qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(128, 128, 128),
        qRgb(192, 192, 192), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
        qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255),
    };
    constexpr int black = 0;
    constexpr int white = 15;
    const bool vertical = arrow == arUp || arrow == arDown;
    const char *const *rows = vertical ? UpArrow : LeftArrow;
    QImage image(10, 10, QImage::Format_Indexed8);
    image.setColorTable(palette);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x)
            image.setPixel(x, y, rows[y][x] == '#' ? black : white);
    }
    if (arrow == arRight)
        image = image.mirrored(true, false);
    else if (arrow == arDown)
        image = image.mirrored(false, true);
    return image;
}

void TLayoutForm::CreateSpeedButtons()
{
    // Speed buttons are drawn by their panel and have no window, so a .ui file, which holds only
    // widgets, cannot hold them: they are made here as the form designs them, on TopPanel. Their
    // glyphs and actions come with the other components.
    struct Design
    {
        const char *Name;
        TSpeedButton *TLayoutForm::*Field;
        QRect Bounds;
        // What the arrow glyph means, for those who do not see it.
        const char *SpokenName;
    };
    static const Design design[] = {
        {"ShiftLeftBtn",
         &TLayoutForm::ShiftLeftBtn,
         {414, 12, 18, 18},
         QT_TR_NOOP("Shift all keys left")},
        {"ShiftUpBtn", &TLayoutForm::ShiftUpBtn, {432, 2, 18, 18}, QT_TR_NOOP("Shift all keys up")},
        {"ShiftDownBtn",
         &TLayoutForm::ShiftDownBtn,
         {432, 20, 18, 18},
         QT_TR_NOOP("Shift all keys down")},
        {"ShiftRightBtn",
         &TLayoutForm::ShiftRightBtn,
         {450, 12, 18, 18},
         QT_TR_NOOP("Shift all keys right")},
    };
    for (const Design &d : design) {
        auto *button = new TSpeedButton(TopPanel);
        button->setObjectName(QLatin1String(d.Name));
        button->SetAccessibleName(tr(d.SpokenName));
        button->SetBounds(d.Bounds.x(), d.Bounds.y(), d.Bounds.width(), d.Bounds.height());
        button->SetParent(TopPanel);
        this->*d.Field = button;
    }
}

void TLayoutForm::CreateNonVisualComponents()
{
    CreateActions();

    PopupMenu = new TPopupMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    DeleteKey1 = PopupMenu->AddItem(QStringLiteral("DeleteKey1"), DeleteKeyAction);
    Properties1 = PopupMenu->AddItem(QStringLiteral("Properties1"), PropertiesAction);

    CreateFileDialogs();
    FontDialog = NewKeyFontDialog(this);
}

void TLayoutForm::CreateActions()
{
    ActionList = new TActionList(this);
    ActionList->setObjectName(QStringLiteral("ActionList"));
    // A command that changes the keys is one step of the window's undo; a drag still pending
    // becomes one of its own first.
    auto add = [this](const char *name, const char *caption,
                      void (TLayoutForm::*handler)(QObject *)) {
        return ActionList->AddAction(QLatin1String(name), tr(caption),
                                     [this, handler](QObject *Sender) {
                                         CommitDrag();
                                         (this->*handler)(Sender);
                                     });
    };
    NewKeyAction = add("NewKeyAction", QT_TR_NOOP("&New Key"), &TLayoutForm::NewKeyActionExecute);
    DeleteKeyAction =
        add("DeleteKeyAction", QT_TR_NOOP("&Delete Key"), &TLayoutForm::DeleteKeyActionExecute);
    PropertiesAction =
        add("PropertiesAction", QT_TR_NOOP("&Properties"), &TLayoutForm::PropertiesActionExecute);
    SaveLayoutAction =
        add("SaveLayoutAction", QT_TR_NOOP("&Save Layout"), &TLayoutForm::SaveLayoutActionExecute);
    LoadLayoutAction =
        add("LoadLayoutAction", QT_TR_NOOP("&Load Layout"), &TLayoutForm::LoadLayoutActionExecute);
    ClearAllBtn = add("ClearAllBtn", QT_TR_NOOP("&Clear All"), &TLayoutForm::ClearAllBtnExecute);
    ShiftUpAction = add("ShiftUpAction", "", &TLayoutForm::ShiftUpActionExecute);
    ShiftDownAction = add("ShiftDownAction", "", &TLayoutForm::ShiftDownActionExecute);
    ShiftLeftAction = add("ShiftLeftAction", "", &TLayoutForm::ShiftLeftActionExecute);
    ShiftRightAction = add("ShiftRightAction", "", &TLayoutForm::ShiftRightActionExecute);
    SetFontAction =
        add("SetFontAction", QT_TR_NOOP("Set Key &Font"), &TLayoutForm::SetFontActionExecute);

    NewKeyBtn->SetAction(NewKeyAction);
    LoadLayoutBtn->SetAction(LoadLayoutAction);
    SaveLayoutBtn->SetAction(SaveLayoutAction);
    ClearBtn->SetAction(ClearAllBtn);
    KeyFontBtn->SetAction(SetFontAction);
    ShiftLeftBtn->SetAction(ShiftLeftAction);
    ShiftUpBtn->SetAction(ShiftUpAction);
    ShiftDownBtn->SetAction(ShiftDownAction);
    ShiftRightBtn->SetAction(ShiftRightAction);
    ShiftLeftBtn->SetGlyph(ArrowGlyph(arLeft));
    ShiftUpBtn->SetGlyph(ArrowGlyph(arUp));
    ShiftDownBtn->SetGlyph(ArrowGlyph(arDown));
    ShiftRightBtn->SetGlyph(ArrowGlyph(arRight));
}

void TLayoutForm::CreateFileDialogs()
{
    // Both dialogs as the form designs them, but for their titles and options.
    auto setUp = [this](TOpenDialog *dialog, const char *name, const QString &title,
                        TOpenOptions options) {
        dialog->setObjectName(QLatin1String(name));
        dialog->Title = title;
        dialog->DefaultExt = QStringLiteral("kly");
        dialog->InitialDir = QStringLiteral("c:\\");
        dialog->Filter = tr("Keyboard Layout (*.kly)|*.kly");
        dialog->Options = options;
    };
    SaveDialog = new TSaveDialog(this);
    setUp(SaveDialog, "SaveDialog", tr("Save Keyboard Layout"),
          ofOverwritePrompt | ofHideReadOnly | ofPathMustExist | ofEnableSizing);
    OpenDialog = new TOpenDialog(this);
    setUp(OpenDialog, "OpenDialog", tr("Load Keyboard Layout"),
          ofHideReadOnly | ofPathMustExist | ofFileMustExist | ofEnableSizing);
}

void TLayoutForm::CreateGrid()
{
    // Lines and key buttons are windowless and painted by the panel in the order they were
    // placed, so the key buttons, placed afterwards, always lie on top of the lines.
    auto addLine = [this](int left, int top, int width, int height) {
        auto *line = new TShape(FGridLines);
        line->SetShape(stRectangle);
        line->GetPen().SetStyle(psSolid);
        line->GetPen().SetColor(clSilver);
        line->SetBounds(left, top, width, height);
        line->SetParent(LayoutPanel);
    };
    for (int x = 0; x <= GridWidth; x += GridStep)
        addLine(x, 0, 1, GridHeight);
    for (int y = 0; y < GridHeight; y += GridStep)
        addLine(0, y, GridWidth, 1);
}

TKeyControl *TLayoutForm::CreateKeyControl()
{
    auto *control = new TKeyControl(FKeyButtons);
    control->OnMouseMove = [this](QObject *Sender, TShiftState Shift, int X, int Y) {
        BtnMouseMove(Sender, Shift, X, Y);
    };
    control->OnMouseDown = [this](QObject *Sender, TMouseButton Button, TShiftState Shift, int X,
                                  int Y) { BtnMouseDown(Sender, Button, Shift, X, Y); };
    control->OnMouseUp = [this](QObject *Sender, TMouseButton Button, TShiftState Shift, int X,
                                int Y) { BtnMouseUp(Sender, Button, Shift, X, Y); };
    control->SetPopupMenu(PopupMenu);
    control->OnClick = [this](QObject *Sender) { BtnClick(Sender); };
    control->SetParent(LayoutPanel);
    return control;
}

void TLayoutForm::CreateControls()
{
    // The panel gathers the repaints of many new buttons into one.
    for (int i = 0; i < FKeys->GetCount(); ++i)
        FKeys->GetItem(i)->AssignControl(CreateKeyControl());
}

void TLayoutForm::ShowKeysFrom(int index)
{
    // The panel paints and hit-tests its buttons in the order they were placed: the buttons of
    // the keys after a key put back are placed again after its own.
    for (int i = index; i < FKeys->GetCount(); ++i) {
        TKey *key = FKeys->GetItem(i);
        if (key->Control) {
            key->Control->SetParent(nullptr);
            key->Control->SetParent(LayoutPanel);
        } else {
            key->AssignControl(CreateKeyControl());
        }
    }
}

void TLayoutForm::HideKey(TKey &key)
{
    if (!key.Control)
        return;
    FreeControl(key.Control);
    key.Control = nullptr;
}

TKeyList TLayoutForm::ReplaceShownKeys(TKeyList keys)
{
    // The buttons stay and show the new keys in collection order, as they showed the old ones:
    // showing another key on a button costs a small part of freeing one and making another.
    // A button the pointer is on or holds would go on as the new key's: those are made anew.
    std::vector<TKeyControl *> buttons;
    const TGraphicControl *capture = LayoutPanel->GetMouseCapture();
    bool keep = true;
    for (int i = 0; keep && i < FKeys->GetCount(); ++i) {
        const TKeyControl *control = FKeys->GetItem(i)->Control;
        keep = control && control != capture && !control->IsHovered();
    }
    if (keep) {
        buttons.reserve(size_t(FKeys->GetCount()));
        for (int i = 0; i < FKeys->GetCount(); ++i)
            buttons.push_back(std::exchange(FKeys->GetItem(i)->Control, nullptr));
        PopupMenu->SetPopupComponent(nullptr);
    } else {
        for (int i = 0; i < FKeys->GetCount(); ++i)
            HideKey(*FKeys->GetItem(i));
    }
    TKeyList old = FKeys->TakeAllKeys();
    FKeys->ReplaceKeys(std::move(keys));
    // The buttons left over are the first ones, freed first to last: their owner finds each at
    // the front of its list, where one from further on costs a search through the buttons before.
    const size_t spare = buttons.size() - std::min(buttons.size(), size_t(FKeys->GetCount()));
    for (size_t i = 0; i < spare; ++i)
        FreeControl(buttons[i]);
    for (size_t i = spare; i < buttons.size(); ++i)
        FKeys->GetItem(int(i - spare))->AssignControl(buttons[i]);
    ShowKeysFrom(int(buttons.size() - spare));
    return old;
}

void TLayoutForm::FreeControl(TKeyControl *control)
{
    // The pop-up menu remembers the button it was opened on; it must not outlive it.
    if (PopupMenu->GetPopupComponent() == control)
        PopupMenu->SetPopupComponent(nullptr);
    // Freeing a button takes it off its panel.
    delete control;
}

void TLayoutForm::FormDestroy(QObject *Sender)
{
    Q_UNUSED(Sender);
    // FKeyFont is a member and goes with the window. The keys outlive it and only let go of
    // their buttons here: the panel frees its buttons with its lines, all at once, where freeing
    // them one by one would take each out of the panel's list of children first.
    PopupMenu->SetPopupComponent(nullptr);
    for (int i = 0; i < FKeys->GetCount(); ++i)
        FKeys->GetItem(i)->AssignControl(nullptr);
}

void TLayoutForm::BtnMouseDown(QObject *Sender, TMouseButton Button, TShiftState Shift, int X,
                               int Y)
{
    Q_UNUSED(Sender);
    Q_UNUSED(Shift);
    if (Button != mbLeft)
        return;
    // A drag is one step from press to release; whatever moved before it is one of its own.
    CommitDrag();
    FMouseDown = true;
    FDownX = X;
    FDownY = Y;
}

void TLayoutForm::BtnMouseMove(QObject *Sender, TShiftState Shift, int X, int Y)
{
    Q_UNUSED(Shift);
    TKeyControl *control = As<TKeyControl>(Sender);
    if (FMouseDown &&
        (std::abs(X - FDownX) > DragThreshold || std::abs(Y - FDownY) > DragThreshold))
        FDragging = true;
    if (!FDragging)
        return;
    // The cursor, not the event's point: a pending drag moves whichever key the mouse passes
    // over, and the key's centre follows the cursor snapped to the grid. Nothing is clamped, so
    // a key dragged past the surface's edge gets a negative place.
    const QPoint p = ScreenToClient(LayoutPanel, Mouse::CursorPos());
    TKey *key = control->Key;
    Dragged(*key);
    key->SetLeft((FGridX * (p.x() / FGridX) - control->GetWidth() / 2) / PixelsPerUnit);
    key->SetTop((FGridY * (p.y() / FGridY) - control->GetHeight() / 2) / PixelsPerUnit);
}

void TLayoutForm::BtnMouseUp(QObject *Sender, TMouseButton Button, TShiftState Shift, int X, int Y)
{
    Q_UNUSED(Sender);
    Q_UNUSED(Shift);
    Q_UNUSED(X);
    Q_UNUSED(Y);
    // A drag outlives the release: when no click follows, it stays pending until the next click.
    if (Button == mbLeft) {
        FMouseDown = false;
        CommitDrag();
    }
}

void TLayoutForm::Dragged(TKey &key)
{
    for (const TMoveKeysStep::TMove &move : FDragged)
        if (move.Key == &key)
            return;
    FDragged.push_back({&key, QPoint(key.Left, key.Top), {}});
}

void TLayoutForm::CommitDrag()
{
    std::vector<TMoveKeysStep::TMove> moves;
    for (TMoveKeysStep::TMove &move : std::exchange(FDragged, {})) {
        move.To = QPoint(move.Key->Left, move.Key->Top);
        if (move.To != move.From)
            moves.push_back(move);
    }
    if (!moves.empty())
        FHistory.Push(std::make_unique<TMoveKeysStep>(Surface(), std::move(moves)));
}

void TLayoutForm::BtnClick(QObject *Sender)
{
    if (FDragging) {
        FDragging = false;
        return;
    }
    CommitDrag();
    ShowPropertiesForm(Sender);
}

TKeyControl *TLayoutForm::PopupKeyControl(QObject *Sender) const
{
    auto *action = As<TAction>(Sender);
    auto *item = As<TMenuItem>(action ? action->GetActionComponent() : nullptr);
    if (!item)
        throw EInvalidCast(
            tr("'%1' can only be chosen from a key's pop-up menu")
                .arg(action ? action->GetCaption().remove(QLatin1Char('&')) : QString()));
    auto *control = As<TKeyControl>(item->GetParentMenu()->GetPopupComponent());
    if (!control)
        throw EInvalidCast(tr("The pop-up menu was not opened on a key"));
    return control;
}

void TLayoutForm::ShowPropertiesForm(QObject *Sender)
{
    TKeyControl *control =
        qobject_cast<TAction *>(Sender) ? PopupKeyControl(Sender) : As<TKeyControl>(Sender);
    if (!control)
        throw EInvalidCast(tr("There is no key to show the properties of"));
    TKey *key = control->Key;
    auto before = std::make_unique<TKey>(key->KeyType);
    before->AssignFields(*key);
    std::unique_ptr<TKeyPropertiesForm> form(new TKeyPropertiesForm(this, key));
    if (form->ShowModal() != mrOk)
        return;
    key->UpdateControl();
    if (!key->SameFields(*before))
        FHistory.Push(std::make_unique<TKeyPropertiesStep>(Surface(), key, std::move(before)));
}

void TLayoutForm::NewKeyActionExecute(QObject *Sender)
{
    Q_UNUSED(Sender);
    NewKey();
}

void TLayoutForm::NewKey()
{
    auto key = std::make_unique<TKey>(ktNormal);
    key->SetTop(0);
    key->SetLeft(0);
    key->SetWidth(8);
    key->SetHeight(8);
    key->Font.Assign(FKeyFont);
    FHistory.Push(std::make_unique<TNewKeyStep>(Surface(), std::move(key)));
}

void TLayoutForm::DeleteKeyActionExecute(QObject *Sender)
{
    FHistory.Push(std::make_unique<TDeleteKeyStep>(Surface(), PopupKeyControl(Sender)->Key));
}

void TLayoutForm::PropertiesActionExecute(QObject *Sender)
{
    ShowPropertiesForm(Sender);
}

void TLayoutForm::ClearAllBtnExecute(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (MessageDlg(tr(SClearAllConfirm), mtConfirmation, {mbYes, mbNo}, 0) != mrYes)
        return;
    if (FKeys->GetCount() > 0)
        FHistory.Push(std::make_unique<TReplaceKeysStep>(Surface(), TKeyList()));
}

void TLayoutForm::ShiftUpActionExecute(QObject *Sender)
{
    Q_UNUSED(Sender);
    ShiftKeys(0, -ShiftStep);
}

void TLayoutForm::ShiftDownActionExecute(QObject *Sender)
{
    Q_UNUSED(Sender);
    ShiftKeys(0, ShiftStep);
}

void TLayoutForm::ShiftLeftActionExecute(QObject *Sender)
{
    Q_UNUSED(Sender);
    ShiftKeys(-ShiftStep, 0);
}

void TLayoutForm::ShiftRightActionExecute(QObject *Sender)
{
    Q_UNUSED(Sender);
    ShiftKeys(ShiftStep, 0);
}

void TLayoutForm::ShiftKeys(int dx, int dy)
{
    // The keys move together or not at all. Going left or up, a key that would get a negative
    // place holds them all, quietly as it always has; going right or down, only the end of the
    // 32-bit range stops them, and that is reported.
    constexpr std::int64_t LastPlace = std::numeric_limits<std::int32_t>::max();
    for (int i = 0; i < FKeys->GetCount(); ++i) {
        const TKey *key = FKeys->GetItem(i);
        const std::int64_t left = std::int64_t(key->Left) + dx;
        const std::int64_t top = std::int64_t(key->Top) + dy;
        if (left < 0 && dx < 0)
            return;
        if (top < 0 && dy < 0)
            return;
        if (left > LastPlace || top > LastPlace) {
            const bool right = left > LastPlace;
            throw ERangeError(tr("Shift %1 would move key %2 to %3 %4, past %5, the last place a "
                                 "key can have. No key was moved.")
                                  .arg(right ? tr("Right") : tr("Down"))
                                  .arg(i)
                                  .arg(right ? QStringLiteral("left") : QStringLiteral("top"))
                                  .arg(right ? left : top)
                                  .arg(LastPlace));
        }
    }
    if (FKeys->GetCount() > 0)
        FHistory.Push(std::make_unique<TShiftKeysStep>(Surface(), dx, dy));
}

void TLayoutForm::SetFontActionExecute(QObject *Sender)
{
    Q_UNUSED(Sender);
    // Unlike Clear All, only an explicit No stops here: closing the box goes on to the font.
    if (MessageDlg(tr(SSetFontConfirm), mtConfirmation, {mbYes, mbNo}, 0) == mrNo)
        return;
    if (!FontDialog->Execute())
        return;
    auto step = std::make_unique<TSetFontStep>(Surface(), FontDialog->GetFont());
    if (step->ChangesAny())
        FHistory.Push(std::move(step));
}

void TLayoutForm::SaveLayoutActionExecute(QObject *Sender)
{
    Q_UNUSED(Sender);
    SaveDialog->InitialDir = LayoutFolder();
    if (!SaveDialog->Execute())
        return;
    const QString file = SaveDialog->FileName;
    if (file == FLayoutFile && StampOfFile(file) != FLayoutStamp &&
        MessageDlg(tr("'%1' has changed on disk since it was loaded or saved here. Overwrite it?")
                       .arg(file),
                   mtWarning, {mbYes, mbNo}, 0) != mrYes)
        return;
    FKeys->SaveToFile(file);
    FLayoutFile = file;
    FLayoutStamp = StampOfFile(file);
    LastLayoutFolder() = QFileInfo(file).absolutePath();
}

void TLayoutForm::LoadLayoutActionExecute(QObject *Sender)
{
    Q_UNUSED(Sender);
    OpenDialog->InitialDir = LayoutFolder();
    if (!OpenDialog->Execute())
        return;
    // Taken before the load: a change made while it reads is then seen as a change.
    const FileStamp stamp = StampOfFile(OpenDialog->FileName);
    // A failed load raises here and leaves the keys as they were.
    TKeyCollection loaded;
    loaded.LoadFromFile(OpenDialog->FileName);
    FLayoutFile = OpenDialog->FileName;
    FLayoutStamp = stamp;
    bool same = loaded.GetCount() == FKeys->GetCount();
    for (int i = 0; same && i < loaded.GetCount(); ++i)
        same = loaded.GetItem(i)->SameFields(*FKeys->GetItem(i));
    if (!same)
        FHistory.Push(std::make_unique<TReplaceKeysStep>(Surface(), loaded.TakeAllKeys()));
    LastLayoutFolder() = QFileInfo(FLayoutFile).absolutePath();
}

QString &TLayoutForm::LastLayoutFolder()
{
    static QString folder;
    return folder;
}

QString TLayoutForm::LayoutFolder() const
{
    // The file dialogs fall back to the home folder from an empty or missing one.
    if (!LastLayoutFolder().isEmpty() && QFileInfo(LastLayoutFolder()).isDir())
        return LastLayoutFolder();
    return FormFileName.isEmpty() ? QString() : QFileInfo(FormFileName).absolutePath();
}

void TLayoutForm::keyPressEvent(QKeyEvent *event)
{
    const QKeyCombination combination = event->keyCombination();
    const bool undo = event->matches(QKeySequence::Undo);
    if (undo || event->matches(QKeySequence::Redo) ||
        combination == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z) ||
        combination == QKeyCombination(Qt::ControlModifier, Qt::Key_Y)) {
        CommitDrag();
        // A drag still pending would go on with a key the step may take away.
        if (undo ? FHistory.Undo() : FHistory.Redo()) {
            FDragging = false;
            FMouseDown = false;
        }
        return;
    }
    TForm::keyPressEvent(event);
}
