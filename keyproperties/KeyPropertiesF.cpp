#include "KeyPropertiesF.h"

#include "KeyFontDialog.h"
#include "SysUtils.h"
#include "ui_KeyPropertiesF.h"

#include <QList>
#include <QPair>
#include <QScopeGuard>

#include <algorithm>

namespace {

// Sizes are chosen in half keys; a half key is 4 layout units.
constexpr int HalfKeyUnits = 4;

// The "Wingdings" character an arrow, Page or Enter key shows, or a null character for the types
// that keep the caption they have.
QChar SymbolCaption(int keyType)
{
    if (keyType < 0 || keyType >= KeyTypeCount)
        return QChar();
    const TSymbolKey *symbol = SymbolKeyOfType(TKeyType(keyType));
    return symbol ? QChar(symbol->Code) : QChar();
}

// Sizes outside the list (below one half key, or beyond ten keys) select the nearest item, so
// that pressing OK never shrinks a key to nothing by itself.
int SizeItemIndex(std::uint8_t size, int itemCount)
{
    return std::clamp(int(size) / HalfKeyUnits - 1, 0, itemCount - 1);
}

// The single-byte codes that `font` shows as some other text on this machine, longest shown text
// first so that reading a caption back prefers the most specific match.
QList<QPair<QString, QChar>> CodesShownOtherwise(const TFont &font)
{
    QList<QPair<QString, QChar>> codes;
    for (int code = 0x20; code <= 0xFF; ++code) {
        const QString caption = QChar(char16_t(code));
        const QString shown = DisplayCaption(font, caption);
        if (shown != caption && !shown.isEmpty())
            codes.append({shown, QChar(char16_t(code))});
    }
    std::stable_sort(codes.begin(), codes.end(),
                     [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
    return codes;
}

} // namespace

TKeyPropertiesForm::TKeyPropertiesForm(QWidget *owner, TKey *key)
    : TForm(owner), FontDialog(nullptr), ui(std::make_unique<Ui::KeyPropertiesForm>()),
      FKey(nullptr), FLoading(false)
{
    if (!key)
        throw Exception(tr("The key properties dialog needs a key to edit."));
    if (!key->Control)
        throw Exception(
            tr("The key properties dialog edits a key shown by a button, and this key has "
               "none; show the key in the layout window first."));

    ui->setupUi(this);
    KeyTypeRadioGroup = ui->KeyTypeRadioGroup;
    NormalCaptionEdit = ui->NormalCaptionEdit;
    ShiftCaptionEdit = ui->ShiftCaptionEdit;
    AltGrCaptionEdit = ui->AltGrCaptionEdit;
    NormalValueEdit = ui->NormalValueEdit;
    ShiftValueEdit = ui->ShiftValueEdit;
    AltGrValueEdit = ui->AltGrValueEdit;
    KeyWidthComboBox = ui->KeyWidthComboBox;
    KeyHeightComboBox = ui->KeyHeightComboBox;
    FontBtn = ui->FontBtn;
    FontLabel = ui->FontLabel;
    MoreBtn = ui->MoreBtn;
    OKBtn = ui->OKBtn;
    CancelBtn = ui->CancelBtn;
    // A window's place is not part of what the form compiler applies.
    move(370, 216);
    KeyTypeRadioGroup->OnClick = [this](QObject *Sender) { KeyTypeRadioGroupClick(Sender); };
    FontBtn->OnClick = [this](QObject *Sender) { FontBtnClick(Sender); };
    MoreBtn->OnClick = [this](QObject *Sender) { MoreBtnClick(Sender); };
    OnClose = [this](QObject *Sender, TCloseAction &Action) { FormClose(Sender, Action); };

    FontDialog = NewKeyFontDialog(this);

    FKey = key;
    FLoading = false;
    LoadProperties();
    UpdateControls();
    FontLabel->setText(FKey->Font.GetName() + QLatin1Char(' ') + IntToStr(FKey->Font.GetSize()));
    FontLabel->adjustSize();
}

TKeyPropertiesForm::~TKeyPropertiesForm()
{
    DoDestroy();
}

void TKeyPropertiesForm::LoadProperties()
{
    FLoading = true;
    const auto loaded = qScopeGuard([this] { FLoading = false; });

    KeyTypeRadioGroup->SetItemIndex(FKey->KeyType);
    ShowCaption(NormalCaptionEdit, FKey->GetKeyCaption(klNormal));
    ShowCaption(ShiftCaptionEdit, FKey->GetKeyCaption(klShift));
    ShowCaption(AltGrCaptionEdit, FKey->GetKeyCaption(klAltGr));
    NormalValueEdit->SetText(FKey->GetKeyValue(klNormal));
    ShiftValueEdit->SetText(FKey->GetKeyValue(klShift));
    AltGrValueEdit->SetText(FKey->GetKeyValue(klAltGr));
    KeyWidthComboBox->SetItemIndex(SizeItemIndex(FKey->Width, KeyWidthComboBox->count()));
    KeyHeightComboBox->SetItemIndex(SizeItemIndex(FKey->Height, KeyHeightComboBox->count()));
    for (TEdit *edit : {NormalCaptionEdit, ShiftCaptionEdit, AltGrCaptionEdit})
        SetCaptionFontName(edit, FKey->Font.GetName());
    FSettings = TKeySettings::OfKey(*FKey);
}

void TKeyPropertiesForm::SaveProperties()
{
    const int keyType = KeyTypeRadioGroup->GetItemIndex();
    // Only a key whose stored type lies outside the list opens with no type chosen.
    if (keyType < 0 || keyType >= KeyTypeCount)
        throw Exception(tr("Choose a key type before pressing OK."));

    FKey->SetKeyType(TKeyType(keyType));
    FKey->SetKeyCaption(klNormal, EditedCaption(NormalCaptionEdit));
    FKey->SetKeyCaption(klShift, EditedCaption(ShiftCaptionEdit));
    FKey->SetKeyCaption(klAltGr, EditedCaption(AltGrCaptionEdit));
    FKey->SetKeyValue(klNormal, NormalValueEdit->GetText());
    if (FKey->KeyType == ktNormal || FKey->KeyType == ktFunction) {
        FKey->SetKeyValue(klShift, ShiftValueEdit->GetText());
        FKey->SetKeyValue(klAltGr, AltGrValueEdit->GetText());
    }
    FKey->SetWidth((KeyWidthComboBox->GetItemIndex() + 1) * HalfKeyUnits);
    FKey->SetHeight((KeyHeightComboBox->GetItemIndex() + 1) * HalfKeyUnits);
    FSettings.WriteTo(*FKey);
}

void TKeyPropertiesForm::UpdateControls()
{
    const int keyType = KeyTypeRadioGroup->GetItemIndex();
    const bool normal = keyType == ktNormal;
    for (TEdit *edit :
         {NormalValueEdit, ShiftValueEdit, AltGrValueEdit, ShiftCaptionEdit, AltGrCaptionEdit}) {
        edit->setEnabled(normal);
        edit->SetColor(normal ? clWindow : clBtnFace);
    }
    // Special keys have one caption; a Function key keeps its others for when it is made Normal.
    if (keyType >= ktShift && keyType <= ktDown) {
        ShiftCaptionEdit->clear();
        AltGrCaptionEdit->clear();
    }
}

void TKeyPropertiesForm::KeyTypeRadioGroupClick(QObject * /*Sender*/)
{
    UpdateControls();
    if (FLoading)
        return;
    const QChar symbol = SymbolCaption(KeyTypeRadioGroup->GetItemIndex());
    if (symbol.isNull())
        return;
    const QString symbolFont = QString::fromLatin1(SymbolFontName);
    SetCaptionFontName(NormalCaptionEdit, symbolFont);
    FKey->Font.SetName(symbolFont);
    ShowCaption(NormalCaptionEdit, QString(symbol));
}

void TKeyPropertiesForm::FormClose(QObject * /*Sender*/, TCloseAction &Action)
{
    if (GetModalResult() == mrCancel)
        return;
    // Should saving fail, the dialog stays open with everything the user entered.
    const TCloseAction requested = Action;
    Action = caNone;
    SaveProperties();
    Action = requested;
}

void TKeyPropertiesForm::FontBtnClick(QObject * /*Sender*/)
{
    FontDialog->GetFont().Assign(FKey->Font);
    if (!FontDialog->Execute())
        return;
    FKey->Font.Assign(FontDialog->GetFont());
    for (TEdit *edit : {NormalCaptionEdit, ShiftCaptionEdit, AltGrCaptionEdit})
        SetCaptionFontName(edit, FKey->Font.GetName());
}

void TKeyPropertiesForm::MoreBtnClick(QObject * /*Sender*/)
{
    std::unique_ptr<TKeySettingsForm> form(new TKeySettingsForm(this, FSettings));
    if (form->ShowModal() == mrOk)
        FSettings = form->GetSettings();
}

void TKeyPropertiesForm::ShowCaption(TEdit *edit, const QString &caption)
{
    TFont font;
    font.Assign(FKey->Font);
    font.SetName(edit->GetFontName());
    QFont shown = edit->font();
    shown.setFamilies(DisplayFont(font, caption).families());
    edit->setFont(shown);
    edit->SetText(DisplayCaption(font, caption));
}

QString TKeyPropertiesForm::EditedCaption(const TEdit *edit) const
{
    TFont font;
    font.Assign(FKey->Font);
    font.SetName(edit->GetFontName());
    const QList<QPair<QString, QChar>> codes = CodesShownOtherwise(font);
    const QString shown = edit->GetText();
    QString caption;
    for (qsizetype i = 0; i < shown.size();) {
        const auto match = std::find_if(codes.begin(), codes.end(), [&](const auto &code) {
            return QStringView(shown).mid(i).startsWith(code.first);
        });
        if (match != codes.end()) {
            caption += match->second;
            i += match->first.size();
        } else {
            caption += shown.at(i);
            ++i;
        }
    }
    return caption;
}

void TKeyPropertiesForm::SetCaptionFontName(TEdit *edit, const QString &name)
{
    const QString caption = EditedCaption(edit);
    edit->SetFontName(name);
    ShowCaption(edit, caption);
}
