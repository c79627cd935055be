#pragma once
// The screens of the game set-up flow: the mode-select screen of a hosted game with the game's back
// card and header and the tutorial-loading screen (the preset screen and the party-length menu are
// included from their own files). The menu reports the item pressed (or back) and an adaptor turns it
// into the flow's choice. Main thread only.
#include "Frontend/ChoiceCallbackAdaptor.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/GenericMenuChoice.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeGamePreset.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeGenericMenu.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFePartyHowLong.h"
#include "Frontend/cFeBase.h"
#include "QuorvaneGame.h"
#include "platform/types.h"

enum GameOptionsSelectChoice : s32 {
    GAMEOPTIONSSELECTCHOICE_BACK = 0,
    GAMEOPTIONSSELECTCHOICE_ORIGINAL = 1,
    GAMEOPTIONSSELECTCHOICE_ORIGINALOPTIONS = 2,
    GAMEOPTIONSSELECTCHOICE_ADVANCED = 3,
    GAMEOPTIONSSELECTCHOICE_ADVANCEDOPTIONS = 4,
    GAMEOPTIONSSELECTCHOICE_GAMEMODE3 = 5,
    GAMEOPTIONSSELECTCHOICE_GAMEMODE3OPTIONS = 6,
    GAMESOPTIONSELECTCHOICE_COUNT = 7,
};

// Back is back; items 1 to 6 are original, its options, advanced, its options, the third mode and its
// options; anything else is the count.
GenericChoice GetGameOptionsSelectChoice(GenericMenuChoice choice);
// The header of a hosted game: "QUADREL_Header.fng" and so on; a null name for every other id.
PackageIdentifier<cFeGenericTitle> GetGameHeader(QuorvaneGame game);

// A hosted game's mode-select screen on "GameSelectTemplate.fng".
class cFeGameSelectTemplate : public cFeGenericMenu {
public:
    static constexpr const char* kPackage = "GameSelectTemplate.fng";

    explicit cFeGameSelectTemplate(FEPackage* package);
    // The game's back card and header go into the two sub-packages.
    void SetGameTexture(QuorvaneGame game);

    GUIPackageGeneric<cFeGenericTitle> m_Header;
    QuorvaneGame m_Game = eINVALID;
};

// Shown while a game's tutorial stream loads; it answers nothing.
class cFeGameTutorialLoading : public cFeScreen {
public:
    static constexpr const char* kPackage = "TutorialLoading.fng";
    explicit cFeGameTutorialLoading(FEPackage* package) : cFeScreen(package) {}
};
