/*
 * Puts the just-play screen into the holder given to Begin, after setting the notification's
 * controller list. Begin must come first, since the later steps use m_Screen without a test.
 */
#include "Frontend/Flows/SignInFlow.h"

#include "Frontend/TrademarkVariant.h"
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
        // Entry and controller number are the same, so the list names every controller from 0 to
        // kMaxControllers - 1 before the screen appears.
        notification.m_ActiveControllers[controller] = controller;
    }
    notification.m_ActiveControllerCount = FE::WiiSystemNotification::kMaxControllers;
    if (cFeJustPlay* screen = m_Screen->SetPackage(PackageIdentifier<cFeJustPlay>(package))) {
        screen->SetCallback(MakeCallback(&SignInFlow::JustPlayResult, this));
    }
    // Set whether or not the screen could be had; Begin clears it for each new run.
    m_FlowViaJustPlay = true;
}

void SignInFlow::JustPlayResult(SignInFlow*, const JustPlayResultArgs&) {}
