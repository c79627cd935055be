#include "QuorvaneGameBase.h"

#include <memory>

#include "Common/PlatformTrace.h"
#include "Wii/Pointer.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/toolkits/time/Clocks.h"
#include "physics/KVPhysicsManager.h"

QuorvaneRailCamera QuorvaneGameBase::m_Camera;

namespace {

const char* StateName(BaseState* state) { return state != nullptr ? state->GetName() : "(null)"; }

}  // namespace

// [SECTION] State objects

void BaseState::Enter(QuorvaneGameBase*) {}
void BaseState::Update(QuorvaneGameBase*) {}
void BaseState::Exit(QuorvaneGameBase*) {}

void PreGameSyncState::Update(QuorvaneGameBase* game) { game->SetBaseState(game->GetStateGamePlay()); }

void TutorialState::Enter(QuorvaneGameBase* game) {
    gControllerTutorialFlow.PlayTutorial(&QuorvaneGameBase::GetCamera(), game->GetTutorial());
}

void TutorialState::Update(QuorvaneGameBase* game) {
    if (!gControllerTutorialFlow.SimUpdate(Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline])) {
        game->SetBaseState(game->GetStateGamePlay());
    }
}

void TutorialState::Exit(QuorvaneGameBase*) { gControllerTutorialFlow.QuitTutorial(); }

// [SECTION] Game base

void QuorvaneGameBase::operator delete(void* block) {
    if (block != nullptr) {
        Morwel::GlobalAllocator::GetSingleton()->Free(block, 0);
    }
}

void QuorvaneGameBase::Init(const QuorvaneGameOptions& options) {
    m_InitialOptions = options;
    m_AnimationTimer.Reset();
    SetGameState(-1, false);
}

void QuorvaneGameBase::DeInit() {
    if (m_InstancePtr != nullptr) {
        *m_InstancePtr = nullptr;
    }
    Wii::gPointer.SetMode(WII_POINTER_FINGER);
    SetGravity(cVector(0.0f, -9.8f, 0.0f, 0.0f));
    m_GameState = -1;
}

s32 QuorvaneGameBase::GetMaxGameModes() { return 0; }

bool QuorvaneGameBase::SimUpdate(const cTime&) {
    m_AnimationTimer.Update();
    if (m_CurrentBaseState != nullptr) {
        m_CurrentBaseState->Update(this);
    }
    return m_CurrentBaseState != nullptr;
}

void QuorvaneGameBase::RenderUpdate(sRenderScene&, const cTime&) {}
QuorvaneAudio::Samples* QuorvaneGameBase::GetAudioSamples() { return nullptr; }
s32 QuorvaneGameBase::GetMaxPlayers() { return 1; }
s32 QuorvaneGameBase::GetMaxLocalPlayers() { return GetMaxPlayers(); }
s32 QuorvaneGameBase::GetMinPlayers() { return 1; }
QuorvanePlayer* QuorvaneGameBase::GetPlayer(s32) { return nullptr; }
s32 QuorvaneGameBase::GetScore(s32) { return 0; }
s32 QuorvaneGameBase::GetFinalScore(s32) { return 0; }
bool QuorvaneGameBase::ShowFinalScores() { return false; }
bool QuorvaneGameBase::FinalScoreIsHighscore(s32) { return false; }
s32 QuorvaneGameBase::GetProfileID(s32 player) { return player; }
void QuorvaneGameBase::SetGameOptions(const QuorvaneGameOptions*) {}

void QuorvaneGameBase::SetGravity(const cVector& gravity) {
    KVPhysicsManager* physics = KVPhysicsManager::GetInstance();
    KVPWorld* world = physics != nullptr ? physics->GetWorld() : nullptr;
    if (world != nullptr) {
        world->Simulation().SetGravity(gravity.x, gravity.y, gravity.z);
    }
}

void QuorvaneGameBase::ResetCameraForTests() {
    std::destroy_at(&m_Camera);
    std::construct_at(&m_Camera);
}

BaseState* QuorvaneGameBase::GetStateEndScreen() { return &m_EndScreenState; }

void QuorvaneGameBase::SetGameState(s32 state, bool) { m_GameState = state; }

void QuorvaneGameBase::SetBaseState(BaseState* state) {
    PlatformTrace("QuorvaneGameBase::SetBaseState - Leaving %s state\n", StateName(m_CurrentBaseState));
    if (m_CurrentBaseState != nullptr) {
        m_CurrentBaseState->Exit(this);
    }
    m_CurrentBaseState = state;
    PlatformTrace("QuorvaneGameBase::SetBaseState - Entering %s state\n", StateName(state));
    if (state != nullptr) {
        state->Enter(this);
    }
}

const char* QuorvaneGameBase::GetCurrentStateName() const { return StateName(m_CurrentBaseState); }
