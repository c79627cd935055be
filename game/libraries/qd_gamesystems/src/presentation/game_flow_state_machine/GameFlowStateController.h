#pragma once
// The game-flow controller, as far as the framework's loop relies on it: on each game-flow tick it reads
// the controllers (InputManager::Update), broadcasts LoadUpdate with the active timeline's game clock, then sends the paused trio while the game
// is paused and the running trio otherwise, the tick carrying its own frame counter.
#include "Common/Singleton.h"
#include "framework/core/EventHandler/EventHandler.h"
#include "platform/types.h"

enum GameFlowStateId : s32 {
    GAMESTATE_NULL = 0,
    GAMESTATE_IDLE = 1,
    GAMESTATE_GUI_CONTROL_GAME_PAUSED = 2,
    GAMESTATE_GAME_RUNNING = 3,
    GAMESTATE_ENTER_LOADING = 4,
    GAMESTATE_LOAD_LEVEL = 5,
    GAMESTATE_LOAD_FAIL = 6,
};

class GameFlowStateController : public KVS::CEventHandler, public BasicSingleton<GameFlowStateController> {
public:
    GameFlowStateController() = default;
    ~GameFlowStateController() override;

    // Links the controller at 0x8000 to "iMsgGSCRunningTick", "iMsgPausedTick", "iMsgRunningTick" and
    // "iMsgStartSystem".
    void Initialise();
    void HandleEvents(KVS::CMsg& msg) override;

    GameFlowStateId GetState() const { return m_State; }
    // The state machine's transitions are not built yet: the state is set as a whole.
    void SetState(GameFlowStateId state) { m_State = state; }
    // The frame number the next running or paused tick carries.
    u32 FrameCounter() const { return m_FrameCounter; }

    // Where a level load has got to.
    struct LoadLevelState {
        u32 m_Step = 0;
        bool m_IsChapterLoaded = false;
        const char* m_LevelName = nullptr;
    };
    LoadLevelState m_LoadLevelState;

private:
    GameFlowStateId m_State = GAMESTATE_NULL;
    u32 m_FrameCounter = 0;
};

namespace GameState {

// The platform pause (the disc-error screen holds the game with it). Safe from any thread.
void SetPlatformTRCPaused(bool paused);
bool GetPlatformTRCPaused();
// The game flow's own pause (the game paused under UI control).
void SetPausedONLYCallFromGameFlowStateController(bool paused);
// True while the game is paused by any pause source.
bool IsPaused();

}  // namespace GameState
