#pragma once
// The end-of-game menus, with and without the settings item: play again (item 1), return (item 2),
// settings (item 3). They can only be left by choosing an item: the back button is disabled. The game
// base installs an adaptor that passes the generic choice through. Main thread only.
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeGenericMenu.h"

class cFeEndGame : public cFeGenericMenu {
public:
    explicit cFeEndGame(FEPackage* package);
};

class cFeEndGameNoSettings : public cFeGenericMenu {
public:
    explicit cFeEndGameNoSettings(FEPackage* package);
};
