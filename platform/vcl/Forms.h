#pragma once

#include "vcl60_export.h"

#include "Controls.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QStringList>

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;

enum TCloseAction
{
    caNone,
    caHide,
    caFree,
    caMinimize
};

class TForm;
using TCloseEvent = std::function<void(QObject *Sender, TCloseAction &Action)>;

// A form: a dialog window shown modally with ShowModal, which returns its ModalResult. Setting a
// non-zero ModalResult closes it; closing runs OnClose first, which can still read the result.
// Escape and the title bar's close end the form with mrCancel.
//
// A dialog border ("bsDialog") fixes the window's size: at the designed size where the form
// resource gives one, otherwise, as the form shows, at what its contents need.
//
// Settings that the form resource gives as dynamic properties: "BorderStyle" ("bsDialog" or
// "bsSizeable"), "BorderIcons" ("biSystemMenu"), "Color", and the form's font as "FontName",
// "FontHeight" and "FontColor".
class VCL60_EXPORT TForm : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(QString BorderStyle READ GetBorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(QString Color READ GetColorName WRITE SetColorName)
    Q_PROPERTY(QString FontName READ GetFontName WRITE SetFontName)
    Q_PROPERTY(int FontHeight READ GetFontHeight WRITE SetFontHeight)
    Q_PROPERTY(QString FontColor READ GetFontColor WRITE SetFontColor)
public:
    explicit TForm(QWidget *owner = nullptr);
    ~TForm() override;

    TModalResult ShowModal();
    TModalResult GetModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult result);

    QString GetCaption() const { return windowTitle(); }
    void SetCaption(const QString &caption) { setWindowTitle(caption); }

    QString GetBorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(const QString &style);
    TColor GetColor() const { return FColor; }
    void SetColor(TColor color);
    QString GetColorName() const { return ColorToString(FColor); }
    void SetColorName(const QString &color) { SetColor(StringToColor(color)); }

    const TFont &GetFont() const { return FFont; }
    void SetFont(const TFont &font);
    QString GetFontName() const { return FFont.GetName(); }
    void SetFontName(const QString &name);
    int GetFontHeight() const { return FFont.GetHeight(); }
    void SetFontHeight(int height);
    QString GetFontColor() const { return ColorToString(FFont.GetColor()); }
    void SetFontColor(const QString &color);

    TCloseEvent OnClose;
    TNotifyEvent OnDestroy;

    void setVisible(bool visible) override;
    void done(int result) override;
    void reject() override;
    void accept() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Runs OnDestroy. A derived form calls it first thing in its destructor, while its own
    // members are still alive.
    void DoDestroy();

private:
    void ApplyFont();
    void FixDialogSize();

    TModalResult FModalResult = mrNone;
    QString FBorderStyle = QStringLiteral("bsSizeable");
    TColor FColor = clBtnFace;
    TFont FFont;
    bool FClosing = false;
    bool FDestroyed = false;
};

// The screen: knows the forms shown modally and tells when one becomes active.
class VCL60_EXPORT TScreen
{
public:
    // Runs as a form is about to enter its modal loop. An exception raised here leaves ShowModal.
    std::function<void(TForm *)> OnActiveFormChange;
};
VCL60_EXPORT TScreen &Screen();

// The application object: reports exceptions that leave an event handler. The designer shows them
// in a message box; the latest reports are kept, so that a test can read what a person would have
// seen.
class VCL60_EXPORT TApplication : public QApplication
{
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);
    ~TApplication() override;

    bool notify(QObject *receiver, QEvent *event) override;

    // A program that reports in a loop keeps only this many, the oldest going first.
    static constexpr int MaxKeptExceptionMessages = 1000;

    void HandleException(const QString &message);
    QStringList GetExceptionMessages() const { return FMessages; }
    QString GetLastExceptionMessage() const
    {
        return FMessages.isEmpty() ? QString() : FMessages.last();
    }
    void ClearExceptionMessages() { FMessages.clear(); }
    // Whether a report also shows a message box (off by default, on in the designer).
    void SetShowExceptionDialogs(bool show) { FShowDialogs = show; }

private:
    QStringList FMessages;
    bool FShowDialogs = false;
};

// The running application, or nullptr when the program made a plain QApplication.
VCL60_EXPORT TApplication *Application();

// Where reports go in a program that made a plain QApplication, a plug-in host for one; with no
// handler they go to the log. Returns the handler it replaces.
using TExceptionHandler = std::function<void(const QString &message)>;
VCL60_EXPORT TExceptionHandler SetExceptionHandler(TExceptionHandler handler);

// Text of the exception being handled, for reports.
VCL60_EXPORT QString CurrentExceptionMessage();

// The width a word-wrapped label of `metrics` needs for `message`: its longest line up to
// `wrapWidth`, but never less than its longest word (a file name, say), which would be cut; at
// most `limit`.
VCL60_EXPORT int MessageTextWidth(const QFontMetrics &metrics, const QString &message,
                                  int wrapWidth, int limit);
