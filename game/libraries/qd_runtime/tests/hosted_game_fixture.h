#pragma once
// A hosted game played in the booted program's loop: boots the test disc's shell with the game streams
// and the scripted remotes connected, launches a game by id through the shell's own launch (with an
// option record of the test's, or the game's own), and steps it in logic steps of 120 ticks with the
// remotes read as the program reads them. The game's state name, and what the game's input record holds,
// come from the running shell. Main thread only.
#include <gtest/gtest.h>

#include <string>

#include "Frontend/Flows/InGameFlow.h"
#include "Games/GameReport.h"
#include "QuorvaneGameOptions.h"
#include "QuorvaneGames.h"
#include "Wii/WiiSystemNotification.h"
#include "Wii_pointer/WiiPointer.h"
#include "framework/mainloop/MainLoop.h"
#include "input/InputManager.h"
#include "platform/wpad.h"
#include "shell_loop_fixture.h"
#include "testing/scripted_remote.h"

class HostedGameTest : public ShellLoop::ShellLoopTest {
protected:
    void TearDown() override {
        EndActiveGame();
        if (streaming) {
            StopStreaming();
        }
        remote.Uninstall();
        gInGameFlow.Reset();
        ShellLoopTest::TearDown();
    }

    // Boots, connects remotes 0 to remotes - 1 (the menus follow remote 0), launches the game with
    // `options` (null: the game's own record) and steps until the game is in `state`.
    void LaunchGame(QuorvaneGame game, QuorvaneGameOptions* options = nullptr, const char* state = "GamePlay",
                    u32 remotes = 1) {
        CallAgainAtBoot({&gWiiPointer});
        // The plays of this test's games: the report keeps a process's first 16 plays only.
        Games::ResetForTests();
        ASSERT_NO_FATAL_FAILURE(BootShellWithGameStreams(disc, kGameSlots, discOptions));
        streaming = true;
        remote.Install();
        for (u32 chan = 0; chan < remotes && chan < 4; ++chan) {
            remote.Hold(static_cast<s32>(chan), 0, 1);
            FE::gWiiSystemNotification.m_ActiveControllers[chan] = chan;
        }
        FE::gWiiSystemNotification.m_ActiveControllerCount = remotes;
        ASSERT_TRUE(PollShellUntil([] { return gQuorvaneGames.m_GameState == QuorvaneGames::eBOOTUP; }));
        // A local game's seed is its launch time: launched at a set logic step, the game takes the same
        // seed however many steps the boot's reads took on a busy host.
        ASSERT_TRUE(PollShellUntil([this] { return KVS::MainLoop::Logic::FrameNumber() >= launchStep; }));
        gQuorvaneGames.EnterDPR();
        gQuorvaneGames.LaunchGame(game, options);
        const std::string wanted = state;
        ASSERT_TRUE(PollShellUntil([&] { return GameState() == wanted; })) << "the game is in \"" << GameState() << "\"";
    }

    // `steps` logic steps of 120 ticks (two loop steps each), the remotes read before each loop step.
    void StepLogic(u32 steps) {
        const u32 until = KVS::MainLoop::Logic::FrameNumber() + steps;
        for (u32 loops = 0; KVS::MainLoop::Logic::FrameNumber() < until && loops < 4 * steps + 8; ++loops) {
            StepShell();
        }
    }

    // From the next loop step the remote holds the buttons for `steps` logic steps, then lets go; the
    // test steps the game.
    void Press(s32 chan, u16 buttons, u32 steps) { remote.Hold(chan, buttons, 2 * steps).Hold(chan, 0, 1); }

    static std::string GameState() { return ShellLoop::ActiveGameStateName(); }
    // The game's input record of the remote.
    static const sQuorvaneGameInput& Input(u32 chan) { return InputManager::mQuorvaneStruct[chan]; }

    // The hub's and the game's slot groups, the game's as large as a game's world stream needs.
    inline static const std::vector<SAS::StreamDefinition> kGameSlots = {
        {SAS::SlotGroupId("SSGDpr"), 950, 0x20000, 1, 0x8000, 0}, {SAS::SlotGroupId("SSGGame"), 950, 0x40000, 1, 0x8000, 0}};

    Testing::DiscFolder disc;
    // The disc the game is launched from (a game's stream from GameStreamWriter in `replaced`).
    Testing::TestDiscOptions discOptions;
    // Set before LaunchGame: the logic step to launch at, at the earliest once booted (0: at once).
    u32 launchStep = 0;
    bool streaming = false;
    Testing::ScriptedRemote remote;
};
