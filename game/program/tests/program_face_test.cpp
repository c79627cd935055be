// The intro stream's face rig through the program: its character loads with the stream, the face
// becomes ready on its first step after that, with the face and mouth bones its skeleton gives, and
// the reference pose is taken once.
#include <gtest/gtest.h>

#include <string>

#include "testing/temp_dir.h"
#include "testing/test_disc.h"

#include "program_run.h"

namespace {

using ProgramTests::HasKey;
using ProgramTests::Keys;
using ProgramTests::ProgramRun;
using ProgramTests::RunsAlike;
using ProgramTests::RunTheTestDiscToTheHub;
using ProgramTests::RunToTheHub;

// The rig's skeleton hangs jaw_visual, lt_lip_lower (below the jaw), lt_brow, rt_brow and nose below
// "head", with neck above it and spine beside it: five face bones, of which jaw_visual, lt_lip_lower
// and nose follow visemes. The face goes with the intro's stream; two runs give one digest.
TEST(ProgramFace, TheIntroFaceRigSetsUpItsFaceBones) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    ProgramRun run;
    ASSERT_TRUE(RunTheTestDiscToTheHub(disc, nand, run));
    EXPECT_EQ(Keys(run, {"faces.rigs", "faces.ready", "faces.bones", "faces.viseme_bones", "faces.reference_pose_loads"}), "1 1 5 3 1 ")
        << run.output;
    EXPECT_EQ(Keys(run, {"entities.HybridFacialAnimation.created", "entities.HybridFacialAnimation.destroyed"}), "1 1 ") << run.output;
    EXPECT_TRUE(HasKey(run, "entities.HybridFacialAnimation.stepped"));

    const Testing::TempDir again;
    EXPECT_TRUE(RunsAlike(run, RunToTheHub(disc, again), {"faces."}));
}

}  // namespace
