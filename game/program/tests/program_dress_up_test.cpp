// The mascot's dress-up through the program, on the test disc whose hub holds the mascot and the place
// the dress-up stands it: turning it on the main menu and the turn back on leaving, a part put on and
// undone, and a part put on and cancelled, which leaves the saved outfit as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "program_run.h"
#include "testing/temp_dir.h"
#include "testing/test_disc.h"

namespace {

using ProgramTests::EnteredScreens;
using ProgramTests::HubPart;
using ProgramTests::MaleOutfitIds;
using ProgramTests::ProgramRun;
using ProgramTests::RunDigest;
using ProgramTests::TracedChanges;
using ProgramTests::TracedLines;

// The passes of a whole run of dress-up-undo.input, and of one that stops on the main menu once the
// mascot has been turned (after the fifth LEFT, before the A that opens the customise screen).
constexpr int kWholeRun = 5200;
constexpr int kTurnedRun = 1800;
// The pass at which the script's A opens the dress-up.
constexpr unsigned kDressUpOpened = 1160;

// The program in fast-forward over dress-up-undo.input for `passes` passes with tracing on, on its own
// flash folder.
ProgramRun RunDressUp(const Testing::TempDir& disc, int passes) {
    return ProgramTests::RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_FRAMES=" + std::to_string(passes),
                                     "QUORVANE_TRACE=1",
                                     "QUORVANE_INPUT=" QUORVANE_SOURCE_DIR "/testing/disc/dress-up-undo.input"});
}

// The traced lines from `from` on that start with `prefix`, each without it and followed by " | ".
std::string Traced(const std::string& output, const std::string& prefix, std::size_t from) {
    std::string text;
    for (const std::string& line : TracedLines(output, prefix, from)) {
        text += line + " | ";
    }
    return text;
}

// Five presses of LEFT on the main menu turn the mascot, which the dress-up stood at its start place,
// by 5 x -0.09828125 radians from that place's facing: 0.3 - 0.49140625 = -0.19140625.
TEST(ProgramDressUp, LeftOnTheMainMenuTurnsTheMascot) {
    Testing::TempDir disc;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    const ProgramRun run = RunDressUp(disc, kTurnedRun);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::size_t entered = run.output.find("DPR: e_GAME_POD -> e_KRP_CUSTOMISE_MANAGER");
    ASSERT_NE(entered, std::string::npos) << run.output;
    EXPECT_EQ(TracedChanges(run.output, "KRPCustomise: state ", entered), "8>10 10>9 9>12 12>11 11>13 13>14 14>15 ") << run.output;
    EXPECT_EQ(HubPart(run.output, "mascot "), "idling, facing -0.1914") << run.output;
    EXPECT_EQ(HubPart(run.output, "outfit ").rfind("male, theme M_Default, dress-up state 15, worn" + MaleOutfitIds(), 0), 0u)
        << run.output;
}

// The whole script: the Pirate brow put on and undone (the undo runs the whole-outfit change, 32 to 34,
// back to the menus, and B then leaves the customise screen without asking, the outfit being as it was
// entered); the Pirate brow put on again, B, and "No" in the confirmation restores the outfit of the
// screen's entry (35, then 32 to 34 and 36 onto the main menu). B on the main menu turns the mascot back
// to the start place's facing before leaving (16, then the exit 17 to 1), and saves nothing: the outfit
// is the saved one of zeros, the male defaults, and the only save is the sign-in's. A second run on its own flash folder gives the same digest.
TEST(ProgramDressUp, APartPutOnAndUndoneAndOnePutOnAndCancelledLeaveTheSavedOutfit) {
    Testing::TempDir disc;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    std::string digests[2];
    for (std::string& digest : digests) {
        const ProgramRun run = RunDressUp(disc, kWholeRun);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::size_t entered = run.output.find("DPR: e_GAME_POD -> e_KRP_CUSTOMISE_MANAGER");
        ASSERT_NE(entered, std::string::npos) << run.output;
        EXPECT_EQ(EnteredScreens(run.output, entered), "cFeKRPMainMenu cFeKRPCustomise cFeKRPMainMenu cFeKRPCustomise cFeMessageBoxYesNo cFeKRPMainMenu cFeMyStuff ")
            << run.output;
        EXPECT_EQ(TracedChanges(run.output, "KRPCustomise: state ", entered),
                  "8>10 10>9 9>12 12>11 11>13 13>14 14>15 "
                  "32>33 33>34 34>15 "
                  "35>32 32>33 33>34 34>36 36>15 "
                  "16>17 17>18 18>19 19>22 22>21 21>20 20>42 42>1 ")
            << run.output;
        EXPECT_EQ(Traced(run.output, "KRPCustomise: turning the mascot ", entered), "from -0.1914 to 0.3000 | ") << run.output;
        EXPECT_EQ(HubPart(run.output, "outfit "),
                  "male, theme M_Default, dress-up state 1, worn" + MaleOutfitIds() + "; room theme 0 \"Theme_Penthouse\", loaded 0")
            << run.output;
        // The one save is the sign-in's, before the dress-up opens.
        const std::string saves = Traced(run.output, "quorvane: saves: saved ", 0);
        unsigned pass = 0;
        ASSERT_EQ(std::sscanf(saves.c_str(), "TYV20, %*u bytes, pass %u,", &pass), 1) << saves;
        EXPECT_LT(pass, kDressUpOpened) << saves;
        EXPECT_EQ(saves.find(" | "), saves.size() - 3) << saves;
        digest = RunDigest(run.output);
        EXPECT_EQ(digest.size(), 16u) << run.output;
    }
    EXPECT_EQ(digests[0], digests[1]);
}

}  // namespace
