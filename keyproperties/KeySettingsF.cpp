/*
 * Edits a key's face colour, repeat mode and long-press alternates on a copy, so that the key
 * itself changes only when WriteTo is called. OfKey reads the copy from a key, the form's
 * constructor fills its fields from it, and closing with anything but Cancel parses the fields
 * back into FSettings through EnteredSettings. A colour that cannot be read or a list that is too
 * long raises an Exception there, and FSettings then keeps its former values. The caller shows the
 * form, takes the settings on mrOk and hands them to WriteTo later.
 */
#include "KeySettingsF.h"

#include "SysUtils.h"
#include "ui_KeySettingsF.h"

#include <QColorDialog>
#include <QPalette>
#include <QRegularExpression>

namespace {

// An index stands for the same level here, in LevelNames, in Alternates and in AlternatesEdits, so
// their orders must agree.
constexpr TKeyLevel Levels[KeyLevelCount] = {klNormal, klShift, klAltGr};
const char *const LevelNames[KeyLevelCount] = {QT_TRANSLATE_NOOP("TKeySettingsForm", "Normal"),
                                               QT_TRANSLATE_NOOP("TKeySettingsForm", "Shift"),
                                               QT_TRANSLATE_NOOP("TKeySettingsForm", "Alt Gr")};

// Empty text stands for no colour; EnteredSettings and ShowSwatch do not parse it.
QString ColorText(TColor color)
{
    return color == clNone ? QString() : ColorToString(color);
}

} // namespace

TKeySettings TKeySettings::OfKey(const TKey &key)
{
    TKeySettings settings;
    settings.Color = key.Color;
    settings.Repeat = key.Repeat;
    for (int i = 0; i < KeyLevelCount; ++i)
        settings.Alternates[i] = key.GetAlternates(Levels[i]);
    return settings;
}

// The first loop relies on SetAlternates raising ERangeError for a list over MaxAlternates, which
// leaves this method before the colour or repeat mode is touched.
void TKeySettings::WriteTo(TKey &key) const
{
    // Every list is checked before any is written, so a refused one changes nothing.
    for (int i = 0; i < KeyLevelCount; ++i)
        if (Alternates[i].size() > MaxAlternates)
            key.SetAlternates(Levels[i], Alternates[i]);
    key.Color = Color;
    key.Repeat = Repeat;
    for (int i = 0; i < KeyLevelCount; ++i)
        key.SetAlternates(Levels[i], Alternates[i]);
}

QString AlternatesText(const QStringList &alternates)
{
    return alternates.join(QLatin1Char(' '));
}

// A run of white space counts as one separator and blank ends give no entry: "  é   è " yields é
// and è, and a blank field yields an empty list.
QStringList ParseAlternates(const QString &text)
{
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

TKeySettingsForm::TKeySettingsForm(QWidget *owner, const TKeySettings &settings)
    : TForm(owner), ui(std::make_unique<Ui::KeySettingsForm>()), FSettings(settings)
{
    ui->setupUi(this);
    FaceColorEdit = ui->FaceColorEdit;
    FaceColorSwatch = ui->FaceColorSwatch;
    FaceColorBtn = ui->FaceColorBtn;
    AlternatesEdits = {ui->NormalAlternatesEdit, ui->ShiftAlternatesEdit, ui->AltGrAlternatesEdit};
    RepeatComboBox = ui->RepeatComboBox;
    OKBtn = ui->OKBtn;
    CancelBtn = ui->CancelBtn;
    FaceColorBtn->OnClick = [this](QObject *Sender) { FaceColorBtnClick(Sender); };
    OnClose = [this](QObject *Sender, TCloseAction &Action) { FormClose(Sender, Action); };
    connect(FaceColorEdit, &QLineEdit::textChanged, this, [this] { ShowSwatch(); });

    FaceColorEdit->SetText(ColorText(settings.Color));
    for (int i = 0; i < KeyLevelCount; ++i)
        AlternatesEdits[i]->SetText(AlternatesText(settings.Alternates[i]));
    RepeatComboBox->SetItemIndex(settings.Repeat);
    // With clNone the text may stay empty, so textChanged would not fire and the swatch needs this
    // call.
    ShowSwatch();
}

TKeySettingsForm::~TKeySettingsForm()
{
    DoDestroy();
}

TKeySettings TKeySettingsForm::EnteredSettings() const
{
    TKeySettings entered;
    const QString color = FaceColorEdit->GetText().trimmed();
    if (!color.isEmpty()) {
        try {
            entered.Color = StringToColor(color);
        } catch (const Exception &error) {
            throw Exception(tr("Face colour: %1; leave it empty for none.")
                                .arg(QString::fromUtf8(error.what())));
        }
    }
    for (int i = 0; i < KeyLevelCount; ++i) {
        entered.Alternates[i] = ParseAlternates(AlternatesEdits[i]->GetText());
        if (entered.Alternates[i].size() > MaxAlternates)
            throw Exception(
                tr("%1 alternates: %2 texts are more than the %3 a key can offer; remove %4.")
                    .arg(tr(LevelNames[i]))
                    .arg(entered.Alternates[i].size())
                    .arg(MaxAlternates)
                    .arg(entered.Alternates[i].size() - MaxAlternates));
    }
    // An index of -1, nothing chosen, becomes 0, which is krByType; the list's items must follow
    // the order of TKeyRepeat.
    entered.Repeat = TKeyRepeat(std::max(0, RepeatComboBox->GetItemIndex()));
    return entered;
}

void TKeySettingsForm::FormClose(QObject * /*Sender*/, TCloseAction &Action)
{
    if (GetModalResult() == mrCancel)
        return;
    // Should an entry be wrong, the dialog stays open with everything the user entered.
    const TCloseAction requested = Action;
    // Set before parsing, since an exception from EnteredSettings leaves this method at once; the
    // requested action returns only after FSettings holds the new values.
    Action = caNone;
    FSettings = EnteredSettings();
    Action = requested;
}

void TKeySettingsForm::FaceColorBtnClick(QObject * /*Sender*/)
{
    QColorDialog dialog(this);
    dialog.setObjectName(QStringLiteral("FaceColorDialog"));
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    const QString text = FaceColorEdit->GetText().trimmed();
    try {
        if (!text.isEmpty())
            dialog.setCurrentColor(ColorToQColor(StringToColor(text)));
    } catch (const Exception &) {
        // A colour being typed starts the chooser at its default.
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The change of text fires textChanged, which updates the swatch.
    FaceColorEdit->SetText(dialog.currentColor().name());
}

void TKeySettingsForm::ShowSwatch()
{
    QColor shown;
    try {
        const QString text = FaceColorEdit->GetText().trimmed();
        if (!text.isEmpty())
            shown = ColorToQColor(StringToColor(text));
    } catch (const Exception &) {
    }
    // No colour, or one still being typed, shows the dialog's own face.
    QPalette palette = FaceColorSwatch->palette();
    palette.setColor(QPalette::Window,
                     shown.isValid() ? shown : this->palette().color(QPalette::Button));
    FaceColorSwatch->setPalette(palette);
}
