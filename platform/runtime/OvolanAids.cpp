/*
 * Adds two ways to type without pressing a key: scanning, where a highlight walks the rows and
 * then the keys of the chosen row, and dwelling, where resting the pointer on a key types it.
 * Input arrives through KeyboardEvent and SwitchKeyEvent, time through StepOn and DwellTick, and a
 * finished choice ends in ActOnKey. UpdateOverlay then shows, repaints or hides the drawing on top
 * of the keys. The rows and the dwell key are bare key pointers, so KeysChanged must run whenever
 * the keys are replaced.
 */
#include "OvolanAids.h"

#include "OvolanTouch.h"
#include "Ovolan_p.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr int MinScanIntervalMs = 100;

// Relative luminance as WCAG defines it, from 0 for black to 1 for white. Each channel is made
// linear before weighting, because sRGB values are not proportional to light.
double Luminance(const QColor &color)
{
    auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

// Runs from 1 for equal colours to 21 for black and white, (1 + 0.05) / (0 + 0.05), whichever way
// round they are given.
double Contrast(const QColor &a, const QColor &b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The highlight colour, moved toward the key's text colour as far as it takes to stand 3:1 off
// the key's face, its frame and the keyboard behind it, as a control's outline should.
QColor OutlineColor(QColor highlight, const TKeyLook &look, const QColor &background)
{
    auto standsOut = [&](const QColor &c) {
        return Contrast(c, look.Face) >= 3 && Contrast(c, look.Frame) >= 3 &&
               Contrast(c, background) >= 3;
    };
    // Tries the highlight itself first, at t = 0, then goes a tenth further each time, so the
    // first colour that passes is the closest to the highlight. If even the pure text colour at t
    // = 1 fails, it is used anyway.
    for (int step = 0; step <= 10; ++step) {
        const double t = step / 10.0;
        const QColor mixed =
            QColor::fromRgbF(float(highlight.redF() * (1 - t) + look.Text.redF() * t),
                             float(highlight.greenF() * (1 - t) + look.Text.greenF() * t),
                             float(highlight.blueF() * (1 - t) + look.Text.blueF() * t));
        if (standsOut(mixed))
            return mixed;
    }
    return look.Text;
}

} // namespace

// Drawn over the keys: the scan highlight and the dwell ring. It takes no input.
class TAidsOverlay : public QWidget
{
public:
    TAidsOverlay(TOvolan *keyboard, const TOvolanAids *aids) : QWidget(keyboard), FAids(aids)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("AidsOverlay"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        auto *keyboard = static_cast<TOvolan *>(parentWidget());
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor highlight = keyboard->palette().color(QPalette::Highlight);
        const QColor contrast = keyboard->palette().color(QPalette::HighlightedText);
        // A thick outline in the highlight colour with a thin one in its contrast inside, so
        // that it shows on light and dark faces alike.
        const qreal width = std::max<qreal>(3, 4 * keyboard->KeyScale());
        const TTouchState *looks = TOvolanPrivate::Get(keyboard)->Touch.get();
        for (const TKey *key : FAids->ScanHighlight()) {
            const QRectF rect = keyboard->KeyRect(key);
            const QColor outline =
                looks ? OutlineColor(highlight, looks->Look(key, keyboard->IsKeyDown(key)),
                                     looks->Background())
                      : highlight;
            painter.setPen(QPen(outline, width));
            painter.setBrush(Qt::NoBrush);
            // A pen is centred on its line, so an inset of half the width keeps the stroke within
            // the key. At a scale of 1 the width is 4: the outline fills 0 to 4 from the edge and
            // the thin line, inset by 4.5, fills 4 to 5.
            painter.drawRect(rect.adjusted(width / 2, width / 2, -width / 2, -width / 2));
            painter.setPen(QPen(contrast, 1));
            painter.drawRect(rect.adjusted(width + 0.5, width + 0.5, -width - 0.5, -width - 0.5));
        }
        const qreal progress = FAids->DwellProgress();
        if (FAids->DwellKey() && progress > 0) {
            const QRectF rect = keyboard->KeyRect(FAids->DwellKey());
            const qreal radius = std::min(rect.width(), rect.height()) * 0.3;
            const QRectF ring(rect.center() - QPointF(radius, radius),
                              QSizeF(2 * radius, 2 * radius));
            painter.setPen(QPen(contrast, width + 2, Qt::SolidLine, Qt::FlatCap));
            // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock: this
            // starts at the top, and the minus sign runs it clockwise. A progress of 0.25 gives
            // -1440, a quarter turn.
            painter.drawArc(ring, 90 * 16, -int(std::lround(360 * 16 * progress)));
            painter.setPen(QPen(highlight, width, Qt::SolidLine, Qt::FlatCap));
            painter.drawArc(ring, 90 * 16, -int(std::lround(360 * 16 * progress)));
        }
    }

private:
    const TOvolanAids *FAids;
};

// While scanning, the switches are keys of the physical keyboard, whichever widget has the
// focus: the application's events pass through here.
class TSwitchKeys : public QObject
{
public:
    TSwitchKeys(TOvolanAids *aids, const TOvolan *keyboard) : FAids(aids), FKeyboard(keyboard)
    {
        qApp->installEventFilter(this);
    }
    ~TSwitchKeys() override
    {
        if (qApp)
            qApp->removeEventFilter(this);
    }
    TSwitchKeys(const TSwitchKeys &) = delete;
    TSwitchKeys &operator=(const TSwitchKeys &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The keyboard's own events reach the aids from the keyboard.
        return watched != FKeyboard && FAids->SwitchKeyEvent(event);
    }

private:
    TOvolanAids *FAids;
    const TOvolan *FKeyboard;
};

// Groups keys into rows by their vertical centres. Keys 40 high with tops at 0, 5 and 50 have
// centres 20, 25 and 70: the second is within 20 of the first and joins it, the third starts a new
// row. Keys without a size are left out, and no row is ever empty, which Choose relies on.
QList<QList<TKey *>> ScanRows(const TKeyCollection &keys)
{
    struct TPlaced
    {
        TKey *Key;
        double Centre;
    };
    std::vector<TPlaced> placed;
    for (int i = 0; i < keys.GetCount(); ++i) {
        TKey *key = keys.GetItem(i);
        if (key->Width > 0 && key->Height > 0)
            placed.push_back({key, double(key->Top) + key->Height / 2.0});
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const TPlaced &a, const TPlaced &b) { return a.Centre < b.Centre; });
    QList<QList<TKey *>> rows;
    double rowCentre = 0;
    double reach = 0;
    for (const TPlaced &p : placed) {
        // Measured from the row's first key, not the previous one, so a staircase of slightly
        // lower keys cannot run together into one row.
        if (rows.isEmpty() || p.Centre - rowCentre > reach) {
            rows.append(QList<TKey *>());
            rowCentre = p.Centre;
            reach = p.Key->Height / 2.0;
        }
        rows.last().append(p.Key);
    }
    for (QList<TKey *> &row : rows)
        std::stable_sort(row.begin(), row.end(),
                         [](const TKey *a, const TKey *b) { return a->Left < b->Left; });
    return rows;
}

TOvolanAids::TOvolanAids(TOvolan *keyboard) : FKeyboard(keyboard), FAnnouncer(keyboard)
{
    InstallOvolanAccessibility();
}

void TOvolanAids::KeysChanged()
{
    FAnnouncer.KeysReplaced();
    // The old key may no longer exist, so it is forgotten before RestartScan updates the overlay,
    // which would otherwise still draw its ring.
    FDwellKey = nullptr;
    StopTimer(FDwellTimer);
    RestartScan();
}

QTimer *TOvolanAids::ScanTimer()
{
    return MadeTimer(FScanTimer, QStringLiteral("ScanTimer"), &TOvolanAids::StepOn);
}

QTimer *TOvolanAids::DwellTimer()
{
    return MadeTimer(FDwellTimer, QStringLiteral("DwellTimer"), &TOvolanAids::DwellTick);
}

QTimer *TOvolanAids::MadeTimer(QTimer *&timer, const QString &name, void (TOvolanAids::*tick)())
{
    // Made once scanning or dwell is set: most keyboards do neither, and a form may hold
    // thousands of them.
    if (!timer) {
        timer = new QTimer(FKeyboard);
        // Tests find the timers by name and drive them.
        timer->setObjectName(name);
        QObject::connect(timer, &QTimer::timeout, FKeyboard, [this, tick] { (this->*tick)(); });
    }
    return timer;
}

void TOvolanAids::StopTimer(QTimer *timer)
{
    if (timer)
        timer->stop();
}

// Defined here, where TSwitchKeys is a complete type, because destroying FSwitchKeys needs that.
TOvolanAids::~TOvolanAids() = default;

void TOvolanAids::StateChanged()
{
    FAnnouncer.Announce();
}

bool TOvolanAids::Scanning() const
{
    // Requiring at least one row also keeps the modulo in StepOn from dividing by zero.
    return ScanMode != TOvolan::TScanMode::Off && !FKeyboard->IsDesigning() &&
           FKeyboard->isVisible() && !FRows.isEmpty();
}

void TOvolanAids::SettingsChanged()
{
    // The setters store what they are given and the limits are applied here; a negative dwell
    // becomes 0, which means off.
    ScanIntervalMs = std::max(MinScanIntervalMs, ScanIntervalMs);
    DwellMs = std::max(0, DwellMs);
    const bool filter = ScanMode != TOvolan::TScanMode::Off;
    if (filter && !FSwitchKeys)
        FSwitchKeys = std::make_unique<TSwitchKeys>(this, FKeyboard);
    else if (!filter)
        FSwitchKeys.reset();
    if (filter)
        ScanTimer();
    // Dwell follows the pointer with no button down.
    if (DwellMs > 0) {
        DwellTimer();
        FKeyboard->setMouseTracking(true);
    }
    if (DwellMs == 0) {
        FDwellKey = nullptr;
        StopTimer(FDwellTimer);
    }
    RestartScan();
}

void TOvolanAids::RestartScan()
{
    // Only scanning looks at the rows: with it off, a change of the keys sorts none.
    FRows = ScanMode != TOvolan::TScanMode::Off ? ScanRows(*FKeyboard->GetKeys())
                                                : QList<QList<TKey *>>();
    FInRow = false;
    FRow = 0;
    FKey = 0;
    // Scanning() looks at FRows, so the rows have to be rebuilt before this. Starting a timer that
    // already runs begins a full interval again.
    if (Scanning() && ScanMode == TOvolan::TScanMode::Auto)
        ScanTimer()->start(ScanIntervalMs);
    else
        StopTimer(FScanTimer);
    UpdateOverlay();
}

QList<TKey *> TOvolanAids::ScanHighlight() const
{
    if (!Scanning() || FRow >= FRows.size())
        return {};
    const QList<TKey *> &row = FRows.at(FRow);
    if (!FInRow)
        return row;
    return FKey < row.size() ? QList<TKey *>{row.at(FKey)} : QList<TKey *>{};
}

void TOvolanAids::StepOn()
{
    if (!Scanning())
        return;
    if (!FInRow) {
        FRow = (FRow + 1) % int(FRows.size());
    } else if (++FKey >= FRows.at(FRow).size()) {
        // A whole pass through the row without a choice: back to the rows, at this one.
        FInRow = false;
        FKey = 0;
    }
    UpdateOverlay();
}

void TOvolanAids::Choose()
{
    if (!Scanning())
        return;
    if (!FInRow) {
        FInRow = true;
        FKey = 0;
    } else {
        TKey *key = FRows.at(FRow).at(FKey);
        // The scan goes back to the first row before the key acts, because acting may destroy the
        // keyboard. Once the QPointer is null, nothing of this object may be touched.
        FInRow = false;
        FRow = 0;
        FKey = 0;
        const QPointer<TOvolan> keyboard(FKeyboard);
        TOvolanPrivate::Get(FKeyboard)->ActOnKey(key, false);
        if (!keyboard)
            return;
    }
    // The next step comes a whole interval after the choice.
    if (ScanMode == TOvolan::TScanMode::Auto)
        ScanTimer()->start(ScanIntervalMs);
    UpdateOverlay();
}

qreal TOvolanAids::DwellProgress() const
{
    return FDwellKey ? qreal(FDwellTicks) / DwellSteps : 0;
}

void TOvolanAids::DwellOver(TKey *key)
{
    if (key == FDwellKey)
        return;
    // Moving off cancels; a key types again only once the pointer has left it.
    FDwellKey = key;
    FDwellTicks = 0;
    FDwellDone = false;
    // One dwell is DwellSteps ticks. A DwellMs smaller than DwellSteps divides to 0, and a timer
    // of 0 would fire on each pass of the event loop, so 1 is the least.
    if (key)
        DwellTimer()->start(std::max(1, DwellMs / DwellSteps));
    else
        StopTimer(FDwellTimer);
    UpdateOverlay();
}

void TOvolanAids::DwellTick()
{
    if (!FDwellKey || FDwellDone) {
        StopTimer(FDwellTimer);
        return;
    }
    if (++FDwellTicks < DwellSteps) {
        UpdateOverlay();
        return;
    }
    // Marked done and stopped before the key acts, so a tick that comes in during ActOnKey, for
    // instance from a nested event loop, cannot type it twice. FDwellKey stays set, so further
    // moves on the same key do not start a new wait.
    FDwellDone = true;
    StopTimer(FDwellTimer);
    TKey *key = FDwellKey;
    const QPointer<TOvolan> keyboard(FKeyboard);
    TOvolanPrivate::Get(FKeyboard)->ActOnKey(key, false);
    if (keyboard)
        UpdateOverlay();
}

void TOvolanAids::UpdateOverlay()
{
    const bool shows = !ScanHighlight().isEmpty() || (FDwellKey && FDwellTicks > 0 && !FDwellDone);
    if (!FOverlay) {
        if (!shows)
            return;
        // Made when first drawn on, as the timers are.
        FOverlay = new TAidsOverlay(FKeyboard, this);
    }
    if (shows) {
        FOverlay->setGeometry(FKeyboard->rect());
        FOverlay->raise();
    }
    // isVisibleTo tells whether the overlay would show along with the keyboard, so a hidden
    // keyboard does not make the overlay count as hidden.
    if (FOverlay->isVisibleTo(FKeyboard) != shows)
        FOverlay->setVisible(shows);
    if (shows)
        FOverlay->update();
}

// Names the same event types that KeyboardEvent has cases for; a case added there needs its type
// here.
bool TOvolanAids::Watches(QEvent::Type type)
{
    switch (type) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Resize:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Leave:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

bool TOvolanAids::KeyboardEvent(QEvent *event)
{
    const QEvent::Type type = event->type();
    switch (type) {
    case QEvent::Show:
    case QEvent::Hide:
        // Scanning depends on visibility, so this starts an automatic scan on show and stops it on
        // hide.
        RestartScan();
        break;
    case QEvent::Resize:
        if (FOverlay)
            FOverlay->setGeometry(FKeyboard->rect());
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
        // While scanning a click anywhere on the keyboard is the switch.
        if (Scanning()) {
            // A quick second click arrives as a double click instead of a press, so it has to
            // choose as well.
            if (type != QEvent::MouseButtonPress ||
                static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                Choose();
            event->accept();
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        // The rest of a click or touch that served as the switch is consumed too, so that no key
        // gets a release without its press.
        if (Scanning()) {
            event->accept();
            return true;
        }
        break;
    case QEvent::MouseMove:
        if (DwellMs > 0 && !Scanning() && !FKeyboard->IsDesigning())
            DwellOver(FKeyboard->KeyAt(static_cast<QMouseEvent *>(event)->position()));
        break;
    case QEvent::Leave:
        DwellOver(nullptr);
        break;
    default:
        break;
    }
    return false;
}

bool TOvolanAids::SwitchKeyEvent(QEvent *event)
{
    const QEvent::Type type = event->type();
    // Accepting ShortcutOverride makes Qt deliver the key as an ordinary press instead of
    // triggering a shortcut bound to it.
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease ||
         type == QEvent::ShortcutOverride) &&
        Scanning()) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool isSwitch = key->key() == ScanSwitchKey;
        const bool isStep = ScanMode == TOvolan::TScanMode::Step && key->key() == ScanStepKey;
        if (!isSwitch && !isStep)
            return false;
        // Repeats and releases are consumed without acting, so holding a switch down counts once.
        // If both keys are set the same, the press chooses.
        if (type == QEvent::KeyPress && !key->isAutoRepeat()) {
            if (isSwitch)
                Choose();
            else
                StepOn();
        }
        event->accept();
        return true;
    }
    return false;
}

TOvolan::TScanMode TOvolan::GetScanMode() const
{
    return d->Aids->ScanMode;
}

void TOvolan::SetScanMode(TScanMode mode)
{
    d->Aids->ScanMode = mode;
    d->Aids->SettingsChanged();
}

int TOvolan::GetScanIntervalMs() const
{
    return d->Aids->ScanIntervalMs;
}

void TOvolan::SetScanIntervalMs(int ms)
{
    // Raised to the minimum in SettingsChanged, so 30 reads back as 100. A running scan starts
    // over at the first row.
    d->Aids->ScanIntervalMs = ms;
    d->Aids->SettingsChanged();
}

int TOvolan::GetScanSwitchKey() const
{
    return d->Aids->ScanSwitchKey;
}

void TOvolan::SetScanSwitchKey(int key)
{
    // SettingsChanged is not needed: SwitchKeyEvent reads the key at each event, so a running scan
    // goes on where it is.
    d->Aids->ScanSwitchKey = key;
}

int TOvolan::GetScanStepKey() const
{
    return d->Aids->ScanStepKey;
}

void TOvolan::SetScanStepKey(int key)
{
    d->Aids->ScanStepKey = key;
}

int TOvolan::GetDwellMs() const
{
    return d->Aids->DwellMs;
}

void TOvolan::SetDwellMs(int ms)
{
    d->Aids->DwellMs = ms;
    d->Aids->SettingsChanged();
}
