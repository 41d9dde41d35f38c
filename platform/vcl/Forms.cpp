#include "Forms.h"

#include "SysUtils.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <utility>

TForm::TForm(QWidget *owner) : QDialog(owner)
{
    setModal(true);
    SetColor(clBtnFace);
    ApplyFont();
}

TForm::~TForm()
{
    DoDestroy();
}

void TForm::DoDestroy()
{
    if (FDestroyed)
        return;
    FDestroyed = true;
    SafeInvoke(OnDestroy, this);
}

TModalResult TForm::ShowModal()
{
    FModalResult = mrNone;
    if (Screen().OnActiveFormChange)
        Screen().OnActiveFormChange(this);
    exec();
    return FModalResult;
}

void TForm::SetModalResult(TModalResult result)
{
    FModalResult = result;
    if (result != mrNone && isVisible() && !FClosing)
        close();
}

void TForm::done(int result)
{
    if (FClosing) {
        QDialog::done(result);
        return;
    }
    // Qt ends dialogs through done(); route it through the form's close so OnClose runs.
    SetModalResult(result == QDialog::Rejected ? mrCancel : result);
}

void TForm::reject()
{
    SetModalResult(mrCancel);
}

void TForm::accept()
{
    SetModalResult(mrOk);
}

void TForm::closeEvent(QCloseEvent *event)
{
    if (FClosing) {
        event->ignore();
        return;
    }
    if (FModalResult == mrNone)
        FModalResult = mrCancel;
    TCloseAction action = caHide;
    QPointer<TForm> self(this);
    SafeInvoke(OnClose, this, action);
    if (!self)
        return;
    if (action == caNone) {
        FModalResult = mrNone;
        event->ignore();
        return;
    }
    event->accept();
    FClosing = true;
    QDialog::done(FModalResult);
    FClosing = false;
}

void TForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    AlignControls(this);
}

void TForm::SetBorderStyle(const QString &style)
{
    FBorderStyle = style;
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    setWindowFlags(flags);
    setSizeGripEnabled(false);
    // The form resource sizes the window before it sets the border; a form built in code has no
    // size yet, and gets the one its contents need when it shows.
    if (style == QLatin1String("bsDialog") && testAttribute(Qt::WA_Resized))
        setFixedSize(size());
}

void TForm::setVisible(bool visible)
{
    if (visible && FBorderStyle == QLatin1String("bsDialog"))
        FixDialogSize();
    QDialog::setVisible(visible);
}

void TForm::FixDialogSize()
{
    QSize needed = minimumSize();
    if (QLayout *contents = layout()) {
        contents->activate();
        needed = needed.expandedTo(contents->totalSizeHint());
    } else {
        const QRect children = childrenRect();
        // The same free border right and below as left and above.
        needed = needed.expandedTo(
            QSize(children.right() + 1 + children.left(), children.bottom() + 1 + children.top()));
    }
    // The title bar holds the caption beside the window menu and the close button.
    constexpr int TitleBarButtons = 96;
    const int captionWidth =
        QFontMetrics(QApplication::font()).horizontalAdvance(windowTitle()) + TitleBarButtons;
    if (captionWidth > needed.width()) {
        needed.setWidth(captionWidth);
        if (layout() && layout()->hasHeightForWidth())
            needed.setHeight(
                std::max(needed.height(), layout()->totalHeightForWidth(needed.width())));
    }
    setFixedSize(needed);
}

void TForm::SetColor(TColor color)
{
    FColor = color;
    SetPaletteColor(this, QPalette::Window, ColorToQColor(color));
}

void TForm::SetFont(const TFont &font)
{
    FFont.Assign(font);
    ApplyFont();
}

void TForm::SetFontName(const QString &name)
{
    FFont.SetName(name);
    ApplyFont();
}

void TForm::SetFontHeight(int height)
{
    FFont.SetHeight(height);
    ApplyFont();
}

void TForm::SetFontColor(const QString &color)
{
    FFont.SetColor(StringToColor(color));
    ApplyFont();
}

void TForm::ApplyFont()
{
    RegisterWindowsFonts();
    QDialog::setFont(FFont.ToQFont());
    SetPaletteColor(this, QPalette::WindowText, ColorToQColor(FFont.GetColor()));
}

TScreen &Screen()
{
    static TScreen screen;
    return screen;
}

namespace {

// Qt warns on every start where no session gave a runtime directory (a root shell, a container)
// and then uses a directory of its own choice: give it that same directory, and it goes quietly.
int &WithRuntimeDirectory(int &argc)
{
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const uid_t uid = geteuid();
        const passwd *user = getpwuid(uid);
        const QString name =
            user ? QString::fromLocal8Bit(user->pw_name) : QString::number(qulonglong(uid));
        qputenv("XDG_RUNTIME_DIR",
                QFile::encodeName(QDir::tempPath() + QStringLiteral("/runtime-") + name));
    }
    return argc;
}

} // namespace

TApplication::TApplication(int &argc, char **argv) : QApplication(WithRuntimeDirectory(argc), argv)
{
    RegisterWindowsFonts();
}

TApplication::~TApplication() = default;

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException(CurrentExceptionMessage());
        return false;
    }
}

namespace {

// `text` with a zero-width space between the letters of every word wider than `limit`.
QString BreakableText(const QFontMetrics &metrics, const QString &text, int limit)
{
    static const QRegularExpression word(QStringLiteral("\\S+"));
    QString result;
    qsizetype done = 0;
    for (const QRegularExpressionMatch &match : word.globalMatch(text)) {
        result += text.mid(done, match.capturedStart() - done);
        done = match.capturedEnd();
        const QString found = match.captured();
        if (metrics.horizontalAdvance(found) <= limit) {
            result += found;
            continue;
        }
        for (qsizetype i = 0; i < found.size(); ++i) {
            result += found.at(i);
            if (i + 1 < found.size() && !found.at(i).isHighSurrogate())
                result += QChar(0x200B);
        }
    }
    return result + text.mid(done);
}

// QMessageBox wraps its text at a width of its own choosing, which cuts a word longer than that
// (a long file name): once it has sized itself, the box widens to the longest word and grows to
// the lines its label then wraps to.
class TErrorBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        auto *label = findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        if (!label || label->text().isEmpty())
            return;
        const QFontMetrics metrics = label->fontMetrics();
        const QRect room = label->contentsRect();
        const int frame = width() - room.width();
        const int limit = screen()->availableGeometry().width() - frame;
        const int textWidth =
            std::max(room.width(), MessageTextWidth(metrics, label->text(), room.width(), limit));
        // A word wider than the screen may break between any two of its letters.
        if (MessageTextWidth(metrics, label->text(), 0, QWIDGETSIZE_MAX) > limit)
            label->setText(BreakableText(metrics, label->text(), limit));
        const int textHeight = metrics
                                   .boundingRect(QRect(0, 0, textWidth, QWIDGETSIZE_MAX),
                                                 Qt::TextWordWrap, label->text())
                                   .height();
        if (textWidth == room.width() && textHeight <= room.height())
            return;
        setFixedSize(width() + textWidth - room.width(),
                     height() + std::max(0, textHeight - room.height()));
    }
};

} // namespace

int MessageTextWidth(const QFontMetrics &metrics, const QString &message, int wrapWidth, int limit)
{
    int widestLine = 0;
    for (const QString &line : message.split(QLatin1Char('\n')))
        widestLine = std::max(widestLine, metrics.horizontalAdvance(line));
    int widestWord = 0;
    static const QRegularExpression space(QStringLiteral("[\\s\\x{200B}]+"));
    for (const QString &word : message.split(space, Qt::SkipEmptyParts))
        widestWord = std::max(widestWord, metrics.horizontalAdvance(word));
    // One pixel more than the text's advance: a label exactly as wide may wrap its last letter.
    return std::min(std::max(std::min(widestLine + 1, wrapWidth), widestWord + 1), limit);
}

void TApplication::HandleException(const QString &message)
{
    if (FMessages.size() >= MaxKeptExceptionMessages)
        FMessages.removeFirst();
    FMessages.append(message);
    if (FShowDialogs) {
        // Messages are written to follow a file name or a colon; shown alone, they begin a
        // sentence.
        QString sentence = message;
        if (!sentence.isEmpty())
            sentence[0] = sentence.at(0).toUpper();
        TErrorBox box(QMessageBox::Critical, QCoreApplication::translate("TApplication", "Error"),
                      sentence, QMessageBox::Ok, activeWindow());
        box.setObjectName(QStringLiteral("ErrorBox"));
        box.button(QMessageBox::Ok)->setObjectName(QStringLiteral("OKButton"));
        box.exec();
    } else
        qWarning("%s", qPrintable(message));
}

TApplication *Application()
{
    return qobject_cast<TApplication *>(QCoreApplication::instance());
}

QString CurrentExceptionMessage()
{
    try {
        throw;
    } catch (const Exception &e) {
        return e.Message();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QCoreApplication::translate("TApplication", "Unknown exception");
    }
}

namespace {
TExceptionHandler &ExceptionHandler()
{
    static TExceptionHandler handler;
    return handler;
}
} // namespace

TExceptionHandler SetExceptionHandler(TExceptionHandler handler)
{
    return std::exchange(ExceptionHandler(), std::move(handler));
}

void HandleEventException()
{
    const QString message = CurrentExceptionMessage();
    if (TApplication *app = Application())
        app->HandleException(message);
    else if (const TExceptionHandler &handler = ExceptionHandler())
        handler(message);
    else
        qWarning("%s", qPrintable(message));
}
