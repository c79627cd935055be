#include "presentation/frontend2D/Manager2D.h"

#include "framework/core/EventHandler/FrameworkMessages.h"
#include "modules/MoviePlayer/MoviePlayerController.h"
#include "presentation/frontend2D/WiiHomeMenuController.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"

namespace FE {

namespace {

constexpr u16 kControllerPriority = 0x8000;

bool ScreensRun() {
    const GameFlowStateController* flow = GameFlowStateController::GetInstance();
    return flow != nullptr && flow->GetState() >= GAMESTATE_IDLE && flow->GetState() <= GAMESTATE_LOAD_LEVEL;
}

}  // namespace

void Manager2D::Initialise() {
    gWiiHomeMenuController.Initialise();
    if (ms_pLayer1Notifications != nullptr) {
        ms_pLayer1Notifications->Initialise();
    }
    mInitialised = true;
}

ScreenFlowController::~ScreenFlowController() {
    UnLinkMsg(KVS::iMsgGSCRunningTick);
    UnLinkMsg(KVS::iMsgDoRender);
}

void ScreenFlowController::Initialise(const ScreenImplementation* implementations,
                                      const ScreenImplementationAssignment* assignments, const ScreenFlowData* flows) {
    mpImplementations = implementations;
    mpAssignments = assignments;
    mpFlows = flows;
    LinkMsg(KVS::iMsgGSCRunningTick, KVS::kFormatUInt32, kControllerPriority);
    LinkMsg(KVS::iMsgDoRender, nullptr, kControllerPriority);
}

void ScreenFlowController::HandleEvents(KVS::CMsg& msg) {
    if (KVS::iMsgGSCRunningTick == msg.Id) {
        Process();
    } else if (KVS::iMsgDoRender == msg.Id) {
        Render();
    }
}

void ScreenFlowController::Process() {
    if (!ScreensRun()) {
        return;
    }
    if (auto* movies = Morwel::FMV::CMoviePlayerController::GetSingletonPtr()) {
        movies->Update();
    }
    // Layer 0's objects (debug overlay, developer menu, mission text, prompts) have no step of their own.
    gWiiHomeMenuController.Process(1);
    if (ISharedObject* notifications = Manager2D::GetLayer1Notifications()) {
        notifications->Process(1);
    }
}

void ScreenFlowController::Render() {
    if (!ScreensRun()) {
        return;
    }
    if (auto* movies = Morwel::FMV::CMoviePlayerController::GetSingletonPtr()) {
        movies->RenderUpdate();
    }
    if (ISharedObject* notifications = Manager2D::GetLayer1Notifications()) {
        notifications->Render(1);
    }
}

}  // namespace FE
