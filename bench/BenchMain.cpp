// ovolan-bench: the layout editor timed against the cheapest Qt way to do the same, in one run.
// Prints the median of repeated samples of each benchmark, then one line per ratio with its goal.
// The benchmarks one ratio compares run in a process of their own, one such group after another.
//
//     ovolan-bench                   every benchmark, the table and the ratios
//     ovolan-bench --probe-memory layout|floor N
//                                    (internal) opens one window over N keys, prints peak RSS
//     ovolan-bench --probe-drag-x N  (internal) drags a key under the xcb platform on the X server
//                                    of DISPLAY, prints the median step in microseconds
//     ovolan-bench --group-rounds --benchmark_filter=...
//                                    (internal) runs one group of benchmarks in rounds, writes
//                                    their samples to stdout
//
// The drag under X runs when OVOLAN_BENCH_DISPLAY names an X server (scripts/bench starts one).

#include "BenchKit.h"
#include "BenchRounds.h"
#include "DesignSurface.h"
#include "FloorDialog.h"
#include "FormFile.h"
#include "Forms.h"
#include "KlyCheck.h"
#include "KlyFormat.h"
#include "LayoutF.h"
#include "PackageManager.h"
#include "PressBench.h"
#include "UndoMemory.h"

#include <benchmark/benchmark.h>

#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

namespace {

using benchmark::State;

QTemporaryDir &Scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// A layout file of `count` keys, as AddKeys or AddSmallKeys lays them out, written once per size.
QString LayoutFile(int count, bool small = false)
{
    const QString path =
        Scratch().filePath(QStringLiteral("%1-%2.kly").arg(small ? "small" : "keys").arg(count));
    if (!QFile::exists(path)) {
        TKeyCollection keys;
        if (small)
            AddSmallKeys(keys, count);
        else
            AddKeys(keys, count);
        keys.SaveToFile(path);
    }
    return path;
}

// The small keys of LayoutFile(count, true), each with another caption: loaded over those, it
// replaces every key.
QString OtherSmallLayoutFile(int count)
{
    const QString path = Scratch().filePath(QStringLiteral("other-small-%1.kly").arg(count));
    if (!QFile::exists(path)) {
        TKeyCollection keys;
        AddSmallKeys(keys, count);
        for (int i = 0; i < count; ++i)
            keys.GetItem(i)->SetKeyCaption(klNormal, QString::number((i + 1) % 100));
        keys.SaveToFile(path);
    }
    return path;
}

// A timed section: one sample of manual time.
class Stopwatch
{
public:
    explicit Stopwatch(State &state) : FState(state) { FTimer.start(); }
    ~Stopwatch() { FState.SetIterationTime(double(FTimer.nsecsElapsed()) * 1e-9); }

private:
    State &FState;
    QElapsedTimer FTimer;
};

// Hands the memory the allocator holds free back to the system, so that a sample takes what it
// needs from there, as a process that has just started does (BM_Check does the same). Left to
// itself, the allocator held what the benchmarks before had freed, more or less of it by what ran
// just before: 100,000 keys added took 14 to 59 times as long as 10,000, round by round.
void FreshMemory()
{
    malloc_trim(0);
}

// open: make the window over N keys, show it, paint it once, close it.
void BM_OpenLayout(State &state)
{
    TKeyCollection keys;
    AddKeys(keys, int(state.range(0)));
    for (auto _ : state) {
        Stopwatch watch(state);
        TLayoutForm form(nullptr, &keys);
        if (ShowAndPaint(&form, form.LayoutPanel) == 0)
            BenchFailed(QStringLiteral("the layout window did not paint"));
        form.close();
    }
}

void BM_OpenFloor(State &state)
{
    TKeyCollection keys;
    AddKeys(keys, int(state.range(0)));
    for (auto _ : state) {
        Stopwatch watch(state);
        FloorDialog floor(keys);
        if (ShowAndPaint(&floor, floor.Panel()) == 0)
            BenchFailed(QStringLiteral("the floor did not paint"));
        floor.close();
    }
}

void BM_OpenPaintFloor(State &state)
{
    TKeyCollection keys;
    AddKeys(keys, int(state.range(0)));
    for (auto _ : state) {
        Stopwatch watch(state);
        PaintFloorDialog floor(keys);
        if (ShowAndPaint(&floor, floor.Panel()) == 0)
            BenchFailed(QStringLiteral("the paint floor did not paint"));
        floor.close();
    }
}

// drag: one step of a key following the pointer, with the repaint it causes.
void BM_DragStep(State &state)
{
    TKeyCollection keys;
    AddKeys(keys, int(state.range(0)), 0, 2);
    TLayoutForm form(nullptr, &keys);
    ShowAndPaint(&form, form.LayoutPanel);
    TKeyControl *button = keys.GetItem(0)->Control;
    const QPoint start = form.LayoutPanel->mapToGlobal(button->GetBoundsRect().center());
    QCursor::setPos(start);
    Settle();
    // Pressed through the window, as the platform delivers a real press: the button grabs the
    // mouse, and the moves that follow come from the cursor.
    QTest::mousePress(form.windowHandle(), Qt::LeftButton, {}, form.mapFromGlobal(start));
    int step = 0;
    for (auto _ : state) {
        // Back and forth over the same few grid cells, so the key stays inside the window.
        const QPoint to = start + QPoint(8 * (1 + step % 4), 8 * (step % 2));
        ++step;
        Stopwatch watch(state);
        QCursor::setPos(to);
        Settle();
    }
    if (keys.GetItem(0)->Left == 0 && keys.GetItem(0)->Top == 2)
        BenchFailed(QStringLiteral("the dragged key did not move"));
    QTest::mouseRelease(form.windowHandle(), Qt::LeftButton, {},
                        form.mapFromGlobal(QCursor::pos()));
}

// kly: a 10,000-key layout file loaded and saved, against QJsonDocument on the same bytes.
constexpr int KlyKeys = 10000;

void BM_KlyLoad(State &state)
{
    const QString path = LayoutFile(KlyKeys);
    TKeyCollection keys;
    for (auto _ : state)
        keys.LoadFromFile(path);
    if (keys.GetCount() != KlyKeys)
        BenchFailed(QStringLiteral("the layout did not load"));
}

void BM_JsonLoad(State &state)
{
    const QString path = LayoutFile(KlyKeys);
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            BenchFailed(QStringLiteral("cannot read ") + path);
        benchmark::DoNotOptimize(QJsonDocument::fromJson(file.readAll()));
    }
}

void BM_KlySave(State &state)
{
    TKeyCollection keys;
    keys.LoadFromFile(LayoutFile(KlyKeys));
    const QString path = Scratch().filePath(QStringLiteral("saved.kly"));
    for (auto _ : state)
        keys.SaveToFile(path);
}

void BM_JsonSave(State &state)
{
    QFile file(LayoutFile(KlyKeys));
    if (!file.open(QIODevice::ReadOnly))
        BenchFailed(QStringLiteral("cannot read the layout"));
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    const QString path = Scratch().filePath(QStringLiteral("saved.json"));
    for (auto _ : state) {
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) ||
            out.write(document.toJson(QJsonDocument::Indented)) < 0 || !out.commit())
            BenchFailed(QStringLiteral("cannot write ") + path);
    }
}

// scale: each layout-wide command on a window over N keys, with the repaint it causes. The
// window shows the whole grid and every key lies within it, so that nothing is clipped away and
// ten times the keys is ten times the work.
struct OpenWindow
{
    TKeyCollection Keys;
    std::unique_ptr<TLayoutForm> Form;
    int FontSize = 8; // the size Set Font gave last, so that each sample changes every key
};

// One window per size, kept for every command of that size; freed before the application is.
// Form reading over many components: each name is checked against those read before it, which
// must not cost a look at every one of them.
QByteArray FormOf(int components)
{
    QJsonArray list;
    for (int i = 1; i <= components; ++i)
        list.append(QJsonObject{{"class", "TOvolan"},
                                {"name", QStringLiteral("Ovolan%1").arg(i)},
                                {"left", 0},
                                {"top", 0},
                                {"width", 10},
                                {"height", 10}});
    return QJsonDocument(QJsonObject{{"format", "ovolan-form"},
                                     {"version", 1},
                                     {"form", QJsonObject{{"name", "Form1"}}},
                                     {"components", list}})
        .toJson();
}

// The design packages, loaded once for every benchmark that reads forms: a second load of the
// same package would take its classes off the palette again.
void LoadDesignPackages()
{
    static PackageManager packages;
    if (packages.Packages().isEmpty())
        packages.LoadPackages({DefaultPackageDirectory()}, {});
}

void BM_FormLoad(State &state)
{
    LoadDesignPackages();
    const QByteArray bytes = FormOf(int(state.range(0)));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<DesignSurface> form = FormFromJson(bytes, QStringLiteral("bench.json"));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (form->Components().size() != state.range(0))
            BenchFailed(QStringLiteral("the form did not read whole"));
    }
}

std::map<int, std::unique_ptr<OpenWindow>> &Windows()
{
    static std::map<int, std::unique_ptr<OpenWindow>> windows;
    return windows;
}

OpenWindow &WindowOver(int count)
{
    std::unique_ptr<OpenWindow> &window = Windows()[count];
    if (!window) {
        window = std::make_unique<OpenWindow>();
        AddSmallKeys(window->Keys, count);
        window->Form = std::make_unique<TLayoutForm>(nullptr, &window->Keys);
        TLayoutForm &form = *window->Form;
        form.resize(form.size() + QSize(2000, 1500) - form.LayoutPanel->size());
        ShowAndPaint(&form, form.LayoutPanel);
        if (form.LayoutPanel->width() < 2000 || form.LayoutPanel->height() < 1500)
            BenchFailed(QStringLiteral("the window does not show the whole grid"));
    }
    return *window;
}

// Runs `action`, then lets the window repaint.
void Run(TAction *action, const char *what)
{
    action->Execute();
    Settle();
    CheckCommandRan(what);
}

// Runs a command whose dialogs are answered by `answers`; returns the seconds from the moment its
// last dialog is answered to its repaint done. What its dialogs cost does not grow with the keys,
// and it varies by milliseconds from one sample to the next, more than a thousand keys cost.
//
// The panel repaints whole once a command has changed more than a few dozen keys, so on every
// window but the empty one the sample holds one full repaint; the empty window is repainted whole
// too, so that taking it off leaves what the keys cost and nothing else.
double RunAnswered(OpenWindow &w, TAction *action, const char *what,
                   std::vector<std::function<bool(QWidget *)>> answers)
{
    QElapsedTimer timer;
    timer.start();
    for (size_t i = 0; i < answers.size(); ++i)
        AnswerNextModal([&timer, last = i + 1 == answers.size(),
                         answer = std::move(answers[i])](QWidget *window) {
            if (last)
                timer.start();
            return answer(window);
        });
    PaintCounter painted(w.Form->LayoutPanel);
    action->Execute();
    w.Form->LayoutPanel->update();
    Settle();
    const double seconds = double(timer.nsecsElapsed()) * 1e-9;
    if (painted.Count == 0)
        BenchFailed(QStringLiteral("%1: the window did not repaint").arg(what));
    CheckCommandRan(what);
    return seconds;
}

// The seconds a full repaint of the window takes as it is now.
double RepaintWhole(OpenWindow &w)
{
    QElapsedTimer timer;
    timer.start();
    w.Form->LayoutPanel->update();
    Settle();
    return double(timer.nsecsElapsed()) * 1e-9;
}

// The shifts that are refused at the edge are preceded, untimed, by one the other way.
void BM_Shift(State &state, const char *name)
{
    OpenWindow &w = WindowOver(int(state.range(0)));
    TLayoutForm &form = *w.Form;
    const std::map<std::string, std::pair<TAction *, TAction *>> shifts = {
        {"up", {form.ShiftUpAction, form.ShiftDownAction}},
        {"down", {form.ShiftDownAction, form.ShiftUpAction}},
        {"left", {form.ShiftLeftAction, form.ShiftRightAction}},
        {"right", {form.ShiftRightAction, form.ShiftLeftAction}},
    };
    const auto [shift, back] = shifts.at(name);
    for (auto _ : state) {
        Run(back, name);
        auto place = [&w] {
            return w.Keys.GetCount() ? w.Keys.GetItem(0)->Left + w.Keys.GetItem(0)->Top : 0;
        };
        const std::int32_t before = place();
        {
            Stopwatch watch(state);
            Run(shift, name);
        }
        if (w.Keys.GetCount() && place() == before)
            BenchFailed(QStringLiteral("shift %1 moved nothing").arg(name));
    }
}

void BM_SetFont(State &state)
{
    OpenWindow &w = WindowOver(int(state.range(0)));
    auto height = [&w] { return w.Keys.GetCount() ? w.Keys.GetItem(0)->Font.GetHeight() : 0; };
    for (auto _ : state) {
        const int size = w.FontSize = w.FontSize == 8 ? 10 : 8;
        const int before = height();
        state.SetIterationTime(RunAnswered(
            w, w.Form->SetFontAction, "set font",
            {[](QWidget *box) { return AnswerButton(box, QStringLiteral("YesButton")); },
             [size](QWidget *dialog) { return AnswerFontDialog(dialog, size); }}));
        if (w.Keys.GetCount() && height() == before)
            BenchFailed(QStringLiteral("set font left the keys' font as it was"));
    }
}

// Load, clear all and deleting key by key all need the window to hold N keys first: it loads
// them, untimed, from a file.
void LoadInto(OpenWindow &w, int count, const QString &file)
{
    delete w.Form->OpenDialog;
    w.Form->OpenDialog = new TChosenFileDialog(w.Form.get(), file);
    Run(w.Form->LoadLayoutAction, "load");
    if (w.Keys.GetCount() != count)
        BenchFailed(QStringLiteral("the layout did not load"));
}

void LoadInto(OpenWindow &w, int count)
{
    LoadInto(w, count, LayoutFile(count, true));
}

// A person loads a layout other than the one shown, so every key is replaced: each sample loads
// the other file over LayoutFile's keys, and is undone untimed, so that every sample finds the
// window and its undo steps as the first one did. With no keys nothing is replaced: that sample is
// what a load costs besides its keys.
void BM_Load(State &state)
{
    const int count = int(state.range(0));
    OpenWindow &w = WindowOver(count);
    LoadInto(w, count);
    const QString other = OtherSmallLayoutFile(count);
    auto firstCaption = [&w] {
        return w.Keys.GetCount() ? w.Keys.GetItem(0)->GetKeyCaption(klNormal) : QString();
    };
    const QString shown = firstCaption();
    for (auto _ : state) {
        {
            Stopwatch watch(state);
            LoadInto(w, count, other);
        }
        if (count == 0)
            continue;
        if (firstCaption() == shown)
            BenchFailed(QStringLiteral("the other layout replaced no key"));
        QTest::keyClick(w.Form.get(), Qt::Key_Z, Qt::ControlModifier);
        Settle();
        if (firstCaption() != shown)
            BenchFailed(QStringLiteral("undo did not bring the layout back"));
    }
}

void BM_ClearAll(State &state)
{
    const int count = int(state.range(0));
    OpenWindow &w = WindowOver(count);
    for (auto _ : state) {
        LoadInto(w, count);
        const double clear = RunAnswered(w, w.Form->ClearAllBtn, "clear all", {[](QWidget *box) {
                                             return AnswerButton(box, QStringLiteral("YesButton"));
                                         }});
        // The empty grid it leaves costs the same to paint at any number of keys, and several
        // times what clearing a thousand keys does: its cost in this very sample is taken off
        // here, as the empty window's figure taken off later was itself mostly noise.
        state.SetIterationTime(std::max(clear - RepaintWhole(w), 0.0));
        if (w.Keys.GetCount() != 0)
            BenchFailed(QStringLiteral("clear all left keys"));
    }
    LoadInto(w, count);
}

void BM_DeleteEach(State &state)
{
    const int count = int(state.range(0));
    OpenWindow &w = WindowOver(count);
    for (auto _ : state) {
        LoadInto(w, count);
        Stopwatch watch(state);
        // As from the key's pop-up menu, first key first, each delete repainted before the next.
        while (w.Keys.GetCount() > 0) {
            w.Form->PopupMenu->SetPopupComponent(w.Keys.GetItem(0)->Control);
            w.Form->DeleteKey1->Click();
            Settle();
        }
        CheckCommandRan("delete key");
    }
    LoadInto(w, count);
}

// check: kly check's rules over N keys laid out as `shape` says: rows of 60 as a large keyboard,
// one column (every key beside every other in x), or piles of 100 keys on one place each.
enum CheckShape
{
    Rows,
    Column,
    Piles
};

void BM_Check(State &state, CheckShape shape)
{
    const int count = int(state.range(0));
    TKeyCollection keys;
    for (int i = 0; i < count; ++i) {
        auto *key = new TKey(ktNormal);
        const int place = shape == Piles ? i / 100 : i;
        key->SetLeft(shape == Column ? 0 : (place % 60) * 8);
        key->SetTop(shape == Column ? place * 8 : (place / 60) * 8);
        key->SetKeyValue(klNormal, QStringLiteral("k"));
        keys.AddKey(key);
    }
    for (auto _ : state) {
        // Each sample gets its memory from the system, as a `kly check` process does. Without
        // this the samples of 10,000 keys ran in memory that earlier benchmarks and samples had
        // left free, while those of 100,000 keys, needing more, got theirs from the system
        // page by page: a ratio of the allocator's state, 14 to 18 where the check's is 10 to 12.
        malloc_trim(0);
        Stopwatch watch(state);
        benchmark::DoNotOptimize(CheckLayout(keys, {}));
    }
}

// keys/add: a collection filled key by key, as a reader or a run of New Key does.
void BM_AddKeys(State &state)
{
    for (auto _ : state) {
        TKeyCollection keys;
        FreshMemory();
        Stopwatch watch(state);
        for (int i = 0; i < int(state.range(0)); ++i)
            keys.AddKey(new TKey(ktNormal));
    }
}

// panel/children: N buttons placed on a panel one by one. Freeing them is not timed: Qt takes
// each child out of its parent's list of children by a search, which no layer above can avoid.
void BM_PanelChildren(State &state)
{
    for (auto _ : state) {
        TPanel panel;
        FreshMemory();
        Stopwatch watch(state);
        for (int i = 0; i < int(state.range(0)); ++i)
            new TSpeedButton(&panel);
    }
}

// start: a real process from its start to its first painted window, then gone.
void RunProcess(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        BenchFailed(QStringLiteral("%1 failed: %2")
                        .arg(program, QString::fromLocal8Bit(process.readAllStandardError())));
}

void BM_StartDesigner(State &state)
{
    const QString program = QCoreApplication::applicationDirPath() + "/ovolan-designer";
    const QString shot = Scratch().filePath(QStringLiteral("designer.png"));
    for (auto _ : state) {
        Stopwatch watch(state);
        RunProcess(program, {QStringLiteral("--screenshot"), shot});
    }
}

void BM_StartBare(State &state)
{
    const QString program = QCoreApplication::applicationDirPath() + "/ovolan-bench-bare";
    const QString shot = Scratch().filePath(QStringLiteral("bare.png"));
    for (auto _ : state) {
        Stopwatch watch(state);
        RunProcess(program, {shot});
    }
}

// Designer: pasting and undo over large forms.

// `count` keyboards without keys, 8 pixels square, on a diagonal 4 pixels a step.
QByteArray DiagonalForm(int count, const QString &prefix)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(QJsonObject{{"class", "TOvolan"},
                                {"name", prefix + QString::number(i + 1)},
                                {"left", i * 4},
                                {"top", i * 4},
                                {"width", 8},
                                {"height", 8},
                                {"properties", QJsonObject{{"Keys", QJsonArray()}}}});
    return QJsonDocument(QJsonObject{{"format", "ovolan-form"},
                                     {"version", 1},
                                     {"form", QJsonObject{{"name", "Form1"}}},
                                     {"components", list}})
        .toJson(QJsonDocument::Compact);
}

// Pastes N components, a copy of the diagonal, onto a form of 4N/5 on it: each pasted component
// would hide one of the form's until the paste moves half the diagonal's length off.
void BM_PasteOverDiagonal(State &state)
{
    LoadDesignPackages();
    const int count = int(state.range(0));
    const QByteArray form = DiagonalForm(count * 4 / 5, QStringLiteral("Ovolan"));
    const QByteArray pasted = DiagonalForm(count * 4 / 5, QStringLiteral("Pasted"));
    QJsonObject clipboard = QJsonDocument::fromJson(pasted).object();
    // The rest of the paste repeats the diagonal under fresh names.
    QJsonArray components = clipboard.value("components").toArray();
    const qsizetype first = components.size();
    for (int i = int(first); i < count; ++i) {
        QJsonObject copy = components.at(i % first).toObject();
        copy.insert("name", QStringLiteral("More%1").arg(i));
        components.append(copy);
    }
    clipboard.insert("components", components);
    const QByteArray json = QJsonDocument(clipboard).toJson(QJsonDocument::Compact);
    for (auto _ : state) {
        std::unique_ptr<DesignSurface> surface = FormFromJson(form, QStringLiteral("bench.json"));
        // A person pastes onto a form on the screen, painted by the designer's event loop since
        // it was read: widgets shown there are painted and told to tools, which a hidden form
        // skips, and a form never painted has every one of its components waiting for it. Pasted
        // from the Edit menu, the mouse is not over the form.
        surface->move(QCursor::pos() + QPoint(1, 1));
        if (ShowAndPaint(surface.get(), surface.get()) == 0)
            BenchFailed(QStringLiteral("the form was not painted before the paste"));
        QList<QWidget *> made;
        {
            Stopwatch watch(state);
            made = surface->Paste(json);
        }
        if (made.size() != count || made.first()->pos() == QPoint(0, 0))
            BenchFailed(QStringLiteral("the paste did not place every component off the form's"));
    }
}

// A form of a keyboard of N keys and a small keyboard beside it, the small one selected.
std::unique_ptr<DesignSurface> FormBesideKeys(int keyCount)
{
    const TComponentClass *keyboardClass =
        TDesignRegistry::Instance().FindClass(QStringLiteral("TOvolan"));
    if (!keyboardClass)
        BenchFailed(QStringLiteral("no TOvolan registered"));
    auto form = std::make_unique<DesignSurface>();
    QWidget *keyboard = form->CreateComponent(*keyboardClass, QPoint(0, 0));
    // Built aside and handed over whole: the keyboard looks its keys over at every change.
    TKeyCollection built;
    AddKeys(built, keyCount);
    keyboard->property("Keys").value<TKeyCollection *>()->ReplaceKeys(built.TakeAllKeys());
    QWidget *small = form->CreateComponent(*keyboardClass, QPoint(0, 400));
    small->property("Keys").value<TKeyCollection *>()->DeleteAllKeys();
    form->ResetHistory();
    form->Select({small});
    return form;
}

// One step of the form's history beside a keyboard of N keys: a small component moved, the move
// undone and done again.
void BM_FormUndoStep(State &state)
{
    LoadDesignPackages();
    const std::unique_ptr<DesignSurface> form = FormBesideKeys(int(state.range(0)));
    QWidget *small = form->Selection().constFirst();
    const QPoint start = small->pos();
    for (auto _ : state) {
        {
            Stopwatch watch(state);
            form->MoveSelection(QPoint(DesignSurface::GridSize, 0));
            form->UndoStack()->undo();
            form->UndoStack()->redo();
        }
        if (small->pos() == start)
            BenchFailed(QStringLiteral("the move was not done again"));
    }
    if (form->UndoStack()->count() != int(state.iterations()))
        BenchFailed(QStringLiteral("a move was not one step"));
}

// The memory a process's pages take now (trimmed first), and the most they took since the
// mark was last reset, in KiB.
long ResidentKiB(const char *field)
{
    malloc_trim(0);
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        BenchFailed(QStringLiteral("no /proc/self/status"));
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').first().toLong();
    BenchFailed(QStringLiteral("no %1 in /proc/self/status").arg(QLatin1String(field)));
    return 0;
}

// Moves a small component `moves` times beside a keyboard of `keys` keys; prints the memory of
// the form and the most the moves added to it, in KiB.
int ProbeFormUndo(int argc, char **argv)
{
    TApplication app(argc, argv);
    LoadDesignPackages();
    const long bare = ResidentKiB("VmRSS:");
    const std::unique_ptr<DesignSurface> form = FormBesideKeys(std::atoi(argv[2]));
    const long withForm = ResidentKiB("VmRSS:");
    // Resets the high-water mark to what the process holds now.
    QFile marks(QStringLiteral("/proc/self/clear_refs"));
    if (!marks.open(QIODevice::WriteOnly) || marks.write("5") != 1)
        BenchFailed(QStringLiteral("the peak of memory cannot be reset"));
    marks.close();
    for (int i = 0, moves = std::atoi(argv[3]); i < moves; ++i)
        form->MoveSelection(QPoint(DesignSurface::GridSize, 0));
    const long peak = ResidentKiB("VmHWM:");
    std::printf("%ld %ld\n", withForm - bare, peak - withForm);
    return 0;
}

// The memory of a form with a keyboard of 100,000 keys, and the most that 60 moves of another
// component added to it, in KiB.
std::pair<long, long> FormUndoMemory()
{
    QProcess probe;
    probe.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--probe-form-undo"), QStringLiteral("100000"), QStringLiteral("60")});
    if (!probe.waitForFinished(600000) || probe.exitCode() != 0)
        BenchFailed(QStringLiteral("the form undo probe failed: ") +
                    QString::fromLocal8Bit(probe.readAllStandardError()));
    const QList<QByteArray> numbers = probe.readAllStandardOutput().trimmed().split(' ');
    std::fprintf(stderr, "  form/undo_memory done\n");
    return {numbers.value(0).toLong(), numbers.value(1).toLong()};
}

// Samples a benchmark gets in each round (BenchRounds.h).
constexpr int Samples = 1;

void Register()
{
    auto common = [](benchmark::internal::Benchmark *b) {
        b->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(Samples);
    };
    // Those that take as many iterations as fill their time take a short time a sample, so that a
    // round holds several samples of each, taken in turn (BenchRounds.h).
    constexpr double SampleSeconds = 0.05;
    for (int n : {0, 104, 1000, 10000}) {
        common(benchmark::RegisterBenchmark("open/layout", BM_OpenLayout)
                   ->Arg(n)
                   ->MinTime(SampleSeconds));
        common(benchmark::RegisterBenchmark("open/paintfloor", BM_OpenPaintFloor)
                   ->Arg(n)
                   ->MinTime(SampleSeconds));
        // Ten thousand tool buttons take seconds per sample, and no ratio asks for them.
        if (n < 10000)
            common(benchmark::RegisterBenchmark("open/floor", BM_OpenFloor)
                       ->Arg(n)
                       ->MinTime(SampleSeconds));
    }
    for (int n : {1, 1000})
        common(benchmark::RegisterBenchmark("drag/step", BM_DragStep)
                   ->Arg(n)
                   ->Unit(benchmark::kMicrosecond)
                   ->MinTime(SampleSeconds));
    for (auto [name, fn] : {std::pair{"kly/load", BM_KlyLoad},
                            {"kly/json_load", BM_JsonLoad},
                            {"kly/save", BM_KlySave},
                            {"kly/json_save", BM_JsonSave}})
        benchmark::RegisterBenchmark(name, fn)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(Samples)
            ->MinTime(SampleSeconds);
    // The large windows cost seconds to set up: a fixed, smaller number of samples.
    for (int n : {0, 1000, 10000}) {
        const int iterations = n == 10000 ? 1 : 3;
        for (const char *name : {"up", "down", "left", "right"})
            common(benchmark::RegisterBenchmark((std::string("scale/shift_") + name).c_str(),
                                                BM_Shift, name)
                       ->Arg(n)
                       ->Iterations(iterations * 3));
        // Below 10,000 keys these two cost a few milliseconds beyond their dialogs, which
        // vary by as much: more samples there.
        const int repaintIterations = n == 10000 ? 1 : 9;
        common(benchmark::RegisterBenchmark("scale/set_font", BM_SetFont)
                   ->Arg(n)
                   ->Iterations(repaintIterations));
        // What clear all costs beyond its empty grid is a millisecond at 1,000 keys, and the
        // empty grid's cost taken off varies by half of that: many samples below 10,000.
        common(benchmark::RegisterBenchmark("scale/clear_all", BM_ClearAll)
                   ->Arg(n)
                   ->Iterations(n == 10000 ? 3 : 30));
        // A load of 1,000 keys varies by a few milliseconds from one sample to the next, a good
        // part of what it costs beyond an empty file: many samples there.
        common(benchmark::RegisterBenchmark("scale/load", BM_Load)
                   ->Arg(n)
                   ->Iterations(n == 10000 ? 3 : 15));
        common(benchmark::RegisterBenchmark("scale/delete_each", BM_DeleteEach)
                   ->Arg(n)
                   ->Iterations(1));
    }
    for (int n : {1000, 10000})
        common(benchmark::RegisterBenchmark("form/load", BM_FormLoad)->Arg(n)->Iterations(1));
    for (int n : {10000, 100000}) {
        for (auto [name, shape] :
             {std::pair{"check/rows", Rows}, {"check/column", Column}, {"check/piles", Piles}})
            common(benchmark::RegisterBenchmark(name, BM_Check, shape)->Arg(n)->Iterations(1));
        common(benchmark::RegisterBenchmark("keys/add", BM_AddKeys)->Arg(n)->Iterations(5));
        common(benchmark::RegisterBenchmark("panel/children", BM_PanelChildren)
                   ->Arg(n)
                   ->Iterations(1));
    }
    for (int n : {500, 5000})
        common(benchmark::RegisterBenchmark("paste/diagonal", BM_PasteOverDiagonal)
                   ->Arg(n)
                   ->Iterations(1));
    for (int n : {100, 100000})
        common(
            benchmark::RegisterBenchmark("form_undo/step", BM_FormUndoStep)->Arg(n)->Iterations(5));
    common(benchmark::RegisterBenchmark("start/designer", BM_StartDesigner)->Iterations(1));
    common(benchmark::RegisterBenchmark("start/bare", BM_StartBare)->Iterations(1));
}

// Peak resident memory of a process that opened one window over `count` keys, in KiB.
long PeakMemory(const QString &kind, int count)
{
    QProcess probe;
    probe.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--probe-memory"), kind, QString::number(count)});
    if (!probe.waitForFinished(120000) || probe.exitCode() != 0)
        BenchFailed(QStringLiteral("the memory probe failed: ") +
                    QString::fromLocal8Bit(probe.readAllStandardError()));
    return probe.readAllStandardOutput().trimmed().toLong();
}

long MedianPeakMemory(const QString &kind, int count)
{
    std::vector<long> samples;
    for (int i = 0; i < 3; ++i)
        samples.push_back(PeakMemory(kind, count));
    std::sort(samples.begin(), samples.end());
    return samples[1];
}

// One step of the drag under X: from warping the pointer to the key's new place painted.
constexpr int DragSteps = 1000;

int ProbeDragX(int argc, char **argv)
{
    TApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty())
        BenchFailed(QStringLiteral("the drag under X needs xdotool"));
    auto button = [&xdotool](const char *what) {
        QProcess process;
        process.start(xdotool, {QString::fromLatin1(what), QStringLiteral("1")});
        if (!process.waitForFinished(10000) || process.exitCode() != 0)
            BenchFailed(QStringLiteral("xdotool %1 failed: %2")
                            .arg(what, QString::fromLocal8Bit(process.readAllStandardError())));
    };
    TKeyCollection keys;
    AddKeys(keys, std::atoi(argv[2]), 0, 2);
    TLayoutForm form(nullptr, &keys);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        BenchFailed(QStringLiteral("the layout window never showed on the X server"));
    Settle();
    TKey *key = keys.GetItem(0);
    const QPoint start = form.LayoutPanel->mapToGlobal(
        QPoint(key->Left + key->Width / 2, key->Top + key->Height / 2) * PixelsPerUnit);
    QCursor::setPos(start);
    QTest::qWait(50);
    // A real press: the server grabs the pointer for the window, and every warp that follows
    // reaches the key as a move of the pressed button.
    button("mousedown");
    QTest::qWait(50);
    std::vector<double> steps;
    for (int step = 0; step < DragSteps + 50; ++step) {
        // Back and forth over the same few grid cells, so the key stays inside the window.
        const QPoint to = start + QPoint(8 * (1 + step % 4), 8 * (step % 2));
        const QPoint before(key->Left, key->Top);
        QElapsedTimer timer;
        timer.start();
        QCursor::setPos(to);
        while (QPoint(key->Left, key->Top) == before) {
            QCoreApplication::processEvents();
            if (timer.elapsed() > 5000)
                BenchFailed(QStringLiteral("the key did not follow the pointer under X"));
        }
        Settle();
        // The first steps start the drag and warm the caches.
        if (step >= 50)
            steps.push_back(double(timer.nsecsElapsed()) * 1e-3);
    }
    button("mouseup");
    QTest::qWait(50);
    std::sort(steps.begin(), steps.end());
    std::printf("%.3f\n", steps[steps.size() / 2]);
    return 0;
}

// The median step of the drag under X over `count` keys, in seconds; NaN without an X server.
double DragStepX(int count)
{
    const QString display = qEnvironmentVariable("OVOLAN_BENCH_DISPLAY");
    if (display.isEmpty())
        return std::nan("");
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), display);
    probe.setProcessEnvironment(env);
    probe.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--probe-drag-x"), QString::number(count)});
    if (!probe.waitForFinished(600000) || probe.exitCode() != 0)
        BenchFailed(QStringLiteral("the drag under X failed: ") +
                    QString::fromLocal8Bit(probe.readAllStandardError()));
    std::fprintf(stderr, "  drag/step_x/%d done\n", count);
    return probe.readAllStandardOutput().trimmed().toDouble() * 1e-6;
}

int ProbeMemory(int argc, char **argv)
{
    TApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    const QString kind = QString::fromLocal8Bit(argv[2]);
    TKeyCollection keys;
    AddKeys(keys, std::atoi(argv[3]));
    std::unique_ptr<QWidget> window;
    QWidget *panel;
    if (kind == QLatin1String("layout")) {
        auto *form = new TLayoutForm(nullptr, &keys);
        panel = form->LayoutPanel;
        window.reset(form);
    } else {
        // The floor's model is one layout window, made and gone before the floor.
        {
            TKeyCollection none;
            TLayoutForm model(nullptr, &none);
            FloorDialog::TakeModel(model);
        }
        auto *floor = new FloorDialog(keys);
        panel = floor->Panel();
        window.reset(floor);
    }
    ShowAndPaint(window.get(), panel);
    // The high-water mark of this process's own memory: getrusage's maxrss would carry over the
    // parent's from before the exec.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            std::printf("%ld\n", line.mid(6).trimmed().split(' ').first().toLong());
    return 0;
}

// Peak memory of one layout window and of its floor, with no keys and with MemoryKeys, in KiB.
constexpr int MemoryKeys = 10000;
struct TMemory
{
    // Zero and NaN when not measured.
    long LayoutNone = 0, LayoutMany = 0;
    double LayoutPerKey = std::nan(""), FloorPerKey = std::nan("");
    double Undo = std::nan("");             // UndoMemoryRatio()
    long FormMemory = 0, FormUndoAdded = 0; // FormUndoMemory()
    // PressRepaintVsOneKey(), measured once when the press benchmarks ran; NaN otherwise.
    double PressRepaint = std::nan("");
};

TMemory MeasureMemory()
{
    TMemory memory;
    memory.LayoutNone = MedianPeakMemory(QStringLiteral("layout"), 0);
    memory.LayoutMany = MedianPeakMemory(QStringLiteral("layout"), MemoryKeys);
    const long floorNone = MedianPeakMemory(QStringLiteral("floor"), 0);
    const long floorMany = MedianPeakMemory(QStringLiteral("floor"), MemoryKeys);
    memory.LayoutPerKey = (memory.LayoutMany - memory.LayoutNone) / double(MemoryKeys);
    memory.FloorPerKey = (floorMany - floorNone) / double(MemoryKeys);
    memory.Undo = UndoMemoryRatio();
    std::tie(memory.FormMemory, memory.FormUndoAdded) = FormUndoMemory();
    return memory;
}

// Every ratio with its goal, from the benchmarks' medians.
void Ratios(const TSeconds &s, const TRatioSink &ratio, const TMemory &memory)
{
    ratio("open_104_vs_floor", s("open/layout/104") / s("open/floor/104"), 1);
    ratio("open_1000_vs_floor", s("open/layout/1000") / s("open/floor/1000"), 1);
    for (const char *n : {"104", "1000", "10000"})
        ratio((std::string("open_") + n + "_vs_paintfloor").c_str(),
              s(std::string("open/layout/") + n) / s(std::string("open/paintfloor/") + n), 1.5);
    ratio("drag_1000_vs_1", s("drag/step/1000") / s("drag/step/1"), 1.5);
    ratio("drag_1000_vs_1_xcb", s("drag/step_x/1000") / s("drag/step_x/1"), 1.5);
    ratio("drag_10000_vs_1_xcb", s("drag/step_x/10000") / s("drag/step_x/1"), 1.5);
    ratio("kly_load_vs_json", s("kly/load") / s("kly/json_load"), 1.5);
    ratio("kly_save_vs_json", s("kly/save") / s("kly/json_save"), 0.5);
    // What a command costs beyond its dialogs: the same command on no keys is taken off first.
    for (const char *command : {"shift_up", "shift_down", "shift_left", "shift_right", "set_font",
                                "clear_all", "load", "delete_each"}) {
        const std::string base = std::string("scale/") + command + "/";
        const double none = s(base + "0");
        ratio((std::string("scale_") + command + "_10x").c_str(),
              (s(base + "10000") - none) / std::max(s(base + "1000") - none, 1e-9), 11);
    }
    ratio("memory_per_key_vs_floor", memory.LayoutPerKey / memory.FloorPerKey, 0.5);
    ratio("undo_memory_200_shifts_vs_keys", memory.Undo, 3);
    ratio("form_load_10x", s("form/load/10000") / s("form/load/1000"), 12);
    ratio("scale_paste_10x", s("paste/diagonal/5000") / s("paste/diagonal/500"), 11);
    ratio("form_undo_step_100k_vs_small", s("form_undo/step/100000") / s("form_undo/step/100"), 2);
    ratio("form_undo_memory_60_moves_vs_form",
          double(memory.FormUndoAdded) / double(memory.FormMemory), 3);
    ratio("start_vs_bare", s("start/designer") / s("start/bare"), 1.5);
    ratio("press_repaint_vs_one_key", memory.PressRepaint, 2);
    ratio("press_cpu_1600", s("press/cpu/1600") / s("press/cpu/600"), 1.5);
    // Ten times the keys cost about ten times the time, not a hundred; and a whole check of
    // 100,000 keys takes about a second.
    for (const char *name :
         {"check/rows", "check/column", "check/piles", "keys/add", "panel/children"}) {
        const std::string base = name;
        std::string label = "scale_" + base + "_10x";
        std::replace(label.begin(), label.end(), '/', '_');
        ratio(label.c_str(), s(base + "/100000") / s(base + "/10000"), 12);
    }
    for (const char *name : {"check/rows", "check/column", "check/piles"}) {
        std::string label = std::string(name) + "_100000_seconds";
        std::replace(label.begin(), label.end(), '/', '_');
        ratio(label.c_str(), s(std::string(name) + "/100000"), 1.5);
    }
}

// The offscreen platform notes each window it cannot raise or pass its size hints to: tens of
// thousands of lines a run, in which what mattered was lost.
void QuietPlatform()
{
    static const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (!message.startsWith(QLatin1String("This plugin does not support")))
                previous(type, context, message);
        });
}

// Whether Google Benchmark's --benchmark_filter takes a benchmark of `name`.
bool FilterTakes(const std::string &filter, const std::string &name)
{
    if (filter.empty() || filter == "all")
        return true;
    const bool negative = filter[0] == '-';
    try {
        return std::regex_search(name, std::regex(filter.substr(negative ? 1 : 0))) != negative;
    } catch (const std::regex_error &) {
        BenchFailed(QStringLiteral("the filter is no regular expression: ") +
                    QString::fromStdString(filter));
    }
}

// The names Google Benchmark runs the benchmarks that `arguments` select by, from a process
// that only lists them.
std::vector<std::string> ListBenchmarks(const QStringList &arguments)
{
    QProcess lister;
    lister.start(QCoreApplication::applicationFilePath(),
                 QStringList{QStringLiteral("--benchmark_list_tests=true")} + arguments);
    if (!lister.waitForFinished(60000) || lister.exitCode() != 0)
        BenchFailed(QStringLiteral("the benchmarks could not be listed: ") +
                    QString::fromLocal8Bit(lister.readAllStandardError()));
    std::vector<std::string> names;
    for (const QByteArray &line : lister.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            names.push_back(line.trimmed().toStdString());
    return names;
}

// Runs the benchmarks `filter` selects in rounds in a new process (main's --group-rounds), the
// other options of `arguments` passed on; returns the samples it wrote.
std::string RunGroupProcess(const QStringList &arguments, const std::string &filter)
{
    QStringList options{QStringLiteral("--group-rounds")};
    for (const QString &argument : arguments)
        if (!argument.startsWith(QLatin1String("--benchmark_filter=")))
            options << argument;
    options << QStringLiteral("--benchmark_filter=") + QString::fromStdString(filter);
    QProcess group;
    group.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    group.start(QCoreApplication::applicationFilePath(), options);
    if (!group.waitForFinished(-1) || group.exitStatus() != QProcess::NormalExit ||
        group.exitCode() != 0)
        BenchFailed(QStringLiteral("the benchmarks %1 failed").arg(QString::fromStdString(filter)));
    return group.readAllStandardOutput().toStdString();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && !std::strcmp(argv[1], "--probe-drag-x"))
        return ProbeDragX(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && !std::strcmp(argv[1], "--probe-memory"))
        return ProbeMemory(argc, argv);
    if (argc == 4 && !std::strcmp(argv[1], "--probe-undo-memory"))
        return ProbeUndoMemory(argc, argv);
    if (argc == 4 && !std::strcmp(argv[1], "--probe-form-undo"))
        return ProbeFormUndo(argc, argv);
    // One group of benchmarks in rounds, for the process that runs them all (RunGroupsApart).
    const bool group = argc >= 2 && !std::strcmp(argv[1], "--group-rounds");
    if (group)
        std::rotate(argv + 1, argv + 2, argv + argc--);
    TApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    QuietPlatform();
    if (!Scratch().isValid())
        BenchFailed(QStringLiteral("no scratch folder"));
    {
        TKeyCollection none;
        TLayoutForm model(nullptr, &none);
        FloorDialog::TakeModel(model);
    }
    Register();
    RegisterPressBenchmarks();
    // Read before Google Benchmark takes its options out of argv.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    benchmark::Initialize(&argc, argv);
    if (arguments.contains(QStringLiteral("--benchmark_list_tests=true")) ||
        arguments.contains(QStringLiteral("--benchmark_list_tests"))) {
        benchmark::RunSpecifiedBenchmarks();
        return 0;
    }
    if (group) {
        TSamples samples;
        const TRatios ratios = [](const TSeconds &s, const TRatioSink &ratio) {
            Ratios(s, ratio, TMemory());
        };
        // Each pass opens its large windows anew, so that every pass's commands find the same
        // history behind them however many passes a round takes.
        RunRounds(
            samples, [] { Windows().clear(); }, ratios);
        const std::string text = samples.Text();
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }

    // The memory probes take minutes: a run filtered to some benchmarks leaves them out.
    const std::string filter = benchmark::GetBenchmarkFilter();
    TMemory memory =
        filter.empty() || filter == "." || filter == "all" ? MeasureMemory() : TMemory();

    const TRatios ratios = [&memory](const TSeconds &s, const TRatioSink &ratio) {
        Ratios(s, ratio, memory);
    };
    TSamples samples;
    RunGroupsApart(samples, ratios, ListBenchmarks(arguments),
                   [&arguments](const std::string &groupFilter) {
                       return RunGroupProcess(arguments, groupFilter);
                   });
    // Each drag under X is the median of a thousand steps, in a process of its own.
    if (qEnvironmentVariable("OVOLAN_BENCH_DISPLAY").isEmpty())
        std::fprintf(stderr, "ovolan-bench: no drag under X: OVOLAN_BENCH_DISPLAY names no X "
                             "server (scripts/bench starts one)\n");
    else if (FilterTakes(filter, "drag/step_x")) {
        const TRatios underX = [&ratios](const TSeconds &s, const TRatioSink &ratio) {
            ratios(s, [&ratio](const std::string &name, double value, double goal) {
                if (name.size() > 4 && name.compare(name.size() - 4, 4, "_xcb") == 0)
                    ratio(name, value, goal);
            });
        };
        // Each size twice a round, there and back, so that a load that rises or falls through the
        // round falls alike on every size; the round keeps each size's faster one.
        const TRoundRules rules;
        for (int round = 0; round < rules.MaxRounds; ++round) {
            samples.SetRound(round);
            for (int n : {1, 1000, 10000, 10000, 1000, 1})
                samples.Add("drag/step_x/" + std::to_string(n), DragStepX(n), "us");
            if (round + 1 >= rules.MinRounds && WorstError(samples, underX) < rules.Steady)
                break;
        }
    }
    PrintRoundValues(samples, ratios);
    PrintRoundSeconds(samples);
    if (!std::isnan(samples.Seconds("press/cpu/1600")))
        memory.PressRepaint = PressRepaintVsOneKey();

    std::printf("\n%-28s %11s %11s\n", "benchmark", "fastest", "median");
    PrintMedians(samples);
    if (memory.LayoutNone > 0) {
        std::printf("%-28s %11ld KiB\n", "memory/layout/0", memory.LayoutNone);
        std::printf("%-28s %11ld KiB\n", "memory/layout/10000", memory.LayoutMany);
        std::printf("%-28s %11.2f KiB\n", "memory/layout/per_key", memory.LayoutPerKey);
        std::printf("%-28s %11.2f KiB\n", "memory/floor/per_key", memory.FloorPerKey);
        std::printf("%-28s %11ld KiB\n", "memory/form/100000_keys", memory.FormMemory);
        std::printf("%-28s %11ld KiB\n", "memory/form/60_moves", memory.FormUndoAdded);
    }
    std::printf("\n");
    PrintRatios(samples, ratios);
    std::fflush(stdout);
    return 0;
}
