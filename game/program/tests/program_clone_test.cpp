// The hub's seated clone through the program: its information plugin asks the head manager for the
// generic head of its character and the clothing manager for its uniform every step, and its lip-sync
// plugin, with no face rig named, works in blend-shape mode and blinks on its own; two runs over the
// same input give one digest and the same lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "program_run.h"
#include "testing/temp_dir.h"
#include "testing/test_disc.h"

namespace {

using ProgramTests::ProgramRun;
using ProgramTests::ReportLine;
using ProgramTests::RunsAlike;
using ProgramTests::RunTheTestDiscToTheHub;
using ProgramTests::RunToTheHub;

// Character 77 by the table's rules: odd ids are girls (gender 1) with hair style 3 + id % 6 = 8, race
// id % 4 = 1 and hair texture id % 6 = 5; a generic pupil up to id 130 wears the uniform, base 1 for a
// girl, torso id % 5 = 2, arms id % 4 = 1, trimmings id % 3 = 2, collar (id / 3) % 3 = 1.
constexpr const char* kCloneLine =
    "1; Hub_Clone id 77 head (hair style 8, race 1, gender 1, hair texture 5) not linked, uniform (base 1, "
    "torso 2, arms 1, trimmings 2, collar 1) not linked";

struct LipSyncLine {
    unsigned steps = 0;
    unsigned blinks = 0;
    bool parsed = false;
};

LipSyncLine ReadLipSync(const std::string& line) {
    LipSyncLine read;
    read.parsed = std::sscanf(line.c_str(), "plugins 1; Hub_Clone blend shapes, set up, %u steps, %u blinks, jaw 0.0000",
                              &read.steps, &read.blinks) == 2;
    return read;
}

TEST(ProgramClone, TheClonesHeadIsRequestedAndItBlinksInBlendShapeMode) {
    ASSERT_EQ(Testing::TestDisc::kHubCloneCharacterId, 77u);
    Testing::TempDir disc;
    Testing::TempDir nand;
    ProgramRun run;
    ASSERT_TRUE(RunTheTestDiscToTheHub(disc, nand, run));

    EXPECT_EQ(ReportLine(run.output, "quorvane: characters "), kCloneLine) << run.output;
    // The clone is the only character: it asks both managers on its Init and on every step. The disc
    // has no generic sources, so neither gives a look.
    unsigned heads = 0, looks = 0, uniforms = 0, given = 0;
    const std::string managers = ReportLine(run.output, "quorvane: heads: ");
    ASSERT_EQ(std::sscanf(managers.c_str(),
                          "%u generic head requests, %u looks given (no generic source); uniforms: %u requests, %u given "
                          "(no generic source)",
                          &heads, &looks, &uniforms, &given),
              4)
        << managers;
    EXPECT_GT(heads, 1u);
    EXPECT_EQ(uniforms, heads);
    EXPECT_EQ(looks, 0u);
    EXPECT_EQ(given, 0u);

    const LipSyncLine lip = ReadLipSync(ReportLine(run.output, "quorvane: lip sync "));
    ASSERT_TRUE(lip.parsed) << ReportLine(run.output, "quorvane: lip sync ");
    ASSERT_GT(lip.steps, 0u);
    // Steps are 40 ms. The first blink comes once the game clock passes the first wait (at most 4999 ms);
    // each later one at most a blink (150 ms) and a wait (4999 ms) after the last, in the step after.
    // Waits are at least a blink (111 ms) and 200 ms.
    const unsigned ms = 40 * lip.steps;
    const unsigned atLeast = ms < 5040 ? 0 : 1 + (ms - 5040) / 5190;
    EXPECT_GE(lip.blinks, atLeast);
    EXPECT_GT(lip.blinks, 0u);
    EXPECT_LE(lip.blinks, 1 + ms / 311);

    const Testing::TempDir again;
    EXPECT_TRUE(RunsAlike(run, RunToTheHub(disc, again), {"quorvane: heads: ", "quorvane: lip sync "}));
}

}  // namespace
