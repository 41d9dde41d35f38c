#pragma once

// What assistive tools see of the run-time keyboard: one pressable button per key, named as the
// key shows at the level shown, checked while a Shift or Alt Gr is latched or Caps Lock is on.

#include "KeyModel.h"

#include <QString>
#include <QVector>

class TOvolan;

// Makes Qt ask us for a TOvolan's accessible interface; once per program.
void InstallOvolanAccessibility();

// The name and pressed state of each key as last announced, so that a change announces only
// the keys it changed.
class TKeyAnnouncer
{
public:
    explicit TKeyAnnouncer(TOvolan *keyboard) : FKeyboard(keyboard) {}
    // Sends NameChanged and StateChanged for the keys whose name or state differs from the last
    // call; the first call after the keys changed only takes note.
    void Announce();
    // The keys were replaced: tools are told the children changed, nothing per key.
    void KeysReplaced();

private:
    struct TSeen
    {
        QString Name;
        bool Down = false;
    };
    TOvolan *FKeyboard;
    QVector<TSeen> FSeen;
    bool FValid = false;
};

// The accessible name of `key` on `keyboard` now: its spoken name at the level it shows.
QString KeyAccessibleName(const TOvolan *keyboard, const TKey *key);
