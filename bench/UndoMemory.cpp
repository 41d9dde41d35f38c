/*
 * Measures the memory that undo steps add by running this same program again as a probe.
 * UndoMemoryRatio starts the child with a key count and a step count; ProbeUndoMemory there builds
 * the keys, opens the window, shifts and prints two KiB figures, which the parent divides. A fresh
 * process keeps earlier benchmarks' memory out of the figures.
 */
#include "UndoMemory.h"

#include "BenchKit.h"
#include "Forms.h"
#include "LayoutF.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int UndoKeys = 100000;
constexpr int UndoSteps = 200;

// A line of /proc/self/status, in KiB.
long StatusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        BenchFailed(QStringLiteral("cannot read /proc/self/status"));
    // `field` includes its colon: from "VmRSS:    1234 kB" the name is cut off, the rest trimmed,
    // and 1234 returned.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    BenchFailed(QStringLiteral("no %1 in /proc/self/status").arg(QLatin1String(field)));
}

// Starts the high-water mark afresh at what the process holds now.
void ResetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        BenchFailed(QStringLiteral("cannot reset the peak memory through /proc/self/clear_refs"));
}

} // namespace

int ProbeUndoMemory(int argc, char **argv)
{
    TApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    // argv[1] is the --probe-undo-memory switch itself.
    const int count = std::atoi(argv[2]);
    const int steps = std::atoi(argv[3]);
    TKeyCollection keys;
    // Read after the application exists and before the first key, so that the difference to
    // withKeys leaves out what Qt itself takes.
    const long empty = StatusKiB("VmRSS:");
    AddKeys(keys, count);
    const long withKeys = StatusKiB("VmRSS:");
    TLayoutForm form(nullptr, &keys);
    ShowAndPaint(&form, form.LayoutPanel);
    const std::int32_t left = keys.GetItem(0)->Left;
    // Has to follow the window's first paint, or the peak of opening it would count as the shifts'
    // memory.
    ResetPeak();
    const long before = StatusKiB("VmRSS:");
    // Right never meets an edge, so every one is a step.
    for (int i = 0; i < steps; ++i)
        form.ShiftRightAction->Execute();
    Settle();
    CheckCommandRan("shift right");
    // Each shift moves a key by 4 units, so 200 steps must add 800 to its Left.
    if (keys.GetItem(0)->Left != left + 4 * steps)
        BenchFailed(QStringLiteral("the shifts did not move the keys"));
    // The parent splits this line at the space. The second figure uses the peak, so memory freed
    // again before the end still counts.
    std::printf("%ld %ld\n", withKeys - empty, StatusKiB("VmHWM:") - before);
    return 0;
}

double UndoMemoryRatio()
{
    QProcess probe;
    probe.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--probe-undo-memory"), QString::number(UndoKeys),
                 QString::number(UndoSteps)});
    // Waits up to ten minutes; a probe that cannot start fails here too.
    if (!probe.waitForFinished(600000) || probe.exitCode() != 0)
        BenchFailed(QStringLiteral("the undo memory probe failed: ") +
                    QString::fromLocal8Bit(probe.readAllStandardError()));
    const QList<QByteArray> kib = probe.readAllStandardOutput().trimmed().split(' ');
    const double keys = kib.value(0).toDouble();
    const double added = kib.value(1).toDouble();
    std::fprintf(stderr, "  undo memory: keys %.0f KiB, %d shifts added %.0f KiB\n", keys,
                 UndoSteps, added);
    return added / keys;
}
