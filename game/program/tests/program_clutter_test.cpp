// Loose props through the program: the hub's saucer stands on the first box, which falls onto the
// floor as the hub comes in; the saucer finds the box, rides it and lands on it within the first
// seconds, when collision sounds are still held back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testing/temp_dir.h"
#include "testing/test_disc.h"

#include "program_run.h"

namespace {

using ProgramTests::ProgramRun;
using ProgramTests::Key;
using ProgramTests::Number;
using ProgramTests::RunsAlike;
using ProgramTests::RunTheTestDiscToTheHub;
using ProgramTests::RunToTheHub;
using ProgramTests::TracedLines;

// The saucer finds the bouncing box, lands on it, is lifted while the box settles and lands again, all
// inside the collision sound's first 6 s: every landing is traced and counted by the report, and none
// sends a sound. Two runs give one digest and one report.
TEST(ProgramClutter, TheSaucerLandsOnItsBoxWithoutASoundInTheFirstSeconds) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    ProgramRun run;
    ASSERT_TRUE(RunTheTestDiscToTheHub(disc, nand, run));
    EXPECT_NE(run.output.find(std::string("HybridManager: created HybridAmbientClutter \"") + Testing::TestDisc::kHubClutter),
              std::string::npos)
        << run.output;
    const std::vector<std::string> landings =
        TracedLines(run.output, std::string("Clutter ") + Testing::TestDisc::kHubClutter + ": ");
    ASSERT_FALSE(landings.empty()) << run.output;
    for (const std::string& landing : landings) {
        EXPECT_EQ(landing, "landed on Hub_Box0");
    }

    EXPECT_EQ(Number(run, "sound.clutter_landings"), landings.size()) << run.output;
    EXPECT_EQ(Key(run, "sound.collision_sounds"), "0") << "every landing came within the first 6 s";

    const Testing::TempDir again;
    EXPECT_TRUE(RunsAlike(run, RunToTheHub(disc, again), {"sound."}));
}

}  // namespace
