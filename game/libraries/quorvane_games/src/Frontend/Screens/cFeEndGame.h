#pragma once
// The end-of-game menus, with and without the settings item: play again (item 1), return (item 2),
// settings (item 3). They can only be left by choosing an item: Back does nothing. The choice reaches
// m_Answer unchanged. Main thread only.
#include "Common/Callback.h"
#include "Frontend/Screens/cFeMenu.h"

class cFeEndGameMenu : public cFeGenericMenu {
public:
    explicit cFeEndGameMenu(FEPackage* package);

    static void ReportAnswer(cFeEndGameMenu* menu, GenericChoice choice) {
        menu->m_Answer(static_cast<GenericMenuChoice>(choice));
    }

    Callback1<GenericMenuChoice> m_Answer;
};

class cFeEndGame : public cFeEndGameMenu {
public:
    using cFeEndGameMenu::cFeEndGameMenu;
};

class cFeEndGameNoSettings : public cFeEndGameMenu {
public:
    using cFeEndGameMenu::cFeEndGameMenu;
};
