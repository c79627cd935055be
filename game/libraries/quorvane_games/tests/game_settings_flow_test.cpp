// The settings flow: which remembered record a game's settings come from and go back to, the derived
// score types, the screen for each game and mode, and the play and back answers.
#include <gtest/gtest.h>

#include "FEngModule/FEng/FEMsgResponse.h"
#include "Frontend/Flows/GameSettingsFlow.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/quorvane_screen_implementation/cFeGameSetup.h"
#include "Profile/QuorvaneProfileManager.h"
#include "testing/fng_writer.h"
#include "ui_manager_fixture.h"

namespace {

// The flow edits a working copy per game: GetOptions loads it from a remembered record and
// SettingsResult files it back on play. Both the records and the flow are global, so they are
// cleaned before and after each test.
class GameSettingsFlowTest : public ::testing::Test {
protected:
    // Other fixtures leave option records and the flow as their tests left them.
    void SetUp() override {
        Clean();
        SignIn(1);
    }
    void TearDown() override { Clean(); }
    static void Clean() {
        gQuorvaneProfileManager.Reset();
        ResetGameOptionsForTests();
        gGameSettingsFlow = GameSettingsFlow();
    }

    static void SignIn(u32 players) {
        // Starting from nobody makes the count exact, so a test may call this again with another
        // number. Each player gets a controller of their own, which means nothing is shared unless
        // a test reassigns one.
        gQuorvaneProfileManager.Reset();
        for (u32 i = 0; i < players; ++i) {
            gQuorvaneProfileManager.AddPlayer(i);
            gQuorvaneProfileManager.AssignPlayerToController(i, i);
        }
    }

    // Brings up the settings of a game in a mode, as the flow does before it shows the screen.
    static SettingsScreen Show(QuorvaneGame game, EGameModeChoice mode) {
        flow.m_Game = game;
        flow.m_GameMode = mode;
        // The game and mode have to be set first, because GetOptions uses the mode to choose the
        // record. The screen is resolved last, since it depends on the options just loaded.
        flow.GetOptions(game);
        return flow.ResolveSettingsScreen();
    }

    // A static reference lets the static Show use the flow. Clean assigns to the global object
    // itself, so the reference stays good.
    static inline GameSettingsFlow& flow = gGameSettingsFlow;
};

TEST_F(GameSettingsFlowTest, GameModeValues) {
    const struct {
        u32 game;
        s32 original, advanced, third;
    } rows[] = {{eQUADREL, 0, 5, 1}, {eTORREL, 0, 1, -1}, {eVIMBO, 0, 1, -1}, {eLINTU, -1, -1, -1}, {99, -1, -1, -1}};
    // A value of -1 means that the game has no such mode, which is also the answer for an id
    // outside the catalogue such as 99.
    for (const auto& row : rows) {
        EXPECT_EQ(GameSettingsFlow::GetOriginalGameModeEnum(row.game), row.original) << row.game;
        EXPECT_EQ(GameSettingsFlow::GetAdvancedGameModeEnum(row.game), row.advanced) << row.game;
        EXPECT_EQ(GameSettingsFlow::GetGameMode3GameModeEnum(row.game), row.third) << row.game;
    }
}

// After a game, the settings come back in the mode it was played in.
TEST_F(GameSettingsFlowTest, TakeFromCurrentSettingsFollowsThePlayedMode) {
    gQuadrelOptionsRemix.gameMode = 1;
    // The working copy still holds the mode last played, and that mode decides which record is
    // read. The remix record carries the same mode because the screen follows the record once it
    // is loaded.
    flow.m_QuadrelOptions.gameMode = 1;
    EXPECT_EQ(Show(eQUADREL, EGAMEMODECHOICE_TAKEFROMCURRENTSETTINGS), SettingsScreen::QUADRELSetupClassic);
    gQuadrelOptionsRemix.gameMode = 5;
    flow.m_QuadrelOptions.gameMode = 5;
    EXPECT_EQ(Show(eQUADREL, EGAMEMODECHOICE_TAKEFROMCURRENTSETTINGS), SettingsScreen::QUADRELSetupAdvanced);
    // Only the original record holds 3, so finding 3 in the working copy below proves where it
    // came from. The remix record still says mode 5 and would have led to the advanced screen.
    gQuadrelOptionsOriginal.optionRoundOriginal = 3;
    flow.m_QuadrelOptions.gameMode = 0;
    EXPECT_EQ(Show(eQUADREL, EGAMEMODECHOICE_TAKEFROMCURRENTSETTINGS), SettingsScreen::QUADRELSetup);
    EXPECT_EQ(flow.m_QuadrelOptions.optionRoundOriginal, 3u) << "the original record was read";
    // A mode the game does not have shows nothing.
    gTorrelOptionsRemix.gameMode = 7;
    // Both the record and the working copy are given mode 7, so no valid mode is left in either to
    // fall back on.
    flow.m_TorrelOptions.gameMode = 7;
    EXPECT_EQ(Show(eTORREL, EGAMEMODECHOICE_TAKEFROMCURRENTSETTINGS), SettingsScreen::None);
    EXPECT_EQ(Show(eLINTU, EGAMEMODECHOICE_ORIGINAL), SettingsScreen::None);
}

TEST_F(GameSettingsFlowTest, ThirdModeWithThreePlayersIsFiledInTheFourBoardMode) {
    SignIn(3);
    EXPECT_EQ(Show(eQUADREL, EGAMEMODECHOICE_MODE3), SettingsScreen::QUADRELSetupClassic);
    // The working copy stays in mode 1 while the screen is up; the change to mode 0 comes with the
    // play answer.
    EXPECT_EQ(flow.m_QuadrelOptions.gameMode, 1u);
    flow.m_QuadrelOptions.optionRoundClassic = 2;
    GameSettingsFlow::SettingsResult(&flow, GAMESETUPCHOICE_PLAY);
    EXPECT_EQ(gQuadrelOptionsRemix.gameMode, 0u);
    EXPECT_EQ(gQuadrelOptionsRemix.optionRoundClassic, 2u);
    // Four seats less three players leave one computer, which sits at index 3 as type 1.
    EXPECT_EQ(gQuadrelOptions.numAiPlayers, 1u) << "seats filled again for the four-board mode";
    EXPECT_EQ(gQuadrelOptions.playerTypes[3], 1u);
    EXPECT_EQ(gQuadrelOptionsOriginal.optionRoundClassic, 0u);
}

TEST_F(GameSettingsFlowTest, PlayFilesAndContinuesBackOnlyCancels) {
    int continued = 0;
    int cancelled = 0;
    // The callback carries a plain function and a context pointer, so the counter's address
    // travels as the context.
    flow.m_ContinueCallback = Callback0<>([](void* c) { ++*static_cast<int*>(c); }, &continued);
    flow.m_CancelCallback = Callback0<>([](void* c) { ++*static_cast<int*>(c); }, &cancelled);

    // Both modes are edited and then left by back, so neither the original, the remix nor the live
    // record may pick up the 4.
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

    // Show loads the working copy again from the remix record, so the abandoned 4 is gone before 5
    // is written and filed.
    Show(eSURJO, EGAMEMODECHOICE_ADVANCED);
    flow.m_SurjoOptions.optionTimeAndScoreLimit = 5;
    GameSettingsFlow::SettingsResult(&flow, GAMESETUPCHOICE_PLAY);
    EXPECT_EQ(gSurjoOptionsRemix.optionTimeAndScoreLimit, 5u);
    EXPECT_EQ(gSurjoOptionsRemix.gameMode, 1u);
    EXPECT_EQ(gSurjoOptionsOriginal.optionTimeAndScoreLimit, 0u);
    EXPECT_EQ(continued, 1);
}

// The lowest time counts only for a lone player in mode 0 with limit 4 and no mini-game. The other
// rows change one of these conditions each, and a second player turns the result into a winner.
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
        // The players have to be signed in before GetOptions, which derives the score type from
        // their number.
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
        // The last row above left one player signed in, so Winner for modes 0 and 1 comes from the
        // mode and not from the number of players.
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
    // Both players are now on controller 0. The digit in the screen's name follows the controllers
    // in use, so two players with one remote get the screen for one.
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
    // The change is made after loading by one id and filed by the other, which works only because
    // both ids use the same working copy and record.
    flow.m_DovettaOptions.wildDice = true;
    flow.SetOptions(eDOVETTA);
    EXPECT_TRUE(gDovettaOptions.wildDice);
    flow.GetOptions(eLINTU);
    EXPECT_EQ(flow.m_LintuOptions.numAiPlayers, 1u) << "filled in for the lone player";
    // Neither id has a record to file into. There is no result to check; the calls just have to
    // return.
    flow.SetOptions(eTARVEL);
    flow.SetOptions(200);
    EXPECT_EQ(flow.GetWorkingCopy(eDOVETTAFFA), nullptr);
}

// The settings screens on the real UI manager: the flow puts the screen for the game and mode into
// its holder on "GameSettings.fng", and the screen's answers from its package reach the flow.
class SettingsScreenTest : public UiManagerTest {
protected:
    void SetUp() override {
        UiManagerTest::SetUp();
        // The package turns the two test messages into the play and back messages a screen gets
        // from its buttons, so Answer goes the same way as a real press.
        Testing::FngWriter w("GameSettings");
        w.PackageResponse({kPlay, {{FERESP_MessageToGame, FEMSG_Play, "", 0}}});
        w.PackageResponse({kBack, {{FERESP_MessageToGame, FEMSG_Back, "", 0}}});
        AddPackage(GameSettingsFlow::kPackage, w.Build());
        gQuorvaneProfileManager.Reset();
        onContinue = Callback0<>([](void* c) { ++*static_cast<int*>(c); }, &continued);
        onCancel = Callback0<>([](void* c) { ++*static_cast<int*>(c); }, &cancelled);
    }
    void TearDown() override {
        // The holder lets go of its screen while the UI manager is still up; the base TearDown
        // comes last for that reason.
        holder.Clear();
        gQuorvaneProfileManager.Reset();
        ResetGameOptionsForTests();
        gGameSettingsFlow = GameSettingsFlow();
        UiManagerTest::TearDown();
    }

    static void SignIn(u32 players) {
        for (u32 i = 0; i < players; ++i) {
            gQuorvaneProfileManager.AddPlayer(i);
            gQuorvaneProfileManager.AssignPlayerToController(i, i);
        }
    }

    // The answer the package sends to the screen, as a press on the package would.
    void Answer(u32 message) {
        // A failed ASSERT leaves only this helper, and the calling test goes on with its own
        // checks.
        ASSERT_NE(holder.m_Package, nullptr);
        holder.m_Package->SendMessageTo(message, FETargetCode(FETARGET_Package));
    }

    static inline const u32 kPlay = FEHash("TEST_PLAY");
    static inline const u32 kBack = FEHash("TEST_BACK");
    // The 2 is the layer that the package's priority is compared with below.
    GUIScreen holder{2};
    int continued = 0;
    int cancelled = 0;
    Callback0<> onContinue;
    Callback0<> onCancel;
};

TEST_F(SettingsScreenTest, TheScreenOfTheModeIsShownAndItsAnswerFilesTheSettings) {
    SignIn(3);
    gQuadrelOptionsRemix.gameMode = 1;
    gGameSettingsFlow.m_QuadrelOptions.gameMode = 1;  // the mode just played
    gGameSettingsFlow.Begin(holder, onContinue, onCancel, eQUADREL, EGAMEMODECHOICE_TAKEFROMCURRENTSETTINGS);
    auto* classic = dynamic_cast<cFeQUADRELSetupClassic*>(holder.m_Package);
    ASSERT_NE(classic, nullptr) << "the third mode's screen";
    ASSERT_NE(classic->GetPackage(), nullptr) << "on the settings package";
    EXPECT_EQ(classic->GetPackage()->Priority, 2) << "at the holder's layer";

    gGameSettingsFlow.m_QuadrelOptions.optionRoundClassic = 2;
    // Back runs the cancel callback but leaves the screen in the holder and the 2 in the working
    // copy, so the play answer that follows can still file it.
    Answer(kBack);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(gQuadrelOptionsRemix.optionRoundClassic, 0u) << "back files nothing";
    Answer(kPlay);
    EXPECT_EQ(continued, 1);
    EXPECT_EQ(gQuadrelOptionsRemix.optionRoundClassic, 2u);
    EXPECT_EQ(gQuadrelOptionsRemix.gameMode, 0u) << "three players go to the four-board mode";

    gQuadrelOptionsRemix.gameMode = 5;
    gGameSettingsFlow.Begin(holder, onContinue, onCancel, eQUADREL, EGAMEMODECHOICE_TAKEFROMCURRENTSETTINGS);
    EXPECT_NE(dynamic_cast<cFeQUADRELSetupAdvanced*>(holder.m_Package), nullptr) << "the remix screen replaces it";
}

TEST_F(SettingsScreenTest, GamesWithoutTheModeShowNothing) {
    SignIn(2);
    gGameSettingsFlow.Begin(holder, onContinue, onCancel, eVIMBO, EGAMEMODECHOICE_ORIGINAL);
    EXPECT_NE(dynamic_cast<cFeVimboSetup2*>(holder.m_Package), nullptr);
    // The pointer is kept to show that the same screen object stays, not just another of the same
    // type.
    cFeBase* shown = holder.m_Package;
    gGameSettingsFlow.Begin(holder, onContinue, onCancel, eGLIMSY, EGAMEMODECHOICE_MODE3);
    EXPECT_EQ(holder.m_Package, shown) << "the holder keeps its screen";
}

}  // namespace
