// The five hosted games as the catalogue creates them: each factory makes one bound instance of its
// game, unbound again when the game is taken down.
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

}  // namespace
