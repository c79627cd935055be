// The five hosted games as the catalogue creates them: each factory makes one bound instance of its
// game, and a game runs its intro, plays until told to stop, and goes through its outro to the end.
#include <gtest/gtest.h>

#include <cstring>

#include "Games/Glimsy/Glimsy.h"
#include "Games/Quadrel/Quadrel.h"
#include "Games/Surjo/Surjo.h"
#include "Games/Torrel/Torrel.h"
#include "Games/Vimbo/Vimbo.h"
#include "Profile/QuorvaneProfileManager.h"
#include "input/InputManager.h"

namespace {

struct Row {
    QuorvaneGameBase* (*instance)(bool);
    QuorvaneGame game;
    const char* name;
};
const Row kGames[] = {
    {&Quadrel::Instance, eQUADREL, "Quadrel"}, {&Vimbo::Instance, eVIMBO, "Vimbo"},
    {&Torrel::Instance, eTORREL, "Torrel"},    {&Surjo::Instance, eSURJO, "Surjo"},
    {&Glimsy::Instance, eGLIMSY, "Glimsy"},
};

TEST(HostedGames, FactoriesBindOneInstanceEach) {
    for (const Row& row : kGames) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.instance(false), nullptr);
        QuorvaneGameBase* game = row.instance(true);
        ASSERT_NE(game, nullptr);
        EXPECT_EQ(row.instance(false), game);
        EXPECT_EQ(game->GetQuorvaneGame(), row.game);
        EXPECT_STREQ(game->GetGameName(), row.name);
        game->DeInit();
        EXPECT_EQ(row.instance(false), nullptr);
        delete game;
    }
    EXPECT_STREQ(Glimsy::GetGameNameStatic(), "Glimsy");
}

TEST(HostedGames, IntroEndsAtOncePlayEndsWhenToldOutroEnds) {
    auto* game = static_cast<Vimbo*>(Vimbo::Instance(true));
    game->PostLoadInit();
    EXPECT_STREQ(game->GetCurrentStateName(), "Intro");
    const cTime step = cTime::FromMilliseconds(40);
    EXPECT_TRUE(game->SimUpdate(step));
    EXPECT_STREQ(game->GetCurrentStateName(), "GamePlay");
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(game->SimUpdate(step));
    }
    EXPECT_STREQ(game->GetCurrentStateName(), "GamePlay") << "play runs until told";
    game->SetScore(1, 42);
    game->SetScore(9, 7);
    game->EndGamePlay();
    EXPECT_TRUE(game->SimUpdate(step));
    // Without a UI no results screen or end menu can be shown: each answers at once, the end menu with
    // quit, and the shared states lead to the outro.
    EXPECT_STREQ(game->GetCurrentStateName(), "Outro");
    EXPECT_EQ(game->GetFinalScore(1), 42);
    EXPECT_EQ(game->GetScore(9), 0);

    game->SetBaseState(game->GetStateOutro());
    EXPECT_STREQ(game->GetCurrentStateName(), "Outro");
    EXPECT_FALSE(game->SimUpdate(step)) << "the outro ends the game at its first step";
    game->DeInit();
    delete game;
}

// Two seats on crossed remotes (seat 0 on remote 1, seat 1 on remote 0): a press of 1 scores for the
// seat whose remote it is, a held 1 scores once, a remote no seat holds scores nothing, and 2 on a
// seat's remote ends play.
TEST(HostedGames, EachSeatScoresOnItsOwnRemoteAndTwoEndsPlay) {
    gQuorvaneProfileManager.Reset();
    gQuorvaneProfileManager.m_PlayerCount = 2;
    gQuorvaneProfileManager.m_Player[0].controller = 1;
    gQuorvaneProfileManager.m_Player[1].controller = 0;
    InputManager::ResetForTests();
    auto* game = static_cast<Vimbo*>(Vimbo::Instance(true));
    game->PostLoadInit();
    const cTime step = cTime::FromMilliseconds(40);
    ASSERT_TRUE(game->SimUpdate(step));
    ASSERT_STREQ(game->GetCurrentStateName(), "GamePlay");
    const auto button = [](u32 remote, eQuorvaneInputs input, bool state, bool changed) {
        InputManager::mQuorvaneStruct[remote].aButtons[input].Set(state, changed);
    };
    const struct {
        u32 remote;
        bool state, changed;
        s32 seat0, seat1;
    } presses[] = {{1, true, true, 1, 0}, {1, true, false, 1, 0}, {1, false, true, 1, 0},
                   {0, true, true, 1, 1}, {3, true, true, 1, 1},  {1, true, true, 2, 1}};
    for (const auto& p : presses) {
        for (u32 remote = 0; remote < 4; ++remote) {
            button(remote, eButton3, false, false);
        }
        button(p.remote, eButton3, p.state, p.changed);
        ASSERT_TRUE(game->SimUpdate(step));
        EXPECT_EQ(game->GetScore(0), p.seat0) << "remote " << p.remote;
        EXPECT_EQ(game->GetScore(1), p.seat1) << "remote " << p.remote;
    }
    button(1, eButton3, false, false);
    button(3, eButton4, true, true);
    ASSERT_TRUE(game->SimUpdate(step));
    EXPECT_STREQ(game->GetCurrentStateName(), "GamePlay") << "a remote without a seat does not end play";
    button(0, eButton4, true, true);
    ASSERT_TRUE(game->SimUpdate(step));
    EXPECT_STRNE(game->GetCurrentStateName(), "GamePlay");
    EXPECT_EQ(game->GetFinalScore(0), 2);
    game->DeInit();
    delete game;
    InputManager::ResetForTests();
    gQuorvaneProfileManager.Reset();
}

}  // namespace
