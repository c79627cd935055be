// Agents through the program: the test disc's hub streams in a seated clone, which the level's agent
// manager lists and which steps as a clone, with no controller until a script hands it one; two runs
// over the same input give one digest and one agents line.
#include <gtest/gtest.h>

#include <string>

#include "program_run.h"
#include "testing/temp_dir.h"
#include "testing/test_disc.h"

namespace {

using ProgramTests::ProgramRun;
using ProgramTests::HasKey;
using ProgramTests::Keys;
using ProgramTests::RunsAlike;
using ProgramTests::RunTheTestDiscToTheHub;
using ProgramTests::RunToTheHub;

TEST(ProgramAgents, TheHubsCloneIsListedAndStepsAsAClone) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    ProgramRun run;
    ASSERT_TRUE(RunTheTestDiscToTheHub(disc, nand, run));
    EXPECT_NE(run.output.find(std::string("HybridManager: created HybridSittingClone \"") + Testing::TestDisc::kHubClone + "\""),
              std::string::npos);
    // Nothing hands the clone a controller, so nothing moves it; it is the one agent, and it steps as a clone.
    EXPECT_EQ(Keys(run, {"agents.1.entity", "agents.1.controller", "agents.1.speed", "agents.1.x", "agents.1.y", "agents.1.z",
                         "agents.listed", "agents.agents_stepped", "agents.clones_stepped"}),
              std::string(Testing::TestDisc::kHubClone) + " -1 0.0000 0.0000 0.0000 0.0000 1 0 1 ")
        << run.output;
    EXPECT_FALSE(HasKey(run, "agents.2.entity"));

    const Testing::TempDir again;
    EXPECT_TRUE(RunsAlike(run, RunToTheHub(disc, again), {"agents."}));
}

}  // namespace
