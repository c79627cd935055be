#include "presentation/frontend2D/Manager2D.h"

#include "framework/core/EventHandler/FrameworkMessages.h"
#include "presentation/frontend2D/WiiHomeMenuController.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"

namespace FE {

namespace {

constexpr u16 kControllerPriority = 0x8000;

}  // namespace

void Manager2D::Initialise() {
    gWiiHomeMenuController.Initialise();
    mInitialised = true;
}

ScreenFlowController::~ScreenFlowController() { UnLinkMsg(KVS::iMsgGSCRunningTick); }

void ScreenFlowController::Initialise(const ScreenImplementation* implementations,
                                      const ScreenImplementationAssignment* assignments, const ScreenFlowData* flows) {
    mpImplementations = implementations;
    mpAssignments = assignments;
    mpFlows = flows;
    LinkMsg(KVS::iMsgGSCRunningTick, KVS::kFormatUInt32, kControllerPriority);
}

void ScreenFlowController::HandleEvents(KVS::CMsg& msg) {
    if (KVS::iMsgGSCRunningTick == msg.Id) {
        Process();
    }
}

void ScreenFlowController::Process() {
    const GameFlowStateController* flow = GameFlowStateController::GetInstance();
    if (flow == nullptr || flow->GetState() < GAMESTATE_IDLE || flow->GetState() > GAMESTATE_LOAD_LEVEL) {
        return;
    }
    // Layer 0's objects (debug overlay, developer menu, mission text, prompts) have no step of their own.
    gWiiHomeMenuController.Process(1);
}

}  // namespace FE
