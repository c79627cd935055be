#pragma once
// The two overlays over the hub room. The my-stuff overlay is the pod wall's button bar in its
// my-stuff, themes and party-games forms: a title naming the pod set or the selected option pod, the
// move, back and select prompts, and the main player's picture and name; "BACK" calls the games
// callback before the cancel one. The theme overlay shows a back button and a navigation hint during
// the theme visit; the theme manager drives it. Objects the package lacks are skipped. Main thread only.
#include "Common/Callback.h"
#include "Frontend/GUIObjects.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/cFeBase.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/HintWidgets.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeMenu.h"
#include "Frontend/quorvane_screen_implementation/Highscores/cFeScores.h"

class cFeMyStuff : public cFeBase {
public:
    static constexpr const char* kPackage = "WiiMyStuffButtonOverlay.fng";
    static constexpr u32 kTitle = 0xF3C04E76;
    static constexpr u32 kMoveButton = 0x5C2AFB6B;
    static constexpr u32 kGamePodRoomButtonGroup = 0xD1A4C3CB;
    static constexpr u32 kGamePodRoomButton = 0xE12E2ADE;
    static constexpr u32 kSelectGameButton = 0x145A0555;
    static constexpr u32 kHostIconGroup = 0x4C2FD573;
    static constexpr u32 kPlayerIcon = 0xE9B1C7AF;
    static constexpr u32 kOptionPods = 6;

    explicit cFeMyStuff(FEPackage* package);
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    // The title names option pod 0 to 5; any other index leaves it as it is.
    void SetOptionsPod(s32 index);
    void SetAsMyStuff();
    void SetAsThemes();
    void SetAsParty();
    void ShowBackButtonPrompt();

    Callback0<> m_Continue;
    Callback0<> m_Cancel;
    Callback0<> m_GamesCallback;
    GUIPackageGeneric<cFeGenericTitle> m_Title;
    GUIPackageGeneric<cFePromptSmall> m_MoveButton;
    GUIGroup m_GamePodRoomButtonGroup;
    GUIPackageGeneric<cFePromptSmall> m_GamePodRoomButton;
    GUIPackageGeneric<cFePromptSmall> m_SelectGameButton;
    GUIGroup m_HostIconGroup;
    GUIPackageGeneric<cFeScoresPlayer> m_PlayerIcon;
};

// The option pods' titles, by option pod index.
extern const char* const MyStuffDescriptions[cFeMyStuff::kOptionPods];

class cFeThemeSelect : public cFeBase {
public:
    static constexpr const char* kPackage = "ThemeSelectOverlay.fng";
    static constexpr u32 kBackButton = 0xD7F0894C;
    static constexpr u32 kNavigation = 0x5C2AFB6B;

    explicit cFeThemeSelect(FEPackage* package);

    GUIPackageRefGeneric<cFeMenuItem> m_BackButton;
    GUIPackageRefGeneric<cFeMenuItem> m_Navigation;
};
