#pragma once

#include "Forms.h"
#include "KeyModel.h"
#include "StdCtrls.h"

#include <QFrame>

#include <array>
#include <memory>

namespace Ui {
class KeySettingsForm;
}

// The settings of a key that the touch keyboard uses beyond its type, captions and size: its face
// colour, the texts a long press offers at each level, and whether holding it repeats.
struct TKeySettings
{
    TColor Color = clNone;
    TKeyRepeat Repeat = krByType;
    std::array<QStringList, KeyLevelCount> Alternates;

    static TKeySettings OfKey(const TKey &key);
    void WriteTo(TKey &key) const;
    bool operator==(const TKeySettings &other) const
    {
        return Color == other.Color && Repeat == other.Repeat && Alternates == other.Alternates;
    }
};

// The dialog behind Key Properties' "More..." button. It edits a copy of the settings; OK keeps
// what was entered in GetSettings(), and only Key Properties' own OK writes it into the key.
class TKeySettingsForm : public TForm
{
    Q_OBJECT
public:
    TKeySettingsForm(QWidget *owner, const TKeySettings &settings);
    ~TKeySettingsForm() override;

    TEdit *FaceColorEdit;
    QFrame *FaceColorSwatch;
    TButton *FaceColorBtn;
    std::array<TEdit *, KeyLevelCount> AlternatesEdits;
    TComboBox *RepeatComboBox;
    TButton *OKBtn;
    TButton *CancelBtn;

    const TKeySettings &GetSettings() const { return FSettings; }

    void FormClose(QObject *Sender, TCloseAction &Action);
    void FaceColorBtnClick(QObject *Sender);

private:
    // Reads the controls; bad entries raise an Exception that names the field.
    TKeySettings EnteredSettings() const;
    void ShowSwatch();

    std::unique_ptr<Ui::KeySettingsForm> ui;
    TKeySettings FSettings;
};

// Alternates as the edit shows them: separated by spaces.
QString AlternatesText(const QStringList &alternates);
QStringList ParseAlternates(const QString &text);
