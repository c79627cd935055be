// The five hosted games as the catalogue creates them: each factory makes one bound instance of its
// game, and a game runs its intro, plays until told to stop, and goes through its outro to the end.
#include <gtest/gtest.h>

#include <cstring>

#include "Games/Glimsy/Glimsy.h"
#include "Games/Quadrel/Quadrel.h"
#include "Games/Surjo/Surjo.h"
#include "Games/Torrel/Torrel.h"
#include "Games/Vimbo/Vimbo.h"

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
    auto* game = static_cast<Torrel*>(Torrel::Instance(true));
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

}  // namespace
