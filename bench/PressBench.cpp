/*
 * Measures what a key press costs on a keyboard shown in a window of its own. ShownKeyboard loads
 * the example layout, waits until it is on screen and plays real mouse presses on one key; the
 * benchmark times those in CPU seconds, and PressRepaintVsOneKey adds up the area they repaint.
 */
#include "PressBench.h"

#include "KeyModel.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QTest>

#include <ctime>
#include <memory>

namespace {

// A keyboard alone in its window, the way a program shows it below a field.
struct ShownKeyboard
{
    TOvolan Keyboard;
    TKey *Key = nullptr;

    explicit ShownKeyboard(QSize size)
    {
        Keyboard.GetKeys()->LoadFromFile(QStringLiteral(OVOLAN_EXAMPLES_DIR "/pc-keyboard.kly"));
        // Stops at the first key whose normal caption is "g"; Press relies on the layout having
        // one.
        for (int i = 0; i < Keyboard.GetKeys()->GetCount() && !Key; ++i)
            if (Keyboard.GetKeys()->GetItem(i)->GetKeyCaption(klNormal) == QLatin1String("g"))
                Key = Keyboard.GetKeys()->GetItem(i);
        Keyboard.resize(size);
        Keyboard.show();
        (void)QTest::qWaitForWindowExposed(&Keyboard);
        QCoreApplication::processEvents();
    }

    void Press()
    {
        const QPoint centre = Keyboard.KeyRect(Key).center().toPoint();
        QTest::mousePress(&Keyboard, Qt::LeftButton, {}, centre);
        // Lets the pressed key be painted before the release; otherwise Qt could merge both
        // updates into one paint.
        QCoreApplication::processEvents();
        QTest::mouseRelease(&Keyboard, Qt::LeftButton, {}, centre);
        QCoreApplication::processEvents();
    }
};

double CpuSeconds()
{
    // Counts the CPU time of all the process's threads, so time spent waiting is left out.
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void BM_PressCpu(benchmark::State &state)
{
    ShownKeyboard shown(state.range(0) == 1600 ? QSize(1600, 550) : QSize(600, 200));
    // The faces a first paint makes are kept: a press is measured as every press after it.
    shown.Press();
    constexpr int Presses = 50;
    for (auto _ : state) {
        const double start = CpuSeconds();
        for (int i = 0; i < Presses; ++i)
            shown.Press();
        // The mean of 50 presses, so the reported time is that of one press with its release.
        state.SetIterationTime((CpuSeconds() - start) / Presses);
    }
}

class PaintArea : public QObject
{
public:
    double Pixels = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            for (const QRect &r : static_cast<QPaintEvent *>(event)->region())
                Pixels += double(r.width()) * r.height();
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void RegisterPressBenchmarks()
{
    // Each width takes 9 repetitions of 5 iterations of 50 presses, 2250 timed presses, and
    // reports only their aggregates.
    for (int width : {600, 1600})
        benchmark::RegisterBenchmark("press/cpu", BM_PressCpu)
            ->Arg(width)
            ->Iterations(5)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(9)
            ->ReportAggregatesOnly(true);
}

double PressRepaintVsOneKey()
{
    ShownKeyboard shown(QSize(1600, 550));
    PaintArea area;
    // Installed once the window is up, so that the first full paint is not counted.
    shown.Keyboard.installEventFilter(&area);
    shown.Press();
    const QRectF key = shown.Keyboard.KeyRect(shown.Key);
    // For a key of 80 by 50, two paints of just its 4000 pixels give 8000 / 8000 = 1; two paints
    // of the whole 1600 by 550 window give 220.
    return area.Pixels / (2 * key.width() * key.height());
}
