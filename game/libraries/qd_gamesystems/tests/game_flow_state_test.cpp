// The game flow's states as objects of its state machine: the step trio and its frame numbers, entering
// a load, the load steps that wait for the movie and the level services, load types, refused switches
// and the platform pause asked for from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio_module_end.h"
#include "Common/PlatformTraceCapture.h"
#include "audio/AudioManager.h"
#include "game_babble_interface/GameBabbleInterface.h"
#include "chapter_manager/ChapterManager.h"
#include "framework/core/EventHandler/FrameworkMessages.h"
#include "presentation/Tasks/Task_ChapterLoading.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"
#include "script_manager/ScriptManager.h"

namespace {

using StateData = GameFlowStateController::StateData;
using Log = std::vector<std::string>;

// Registers the step and mode messages and logs them in the order they arrive, with the tick's frame
// number and the thread a mode message came on.
struct MessageLog : KVS::CEventHandler {
    struct Entry {
        KVS::CEventId* id;
        const char* name;
    };
    MessageLog() {
        for (const Entry& entry : kEntries) {
            RegisterMsg(*entry.id, entry.name, nullptr);
            LinkMsg(*entry.id, nullptr, 0x100);
        }
    }
    ~MessageLog() override {
        for (const Entry& entry : kEntries) {
            UnLinkMsg(*entry.id);
            UnRegisterMsg(*entry.id);
        }
    }
    void HandleEvents(KVS::CMsg& msg) override {
        for (const Entry& entry : kEntries) {
            if (*entry.id == msg.Id) {
                std::string line = entry.name;
                if (entry.id == &KVS::iMsgRunningTick || entry.id == &KVS::iMsgPausedTick) {
                    line += ":" + std::to_string(KVS::UInt32FromData(msg.pData));
                }
                if (entry.id == &KVS::iMsgSetPausedMode || entry.id == &KVS::iMsgSetRunningMode) {
                    modeThreads.push_back(std::this_thread::get_id());
                }
                log.push_back(line);
            }
        }
    }
    Log Take() { return std::exchange(log, {}); }

    static inline const Entry kEntries[] = {
        {&KVS::iMsgRunningPreTick, "RunningPre"}, {&KVS::iMsgRunningTick, "Running"},
        {&KVS::iMsgRunningPostTick, "RunningPost"}, {&KVS::iMsgPausedPreTick, "PausedPre"},
        {&KVS::iMsgPausedTick, "Paused"}, {&KVS::iMsgPausedPostTick, "PausedPost"},
        {&KVS::iMsgSetPausedMode, "paused mode"}, {&KVS::iMsgSetRunningMode, "running mode"},
    };
    Log log;
    std::vector<std::thread::id> modeThreads;
};

// The framework's game-flow tick and start-system messages, registered for as long as the controller
// is linked to them.
struct FrameworkMessages {
    FrameworkMessages() {
        // A registry an earlier test built may lie in a heap rebuilt since.
        KVS::ResetMessageSystem();
        KVS::CEventHandler::RegisterMsg(KVS::iMsgGSCRunningTick, "iMsgGSCRunningTick", KVS::kFormatUInt32);
        KVS::CEventHandler::RegisterMsg(KVS::iMsgStartSystem, "iMsgStartSystem", nullptr);
    }
    ~FrameworkMessages() {
        KVS::CEventHandler::UnRegisterMsg(KVS::iMsgGSCRunningTick);
        KVS::CEventHandler::UnRegisterMsg(KVS::iMsgStartSystem);
    }
};

class GameFlowStateTest : public testing::Test {
protected:
    GameFlowStateTest() {
        chapters.Initialise(SAS::SlotGroupId("SSGDprGlobal"));
        flow.Initialise();
        messages.Take();
    }
    ~GameFlowStateTest() override {
        GameState::SetPausedONLYCallFromGameFlowStateController(false);
        gScriptManager.SetCurrentChapter(ChapterId::NONE);
        // A fresh module's pause state, then nothing of it left behind. A module the test started ends
        // first: a second start over it would leave its first mailbox readers counted, and the next test's
        // mail kept.
        Testing::EndAudioModule();
        gAudioManager.PreInit();
        gAudioManager.Init();
        Testing::EndAudioModule();
        GameFlowStateController::ms_LevelServices = {};
    }
    // One game-flow tick, as the framework sends it.
    void Tick() { KVS::SendIfRegistered(KVS::iMsgGSCRunningTick, KVS::UInt32Data(0)); }

    FrameworkMessages framework;
    MessageLog messages;
    ChapterManager chapters;
    GameFlowStateController flow;
};

// Each tick sends one trio, the running or the paused one, its tick carrying a frame number that starts
// at 0 and grows by one per trio; the states are the machine's objects, by slot.
TEST_F(GameFlowStateTest, EachTickSendsOneTrioWithItsFrameNumber) {
    EXPECT_EQ(flow.GetState(), GAMESTATE_IDLE);
    EXPECT_STREQ(flow.m_GameFlowStateMachine.GetState(GAMESTATE_IDLE)->GetDescriptor(), "Idle");
    EXPECT_STREQ(flow.m_GameFlowStateMachine.GetState(GAMESTATE_LOAD_LEVEL)->GetDescriptor(), "LoadLevelState");
    EXPECT_EQ(flow.m_GameFlowStateMachine.GetState(GAMESTATE_LOAD_FAIL), nullptr);
    Tick();
    Tick();
    ASSERT_TRUE(flow.SetTemporaryState(GAMESTATE_GUI_CONTROL_GAME_PAUSED));
    Tick();
    EXPECT_EQ(messages.Take(), (Log{"RunningPre", "Running:0", "RunningPost", "RunningPre", "Running:1", "RunningPost",
                                    "paused mode", "PausedPre", "Paused:2", "PausedPost"}));
    EXPECT_EQ(flow.FrameCounter(), 3u);
}

// A refused switch changes nothing: not the data, not the stack; an eleventh temporary state is refused.
TEST_F(GameFlowStateTest, RefusedSwitchesChangeNothing) {
    StateData level;
    level.m_LoadLevelData.SetLevelName("Kept");
    ASSERT_TRUE(flow.SetState(GAMESTATE_GAME_RUNNING, &level));
    StateData other;
    other.m_LoadLevelData.SetLevelName("Elsewhere");
    for (const GameFlowStateId refused : {GAMESTATE_NULL, GAMESTATE_LOAD_FAIL, GAMESTATE_AMOUNT, static_cast<GameFlowStateId>(-1)}) {
        EXPECT_FALSE(flow.SetState(refused, &other));
        EXPECT_FALSE(flow.SetTemporaryState(refused, &other));
    }
    EXPECT_EQ(flow.GetState(), GAMESTATE_GAME_RUNNING);
    EXPECT_STREQ(flow.GetStateData().m_LoadLevelData.m_LevelName, "Kept");
    EXPECT_EQ(flow.GetStateStack().m_Positon, -1);

    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(flow.SetTemporaryState(GAMESTATE_GUI_CONTROL_GAME_PAUSED));
    }
    Morwel::PlatformTraceCapture trace;
    EXPECT_FALSE(flow.SetTemporaryState(GAMESTATE_IDLE, &other));
    EXPECT_EQ(flow.GetState(), GAMESTATE_GUI_CONTROL_GAME_PAUSED);
    EXPECT_EQ(flow.GetStateStack().m_Positon, 9);
    EXPECT_TRUE(trace.Contains("ten temporary states"));
    int restores = 0;
    while (flow.RestoreFromTemporaryState()) {
        ++restores;
    }
    EXPECT_EQ(restores, 10);
    EXPECT_EQ(flow.GetState(), GAMESTATE_GAME_RUNNING);
    EXPECT_STREQ(flow.GetStateData().m_LoadLevelData.m_LevelName, "Kept");
    EXPECT_FALSE(GameState::IsPaused());
}

// From the menus (no current chapter) the enter-loading state hands over to level loading in its first
// step, through the chapter-loading task's callback; inside a chapter it fades to black, waits for the
// audio's chapter-end fade and then for the picture's fade.
TEST_F(GameFlowStateTest, EnteringALoad) {
    StateData data;
    data.m_LoadLevelData.SetLevelName("Global");
    Presentation::Task_ChapterLoading::m_LoadLevelCalledBack = false;
    ASSERT_TRUE(flow.SetState(GAMESTATE_ENTER_LOADING, &data));
    EXPECT_TRUE(flow.m_LoadLevelState.m_IsLoadingFromMenu);
    Tick();
    EXPECT_EQ(flow.GetState(), GAMESTATE_LOAD_LEVEL);
    EXPECT_TRUE(Presentation::Task_ChapterLoading::m_LoadLevelCalledBack);
    EXPECT_STREQ(flow.GetStateData().m_LoadLevelData.m_LevelName, "Global");
    EXPECT_EQ(gAudioManager.GetPauseState(), eAudioFadeToTransition) << "the chapter-end fade began";

    gAudioManager.PreInit();
    gAudioManager.Init();
    gScriptManager.SetCurrentChapter(ChapterId::FRONT_END);
    data.m_LoadLevelData.SetLevelName("StoryTown");
    ASSERT_TRUE(flow.SetState(GAMESTATE_ENTER_LOADING, &data));
    EXPECT_FALSE(flow.m_LoadLevelState.m_IsLoadingFromMenu);
    EXPECT_FALSE(GameState::IsPaused());
    for (int i = 0; i < 3; ++i) {
        Tick();
    }
    EXPECT_EQ(flow.GetState(), GAMESTATE_ENTER_LOADING) << "the audio has not cleared";
    gAudioManager.mPauseState = eAudioTransition;
    Tick();
    Tick();
    EXPECT_EQ(flow.GetState(), GAMESTATE_LOAD_LEVEL);
    EXPECT_STREQ(flow.GetStateData().m_LoadLevelData.m_LevelName, "StoryTown");
    EXPECT_TRUE(GameState::IsPaused());
}

// Outside the menus step 8 asks the chapter-loading task for its movie and step 9 waits until the movie
// reports its attempt (once it prepares, until it plays); step 10 waits for the old chapter to go, then
// closes and opens the level services through the hooks.
// A level load's first step ends every conversation.
TEST_F(GameFlowStateTest, ALoadsFirstStepEndsEveryConversation) {
    gGameBabbleInterface.Reset();
    gGameBabbleInterface.m_Conversations[0].Register(1, ConversationType::NORMAL, 7);
    gGameBabbleInterface.m_CurrentConversation = 1;
    ASSERT_NE(gGameBabbleInterface.GetConversation(1), nullptr);
    ASSERT_TRUE(flow.SetState(GAMESTATE_LOAD_LEVEL));
    flow.m_LoadLevelState.m_Step = 1;
    Morwel::PlatformTraceCapture trace;
    Tick();
    EXPECT_EQ(gGameBabbleInterface.GetConversation(1), nullptr);
    EXPECT_EQ(gGameBabbleInterface.m_CurrentConversation, 0u);
    gGameBabbleInterface.Reset();
}

TEST_F(GameFlowStateTest, MovieAndLevelServiceSteps) {
    static Log services;
    services.clear();
    GameFlowStateController::ms_LevelServices = {[] { services.push_back("close"); }, [] { services.push_back("open"); }};
    ASSERT_TRUE(flow.SetState(GAMESTATE_LOAD_LEVEL));
    flow.m_LoadLevelState.m_Step = 8;
    Tick();
    EXPECT_EQ(flow.m_LoadLevelState.m_Step, 9u);
    Tick();
    EXPECT_EQ(flow.m_LoadLevelState.m_Step, 9u);
    GameState::LoadLevelState::FMVAttemptedCallback(1);
    Tick();
    EXPECT_EQ(flow.m_LoadLevelState.m_Step, 9u) << "preparing: waits until it plays";
    GameState::LoadLevelState::FMVAttemptedCallback(2);
    flow.m_LoadLevelState.m_IsChapterLoaded = true;
    Tick();
    Tick();
    EXPECT_EQ(flow.m_LoadLevelState.m_Step, 10u) << "the old chapter is still loaded";
    EXPECT_TRUE(services.empty());
    GameState::LoadLevelState::UnLoadLevelCallback();
    Tick();
    EXPECT_EQ(flow.m_LoadLevelState.m_Step, 11u);
    EXPECT_EQ(services, (Log{"close", "open"}));
    u32 count = 0;
    const u8* steps = flow.LastLoadSteps(count);
    EXPECT_EQ(std::vector<u8>(steps, steps + count), (std::vector<u8>{8, 9, 10}));

    // The movie callback codes: 0 and any other code set the attempt.
    flow.m_LoadLevelState.SetDefaults();
    GameState::LoadLevelState::FMVAttemptedCallback(7);
    EXPECT_TRUE(flow.m_LoadLevelState.m_HasFMVPlaybackBeenAttempted);
    EXPECT_FALSE(flow.m_LoadLevelState.m_HasFMVBegunPreparing);
}

// Load types: a design-stream load waits at step 20 for the start-system message; an unknown type ends the load in idle, unpaused, with one diagnostic, and the chapter manager
// hears of the failure.
TEST_F(GameFlowStateTest, LoadTypes) {
    StateData data;
    data.m_LoadLevelData.SetLevelName("Design");
    data.m_LoadLevelData.m_LoadType = GameFlowStateController::LT_LOADING_KVS_DESIGN_STREAM;
    ASSERT_TRUE(flow.SetState(GAMESTATE_ENTER_LOADING, &data));
    Tick();
    ASSERT_EQ(flow.GetState(), GAMESTATE_LOAD_LEVEL);
    Tick();
    EXPECT_EQ(flow.m_LoadLevelState.m_Step, 20u);
    Tick();
    EXPECT_EQ(flow.GetState(), GAMESTATE_LOAD_LEVEL);
    KVS::SendIfRegistered(KVS::iMsgStartSystem, nullptr);
    Tick();
    EXPECT_EQ(flow.GetState(), GAMESTATE_GAME_RUNNING);

    data.m_LoadLevelData.SetLevelName("Odd");
    data.m_LoadLevelData.m_LoadType = static_cast<GameFlowStateController::LoadType>(7);
    ASSERT_TRUE(flow.SetState(GAMESTATE_ENTER_LOADING, &data));
    Tick();
    ASSERT_EQ(flow.GetState(), GAMESTATE_LOAD_LEVEL);
    Morwel::PlatformTraceCapture trace;
    Tick();
    EXPECT_EQ(flow.GetState(), GAMESTATE_IDLE);
    EXPECT_FALSE(GameState::IsPaused());
    EXPECT_EQ(flow.m_LoadLevelState.m_Step, 0u);
    EXPECT_EQ(trace.Lines(), (std::vector<std::string>{
                                 "GameFlowStateController - WARNING load of \"Odd\" has unknown load type 7: load ended\n",
                                 "GameFlowStateController - entering Idle\n"}));
    ASSERT_NE(chapters.GetLoadFailure(), nullptr);
    EXPECT_STREQ(chapters.GetLoadFailure(), "unknown load type");
}

// The disc-error thread's pause and release reach the main thread's handlers at the controller's next
// step, one mode message each way, while the HOME menu's pause on the main thread holds as well; the
// main thread reads the pause meanwhile.
TEST_F(GameFlowStateTest, APauseFromAnotherThreadIsDeliveredAtTheNextStep) {
    ASSERT_TRUE(flow.SetState(GAMESTATE_GAME_RUNNING));
    messages.Take();
    messages.modeThreads.clear();
    std::atomic<int> phase{0};
    std::thread discError([&] {
        GameState::SetPlatformTRCPaused(true);
        phase = 1;
        while (phase != 2) {
            std::this_thread::yield();
        }
        GameState::SetPlatformTRCPaused(false);
        phase = 3;
    });
    bool seen = false;
    while (phase != 1) {
        seen = GameState::IsPaused() || seen;
    }
    static_cast<void>(seen);
    EXPECT_TRUE(GameState::IsPaused());
    EXPECT_EQ(messages.Take(), Log{}) << "nothing sent on the disc-error thread";
    Tick();
    EXPECT_EQ(messages.Take(), (Log{"paused mode", "PausedPre", "Paused:0", "PausedPost"}));
    GameState::SetPlatformTRCPaused(true);  // the HOME menu
    EXPECT_EQ(messages.Take(), Log{}) << "already paused";
    phase = 2;
    while (phase != 3) {
        std::this_thread::yield();
    }
    discError.join();
    Tick();
    EXPECT_EQ(messages.Take(), (Log{"PausedPre", "Paused:1", "PausedPost"})) << "the HOME menu still holds";
    GameState::SetPlatformTRCPaused(false);
    Tick();
    EXPECT_EQ(messages.Take(), (Log{"running mode", "RunningPre", "Running:2", "RunningPost"}));
    for (const std::thread::id& id : messages.modeThreads) {
        EXPECT_EQ(id, std::this_thread::get_id());
    }
}

}  // namespace
