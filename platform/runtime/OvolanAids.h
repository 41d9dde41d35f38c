#pragma once

// The keyboard's aids for people who cannot use it as most do: what screen readers are told,
// switch scanning and dwell.

#include "KeyModel.h"
#include "OvolanAccessible.h"
#include "ovolanrt6_export.h"

#include <QEvent>
#include <QList>

#include <memory>

class QTimer;
class TAidsOverlay;
class TSwitchKeys;

// The rows switch scanning steps through: keys whose vertical centres lie within half a key
// (half the height of the row's first key) of each other, each row left to right, rows top to
// bottom. Keys of no size are left out.
OVOLANRT6_TEST_EXPORT QList<QList<TKey *>> ScanRows(const TKeyCollection &keys);

class OVOLANRT6_TEST_EXPORT TOvolanAids
{
public:
    explicit TOvolanAids(TOvolan *keyboard);
    ~TOvolanAids();
    TOvolanAids(const TOvolanAids &) = delete;
    TOvolanAids &operator=(const TOvolanAids &) = delete;

    // The level shown or Caps Lock changed, or a key was pressed.
    void StateChanged();
    // The collection changed.
    void KeysChanged();

    TOvolan::TScanMode ScanMode = TOvolan::TScanMode::Off;
    int ScanIntervalMs = 1000;
    int ScanSwitchKey = Qt::Key_Space;
    int ScanStepKey = Qt::Key_Return;
    int DwellMs = 0;
    // Applies the settings above after a change.
    void SettingsChanged();

    // The keys the scan highlight is on now: a row, or one key of it; empty while not scanning.
    QList<TKey *> ScanHighlight() const;
    bool Scanning() const;
    // How far the dwell on the key under the pointer has gone, 0 to 1, and that key.
    qreal DwellProgress() const;
    TKey *DwellKey() const { return FDwellKey; }
    // The dwell ring fills in this many steps of its timer.
    static constexpr int DwellSteps = 20;

    // The switch was pressed: choose the row or the key highlighted.
    void Choose();
    // The highlight moves on, by the timer in Auto, by the step switch in Step.
    void StepOn();

    // The kinds of the keyboard's events the aids look at.
    static bool Watches(QEvent::Type type);
    // An event of the keyboard, before the keyboard's own handling: true when the aids took it.
    bool KeyboardEvent(QEvent *event);
    // A key event of the application's while scanning: true when it was a switch.
    bool SwitchKeyEvent(QEvent *event);

private:
    void RestartScan();
    void DwellOver(TKey *key);
    void DwellTick();
    void UpdateOverlay();
    QTimer *ScanTimer();
    QTimer *DwellTimer();
    QTimer *MadeTimer(QTimer *&timer, const QString &name, void (TOvolanAids::*tick)());
    static void StopTimer(QTimer *timer);

    TOvolan *FKeyboard;
    TKeyAnnouncer FAnnouncer;
    TAidsOverlay *FOverlay = nullptr;
    QTimer *FScanTimer = nullptr;
    QTimer *FDwellTimer = nullptr;
    QList<QList<TKey *>> FRows;
    bool FInRow = false; // stepping through the keys of FRow, not through the rows
    int FRow = 0;
    int FKey = 0;
    TKey *FDwellKey = nullptr;
    int FDwellTicks = 0;
    bool FDwellDone = false;
    std::unique_ptr<TSwitchKeys> FSwitchKeys;
};
