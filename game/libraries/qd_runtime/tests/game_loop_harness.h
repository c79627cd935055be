#pragma once
// The framework's headless loop with the game on top: the game's hooks installed, and the game services
// and the platform pause forgotten along with the framework between tests.
#include "../../../../x-platform/packages/morwel_gameframework/tests/loop_harness.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"
#include "startup/GameServices.h"
#include "startup/Main.h"
#include "startup/RuntimeInit.h"

namespace LoopTest {

inline void ResetGame() {
    Morwel::GameServices_ResetForTests();
    GameState::SetPlatformTRCPaused(false);
}

class GameSide {
public:
    GameSide() {
        ResetGame();
        Quorvane::InstallGameHooks();
    }
    // What the run's start-up built on the host heap is released while the heaps still hold its owners.
    ~GameSide() {
        Morwel::Runtime_ResetForTests();
        ResetGame();
    }
    GameSide(const GameSide&) = delete;
    GameSide& operator=(const GameSide&) = delete;
};

// The game side goes before the framework's heaps are rebuilt.
class GameHarness : public Harness, private GameSide {
public:
    explicit GameHarness(float refreshHz) : Harness(refreshHz) {}
};

}  // namespace LoopTest
