// The hosted-game fixture on a stand-in game: the shell's own launch brings it to play, and the scripted
// remote's A reaches the game's input record while it is held, pressed at the first step, and only on
// its own remote's record.
#include <gtest/gtest.h>

#include "hosted_game_fixture.h"

namespace {

TEST_F(HostedGameTest, AStandInGameLaunchedThroughTheShellReadsTheScriptedA) {
    ASSERT_NO_FATAL_FAILURE(LaunchGame(eSURJO));
    StepLogic(2);
    EXPECT_FALSE(Input(0).aButtons[eButton1].State());
    Press(0, WPAD_BUTTON_A, 3);
    for (u32 step = 0; step < 3 && !Input(0).aButtons[eButton1].State(); ++step) {
        StepLogic(1);
    }
    ASSERT_TRUE(Input(0).aButtons[eButton1].State()) << "the scripted A reached the game's record";
    EXPECT_TRUE(Input(0).aButtons[eButton1].Changed()) << "pressed at the first step it is held";
    EXPECT_FALSE(Input(1).aButtons[eButton1].State()) << "another remote's record holds nothing";
    StepLogic(1);
    EXPECT_TRUE(Input(0).aButtons[eButton1].State()) << "held through its steps";
    EXPECT_FALSE(Input(0).aButtons[eButton1].Changed());
    StepLogic(4);
    EXPECT_FALSE(Input(0).aButtons[eButton1].State()) << "released";
    EXPECT_EQ(GameState(), "GamePlay");
}

}  // namespace
