/*
 * Supplies the benchmarks with generated keys, paint counts and scripted replies to modal dialogs.
 * A reply is queued before the command runs. A zero-delay timer then looks for a newly active
 * modal inside the dialog's own event loop and hands it the oldest queued reply, so a blocking
 * command can finish unattended. The queue and the last answered window are shared state; the
 * check after a command relies on the queue being empty by then.
 */
#include "BenchKit.h"

#include "Forms.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <deque>

namespace {

std::deque<std::function<bool(QWidget *)>> &Answers()
{
    static std::deque<std::function<bool(QWidget *)>> answers;
    return answers;
}

// The last modal handled, compared by address only, so that a dialog still closing does not use up
// the reply meant for the next one.
QWidget *Answered = nullptr;

void Poll()
{
    // An empty queue ends the polling; the next AnswerNextModal starts it again.
    if (Answers().empty())
        return;
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal != Answered && modal->isVisible()) {
        Answered = modal;
        std::function<bool(QWidget *)> answer = std::move(Answers().front());
        Answers().pop_front();
        if (!answer(modal))
            BenchFailed(QStringLiteral("an unexpected window opened: ") + modal->objectName());
    }
    QTimer::singleShot(0, Poll);
}

} // namespace

void BenchFailed(const QString &why)
{
    std::fprintf(stderr, "ovolan-bench: %s\n", qPrintable(why));
    std::exit(1);
}

void AddKeys(TKeyCollection &keys, int count, int leftOffset, int topOffset)
{
    for (int i = 0; i < count; ++i) {
        auto *key = new TKey(ktNormal);
        // Key 125 lands in column 5 of row 2, at 40 and 16 plus the offsets.
        key->SetLeft(leftOffset + i % 60 * 8);
        key->SetTop(topOffset + i / 60 * 8);
        key->SetKeyCaption(klNormal, QString::number(i % 100));
        key->Font.SetName(QStringLiteral("MS Sans Serif"));
        key->Font.SetHeight(-11);
        keys.AddKey(key);
    }
}

void AddSmallKeys(TKeyCollection &keys, int count)
{
    constexpr int Size = 4;
    for (int i = 0; i < count; ++i) {
        auto *key = new TKey(ktNormal);
        key->SetWidth(Size);
        key->SetHeight(Size);
        key->SetLeft(8 + i % 120 * Size);
        key->SetTop(8 + i / 120 * Size);
        key->SetKeyCaption(klNormal, QString::number(i % 100));
        key->Font.SetName(QStringLiteral("MS Sans Serif"));
        key->Font.SetHeight(-11);
        keys.AddKey(key);
    }
}

PaintCounter::PaintCounter(QWidget *watched) : FWatched(watched)
{
    watched->installEventFilter(this);
}

PaintCounter::~PaintCounter()
{
    FWatched->removeEventFilter(this);
}

bool PaintCounter::eventFilter(QObject *, QEvent *event)
{
    // Adds 1 for a paint event and 0 for others; returning false lets the event go on to the
    // widget.
    Count += event->type() == QEvent::Paint;
    return false;
}

int ShowAndPaint(QWidget *window, QWidget *watched)
{
    // Installed before show(), so that paints during showing count too.
    PaintCounter counter(watched);
    window->show();
    Settle();
    return counter.Count;
}

void Settle()
{
    QApplication::sendPostedEvents();
    QApplication::processEvents();
}

void AnswerNextModal(std::function<bool(QWidget *)> answer)
{
    const bool first = Answers().empty();
    Answers().push_back(std::move(answer));
    if (first) {
        // A modal already open when the first reply is queued is not the one awaited, so it is
        // marked as handled.
        Answered = QApplication::activeModalWidget();
        QTimer::singleShot(0, Poll);
    }
}

bool AnswerButton(QWidget *window, const QString &buttonName)
{
    auto *button = window->findChild<QAbstractButton *>(buttonName);
    if (!button)
        return false;
    button->click();
    return true;
}

bool AnswerFontDialog(QWidget *window, int pointSize)
{
    auto *dialog = qobject_cast<QFontDialog *>(window);
    auto *box = dialog ? dialog->findChild<QDialogButtonBox *>() : nullptr;
    if (!box)
        return false;
    QFont font = dialog->currentFont();
    font.setPointSize(pointSize);
    // Set before OK is clicked, so the dialog accepts the new size with its other font attributes
    // kept.
    dialog->setCurrentFont(font);
    box->button(QDialogButtonBox::Ok)->click();
    return true;
}

void CheckCommandRan(const char *what)
{
    // A leftover reply means that fewer dialogs opened than were queued for.
    if (!Answers().empty())
        BenchFailed(QStringLiteral("%1: a dialog it should have opened never came").arg(what));
    if (Application() && !Application()->GetLastExceptionMessage().isEmpty())
        BenchFailed(
            QStringLiteral("%1 failed: %2").arg(what, Application()->GetLastExceptionMessage()));
}

TChosenFileDialog::TChosenFileDialog(QWidget *owner, const QString &fileName) : TOpenDialog(owner)
{
    FileName = fileName;
}
