// Entities moved by a curve and by cloth in the hub's stream, through the program: the sliding prop's
// position follows its curve at the time its timer reached, and the start-furled banner is furled from
// its first step with its cloth made on its skeleton and its particles at rest.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testing/cct_writers.h"
#include "testing/temp_dir.h"
#include "testing/test_disc.h"

#include "program_run.h"

namespace {

using ProgramTests::ProgramRun;
using ProgramTests::Key;
using ProgramTests::Keys;
using ProgramTests::Number;
using ProgramTests::RunsAlike;
using ProgramTests::RunTheTestDiscToTheHub;
using ProgramTests::RunToTheHub;
using ProgramTests::TracedLines;

TEST(ProgramAnimatedObjects, TheSliderFollowsItsCurveAndTheBannerStaysFurled) {
    using Testing::TestDisc;
    Testing::TempDir disc;
    Testing::TempDir nand;
    ProgramRun run;
    ASSERT_TRUE(RunTheTestDiscToTheHub(disc, nand, run));

    // The slider: x = -20 + 0.5 t for t the timer's seconds, y 2, z 40.
    EXPECT_EQ(Keys(run, {"curve_players.count", "curve_players.with_animation", "curve_players.1.entity"}),
              std::string("1 1 ") + TestDisc::kHubSlider + " ")
        << run.output;
    const unsigned long long ms = Number(run, "curve_players.1.ms");
    EXPECT_GT(ms, 1000u) << "the slider's timer ran with the hub";
    EXPECT_NEAR(std::stod(Key(run, "curve_players.1.x")), -20.0 + 0.5 * static_cast<double>(ms) / 1000.0, 1e-3);
    EXPECT_NEAR(std::stod(Key(run, "curve_players.1.y")), 2.0, 1e-4);
    EXPECT_NEAR(std::stod(Key(run, "curve_players.1.z")), 40.0, 1e-4);
    EXPECT_EQ(Number(run, "curve_players.steps_evaluated"), ms / 40) << "one evaluation a logic step of 40 ms";

    // The banner: its cloth made with one particle on each of three joints, all at rest; furled from its
    // first step (traced when it was made), never furling, both corners found and pinned every step; its
    // character's still state playing, whose id is the hash of its name.
    char still[16];
    std::snprintf(still, sizeof still, "%08x", Testing::CctNameHash("_A_Static"));
    EXPECT_EQ(Keys(run, {"verlet.plugins", "verlet.sets", "verlet.particles", "verlet.at_rest", "verlet.cloths", "verlet.cloth.1.entity",
                         "verlet.cloth.1.furl", "verlet.cloth.1.corner_a", "verlet.cloth.1.corner_b", "verlet.cloth.1.state",
                         "verlet.furl_changes"}),
              std::string("1 1 3 3 1 ") + TestDisc::kHubBanner + " FURLED 2 3 " + still + " 0 ")
        << run.output;
    const unsigned long long overrides = Number(run, "verlet.furl_overrides");
    EXPECT_GT(overrides, 100u);
    EXPECT_EQ(overrides % 2, 0u) << "both corners each step";
    const std::vector<std::string> traced = TracedLines(run.output, std::string("Hanging cloth ") + TestDisc::kHubBanner + ": ");
    EXPECT_EQ(traced, std::vector<std::string>{"starts FURLED"}) << run.output;

    const Testing::TempDir again;
    EXPECT_TRUE(RunsAlike(run, RunToTheHub(disc, again), {"curve_players.", "verlet."}));
}

}  // namespace
