#pragma once
// The screens of the game set-up flow: the mode-select screen of a hosted game with the game's back
// card and header, the preset screen of an earlier-edition game, the tutorial-loading screen and the
// game show's party-length menu. Each answers through one callback; the menus report the item pressed
// (or back) and an adaptor turns it into the flow's choice. Main thread only.
#include <memory>

#include "Frontend/ChoiceCallbackAdaptor.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/GenericMenuChoice.h"
#include "Frontend/Screens/cFeMenu.h"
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

enum GamePresetChoice : s32 {
    GAMEPRESETCHOICE_CLASSIC = 0,
    GAMEPRESETCHOICE_ADVANCED = 1,
    GAMEPRESETCHOICE_OPTION3 = 2,
    GAMEPRESETCHOICE_CUSTOM = 3,
    GAMEPRESETCHOICE_INSTRUCTIONS = 4,
    GAMEPRESETCHOICE_BACK = 5,
    GAMEPRESETCHOICE_LOAD = 6,
};

enum PartyHowLongChoice : s32 {
    PARTYHOWLONG_SHORT = 0,
    PARTYHOWLONG_MEDIUM = 1,
    PARTYHOWLONG_LONG = 2,
    PARTYHOWLONG_INSTRUCTIONS = 3,
    PARTYHOWLONG_BACK = 4,
    PARTYHOWLONG_COUNT = 5,
};

// Back is back; items 1 to 6 are original, its options, advanced, its options, the third mode and its
// options; anything else is the count.
GenericChoice GetGameOptionsSelectChoice(GenericMenuChoice choice);
// Items 1 to 6 are classic, advanced, option 3, custom, instructions and load; back is back; anything
// else is kUnknownChoice, which the flow ignores.
constexpr GenericChoice kUnknownChoice = -1;
GenericChoice GetGamePresetChoice(GenericMenuChoice choice);
// Back is back; items 1 to 4 are short, medium, long and instructions; anything else is the count.
GenericChoice GetPartyHowLongChoice(GenericMenuChoice choice);

// The header card above a game's menus.
class cFeGenericTitle : public cFeBase {
public:
    explicit cFeGenericTitle(FEPackage* package) : cFeBase(package) {}
};

// The header of a hosted game: "QUADREL_Header.fng" and so on; a null name for every other id.
PackageIdentifier<cFeGenericTitle> GetGameHeader(QuorvaneGame game);

// Rebuilds the sub-screen on the package named by the identifier, shown by the parent's instance
// object of that name hash; the previous instance package is unloaded first.
template <typename T>
void SwapInstancePackage(GUIPackageGeneric<T>& sub, FEPackage* parent, u32 nameHash, const PackageIdentifier<T>& id) {
    std::destroy_at(&sub);
    std::construct_at(&sub, parent, nameHash, id);
}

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

// The preset screen of an earlier-edition game, on that game's own set-up package.
class cFeGamePreset : public cFeGenericMenu {
public:
    explicit cFeGamePreset(FEPackage* package) : cFeGenericMenu(package, PackageIdentifier<cFeGenericMessageBackCard>(nullptr)) {}
    void SetGame(QuorvaneGame game) { m_Game = game; }

    QuorvaneGame m_Game = eINVALID;
};

// The set-up package of the earlier-edition games that have a preset screen (ids 0, 1, 4, 7, 8, 9 and
// 10); a null name for every other id.
PackageIdentifier<cFeGamePreset> GetGamePresetPackage(QuorvaneGame game);

// Shown while a game's tutorial stream loads; it answers nothing.
class cFeGameTutorialLoading : public cFeScreen {
public:
    static constexpr const char* kPackage = "TutorialLoading.fng";
    explicit cFeGameTutorialLoading(FEPackage* package) : cFeScreen(package) {}
};

// The game show's party-length menu on "MenuTemplate.fng".
class cFePartyHowLong : public cFeGenericMenu {
public:
    explicit cFePartyHowLong(FEPackage* package) : cFeGenericMenu(package, GetMenuBackCard(eGAMESHOW)) {}
};
