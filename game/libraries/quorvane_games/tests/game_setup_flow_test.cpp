// The game set-up flow: the preset table with the original-rules and other-mode records kept apart,
// the player checks of the third mode, and the set-up screens' answers.
#include <gtest/gtest.h>

#include <vector>

#include "Frontend/Flows/GameSetupFlow.h"
#include "Frontend/Screens/MessageBoxes.h"
#include "Frontend/Screens/cFeGameSetupScreens.h"
#include "Profile/QuorvaneProfileManager.h"
#include "front_end_fixture.h"

namespace {

void SignIn(u32 players, bool shareOneController = false) {
    gQuorvaneProfileManager.SetDefaults();
    for (u32 i = 0; i < players; ++i) {
        gQuorvaneProfileManager.AddPlayer(i);
        gQuorvaneProfileManager.AssignPlayerToController(i, shareOneController ? 0 : i);
    }
}

class GameSetupPresetTest : public ::testing::Test {
protected:
    void SetUp() override { SignIn(1); }
    void TearDown() override {
        gQuorvaneProfileManager.SetDefaults();
        ResetGameOptionsForTests();
        gGameSetupFlow = GameSetupFlow();
    }
    GameSetupFlow& flow = gGameSetupFlow;
};

TEST_F(GameSetupPresetTest, TheOriginalPresetFilesOnlyTheOriginalRecordAndEveryOtherOnlyTheOtherRecord) {
    flow.m_MenuState = eQUADREL;
    gQuadrelOptionsRemix.optionRoundClassic = 3;
    gQuadrelOptions.optionRoundClassic = 2;
    flow.SelectPresetGameOptions(PRESETGAMETYPE_ORIGINAL);
    EXPECT_EQ(flow.m_PresetSelected, PRESETGAMETYPE_ORIGINAL);
    EXPECT_EQ(gQuadrelOptions.optionRoundClassic, 0u);
    EXPECT_EQ(gQuadrelOptionsOriginal.preset, 0u);
    EXPECT_FALSE(gQuadrelOptionsOriginal.optionPowerSquares);
    EXPECT_EQ(gQuadrelOptionsRemix.optionRoundClassic, 3u) << "the remix record is not touched";
    EXPECT_TRUE(gQuadrelOptionsRemix.optionPowerSquares);

    for (EPresetGameType preset : {PRESETGAMETYPE_MODE1, PRESETGAMETYPE_MODE2, PRESETGAMETYPE_CUSTOM}) {
        gSurjoOptionsOriginal.optionTimeAndScoreLimit = 4;
        flow.m_MenuState = eSURJO;
        flow.SelectPresetGameOptions(preset);
        EXPECT_EQ(gSurjoOptionsOriginal.optionTimeAndScoreLimit, 4u) << preset;
        EXPECT_EQ(gSurjoOptionsRemix.preset, static_cast<u32>(preset));
    }
    // The third mode's preset: the two-seat mode, filed with the other modes.
    flow.m_MenuState = eQUADREL;
    flow.SelectPresetGameOptions(PRESETGAMETYPE_MODE2);
    EXPECT_EQ(gQuadrelOptionsRemix.gameMode, 1u);
    EXPECT_EQ(gQuadrelOptionsRemix.preset, 2u);
    EXPECT_EQ(gQuadrelOptionsRemix.numAiPlayers, 1u) << "seats filled in for the two-seat mode";
    EXPECT_EQ(gQuadrelOptionsOriginal.gameMode, 0u);

    // Ids without a preset record keep every record.
    gWrindleOptions.numberOfRounds = 7;
    flow.m_MenuState = eWRINDLE;
    flow.SelectPresetGameOptions(PRESETGAMETYPE_MODE1);
    EXPECT_EQ(flow.m_PresetSelected, PRESETGAMETYPE_MODE1);
    EXPECT_EQ(gWrindleOptions.numberOfRounds, 7u);
}

TEST_F(GameSetupPresetTest, PresetValues) {
    TorrelOptions torrel;
    torrel.bMoveBlockRuleOriginal = torrel.bMoveBlockRuleRemix = true;
    torrel.optionRoundRemix = 2;
    torrel.gameMode = 7;
    GameSetupFlow::GetPresetTorrelOptions(torrel, PRESETGAMETYPE_CUSTOM);
    EXPECT_EQ(torrel.preset, 3u);
    EXPECT_EQ(torrel.gameMode, 7u) << "custom writes only the preset";
    EXPECT_EQ(torrel.optionRoundRemix, 2u);
    EXPECT_FALSE(torrel.bMoveBlockRuleOriginal || torrel.bMoveBlockRuleRemix) << "but the move-block rules go off";
    const struct {
        EPresetGameType preset;
        u32 gameMode, ai, limit, cards;
    } torrelRows[] = {{PRESETGAMETYPE_ORIGINAL, 0, 0, 3, 1}, {PRESETGAMETYPE_MODE1, 1, 2, 1, 0}, {PRESETGAMETYPE_MODE2, 2, 2, 1, 1}};
    for (const auto& row : torrelRows) {
        torrel.optionRoundOriginal = torrel.optionRoundRemix = 2;
        GameSetupFlow::GetPresetTorrelOptions(torrel, row.preset);
        EXPECT_EQ(torrel.gameMode, row.gameMode);
        EXPECT_EQ(torrel.aiDifficulty, row.ai);
        EXPECT_EQ(torrel.optionTimeAndScoreLimit, row.limit);
        EXPECT_EQ(torrel.optionCardLimit, row.cards);
        EXPECT_EQ(torrel.optionRoundOriginal + torrel.optionRoundRemix, 0u);
    }

    QuadrelOptions quadrel;
    GameSetupFlow::GetPresetQUADRELOptions(quadrel, PRESETGAMETYPE_MODE1);
    EXPECT_EQ(quadrel.gameMode, 5u);
    EXPECT_TRUE(quadrel.optionPowerSquares);
    EXPECT_EQ(quadrel.optionScoreAndTimeLimit, 1u);

    GlimsyOptions glimsy;
    glimsy.soundsLikeCard = false;
    glimsy.gameMode = 4;
    GameSetupFlow::GetPresetGlimsyOptions(glimsy, PRESETGAMETYPE_MODE2);
    EXPECT_EQ(glimsy.gameMode, 4u) << "the third preset writes only the preset";
    GameSetupFlow::GetPresetGlimsyOptions(glimsy, PRESETGAMETYPE_MODE1);
    EXPECT_EQ(glimsy.gameMode, 1u);
    EXPECT_TRUE(glimsy.soundsLikeCard);

    VimboOptions vimbo;
    vimbo.optionTimeLimit = 2;
    vimbo.isGameShowMiniGame = true;
    GameSetupFlow::GetPresetVimboOptions(vimbo, PRESETGAMETYPE_ORIGINAL);
    EXPECT_EQ(vimbo.optionTimeLimit, 2u) << "the original preset leaves the time limit";
    EXPECT_FALSE(vimbo.isGameShowMiniGame || vimbo.optionRandomSpin || vimbo.optionExtraLife);
    GameSetupFlow::GetPresetVimboOptions(vimbo, PRESETGAMETYPE_MODE1);
    EXPECT_EQ(vimbo.optionTimeLimit, 0u);
    EXPECT_TRUE(vimbo.optionExtraLife);
    EXPECT_EQ(vimbo.gameMode, 1u);
    GameSetupFlow::GetPresetVimboOptions(vimbo, PRESETGAMETYPE_MODE2);
    EXPECT_EQ(vimbo.aiDifficulty, 2u);
    EXPECT_EQ(vimbo.gameMode, 1u);
}

// The player count is the record's own, read before the seats are filled in again.
TEST_F(GameSetupPresetTest, TweezersOriginalLimitFollowsThePlayerCount) {
    for (const auto& [players, expected] : {std::pair{1u, 0u}, {2u, 6u}}) {
        SignIn(players);
        SurjoOptions surjo;
        surjo.FillInPlayers();
        GameSetupFlow::GetPresetSurjoOptions(surjo, PRESETGAMETYPE_ORIGINAL);
        EXPECT_EQ(surjo.optionTimeAndScoreLimit, expected) << players;
        GameSetupFlow::GetPresetSurjoOptions(surjo, PRESETGAMETYPE_MODE2);
        EXPECT_EQ(surjo.optionTimeAndScoreLimit, 0u);
        EXPECT_EQ(surjo.gameMode, 1u);
    }
}

TEST_F(GameSetupPresetTest, PlayerChecks) {
    const struct {
        QuorvaneGame game;
        u32 players;
        s32 mode;
        s32 tooMany;
    } rows[] = {{eQUADREL, 3, 1, 1}, {eQUADREL, 4, 1, 1}, {eQUADREL, 2, 1, 0}, {eQUADREL, 4, 5, 0},
                {eLINTUSTACKERS, 3, -1, 1}, {eLINTUSTACKERS, 2, -1, 0}, {eTORREL, 4, -1, 0}};
    for (const auto& row : rows) {
        SignIn(row.players);
        flow.m_MenuState = row.game;
        EXPECT_EQ(flow.CheckNumberOfPlayers(row.mode), row.tooMany) << row.game << " " << row.players;
        EXPECT_TRUE(flow.CheckSharedControllers(row.mode));
    }
    SignIn(2, true);
    gWrindleOptions.FillInPlayers();
    gQuadrelOptions.FillInPlayers();
    ASSERT_TRUE(gWrindleOptions.ControllerSharing());
    flow.m_MenuState = eWRINDLE;
    EXPECT_FALSE(flow.CheckSharedControllers(-1)) << "the letter-grid game cannot share a remote";
    flow.m_MenuState = eQUADREL;
    EXPECT_TRUE(flow.CheckSharedControllers(1));
}

TEST(GameSetupChoices, MenuItemsMapToTheFlowsChoices) {
    const struct {
        GenericMenuChoice menu;
        GenericChoice select, preset, howLong;
    } rows[] = {
        {GENERICMENUCHOICE_BACK, GAMEOPTIONSSELECTCHOICE_BACK, GAMEPRESETCHOICE_BACK, PARTYHOWLONG_BACK},
        {GENERICMENUCHOICE_CONTINUE, GAMESOPTIONSELECTCHOICE_COUNT, kUnknownChoice, PARTYHOWLONG_COUNT},
        {GENERICMENUCHOICE_ITEM1, GAMEOPTIONSSELECTCHOICE_ORIGINAL, GAMEPRESETCHOICE_CLASSIC, PARTYHOWLONG_SHORT},
        {GENERICMENUCHOICE_ITEM3, GAMEOPTIONSSELECTCHOICE_ADVANCED, GAMEPRESETCHOICE_OPTION3, PARTYHOWLONG_LONG},
        {GENERICMENUCHOICE_ITEM4, GAMEOPTIONSSELECTCHOICE_ADVANCEDOPTIONS, GAMEPRESETCHOICE_CUSTOM, PARTYHOWLONG_INSTRUCTIONS},
        {GENERICMENUCHOICE_ITEM5, GAMEOPTIONSSELECTCHOICE_GAMEMODE3, GAMEPRESETCHOICE_INSTRUCTIONS, PARTYHOWLONG_COUNT},
        {GENERICMENUCHOICE_ITEM6, GAMEOPTIONSSELECTCHOICE_GAMEMODE3OPTIONS, GAMEPRESETCHOICE_LOAD, PARTYHOWLONG_COUNT},
        {GENERICMENUCHOICE_ITEM7, GAMESOPTIONSELECTCHOICE_COUNT, kUnknownChoice, PARTYHOWLONG_COUNT},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(GetGameOptionsSelectChoice(row.menu), row.select) << row.menu;
        EXPECT_EQ(GetGamePresetChoice(row.menu), row.preset) << row.menu;
        EXPECT_EQ(GetPartyHowLongChoice(row.menu), row.howLong) << row.menu;
    }
}

struct Answers {
    static void Record(Answers* self, GenericChoice choice) { self->got.push_back(choice); }
    static void RecordBox(Answers* self, MessageBoxChoice choice) { self->got.push_back(choice); }
    std::vector<s32> got;
};

class GameSetupScreensTest : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        AddPackage(Keep("GameSelectTemplate"), Menu("GameSelectTemplate", 7));
        for (const char* name : {"QUADREL_Header", "Torrel_Header"}) {
            AddPackage(Keep(name), Testing::FngWriter(name).Build());
        }
    }
    void TearDown() override {
        holder.Destroy();
        holder.m_Package = nullptr;
        FrontEndTest::TearDown();
    }

    GUIScreen holder{1};
    Answers answers;
};

TEST_F(GameSetupScreensTest, TheModeSelectScreenShowsTheGamesCardsAndReportsTheItemPressed) {
    auto* screen = holder.SetPackage(PackageIdentifier<cFeGameSelectTemplate>(cFeGameSelectTemplate::kPackage));
    ASSERT_NE(screen, nullptr);
    screen->SetGameTexture(eQUADREL);
    screen->SetGameTexture(eTORREL);
    EXPECT_EQ(BackCardFile(screen), "BackCard_Torrel.fng");
    EXPECT_EQ(FileOf(screen->m_Header.GetFEPackage()), "Torrel_Header.fng") << "the first header was replaced";
    screen->m_Callback.callback = MakeCallback(&Answers::Record, &answers);
    screen->m_Callback.adaptor = &GetGameOptionsSelectChoice;
    PressItem(holder, 2);
    Press(holder, kPressBack);
    EXPECT_EQ(answers.got, (std::vector<s32>{GAMEOPTIONSSELECTCHOICE_ADVANCED, GAMEOPTIONSSELECTCHOICE_BACK}));
}

TEST_F(GameSetupScreensTest, YesNoBoxAnswersYesNoAndBackOnTheMessageCard) {
    FlowToMessageBoxYesNo(holder, MakeCallback(&Answers::RecordBox, &answers), "$TooManyPlayersText", "$TooManyPlayersTitle",
                          true);
    ASSERT_NE(dynamic_cast<cFeMenu*>(holder.m_Package), nullptr);
    EXPECT_EQ(BackCardFile(static_cast<cFeMenu*>(holder.m_Package)), "BackCard_MessageBox.fng");
    PressItem(holder, 0);
    PressItem(holder, 1);
    Press(holder, kPressBack);
    EXPECT_EQ(answers.got, (std::vector<s32>{MESSAGEBOXCHOICE_YES, MESSAGEBOXCHOICE_NO, MESSAGEBOXCHOICE_BACK}));
}

}  // namespace
