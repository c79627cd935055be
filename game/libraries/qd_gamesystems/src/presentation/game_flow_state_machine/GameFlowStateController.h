#pragma once
// The game-flow controller. On each game-flow tick it reads the controllers (InputManager::Update); while a
// level loads outside steps 13 to 16 it runs the load step and a module LoadUpdate and sends no step
// messages; otherwise it sends the paused trio while the game is paused and the running trio otherwise,
// the tick carrying its own frame counter, and the current state runs from the running or paused tick.
// States: idle, GUI-paused, running, entering a load (which hands over to loading at once) and loading a
// level (the streaming sequence of a chapter load). Main thread only.
#include "Common/Singleton.h"
#include "SAS/SASTypes.h"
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
    GAMESTATE_AMOUNT = 7,
};

class GameFlowStateController : public KVS::CEventHandler, public BasicSingleton<GameFlowStateController> {
public:
    enum LoadType : s32 {
        LT_LOADING_LEVEL_ONLY = 0,
        LT_LOADING_SAVE_GAME = 1,
        LT_LOADING_KVS_DESIGN_STREAM = 2,
    };

    struct LoadLevelData {
        static constexpr u32 kLevelNameSize = 256;
        char m_LevelName[kLevelNameSize] = {};
        bool m_LargeLevelCollision = false;
        LoadType m_LoadType = LT_LOADING_LEVEL_ONLY;
        s32 m_LevelConfiguration = 0;
        // The name is kept.
        void SetDefaults();
        // Copies the name, cut to 255 characters; null empties it.
        void SetLevelName(const char* name);
    };
    struct PauseData {
        s32 m_JoypadId = 255;
        s32 m_ControllerId = 255;
        bool m_IsDropIn = false;
        bool m_IsDeath = false;
        void SetDefaults() { *this = PauseData(); }
    };
    struct ResetData {
        bool m_ResetToStart = false;
    };
    struct StateData {
        LoadLevelData m_LoadLevelData;
        PauseData m_PauseData;
        ResetData m_ResetData;
        void SetDefaults() {
            m_LoadLevelData.SetDefaults();
            m_PauseData.SetDefaults();
        }
    };

    struct StackEntry {
        GameFlowStateId m_State = GAMESTATE_NULL;
        StateData m_StateData;
        bool m_Paused = false;  // the flow's pause when the state was saved
    };
    // The states saved under temporary ones, newest on top.
    struct StackData {
        static constexpr s32 kCapacity = 10;
        StackEntry m_Data[kCapacity];
        s32 m_Positon = -1;  // the top entry; -1 when empty
        // False, nothing kept, when full.
        bool Push(const StackEntry& entry);
        void Pop();
        // An entry of GAMESTATE_NULL with default data when empty.
        const StackEntry& Top() const;
    };

    // Where a level load has got to (steps 1 to 20; 0 when none runs).
    struct LoadLevelState {
        u32 m_Step = 0;
        bool m_IsLoadingFromMenu = false;
        bool m_IsChapterLoaded = false;
        bool m_FirstZoneLoadingComplete = false;
        bool m_HeadLoadingComplete = false;
        bool m_BodyLoadingComplete = false;
        bool m_FmvFading = false;
        const char* m_LevelName = nullptr;  // the state data's level name while a chapter is loaded
        void SetDefaults();
    };

    GameFlowStateController() = default;
    ~GameFlowStateController() override;

    // Links the controller at 0x8000 to "iMsgGSCRunningTick", "iMsgPausedTick", "iMsgRunningTick" and
    // "iMsgStartSystem", installs the load state's stream notifications, enters the idle state and
    // initialises the loading-screen module.
    void Initialise();
    void HandleEvents(KVS::CMsg& msg) override;

    GameFlowStateId GetState() const { return m_State; }
    // The state data are replaced (defaults, then `data` when given) and the pause rule applied before
    // the switch; states 0, 6 and those outside 0 to 6 are refused (false).
    bool SetState(GameFlowStateId state, const StateData* data = nullptr);
    // Saves the current state and its data (unless ten are saved already), then switches as SetState.
    bool SetTemporaryState(GameFlowStateId state, const StateData* data = nullptr);
    // Switches back to the newest saved state, with its data, and drops it (also when the switch is
    // refused); false when nothing is saved. A state the pause rule does not cover (idle) gets back the
    // pause it had, so a pause taken while idle does not outlive its restore.
    bool RestoreFromTemporaryState();
    const StateData& GetStateData() const { return m_StateData; }
    const StackData& GetStateStack() const { return m_StateStack; }
    // The frame number the next running or paused tick carries.
    u32 FrameCounter() const { return m_FrameCounter; }

    // One step of the level-load sequence (the load-level state's Process).
    void ProcessLoadLevel();
    // The stream system's notifications while the controller exists.
    static void StreamLoadedNotificationCallback(SAS::StreamBufferId& buffer);
    static void StreamUnloadPreStartCallback(SAS::StreamBufferId& buffer);

    LoadLevelState m_LoadLevelState;
    s32 m_StartMessageCount = 0;

private:
    void Process();
    void ProcessState();
    void EnterState(GameFlowStateId state);
    void FinishLevelLoad();

    // The pause rule of a switch, then the switch itself.
    bool SwitchTo(GameFlowStateId state);

    GameFlowStateId m_State = GAMESTATE_NULL;
    StateData m_StateData;
    StackData m_StateStack;
    u32 m_FrameCounter = 0;
    bool m_ChapterLoaded = false;
    bool m_ChapterLocalisedLoaded = false;
};

namespace GameState {

// The platform pause, counted: the HOME menu and the disc-error screen each hold the game with it and
// pair every true with one false. The mode message goes out only when the game starts or stops being
// paused by anything. Safe from any thread.
void SetPlatformTRCPaused(bool paused);
bool GetPlatformTRCPaused();
// The game flow's own pause (the game paused under UI control). Each change sends the mode message that
// the combined pause state after it calls for.
void SetPausedONLYCallFromGameFlowStateController(bool paused);
// True while the game is paused by any pause source.
bool IsPaused();

}  // namespace GameState
