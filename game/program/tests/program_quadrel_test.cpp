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
using ProgramTests::ReportLine;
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

}  // namespace
