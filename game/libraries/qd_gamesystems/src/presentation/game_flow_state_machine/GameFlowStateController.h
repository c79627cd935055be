#pragma once
// The game-flow controller. On each game-flow tick it reads the controllers (InputManager::Update);
// while a level loads outside steps 13 to 16 it runs the load step and a module LoadUpdate and sends no
// step messages; otherwise it sends the paused trio while the game is paused and the running trio
// otherwise, the tick carrying its own frame counter, and the current state runs from the running or
// paused tick.
//
// The five states are objects of the controller's state machine (slots 1 to 5): idle, GUI-paused,
// running, entering a load (fades to black and fades the audio out, or hands over at once when the load
// comes from the menus) and loading a level (the streaming sequence of a chapter load, steps 1 to 20).
// A switch that is refused changes nothing: neither the state data nor the stack of saved states. The
// stack holds ten; an eleventh temporary state is refused. Main thread only, except the platform pause.
#include "Common/Singleton.h"
#include "SAS/SASTypes.h"
#include "finite_state_machine/FiniteStateMachine.h"
#include "framework/core/EventHandler/EventHandler.h"
#include "platform/types.h"

namespace GameState {
class EnterLoadingState;
class LoadLevelState;
}  // namespace GameState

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
        bool IsFull() const { return m_Positon + 1 >= kCapacity; }
    };

    // Where a level load has got to (steps 1 to 20; 0 when none runs).
    struct LoadLevelStateInfo {
        u32 m_Step = 0;
        bool m_IsLoadingFromMenu = false;
        bool m_IsChapterLoaded = false;
        bool m_FirstZoneLoadingComplete = false;
        bool m_HeadLoadingComplete = false;
        bool m_BodyLoadingComplete = false;
        bool m_FmvFading = false;
        bool m_HasFMVPlaybackBeenAttempted = false;
        bool m_HasFMVBegunPreparing = false;
        bool m_HasFMVStartedPlaying = false;
        const char* m_LevelName = nullptr;  // the state data's level name while a chapter is loaded
        // Step 0 and every flag clear (the loaded level's name is kept).
        void SetDefaults();
    };

    // What a level load does between two chapters to the level services (agents, game cameras,
    // environment, fadable geometry), which live above this library: start-up installs them.
    struct LevelServicesHooks {
        void (*mClose)() = nullptr;
        void (*mOpen)() = nullptr;
    };
    static LevelServicesHooks ms_LevelServices;

    // Builds the state machine with its five states, so the controller switches states before its
    // Initialise.
    GameFlowStateController();
    ~GameFlowStateController() override;

    // Links the controller at 0x8000 to "iMsgGSCRunningTick", "iMsgPausedTick", "iMsgRunningTick" and
    // "iMsgStartSystem", installs the load state's stream and movie callbacks, enters the idle state and
    // initialises the loading-screen module.
    void Initialise();
    void HandleEvents(KVS::CMsg& msg) override;

    GameFlowStateId GetState() const { return static_cast<GameFlowStateId>(m_GameFlowStateMachine.m_CurrentStateId); }
    // The state data are replaced (defaults, then `data` when given) and the pause rule applied before
    // the switch. States without a state object (0, 6, outside 0 to 6) are refused (false) and nothing
    // changes.
    bool SetState(GameFlowStateId state, const StateData* data = nullptr);
    // Saves the current state and its data, then switches as SetState. Refused (false, nothing changed)
    // for a state SetState refuses and when ten states are saved already.
    bool SetTemporaryState(GameFlowStateId state, const StateData* data = nullptr);
    // Switches back to the newest saved state, with its data, and drops it (also when the switch is
    // refused); false when nothing is saved. A state the pause rule does not cover (idle) gets back the
    // pause it had, so a pause taken while idle does not outlive its restore.
    bool RestoreFromTemporaryState();
    const StateData& GetStateData() const { return m_StateData; }
    const StackData& GetStateStack() const { return m_StateStack; }
    // The frame number the next running or paused tick carries.
    u32 FrameCounter() const { return m_FrameCounter; }
    // The steps of the last level load, in order (for the program's report), and how many there were.
    static constexpr u32 kStepLogSize = 32;
    const u8* LastLoadSteps(u32& count) const {
        count = m_StepLogCount;
        return m_StepLog;
    }
    const char* LastLoadLevelName() const { return m_LastLoadLevelName; }

    FiniteStateMachine m_GameFlowStateMachine;
    LoadLevelStateInfo m_LoadLevelState;
    s32 m_StartMessageCount = 0;

private:
    friend class GameState::EnterLoadingState;
    friend class GameState::LoadLevelState;
    void Process();
    bool CanSwitchTo(GameFlowStateId state) const;
    // The pause rule of a switch, then the switch itself.
    bool SwitchTo(GameFlowStateId state);
    void NoteStep(u32 step);

    // The machine's tables and its five states live in the controller: a test that resets the heaps
    // after building a controller keeps a working one.
    static constexpr u32 kStateStorage = 64;
    FSMState* m_StateTable[GAMESTATE_AMOUNT] = {};
    FSMGroup* m_GroupTable[1] = {};
    alignas(16) unsigned char m_StateObjects[5][kStateStorage] = {};

    StateData m_StateData;
    StackData m_StateStack;
    u32 m_FrameCounter = 0;
    u8 m_StepLog[kStepLogSize] = {};
    u32 m_StepLogCount = 0;
    char m_LastLoadLevelName[LoadLevelData::kLevelNameSize] = {};
};

namespace GameState {

// The platform pause, counted: the HOME menu and the disc-error screen each hold the game with it and
// pair every true with one false (an unpaired false leaves the count at 0). The mode message goes out
// only when the game starts or stops being paused by anything; asked for on another thread than the
// controller's, it is delivered on the controller's thread at its next step.
void SetPlatformTRCPaused(bool paused);
bool GetPlatformTRCPaused();
u32 GetPlatformTRCPauseCount();
// The game flow's own pause (the game paused under UI control). Each change sends the mode message that
// the combined pause state after it calls for.
void SetPausedONLYCallFromGameFlowStateController(bool paused);
// True while the game is paused by any pause source. Any thread.
bool IsPaused();
// Sends the mode messages other threads asked for, in order (the controller's step does it).
void DeliverPendingModeMessages();

class Idle final : public FSMState {
public:
    s32 NextStateRequired() override { return NEXTSTATE_NONE; }
    s32 GetFSMStateId() override { return GAMESTATE_IDLE; }
    const char* GetDescriptor() override { return "Idle"; }
};

class GuiControlGamePaused final : public FSMState {
public:
    s32 NextStateRequired() override { return NEXTSTATE_NONE; }
    s32 GetFSMStateId() override { return GAMESTATE_GUI_CONTROL_GAME_PAUSED; }
    const char* GetDescriptor() override { return "GuiControlGamePaused"; }
};

class GameRunning final : public FSMState {
public:
    s32 NextStateRequired() override { return NEXTSTATE_NONE; }
    s32 GetFSMStateId() override { return GAMESTATE_GAME_RUNNING; }
    const char* GetDescriptor() override { return "GameRunning"; }
};

class EnterLoadingState final : public FSMState {
public:
    enum InternalState : s32 {
        EL_BEGIN_LOADING = 0,
        EL_WAITING_FOR_AUDIO_TO_CLEAR = 1,
        EL_WAITING_FOR_FADE_TO_BLACK = 2,
        EL_NUM_STATES = 3,
    };

    explicit EnterLoadingState(GameFlowStateController* owner);
    ~EnterLoadingState() override;
    s32 Process() override;
    void Enter() override;
    void Exit() override { m_internalState = EL_BEGIN_LOADING; }
    s32 NextStateRequired() override { return NEXTSTATE_NONE; }
    s32 GetFSMStateId() override { return GAMESTATE_ENTER_LOADING; }
    const char* GetDescriptor() override { return "EnterLoadingState"; }

    GameFlowStateController* m_pOwner;
    InternalState m_internalState = EL_BEGIN_LOADING;
    static inline EnterLoadingState* m_pThis = nullptr;
};

class LoadLevelState final : public FSMState {
public:
    static constexpr s32 kNextStateOptional = 1;

    explicit LoadLevelState(GameFlowStateController* owner);
    ~LoadLevelState() override;
    s32 Process() override;
    void Enter() override;
    s32 NextStateRequired() override { return kNextStateOptional; }
    s32 GetFSMStateId() override { return GAMESTATE_LOAD_LEVEL; }
    const char* GetDescriptor() override { return "LoadLevelState"; }

    // Puts the stream, audio-bank, safe-to-free and movie callbacks in place (the controller's
    // Initialise); the destructor takes back those still in place.
    static void InstallCallbacks();
    static void StreamLoadedNotificationCallback(SAS::StreamBufferId& buffer);
    static void StreamUnloadPreStartCallback(SAS::StreamBufferId& buffer);
    static void StreamUnloadStartCallback(SAS::StreamBufferId& buffer);
    static bool AudioBankLoadProcessCallback();
    static bool IsSafeToFreeCallback(SAS::StreamBufferId& buffer);
    static void FMVAttemptedCallback(s32 code);
    static void LoadingScreenBeganFadingCallback();
    static void FinishLevelLoad();
    static void UnLoadLevelCallback();

    GameFlowStateController* m_pOwner;
    bool m_pChapterLoaded = false;
    bool m_pChapterLocalisedLoaded = false;
    static inline LoadLevelState* m_pThis = nullptr;
};

}  // namespace GameState
