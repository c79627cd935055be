#include "presentation/game_flow_state_machine/GameFlowStateController.h"

#include <atomic>

#include "ModuleSystem/cModuleManager.h"
#include "framework/core/EventHandler/FrameworkMessages.h"
#include "framework/toolkits/time/Clocks.h"
#include "input/InputManager.h"

namespace {

constexpr u16 kControllerPriority = 0x8000;

// Set and cleared by the disc-error thread while the main thread reads it.
std::atomic<bool> gPlatformTRCPaused{false};
bool gPaused = false;

}  // namespace

GameFlowStateController::~GameFlowStateController() {
    UnLinkMsg(KVS::iMsgGSCRunningTick);
    UnLinkMsg(KVS::iMsgPausedTick);
    UnLinkMsg(KVS::iMsgRunningTick);
    UnLinkMsg(KVS::iMsgStartSystem);
}

void GameFlowStateController::Initialise() {
    LinkMsg(KVS::iMsgGSCRunningTick, KVS::kFormatUInt32, kControllerPriority);
    LinkMsg(KVS::iMsgPausedTick, KVS::kFormatUInt32, kControllerPriority);
    LinkMsg(KVS::iMsgRunningTick, KVS::kFormatUInt32, kControllerPriority);
    LinkMsg(KVS::iMsgStartSystem, nullptr, kControllerPriority);
}

void GameFlowStateController::HandleEvents(KVS::CMsg& msg) {
    if (!(KVS::iMsgGSCRunningTick == msg.Id)) {
        return;
    }
    InputManager::Update();
    using Morwel::Clocks::m_ActiveTimeline;
    cModuleManager::GetMe()->LoadUpdate(Morwel::Clocks::m_GameClock[m_ActiveTimeline]);

    const bool paused = GameState::IsPaused();
    KVS::CEventId& preTick = paused ? KVS::iMsgPausedPreTick : KVS::iMsgRunningPreTick;
    KVS::CEventId& tick = paused ? KVS::iMsgPausedTick : KVS::iMsgRunningTick;
    KVS::CEventId& postTick = paused ? KVS::iMsgPausedPostTick : KVS::iMsgRunningPostTick;
    KVS::SendIfRegistered(preTick, nullptr);
    KVS::SendIfRegistered(tick, KVS::UInt32Data(m_FrameCounter));
    ++m_FrameCounter;
    KVS::SendIfRegistered(postTick, nullptr);
}

namespace GameState {

void SetPlatformTRCPaused(bool paused) { gPlatformTRCPaused.store(paused); }

bool GetPlatformTRCPaused() { return gPlatformTRCPaused.load(); }

void SetPausedONLYCallFromGameFlowStateController(bool paused) { gPaused = paused; }

bool IsPaused() { return gPaused || gPlatformTRCPaused.load(); }

}  // namespace GameState
