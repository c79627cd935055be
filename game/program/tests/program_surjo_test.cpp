// The surgery game through the program: two guests choose it on the pod wall and play a whole advanced
// game on its 300-second clock by the repository's script, and come back to the pod wall.
#include <gtest/gtest.h>

#include <cstdio>
#include <future>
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

// Seat 0 takes its card's part out after a pre-op swab, seat 1 picks a cavity that is not its card's,
// and the clock ends the game during seat 0's next pick: one extraction, one failure, one pre-op, no
// emergency or specialist (a failed pick ends the turn before either). Only seat 0 scored, so it wins
// alone. The game's play lasts at least its 300 seconds of 25 logic steps. The results and the end
// menu lead back to the pod wall, and the second run repeats the first exactly. The two runs go side by
// side, each a process of its own.
TEST(ProgramSurjo, TwoGuestsPlayAWholeAdvancedGameOnItsClockAndReturnToThePodWall) {
    Testing::TempDir disc;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    const std::vector<std::string> traced = {
        "GUIScreen: entered cFeSurjoSetupAdvanced on GameSettings.fng",
        "Entering GamePlay state",
        "GUIScreen: entered cFeSurjoHud_Base on SurjoHUDMain.fng",
        "Surjo: state TurnStart, seat 0",
        "GUIScreen: entered cFePlayerReady on PlayerReady.fng",
        "Surjo: state DealCard, seat 0",
        "Surjo: state CavitySelection, seat 0",
        "Surjo: state PreSurjo, seat 0",
        "GUIScreen: entered cFeSurjoInstructions",
        "Surjo: state Surjo, seat 0",
        "GUIScreen: entered cFeSurjoInstructions",
        "Surjo: state Result, seat 0",
        "Surjo: state TurnStart, seat 1",
        "GUIScreen: entered cFePlayerReady on PlayerReady.fng",
        "Surjo: state CavitySelection, seat 1",
        "Surjo: state Result, seat 1",
        "Surjo: state TurnStart, seat 0",
        "Surjo: state CavitySelection, seat 0",
        "Surjo: state GameEnd, seat 0",
        "quorvane: game Surjo: mode 1, seats L L - -",
        "Entering ResultsScreen state",
        "GUIScreen: entered cFeScores",
        "GUIScreen: entered cFeEndGame",
        "Entering Outro state",
        "GUIScreen: entered cFeGamePod"};
    const std::string script = QUORVANE_SOURCE_DIR "/testing/disc/surjo-whole-game.input";
    std::future<GameRun> runs[2];
    for (std::future<GameRun>& run : runs) {
        run = std::async(std::launch::async, [&] { return RunGameScript(disc, script); });
    }
    std::string digests[2];
    for (int i = 0; i < 2; ++i) {
        const GameRun game = runs[i].get();
        ASSERT_EQ(game.run.exitCode, 0) << game.run.output;
        const std::string& output = game.run.output;
        std::size_t at = 0;
        for (const std::string& expected : traced) {
            const std::size_t found = output.find(expected, at);
            ASSERT_NE(found, std::string::npos) << "\"" << expected << "\" missing after position " << at << "\n" << output;
            at = found + expected.size();
        }
        unsigned scores[4] = {};
        char result[32] = {};
        unsigned steps = 0;
        ASSERT_EQ(std::sscanf(game.game.c_str(), "Surjo: mode 1, seats L L - -, scores %u %u %u %u, result %31[^,], play steps %u",
                              &scores[0], &scores[1], &scores[2], &scores[3], result, &steps),
                  6)
            << game.game;
        EXPECT_GT(scores[0], 0u) << game.game;
        EXPECT_EQ(scores[1], 0u) << game.game;
        EXPECT_EQ(scores[2] + scores[3], 0u) << game.game;
        EXPECT_STREQ(result, "seat 0 won") << game.game;
        EXPECT_GE(steps, 300u * 25u) << game.game;
        EXPECT_EQ(ReportLine(output, "quorvane: surjo: "), "turns 2, extracted 1, failed 1, pre-op 1, emergencies 0, specialists 0")
            << output;
        EXPECT_EQ(ReportLine(output, "quorvane: players signed in: "), "2, 2 of them guests") << output;
        EXPECT_EQ(ReportLine(output, "quorvane: shell state "), "eDPR, movie state 0") << output;
        EXPECT_EQ(HubState(output), "e_GAME_POD, pod wall e_SELECTING, set default, selected pod 3 \"Gamepod_Surjo\", lift e_NONE")
            << output;
        digests[i] = game.digest;
        EXPECT_EQ(digests[i].size(), 16u) << output;
    }
    EXPECT_EQ(digests[0], digests[1]);
}

}  // namespace
