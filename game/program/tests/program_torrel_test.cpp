// The block-tower game through the program: chosen on the pod wall by two guests, its turn opens with
// the start seat's pad prompt, and the seat takes a block with its pointer and pulls at it while the
// tower, shaken but standing, is not taken for fallen.
#include <gtest/gtest.h>

#include <string>

#include "testing/temp_dir.h"
#include "testing/test_disc.h"

#include "program_run.h"

namespace {

using ProgramTests::GameRun;
using ProgramTests::ReportLine;
using ProgramTests::RunGameScript;
using ProgramTests::TracedLines;

TEST(ProgramTorrel, TwoGuestsOpenTheGameAndAPulledBlockLeavesTheTowerStanding) {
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
                  "View -> BlockTap; BlockTap -> BlockControl; ")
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

}  // namespace
