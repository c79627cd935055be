/*
 * Drives the game flow as a state machine and runs the frame tick around it. Process sends the
 * paused or running tick messages, which come back to HandleEvents and step the machine; during a
 * load, steps outside 13 to 16 are run directly instead. A load passes through EnterLoadingState,
 * which fades out, then LoadLevelState, whose numbered steps unload the old chapter and stream in
 * the new one, waiting on flags set by stream and movie callbacks. The pause combines a game flag
 * with a platform count, and mode messages asked for on other threads queue until the controller's
 * next step.
 */
#include "presentation/game_flow_state_machine/GameFlowStateController.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "Common/PlatformTrace.h"
#include "Memory/cHeapManager.h"
#include "ModuleSystem/cModuleManager.h"
#include "Slots/GlobalSlotManager.h"
#include "Stream/Stream.h"
#include "Stream/StreamQueue.h"
#include "Visibility/Visibility.h"
#include "game_babble_interface/GameBabbleInterface.h"
#include "audio/AudioManager.h"
#include "carrousel/CarrouselStreamingPolicyManager.h"
#include "chapter_manager/ChapterManager.h"
#include "environment_manager/EnvironmentManager.h"
#include "event_manager/EventManager.h"
#include "framework/core/EventHandler/FrameworkMessages.h"
#include "framework/core/MemoryHandler/LocalAllocator.h"
#include "framework/core/MemoryHandler/NewOperators.h"
#include "framework/toolkits/time/Clocks.h"
#include "head_manager/HeadManager.h"
#include "hybrid_system/HybridManager.h"
#include "input/InputManager.h"
#include "kettra_rt_cct/CCTRuntime.h"
#include "loading_screen/LoadingScreenModule.h"
#include "message/MessageDataManager.h"
#include "AudioMain.h"
#include "modules/MoviePlayer/MoviePlayerController.h"
#include "physics/PhysicsHelper.h"
#include "presentation/Tasks/Task_ChapterLoading.h"
#include "script_manager/ScriptManager.h"
#include "streaming/QDEventSlotManager.h"
#include "streaming/QDZoneManager.h"

namespace {

constexpr u16 kControllerPriority = 0x8000;

// Changed by the disc-error thread while the main thread reads it.
std::atomic<u32> gPlatformTRCPaused{0};
std::recursive_mutex gPlatformTRCMutex;
// The pause asked for by the game flow states. It is kept apart from the platform count so that
// releasing one does not lift the other.
std::atomic<bool> gPaused{false};

// The controller's thread; mode messages asked for elsewhere wait for its next step.
std::atomic<std::thread::id> gControllerThread{};
std::mutex gPendingMutex;
constexpr u32 kMaxPendingModes = 16;
bool gPendingModes[kMaxPendingModes] = {};  // true: paused mode
u32 gPendingModeCount = 0;

// With no owner recorded, before a controller exists or after it is destroyed, every thread counts
// as the controller's and messages are sent at once.
bool OnControllerThread() {
    const std::thread::id owner = gControllerThread.load();
    return owner == std::thread::id() || owner == std::this_thread::get_id();
}

void SendModeMessage(bool paused) {
    if (OnControllerThread()) {
        KVS::SendIfRegistered(paused ? KVS::iMsgSetPausedMode : KVS::iMsgSetRunningMode, nullptr);
        return;
    }
    const std::lock_guard<std::mutex> lock(gPendingMutex);
    // Kept in order; a full queue keeps the newest in its last place, since the mode it leaves is what counts.
    gPendingModes[gPendingModeCount < kMaxPendingModes ? gPendingModeCount++ : kMaxPendingModes - 1] = paused;
}

// Neither a buffer being unloaded nor a queued stream.
bool StreamsIdle() {
    const SAS::Stream& stream = SAS::Stream::msSingleton;
    for (int i = 0; i < stream.GetStreamBufferNum(); ++i) {
        // The comparison relies on the enum's order: UNLOADSTATE_POST and whatever follows it
        // count as an unload still in progress.
        if (stream.GetUnloadState(SAS::StreamBufferId(i)) >= SAS::UNLOADSTATE_POST) {
            return false;
        }
    }
    return !SAS::AsyncStreamManager::msSingleton.StreamsPending();
}

// EnterLoadingState waits for this before it goes on, while the load steps only check it and leave
// out the begin fade when it is false.
bool AudioReady() {
    const AudioPauseState state = gAudioManager.GetPauseState();
    return state == eAudioPaused || state == eAudioTransition;
}

void FadeToBlack(float seconds) {
    if (EnvironmentManager* environment = EnvironmentManager::GetInstance()) {
        environment->FadeToBlack(seconds);
    }
}

void FadeFromBlack(float seconds) {
    if (EnvironmentManager* environment = EnvironmentManager::GetInstance()) {
        environment->FadeFromBlack(seconds);
    }
}

void SendGameMessage(const KVS::CEventId& id) {
    MessageDataManager* messages = MessageDataManager::GetInstance();
    if (messages == nullptr) {
        return;
    }
    // The pad carries no data, only the null type; it is released here once sent, so no handler
    // should keep it.
    StandardMessageDataHeader* pad = messages->CreateMsg(MESSAGEDATATYPE_NULL);
    messages->Send(id, pad);
    messages->ReleaseMsg(pad);
}

// The group of the slot that owns the buffer, with its sub-type.
struct BufferGroup {
    SAS::SlotGroupId id;
    SAS::StreamSubType subType = SAS::eSST_INVALID;
};
// A buffer without a valid group gives a default id and eSST_INVALID. The sub-type matters because
// ChapterGroup also gives a default id when there is no chapter manager, so comparing ids alone
// could match the two.
BufferGroup GroupOf(const SAS::StreamBufferId& buffer) {
    SAS::GlobalSlotManager& slots = SAS::GlobalSlotManager::It();
    const SAS::SlotGroupHandle group = slots.GetSlotGroup(slots.GetSlotId(buffer));
    if (!group.IsValid()) {
        return {};
    }
    return {SAS::GlobalSlotManager::GetSlotGroupId(group), SAS::GlobalSlotManager::GetSlotGroupSubType(group)};
}

SAS::SlotGroupId ChapterGroup() {
    const ChapterManager* chapters = ChapterManager::GetInstance();
    return chapters != nullptr ? chapters->GetSlotGroup() : SAS::SlotGroupId();
}


}  // namespace

// Step 10 of the load calls these around the physics restart; either hook may be null and is then
// skipped.
GameFlowStateController::LevelServicesHooks GameFlowStateController::ms_LevelServices;

// The level name is left as it is; only SetLevelName or a copy of the whole struct changes it.
void GameFlowStateController::LoadLevelData::SetDefaults() {
    m_LargeLevelCollision = false;
    m_LoadType = LT_LOADING_LEVEL_ONLY;
    m_LevelConfiguration = 0;
}

void GameFlowStateController::LoadLevelData::SetLevelName(const char* name) {
    // Emptying the buffer first lets strncat append from the start, and strncat always writes the
    // terminator, so a long name is cut to kLevelNameSize - 1 characters and null gives an empty
    // name. The name must not point into this buffer, as it would be emptied before being read.
    m_LevelName[0] = '\0';
    if (name != nullptr) {
        std::strncat(m_LevelName, name, kLevelNameSize - 1);
    }
}

void GameFlowStateController::LoadLevelStateInfo::SetDefaults() {
    // The name pointer is carried over the reset, so the level last loaded stays known while the
    // next load starts with fresh flags.
    const char* levelName = m_LevelName;
    *this = LoadLevelStateInfo();
    m_LevelName = levelName;
}

GameFlowStateController::GameFlowStateController() {
    gControllerThread.store(std::this_thread::get_id());
    char name[] = "GameFlowStateMachine";
    m_GameFlowStateMachine.Initialise(GAMESTATE_AMOUNT, 1, name, m_StateTable, m_GroupTable);
    // The states are built in place inside m_StateObjects, so each slot must be large enough for
    // its state; a state that grows past kStateStorage stops the build here.
    static_assert(sizeof(GameState::EnterLoadingState) <= kStateStorage && sizeof(GameState::LoadLevelState) <= kStateStorage);
    m_GameFlowStateMachine.RegisterState(new (static_cast<void*>(m_StateObjects[0])) GameState::Idle());
    m_GameFlowStateMachine.RegisterState(new (static_cast<void*>(m_StateObjects[1])) GameState::GuiControlGamePaused());
    m_GameFlowStateMachine.RegisterState(new (static_cast<void*>(m_StateObjects[2])) GameState::GameRunning());
    m_GameFlowStateMachine.RegisterState(new (static_cast<void*>(m_StateObjects[3])) GameState::EnterLoadingState(this));
    m_GameFlowStateMachine.RegisterState(new (static_cast<void*>(m_StateObjects[4])) GameState::LoadLevelState(this));
}

// The messages are unlinked first so that no tick reaches a machine being taken apart. The states
// were built with placement new, so their destructors are called by hand, while the machine can
// still look them up.
GameFlowStateController::~GameFlowStateController() {
    UnLinkMsg(KVS::iMsgGSCRunningTick);
    UnLinkMsg(KVS::iMsgPausedTick);
    UnLinkMsg(KVS::iMsgRunningTick);
    UnLinkMsg(KVS::iMsgStartSystem);
    for (s32 id = GAMESTATE_IDLE; id <= GAMESTATE_LOAD_LEVEL; ++id) {
        if (FSMState* state = m_GameFlowStateMachine.GetState(id)) {
            state->~FSMState();
        }
    }
    m_GameFlowStateMachine.DeInitialise();
    // Giving up the thread and emptying the queue keeps mode changes meant for this controller
    // from being delivered under a later one.
    gControllerThread.store(std::thread::id());
    const std::lock_guard<std::mutex> lock(gPendingMutex);
    gPendingModeCount = 0;
}

void GameFlowStateController::Initialise() {
    m_StartMessageCount = 0;
    m_StateStack.m_Positon = -1;
    // The thread that calls Initialise becomes the owner, even if another one constructed the
    // controller.
    gControllerThread.store(std::this_thread::get_id());
    LinkMsg(KVS::iMsgGSCRunningTick, KVS::kFormatUInt32, kControllerPriority);
    // The controller listens to the paused and running ticks that its own Process sends; that is
    // how the machine is stepped on an ordinary frame.
    LinkMsg(KVS::iMsgPausedTick, KVS::kFormatUInt32, kControllerPriority);
    LinkMsg(KVS::iMsgRunningTick, KVS::kFormatUInt32, kControllerPriority);
    LinkMsg(KVS::iMsgStartSystem, nullptr, kControllerPriority);
    GameState::LoadLevelState::InstallCallbacks();
    m_LoadLevelState.SetDefaults();
    // The first switch does not go through SetState: the pause is left alone.
    m_GameFlowStateMachine.SetState(GAMESTATE_IDLE, 0);
    LoadingScreenModule::It().Init();
}

// The outer tick runs a whole frame through Process, and the inner tick sent from there arrives
// here again to step the machine. Start messages are only counted; step 20 of a load waits for the
// count.
void GameFlowStateController::HandleEvents(KVS::CMsg& msg) {
    if (KVS::iMsgGSCRunningTick == msg.Id) {
        Process();
    } else if (KVS::iMsgRunningTick == msg.Id || KVS::iMsgPausedTick == msg.Id) {
        m_GameFlowStateMachine.Process();
    } else if (KVS::iMsgStartSystem == msg.Id) {
        ++m_StartMessageCount;
    }
}

void GameFlowStateController::Process() {
    // Mode changes queued by other threads go out before the pause is read below, so listeners
    // hear of the new mode before its first tick.
    GameState::DeliverPendingModeMessages();
    InputManager::Update();
    // The step is read before the machine runs, so it decides the path for the whole frame. A
    // frame that begins at step 12 takes the direct path even though it ends at 13; the next one
    // sends paused ticks, since loading holds the game paused.
    const u32 step = m_LoadLevelState.m_Step;
    if (GetState() == GAMESTATE_LOAD_LEVEL && (step < 13 || step > 16 || GameState::LoadLevelState::m_pThis == nullptr)) {
        m_GameFlowStateMachine.Process();
        using Morwel::Clocks::m_ActiveTimeline;
        // No tick messages go out on this path, so the modules get their load update here instead,
        // and m_FrameCounter stands still.
        cModuleManager::GetMe()->LoadUpdate(Morwel::Clocks::m_GameClock[m_ActiveTimeline]);
        return;
    }
    // Read once, so the three messages of a frame belong to the same mode even if a handler
    // changes the pause between them.
    const bool paused = GameState::IsPaused();
    KVS::CEventId& preTick = paused ? KVS::iMsgPausedPreTick : KVS::iMsgRunningPreTick;
    KVS::CEventId& tick = paused ? KVS::iMsgPausedTick : KVS::iMsgRunningTick;
    KVS::CEventId& postTick = paused ? KVS::iMsgPausedPostTick : KVS::iMsgRunningPostTick;
    KVS::SendIfRegistered(preTick, nullptr);
    KVS::SendIfRegistered(tick, KVS::UInt32Data(m_FrameCounter));
    KVS::SendIfRegistered(postTick, nullptr);
    ++m_FrameCounter;
}

// m_Positon is the index of the top entry and -1 when empty, so the first push goes to index 0. A
// full stack refuses the entry and stays unchanged.
bool GameFlowStateController::StackData::Push(const StackEntry& entry) {
    if (IsFull()) {
        return false;
    }
    m_Data[++m_Positon] = entry;
    return true;
}

void GameFlowStateController::StackData::Pop() {
    if (m_Positon >= 0) {
        --m_Positon;
    }
}

// The reference points into the stack, where the next Push after a Pop overwrites it; keep a copy
// if it must last. An empty stack gives a shared default entry.
const GameFlowStateController::StackEntry& GameFlowStateController::StackData::Top() const {
    static const StackEntry kEmpty;
    return m_Positon >= 0 ? m_Data[m_Positon] : kEmpty;
}

bool GameFlowStateController::CanSwitchTo(GameFlowStateId state) const {
    return state > GAMESTATE_NULL && state < GAMESTATE_AMOUNT && m_GameFlowStateMachine.GetState(state) != nullptr;
}

// The state is checked before m_StateData is touched, so a refused request leaves the current
// state's data alone.
bool GameFlowStateController::SetState(GameFlowStateId state, const StateData* data) {
    if (!CanSwitchTo(state)) {
        return false;
    }
    // The data is reset before the copy, so a caller that wants to pass on the controller's own
    // m_StateData must hand in a copy of it.
    m_StateData.SetDefaults();
    if (data != nullptr) {
        m_StateData = *data;
    }
    return SwitchTo(state);
}

bool GameFlowStateController::SetTemporaryState(GameFlowStateId state, const StateData* data) {
    // Checked before the push, or a refused state would leave an entry on the stack that no switch
    // matches.
    if (!CanSwitchTo(state)) {
        return false;
    }
    // Switching without saving would lose the state it replaced for good.
    if (!m_StateStack.Push(StackEntry{GetState(), m_StateData, gPaused.load()})) {
        PlatformTrace("GameFlowStateController - WARNING ten temporary states are held: state %d refused\n",
                      static_cast<int>(state));
        return false;
    }
    return SetState(state, data);
}

bool GameFlowStateController::RestoreFromTemporaryState() {
    if (m_StateStack.m_Positon < 0) {
        return false;
    }
    // Copied out before the pop and the switch, since a state set on the way could push over the
    // slot.
    const StackEntry entry = m_StateStack.Top();
    m_StateStack.Pop();
    if (!CanSwitchTo(entry.m_State)) {
        return false;
    }
    m_StateData = entry.m_StateData;
    const bool switched = SwitchTo(entry.m_State);
    // SwitchTo sets the pause itself for the other states but leaves it alone for idle, so the
    // pause saved by SetTemporaryState has to be put back here.
    if (entry.m_State == GAMESTATE_IDLE) {
        GameState::SetPausedONLYCallFromGameFlowStateController(entry.m_Paused);
    }
    return switched;
}

// Sets the pause that belongs to the state before asking the machine to switch, so the mode
// message goes out ahead of the change. Idle has no pause of its own and keeps the current one.
bool GameFlowStateController::SwitchTo(GameFlowStateId state) {
    switch (state) {
        case GAMESTATE_GAME_RUNNING:
        case GAMESTATE_ENTER_LOADING:
            GameState::SetPausedONLYCallFromGameFlowStateController(false);
            break;
        case GAMESTATE_GUI_CONTROL_GAME_PAUSED:
        case GAMESTATE_LOAD_LEVEL:
            GameState::SetPausedONLYCallFromGameFlowStateController(true);
            break;
        default:
            break;
    }
    const bool switched = m_GameFlowStateMachine.SetState(state, 0) != 0;
    if (switched) {
        PlatformTrace("GameFlowStateController - entering %s\n", m_GameFlowStateMachine.GetState(state)->GetDescriptor());
    }
    return switched;
}

void GameFlowStateController::NoteStep(u32 step) {
    // Only a change of step is logged, and nothing more once the log is full. Steps 1, 2, 3, 3, 4,
    // 3 are kept as 1, 2, 3, 4, 3.
    if (m_StepLogCount < kStepLogSize && (m_StepLogCount == 0 || m_StepLog[m_StepLogCount - 1] != step)) {
        m_StepLog[m_StepLogCount++] = static_cast<u8>(step);
    }
}

namespace GameState {

EnterLoadingState::EnterLoadingState(GameFlowStateController* owner) : m_pOwner(owner) {
    m_pThis = this;
    owner->m_LoadLevelState.SetDefaults();
}

EnterLoadingState::~EnterLoadingState() {
    // Cleared only while it still points here, so a newer instance keeps its registration.
    if (m_pThis == this) {
        m_pThis = nullptr;
    }
}

void EnterLoadingState::Enter() {
    GameFlowStateController::LoadLevelStateInfo& load = m_pOwner->m_LoadLevelState;
    // Drops the flags of the previous load, so it must come before m_IsLoadingFromMenu is set
    // below.
    load.SetDefaults();
    InputManager::StopAllRumble();
    m_internalState = EL_BEGIN_LOADING;
    load.m_Step = 0;
    // Start messages counted earlier belong to other streams; after this reset, step 20 is
    // satisfied only by one that arrives during this load.
    if (m_pOwner->m_StateData.m_LoadLevelData.m_LoadType == GameFlowStateController::LT_LOADING_KVS_DESIGN_STREAM) {
        m_pOwner->m_StartMessageCount = 0;
    }
    // Outside any chapter the game is not inside a level: the load comes from the menus.
    if (gScriptManager.GetCurrentChapter() == ChapterId::NONE) {
        load.m_IsLoadingFromMenu = true;
        if (Visibility::VisibilityModule::msSingleton.mLevel == nullptr) {
            // With no level present there is no scene to fade out, so the screen goes black at
            // once.
            FadeToBlack(0.0f);
        }
    }
}

// A load from the menus goes straight to the load-level state on the first call. Otherwise the
// half-second fade is started, then the audio must be ready, then the fade must have ended, each
// wait taking at least one further call.
s32 EnterLoadingState::Process() {
    switch (m_internalState) {
        case EL_BEGIN_LOADING: {
            gAudioManager.StartChapterEndFade(500);
            if (m_pOwner->m_LoadLevelState.m_IsLoadingFromMenu) {
                Presentation::Task_ChapterLoading::LoadLevelCallback();
                // A copy is needed because SetState resets the owner's m_StateData before it reads
                // the data passed in.
                const GameFlowStateController::StateData data = m_pOwner->m_StateData;
                m_pOwner->SetState(GAMESTATE_LOAD_LEVEL, &data);
                break;
            }
            const EnvironmentManager* environment = EnvironmentManager::GetInstance();
            // A fade already active is left to run rather than started again. Without an
            // environment manager, FadeToBlack does nothing and the later wait passes at once.
            if (environment == nullptr || !environment->IsFadeActive()) {
                FadeToBlack(0.5f);
            }
            m_internalState = EL_WAITING_FOR_AUDIO_TO_CLEAR;
            break;
        }
        case EL_WAITING_FOR_AUDIO_TO_CLEAR:
            if (AudioReady()) {
                m_internalState = EL_WAITING_FOR_FADE_TO_BLACK;
            }
            break;
        case EL_WAITING_FOR_FADE_TO_BLACK: {
            const EnvironmentManager* environment = EnvironmentManager::GetInstance();
            if (environment == nullptr || !environment->IsFadeTransitioning()) {
                const GameFlowStateController::StateData data = m_pOwner->m_StateData;
                m_pOwner->SetState(GAMESTATE_LOAD_LEVEL, &data);
            }
            break;
        }
        default:
            break;
    }
    return 0;
}

LoadLevelState::LoadLevelState(GameFlowStateController* owner) : m_pOwner(owner) {
    m_pThis = this;
    owner->m_LoadLevelState.m_Step = 0;
}

// Each callback is removed only if it is still the one installed here, so a handler that replaced
// it stays in place.
LoadLevelState::~LoadLevelState() {
    SAS::Stream& stream = SAS::Stream::msSingleton;
    if (stream.mProcessStreamLoadedNotifications == &StreamLoadedNotificationCallback) {
        stream.mProcessStreamLoadedNotifications = nullptr;
    }
    if (stream.mProcessStreamPreStartUnloadNotifications == &StreamUnloadPreStartCallback) {
        stream.mProcessStreamPreStartUnloadNotifications = nullptr;
    }
    if (stream.mProcessStreamStartUnloadNotifications == &StreamUnloadStartCallback) {
        stream.mProcessStreamStartUnloadNotifications = nullptr;
    }
    if (stream.mAudioBankLoadProcessCallback == &AudioBankLoadProcessCallback) {
        stream.mAudioBankLoadProcessCallback = nullptr;
    }
    if (stream.mIsSafeToFreeCallback == &IsSafeToFreeCallback) {
        stream.mIsSafeToFreeCallback = nullptr;
    }
    if (auto* movies = Morwel::FMV::CMoviePlayerController::GetSingletonPtr();
        movies != nullptr && movies->m_PlaybackAttemptedCallback == &FMVAttemptedCallback) {
        movies->m_PlaybackAttemptedCallback = nullptr;
    }
    if (m_pThis == this) {
        m_pThis = nullptr;
    }
}

void LoadLevelState::InstallCallbacks() {
    SAS::Stream& stream = SAS::Stream::msSingleton;
    stream.mProcessStreamLoadedNotifications = &StreamLoadedNotificationCallback;
    stream.mProcessStreamPreStartUnloadNotifications = &StreamUnloadPreStartCallback;
    stream.mProcessStreamStartUnloadNotifications = &StreamUnloadStartCallback;
    stream.mAudioBankLoadProcessCallback = &AudioBankLoadProcessCallback;
    stream.mIsSafeToFreeCallback = &IsSafeToFreeCallback;
    // The movie callback needs the player controller to exist already when the callbacks are
    // installed. Step 9 depends on its reports for loads that do not come from the menus.
    if (auto* movies = Morwel::FMV::CMoviePlayerController::GetSingletonPtr()) {
        movies->m_PlaybackAttemptedCallback = &FMVAttemptedCallback;
    }
}

void LoadLevelState::Enter() {
    InputManager::StopAllRumble();
    FadeToBlack(0.0f);
    m_pOwner->m_StepLogCount = 0;
    // The size is taken from the destination, so the source name buffer must be at least as large.
    std::memcpy(m_pOwner->m_LastLoadLevelName, m_pOwner->m_StateData.m_LoadLevelData.m_LevelName,
                sizeof m_pOwner->m_LastLoadLevelName);
}

// Runs one step a call and keeps the position in the owner's m_Step, so waiting is simply leaving
// the step unchanged. A level load goes 1, 2, 3 and on to 17, then 19, with 4 visited only while
// slots are busy; a level without zones jumps from 13 to 19. A design stream goes from 1 to 20.
s32 LoadLevelState::Process() {
    GameFlowStateController& owner = *m_pOwner;
    GameFlowStateController::LoadLevelStateInfo& load = owner.m_LoadLevelState;
    QDZoneManager& zones = QDZoneManager::It();
    QDEventSlotManager& events = QDEventSlotManager::It();
    audio::CarrouselStreamingPolicyManager& carrousel = audio::CarrouselStreamingPolicyManager::It();
    ChapterManager* chapters = ChapterManager::GetInstance();
    // Step 0 means that no load is under way; entering the state with it starts a new one.
    if (load.m_Step == 0) {
        load.m_Step = 1;
    }
    owner.NoteStep(load.m_Step);
    switch (load.m_Step) {
        case 1: {
            FadeToBlack(0.0f);
            gScriptManager.RemoveAllTimerCallbacks();
            gGameBabbleInterface.KillAllConversations();
            if (!load.m_IsLoadingFromMenu) {
                Presentation::Task_ChapterLoading::Preload();
            }
            const GameFlowStateController::LoadType type = owner.m_StateData.m_LoadLevelData.m_LoadType;
            if (type == GameFlowStateController::LT_LOADING_KVS_DESIGN_STREAM) {
                load.m_Step = 20;
            } else if (type == GameFlowStateController::LT_LOADING_LEVEL_ONLY ||
                       type == GameFlowStateController::LT_LOADING_SAVE_GAME) {
                load.m_Step = 2;
            } else {
                // Waiting at step 1 would hold the game paused and loading for ever.
                PlatformTrace("GameFlowStateController - WARNING load of \"%.64s\" has unknown load type %d: load ended\n",
                              owner.m_StateData.m_LoadLevelData.m_LevelName, static_cast<int>(type));
                load.m_Step = 0;
                // Entering the load state paused the game and the switch to idle leaves the pause
                // alone, so it must be released here by hand.
                GameState::SetPausedONLYCallFromGameFlowStateController(false);
                owner.SetState(GAMESTATE_IDLE, nullptr);
                if (chapters != nullptr) {
                    chapters->ChapterLoadFailedCallback("unknown load type");
                }
            }
            break;
        }
        case 2:
            zones.UnloadAllZones();
            zones.SetTrackedZone(nullptr);
            zones.Enable(false);
            load.m_Step = 3;
            break;
        case 3:
            // Steps 3 and 4 take turns until the slots are free: busy slots get an update here,
            // step 4 waits for the streams to finish, and step 3 then checks again. One busy round
            // gives 3, 4, 3, 5.
            if (events.IsBusy() || zones.IsBusy()) {
                SAS::GlobalSlotManager::It().Update();
                load.m_Step = 4;
            } else {
                carrousel.Enable(false);
                carrousel.GetSlotGroupManager()->Reset(nullptr);
                load.m_Step = 5;
            }
            break;
        case 4:
            if (StreamsIdle()) {
                load.m_Step = 3;
            }
            break;
        case 5:
            if (!carrousel.GetSlotGroupManager()->IsBusy()) {
                load.m_Step = 6;
            }
            break;
        case 6:
            // The chapter unload starts only when earlier streaming has drained; step 7 then waits
            // in the same way for the unload itself.
            if (StreamsIdle()) {
                if (chapters != nullptr) {
                    chapters->STARTUnLoadChapter();
                }
                load.m_Step = 7;
            }
            break;
        case 7:
            if (StreamsIdle()) {
                load.m_Step = 8;
            }
            break;
        case 8:
            // EnterLoadingState has already made this call for a load from the menus, so it is
            // skipped here to run once a load.
            if (!load.m_IsLoadingFromMenu) {
                Presentation::Task_ChapterLoading::LoadLevelCallback();
            }
            load.m_Step = 9;
            break;
        case 9: {
            // Once a movie has reported that it is preparing, only its start counts; without that
            // report, an attempt is enough. Code 1 therefore holds the load here until code 2
            // arrives, while any other code on its own lets it go on.
            const bool movieReported =
                load.m_HasFMVBegunPreparing ? load.m_HasFMVStartedPlaying : load.m_HasFMVPlaybackBeenAttempted;
            if (load.m_IsLoadingFromMenu || movieReported) {
                load.m_Step = 10;
            }
            break;
        }
        case 10:
            // Waits until the old chapter's normal stream begins to unload, which is when the flag
            // is cleared.
            if (!load.m_IsChapterLoaded) {
                // The order matters: the level services close before physics goes down and open
                // again only once it is back. The trimming and defragmenting come in between,
                // while the level's memory is given back.
                if (GameFlowStateController::ms_LevelServices.mClose != nullptr) {
                    GameFlowStateController::ms_LevelServices.mClose();
                }
                PhysicsHelper::DeInitialise();
                if (gAudioMain != nullptr) gAudioMain->TrimStaticAllocators();
                if (cHeapManager::Singleton.IsInitialised()) {
                    cHeapManager::Singleton.Heaps[cHeapManager::kRenderHeap].DefragFreeSpace();
                }
                PhysicsHelper::Initialise();
                if (GameFlowStateController::ms_LevelServices.mOpen != nullptr) {
                    GameFlowStateController::ms_LevelServices.mOpen();
                }
                gHeadManager.UnloadAllHeadsAndBodies();
                load.m_Step = 11;
            }
            break;
        case 11:
            // Heads and bodies were told to unload in step 10; the CCT heap is defragmented only
            // when no head load is pending.
            if (!gHeadManager.IsLoadPending()) {
                if (Zeph::CCT::g_pCCTAllocator != nullptr) {
                    Zeph::CCT::g_pCCTAllocator->DefragFreeSpace();
                }
                load.m_Step = 12;
            }
            break;
        case 12:
            // Cleared before the chapter starts to load, so that step 13 is passed only by a zone
            // that arrives from now on.
            load.m_FirstZoneLoadingComplete = false;
            if (chapters != nullptr) {
                chapters->STARTLoadChapter(owner.m_StateData.m_LoadLevelData.m_LevelName);
            }
            load.m_Step = 13;
            break;
        case 13: {
            // A level without zones, or a loaded chapter without a level, will never report a
            // first zone, so it goes straight to the finish.
            const Visibility::Level* level = Visibility::VisibilityModule::msSingleton.mLevel;
            if ((level != nullptr && level->GetNumZones() == 0) || (level == nullptr && load.m_IsChapterLoaded)) {
                Presentation::Task_ChapterLoading::SetSafeToSkipFMV();
                load.m_Step = 19;
                load.m_FmvFading = true;
                if (AudioReady()) {
                    gAudioManager.StartChapterBeginFade(1000);
                }
            }
            if (load.m_FirstZoneLoadingComplete) {
                carrousel.Enable(true);
                load.m_Step = 14;
            }
            break;
        }
        case 14:
            if (!events.IsBusy()) {
                load.m_Step = 15;
            }
            break;
        case 15:
            // The flag latches: once the heads have been seen loaded, a later head request no
            // longer holds this load back. Skipping the movie is allowed from here on, because the
            // waiting for heads is over.
            if (!load.m_HeadLoadingComplete && !gHeadManager.IsLoadPending()) {
                load.m_HeadLoadingComplete = true;
            }
            if (load.m_HeadLoadingComplete) {
                Presentation::Task_ChapterLoading::SetSafeToSkipFMV();
                load.m_Step = 16;
            }
            break;
        case 16: {
            const auto* movies = Morwel::FMV::CMoviePlayerController::GetSingletonPtr();
            // The level start messages wait until no movie player is left. While one still exists,
            // m_FmvFading lets the sound come in early, during the loading screen's fade.
            if (movies == nullptr || movies->m_pMoviePlayer == nullptr) {
                FinishLevelLoad();
                if (AudioReady()) {
                    gAudioManager.StartChapterBeginFade(500);
                }
                load.m_Step = 17;
            } else if (load.m_FmvFading && AudioReady()) {
                gAudioManager.StartChapterBeginFade(500);
            }
            break;
        }
        case 17: {
            // Only a chapter that asks for it waits for all its zones; the screen stays black
            // meanwhile, as the fade in starts after this test.
            const bool waitForZones = chapters != nullptr && chapters->WaitsForZonesAtStart();
            if (!waitForZones || zones.IsAllZoneLoaded()) {
                load.m_FmvFading = true;
                if (AudioReady()) {
                    gAudioManager.StartChapterBeginFade(1000);
                }
                FadeFromBlack(1.0f);
                load.m_Step = 19;
            }
            break;
        }
        case 19:
            // Back to 0 so that the next load starts at step 1. The switch to running also lifts
            // the pause, and the chapter manager is told last, after the switch has been
            // requested.
            load.m_Step = 0;
            owner.SetState(GAMESTATE_GAME_RUNNING, nullptr);
            FadeFromBlack(0.5f);
            if (chapters != nullptr) {
                chapters->ChapterLoadFinishedCallback();
            }
            break;
        case 20:
            // m_StartMessageCount was reset on entering the load, so one start message received
            // since then is enough to finish.
            if (owner.m_StartMessageCount >= 1) {
                FinishLevelLoad();
                owner.SetState(GAMESTATE_GAME_RUNNING, nullptr);
            }
            break;
        default:
            break;
    }
    return 0;
}

// Closes the stream before announcing the level start; listeners get the two messages in that
// order.
void LoadLevelState::FinishLevelLoad() {
    SendGameMessage(EventManager::ms_CloseStream);
    SendGameMessage(EventManager::ms_LevelStarting);
}

// Clears the flag that step 10 waits on before it restarts the level services.
void LoadLevelState::UnLoadLevelCallback() {
    if (m_pThis != nullptr) {
        m_pThis->m_pOwner->m_LoadLevelState.m_IsChapterLoaded = false;
    }
}

void LoadLevelState::StreamLoadedNotificationCallback(SAS::StreamBufferId& buffer) {
    // The hybrids are prepared for every loaded buffer, even when no load state exists to follow
    // the load.
    gHybridManager.StreamPrepareCallback(buffer);
    LoadLevelState* self = m_pThis;
    if (self == nullptr) {
        return;
    }
    const BufferGroup group = GroupOf(buffer);
    GameFlowStateController::LoadLevelStateInfo& load = self->m_pOwner->m_LoadLevelState;
    if (group.id == ChapterGroup() && (group.subType == SAS::eSST_NORMAL || group.subType == SAS::eSST_LOCALISED)) {
        (group.subType == SAS::eSST_NORMAL ? self->m_pChapterLoaded : self->m_pChapterLocalisedLoaded) = true;
        // The chapter counts as loaded only when both its normal and its localised stream have
        // arrived, in either order. With the localised one first, that call only sets its flag and
        // the normal one completes the pair; both flags are then cleared for the next chapter.
        if (self->m_pChapterLoaded && self->m_pChapterLocalisedLoaded) {
            SendGameMessage(EventManager::ms_LevelStreamEnd);
            self->m_pChapterLoaded = false;
            self->m_pChapterLocalisedLoaded = false;
            load.m_IsChapterLoaded = true;
            // This stores a pointer to the owner's name buffer, not a copy, so it shows whatever
            // name the state data holds later.
            load.m_LevelName = self->m_pOwner->m_StateData.m_LoadLevelData.m_LevelName;
            if (ChapterManager* chapters = ChapterManager::GetInstance()) {
                chapters->InitializeCameraAndPlayer();
            }
        }
    } else if (group.id == QDZoneManager::It().GetSlotGroupId()) {
        load.m_FirstZoneLoadingComplete = true;
    } else if (group.id == QDEventSlotManager::It().GetSlotGroupId() && !QDEventSlotManager::It().IsBusy()) {
        load.m_BodyLoadingComplete = true;
    }
}

void LoadLevelState::StreamUnloadPreStartCallback(SAS::StreamBufferId& buffer) {
    gHybridManager.DeferrForUnload_Hybrids(buffer);
    const BufferGroup group = GroupOf(buffer);
    // Only the normal stream marks the chapter as unloaded; the localised one leaves the flag
    // alone.
    if (group.subType == SAS::eSST_NORMAL && group.id == ChapterGroup()) {
        UnLoadLevelCallback();
    }
}

void LoadLevelState::StreamUnloadStartCallback(SAS::StreamBufferId&) {}

bool LoadLevelState::AudioBankLoadProcessCallback() { return gAudioMain != nullptr && gAudioMain->ProcessBankLoading(); }

// Without the audio main object there are no stops to wait for, so the buffer may be freed at
// once.
bool LoadLevelState::IsSafeToFreeCallback(SAS::StreamBufferId&) { return gAudioMain == nullptr || gAudioMain->AllStopsComplete(); }

// Turns the player's report into the flag that step 9 reads: 1 for preparing, 2 for playing, and
// any other code for a mere attempt.
void LoadLevelState::FMVAttemptedCallback(s32 code) {
    if (m_pThis == nullptr) {
        return;
    }
    GameFlowStateController::LoadLevelStateInfo& load = m_pThis->m_pOwner->m_LoadLevelState;
    if (code == 1) {
        load.m_HasFMVBegunPreparing = true;
    } else if (code == 2) {
        load.m_HasFMVStartedPlaying = true;
    } else {
        load.m_HasFMVPlaybackBeenAttempted = true;
    }
}

// Lets step 16 start the sound fade while the movie player still exists.
void LoadLevelState::LoadingScreenBeganFadingCallback() {
    if (m_pThis != nullptr) {
        m_pThis->m_pOwner->m_LoadLevelState.m_FmvFading = true;
    }
}

void DeliverPendingModeMessages() {
    bool modes[kMaxPendingModes];
    u32 count = 0;
    {
        // The queue is copied and emptied under the lock but sent after it is released. A handler
        // may call SetPlatformTRCPaused, which comes back here, and locking this non-recursive
        // mutex twice on one thread would deadlock.
        const std::lock_guard<std::mutex> lock(gPendingMutex);
        count = gPendingModeCount;
        std::memcpy(modes, gPendingModes, sizeof modes);
        gPendingModeCount = 0;
    }
    for (u32 i = 0; i < count; ++i) {
        KVS::SendIfRegistered(modes[i] ? KVS::iMsgSetPausedMode : KVS::iMsgSetRunningMode, nullptr);
    }
}

// Counts nested platform pauses and sends a mode message only when the overall pause changes on a
// paired call. Pause, pause, release, release takes the count through 1, 2, 1, 0 and sends one
// paused and one running message, if the game flag is clear.
void SetPlatformTRCPaused(bool paused) {
    // The owner may re-enter through a mode message's handler.
    const std::lock_guard<std::recursive_mutex> lock(gPlatformTRCMutex);
    if (OnControllerThread()) {
        // Messages asked for earlier on another thread go first.
        DeliverPendingModeMessages();
    }
    if (paused) {
        // Tested before the count goes up; afterwards IsPaused would be true in any case and the
        // message would not go out.
        if (!IsPaused()) {
            SendModeMessage(true);
        }
        gPlatformTRCPaused.fetch_add(1);
        return;
    }
    // An unpaired release leaves the count at 0 rather than wrapping to a pause that never ends. The
    // lock already serialises every change of the count.
    if (gPlatformTRCPaused.load() != 0) {
        gPlatformTRCPaused.fetch_sub(1);
    }
    // Tested after the count went down, so the running message is held back while another platform
    // pause or the game flag remains.
    if (!IsPaused()) {
        SendModeMessage(false);
    }
}

bool GetPlatformTRCPaused() { return gPlatformTRCPaused.load() != 0; }

u32 GetPlatformTRCPauseCount() { return gPlatformTRCPaused.load(); }

void SetPausedONLYCallFromGameFlowStateController(bool paused) {
    if (paused == gPaused.load()) {
        return;
    }
    gPaused.store(paused);
    // Sends the combined state rather than the argument: clearing the game flag while the platform
    // count is 1 still announces paused mode.
    SendModeMessage(IsPaused());
}

// Either source is enough to pause. The two values are read one after the other, not as a single
// atomic snapshot.
bool IsPaused() { return gPaused.load() || gPlatformTRCPaused.load() != 0; }

}  // namespace GameState
