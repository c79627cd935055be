#pragma once
// The flow the lift runs when players sign in before entering the hub: it puts up the just-play
// screen, on which the players choose how many take part and with which controllers. The screen does
// the work; what the players chose is the lift's and the screen's business, so the flow's answer
// function leaves it alone. The profile-choice fields serve the sign-in screens. Main thread only.
#include "Common/Callback.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/quorvane_screen_implementation/cFeJustPlay.h"
#include "platform/types.h"

enum SignInFlowChoice : s32 {
    SIGNINFLOWCHOICE_DPR = 0,
    SIGNINFLOWCHOICE_GAMESHOW = 1,
};

enum ChooseMiiType : s32 {
    CHOOSEMIITYPE_CONSOLE = 0,
    CHOOSEMIITYPE_CONTROLLER = 1,
    CHOOSEMIITYPE_GUEST = 2,
};

class SignInFlow {
public:
    static constexpr u32 kMaxAvailableProfiles = 200;
    static constexpr u32 kPlayerNameLength = 16;
    static constexpr const char* kJustPlayPackage = "Copy_of_MenuTemplate_wii.fng";
    static constexpr const char* kJustPlayPackageNoTM = "Copy_of_MenuTemplate_wii_no_TM.fng";

    // Keeps the holder and the callback and shows the just-play screen. The third argument is not read.
    void Begin(GUIScreen& screen, const Callback1<SignInFlowChoice>& result, bool, bool toPlayerSummary);
    void FlowToMain();
    // Every controller's disconnection is reported from here on, and the just-play screen (with or
    // without the trademark sign, as the disc shows its title screens) replaces the holder's screen.
    void FlowToJustPlay();
    static void JustPlayResult(SignInFlow* flow, const JustPlayResultArgs& args);

    GUIScreen* m_Screen = nullptr;
    GUIScreen m_OverlayScreen{1};
    Callback1<SignInFlowChoice> m_Callback;
    u32 mAddPlayer = 0;
    ChooseMiiType m_Type = CHOOSEMIITYPE_CONSOLE;
    u32 m_DeletedMii = 0;
    u32 m_ReplacementMii = 0;
    u32 m_Controller = 0;
    u32 m_AvailablePlayerProfiles[kMaxAvailableProfiles] = {};
    const char16_t* m_AvailablePlayerNames[kMaxAvailableProfiles] = {};
    const char* m_ImageFileNames[kMaxAvailableProfiles] = {};
    u32 m_ImageIndicesMap[kMaxAvailableProfiles] = {};
    u32 m_PlayerProgress[kMaxAvailableProfiles] = {};
    s32 m_AvailableProfileCount = 0;
    s32 m_CreatedPlayerProfile = 0;
    char16_t m_lastplayerName[kPlayerNameLength] = {};
    bool m_FlowViaJustPlay = false;
    bool m_FlowStraightToPlayerSummary = false;
};
