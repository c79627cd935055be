#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "NGC/RenderRegion.h"
#include "game_loop_harness.h"
#include "modules/CLI/Console.h"

namespace {

using Harness = LoopTest::GameHarness;
using LoopTest::Log;
using LoopTest::LogModule;
using LoopTest::MessageLog;
using Morwel::Clocks::eTIMELINE_CONTINUOUS;
using Morwel::Clocks::eTIMELINE_INGAME;

std::string S(const std::string& text, int value) { return text + std::to_string(value); }

// What one running logic step and its render step send and call, at 50 Hz with polls 40 ms apart.
Log RunningStep(int frame) {
    const int game = 120 * (frame + 1);
    const std::string clock = std::to_string(game);
    return {
        "GSCPreTick",
        S("GSCTick:", frame),
        // the game-flow controller, not loading a level: the running trio alone
        "RunningPreTick",
        S("RunningTick:", frame),
        "Front:Sim:1:" + clock,
        "Game:Sim:0:" + clock,
        "RunningPostTick",
        "Front:Load:0:" + clock,
        "Game:Load:0:" + clock,
        "GSCPostTick",
        "DoRender",
        "Front:RenderUpdate:0:" + clock,
        "Game:RenderUpdate:0:" + clock,
        "PreShowRaster",
    };
}

class MainLoopTest : public ::testing::Test {
protected:
    explicit MainLoopTest(float refreshHz = 50.0f) : harness(refreshHz) {}

    void Open() {
        harness.Open();
        messages.WatchFramework();
    }

    Harness harness;
    Log log;
    LogModule front{"Front", eTIMELINE_CONTINUOUS, log};
    LogModule game{"Game", eTIMELINE_INGAME, log};
    MessageLog messages{log};
};

// Opening the loop registers the framework messages with their data types, draws two frames before the
// modules are initialised, and creates the game services.
TEST_F(MainLoopTest, OpenRegistersMessagesAndDrawsTwoFrames) {
    Open();
    const struct {
        const char* name;
        const char* format;
    } expected[] = {
        {"iMsgDeleteEventHandler", nullptr}, {"iMsgDeleteEntity", nullptr},   {"iMsgOnDeleteEntity", "CEventHandler*"},
        {"iMsgSetRunningMode", nullptr},     {"iMsgSetPausedMode", nullptr},  {"iMsgSetFrozenMode", nullptr},
        {"iMsgRunningTick", "KvUInt32"},     {"iMsgPausedTick", "KvUInt32"},  {"iMsgGSCRunningTick", "KvUInt32"},
        {"iMsgGSCPausedTick", "KvUInt32"},   {"iMsgGSCPausedPostTick", nullptr}, {"iMsgDoRender", "KvCamera*"},
        {"iMsgDoRenderDirectorsCamera", "KvCamera*"}, {"iMsg_SetEnableDirectorsCamera", nullptr},
        {"iMsg_SetDisableDirectorsCamera", nullptr}, {"iMsgPreShowRaster", "KvCamera*"}, {"iMsgStartSystem", nullptr},
        {"iMsgStopSystem", nullptr},
    };
    for (const auto& e : expected) {
        const KVS::CRegisteredMsgs* msg = KVS::FindRegisteredMsg(e.name);
        ASSERT_NE(msg, nullptr) << e.name;
        if (e.format == nullptr) {
            EXPECT_EQ(msg->p_format, nullptr) << e.name;
        } else {
            EXPECT_STREQ(msg->p_format, e.format) << e.name;
        }
    }
    // The framework's 25 and the event manager's nine game events.
    EXPECT_EQ(KVS::RegisteredMsgCount(), 34u);
    EXPECT_EQ(Scene::GetID(), 2u);
    EXPECT_NE(GameFlowStateController::GetInstance(), nullptr);
    EXPECT_NE(Morwel::Clocks::TimeManager_Get(), nullptr);
    EXPECT_FLOAT_EQ(Morwel::Clocks::Dispatcher::GetSimRate(), 0.04f);
}

// Thousands of polls: every step sends exactly the running sequence, frame numbers count from 0, and a
// frame is drawn per step.
TEST_F(MainLoopTest, RunsThousandsOfStepsInExactOrder) {
    Open();
    constexpr int kSteps = 5000;
    for (int frame = 0; frame < kSteps; ++frame) {
        log.clear();
        ASSERT_TRUE(harness.PollAfter(frame == 0 ? 0 : 40));
        ASSERT_EQ(log, RunningStep(frame)) << "step " << frame;
    }
    EXPECT_EQ(KVS::MainLoop::Logic::FrameNumber(), static_cast<u32>(kSteps));
    EXPECT_EQ(Scene::GetID(), static_cast<u32>(kSteps + 2));
    EXPECT_EQ(Morwel::Clocks::m_GameClock[eTIMELINE_INGAME].mTicks, 120 * kSteps);
}

// While the game is paused the paused trio goes out: the front-end module still updates, the in-game
// module gets LoadUpdate only, and the in-game clock stops once the time manager has seen the pause.
TEST_F(MainLoopTest, PausedStepsReachOnlyTheFrontEnd) {
    Open();
    harness.PollAfter(0);
    GameState::SetPlatformTRCPaused(true);
    log.clear();
    harness.PollAfter(40);
    const Log paused = {
        "GSCPreTick",       "GSCTick:1",          "PausedPreTick",
        "PausedTick:1",     "Front:Sim:1:240",    "Front:Load:0:240", "Game:Load:0:240", "PausedPostTick",
        "GSCPostTick",      "DoRender",           "Front:RenderUpdate:0:240", "Game:RenderUpdate:0:240", "PreShowRaster",
    };
    EXPECT_EQ(log, paused);
    EXPECT_EQ(Morwel::Clocks::TimeManager_GetState(), Morwel::Clocks::TIMESTATE_PAUSED);
    harness.PollAfter(40);
    EXPECT_EQ(Morwel::Clocks::m_GameClock[eTIMELINE_INGAME].mTicks, 240);
    EXPECT_EQ(Morwel::Clocks::m_GameClock[eTIMELINE_CONTINUOUS].mTicks, 360);

    GameState::SetPlatformTRCPaused(false);
    log.clear();
    harness.PollAfter(40);
    EXPECT_EQ(log[2], "RunningPreTick");
    harness.PollAfter(40);
    EXPECT_EQ(Morwel::Clocks::m_GameClock[eTIMELINE_INGAME].mTicks, 240 + 120);
}

// The render gate: SetDoRender(true) skips five render steps and renders the sixth; SetDoRender(false)
// stops rendering until SetDoRender(true), which then skips five more.
TEST_F(MainLoopTest, RenderGate) {
    Open();
    auto renders = [&](int polls) {
        int count = 0;
        for (int i = 0; i < polls; ++i) {
            log.clear();
            harness.PollAfter(40);
            for (const std::string& entry : log) {
                count += entry == "DoRender" ? 1 : 0;
            }
        }
        return count;
    };
    harness.PollAfter(0);
    gLoopDispatch.SetDoRender(true);
    EXPECT_EQ(renders(5), 0);
    EXPECT_EQ(renders(1), 1);
    gLoopDispatch.SetDoRender(false);
    EXPECT_EQ(renders(20), 0);
    gLoopDispatch.SetDoRender(true);
    EXPECT_EQ(renders(5), 0);
    EXPECT_EQ(renders(3), 3);
}

// A poll 250 ms late runs a single logic step.
TEST_F(MainLoopTest, LatePollRunsOneStep) {
    Open();
    harness.PollAfter(0);
    log.clear();
    harness.PollAfter(250);
    int ticks = 0;
    for (const std::string& entry : log) {
        ticks += entry.rfind("GSCTick:", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(Morwel::Clocks::m_Clocks[0].mTicks, 300);
}

// A handler linked to "iMsgDeleteEntity" is destroyed at the end of the next logic step, after the post-tick.
TEST_F(MainLoopTest, DeletionQueueRunsAfterThePostTick) {
    class Doomed final : public KVS::CEventHandler {
    public:
        explicit Doomed(Log& log) : mLog(&log) {}
        ~Doomed() override { mLog->push_back("Deleted"); }
        void HandleEvents(KVS::CMsg&) override {}
        Log* mLog;
    };
    Open();
    auto* doomed = new Doomed(log);
    doomed->LinkMsg(KVS::iMsgDeleteEntity, nullptr, 0x8000);
    log.clear();
    harness.PollAfter(0);
    const auto post = std::find(log.begin(), log.end(), "GSCPostTick");
    ASSERT_NE(post, log.end());
    EXPECT_EQ(*(post + 1), "Deleted");
    EXPECT_EQ(*(post + 2), "DoRender");
    EXPECT_EQ(KVS::FirstLinkedHandler(KVS::iMsgDeleteEntity), nullptr);
}

// A handler queued through a handle of its own (not the framework's) still leaves the queue when deleted,
// so the step ends.
TEST_F(MainLoopTest, DeletionQueueEndsForHandlersLinkedThroughTheirOwnHandle) {
    class Doomed final : public KVS::CEventHandler {
    public:
        explicit Doomed(Log& log) : mLog(&log) {
            KVS::CEventHandler::RegisterMsg(mQueue, "iMsgDeleteEntity", nullptr);
            LinkMsg(mQueue, nullptr, 0x8000);
        }
        ~Doomed() override { mLog->push_back("Deleted"); }
        void HandleEvents(KVS::CMsg&) override {}
        KVS::CEventId mQueue;
        Log* mLog;
    };
    Open();
    new Doomed(log);
    new Doomed(log);
    log.clear();
    ASSERT_TRUE(harness.PollAfter(0));
    EXPECT_EQ(std::count(log.begin(), log.end(), "Deleted"), 2);
    EXPECT_EQ(KVS::FirstLinkedHandler(KVS::iMsgDeleteEntity), nullptr);
    EXPECT_EQ(KVS::FindRegisteredMsg("iMsgDeleteEntity")->Erm.next, &KVS::FindRegisteredMsg("iMsgDeleteEntity")->Erm);
}

// When a developer console exists it is drawn in every rendered frame, after "iMsgDoRender" and before
// "iMsgPreShowRaster", with no camera.
TEST_F(MainLoopTest, RenderPollDrawsAnExistingConsole) {
    class Console final : public Morwel::Modules::CLI::cConsole {
    public:
        explicit Console(Log& log) : mLog(&log) {}
        void Render(const KvCamera* camera) override { mLog->push_back(camera == nullptr ? "Console" : "Console:camera"); }
        Log* mLog;
    };
    Open();
    harness.PollAfter(0);
    {
        Console console(log);
        log.clear();
        harness.PollAfter(40);
        const auto drawn = std::find(log.begin(), log.end(), "Console");
        ASSERT_NE(drawn, log.end());
        EXPECT_EQ(std::count(log.begin(), log.end(), "Console"), 1);
        EXPECT_EQ(*(drawn - 3), "DoRender");  // the frame's two module RenderUpdate calls come in between
        EXPECT_EQ(*(drawn + 1), "PreShowRaster");
    }
    log.clear();
    harness.PollAfter(40);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Console"), 0);
}

// The render poll: the full-screen region is created tiled by the anti-aliasing mode (its resolve, drawn
// in the last tile, then takes the tiling flags off for the rest of the frame), the "msaa" target is
// bound to it, and a change of mode unbinds it before the next frame.
TEST_F(MainLoopTest, RenderPollFollowsTheAntiAliasingMode) {
    Open();
    const s32 msaa = EngineTextureManager::Register_TextureUnBound("msaa", 1);
    const s32 fullscreen = RenderRegionManager::GetRegionHandle("fullscreen");
    ASSERT_EQ(fullscreen, 0);
    EXPECT_EQ(RenderRegionManager::RenderRegionList[0].m_dFlags, 0x36u);
    EXPECT_NE(RenderRegionManager::RenderRegionList[0].MSAAresolve_primitive[0], nullptr);
    EXPECT_EQ(RenderRegionManager::RenderRegionList[0].MSAAresolve_primitive[1], nullptr);
    EXPECT_EQ(RenderRegionManager::RenderRegionList[0].VirtualWidth, 800);
    EXPECT_EQ(RenderRegionManager::RenderRegionList[0].Width, 640);
    EXPECT_EQ(EngineTextureManager::BoundRegion(msaa), fullscreen);

    Scene::s_AntiAlias = ANTIALIAS_NONE;
    harness.PollAfter(0);
    EXPECT_EQ(Scene::s_LastAntiAlias, ANTIALIAS_NONE);
    EXPECT_EQ(RenderRegionManager::RenderRegionList[0].m_dFlags, 0x36u);
    EXPECT_EQ(RenderRegionManager::RenderRegionList[0].MSAAresolve_primitive[0], nullptr);
    EXPECT_EQ(EngineTextureManager::BoundRegion(msaa), -1);

    Scene::s_AntiAlias = ANTIALIAS_MSAA_2X;
    harness.PollAfter(40);
    EXPECT_EQ(RenderRegionManager::RenderRegionList[0].m_dFlags, 0x36u);
    EXPECT_NE(RenderRegionManager::RenderRegionList[0].MSAAresolve_primitive[1], nullptr);
    EXPECT_EQ(EngineTextureManager::BoundRegion(msaa), fullscreen);
}

// A refused scene start skips the whole frame.
TEST_F(MainLoopTest, RefusedSceneSkipsTheFrame) {
    Open();
    Scene::rendering_enabled = false;
    log.clear();
    harness.PollAfter(0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "DoRender"), 0);
    EXPECT_EQ(Scene::GetID(), 2u);
}

// Without the game-flow trio the loop sends the running trio itself.
TEST_F(MainLoopTest, PlainRunningTrioWithoutTheGameFlowTick) {
    g_EnableGameGSCTick = false;
    Open();
    log.clear();
    harness.PollAfter(0);
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "RunningPreTick");
    EXPECT_EQ(log[1], "RunningTick:0");
}

// While a level loads, a step outside load steps 13 to 16 runs the load state and one module LoadUpdate
// and sends no step messages (the frame number stands); at step 14 the paused trio goes out, as the load
// pauses the game, and the load state runs from the paused tick.
TEST_F(MainLoopTest, LevelLoadStepsHoldTheStepMessages) {
    Open();
    harness.PollAfter(0);
    GameFlowStateController* flow = GameFlowStateController::GetInstance();
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->GetState(), GAMESTATE_IDLE);
    ASSERT_TRUE(flow->SetState(GAMESTATE_LOAD_LEVEL));
    EXPECT_TRUE(GameState::IsPaused());
    flow->m_LoadLevelState.m_Step = 4;  // waits for idle streams, then back to 3
    const u32 frame = flow->FrameCounter();
    log.clear();
    harness.PollAfter(40);
    EXPECT_EQ(log, (Log{"GSCPreTick", "GSCTick:1", "Front:Load:0:240", "Game:Load:0:240", "GSCPostTick", "DoRender",
                        "Front:RenderUpdate:0:240", "Game:RenderUpdate:0:240", "PreShowRaster"}));
    EXPECT_EQ(flow->m_LoadLevelState.m_Step, 3u);
    EXPECT_EQ(flow->FrameCounter(), frame);

    flow->m_LoadLevelState.m_Step = 14;  // waits for the event slots, which are idle
    log.clear();
    harness.PollAfter(40);
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[2], "PausedPreTick");
    EXPECT_EQ(log[3], S("PausedTick:", static_cast<int>(frame)));
    EXPECT_EQ(flow->m_LoadLevelState.m_Step, 15u);

    // Refused switches: no state object for 0 and 6, nothing outside 0 to 6; nothing changes.
    GameFlowStateController::StateData data;
    data.m_LoadLevelData.SetLevelName("Elsewhere");
    EXPECT_FALSE(flow->SetState(GAMESTATE_LOAD_FAIL, &data));
    EXPECT_FALSE(flow->SetState(static_cast<GameFlowStateId>(9), nullptr));
    EXPECT_EQ(flow->GetState(), GAMESTATE_LOAD_LEVEL);
    EXPECT_STRNE(flow->GetStateData().m_LoadLevelData.m_LevelName, "Elsewhere") << "the data were not replaced";
    EXPECT_TRUE(flow->SetState(GAMESTATE_GAME_RUNNING));
    EXPECT_FALSE(GameState::IsPaused());
    flow->m_LoadLevelState.m_Step = 0;
}

}  // namespace
