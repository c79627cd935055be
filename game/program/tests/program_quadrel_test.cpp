// The connect game through the program: launched from the command line with one guest against three
// computer seats, the original mode plays from its first turn to its result, every change of state and
// every drop's column and board in the trace; its layout files' handler is registered before its stream
// loads.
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
using ProgramTests::RunDigest;
using ProgramTests::RunQuickly;
using ProgramTests::TracedLines;

GameRun PlayQuadrel(const Testing::TempDir& disc) {
    const std::string script = QUORVANE_SOURCE_DIR "/testing/disc/quadrel-game.input";
    const Testing::TempDir nand;
    GameRun game;
    game.run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                           "QUORVANE_FRAMES=4000", "QUORVANE_TRACE=1", "QUORVANE_INPUT=" + script},
                          {QUORVANE_PROGRAM_PATH, "-nobootupflow", "-game=Quadrel"});
    for (const std::string& line : TracedLines(game.run.output, "quorvane: game Quadrel: ")) {
        game.game = line;
        break;
    }
    game.digest = RunDigest(game.run.output);
    return game;
}

// Where each traced part is found after the one before; empty when all are there in order.
std::string InOrder(const std::string& text, const std::vector<std::string>& parts) {
    std::size_t at = 0;
    for (const std::string& part : parts) {
        const std::size_t found = text.find(part, at);
        if (found == std::string::npos) {
            return "\"" + part + "\" missing after position " + std::to_string(at);
        }
        at = found + part.size();
    }
    return std::string();
}

TEST(ProgramQuadrel, TheOriginalModePlaysToItsResultAgainstThreeComputers) {
    Testing::TempDir disc;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    std::string digests[2];
    for (std::string& digest : digests) {
        const GameRun game = PlayQuadrel(disc);
        const std::string& output = game.run.output;
        ASSERT_EQ(game.run.exitCode, 0) << output;
        ASSERT_EQ(game.game.rfind("mode 0, seats L C C C, scores ", 0), 0u) << output;
        EXPECT_NE(game.game.find(", result "), std::string::npos) << game.game;
        EXPECT_EQ(ReportLine(output, "quorvane: players signed in: "), "1, 1 of them guests") << output;
        const std::string handlers = ReportLine(output, "quorvane: asset handlers:");
        EXPECT_NE((handlers + ",").find(" QuadrelLayout,"), std::string::npos) << handlers;
        // The set-up once, then turns of the person and the computers, a line or a full rack, the result.
        EXPECT_EQ(InOrder(output, {"QuadrelGame: state (null) -> AsyncRegisterState",
                                   "QuadrelGame: state AsyncRegisterState -> StartRoundsState",
                                   "QuadrelGame: state StartRoundsState -> PlayerOrderState",
                                   "QuadrelGame: state PlayerOrderState -> StartRoundState",
                                   "QuadrelGame: state StartRoundState -> StartOriginalGameState",
                                   "QuadrelGame: state StartOriginalGameState -> StartTurnState",
                                   "QuadrelGame: state StartTurnState -> DeployingState",
                                   "QuadrelGame: state EmptyingRackState -> (null)"}),
                  "")
            << output;
        const std::vector<std::string> drops = TracedLines(output, "QuadrelGridSelector: player ");
        bool person = false;
        bool computer = false;
        for (const std::string& drop : drops) {
            person = person || drop.rfind("0 drops a ", 0) == 0;
            computer = computer || drop.rfind("0 drops a ", 0) != 0;
            EXPECT_NE(drop.find(" in column "), std::string::npos) << drop;
            EXPECT_NE(drop.find(", layer "), std::string::npos) << drop;
        }
        EXPECT_TRUE(person && computer) << output;
        // A line needs at least four drops of one colour.
        EXPECT_GE(drops.size(), 4u) << output;
        digest = game.digest;
        EXPECT_EQ(digest.size(), 16u) << output;
    }
    EXPECT_EQ(digests[0], digests[1]);
}

// One guest from the pod wall through a whole connect game against three computer seats and back: the
// connect game's pod, its set-up and intro, the HUD, the pad prompts the person answers, the person's
// and the computers' drops, a line that wins the round and the game, the results, the end menu's
// "Return" and the pod wall again. Two runs give one digest.
TEST(ProgramQuadrel, AGuestPlaysAWholeGameFromThePodWallAndBack) {
    Testing::TempDir disc;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    std::string digests[2];
    for (std::string& digest : digests) {
        const GameRun game = RunGameScript(disc, QUORVANE_SOURCE_DIR "/testing/disc/quadrel-whole-game.input");
        const std::string& output = game.run.output;
        ASSERT_EQ(game.run.exitCode, 0) << output;
        const std::string line = game.game.substr(0, game.game.find(", play steps "));
        ASSERT_EQ(line.rfind("Quadrel: mode 0, seats L C C C, scores ", 0), 0u) << line;
        EXPECT_NE(line.find(", result seat "), std::string::npos) << line;
        EXPECT_EQ(line.substr(line.size() - 4), " won") << line;
        EXPECT_EQ(InOrder(output, {"GUIScreen: entered cFeGamePod",
                                   "GUIScreen: entered cFeGameSelectTemplate",
                                   "GUIScreen: entered cFeQUADRELSetup on GameSettings.fng",
                                   "GUIScreen: entered cFeGameTutorial on QuadrelIntro.fng",
                                   "Entering Intro state",
                                   "Entering GamePlay state",
                                   "GUIScreen: entered cFeQuadrelHud_Base on QuadrelHUDMain.fng",
                                   "QuadrelGame: state StartOriginalGameState -> StartTurnState",
                                   "GUIScreen: entered cFePlayerUsePad on PlayerUsePad.fng",
                                   "QuadrelGame: state EndTurnState -> ShowingWinLineState",
                                   "QuadrelGame: state ShowingWinLineState -> EmptyingRackState",
                                   "QuadrelGame: state EmptyingRackState -> (null)",
                                   "quorvane: game Quadrel: mode 0, seats L C C C",
                                   "Entering ResultsScreen state",
                                   "GUIScreen: entered cFeEndGame",
                                   "Entering LeaveGame state",
                                   "GUIScreen: entered cFeGamePod"}),
                  "")
            << output;
        // The stream carries the shooting mode's locators too.
        for (const char* locator : {"DropPosition_Rain", "AdvancedMode_SpecialChip"}) {
            EXPECT_NE(output.find(std::string("HybridManager: created HybridLocator \"") + locator + "\""), std::string::npos)
                << locator;
        }
        // The person and the computers both drop chips.
        u32 person = 0;
        u32 computers = 0;
        for (const std::string& drop : TracedLines(output, "QuadrelGridSelector: player ")) {
            (drop.rfind("0 drops a ", 0) == 0 ? person : computers) += 1;
        }
        EXPECT_GT(person, 0u) << output;
        EXPECT_GT(computers, person) << output;
        EXPECT_EQ(ReportLine(output, "quorvane: players signed in: "), "1, 1 of them guests") << output;
        EXPECT_EQ(ReportLine(output, "quorvane: shell state "), "eDPR, movie state 0") << output;
        EXPECT_EQ(HubState(output), "e_GAME_POD, pod wall e_SELECTING, set default, selected pod 0 \"Gamepod_Quadrel\", lift e_NONE")
            << output;
        digest = game.digest;
        EXPECT_EQ(digest.size(), 16u) << output;
    }
    EXPECT_EQ(digests[0], digests[1]);
}

}  // namespace
