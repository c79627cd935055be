#include "startup/GameServices.h"

#include "framework/core/MemoryHandler/NewOperators.h"
#include "framework/toolkits/time/Clocks.h"
#include "message/MessageDataManager.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"

namespace {

bool s_GlobalServicesCreated = false;

}  // namespace

namespace Morwel {

// The stream slot groups are registered by the streaming system's set-up, which does not exist yet;
// nothing else happens before the clocks are set up.
void GameServices_PreInit() {}

// Of the services created in this order, the time manager, the message data manager and the game-flow
// controller exist so far; the others join in their places as their subsystems are built.
void GameServices_Create() {
    if (s_GlobalServicesCreated) {
        return;
    }
    Clocks::Open();
    auto* messages = new ("Wyt::GameServicesCreate::MessageDataManager") MessageDataManager();
    messages->Initialise();
    auto* gameFlow = new ("Wyt::GameServicesCreate::GameFlowStateController") GameFlowStateController();
    gameFlow->Initialise();
    s_GlobalServicesCreated = true;
}

void GameServices_Open() { Clocks::Open(); }

void GameServices_ResetForTests() {
    GameFlowStateController::ms_pInstance = nullptr;
    MessageDataManager::ms_pInstance = nullptr;
    s_GlobalServicesCreated = false;
}

}  // namespace Morwel
