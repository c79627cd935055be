#pragma once
// The screens of the game set-up flow: a hosted game's selection screen (its modes, each with an
// options button, framed by the game's back card and header) and the tutorial-loading screen (the
// preset screen and the party-length menu are included from their own files). The selection screen
// reports the button pressed as its own choice; it stays up until the flow replaces it. Main thread
// only.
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

// The flow's answer of the selection screen: the choice itself, and any value outside the enumeration
// the count.
GenericChoice GetGameOptionsSelectChoice(GameOptionsSelectChoice choice);
// The header of a hosted game: "QUADREL_Header.fng" and so on; a null name for every other id.
PackageIdentifier<cFeGenericTitle> GetGameHeader(QuorvaneGame game);

// The pictures of a game's three mode buttons (null where the mode does not exist).
struct GameTextureRow {
    QuorvaneGame game;
    const char* textures[3];
};
inline constexpr GameTextureRow GameTextures[] = {
    {eTORREL, {"FE_TorrelButton_Original.tga", "FE_TorrelButton_Remix.tga", nullptr}},
    {eVIMBO, {"FE_VimboButton_Original.tga", "FE_VimboButton_Remix.tga", nullptr}},
    {eSURJO, {"FE_SurjoButton_Original.tga", "FE_SurjoButton_Remix.tga", nullptr}},
    {eGLIMSY, {"FE_GlimsyButton_Original.tga", "FE_GlimsyButton_Remix.tga", nullptr}},
    {eQUADREL, {"FE_QuadrelButton_Original.tga", "FE_QuadrelButton_Remix.tga", "FE_QuadrelButton_Classic.tga"}},
};

// A mode button: a menu button with a picture of the game played that way.
class cFeGameSelectButton : public cFeMenuButtonItem {
public:
    explicit cFeGameSelectButton(FEPackage* package);
    void SetGameImage(const char* textureName);

    GUIImageReplace mGameImage;
};

// A hosted game's selection screen on "GameSelectTemplate.fng": up to three mode buttons, each with an
// options button under it. The flow swaps in the game's back card and header.
class cFeGameSelectTemplate : public cFeScreen {
public:
    static constexpr const char* kPackage = "GameSelectTemplate.fng";
    // Sent to the package to show the third mode.
    static constexpr u32 kShowGameMode3 = 0x8155AE9A;
    static constexpr u32 kHeaderInstance = 0x9230E788;
    static constexpr u32 kModeInstances[3] = {0x7424C2DE, 0x7424C2DF, 0x7424C2E0};
    static constexpr u32 kOptionsInstances[3] = {0x4E141158, 0x4E141159, 0x4E14115A};

    explicit cFeGameSelectTemplate(FEPackage* package);
    ~cFeGameSelectTemplate() override;

    void HandleEvent(u32 message, FEObject* object, u32 param) override;
    // Label of mode button 0 to 2; other indices change nothing.
    void SetGameModeItemText(u32 index, GUIStringId label);
    void SetDefaultButtons();
    // The game's pictures on its mode buttons, and the third mode when it has one; a game without a
    // row changes nothing.
    void SetGameTexture(QuorvaneGame game);
    void ShowGameMode3();

    ChoiceCallbackAdaptor<GameOptionsSelectChoice> m_Callback;
    GUIPackageGeneric<cFeGenericTitle> m_Header;
    GUIPackageGeneric<cFeGenericMessageBackCard> m_BackCard;
    GUIPackageGeneric<cFeGameSelectButton> m_GameModeItems[3];
    GUIPackageGeneric<cFeMenuButtonItem> m_OptionItems[3];
};

// Shown while a game's tutorial stream loads; it answers nothing.
class cFeGameTutorialLoading : public cFeScreen {
public:
    static constexpr const char* kPackage = "TutorialLoading.fng";
    explicit cFeGameTutorialLoading(FEPackage* package) : cFeScreen(package) {}
};
