#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class TApplication;

// Answers modal windows as a person would: waits until a new modal window is active, then runs
// `answer` on it (typically clicking one of its buttons with QTest). Call it before the code that
// opens the window; answers queue up for windows that open one after another.
//
//     AnswerModal([](QWidget *box) { ClickButton(box, "YesButton"); });
//     form->ClearAllBtn->trigger();
void AnswerModal(std::function<void(QWidget *)> answer, int timeoutMs = 5000);

// Whether every queued answer was given; a test fails when a window it expected never came.
bool AllModalsAnswered();
void ClearPendingModals();

// Clicks the child button named `name` of `window` with the left mouse button.
void ClickButton(QWidget *window, const QString &name);
// Closes `window` from its title bar, as the window manager's close button does.
void CloseFromTitleBar(QWidget *window);

// Makes the TApplication every test of this program runs in; use in place of QTEST_MAIN.
#define OVOLAN_TEST_MAIN(TestClass)                                                                \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        TApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestClass tc;                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
