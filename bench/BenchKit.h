#pragma once

// What the benchmarks share: keys to time, windows shown and painted, and answers for the
// dialogs a command opens, given at once so that no poll interval is timed.

#include "Dialogs.h"
#include "KeyModel.h"

#include <QString>
#include <QWidget>

#include <functional>

// `count` whole keys in rows of 60, captioned, as a large keyboard lays them out.
void AddKeys(TKeyCollection &keys, int count, int leftOffset = 0, int topOffset = 0);
// `count` small keys side by side in rows of 120 from the grid's corner: up to 10,080 keys all
// lie within the grid, so ten times the keys is ten times the picture.
void AddSmallKeys(TKeyCollection &keys, int count);

// Counts the paint events `watched` gets while it lives.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *watched);
    ~PaintCounter() override;
    int Count = 0;
    bool eventFilter(QObject *, QEvent *event) override;

private:
    QWidget *FWatched;
};

// Shows `window` and lets it paint; returns how many paint events `watched` got meanwhile.
int ShowAndPaint(QWidget *window, QWidget *watched);
// Lets posted work and pending repaints run.
void Settle();

// Answers the next modal window that opens with `answer`, which returns false when the window is
// not the one it expected; call before the command. Answers queue up.
void AnswerNextModal(std::function<bool(QWidget *)> answer);
bool AnswerButton(QWidget *window, const QString &buttonName);
bool AnswerFontDialog(QWidget *window, int pointSize);
// Stops the program when a modal went unanswered or a command reported an exception.
void CheckCommandRan(const char *what);

// An open dialog that has already been answered: the file a person picked.
class TChosenFileDialog : public TOpenDialog
{
    Q_OBJECT
public:
    TChosenFileDialog(QWidget *owner, const QString &fileName);
    bool Execute() override { return true; }
};

[[noreturn]] void BenchFailed(const QString &why);
