/*
 * Runs modal dialogs: file choice, font choice and the message box. Opening and saving share Run,
 * which builds a Qt file dialog from the public fields and writes the result back to FileName only
 * when the user accepts. The font dialog treats its one stored font the same way, as both starting
 * value and result. MessageDlg instead assembles a form from the small lookup functions above it,
 * adds a key filter, and returns whatever modal result the form ends with.
 */
#include "Dialogs.h"

#include "StdCtrls.h"

#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

TOpenDialog::TOpenDialog(QWidget *owner) : QObject(owner) {}

QString TOpenDialog::EffectiveInitialDir() const
{
    // The pattern has no end anchor, so a whole path such as "D:\Layouts" matches as well as a
    // bare "c:". Here such a text would otherwise be taken for a relative file name.
    static const QRegularExpression windowsDrive(QStringLiteral("^[A-Za-z]:[\\\\/]?"));
    if (InitialDir.isEmpty() || windowsDrive.match(InitialDir).hasMatch() ||
        !QDir(InitialDir).exists())
        return QDir::homePath();
    return InitialDir;
}

QStringList TOpenDialog::NameFilters() const
{
    QStringList filters;
    const QStringList parts = Filter.split(QLatin1Char('|'));
    // Parts go in pairs, and a last description without a pattern is dropped.
    // "Layouts|*.kly;*.txt" becomes "Layouts (*.kly *.txt)", since Qt separates patterns by
    // spaces. An empty Filter splits into a single part, so the loop adds nothing.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts.at(i + 1);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // The description usually names its patterns already: "Keyboard Layout (*.kly)".
        filters << (parts.at(i).contains(QLatin1Char('(')) ? parts.at(i)
                                                           : parts.at(i) + " (" + patterns + ")");
    }
    return filters;
}

bool TOpenDialog::Execute()
{
    return Run(false);
}

bool TOpenDialog::Run(bool save)
{
    // The cast gives null when there is no owner, and the dialog then opens without a parent.
    QFileDialog dialog(qobject_cast<QWidget *>(parent()), Title, EffectiveInitialDir());
    dialog.setObjectName(save ? QStringLiteral("SaveFileDialog")
                              : QStringLiteral("OpenFileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving must accept a name that does not exist yet, so ofFileMustExist counts only when
    // opening.
    dialog.setFileMode(save || !(Options & ofFileMustExist) ? QFileDialog::AnyFile
                                                            : QFileDialog::ExistingFile);
    // Qt's option is the negative of ours: unless the caller adds ofOverwritePrompt to Options, an
    // existing file is chosen without a question.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(Options & ofOverwritePrompt));
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setDefaultSuffix(DefaultExt);
    const QStringList filters = NameFilters();
    // Setting no filters leaves Qt's default, which shows all files.
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    dialog.setSizeGripEnabled(Options & ofEnableSizing);
    // An absolute FileName also moves the dialog to that file's directory, overriding the initial
    // one. A second Execute therefore reopens where the last file was chosen.
    if (!FileName.isEmpty())
        dialog.selectFile(FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = dialog.selectedFiles().constFirst();
    return true;
}

TSaveDialog::TSaveDialog(QWidget *owner) : TOpenDialog(owner)
{
    Options = ofHideReadOnly | ofEnableSizing;
}

bool TSaveDialog::Execute()
{
    return Run(true);
}

TFontDialog::TFontDialog(QWidget *owner) : QObject(owner) {}

bool TFontDialog::Execute()
{
    // The stored font preselects the dialog's choice; cancelling leaves it untouched.
    QFontDialog dialog(FFont.ToQFont(), qobject_cast<QWidget *>(parent()));
    dialog.setObjectName(QStringLiteral("FontDialog"));
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    FFont.AssignQFont(dialog.selectedFont());
    return true;
}

namespace {

struct ButtonInfo
{
    // The untranslated text, with "&" before the mnemonic letter. It serves as the translation key
    // and as the source of the button's object name.
    const char *Caption;
    TModalResult Result;
};

ButtonInfo InfoOf(TMsgDlgBtn button)
{
    // The strings are only marked for translation here; MessageDlg translates them, and must use
    // the same "MessageDlg" context to find them.
    switch (button) {
    case mbYes:
        return {QT_TRANSLATE_NOOP("MessageDlg", "&Yes"), mrYes};
    case mbNo:
        return {QT_TRANSLATE_NOOP("MessageDlg", "&No"), mrNo};
    case mbOK:
        return {QT_TRANSLATE_NOOP("MessageDlg", "OK"), mrOk};
    case mbCancel:
        return {QT_TRANSLATE_NOOP("MessageDlg", "Cancel"), mrCancel};
    case mbAbort:
        return {QT_TRANSLATE_NOOP("MessageDlg", "&Abort"), mrAbort};
    case mbRetry:
        return {QT_TRANSLATE_NOOP("MessageDlg", "&Retry"), mrRetry};
    case mbIgnore:
        break;
    }
    return {QT_TRANSLATE_NOOP("MessageDlg", "&Ignore"), mrIgnore};
}

const char *TitleOf(TMsgDlgType type)
{
    switch (type) {
    case mtWarning:
        return QT_TRANSLATE_NOOP("MessageDlg", "Warning");
    case mtError:
        return QT_TRANSLATE_NOOP("MessageDlg", "Error");
    case mtInformation:
        return QT_TRANSLATE_NOOP("MessageDlg", "Information");
    case mtConfirmation:
        return QT_TRANSLATE_NOOP("MessageDlg", "Confirm");
    case mtCustom:
        break;
    }
    return "";
}

QStyle::StandardPixmap IconOf(TMsgDlgType type)
{
    switch (type) {
    case mtWarning:
        return QStyle::SP_MessageBoxWarning;
    case mtError:
        return QStyle::SP_MessageBoxCritical;
    case mtInformation:
        return QStyle::SP_MessageBoxInformation;
    // Confirmations and custom messages share the question icon.
    default:
        return QStyle::SP_MessageBoxQuestion;
    }
}

// A letter a button underlines clicks it, with Alt or without, as in the platform's message box.
class TMnemonicKeys : public QObject
{
public:
    TMnemonicKeys(QObject *owner, QList<QAbstractButton *> buttons)
        : QObject(owner), FButtons(std::move(buttons))
    {
    }

    // Watches the form, which receives the letters its focused child leaves unhandled. Returning
    // true stops the event there; returning false lets the form handle it as usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto *key = static_cast<QKeyEvent *>(event);
        // Shift and Alt pass this test, so "y", "Y" and Alt+Y can all press "&Yes", while Ctrl+Y
        // cannot.
        if (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
            return false;
        for (QAbstractButton *button : FButtons) {
            const QKeySequence mnemonic = QKeySequence::mnemonic(button->text());
            // The mnemonic of "&Yes" is Alt+Y, and key() takes the Y without the Alt. A caption
            // without "&", such as "OK", gives an empty sequence, which must be skipped before
            // element 0 is read. If two buttons share a letter, the first one wins.
            if (!mnemonic.isEmpty() && mnemonic[0].key() == key->key()) {
                button->click();
                return true;
            }
        }
        return false;
    }

private:
    QList<QAbstractButton *> FButtons;
};

} // namespace

TModalResult MessageDlg(const QString &message, TMsgDlgType type,
                        std::initializer_list<TMsgDlgBtn> buttons, int helpContext)
{
    Q_UNUSED(helpContext); // there is no help system to open
    // The form owns the widgets and the key filter created below, so they are all freed together
    // when this function returns.
    auto form = std::make_unique<TForm>(QApplication::activeWindow());
    form->setObjectName(QStringLiteral("MessageDlg"));
    form->SetBorderStyle(QStringLiteral("bsDialog"));
    form->SetCaption(QCoreApplication::translate("MessageDlg", TitleOf(type)));
    auto *layout = new QVBoxLayout(form.get());
    auto *row = new QHBoxLayout;
    auto *icon = new QLabel(form.get());
    icon->setPixmap(form->style()->standardIcon(IconOf(type)).pixmap(32, 32));
    auto *text = new QLabel(message, form.get());
    text->setObjectName(QStringLiteral("Message"));
    text->setWordWrap(true);
    // A short message keeps to one line; a long one wraps at a width that still reads well.
    constexpr int LongestLine = 420;
    const QScreen *screen = form->screen();
    // Gives the wrapping label a width to start from. With a widest line of 900 pixels and no long
    // word, it gets 420; a single word of 600 raises that to 601, so the word stays whole. Three
    // quarters of the screen is the upper limit.
    text->setMinimumWidth(MessageTextWidth(text->fontMetrics(), message, LongestLine,
                                           screen->availableGeometry().width() * 3 / 4));
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    layout->addLayout(row);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    bool first = true;
    QList<QAbstractButton *> made;
    for (TMsgDlgBtn b : buttons) {
        const ButtonInfo info = InfoOf(b);
        auto *button = new TButton(form.get());
        button->setText(QCoreApplication::translate("MessageDlg", info.Caption));
        // Named from the untranslated caption, so "&Yes" is "YesButton" in every language.
        button->setObjectName(QString::fromLatin1(info.Caption).remove(QLatin1Char('&')) +
                              QStringLiteral("Button"));
        button->SetModalResult(info.Result);
        // Enter presses the default button, so the order of `buttons` decides the default answer.
        if (first)
            button->setDefault(true);
        first = false;
        buttonRow->addWidget(button);
        made.append(button);
    }
    buttonRow->addStretch();
    layout->addLayout(buttonRow);
    // Installed after the loop because the filter keeps its own copy of the button list.
    form->installEventFilter(new TMnemonicKeys(form.get(), made));
    return form->ShowModal();
}
