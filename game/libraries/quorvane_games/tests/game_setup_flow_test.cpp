// The game set-up flow: the preset table with the original-rules and other-mode records kept apart,
// the player checks of the third mode, and the set-up screens' answers.
#include <gtest/gtest.h>

#include "Frontend/quorvane_screen_implementation/DPR/cFeGamePod.h"

#include <vector>

#include "DPR/GamePod.h"
#include "audio/AudioHelper.h"
#include "DPR/GameShowManager.h"
#include "DPR/Lift.h"
#include "DPR/SettingsManager.h"
#include "DPR/SinglePlayerGamesManager.h"
#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Frontend/Flows/GameSetupFlow.h"
#include "Frontend/quorvane_screen_implementation/SizzleVideoFlow.h"
#include "Frontend/Flows/TutorialSaveData.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/MessageBoxes.h"
#include "Frontend/quorvane_screen_implementation/cFeGameSetupScreens.h"
#include "Jukebox/QuorvaneMusicPlayer.h"
#include "Krumple/KRP.h"
#include "Profile/QuorvaneProfileManager.h"
#include "GameMapping.h"
#include "QuorvaneGameBase.h"
#include "QuorvaneGames.h"
#include "front_end_fixture.h"
#include "modules/Locale/Locale.h"
#include "NGC/Material.h"
#include "NGC/Texture.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"

namespace {

// Signs in players on profile slots 0 and up, after removing those from before. With
// shareOneController they all sit on controller 0, which the sharing checks need.
void SignIn(u32 players, bool shareOneController = false) {
    gQuorvaneProfileManager.Reset();
    for (u32 i = 0; i < players; ++i) {
        gQuorvaneProfileManager.AddPlayer(i);
        gQuorvaneProfileManager.AssignPlayerToController(i, shareOneController ? 0 : i);
    }
}

// These tests call the flow's preset and check functions directly, with no UI manager behind them.
// One player is signed in by default, which matters wherever a preset fills in the seats.
class GameSetupPresetTest : public ::testing::Test {
protected:
    void SetUp() override { SignIn(1); }
    void TearDown() override {
        gQuorvaneProfileManager.Reset();
        ResetGameOptionsForTests();
        gGameSetupFlow = GameSetupFlow();
    }
    GameSetupFlow& flow = gGameSetupFlow;
};

TEST_F(GameSetupPresetTest, TheOriginalPresetFilesOnlyTheOriginalRecordAndEveryOtherOnlyTheOtherRecord) {
    // SelectPresetGameOptions takes its game from m_MenuState, so each step below sets this first.
    flow.m_MenuState = eQUADREL;
    gQuadrelOptionsRemix.optionRoundClassic = 3;
    // The live record starts with 2 and the remix record with 3. The original preset has to clear
    // the first and leave the second.
    gQuadrelOptions.optionRoundClassic = 2;
    flow.SelectPresetGameOptions(PRESETGAMETYPE_ORIGINAL);
    EXPECT_EQ(flow.m_PresetSelected, PRESETGAMETYPE_ORIGINAL);
    EXPECT_EQ(gQuadrelOptions.optionRoundClassic, 0u);
    EXPECT_EQ(gQuadrelOptionsOriginal.preset, 0u);
    EXPECT_FALSE(gQuadrelOptionsOriginal.optionPowerSquares);
    EXPECT_EQ(gQuadrelOptionsRemix.optionRoundClassic, 3u) << "the remix record is not touched";
    EXPECT_TRUE(gQuadrelOptionsRemix.optionPowerSquares);

    for (EPresetGameType preset : {PRESETGAMETYPE_MODE1, PRESETGAMETYPE_MODE2, PRESETGAMETYPE_CUSTOM}) {
        // The 4 is written again for each preset, so a preset that touches the original record is
        // caught on its own turn.
        gSurjoOptionsOriginal.optionTimeAndScoreLimit = 4;
        flow.m_MenuState = eSURJO;
        flow.SelectPresetGameOptions(preset);
        EXPECT_EQ(gSurjoOptionsOriginal.optionTimeAndScoreLimit, 4u) << preset;
        // The record stores the preset by its enum value: 1, 2 and 3 for the presets in this loop.
        EXPECT_EQ(gSurjoOptionsRemix.preset, static_cast<u32>(preset));
    }
    // The third mode's preset: the two-seat mode, filed with the other modes.
    flow.m_MenuState = eQUADREL;
    // The preset number and the game mode differ here: this is preset 2 but game mode 1. One
    // signed-in player in a two-seat mode leaves room for one computer.
    flow.SelectPresetGameOptions(PRESETGAMETYPE_MODE2);
    EXPECT_EQ(gQuadrelOptionsRemix.gameMode, 1u);
    EXPECT_EQ(gQuadrelOptionsRemix.preset, 2u);
    EXPECT_EQ(gQuadrelOptionsRemix.numAiPlayers, 1u) << "seats filled in for the two-seat mode";
    EXPECT_EQ(gQuadrelOptionsOriginal.gameMode, 0u);

    // Ids without a preset record keep every record.
    gWrindleOptions.numberOfRounds = 7;
    flow.m_MenuState = eWRINDLE;
    // The choice itself is still remembered, although there is no record for it to change.
    flow.SelectPresetGameOptions(PRESETGAMETYPE_MODE1);
    EXPECT_EQ(flow.m_PresetSelected, PRESETGAMETYPE_MODE1);
    EXPECT_EQ(gWrindleOptions.numberOfRounds, 7u);
}

TEST_F(GameSetupPresetTest, PresetValues) {
    TorrelOptions torrel;
    torrel.bMoveBlockRuleOriginal = torrel.bMoveBlockRuleRemix = true;
    torrel.optionRoundRemix = 2;
    // Mode 7 is not written by any of the Torrel presets checked here, so it shows whether custom
    // leaves the mode alone.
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
        // Both round options are set again before each preset, so a sum of 0 shows that the preset
        // cleared the two of them and not just the one for its own mode.
        torrel.optionRoundOriginal = torrel.optionRoundRemix = 2;
        GameSetupFlow::GetPresetTorrelOptions(torrel, row.preset);
        EXPECT_EQ(torrel.gameMode, row.gameMode);
        EXPECT_EQ(torrel.aiDifficulty, row.ai);
        EXPECT_EQ(torrel.optionTimeAndScoreLimit, row.limit);
        EXPECT_EQ(torrel.optionCardLimit, row.cards);
        EXPECT_EQ(torrel.optionRoundOriginal + torrel.optionRoundRemix, 0u);
    }

    QuadrelOptions quadrel;
    // The record is fresh, so power squares and limit 1 may be defaults the preset keeps; the mode
    // of 5 is what it has to write.
    GameSetupFlow::GetPresetQUADRELOptions(quadrel, PRESETGAMETYPE_MODE1);
    EXPECT_EQ(quadrel.gameMode, 5u);
    EXPECT_TRUE(quadrel.optionPowerSquares);
    EXPECT_EQ(quadrel.optionScoreAndTimeLimit, 1u);

    GlimsyOptions glimsy;
    // Both values differ from what the second preset writes. The third preset runs first and has
    // to leave mode 4 in place; the second then changes it to 1 and turns the card back on.
    glimsy.soundsLikeCard = false;
    glimsy.gameMode = 4;
    GameSetupFlow::GetPresetGlimsyOptions(glimsy, PRESETGAMETYPE_MODE2);
    EXPECT_EQ(glimsy.gameMode, 4u) << "the third preset writes only the preset";
    GameSetupFlow::GetPresetGlimsyOptions(glimsy, PRESETGAMETYPE_MODE1);
    EXPECT_EQ(glimsy.gameMode, 1u);
    EXPECT_TRUE(glimsy.soundsLikeCard);

    VimboOptions vimbo;
    // The limit starts at 2 so that keeping it, as the original preset does, can be told from
    // clearing it, as the next one does.
    vimbo.optionTimeLimit = 2;
    vimbo.isGameShowMiniGame = true;
    GameSetupFlow::GetPresetVimboOptions(vimbo, PRESETGAMETYPE_ORIGINAL);
    EXPECT_EQ(vimbo.optionTimeLimit, 2u) << "the original preset leaves the time limit";
    EXPECT_FALSE(vimbo.isGameShowMiniGame || vimbo.optionRandomSpin || vimbo.optionExtraLife);
    GameSetupFlow::GetPresetVimboOptions(vimbo, PRESETGAMETYPE_MODE1);
    EXPECT_EQ(vimbo.optionTimeLimit, 0u);
    EXPECT_TRUE(vimbo.optionExtraLife);
    EXPECT_EQ(vimbo.gameMode, 1u);
    // The second and third presets share game mode 1, so the mode alone doesn't tell which of them
    // was chosen.
    GameSetupFlow::GetPresetVimboOptions(vimbo, PRESETGAMETYPE_MODE2);
    EXPECT_EQ(vimbo.aiDifficulty, 2u);
    EXPECT_EQ(vimbo.gameMode, 1u);
}

// The player count is the record's own, read before the seats are filled in again.
TEST_F(GameSetupPresetTest, TweezersOriginalLimitFollowsThePlayerCount) {
    for (const auto& [players, expected] : {std::pair{1u, 0u}, {2u, 6u}}) {
        SignIn(players);
        SurjoOptions surjo;
        // The preset reads the number of players from the record, so the record must be filled in
        // before the preset is applied. One player gives limit 0 and two give 6.
        surjo.FillInPlayers();
        GameSetupFlow::GetPresetSurjoOptions(surjo, PRESETGAMETYPE_ORIGINAL);
        EXPECT_EQ(surjo.optionTimeAndScoreLimit, expected) << players;
        // This preset clears the limit for either number of players, including the 6 just set for
        // two.
        GameSetupFlow::GetPresetSurjoOptions(surjo, PRESETGAMETYPE_MODE2);
        EXPECT_EQ(surjo.optionTimeAndScoreLimit, 0u);
        EXPECT_EQ(surjo.gameMode, 1u);
    }
}

// Mode 1 of the connect game seats two, so three or four players are too many, while mode 5 takes
// four. The stacking game has the same limit of two without a mode, which is passed as -1.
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
        // SignIn gave each player a controller of their own, so the sharing check has to pass in
        // every row, including those with too many players.
        EXPECT_TRUE(flow.CheckSharedControllers(row.mode));
    }
    SignIn(2, true);
    // ControllerSharing goes by the seat types in the record, so both records are filled in after
    // the players moved to one controller.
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
        GenericChoice howLong;
    } rows[] = {
        {GENERICMENUCHOICE_BACK, PARTYHOWLONG_BACK},       {GENERICMENUCHOICE_CONTINUE, PARTYHOWLONG_COUNT},
        {GENERICMENUCHOICE_ITEM1, PARTYHOWLONG_SHORT},     {GENERICMENUCHOICE_ITEM3, PARTYHOWLONG_LONG},
        {GENERICMENUCHOICE_ITEM4, PARTYHOWLONG_INSTRUCTIONS}, {GENERICMENUCHOICE_ITEM5, PARTYHOWLONG_COUNT},
        {GENERICMENUCHOICE_ITEM7, PARTYHOWLONG_COUNT},
    };
    // Entries without a meaning on this menu, continue among them, give the count, so the flow can
    // tell them from a real choice.
    for (const auto& row : rows) {
        EXPECT_EQ(GetPartyHowLongChoice(row.menu), row.howLong) << row.menu;
    }
    // The selection screen's own choices pass unchanged; anything outside them is the count.
    EXPECT_EQ(GetGameOptionsSelectChoice(GAMEOPTIONSSELECTCHOICE_GAMEMODE3OPTIONS), GAMEOPTIONSSELECTCHOICE_GAMEMODE3OPTIONS);
    EXPECT_EQ(GetGameOptionsSelectChoice(GAMEOPTIONSSELECTCHOICE_BACK), GAMEOPTIONSSELECTCHOICE_BACK);
    // The 9 is no choice of this screen, so the cast stands for a value from elsewhere.
    EXPECT_EQ(GetGameOptionsSelectChoice(static_cast<GameOptionsSelectChoice>(9)), GAMESOPTIONSELECTCHOICE_COUNT);
}

// Collects answers in the order they arrive. The two functions differ only in the enum they take,
// and both store plain numbers, so one vector comparison checks values, order and number of
// answers.
struct Answers {
    static void Record(Answers* self, GenericChoice choice) { self->got.push_back(choice); }
    static void RecordBox(Answers* self, MessageBoxChoice choice) { self->got.push_back(choice); }
    std::vector<s32> got;
};

// Shows single screens in a holder of its own, without the set-up flow, and gathers their answers.
// It also brings up the texture and material managers, as the selection screen's pictures are
// looked up there.
class GameSetupScreensTest : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        // Both managers are static, so anything left by an earlier fixture is dropped before they
        // are initialised with allocators again.
        EngineTextureManager::ResetForTests();
        EngineMaterialManager::ResetForTests();
        EngineTextureManager::Init(Morwel::GlobalAllocator::GetSingleton(), Morwel::GlobalAllocator::GetSingleton());
        EngineMaterialManager::Init(Morwel::GlobalAllocator::GetSingleton());
        AddPackage(Keep("GameSelectTemplate"), GameSelect());
        // The headers are empty packages, since these tests look at the selection screen and not
        // at the header.
        for (const char* name : {"QUADREL_Header", "Torrel_Header"}) {
            AddPackage(Keep(name), Testing::FngWriter(name).Build());
        }
    }
    void TearDown() override {
        // The screen goes first, because its images refer to textures by id. The materials are
        // then closed before the textures, in the reverse order of set-up.
        holder.Clear();
        EngineMaterialManager::Close();
        EngineTextureManager::Close();
        EngineTextureManager::ResetForTests();
        EngineMaterialManager::ResetForTests();
        FrontEndTest::TearDown();
    }
    // The texture an image shows (its file name without the extension); empty for none.
    static std::string ImageName(const GUIImageReplace& image) {
        // The handle holds only an id. An image that was never given a picture finds no texture,
        // and the empty name makes that easy to compare in a table.
        const EngineTexture* texture = EngineTextureManager::TextureGetFromId(image.m_ImageHandle.handle.texture);
        return texture != nullptr ? texture->name : "";
    }

    GUIScreen holder{1};
    Answers answers;
};

// The four-board game shows three pictures and makes its third mode choosable; the block tower sets two
// and leaves the third as the package has it; an id without pictures changes nothing.
TEST_F(GameSetupScreensTest, TheSelectionScreenShowsEachGamesPicturesAndModes) {
    const struct {
        QuorvaneGame game;
        std::vector<std::string> pictures;
        bool third;
    } rows[] = {
        {eQUADREL, {"FE_QuadrelButton_Original", "FE_QuadrelButton_Remix", "FE_QuadrelButton_Classic"}, true},
        {eTORREL, {"FE_TorrelButton_Original", "FE_TorrelButton_Remix", ""}, false},
        {eLINTU, {"", "", ""}, false},
    };
    for (const auto& row : rows) {
        // Each row gets a new screen, so pictures and flags set for the game before can't pass for
        // this one's.
        auto* screen = holder.SetPackage(PackageIdentifier<cFeGameSelectTemplate>(cFeGameSelectTemplate::kPackage));
        ASSERT_NE(screen, nullptr);
        screen->SetGameTexture(row.game);
        for (u32 i = 0; i < 3; ++i) {
            EXPECT_EQ(ImageName(screen->m_GameModeItems[i].mGameImage), row.pictures[i]) << row.game << " mode " << i;
        }
        // Only a game with a third mode sends the package a layout message; 0 stands for none
        // sent.
        EXPECT_EQ(LastLayout(screen->GetPackage()), row.third ? cFeGameSelectTemplate::kShowGameMode3 : 0u) << row.game;
        // The third mode has two buttons, one to play and one for its options. Both have to become
        // reachable or stay skipped together, or the cursor could land on half a mode.
        for (const FEObject* button : {screen->m_GameModeItems[2].object, screen->m_OptionItems[2].object}) {
            ASSERT_NE(button, nullptr);
            EXPECT_EQ((button->Flags & FEOBJ_SkipNavigation) == 0, row.third) << row.game;
        }
    }
    // The screen still in the holder is the one for eLINTU, which has no pictures, so the labels
    // are set even then. The text and its shadow are separate objects, and the checks cover one of
    // each.
    auto* screen = static_cast<cFeGameSelectTemplate*>(holder.m_Package);
    EXPECT_EQ(Text(screen->m_GameModeItems[0].mText.mText), LabelText("$GamePresetOptionOriginal"));
    EXPECT_EQ(Text(screen->m_GameModeItems[2].mText.mShadow), LabelText("$GamePresetOptionClassic"));
}

TEST_F(GameSetupScreensTest, TheSelectionScreenReportsTheButtonPressed) {
    auto* screen = holder.SetPackage(PackageIdentifier<cFeGameSelectTemplate>(cFeGameSelectTemplate::kPackage));
    ASSERT_NE(screen, nullptr);
    // The callback takes a general choice and the adaptor turns the screen's own choice into it,
    // so both have to be set before a press is reported.
    screen->m_Callback.callback = MakeCallback(&Answers::Record, &answers);
    screen->m_Callback.adaptor = &GetGameOptionsSelectChoice;
    // The presses are deliberately out of order, so an answer that follows position or history
    // instead of the button shows up in the list.
    PressButton(holder, cFeGameSelectTemplate::kOptionsInstances[1]);
    PressButton(holder, cFeGameSelectTemplate::kModeInstances[2]);
    PressButton(holder, cFeGameSelectTemplate::kOptionsInstances[0]);
    Press(holder, kPressBack);
    // A continue whose last button is none of the six.
    screen->m_LastButtonPressed = GENERICMENUITEM_IDENTIFIERS[0];
    Press(holder, kPressContinue);
    EXPECT_EQ(answers.got, (std::vector<s32>{GAMEOPTIONSSELECTCHOICE_ADVANCEDOPTIONS, GAMEOPTIONSSELECTCHOICE_GAMEMODE3,
                                             GAMEOPTIONSSELECTCHOICE_ORIGINALOPTIONS, GAMEOPTIONSSELECTCHOICE_BACK,
                                             GAMESOPTIONSELECTCHOICE_COUNT}));
}

TEST_F(GameSetupScreensTest, YesNoBoxAnswersYesNoAndBackOnTheMessageCard) {
    FlowToMessageBoxYesNo(holder, MakeCallback(&Answers::RecordBox, &answers), "$TooManyPlayersText", "$TooManyPlayersTitle",
                          true);
    ASSERT_NE(dynamic_cast<cFeMessageBoxYesNo*>(holder.m_Package), nullptr);
    EXPECT_EQ(BackCardFile(static_cast<cFeMessageBoxYesNo*>(holder.m_Package)), "BackCard_MessageBox.fng");
    // Recording an answer doesn't change the holder, so the same box can be answered three times
    // in a row.
    PressItem(holder, 0);
    PressItem(holder, 1);
    Press(holder, kPressBack);
    EXPECT_EQ(answers.got, (std::vector<s32>{MESSAGEBOXCHOICE_YES, MESSAGEBOXCHOICE_NO, MESSAGEBOXCHOICE_BACK}));
}

// The set-up flow's screens on the real UI manager, in the flow's own holder: the tutorial rule and
// its stream arriving before, during and after the loading screen, the third mode's player check and
// the lift, the party-length menu, the preset screen and the once-per-run language warning.
class GameSetupFlowTest : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        AddPackage(Keep("GameSelectTemplate"), GameSelect());
        // The preset screen has its own five buttons instead of the generic menu's, so its package
        // is built from their ids.
        Testing::ScreenPackageWriter preset = Testing::ScreenPackageWriter::Preset(
            "TesseltSetup", std::vector<u32>(std::begin(cFeGamePreset::kItemButtons), std::end(cFeGamePreset::kItemButtons)));
        // Adds an answer to the continue press, which the package passes on to its screen as a
        // continue message.
        preset.Reply(kPressContinue, FEMSG_Continue);
        AddPackage(Keep("TesseltSetup"), preset.Build());
        for (const char* name : {"TorrelIntro", "QuadrelIntro", "VimboIntro", "Instructions", "GameSettings"}) {
            AddPackage(Keep(name), Menu(name));
        }
        // These packages need no buttons: the headers only sit on another screen, and the loading
        // screen is left when the stream arrives.
        for (const char* name : {"QUADREL_Header", "Torrel_Header", "TutorialLoading"}) {
            AddPackage(Keep(name), Testing::FngWriter(name).Build());
        }
        // The movie player asks for the movie when told to play and finishes when told it stopped.
        Testing::FngWriter player("MoviePlayer");
        player.PackageResponse({cFeMoviePlayer::kPlayMovie, {{FERESP_MessageToGame, FEHash("PLAY"), "", 0}}});
        player.PackageResponse({cFeMoviePlayer::kMovieStopped, {{FERESP_MessageToGame, FEHash("Finished"), "", 0}}});
        AddPackage(cFeMoviePlayer::kPackage, player.Build());
        // Stands for whoever started the flow. Counting the runs lets a test tell a flow that was
        // backed out of from one that launched a game.
        done = Callback0<>([](void* c) { ++*static_cast<int*>(c); }, &finished);
        // The flag is a static member, so assigning a new GameSetupFlow doesn't clear it; it has
        // to be set by name here and in TearDown.
        GameSetupFlow::ms_TesseltWarningShown = false;
    }
    // The wall's default set shows the game's pod selected, and the players accept it on the overlay.
    static void ChoosePod(QuorvaneGame game) {
        // Puts the wall where a choice can be made: the set is filled, then made current, then a
        // pod is selected and the state set to selecting. GamePodContinue comes last because it
        // acts on that selection.
        gGamePod.m_GamePodSet.OnEnumerated({});
        gGamePod.m_CurrentSet = &gGamePod.m_GamePodSet;
        gGamePod.m_GamePodSet.SelectPod(game);
        gGamePod.m_State = GamePod::e_SELECTING;
        GamePod::GamePodContinue(&gGamePod);
    }
    void TearDown() override {
        // The flow's own holder is emptied first, while the globals its screen may use are still
        // in place.
        Holder().Clear();
        gQuorvaneProfileManager.Reset();
        gLift.mState = Lift::e_NONE;
        gLift.mChangePlayersOnly = false;
        gGameShowManager.SetActive(false);
        gSinglePlayerGamesManager.ResetForTests();
        // Launching a mode moves the shell's hub and starts the pod's hand-over: later fixtures expect both idle.
        gQuorvaneGames.m_DPR.m_State = DPR::e_NONE;
        gGamePod.m_State = GamePod::e_NONE;
        gGamePod.m_toPlayerSelectScreenOnQuit = false;
        gGamePod.ResetForTests();
        gQuorvaneGames.m_GameState = QuorvaneGames::eNONE;
        gQuorvaneGames.m_MovieState = QuorvaneGames::eMOVIE_IDLE;
        gQuorvaneGames.m_MovieCallback = Callback0<>();
        // The tutorial counts are saved per profile and decide whether a launch shows the tutorial
        // first, so every profile goes back to its defaults.
        for (s32 profile = 0; profile < ISaveData::kProfileCount; ++profile) {
            gTutorial_SaveData[profile].SetDefaults();
            gSettingsManager_SaveData[profile].SetDefaults();
        }
        ResetGameOptionsForTests();
        gGameSettingsFlow = GameSettingsFlow();
        gGameSetupFlow = GameSetupFlow();
        GameSetupFlow::ms_TesseltWarningShown = false;
        FrontEndTest::TearDown();
    }

    // `players` players on controllers 0.. and profile slots 10..; with `guest` the first is a guest.
    static void SignIn(u32 players, bool guest) {
        gQuorvaneProfileManager.Reset();
        for (u32 i = 0; i < players; ++i) {
            // A guest's slot comes from CreateGuestProfile, while the others use slots from 10 up.
            // Only the first player can be a guest here.
            gQuorvaneProfileManager.AddPlayer(guest && i == 0 ? gQuorvaneProfileManager.CreateGuestProfile(u"Guest", 0) : 10 + i);
            gQuorvaneProfileManager.AssignPlayerToController(i, i);
        }
    }
    // Plays the part of the stream system reporting that the tutorial is in. The flow is passed as
    // the context, just as the registered callback would receive it.
    static void Loaded() { GameSetupFlow::OnTutorialStreamLoaded(&gGameSetupFlow, "Torrel/Tutorial", 0); }
    // The mascot's chatter fader was last moved to silence (true) or back (false).
    static bool MascotMuted() {
        // Only the last fader move is known, so the hash is checked as well; otherwise a move of
        // some other fader could be read as the mascot's.
        const audio::helper::FaderMove& move = audio::helper::LastFaderMove();
        EXPECT_EQ(move.mHash, audio::helper::MakeHash("krp-pfade"));
        return move.mLevel == 0.0f;
    }
    // The shell holds the game and its global options; the game is taken down again.
    static void LaunchedGameIs(QuorvaneGame game) {
        // The test takes over the game the shell launched. After the checks it is shut down and
        // deleted, and both pointers are cleared, so the next launch in the same test doesn't meet
        // a dead game.
        QuorvaneGameBase* launched = gQuorvaneGames.m_ActiveGame;
        ASSERT_NE(launched, nullptr);
        EXPECT_EQ(launched->GetQuorvaneGame(), game);
        EXPECT_EQ(gQuorvaneGames.m_ActiveGameOptions, GameMapping::GetGameOptions(game));
        EXPECT_FALSE(gQuorvaneGames.m_ActiveGameOptions->online);
        launched->DeInit();
        delete launched;
        gQuorvaneGames.m_ActiveGame = nullptr;
        gQuorvaneGames.m_ActiveGameOptions = nullptr;
    }

    GameSetupFlow& flow = gGameSetupFlow;
    int finished = 0;
    Callback0<> done;
};

TEST_F(GameSetupFlowTest, AGuestSeesTheTutorialBeforeEveryLaunchAndAWatchedProfileDoesNot) {
    for (const bool guest : {true, false}) {
        // A new flow for each pass drops the load callback of the pass before, which the check on
        // m_TutorialLoadCallback would otherwise find.
        gGameSetupFlow = GameSetupFlow();
        SignIn(1, guest);
        if (!guest) {
            TutorialSaveData_Watched(0, eTORREL);
        }
        flow.Begin(eTORREL, done);
        ASSERT_NE(Shown<cFeGameSelectTemplate>(), nullptr);
        EXPECT_EQ(FileOf(Shown<cFeGameSelectTemplate>()->m_Header.GetFEPackage()), "Torrel_Header.fng");
        // The tutorial is streamed only when it is going to be shown, so for the watched profile
        // no callback is registered.
        EXPECT_EQ(flow.m_TutorialLoadCallback.object != nullptr, guest);
        // Runs in both passes. For the watched profile no tutorial is due, and the stream being in
        // must not make one appear.
        Loaded();
        PressButton(Holder(), cFeGameSelectTemplate::kModeInstances[0]);  // the original rules
        if (guest) {
            ASSERT_NE(Shown<cFeGameTutorial>(), nullptr) << "the stream was in: straight to the tutorial";
            EXPECT_EQ(FileOf(Holder().m_Package->GetPackage()), "TorrelIntro.fng");
            EXPECT_TRUE(gAudioInterface.IsRegistered("tut_card_deal")) << "the tutorial's sounds";
            Press(Holder(), kPressBack);  // leaving the tutorial continues
            // Leaving the tutorial is what counts as having watched it, even when it was left with
            // back.
            EXPECT_EQ(TutorialSaveData_WatchedCount(0, eTORREL), 1u);
        }
        EXPECT_EQ(Holder().m_Package, nullptr) << "launched: the flow leaves no screen";
        EXPECT_EQ(gTorrelOptionsOriginal.preset, 0u);
        EXPECT_TRUE(gSettingsManager.HasPlayedGame());
        // A launch isn't the end of the set-up for the caller: the completion runs on backing out,
        // not here.
        EXPECT_EQ(finished, 0);
        EXPECT_FALSE(MascotMuted()) << "muted from Begin until the flow left its screens";
        LaunchedGameIs(eTORREL);
    }
}

// Choosing a game's pod closes the hub's screen and begins that game's set-up with the wall handed over;
// backing out of the mode select asks for a save and the wall takes choices again.
TEST_F(GameSetupFlowTest, AChosenPodBeginsItsGamesSetUpAndBackingOutReturnsToTheWall) {
    SignIn(1, false);
    // With the tutorial already watched, accepting the rules further down leads straight to the
    // launch.
    TutorialSaveData_Watched(0, eTORREL);
    // Any screen will do as the hub's; what matters is that the holder isn't empty when the pod is
    // accepted.
    Holder().SetPackage(PackageIdentifier<cFeGenericMenu>("MenuTemplate.fng"));
    ChoosePod(eTORREL);
    EXPECT_EQ(gGamePod.m_State, GamePod::e_OPTIONS);
    ASSERT_NE(Shown<cFeGameSelectTemplate>(), nullptr) << "the hub's screen made way";
    EXPECT_EQ(flow.m_MenuState, eTORREL);
    // Taken just before backing out, so the check below counts only the request that backing out
    // makes.
    const u32 saves = gGamePod.m_SaveRequests;
    // The choice is reported on the screen's callback directly, without a press through the
    // package.
    Shown<cFeGameSelectTemplate>()->m_Callback.Report(GAMEOPTIONSSELECTCHOICE_BACK);
    EXPECT_NE(Shown<cFeGamePod>(), nullptr) << "the wall's overlay again";
    EXPECT_EQ(gGamePod.m_State, GamePod::e_SELECTING);
    EXPECT_EQ(gGamePod.m_SaveRequests, saves + 1);
    EXPECT_EQ(finished, 0) << "the pod's result, not the fixture's";

    // Accepting the rules launches the game.
    ChoosePod(eTORREL);
    PressButton(Holder(), cFeGameSelectTemplate::kModeInstances[0]);
    LaunchedGameIs(eTORREL);
}

// The stream callback moves the flow on only while the loading screen it put up is still shown.
TEST_F(GameSetupFlowTest, TheTutorialStreamArrivingDuringOrAfterTheLoadingScreen) {
    SignIn(1, true);
    // The stream starts with Begin and the mode is chosen before it is in, so the flow has to wait
    // on the loading screen. It remembers that screen in m_TutorialLoadingScreen to recognise it
    // when the callback comes.
    flow.Begin(eTORREL, done);
    EXPECT_TRUE(MascotMuted());
    PressButton(Holder(), cFeGameSelectTemplate::kModeInstances[0]);
    ASSERT_NE(Shown<cFeGameTutorialLoading>(), nullptr) << "the stream is not in yet";
    EXPECT_EQ(flow.m_TutorialLoadingScreen, Holder().m_Package);
    Loaded();
    ASSERT_NE(Shown<cFeGameTutorial>(), nullptr) << "during: the tutorial replaces the loading screen";
    EXPECT_EQ(flow.m_TutorialLoadingScreen, nullptr);

    // The first stream's completion must not count for this Begin; if it did, the loading screen
    // would be skipped and the next check would fail.
    flow.Begin(eTORREL, done);
    PressButton(Holder(), cFeGameSelectTemplate::kModeInstances[0]);
    ASSERT_NE(Shown<cFeGameTutorialLoading>(), nullptr);
    // The players leave the loading screen (another screen takes the holder) before the stream is in.
    Holder().SetPackage(PackageIdentifier<cFeGenericMenu>("MenuTemplate.fng"));
    // Kept to show that the late callback leaves this very screen in place and doesn't open a
    // tutorial over it.
    cFeBase* other = Holder().m_Package;
    Loaded();
    EXPECT_TRUE(flow.m_bTutorialStreamLoadComplete);
    EXPECT_EQ(Holder().m_Package, other) << "after: the late callback only sets the flag";

    // Before: the stream is in by the time the mode is chosen. The reaction-toy game's tutorial has its
    // own music.
    flow.Begin(eVIMBO, done);
    // Called by hand with this game's path, since the helper Loaded names the other game's stream.
    GameSetupFlow::OnTutorialStreamLoaded(&flow, "Vimbo/Tutorial", 0);
    PressButton(Holder(), cFeGameSelectTemplate::kModeInstances[0]);
    ASSERT_NE(Shown<cFeGameTutorial>(), nullptr);
    EXPECT_EQ(FileOf(Holder().m_Package->GetPackage()), "VimboIntro.fng");
    // Checks both halves of the music: the player is playing an event, and the custom entry it
    // plays from points at this game's tutorial music.
    EXPECT_EQ(QuorvaneMusic::cQuorvaneMusicPlayer::Instance()->m_PlayState, QuorvaneMusic::ePlayState_PlayingEvent);
    EXPECT_EQ(gAudioInterface.GetMusicDefinition(QuorvaneAudio::CUSTOM_MUSIC).event, audio::helper::MakeHash("vimbo_tutorial_music"));
}

TEST_F(GameSetupFlowTest, TheThirdModeChecksThePlayersAndFilesItsSettingsWithTheOtherModes) {
    // The third mode seats two, so three and four players both have to be stopped, before anything
    // is filed or launched.
    for (const u32 players : {3u, 4u}) {
        SignIn(players, false);
        flow.Begin(eQUADREL, done);
        PressButton(Holder(), cFeGameSelectTemplate::kModeInstances[2]);  // the third mode
        ASSERT_NE(Shown<cFeMessageBoxYesNo>(), nullptr);
        EXPECT_EQ(BackCardFile(Shown<cFeMessageBoxYesNo>()), "BackCard_MessageBox.fng") << "the too-many-players question";
        // Item 1 is no. The flow goes back to the mode select and doesn't end, so the players can
        // choose another mode.
        PressItem(Holder(), 1);  // no
        EXPECT_NE(Shown<cFeGameSelectTemplate>(), nullptr) << "back to the mode select";
    }
    // Yes: back to the lift to change who plays.
    PressButton(Holder(), cFeGameSelectTemplate::kModeInstances[2]);
    // The last pass left four players on the mode select, so the question comes up again without a
    // new Begin. Item 0 is yes.
    PressItem(Holder(), 0);
    EXPECT_EQ(Holder().m_Package, nullptr);
    EXPECT_EQ(gLift.mState, Lift::e_START_GAME_SIGN_IN) << "entered not from boot";
    // The lift is told that only the players are to change, which separates this visit from an
    // ordinary one.
    EXPECT_TRUE(gLift.mChangePlayersOnly);
    EXPECT_EQ(gQuorvaneGames.m_GameState, QuorvaneGames::eLIFT);
    EXPECT_EQ(gQuorvaneGames.m_PendingTheme, -1);
    EXPECT_FALSE(MascotMuted());

    // Two players fit the third mode and the tutorial is already watched, so the press leads to
    // the launch with neither a question nor a tutorial in between.
    SignIn(2, false);
    TutorialSaveData_Watched(0, eQUADREL);
    // A marker in the original record, which the third mode has no business changing.
    gQuadrelOptionsOriginal.optionRoundOriginal = 2;
    flow.Begin(eQUADREL, done);
    PressButton(Holder(), cFeGameSelectTemplate::kModeInstances[2]);
    LaunchedGameIs(eQUADREL);
    EXPECT_EQ(gQuadrelOptionsRemix.gameMode, 1u);
    EXPECT_EQ(gQuadrelOptionsRemix.preset, 2u);
    // The live record, which the launched game gets as its options, has to agree with the remix
    // record it was filed from.
    EXPECT_EQ(gQuadrelOptions.gameMode, 1u);
    EXPECT_EQ(gQuadrelOptionsOriginal.optionRoundOriginal, 2u) << "the original record is not touched";
    // The settings flow knows one group for everything but the original rules, so the third mode
    // counts as advanced here.
    EXPECT_EQ(gGameSettingsFlow.m_GameMode, EGAMEMODECHOICE_ADVANCED);
}

TEST_F(GameSetupFlowTest, ThePartyLengthMenu) {
    SignIn(2, false);
    flow.Begin(eGAMESHOW, done);
    ASSERT_NE(Shown<cFePartyHowLong>(), nullptr);
    // Backing out is the one way out of this menu that runs the completion; the count of 1 has to
    // last to the end of the test, through both launches.
    Press(Holder(), kPressBack);
    EXPECT_EQ(finished, 1) << "backing out runs the completion once";
    EXPECT_EQ(Holder().m_Package, nullptr) << "and leaves no screen";

    flow.Begin(eGAMESHOW, done);
    // The items run from short to long, so the third entry, index 2, is the long party. With two
    // players it goes to the game show manager.
    PressItem(Holder(), 2);  // long
    EXPECT_TRUE(gGameShowManager.IsActive());
    EXPECT_EQ(gGameShowManager.mOptions.mGameShowLength, eGameShowLength_Long);
    EXPECT_EQ(Holder().m_Package, nullptr);

    // Switched off first, so that finding it inactive at the end proves the lone player's choice
    // never started it.
    gGameShowManager.SetActive(false);
    SignIn(1, false);
    // The manager needs its states set up before the flow can move it into one.
    gSinglePlayerGamesManager.Init();
    flow.Begin(eGAMESHOW, done);
    PressItem(Holder(), 0);  // short, alone: the high-score mode
    // The current state is a pointer to one of the manager's own state members, so comparing
    // addresses tells which one is active.
    EXPECT_EQ(gSinglePlayerGamesManager.mpCurState, &gSinglePlayerGamesManager.mWaitingForGameShowToLoadState);
    EXPECT_EQ(gSinglePlayerGamesManager.mOptions.mGameShowLength, eGameShowLength_Short);
    EXPECT_FALSE(gGameShowManager.IsActive());
    EXPECT_EQ(finished, 1);
}

TEST_F(GameSetupFlowTest, TheLanguageWarningShowsOncePerRun) {
    Morwel::Modules::Locale locale;
    // The language is set before Begin, which looks at it when it decides whether to show the
    // warning.
    Morwel::Modules::Locale::Language().Set("EN-GB");
    flow.Begin(eTESSELT, done);
    ASSERT_NE(Shown<cFeMessageBoxOneOption>(), nullptr);
    EXPECT_EQ(BackCardFile(Shown<cFeMessageBoxOneOption>()), "BackCard_MessageBox.fng");
    // The box has one option, and back counts as an answer too: the flow goes on to the preset
    // screen and isn't cancelled.
    Press(Holder(), kPressBack);
    ASSERT_NE(Shown<cFeGamePreset>(), nullptr) << "whatever the answer, the preset screen";
    EXPECT_EQ(FileOf(Holder().m_Package->GetPackage()), "TesseltSetup.fng");
    // Begin is run twice more because the flag must hold for the whole run, not just for the next
    // call.
    for (int again = 0; again < 2; ++again) {
        flow.Begin(eTESSELT, done);
        EXPECT_NE(Shown<cFeGamePreset>(), nullptr) << "not twice in a run";
    }
    // The custom preset keeps the screen up; back leaves.
    PressButton(Holder(), cFeGamePreset::kItemButtons[3]);
    // Custom is only a mark on the flow; nothing is launched and the completion hasn't run, so the
    // single run counted below comes from back.
    EXPECT_TRUE(flow.m_CustomGame);
    EXPECT_EQ(flow.m_PresetSelected, PRESETGAMETYPE_CUSTOM);
    EXPECT_NE(Shown<cFeGamePreset>(), nullptr);
    Press(Holder(), kPressBack);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(Holder().m_Package, nullptr);
}

TEST_F(GameSetupFlowTest, InstructionsReturnToTheScreenTheyCameFrom) {
    // Two players are signed in because instructions belong to the menu and not to a launch; the
    // same menu must be there to return to.
    SignIn(2, false);
    flow.Begin(eGAMESHOW, done);
    PressItem(Holder(), 3);  // instructions: the game show's tutorial movie
    ASSERT_NE(Shown<cFeMoviePlayer>(), nullptr);
    EXPECT_EQ(gQuorvaneGames.m_MovieState, QuorvaneGames::eMOVIE_REQUESTED) << "the tutorial movie";
    // The pause is counted, so it has to be taken once when the movie starts and given back once
    // when it ends; the 0 below checks the second half.
    EXPECT_EQ(gAudioInterface.GetSFXPauseCount(), 1u) << "sound effects paused while the movie plays";
    // The shell isn't running here, so the test calls the stored callback itself, as the end of
    // the movie would.
    gQuorvaneGames.m_MovieCallback();  // the shell's movie ends
    EXPECT_NE(Shown<cFePartyHowLong>(), nullptr) << "back to the party-length menu";
    EXPECT_EQ(gAudioInterface.GetSFXPauseCount(), 0u);

    // Set beforehand so that Begin goes straight to the preset screen, whatever the language, and
    // the button below has a screen to press on.
    GameSetupFlow::ms_TesseltWarningShown = true;
    flow.Begin(eTESSELT, done);
    PressButton(Holder(), cFeGamePreset::kItemButtons[4]);  // instructions: the written rules
    ASSERT_NE(Shown<cFeRulesDisplay>(), nullptr);
    EXPECT_EQ(Shown<cFeRulesDisplay>()->m_numPages, 0u) << "the earlier editions have no written rules";
    // With no pages to turn, the first continue has to leave the rules; otherwise the players
    // would be stuck on an empty screen.
    Press(Holder(), kPressContinue);
    EXPECT_NE(Shown<cFeGamePreset>(), nullptr) << "the game's own set-up again";
}

TEST_F(GameSetupFlowTest, NoWarningInUsEnglish) {
    Morwel::Modules::Locale locale;
    // This language shows no box, yet the flag is set all the same. A change to another language
    // later in the run therefore brings up no warning either.
    Morwel::Modules::Locale::Language().Set("EN-US");
    flow.Begin(eTESSELT, done);
    EXPECT_NE(Shown<cFeGamePreset>(), nullptr);
    EXPECT_TRUE(GameSetupFlow::ms_TesseltWarningShown) << "the first call uses up the warning";
}

}  // namespace
