// The hub's seated clone through the program: its information plugin asks the head manager for the
// generic head of its character and the clothing manager for its uniform every step, and its lip-sync
// plugin, with no face rig named, works in blend-shape mode and blinks on its own; two runs over the
// same input give one digest and the same lines.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "program_run.h"
#include "testing/temp_dir.h"
#include "testing/test_disc.h"

namespace {

using ProgramTests::ProgramRun;
using ProgramTests::Keys;
using ProgramTests::KeysUnder;
using ProgramTests::Number;
using ProgramTests::RunsAlike;
using ProgramTests::RunTheTestDiscToTheHub;
using ProgramTests::RunToTheHub;

// Character 77 by the table's rules: odd ids are girls (gender 1) with hair style 3 + id % 6 = 8, race
// id % 4 = 1 and hair texture id % 6 = 5; a generic pupil up to id 130 wears the uniform, base 1 for a
// girl, torso id % 5 = 2, arms id % 4 = 1, trimmings id % 3 = 2, collar (id / 3) % 3 = 1.
const std::map<std::string, std::string> kClone = {
    {"count", "1"},           {"1.entity", "Hub_Clone"}, {"1.id", "77"},           {"1.hair_style", "8"},
    {"1.race", "1"},          {"1.gender", "1"},         {"1.hair_texture", "5"},  {"1.head", "not linked"},
    {"1.uniform_base", "1"},  {"1.uniform_torso", "2"},  {"1.uniform_arms", "1"},  {"1.uniform_trimmings", "2"},
    {"1.uniform_collar", "1"}, {"1.uniform", "not linked"}};

TEST(ProgramClone, TheClonesHeadIsRequestedAndItBlinksInBlendShapeMode) {
    ASSERT_EQ(Testing::TestDisc::kHubCloneCharacterId, 77u);
    Testing::TempDir disc;
    Testing::TempDir nand;
    ProgramRun run;
    ASSERT_TRUE(RunTheTestDiscToTheHub(disc, nand, run));

    EXPECT_EQ(KeysUnder(run, "characters."), kClone) << run.output;
    // The clone is the only character: it asks both managers on its Init and on every step. The disc
    // has no generic sources, so neither gives a look.
    EXPECT_EQ(Keys(run, {"heads.heads_given", "heads.head_source", "heads.uniforms_given", "heads.uniform_source"}),
              "0 no generic source 0 no generic source ")
        << run.output;
    EXPECT_GT(Number(run, "heads.head_requests"), 1u);
    EXPECT_EQ(Number(run, "heads.uniform_requests"), Number(run, "heads.head_requests"));

    EXPECT_EQ(Keys(run, {"lip_sync.plugins", "lip_sync.1.entity", "lip_sync.1.rig", "lip_sync.1.setup", "lip_sync.1.jaw"}),
              "1 Hub_Clone blend shapes set up 0.0000 ")
        << run.output;
    const unsigned steps = static_cast<unsigned>(Number(run, "lip_sync.1.steps"));
    const unsigned long long blinks = Number(run, "lip_sync.1.blinks");
    ASSERT_GT(steps, 0u);
    // Steps are 40 ms. The first blink comes once the game clock passes the first wait (at most 4999 ms);
    // each later one at most a blink (150 ms) and a wait (4999 ms) after the last, in the step after.
    // Waits are at least a blink (111 ms) and 200 ms.
    const unsigned ms = 40 * steps;
    const unsigned atLeast = ms < 5040 ? 0 : 1 + (ms - 5040) / 5190;
    EXPECT_GE(blinks, atLeast);
    EXPECT_GT(blinks, 0u);
    EXPECT_LE(blinks, 1 + ms / 311);

    const Testing::TempDir again;
    EXPECT_TRUE(RunsAlike(run, RunToTheHub(disc, again), {"heads.", "lip_sync.", "characters."}));
}

}  // namespace
