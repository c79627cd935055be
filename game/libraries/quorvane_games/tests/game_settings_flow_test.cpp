// The settings flow: which remembered record a game's settings come from and go back to, the derived
// score types, the screen for each game and mode, and the play and back answers.
#include <gtest/gtest.h>

#include "Frontend/Flows/GameSettingsFlow.h"
#include "Profile/QuorvaneProfileManager.h"

namespace {

class GameSettingsFlowTest : public ::testing::Test {
protected:
    void SetUp() override { SignIn(1); }
    void TearDown() override {
        gQuorvaneProfileManager.SetDefaults();
        ResetGameOptionsForTests();
        gGameSettingsFlow = GameSettingsFlow();
    }

    static void SignIn(u32 players) {
        gQuorvaneProfileManager.SetDefaults();
        for (u32 i = 0; i < players; ++i) {
            gQuorvaneProfileManager.AddPlayer(i);
            gQuorvaneProfileManager.AssignPlayerToController(i, i);
        }
    }

    // Brings up the settings of a game in a mode, as the flow does before it shows the screen.
    static SettingsScreen Show(QuorvaneGame game, EGameModeChoice mode) {
        flow.m_Game = game;
        flow.m_GameMode = mode;
        flow.GetOptions(game);
        return flow.ResolveSettingsScreen();
    }

    static inline GameSettingsFlow& flow = gGameSettingsFlow;
};

TEST_F(GameSettingsFlowTest, GameModeValues) {
    const struct {
        u32 game;
        s32 original, advanced, third;
    } rows[] = {{eQUADREL, 0, 5, 1}, {eTORREL, 0, 1, -1}, {eVIMBO, 0, 1, -1}, {eLINTU, -1, -1, -1}, {99, -1, -1, -1}};
    for (const auto& row : rows) {
        EXPECT_EQ(GameSettingsFlow::GetOriginalGameModeEnum(row.game), row.original) << row.game;
        EXPECT_EQ(GameSettingsFlow::GetAdvancedGameModeEnum(row.game), row.advanced) << row.game;
        EXPECT_EQ(GameSettingsFlow::GetGameMode3GameModeEnum(row.game), row.third) << row.game;
    }
}

// After a game, the settings come back in the mode it was played in.
TEST_F(GameSettingsFlowTest, TakeFromCurrentSettingsFollowsThePlayedMode) {
    gQuadrelOptionsRemix.gameMode = 1;
    flow.m_QuadrelOptions.gameMode = 1;
    EXPECT_EQ(Show(eQUADREL, EGAMEMODECHOICE_TAKEFROMCURRENTSETTINGS), SettingsScreen::QUADRELSetupClassic);
    gQuadrelOptionsRemix.gameMode = 5;
    flow.m_QuadrelOptions.gameMode = 5;
    EXPECT_EQ(Show(eQUADREL, EGAMEMODECHOICE_TAKEFROMCURRENTSETTINGS), SettingsScreen::QUADRELSetupAdvanced);
    gQuadrelOptionsOriginal.optionRoundOriginal = 3;
    flow.m_QuadrelOptions.gameMode = 0;
    EXPECT_EQ(Show(eQUADREL, EGAMEMODECHOICE_TAKEFROMCURRENTSETTINGS), SettingsScreen::QUADRELSetup);
    EXPECT_EQ(flow.m_QuadrelOptions.optionRoundOriginal, 3u) << "the original record was read";
    // A mode the game does not have shows nothing.
    gTorrelOptionsRemix.gameMode = 7;
    flow.m_TorrelOptions.gameMode = 7;
    EXPECT_EQ(Show(eTORREL, EGAMEMODECHOICE_TAKEFROMCURRENTSETTINGS), SettingsScreen::None);
    EXPECT_EQ(Show(eLINTU, EGAMEMODECHOICE_ORIGINAL), SettingsScreen::None);
}

TEST_F(GameSettingsFlowTest, ThirdModeWithThreePlayersIsFiledInTheFourBoardMode) {
    SignIn(3);
    EXPECT_EQ(Show(eQUADREL, EGAMEMODECHOICE_MODE3), SettingsScreen::QUADRELSetupClassic);
    EXPECT_EQ(flow.m_QuadrelOptions.gameMode, 1u);
    flow.m_QuadrelOptions.optionRoundClassic = 2;
    GameSettingsFlow::SettingsResult(&flow, GAMESETUPCHOICE_PLAY);
    EXPECT_EQ(gQuadrelOptionsRemix.gameMode, 0u);
    EXPECT_EQ(gQuadrelOptionsRemix.optionRoundClassic, 2u);
    EXPECT_EQ(gQuadrelOptions.numAiPlayers, 1u) << "seats filled again for the four-board mode";
    EXPECT_EQ(gQuadrelOptions.playerTypes[3], 1u);
    EXPECT_EQ(gQuadrelOptionsOriginal.optionRoundClassic, 0u);
}

TEST_F(GameSettingsFlowTest, PlayFilesAndContinuesBackOnlyCancels) {
    int continued = 0;
    int cancelled = 0;
    flow.m_ContinueCallback = Callback0<>([](void* c) { ++*static_cast<int*>(c); }, &continued);
    flow.m_CancelCallback = Callback0<>([](void* c) { ++*static_cast<int*>(c); }, &cancelled);

    for (EGameModeChoice mode : {EGAMEMODECHOICE_ORIGINAL, EGAMEMODECHOICE_ADVANCED}) {
        Show(eSURJO, mode);
        flow.m_SurjoOptions.optionTimeAndScoreLimit = 4;
        GameSettingsFlow::SettingsResult(&flow, GAMESETUPCHOICE_BACK);
    }
    EXPECT_EQ(gSurjoOptionsOriginal.optionTimeAndScoreLimit, 0u);
    EXPECT_EQ(gSurjoOptionsRemix.optionTimeAndScoreLimit, 0u);
    EXPECT_EQ(gSurjoOptions.optionTimeAndScoreLimit, 0u);
    EXPECT_EQ(cancelled, 2);
    EXPECT_EQ(continued, 0);

    Show(eSURJO, EGAMEMODECHOICE_ADVANCED);
    flow.m_SurjoOptions.optionTimeAndScoreLimit = 5;
    GameSettingsFlow::SettingsResult(&flow, GAMESETUPCHOICE_PLAY);
    EXPECT_EQ(gSurjoOptionsRemix.optionTimeAndScoreLimit, 5u);
    EXPECT_EQ(gSurjoOptionsRemix.gameMode, 1u);
    EXPECT_EQ(gSurjoOptionsOriginal.optionTimeAndScoreLimit, 0u);
    EXPECT_EQ(continued, 1);
}

TEST_F(GameSettingsFlowTest, DerivedScoreTypes) {
    const struct {
        u32 players;
        u32 gameMode;
        u32 limit;
        u32 miniGame;
        EScoreType expected;
    } torrel[] = {
        {1, 0, 4, 0, EScoreType_LowestTime}, {1, 0, 3, 0, EScoreType_Highest}, {1, 1, 4, 0, EScoreType_Highest},
        {2, 0, 4, 0, EScoreType_Winner},     {1, 0, 4, 2, EScoreType_Highest},
    };
    for (const auto& c : torrel) {
        SignIn(c.players);
        gTorrelOptionsOriginal.gameMode = c.gameMode;
        gTorrelOptionsOriginal.optionTimeAndScoreLimit = c.limit;
        gTorrelOptionsOriginal.gameShowMiniGameID = c.miniGame;
        flow.m_Game = eTORREL;
        flow.m_GameMode = EGAMEMODECHOICE_ORIGINAL;
        flow.GetOptions(eTORREL);
        EXPECT_EQ(flow.m_TorrelOptions.scoreType, c.expected) << c.players << " " << c.gameMode << " " << c.limit;
    }
    for (const auto& [mode, expected] : {std::pair{0u, EScoreType_Winner}, {1u, EScoreType_Winner},
                                         {5u, EScoreType_Highest}}) {
        gQuadrelOptionsRemix.gameMode = mode;
        flow.m_GameMode = EGAMEMODECHOICE_ADVANCED;
        flow.GetOptions(eQUADREL);
        EXPECT_EQ(flow.m_QuadrelOptions.scoreType, expected) << mode;
    }
}

TEST_F(GameSettingsFlowTest, ScreensFollowPlayersAndControllerSharing) {
    SignIn(2);
    EXPECT_EQ(Show(eVIMBO, EGAMEMODECHOICE_ORIGINAL), SettingsScreen::VimboSetup2);
    EXPECT_EQ(Show(eVIMBO, EGAMEMODECHOICE_ADVANCED), SettingsScreen::VimboSetupAdvanced2);
    EXPECT_EQ(Show(eTORREL, EGAMEMODECHOICE_ADVANCED), SettingsScreen::TorrelSetupAdvanced2);
    gQuorvaneProfileManager.AssignPlayerToController(1, 0);
    EXPECT_EQ(Show(eVIMBO, EGAMEMODECHOICE_ORIGINAL), SettingsScreen::VimboSetup1) << "one remote shared";
    SignIn(1);
    EXPECT_EQ(Show(eVIMBO, EGAMEMODECHOICE_ORIGINAL), SettingsScreen::VimboSetup1);
    EXPECT_EQ(Show(eTORREL, EGAMEMODECHOICE_ADVANCED), SettingsScreen::TorrelSetupAdvanced1);
    EXPECT_EQ(Show(eGLIMSY, EGAMEMODECHOICE_MODE3), SettingsScreen::None);
    EXPECT_EQ(Show(eGLIMSY, EGAMEMODECHOICE_ADVANCED), SettingsScreen::GlimsySetupAdvanced);
}

TEST_F(GameSettingsFlowTest, EarlierEditionIdsUseTheirSingleRecord) {
    flow.m_GameMode = EGAMEMODECHOICE_ORIGINAL;
    flow.GetOptions(eDOVETTASPEED);
    flow.m_DovettaOptions.wildDice = true;
    flow.SetOptions(eDOVETTA);
    EXPECT_TRUE(gDovettaOptions.wildDice);
    flow.GetOptions(eLINTU);
    EXPECT_EQ(flow.m_LintuOptions.numAiPlayers, 1u) << "filled in for the lone player";
    flow.SetOptions(eTARVEL);
    flow.SetOptions(200);
    EXPECT_EQ(flow.GetWorkingCopy(eDOVETTAFFA), nullptr);
}

}  // namespace
