// The connect game through the program: chosen on the pod wall and played by one remote, it registers
// its layout files' handler before its stream loads and reports its play as every hosted game does.
#include <gtest/gtest.h>

#include <string>

#include "testing/temp_dir.h"
#include "testing/test_disc.h"

#include "program_run.h"

namespace {

using ProgramTests::GameRun;
using ProgramTests::HubState;
using ProgramTests::ReportLine;
using ProgramTests::RunGameScript;

TEST(ProgramQuadrel, AOnePlayerGameFromThePodWall) {
    Testing::TempDir disc;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    const GameRun game = RunGameScript(disc, QUORVANE_SOURCE_DIR "/testing/disc/quadrel-game.input");
    ASSERT_EQ(game.run.exitCode, 0) << game.run.output;
    const std::string& output = game.run.output;
    // The lone local seat and three computers; remote 0 pressed 1 three times.
    EXPECT_EQ(game.game.substr(0, game.game.find(", play steps ")),
              "Quadrel: mode 0, seats L C C C, scores 3 0 0 0, result seat 0 won")
        << output;
    const std::string handlers = ReportLine(output, "quorvane: asset handlers:");
    EXPECT_NE((handlers + ",").find(" QuadrelLayout,"), std::string::npos) << handlers;
    EXPECT_EQ(HubState(output), "e_GAME_POD, pod wall e_SELECTING, set default, selected pod 0 \"Gamepod_Quadrel\", lift e_NONE")
        << output;
}

}  // namespace
