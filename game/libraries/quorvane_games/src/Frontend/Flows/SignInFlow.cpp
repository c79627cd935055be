#include "Frontend/Flows/SignInFlow.h"

#include "Common/PlatformTrace.h"
#include "Frontend/TrademarkVariant.h"
#include "Profile/QuorvaneProfileManager.h"
#include "Wii/WiiSystemNotification.h"

void SignInFlow::Begin(GUIScreen& screen, const Callback1<SignInFlowChoice>& result, bool, bool toPlayerSummary) {
    m_Screen = &screen;
    m_Callback = result;
    m_FlowViaJustPlay = false;
    m_FlowStraightToPlayerSummary = toPlayerSummary;
    FlowToMain();
}

void SignInFlow::FlowToMain() { FlowToJustPlay(); }

void SignInFlow::FlowToJustPlay() {
    const char* package = ShowTrademarkVariant() ? kJustPlayPackage : kJustPlayPackageNoTM;
    FE::WiiSystemNotification& notification = FE::gWiiSystemNotification;
    for (u32 controller = 0; controller < FE::WiiSystemNotification::kMaxControllers; ++controller) {
        notification.m_ActiveControllers[controller] = controller;
    }
    notification.m_ActiveControllerCount = FE::WiiSystemNotification::kMaxControllers;
    if (cFeJustPlay* screen = m_Screen->SetPackage(PackageIdentifier<cFeJustPlay>(package))) {
        screen->SetCallback(MakeCallback(&SignInFlow::JustPlayResult, this));
    }
    m_FlowViaJustPlay = true;
}

// The title menu's entries that start the disc's other programs have nowhere to go here: "just play"
// takes the players it names into the hub, each a guest on its controller.
void SignInFlow::JustPlayResult(SignInFlow* flow, const JustPlayResultArgs& args) {
    static constexpr const char16_t* kNames[FE::WiiSystemNotification::kMaxControllers] = {u"A", u"B", u"C", u"D"};
    while (gQuorvaneProfileManager.m_PlayerCount > 0) {
        gQuorvaneProfileManager.RemovePlayer(gQuorvaneProfileManager.m_PlayerCount - 1);
    }
    const u32 players = args.activeControllers == nullptr ? 0u : args.playerCount;
    for (u32 i = 0; i < players && i < FE::WiiSystemNotification::kMaxControllers; ++i) {
        const u32 controller = args.activeControllers[i];
        const s32 profile = gQuorvaneProfileManager.CreateGuestProfile(kNames[i], static_cast<s32>(i));
        if (controller >= FE::WiiSystemNotification::kMaxControllers || profile < 0 ||
            !gQuorvaneProfileManager.AddPlayer(static_cast<u32>(profile))) {
            PlatformTrace("SignInFlow::JustPlayResult - no guest signed in for player %u\n", i);
            continue;
        }
        gQuorvaneProfileManager.AssignPlayerToController(gQuorvaneProfileManager.m_PlayerCount - 1, controller);
    }
    flow->m_Screen->Destroy();
    flow->m_Screen->m_Package = nullptr;
    flow->m_Callback(SIGNINFLOWCHOICE_DPR);
}
