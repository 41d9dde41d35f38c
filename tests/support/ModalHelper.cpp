/*
 * Answers modal windows from timers, since the code that opens one blocks in its own event loop.
 * AnswerModal queues an answer and starts a chain of timers only if the queue was empty; Poll
 * gives the front answer to the next new window and then starts a chain for the one behind it. The
 * queue and the last answered window are shared by the whole program.
 */
#include "ModalHelper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QTest>
#include <QTimer>

#include <deque>

namespace {

struct PendingAnswer
{
    std::function<void(QWidget *)> answer;
    int timeoutMs;
};

std::deque<PendingAnswer> &Pending()
{
    static std::deque<PendingAnswer> pending;
    return pending;
}

QPointer<QWidget> &LastAnswered()
{
    static QPointer<QWidget> last;
    return last;
}

void Poll(QDeadlineTimer deadline, QPointer<QWidget> before)
{
    if (Pending().empty())
        return;
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal)
        modal = QApplication::activePopupWidget();
    // A window just answered may still be visible while it closes; without these comparisons it
    // would use up the answer meant for the next one.
    const bool fresh = modal && modal != before && modal != LastAnswered() && modal->isVisible();
    if (fresh) {
        PendingAnswer next = std::move(Pending().front());
        Pending().pop_front();
        LastAnswered() = modal;
        QPointer<QWidget> answered(modal);
        next.answer(modal);
        if (!Pending().empty()) {
            const int timeout = Pending().front().timeoutMs;
            QTimer::singleShot(10,
                               [timeout, answered] { Poll(QDeadlineTimer(timeout), answered); });
        }
        return;
    }
    if (deadline.hasExpired()) {
        qWarning("AnswerModal: no modal window appeared in time");
        // The answer stays queued, so AllModalsAnswered returns false, and AnswerModal starts no
        // new chain until ClearPendingModals empties the queue.
        return;
    }
    QTimer::singleShot(10, [deadline, before] { Poll(deadline, before); });
}

} // namespace

void AnswerModal(std::function<void(QWidget *)> answer, int timeoutMs)
{
    const bool first = Pending().empty();
    Pending().push_back({std::move(answer), timeoutMs});
    if (first) {
        // A modal window already open now is not the one awaited.
        QPointer<QWidget> before(QApplication::activeModalWidget());
        LastAnswered() = nullptr;
        QTimer::singleShot(0, [timeoutMs, before] { Poll(QDeadlineTimer(timeoutMs), before); });
    }
}

bool AllModalsAnswered()
{
    return Pending().empty();
}

void ClearPendingModals()
{
    Pending().clear();
}

void ClickButton(QWidget *window, const QString &name)
{
    auto *button = window->findChild<QAbstractButton *>(name);
    if (!button) {
        qWarning("ClickButton: no button %s in %s", qPrintable(name),
                 qPrintable(window->objectName()));
        return;
    }
    QTest::mouseClick(button, Qt::LeftButton);
}

void CloseFromTitleBar(QWidget *window)
{
    // The window manager asks the window to close with a close event, as close() does.
    window->close();
}
