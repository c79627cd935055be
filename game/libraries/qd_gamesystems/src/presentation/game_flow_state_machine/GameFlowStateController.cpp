#include "presentation/game_flow_state_machine/GameFlowStateController.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "ModuleSystem/cModuleManager.h"
#include "Slots/GlobalSlotManager.h"
#include "Stream/Stream.h"
#include "Stream/StreamQueue.h"
#include "Visibility/Visibility.h"
#include "carrousel/CarrouselStreamingPolicyManager.h"
#include "chapter_manager/ChapterManager.h"
#include "event_manager/EventManager.h"
#include "framework/core/EventHandler/FrameworkMessages.h"
#include "framework/toolkits/time/Clocks.h"
#include "head_manager/HeadManager.h"
#include "hybrid_system/HybridManager.h"
#include "input/InputManager.h"
#include "loading_screen/LoadingScreenModule.h"
#include "message/MessageDataManager.h"
#include "script_manager/ScriptManager.h"
#include "streaming/QDEventSlotManager.h"
#include "streaming/QDZoneManager.h"

namespace {

constexpr u16 kControllerPriority = 0x8000;

// Changed by the disc-error thread while the main thread reads it.
std::atomic<u32> gPlatformTRCPaused{0};
std::recursive_mutex gPlatformTRCMutex;
bool gPaused = false;

// Neither a buffer being unloaded nor a queued stream.
bool StreamsIdle() {
    const SAS::Stream& stream = SAS::Stream::msSingleton;
    for (int i = 0; i < stream.GetStreamBufferNum(); ++i) {
        if (stream.GetUnloadState(SAS::StreamBufferId(i)) >= SAS::UNLOADSTATE_POST) {
            return false;
        }
    }
    return !SAS::AsyncStreamManager::msSingleton.StreamsPending();
}

void SendGameMessage(const KVS::CEventId& id) {
    MessageDataManager* messages = MessageDataManager::GetInstance();
    if (messages == nullptr) {
        return;
    }
    StandardMessageDataHeader* pad = messages->CreateMsg(MESSAGEDATATYPE_NULL);
    messages->Send(id, pad);
    messages->ReleaseMsg(pad);
}

// The group of the slot that owns the buffer, with its sub-type.
struct BufferGroup {
    SAS::SlotGroupId id;
    SAS::StreamSubType subType = SAS::eSST_INVALID;
};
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

void GameFlowStateController::LoadLevelData::SetDefaults() {
    m_LargeLevelCollision = false;
    m_LoadType = LT_LOADING_LEVEL_ONLY;
    m_LevelConfiguration = 0;
}

void GameFlowStateController::LoadLevelData::SetLevelName(const char* name) {
    m_LevelName[0] = '\0';
    if (name != nullptr) {
        std::strncat(m_LevelName, name, kLevelNameSize - 1);
    }
}

void GameFlowStateController::LoadLevelState::SetDefaults() {
    const char* levelName = m_LevelName;
    *this = LoadLevelState();
    m_LevelName = levelName;
}

GameFlowStateController::~GameFlowStateController() {
    UnLinkMsg(KVS::iMsgGSCRunningTick);
    UnLinkMsg(KVS::iMsgPausedTick);
    UnLinkMsg(KVS::iMsgRunningTick);
    UnLinkMsg(KVS::iMsgStartSystem);
    SAS::Stream& stream = SAS::Stream::msSingleton;
    if (stream.mProcessStreamLoadedNotifications == &StreamLoadedNotificationCallback) {
        stream.mProcessStreamLoadedNotifications = nullptr;
    }
    if (stream.mProcessStreamPreStartUnloadNotifications == &StreamUnloadPreStartCallback) {
        stream.mProcessStreamPreStartUnloadNotifications = nullptr;
    }
}

void GameFlowStateController::Initialise() {
    m_StartMessageCount = 0;
    m_StateStack.m_Positon = -1;
    LinkMsg(KVS::iMsgGSCRunningTick, KVS::kFormatUInt32, kControllerPriority);
    LinkMsg(KVS::iMsgPausedTick, KVS::kFormatUInt32, kControllerPriority);
    LinkMsg(KVS::iMsgRunningTick, KVS::kFormatUInt32, kControllerPriority);
    LinkMsg(KVS::iMsgStartSystem, nullptr, kControllerPriority);
    SAS::Stream::msSingleton.mProcessStreamLoadedNotifications = &StreamLoadedNotificationCallback;
    SAS::Stream::msSingleton.mProcessStreamPreStartUnloadNotifications = &StreamUnloadPreStartCallback;
    m_LoadLevelState.SetDefaults();
    m_State = GAMESTATE_IDLE;
    LoadingScreenModule::It().Init();
}

void GameFlowStateController::HandleEvents(KVS::CMsg& msg) {
    if (KVS::iMsgGSCRunningTick == msg.Id) {
        Process();
    } else if (KVS::iMsgRunningTick == msg.Id || KVS::iMsgPausedTick == msg.Id) {
        ProcessState();
    } else if (KVS::iMsgStartSystem == msg.Id) {
        ++m_StartMessageCount;
    }
}

void GameFlowStateController::Process() {
    InputManager::Update();
    const u32 step = m_LoadLevelState.m_Step;
    if (m_State == GAMESTATE_LOAD_LEVEL && (step < 13 || step > 16)) {
        ProcessState();
        using Morwel::Clocks::m_ActiveTimeline;
        cModuleManager::GetMe()->LoadUpdate(Morwel::Clocks::m_GameClock[m_ActiveTimeline]);
        return;
    }
    const bool paused = GameState::IsPaused();
    KVS::CEventId& preTick = paused ? KVS::iMsgPausedPreTick : KVS::iMsgRunningPreTick;
    KVS::CEventId& tick = paused ? KVS::iMsgPausedTick : KVS::iMsgRunningTick;
    KVS::CEventId& postTick = paused ? KVS::iMsgPausedPostTick : KVS::iMsgRunningPostTick;
    KVS::SendIfRegistered(preTick, nullptr);
    KVS::SendIfRegistered(tick, KVS::UInt32Data(m_FrameCounter));
    ++m_FrameCounter;
    KVS::SendIfRegistered(postTick, nullptr);
}

bool GameFlowStateController::StackData::Push(const StackEntry& entry) {
    if (m_Positon + 1 >= kCapacity) {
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

const GameFlowStateController::StackEntry& GameFlowStateController::StackData::Top() const {
    static const StackEntry kEmpty;
    return m_Positon >= 0 ? m_Data[m_Positon] : kEmpty;
}

bool GameFlowStateController::SetState(GameFlowStateId state, const StateData* data) {
    m_StateData.SetDefaults();
    if (data != nullptr) {
        m_StateData = *data;
    }
    return SwitchTo(state);
}

bool GameFlowStateController::SetTemporaryState(GameFlowStateId state, const StateData* data) {
    // A full stack switches without saving: the replaced state cannot be restored.
    m_StateStack.Push(StackEntry{m_State, m_StateData, gPaused});
    return SetState(state, data);
}

bool GameFlowStateController::RestoreFromTemporaryState() {
    if (m_StateStack.m_Positon < 0) {
        return false;
    }
    const StackEntry entry = m_StateStack.Top();
    m_StateStack.Pop();
    m_StateData = entry.m_StateData;
    const bool switched = SwitchTo(entry.m_State);
    if (entry.m_State == GAMESTATE_IDLE) {
        GameState::SetPausedONLYCallFromGameFlowStateController(entry.m_Paused);
    }
    return switched;
}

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
    if (state <= GAMESTATE_NULL || state >= GAMESTATE_LOAD_FAIL) {
        return false;
    }
    m_State = state;
    EnterState(state);
    return true;
}

void GameFlowStateController::EnterState(GameFlowStateId state) {
    if (state == GAMESTATE_ENTER_LOADING) {
        m_LoadLevelState.SetDefaults();
        InputManager::StopAllRumble();
        if (m_StateData.m_LoadLevelData.m_LoadType == LT_LOADING_KVS_DESIGN_STREAM) {
            m_StartMessageCount = 0;
        }
        // Outside any chapter the game is not inside a level: the load comes from the menus.
        m_LoadLevelState.m_IsLoadingFromMenu = gScriptManager.GetCurrentChapter() == ChapterId::NONE;
    } else if (state == GAMESTATE_LOAD_LEVEL) {
        InputManager::StopAllRumble();
    }
}

void GameFlowStateController::ProcessState() {
    if (m_State == GAMESTATE_ENTER_LOADING) {
        // The fade to black and the audio's chapter-end fade have no service yet: hand over at once.
        StateData data = m_StateData;
        SetState(GAMESTATE_LOAD_LEVEL, &data);
    } else if (m_State == GAMESTATE_LOAD_LEVEL) {
        ProcessLoadLevel();
    }
}

void GameFlowStateController::FinishLevelLoad() {
    SendGameMessage(EventManager::ms_CloseStream);
    SendGameMessage(EventManager::ms_LevelStarting);
}

void GameFlowStateController::ProcessLoadLevel() {
    LoadLevelState& load = m_LoadLevelState;
    QDZoneManager& zones = QDZoneManager::It();
    QDEventSlotManager& events = QDEventSlotManager::It();
    audio::CarrouselStreamingPolicyManager& carrousel = audio::CarrouselStreamingPolicyManager::It();
    ChapterManager* chapters = ChapterManager::GetInstance();
    if (load.m_Step == 0) {
        load.m_Step = 1;
    }
    switch (load.m_Step) {
        case 1:
            gScriptManager.RemoveAllTimerCallbacks();
            if (m_StateData.m_LoadLevelData.m_LoadType == LT_LOADING_KVS_DESIGN_STREAM) {
                load.m_Step = 20;
            } else if (m_StateData.m_LoadLevelData.m_LoadType == LT_LOADING_LEVEL_ONLY ||
                       m_StateData.m_LoadLevelData.m_LoadType == LT_LOADING_SAVE_GAME) {
                load.m_Step = 2;
            }
            break;
        case 2:
            zones.UnloadAllZones();
            zones.SetTrackedZone(nullptr);
            zones.Enable(false);
            load.m_Step = 3;
            break;
        case 3:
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
        case 9:
            // No chapter-loading movie is played: nothing to start or wait for.
            ++load.m_Step;
            break;
        case 10:
            if (!load.m_IsChapterLoaded) {
                gHeadManager.UnloadAllHeadsAndBodies();
                load.m_Step = 11;
            }
            break;
        case 11:
            if (!gHeadManager.IsLoadPending()) {
                load.m_Step = 12;
            }
            break;
        case 12:
            load.m_FirstZoneLoadingComplete = false;
            if (chapters != nullptr) {
                chapters->STARTLoadChapter(m_StateData.m_LoadLevelData.m_LevelName);
            }
            load.m_Step = 13;
            break;
        case 13: {
            const Visibility::Level* level = Visibility::VisibilityModule::msSingleton.mLevel;
            if ((level != nullptr && level->GetNumZones() == 0) || (level == nullptr && load.m_IsChapterLoaded)) {
                load.m_Step = 19;
                load.m_FmvFading = true;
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
            if (!load.m_HeadLoadingComplete && !gHeadManager.IsLoadPending()) {
                load.m_HeadLoadingComplete = true;
            }
            if (load.m_HeadLoadingComplete) {
                load.m_Step = 16;
            }
            break;
        case 16:
            FinishLevelLoad();
            load.m_Step = 17;
            break;
        case 17: {
            const bool waitForZones = chapters != nullptr && chapters->WaitsForZonesAtStart();
            if (!waitForZones || zones.IsAllZoneLoaded()) {
                load.m_FmvFading = true;
                load.m_Step = 19;
            }
            break;
        }
        case 19:
            load.m_Step = 0;
            SetState(GAMESTATE_GAME_RUNNING, nullptr);
            if (chapters != nullptr) {
                chapters->ChapterLoadFinishedCallback();
            }
            break;
        case 20:
            if (m_StartMessageCount >= 1) {
                FinishLevelLoad();
                SetState(GAMESTATE_GAME_RUNNING, nullptr);
            }
            break;
        default:
            break;
    }
}

void GameFlowStateController::StreamLoadedNotificationCallback(SAS::StreamBufferId& buffer) {
    gHybridManager.StreamPrepareCallback(buffer);
    GameFlowStateController* flow = GetInstance();
    if (flow == nullptr) {
        return;
    }
    const BufferGroup group = GroupOf(buffer);
    LoadLevelState& load = flow->m_LoadLevelState;
    if (group.id == ChapterGroup() && (group.subType == SAS::eSST_NORMAL || group.subType == SAS::eSST_LOCALISED)) {
        (group.subType == SAS::eSST_NORMAL ? flow->m_ChapterLoaded : flow->m_ChapterLocalisedLoaded) = true;
        if (flow->m_ChapterLoaded && flow->m_ChapterLocalisedLoaded) {
            SendGameMessage(EventManager::ms_LevelStreamEnd);
            flow->m_ChapterLoaded = false;
            flow->m_ChapterLocalisedLoaded = false;
            load.m_IsChapterLoaded = true;
            load.m_LevelName = flow->m_StateData.m_LoadLevelData.m_LevelName;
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

void GameFlowStateController::StreamUnloadPreStartCallback(SAS::StreamBufferId& buffer) {
    gHybridManager.DeferrForUnload_Hybrids(buffer);
    GameFlowStateController* flow = GetInstance();
    const BufferGroup group = GroupOf(buffer);
    if (flow != nullptr && group.subType == SAS::eSST_NORMAL && group.id == ChapterGroup()) {
        flow->m_LoadLevelState.m_IsChapterLoaded = false;
    }
}

namespace GameState {

void SetPlatformTRCPaused(bool paused) {
    // The owner may re-enter through a mode message's handler.
    const std::lock_guard<std::recursive_mutex> lock(gPlatformTRCMutex);
    if (paused) {
        if (!IsPaused()) {
            KVS::SendIfRegistered(KVS::iMsgSetPausedMode, nullptr);
        }
        gPlatformTRCPaused.fetch_add(1);
        return;
    }
    // An unpaired release leaves the count at 0 rather than wrapping to a pause that never ends. The
    // lock already serialises every change of the count.
    if (gPlatformTRCPaused.load() != 0) {
        gPlatformTRCPaused.fetch_sub(1);
    }
    if (!IsPaused()) {
        KVS::SendIfRegistered(KVS::iMsgSetRunningMode, nullptr);
    }
}

bool GetPlatformTRCPaused() { return gPlatformTRCPaused.load() != 0; }

void SetPausedONLYCallFromGameFlowStateController(bool paused) {
    if (paused == gPaused) {
        return;
    }
    gPaused = paused;
    KVS::SendIfRegistered(IsPaused() ? KVS::iMsgSetPausedMode : KVS::iMsgSetRunningMode, nullptr);
}

bool IsPaused() { return gPaused || gPlatformTRCPaused.load() != 0; }

}  // namespace GameState
