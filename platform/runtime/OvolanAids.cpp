#include "OvolanAids.h"

#include "KeyModel.h"

TOvolanAids::TOvolanAids(TOvolan *keyboard) : FKeyboard(keyboard), FAnnouncer(keyboard)
{
    InstallOvolanAccessibility();
    connect(keyboard, &TOvolan::KeyPressed, this, [this] { FAnnouncer.Announce(); });
    connect(keyboard->GetKeys(), &TKeyCollection::Changed, this,
            [this] { FAnnouncer.KeysReplaced(); });
}

TOvolanAids::~TOvolanAids() = default;

void TOvolanAids::StateChanged()
{
    FAnnouncer.Announce();
}
