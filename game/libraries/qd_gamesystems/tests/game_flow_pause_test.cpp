// The game flow's temporary states and pause sources, the HOME-button menu's bans and the debug camera's
// single step.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Revolution/PlatformPadManager.h"
#include "framework/core/EventHandler/FrameworkMessages.h"
#include "framework/toolkits/time/Clocks.h"
#include "presentation/camera_system/debugcam/DebugCamera.h"
#include "presentation/frontend2D/WiiHomeMenuController.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"
#include "platform/wpad.h"
#include "testing/scripted_remote.h"

namespace {

using StateData = GameFlowStateController::StateData;

// Records the mode messages in the order they go out.
struct ModeLog : KVS::CEventHandler {
    ModeLog() {
        // A registry an earlier test built may lie in a heap rebuilt since.
        KVS::ResetMessageSystem();
        RegisterMsg(KVS::iMsgSetPausedMode, "iMsgSetPausedMode", nullptr);
        RegisterMsg(KVS::iMsgSetRunningMode, "iMsgSetRunningMode", nullptr);
        LinkMsg(KVS::iMsgSetPausedMode, nullptr, 0x100);
        LinkMsg(KVS::iMsgSetRunningMode, nullptr, 0x100);
    }
    ~ModeLog() override {
        UnLinkMsg(KVS::iMsgSetPausedMode);
        UnLinkMsg(KVS::iMsgSetRunningMode);
        UnRegisterMsg(KVS::iMsgSetPausedMode);
        UnRegisterMsg(KVS::iMsgSetRunningMode);
    }
    void HandleEvents(KVS::CMsg& msg) override { log.push_back(KVS::iMsgSetPausedMode == msg.Id ? "paused" : "running"); }
    std::vector<std::string> Take() { return std::exchange(log, {}); }
    std::vector<std::string> log;
};

StateData Named(const char* level, GameFlowStateController::LoadType type) {
    StateData data;
    data.m_LoadLevelData.SetLevelName(level);
    data.m_LoadLevelData.m_LoadType = type;
    data.m_PauseData.m_JoypadId = 0;
    data.m_PauseData.m_ControllerId = 0;
    return data;
}

class GameFlowPauseTest : public testing::Test {
protected:
    ~GameFlowPauseTest() override { GameState::SetPausedONLYCallFromGameFlowStateController(false); }
    GameFlowStateController flow;
    ModeLog modes;
};

// A pause over the running game and its restore bring the running state back with the data it had; nested
// pauses unwind in reverse order, and a restore with nothing saved is refused without a change.
TEST_F(GameFlowPauseTest, TemporaryStatesUnwindInReverseOrder) {
    const StateData level = Named("Global", GameFlowStateController::LT_LOADING_SAVE_GAME);
    ASSERT_TRUE(flow.SetState(GAMESTATE_GAME_RUNNING, &level));
    const StateData pause = Named("", GameFlowStateController::LT_LOADING_LEVEL_ONLY);
    ASSERT_TRUE(flow.SetTemporaryState(GAMESTATE_GUI_CONTROL_GAME_PAUSED, &pause));
    EXPECT_TRUE(GameState::IsPaused());
    ASSERT_TRUE(flow.SetTemporaryState(GAMESTATE_GUI_CONTROL_GAME_PAUSED, &pause));
    EXPECT_EQ(flow.GetStateStack().m_Positon, 1);
    EXPECT_EQ(flow.GetStateStack().Top().m_State, GAMESTATE_GUI_CONTROL_GAME_PAUSED) << "the second pause saves the first";

    EXPECT_TRUE(flow.RestoreFromTemporaryState());
    EXPECT_EQ(flow.GetState(), GAMESTATE_GUI_CONTROL_GAME_PAUSED);
    EXPECT_TRUE(GameState::IsPaused());
    EXPECT_TRUE(flow.RestoreFromTemporaryState());
    EXPECT_EQ(flow.GetState(), GAMESTATE_GAME_RUNNING);
    EXPECT_FALSE(GameState::IsPaused());
    EXPECT_STREQ(flow.GetStateData().m_LoadLevelData.m_LevelName, "Global");
    EXPECT_EQ(flow.GetStateData().m_LoadLevelData.m_LoadType, GameFlowStateController::LT_LOADING_SAVE_GAME);
    EXPECT_EQ(modes.Take(), (std::vector<std::string>{"paused", "running"})) << "only the changes of the pause";

    EXPECT_FALSE(flow.RestoreFromTemporaryState());
    EXPECT_EQ(flow.GetState(), GAMESTATE_GAME_RUNNING);
    EXPECT_EQ(flow.GetStateStack().Top().m_State, GAMESTATE_NULL) << "an empty stack's top is the null entry";
}

// Ten states are saved; an eleventh temporary state is refused and nothing switches, so every state
// saved can be restored; a refused temporary switch saves nothing.
TEST_F(GameFlowPauseTest, StackHoldsTenEntries) {
    ASSERT_TRUE(flow.SetState(GAMESTATE_GAME_RUNNING));
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(flow.SetTemporaryState(i == 0 ? GAMESTATE_IDLE : GAMESTATE_GUI_CONTROL_GAME_PAUSED));
    }
    EXPECT_EQ(flow.GetStateStack().m_Positon, 9);
    EXPECT_FALSE(flow.SetTemporaryState(GAMESTATE_GAME_RUNNING));
    EXPECT_EQ(flow.GetState(), GAMESTATE_GUI_CONTROL_GAME_PAUSED);
    EXPECT_EQ(flow.GetStateStack().m_Positon, 9);
    std::vector<GameFlowStateId> restored;
    while (flow.RestoreFromTemporaryState()) {
        restored.push_back(flow.GetState());
    }
    ASSERT_EQ(restored.size(), 10u);
    EXPECT_EQ(restored[0], GAMESTATE_GUI_CONTROL_GAME_PAUSED);
    EXPECT_EQ(restored[8], GAMESTATE_IDLE);
    EXPECT_EQ(restored[9], GAMESTATE_GAME_RUNNING);

    EXPECT_FALSE(flow.SetTemporaryState(GAMESTATE_LOAD_FAIL));
    EXPECT_EQ(flow.GetState(), GAMESTATE_GAME_RUNNING);
    EXPECT_EQ(flow.GetStateStack().m_Positon, -1) << "the refused switch saved nothing";
    EXPECT_FALSE(flow.RestoreFromTemporaryState());
}

// The platform pause is counted: the HOME menu and a disc error together send one paused-mode message,
// and the running-mode message comes when the last is lifted. The game-flow pause sends the message the
// combined state calls for at each of its changes, so a GUI pause under the platform pause sends "paused"
// both ways.
TEST_F(GameFlowPauseTest, PauseSourcesSendModeMessagesAtTheirTransitions) {
    ASSERT_TRUE(flow.SetState(GAMESTATE_GAME_RUNNING));
    modes.Take();
    GameState::SetPlatformTRCPaused(true);
    GameState::SetPlatformTRCPaused(true);
    EXPECT_TRUE(GameState::GetPlatformTRCPaused());
    EXPECT_EQ(modes.Take(), (std::vector<std::string>{"paused"}));

    ASSERT_TRUE(flow.SetTemporaryState(GAMESTATE_GUI_CONTROL_GAME_PAUSED));
    ASSERT_TRUE(flow.RestoreFromTemporaryState());
    EXPECT_EQ(modes.Take(), (std::vector<std::string>{"paused", "paused"}));

    GameState::SetPlatformTRCPaused(false);
    EXPECT_TRUE(GameState::IsPaused()) << "one pause still holds";
    EXPECT_EQ(modes.Take(), std::vector<std::string>{});
    GameState::SetPlatformTRCPaused(false);
    EXPECT_FALSE(GameState::IsPaused());
    EXPECT_EQ(modes.Take(), (std::vector<std::string>{"running"}));

    // An unpaired release does not wrap the count into a pause that never ends.
    GameState::SetPlatformTRCPaused(false);
    EXPECT_FALSE(GameState::GetPlatformTRCPaused());
    GameState::SetPlatformTRCPaused(true);
    GameState::SetPlatformTRCPaused(false);
    EXPECT_FALSE(GameState::IsPaused());

    // States 1 and up to 6 that leave the flag alone: idle.
    ASSERT_TRUE(flow.SetState(GAMESTATE_LOAD_LEVEL));
    modes.Take();
    ASSERT_TRUE(flow.SetState(GAMESTATE_IDLE));
    EXPECT_TRUE(GameState::IsPaused()) << "idle keeps the pause as it was";
    EXPECT_EQ(modes.Take(), std::vector<std::string>{});
}

// The single step lets one step through every `m_SingleStepMax` asks; with the counters at 0 never.
TEST(DebugCamTest, SingleStepCountsDown) {
    DebugCam camera;
    camera.m_SingleStepMax = 3;
    camera.m_SingleStepCount = 3;
    std::vector<bool> answers;
    for (int i = 0; i < 6; ++i) {
        answers.push_back(camera.CheckAndUpdateSingleStep());
    }
    EXPECT_EQ(answers, (std::vector<bool>{false, false, true, false, false, true}));
    camera.Initialise();
    EXPECT_FALSE(camera.CheckAndUpdateSingleStep());
    EXPECT_EQ(camera.m_SingleStepCount, 0);
}

class HomeMenuTest : public testing::Test {
protected:
    HomeMenuTest() {
        Platform::ResetRemotes();
        PlatformPadManager::ResetForTests();
        PlatformPadManager::Init();
        remote.Install();
        Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime(0);
    }
    ~HomeMenuTest() override {
        remote.Uninstall();
        PlatformPadManager::ResetForTests();
        Platform::ResetRemotes();
        Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime(0);
    }
    // One frame at the given in-game millisecond with HOME held or not on remote 0.
    FE::WiiHomeMenuController::State Frame(s32 ms, bool homeHeld) {
        Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime::FromMilliseconds(ms);
        remote.Hold(0, homeHeld ? WPAD_BUTTON_HOME : 0, 1);
        remote.Step();
        PlatformPadManager::Update();
        home.Process(0);
        return home.GetState();
    }
    Testing::ScriptedRemote remote;
    FE::WiiHomeMenuController home;
};

// The menu never opens here: a press during the start ban or later shows the blocked icon for 1.5 s of
// in-game time; HOME held counts once; a ban without the icon shows nothing.
TEST_F(HomeMenuTest, PressesShowTheBlockedIconUnlessSuppressed) {
    using C = FE::WiiHomeMenuController;
    EXPECT_EQ(home.GetState(), C::eState_Uninitialised);
    home.Initialise();
    EXPECT_TRUE(home.IsBanned()) << "banned for the first five seconds";
    EXPECT_EQ(Frame(100, true), C::eState_DisplayHomeMenuBlocked);
    EXPECT_EQ(Frame(1600, true), C::eState_DisplayHomeMenuBlocked) << "exactly 1.5 s";
    EXPECT_EQ(Frame(1634, true), C::eState_Inactive);
    EXPECT_EQ(Frame(1700, true), C::eState_Inactive) << "still held: no new press";
    EXPECT_EQ(Frame(1740, false), C::eState_Inactive);
    EXPECT_EQ(Frame(1780, true), C::eState_DisplayHomeMenuBlocked);
    EXPECT_EQ(Frame(3400, false), C::eState_Inactive);

    home.mBanned = true;
    home.BanFor(3.0f, true);
    EXPECT_EQ(Frame(3500, true), C::eState_Inactive) << "banned without the icon";
    EXPECT_EQ(Frame(9000, false), C::eState_Inactive);
    EXPECT_TRUE(home.IsBanned()) << "the outright ban outlasts the timed one";
    EXPECT_EQ(Frame(9040, true), C::eState_Inactive) << "and keeps the icon suppressed";
    home.m_DoNotDisplayBannedIconDuringManualBan = false;
    EXPECT_EQ(Frame(9080, false), C::eState_Inactive);
    EXPECT_EQ(Frame(9120, true), C::eState_DisplayHomeMenuBlocked);
}

}  // namespace
