// The game catalogue: names, option records and creation by game identifier.
#include <gtest/gtest.h>

#include "GameMapping.h"
#include "QuorvaneGameBase.h"
#include "QuorvaneGameOptions.h"

namespace {

TEST(GameMapping, NamesAndOptionsByGame) {
    const struct {
        QuorvaneGame game;
        const char* name;
        QuorvaneGameOptions* options;
    } cases[] = {
        {eQUADREL, "Quadrel", &gQuadrelOptions}, {eTORREL, "Torrel", &gTorrelOptions},
        {eGLIMSY, "Glimsy", &gGlimsyOptions},    {eSURJO, "Surjo", &gSurjoOptions},
        {eVIMBO, "Vimbo", &gVimboOptions},       {eWRINDLE, "", &gWrindleOptions},
        {eTESSELT, "", &gTesseltOptions},        {eDOVETTAFFA, "", &gDovettaFFAOptions},
        // The speed variant shares the standard game's record.
        {eDOVETTA, "", &gDovettaOptions},        {eDOVETTASPEED, "", &gDovettaOptions},
        // The show and the hub are not catalogued; the command-line launch relies on "INVALID".
        {eGAMESHOW, "INVALID", nullptr},         {eDPR, "INVALID", nullptr},
        {eINVALID, "INVALID", nullptr},          {eNUM_QUORVANE_GAMES, "INVALID", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.game));
        EXPECT_STREQ(GameMapping::GetGameName(c.game), c.name);
        EXPECT_EQ(GameMapping::GetGameOptions(c.game), c.options);
    }
}

TEST(GameMapping, AllocatesOnlyGamesWithAClass) {
    for (const QuorvaneGame game : {eWRINDLE, eLINTU, eDOVETTASPEED, eTARVEL, eGAMESHOW, eDPR, eINVALID}) {
        EXPECT_EQ(GameMapping::AllocateGame(game), nullptr) << game;
    }
    for (const QuorvaneGame game : {eQUADREL, eTORREL, eGLIMSY, eSURJO, eVIMBO}) {
        QuorvaneGameBase* created = GameMapping::AllocateGame(game);
        ASSERT_NE(created, nullptr) << game;
        EXPECT_EQ(created->GetQuorvaneGame(), game);
        EXPECT_STREQ(created->GetGameName(), GameMapping::GetGameName(game));
        // The row's factory answers the live game until it is taken down.
        const GameMapping::Mapping* row = nullptr;
        for (const GameMapping::Mapping& candidate : GameMapping::gMap) {
            if (candidate.game == game) {
                row = &candidate;
                break;
            }
        }
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->instance(false), created);
        *created->m_InstancePtr = nullptr;
        EXPECT_EQ(row->instance(false), nullptr);
        delete created;
    }
}

}  // namespace
