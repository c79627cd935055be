// The reaction toy through the program: two guests take the pod wall to its pod, choose timed play of a
// minute on the set-up screen for several players, and the game runs its intro, fills the HUD's clock,
// shows who is ready and starts play at A; the same in a second run.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testing/temp_dir.h"
#include "testing/test_disc.h"

#include "program_run.h"

namespace {

using ProgramTests::GameRun;
using ProgramTests::ReportLine;
using ProgramTests::RunGameScript;

TEST(ProgramVimbo, TwoGuestsStartATimedGameFromThePodWall) {
    Testing::TempDir disc;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    const std::vector<std::string> traced = {
        "PodSet: selected pod 4 \"Gamepod_Vimbo\"",
        "GUIScreen: entered cFeVimboSetup2 on GameSettings.fng",
        "Entering Intro state",
        "Entering GamePlay state",
        "GUIScreen: entered cFeVimboHud_Base on VimboHUDMain.fng",
        "Vimbo: game mode 0, 2 players in the order\n",
        "GUIScreen: entered cFePlayerReady on PlayerReady.fng",
        "Vimbo: players ready shown\n",
        "Vimbo: play begins, timed\n"};
    std::string digests[2];
    for (std::string& digest : digests) {
        const GameRun game = RunGameScript(disc, QUORVANE_SOURCE_DIR "/testing/disc/vimbo-timed-start.input");
        const std::string& output = game.run.output;
        ASSERT_EQ(game.run.exitCode, 0) << output;
        std::size_t at = 0;
        for (const std::string& expected : traced) {
            const std::size_t found = output.find(expected, at);
            ASSERT_NE(found, std::string::npos) << "\"" << expected << "\" missing after position " << at << "\n" << output;
            at = found + expected.size();
        }
        EXPECT_EQ(ReportLine(output, "quorvane: players signed in: "), "2, 2 of them guests") << output;
        const std::string shell = ReportLine(output, "quorvane: shell state ");
        EXPECT_EQ(shell.substr(0, shell.find(',')), "eUPDATE") << "still playing";
        digest = game.digest;
        EXPECT_EQ(digest.size(), 16u) << output;
    }
    EXPECT_EQ(digests[0], digests[1]);
}

// A whole timed game for two from the pod wall: play runs on the toy's music, the clock ends it, the
// results and the end menu's "Return" take the guests back to the pod wall; the same in a second run.
TEST(ProgramVimbo, TwoGuestsPlayAWholeTimedGameAndReturnToThePodWall) {
    Testing::TempDir disc;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    const std::vector<std::string> traced = {
        "PodSet: selected pod 4 \"Gamepod_Vimbo\"",
        "GUIScreen: entered cFeVimboSetup2 on GameSettings.fng",
        "Entering GamePlay state",
        "GUIScreen: entered cFeVimboHud_Base on VimboHUDMain.fng",
        "GUIScreen: entered cFePlayerReady on PlayerReady.fng",
        "Vimbo: play begins, timed\n",
        "quorvane: game Vimbo: mode 0, seats L L - -, scores ",
        "Entering ResultsScreen state",
        "GUIScreen: entered cFeScores on GameResult2Player.fng",
        "GUIScreen: entered cFeEndGame",
        "Entering Outro state",
        "GUIScreen: entered cFeGamePod"};
    std::string digests[2];
    for (std::string& digest : digests) {
        const GameRun game = RunGameScript(disc, QUORVANE_SOURCE_DIR "/testing/disc/vimbo-whole-game.input");
        const std::string& output = game.run.output;
        ASSERT_EQ(game.run.exitCode, 0) << output;
        std::size_t at = 0;
        for (const std::string& expected : traced) {
            const std::size_t found = output.find(expected, at);
            ASSERT_NE(found, std::string::npos) << "\"" << expected << "\" missing after position " << at << "\n" << output;
            at = found + expected.size();
        }
        // Mode 0 counts each seat's correct actions: both remotes made some.
        int a = -1;
        int b = -1;
        char result[32] = {};
        ASSERT_EQ(std::sscanf(game.game.c_str(), "Vimbo: mode 0, seats L L - -, scores %d %d 0 0, result %31[^,]", &a, &b, result), 3)
            << game.game;
        EXPECT_GT(a + b, 0) << game.game;
        EXPECT_EQ(std::string(result), a > b ? "seat 0 won" : b > a ? "seat 1 won" : "draw") << game.game;
        EXPECT_EQ(ReportLine(output, "quorvane: shell state "), "eDPR, movie state 0") << output;
        EXPECT_NE(ReportLine(output, "quorvane: hub state ").find("selected pod 4 \"Gamepod_Vimbo\""), std::string::npos) << output;
        digest = game.digest;
        EXPECT_EQ(digest.size(), 16u) << output;
    }
    EXPECT_EQ(digests[0], digests[1]);
}

}  // namespace
