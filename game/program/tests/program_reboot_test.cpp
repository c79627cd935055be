// What a player keeps across a reboot, through the program: the mascot's outfit and the room theme
// are saved in the flash folder, and the next power-on on the same folder shows them again.
#include <gtest/gtest.h>

#include <string>

#include "program_run.h"
#include "testing/temp_dir.h"
#include "testing/test_disc.h"

namespace {

using ProgramTests::HasKey;
using ProgramTests::HubState;
using ProgramTests::MaleOutfitIds;
using ProgramTests::Outfit;
using ProgramTests::ProgramRun;
using ProgramTests::RoomTheme;

ProgramRun RunScript(const Testing::TempDir& disc, const Testing::TempDir& nand, const std::string& script, int passes) {
    return ProgramTests::RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                     "QUORVANE_FRAMES=" + std::to_string(passes), "QUORVANE_TRACE=1",
                                     "QUORVANE_INPUT=" QUORVANE_SOURCE_DIR "/testing/disc/" + script});
}

// On a flash folder that holds a save, the boot shows the memory-card notice of the loaded save before
// the sign-in, so the way to the hub has its own script.
ProgramRun RebootToTheHub(const Testing::TempDir& disc, const Testing::TempDir& nand) {
    return RunScript(disc, nand, "to-the-hub-again.input", 1300);
}

// The dress-up puts the Pirate brow on and keeps it; the next power-on on the same flash folder comes to
// the hub wearing it, although the save loads after the hub was built and the player is a guest.
TEST(ProgramReboot, TheOutfitSurvivesAReboot) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    const std::string dressed = "male mixed 1" + MaleOutfitIds({{3, "Pirate"}});

    const ProgramRun dressUp = RunScript(disc, nand, "dress-up.input", 3300);
    ASSERT_EQ(dressUp.exitCode, 0) << dressUp.output;
    ASSERT_EQ(Outfit(dressUp), dressed) << dressUp.output;

    const ProgramRun again = RebootToTheHub(disc, nand);
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_TRUE(HasKey(again, "saves.boot.loaded")) << again.output;
    EXPECT_EQ(HubState(again).rfind("e_GAME_POD e_SELECTING ", 0), 0u) << again.output;
    EXPECT_EQ(Outfit(again), dressed) << again.output;
}

// A theme chosen on the theme pods is written as the visit ends (nothing is left pending at exit), and
// the next power-on comes to the hub in the Las Vegas room.
TEST(ProgramReboot, TheRoomThemeSurvivesAReboot) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;

    const ProgramRun themes = RunScript(disc, nand, "pod-wall-theme.input", 2300);
    ASSERT_EQ(themes.exitCode, 0) << themes.output;
    ASSERT_EQ(RoomTheme(themes), "1 Theme_LasVegas 1 ") << themes.output;
    EXPECT_FALSE(HasKey(themes, "saves.pending")) << themes.output;

    const ProgramRun again = RebootToTheHub(disc, nand);
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(HubState(again).rfind("e_GAME_POD e_SELECTING ", 0), 0u) << again.output;
    EXPECT_EQ(RoomTheme(again), "1 Theme_LasVegas 1 ") << again.output;
}

}  // namespace
