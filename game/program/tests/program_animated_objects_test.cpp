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
using ProgramTests::ReportLine;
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
    const std::string players = ReportLine(run.output, "quorvane: curve players ");
    ASSERT_EQ(players.rfind("1 (1 with an animation, ", 0), 0u) << run.output;
    const std::string slider = std::string("; ") + TestDisc::kHubSlider + " at (";
    const std::size_t at = players.find(slider);
    ASSERT_NE(at, std::string::npos) << players;
    float x = 0, y = 0, z = 0;
    unsigned ms = 0;
    ASSERT_EQ(std::sscanf(players.c_str() + at + slider.size(), "%f, %f, %f) after %u ms", &x, &y, &z, &ms), 4) << players;
    EXPECT_GT(ms, 1000u) << "the slider's timer ran with the hub";
    EXPECT_NEAR(x, -20.0f + 0.5f * static_cast<float>(ms) / 1000.0f, 1e-3f) << players;
    EXPECT_NEAR(y, 2.0f, 1e-4f);
    EXPECT_NEAR(z, 40.0f, 1e-4f);
    unsigned evaluated = 0;
    ASSERT_EQ(std::sscanf(players.c_str(), "1 (1 with an animation, %u steps evaluated)", &evaluated), 1);
    EXPECT_EQ(evaluated, ms / 40) << "one evaluation a logic step of 40 ms";

    // The banner: its cloth made with one particle on each of three joints, all at rest; furled from its
    // first step (traced when it was made), never furling, both corners found and pinned every step; its
    // character's still state playing, whose id is the hash of its name.
    const std::string cloth = ReportLine(run.output, "quorvane: verlet plugins ");
    char still[16];
    std::snprintf(still, sizeof still, "%08x", Testing::CctNameHash("_A_Static"));
    EXPECT_EQ(cloth.substr(0, cloth.find(", furl overrides")),
              std::string("1, sets made 1, particles 3 (3 at rest); cloths 1; ") + TestDisc::kHubBanner +
                  " FURLED, corners 2 and 3, state " + still + "; furl changes 0")
        << run.output;
    unsigned overrides = 0;
    ASSERT_EQ(std::sscanf(cloth.c_str() + cloth.find(", furl overrides set "), ", furl overrides set %u", &overrides), 1);
    EXPECT_GT(overrides, 100u);
    EXPECT_EQ(overrides % 2, 0u) << "both corners each step";
    const std::vector<std::string> traced = TracedLines(run.output, std::string("Hanging cloth ") + TestDisc::kHubBanner + ": ");
    EXPECT_EQ(traced, std::vector<std::string>{"starts FURLED"}) << run.output;

    const Testing::TempDir again;
    EXPECT_TRUE(RunsAlike(run, RunToTheHub(disc, again), {"quorvane: curve players ", "quorvane: verlet plugins "}));
}

}  // namespace
