// The block-tower game through the program: chosen on the pod wall by two guests, its turn opens with
// the start seat's pad prompt, and the seat takes a block with its pointer and pulls it out of the tower,
// which, shaken but standing, is not taken for fallen, and the freed block goes up to be placed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/temp_dir.h"
#include "testing/test_disc.h"

#include "program_run.h"

namespace {

using ProgramTests::GameRun;
using ProgramTests::HubState;
using ProgramTests::ReportLine;
using ProgramTests::RunGameScript;
using ProgramTests::TracedLines;

TEST(ProgramTorrel, TwoGuestsOpenTheGameAndAPulledBlockComesFreeOfTheStandingTower) {
    Testing::TempDir disc;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    std::string digests[2];
    for (std::string& digest : digests) {
        const GameRun game = RunGameScript(disc, QUORVANE_SOURCE_DIR "/testing/disc/torrel-pull.input");
        ASSERT_EQ(game.run.exitCode, 0) << game.run.output;
        const std::string& output = game.run.output;
        std::string states;
        for (const std::string& line : TracedLines(output, "Torrel: state ")) {
            states += line + "; ";
        }
        EXPECT_EQ(states,
                  "(null) -> StartGame; StartGame -> Sync; Sync -> SetupTurn; SetupTurn -> StartTurn; StartTurn -> View; "
                  "View -> BlockTap; BlockTap -> BlockControl; BlockControl -> BlockDetached; BlockDetached -> BlockPlacement; ")
            << output;
        EXPECT_EQ(TracedLines(output, "Torrel: block ").size(), 1u) << "one block taken, none fallen\n" << output;
        const std::string tower = ReportLine(output, "quorvane: tower: ");
        EXPECT_EQ(tower.substr(0, tower.find(", still ")), "height 18, alarm Stable, fallen 0") << output;
        EXPECT_EQ(ReportLine(output, "quorvane: players signed in: "), "2, 2 of them guests") << output;
        digest = game.digest;
        EXPECT_EQ(digest.size(), 16u) << output;
    }
    EXPECT_EQ(digests[0], digests[1]);
}

// A whole game for two guests: seat 0 pulls a block free and puts it on the top, seat 1 pulls one free
// and drops it beside the tower, which costs its only life; the results and the end menu lead back to
// the pod wall, and a second run repeats the first exactly.
TEST(ProgramTorrel, TwoGuestsPlayAWholeGameAndReturnToThePodWall) {
    Testing::TempDir disc;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    const std::vector<std::string> traced = {
        "GUIScreen: entered cFeTorrelSetup on GameSettings.fng",
        "GUIScreen: entered cFeTorrelHud_Base on TorrelHUDMain.fng",
        "Entering GamePlay state",
        "GUIScreen: entered cFePlayerUsePad on PlayerUsePad.fng",
        "Torrel: state BlockTap -> BlockControl",
        "Torrel: state BlockControl -> BlockDetached",
        "Torrel: state BlockDetached -> BlockPlacement",
        "Torrel: state BlockPlacement -> WaitForSettle",
        "Block placed in slot 1",
        "Torrel: state Sync -> SetupTurn",
        "GUIScreen: entered cFePlayerUsePad on PlayerUsePad.fng",
        "Torrel: state BlockTap -> BlockControl",
        "Torrel: state BlockControl -> BlockDetached",
        "Torrel: state BlockDetached -> BlockPlacement",
        "Torrel: state BlockPlacement -> GameOver",
        "quorvane: game Torrel: mode 0, seats L L - -, scores 1 0 0 0, result seat 0 won",
        "Entering ResultsScreen state",
        "GUIScreen: entered cFeResults on GameResultWinner.fng",
        "GUIScreen: entered cFeEndGame",
        "Entering Outro state",
        "GUIScreen: entered cFeGamePod"};
    std::string digests[2];
    for (std::string& digest : digests) {
        const GameRun game = RunGameScript(disc, QUORVANE_SOURCE_DIR "/testing/disc/torrel-whole-game.input");
        ASSERT_EQ(game.run.exitCode, 0) << game.run.output;
        const std::string& output = game.run.output;
        std::size_t at = 0;
        for (const std::string& expected : traced) {
            const std::size_t found = output.find(expected, at);
            ASSERT_NE(found, std::string::npos) << "\"" << expected << "\" missing after position " << at << "\n" << output;
            at = found + expected.size();
        }
        EXPECT_EQ(game.game.substr(0, game.game.find(", play steps ")), "Torrel: mode 0, seats L L - -, scores 1 0 0 0, result seat 0 won");
        EXPECT_EQ(ReportLine(output, "quorvane: shell state "), "eDPR, movie state 0") << output;
        EXPECT_EQ(HubState(output), "e_GAME_POD, pod wall e_SELECTING, set default, selected pod 1 \"Gamepod_Torrel\", lift e_NONE")
            << output;
        digest = game.digest;
        EXPECT_EQ(digest.size(), 16u) << output;
    }
    EXPECT_EQ(digests[0], digests[1]);
}

}  // namespace
