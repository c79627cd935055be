#pragma once
// The pause menus: the pause menu of a hosted game or of the game show and its help menu, generic
// menus with fixed texts, and the adaptors that turn their generic answers into the pause flow's
// choices. The pause flow gives them the running game's back card. Main thread only.
#include "Frontend/GUIObjects.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeGenericMenu.h"
#include "platform/types.h"

enum PauseScreenChoice : s32 {
    PAUSESCREENCHOICE_CONTINUE = 0,
    PAUSESCREENCHOICE_QUIT = 1,
    PAUSESCREENCHOICE_LEADERBOARDS = 2,
    PAUSESCREENCHOICE_RESTART = 3,
    PAUSESCREENCHOICE_ACHIEVEMENTS = 4,
    PAUSESCREENCHOICE_OPTIONS = 5,
    PAUSESCREENCHOICE_HELP = 6,
    PAUSESCREENCHOICEMAX = 7,
};

enum PauseHelpScreenChoice : s32 {
    PAUSEHELPSCREENCHOICE_BACK = 0,
    PAUSEHELPSCREENCHOICE_INSTRUCTIONS = 1,
    PAUSEHELPSCREENCHOICE_TUTORIAL = 2,
    PAUSEHELPSCREENCHOICEMAX = 3,
};

// Back and item 1 continue; items 2 to 5 are help, options, restart and quit; anything else is MAX.
GenericChoice GetPauseScreenChoiceInGame(GenericMenuChoice choice);
// Back and item 1 continue; items 2 and 3 are options and quit; anything else is MAX.
GenericChoice GetPauseScreenChoiceInGameShow(GenericMenuChoice choice);
// Items 1 and 2 are instructions and tutorial; item 3 and back return; anything else is MAX.
GenericChoice GetPauseHelpScreenChoice(GenericMenuChoice choice);

// "$PauseMenuTitle"; its items come with SetAsInGame or SetAsInGameShow.
class cFePaused : public cFeGenericMenu {
public:
    explicit cFePaused(FEPackage* package);

    // Resume, help, options, restart, quit.
    void SetAsInGame();
    // Resume, options, quit.
    void SetAsInGameShow();

    GUIGroup m_RestartGroup;  // the group "RESTARTGROUP" around the restart item
};

// Instructions, tutorial, return.
class cFePausedHelpMenu : public cFeGenericMenu {
public:
    explicit cFePausedHelpMenu(FEPackage* package);
};

// Sets the items' texts in order and lays the menu out for that many.
void SetGenericMenuItems(cFeGenericMenu& menu, const GUIStringId* texts, u32 count);
