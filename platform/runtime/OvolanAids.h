#pragma once

// The keyboard's aids for people who cannot use it as most do: what screen readers are told.

#include "OvolanAccessible.h"

#include <QObject>

class TOvolan;

class TOvolanAids : public QObject
{
    Q_OBJECT
public:
    explicit TOvolanAids(TOvolan *keyboard);
    ~TOvolanAids() override;

    // The level shown or Caps Lock changed other than by a key.
    void StateChanged();

private:
    TOvolan *FKeyboard;
    TKeyAnnouncer FAnnouncer;
};
