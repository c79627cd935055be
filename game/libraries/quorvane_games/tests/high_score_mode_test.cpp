// The high-score mode: its target file read through the CSV reader, the ten mini-games of a run, the
// launch answers, scoring and banking with the rewards they report, the quit and pause keys by state,
// and whole runs through a stand-in shell that plays each mini-game and reports a score.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "DPR/AchievementManager.h"
#include "DPR/DPR.h"
#include "DPR/GamePod.h"
#include "DPR/GameShowManager.h"
#include "DPR/SinglePlayerGamesManager.h"
#include "DPR/StatsManager.h"
#include "Frontend/Flows/InGameFlow.h"
#include "Frontend/quorvane_screen_implementation/UnlockReward/UnlockRewardFlow.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/quorvane_screen_implementation/Highscores/HighscoresSave.h"
#include "Krumple/KRPCustomiseManager.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGameBase.h"
#include "QuorvaneGames.h"
#include "QuorvanePlayer.h"
#include "audio/AudioHelper.h"
#include "framework/toolkits/time/Clocks.h"
#include "input/InputManager.h"
#include "modules/FrontEnd/CSVReader.h"
#include "random_number_manager/RandomNumberManager.h"
#include "reward_fixture.h"
#include "testing/csv_writer.h"
#include "ui_manager_fixture.h"
#include "audio_pool_reset.h"

namespace {

using Manager = SinglePlayerGamesManager;
using Bytes = std::vector<std::uint8_t>;
using Id = AchievementManager::eAchievementId;

// The index of the seated player's save data. Tests that wipe achievements between steps use the
// same index, so it has to match the profile given to AddPlayer.
constexpr s32 kProfile = 3;

// A game with no states of its own. The tests move gQuorvaneGames.m_GameState by hand and set
// mScore to what the round should report. Seats other than 0 answer -1, as does seat 0 once a test
// sets mScore to -1.
class ScoringGame : public QuorvaneGameBase {
public:
    QuorvaneGame GetQuorvaneGame() const override { return eQUADREL; }
    TutorialFlowFunc GetTutorial() const override { return &NullFlowFunc; }
    void PostLoadInit() override {}
    const char* GetGameName() const override { return "Scoring"; }
    BaseState* GetStateIntro() override { return nullptr; }
    BaseState* GetStateGamePlay() override { return nullptr; }
    BaseState* GetStateOutro() override { return nullptr; }
    s32 GetScore(s32 seat) override { return seat == 0 ? mScore : -1; }
    s32 mScore = 0;
};

// Puts the globals these tests touch back to their starting values. The fixtures call it both
// before and after each test, because the managers outlive a test and a leftover player, state or
// saved achievement would change the next result. Morwel::Clocks::m_Clocks is not among them, so a
// test that sets it must restore it.
void ResetAll() {
    gSinglePlayerGamesManager.ResetForTests();
    for (s32 profile = 0; profile < ISaveData::kProfileCount; ++profile) {
        gAchievementManager_SaveData[profile].SetDefaults();
        gStatsManager_SaveData[profile].SetDefaults();
    }
    gAchievementManager = AchievementManager();
    gQuorvaneProfileManager.Reset();
    ISaveData::mMainPlayer_ProfileIndex = ISaveData::kFirstGuestProfile;
    gQuorvanePlayerManager.InitPlayers();
    gGameShowManager.SetActive(false);
    gQuorvaneGames.m_ActiveGame = nullptr;
    gQuorvaneGames.m_GameState = QuorvaneGames::eNONE;
    gHighscoresSave.SetDefaults();
    gGamePod.ResetForTests();
    InputManager::ResetForTests();
    gInGameFlow.End();
    FE::gUnlockRewardFlow = FE::UnlockRewardFlow();
    Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime(0);
}

// One player on profile 3 (not a guest), achievements on.
void SeatOnePlayer() {
    gQuorvaneProfileManager.AddPlayer(kProfile);
    gAchievementManager.Init();
}

// Sections for every game, each with the same first row of targets 10, 20, ... 100.
Bytes TenStepTargets() {
    Testing::CsvWriter csv;
    for (const char* game : {"Quadrel", "Torrel", "Surjo", "Vimbo", "Glimsy"}) {
        // The space after "Multiplier," matters: the reader drops the first character of a row's
        // first value, so without it the first target would read 0 instead of 10. The empty line
        // closes the section, so that the next game's header is taken as a header.
        csv.Line(std::string(game) + " targets,,,").Line("Multiplier, 10,20,30,40,50,60,70,80,90,100").Line("");
    }
    return csv.Build();
}

// Lists the achievements flagged for the seat in rising id order, so tests can compare the result
// with an exact list whatever order the events came in.
std::vector<std::pair<s32, s32>> Pending(s32 seat) {
    std::vector<std::pair<s32, s32>> pending;
    for (s32 id = 0; id < AchievementManager::kAchievements; ++id) {
        if (gAchievementManager.m_UnlockedAchievement[seat][id]) {
            pending.emplace_back(seat, id);
        }
    }
    return pending;
}

std::vector<s32> PendingIds() {
    std::vector<s32> ids;
    for (const auto& [seat, id] : Pending(0)) {
        ids.push_back(id);
    }
    return ids;
}

class HighScoreModeFileTest : public ::testing::Test {
protected:
    void SetUp() override { ResetAll(); }
    void TearDown() override { ResetAll(); }
    // Loads the file as the disc does, then lets the mode read it at Init.
    void Load(const Bytes& file) {
        // The file is copied into a member because the reader is handed a bare pointer, and the
        // bytes must outlive this call.
        bytes = file;
        reader.AssetLoad(bytes.data(), static_cast<u32>(bytes.size()), "hsm\\data\\singlePlayerScoreGrid.csv");
        gSinglePlayerGamesManager.Init();
    }
    // Takes the column first because most checks vary it and stay in row 0; GetSuccessScore wants
    // the row before the column.
    s32 Target(QuorvaneGame game, s32 column, s32 row = 0) { return gSinglePlayerGamesManager.GetSuccessScore(game, row, column); }

    Morwel::CSVReader reader;
    Bytes bytes;
};

// Each case builds a small file, loads it into a fresh reader and compares one row of ten targets.
// The cases pin down the reader's odd habits as well as the plain path, so a tidier parser would
// fail here.
TEST_F(HighScoreModeFileTest, TargetsAreReadAsTheFileGivesThem) {
    struct Case {
        const char* what;
        Testing::CsvWriter file;
        bool lastLineEnd;
        QuorvaneGame game;
        s32 row;
        std::vector<s32> targets;  // columns 0 to 9
    };
    std::vector<Case> cases;
    cases.push_back({"a space after the comma: 100 to 1000",
                     Testing::CsvWriter().Line("Quadrel").Line("Targets, 100,200,300,400,500,600,700,800,900,1000"),
                     true, eQUADREL, 0, {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}});
    // The character after the first comma is skipped whatever it is. In the case above it is a
    // space and 100 survives; here it is the 1, and the remaining "00" reads as 0. Later values
    // keep their first digit.
    cases.push_back({"no space: the first value loses its first digit",
                     Testing::CsvWriter().Line("Torrel").Line("A,100,200,300,400,500,600,700,800,900,1000"), true, eTORREL, 0,
                     {0, 200, 300, 400, 500, 600, 700, 800, 900, 1000}});
    // The first value loses its 1 as above. After it, a minus sign and a leading space are
    // accepted, and "x", which holds no number, reads as 0 without shifting the values behind it.
    cases.push_back({"1234 reads 234", Testing::CsvWriter().Line("Surjo").Line("A,1234,-5, 7,x,9,10,11,12,13,14"), true, eSURJO, 0,
                     {234, -5, 7, 0, 9, 10, 11, 12, 13, 14}});
    cases.push_back({"the name anywhere in the header opens the section",
                     Testing::CsvWriter().Line("; the Vimbo section, version 2").Line("R, 1,2,3,4,5,6,7,8,9,10"), true, eVIMBO, 0,
                     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}});
    cases.push_back({"a second section replaces the first",
                     Testing::CsvWriter().Line("Glimsy").Line("R, 1,1,1,1,1,1,1,1,1,1").Line("").Line("Glimsy again").Line("R, 2,2,2,2,2,2,2,2,2,2"),
                     true, eGLIMSY, 0, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2}});
    // Rows count from 0 within the section: "R" is row 0, the swallowed "Torrel,x" is row 1 and
    // "S" is row 2, which is why this case asks for row 2.
    cases.push_back({"without an empty line the next header joins the section: a header with a comma is a row",
                     Testing::CsvWriter().Line("Quadrel").Line("R, 1,2,3,4,5,6,7,8,9,10").Line("Torrel,x").Line("S, 5,5,5,5,5,5,5,5,5,5"),
                     true, eQUADREL, 2, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5}});
    // "Torrel" has no comma, so inside Quadrel's section it is skipped as a note and opens
    // nothing. The row of fives goes to Quadrel, and Torrel's targets stay 0.
    cases.push_back({"without an empty line: the header joined the section, so its game has none",
                     Testing::CsvWriter().Line("Quadrel").Line("R, 1,2,3,4,5,6,7,8,9,10").Line("Torrel").Line("S, 5,5,5,5,5,5,5,5,5,5"),
                     true, eTORREL, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
    cases.push_back({"a line without a comma is skipped inside a section",
                     Testing::CsvWriter().Line("Surjo").Line("note").Line("R, 4,4,4,4,4,4,4,4,4,4"), true, eSURJO, 0,
                     {4, 4, 4, 4, 4, 4, 4, 4, 4, 4}});
    cases.push_back({"a short row: the rest stay 0", Testing::CsvWriter().Line("Vimbo").Line("R, 7,8"), true, eVIMBO, 0,
                     {7, 8, 0, 0, 0, 0, 0, 0, 0, 0}});
    cases.push_back({"a row ending at its comma", Testing::CsvWriter().Line("Vimbo").Line("R,"), true, eVIMBO, 0,
                     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
    cases.push_back({"a last line without its line end is not read",
                     Testing::CsvWriter().Line("Glimsy").Line("R, 3,3,3,3,3,3,3,3,3,3"), false, eGLIMSY, 0,
                     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
    // The lowest 32-bit value is written as -2147483647 - 1 because 2147483648 does not fit in an
    // int, so its negation would not be an int constant.
    cases.push_back({"values beyond 32 bits are held at the limits",
                     Testing::CsvWriter().Line("Torrel").Line("R, 99999999999,-99999999999"), true, eTORREL, 0,
                     {2147483647, -2147483647 - 1, 0, 0, 0, 0, 0, 0, 0, 0}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Called by hand to run ResetAll between cases; otherwise targets read for one case could
        // still be there for the next. Both reader and file bytes live until the end of the loop
        // body, past the last Target call.
        TearDown();
        Morwel::CSVReader fresh;
        const Bytes file = c.file.Build(c.lastLineEnd);
        fresh.AssetLoad(const_cast<std::uint8_t*>(file.data()), static_cast<u32>(file.size()), "a\\singlePlayerScoreGrid.csv");
        gSinglePlayerGamesManager.Init();
        std::vector<s32> targets;
        for (s32 column = 0; column < 10; ++column) {
            targets.push_back(Target(c.game, column, c.row));
        }
        EXPECT_EQ(targets, c.targets);
    }
}

TEST_F(HighScoreModeFileTest, AMissingFileOrRowTargetsZeroAndIsTracedOncePerGame) {
    Morwel::PlatformTraceCapture trace;
    gSinglePlayerGamesManager.Init();
    EXPECT_TRUE(trace.Contains("\"singlePlayerScoreGrid.csv\" is not loaded")) << trace.Text();
    trace.Clear();
    EXPECT_EQ(Target(eQUADREL, 0), 0);
    EXPECT_EQ(Target(eQUADREL, 9), 0);
    EXPECT_EQ(Target(eTORREL, 3), 0);
    // Three lookups give two lines: Quadrel is asked for twice but traced once, and Torrel once.
    // Init's own message was cleared above, so it is not in the count.
    EXPECT_EQ(trace.Lines().size(), 2u) << trace.Text();
    // Columns outside 0 to 9 answer 0 as well. They add no line here because Quadrel has already
    // had its one trace.
    EXPECT_EQ(Target(eQUADREL, 10), 0);
    EXPECT_EQ(Target(eQUADREL, -1), 0);
    EXPECT_EQ(trace.Lines().size(), 2u) << "once per game";
}

// Spot checks at the places where the list passes from game to game. mID is a number within one
// game and can recur in another, while mIndex is the entry's position in the whole list and is
// unique.
TEST_F(HighScoreModeFileTest, TheRegistryHoldsTwentyFiveMiniGamesWithTheirLabels) {
    Load(TenStepTargets());
    const auto& registry = gSinglePlayerGamesManager.mMiniGameDataList;
    ASSERT_EQ(registry.size(), 25u);
    EXPECT_EQ(registry[0].mBaseGame, eSURJO);
    EXPECT_EQ(registry[0].mID, 1);
    EXPECT_STREQ(registry[0].mStringID.value, "$SurjoSinglePlayerSpeedSurgeryTitle");
    EXPECT_STREQ(registry[0].mDescriptionText.value, "$SurjoSinglePlayerSpeedSurgeryDescription");
    EXPECT_STREQ(registry[0].mInstructionsText.value, "$SurjoSinglePlayerSpeedSurgeryControls");
    EXPECT_EQ(registry[11].mBaseGame, eQUADREL);
    EXPECT_EQ(registry[11].mID, 9);
    EXPECT_STREQ(registry[18].mInstructionsText.value, "$VimboSinglePlayerCheckpointChallengeControls");
    EXPECT_STREQ(registry[19].mInstructionsText.value, "$VimboSinglePlayerColoursMemoryMatchControls");
    EXPECT_EQ(registry[24].mBaseGame, eTORREL);
    EXPECT_EQ(registry[24].mID, 7);
    for (std::size_t i = 0; i < registry.size(); ++i) {
        EXPECT_EQ(registry[i].mIndex, static_cast<s32>(i));
    }
    EXPECT_EQ(Target(eSURJO, 9), 100);
}

// The mode on top of a working UI manager, with one seated player, a full target file and a
// camera. It stops short of Launch, so tests can set states and scores by hand or start a run
// themselves.
class HighScoreModeTest : public UiManagerTest {
protected:
    void SetUp() override {
        UiManagerTest::SetUp();
        ResetAll();
        QuorvaneAudioTest::ResetAudioPool();  // no snapshot held by an earlier test on another clock
        SeatOnePlayer();
        bytes = TenStepTargets();
        reader.AssetLoad(bytes.data(), static_cast<u32>(bytes.size()), "hsm\\singlePlayerScoreGrid.csv");
        mgr.Init();
        mgr.m_Camera = &camera;
    }
    void TearDown() override {
        // Taken down in the reverse of SetUp: the screen layers first, then the mode, then the
        // globals, and last the UI manager underneath them.
        GetCurrentGUIScreen()->Clear();
        mgr.Deinit();
        ResetAll();
        UiManagerTest::TearDown();
    }
    static GameShowStats& Stats() { return *gStatsManager.GetGameShowStats(0); }
    template <typename T>
    static T* Layer() {
        // Gives null when the current layer is of another type, so a null check on the result also
        // tests which screen is showing.
        return dynamic_cast<T*>(GetCurrentGUIScreen()->m_Package);
    }

    Manager& mgr = gSinglePlayerGamesManager;
    RandomNumberManager random;
    Morwel::CSVReader reader;
    Bytes bytes;
    QuorvaneRailCamera camera;
};

// Launch answers 0 when the run starts, 1 when two players are seated, and 2 when the mode is not
// initialised or already has a run under way.
TEST_F(HighScoreModeTest, LaunchAnswersByRunAndPlayersAndPreparesTheOptions) {
    Manager fresh;
    EXPECT_EQ(fresh.Launch(Manager::DEFAULT_SINGLE_PLAYER_GAME_OPTIONS), 2) << "not initialised";

    gQuorvaneProfileManager.AddPlayer(5);
    GameShowOptions options;
    options.mGameShowLength = eGameShowLength_Long;
    options.mbUsePresetRandomSeed = true;
    options.mPresetRandomSeed = 4242;
    EXPECT_EQ(mgr.Launch(options), 1) << "two players";
    EXPECT_EQ(mgr.mOptions.mGameShowLength, eGameShowLength_Long) << "the options are copied first";
    EXPECT_EQ(mgr.mpCurState, &mgr.mWaitingToStartState);

    // Back to one player, so the same options are now accepted. The controller is set to 2 to make
    // the player type checkable: 4 + 2 = 6.
    gQuorvaneProfileManager.RemovePlayer(1);
    gQuorvaneProfileManager.m_Player[0].controller = 2;
    EXPECT_EQ(mgr.Launch(options), 0);
    EXPECT_EQ(random.m_CriticalRand.GetSeed(), 4242);
    EXPECT_EQ(mgr.mOptions.numLocalPlayers, 1u);
    EXPECT_EQ(mgr.mOptions.numAiPlayers, 0u);
    EXPECT_EQ(mgr.mOptions.numNetworkPlayers, 0u);
    EXPECT_EQ(mgr.mOptions.playerTypes[0], 6u) << "4 + the controller";
    EXPECT_TRUE(mgr.mOptions.mbEachPlayerHasOwnController);
    EXPECT_EQ(mgr.mpCurState, &mgr.mWaitingForGameShowToLoadState);
    EXPECT_EQ(gGamePod.m_State, GamePod::e_LEAVING_TO_1PGAMES);
    // Launching just leaves the mode waiting for the game pod to let go; it counts as active after
    // Activate, which this test does not call.
    EXPECT_FALSE(mgr.IsActive());
    EXPECT_EQ(mgr.Launch(options), 2) << "a run is under way";

    mgr.ResetForTests();
    mgr.Init();
    // cTime counts thirds of a millisecond, so 3002 is 1000 and two thirds, and the seed shows
    // that the rest is cut off and not rounded. The default options carry no preset seed, which is
    // why the clock is used at all.
    Morwel::Clocks::m_Clocks[0] = cTime(3 * 1000 + 2);  // 1000.67 ms
    EXPECT_EQ(mgr.Launch(Manager::DEFAULT_SINGLE_PLAYER_GAME_OPTIONS), 0);
    EXPECT_EQ(random.m_CriticalRand.GetSeed(), 1000) << "the first clock in milliseconds, truncated";
    // ResetAll does not touch this clock, so it is put back here.
    Morwel::Clocks::m_Clocks[0] = cTime(0);
}

// With five games and 25 entries, the caps worked out in the next test come to (5 + 9) / 5 = 2
// slots for each game and 10 / 25 + 1 = 1 for each entry. Five games at 2 make exactly the ten
// slots, so every game must reach its cap in each draw.
TEST_F(HighScoreModeTest, EveryRunHoldsTwoMiniGamesOfEachGameAndNoRepeats) {
    for (s32 seed = 1; seed <= 300; ++seed) {
        random.SetCriticalSeed(seed * 7919);
        mgr.GenerateMiniGamesToPlay();
        std::map<QuorvaneGame, int> perGame;
        // Keyed by game and mID together, because the same mID can belong to two games.
        std::set<std::pair<QuorvaneGame, s32>> seen;
        for (const Manager::MiniGameData& game : mgr.mGamesToPlay) {
            ++perGame[game.mBaseGame];
            EXPECT_TRUE(seen.insert({game.mBaseGame, game.mID}).second) << "seed " << seed;
        }
        ASSERT_EQ(perGame.size(), 5u) << "seed " << seed;
        for (const auto& [game, count] : perGame) {
            EXPECT_EQ(count, 2) << "game " << game << " seed " << seed;
        }
    }
}

// Three games, eleven entries: each game may fill at most (3 + 9) / 3 = 4 slots and each entry
// 10 / 11 + 1 = 1, so at most 1 + 1 + 4 = 6 slots can be drawn. The draw gives up and the rest are the
// registry's entries in order.
TEST_F(HighScoreModeTest, ARegistryTheCapsCannotFillEndsWithEntriesInOrder) {
    mgr.mMiniGameDataList.clear();
    mgr.RegisterMiniGame(eQUADREL, 1, "", "", "");
    mgr.RegisterMiniGame(eTORREL, 1, "", "", "");
    for (s32 id = 1; id <= 9; ++id) {
        mgr.RegisterMiniGame(eSURJO, id, "", "", "");
    }
    random.SetCriticalSeed(99);
    mgr.GenerateMiniGamesToPlay();
    std::map<QuorvaneGame, int> perGame;
    // The draw decides the order of the first six slots, so just their counts per game can be
    // checked.
    for (s32 slot = 0; slot < 6; ++slot) {
        ++perGame[mgr.mGamesToPlay[slot].mBaseGame];
    }
    EXPECT_EQ(perGame[eQUADREL], 1);
    EXPECT_EQ(perGame[eTORREL], 1);
    EXPECT_EQ(perGame[eSURJO], 4);
    // The filled slots start again from index 0 and ignore the caps. Slot 6 therefore repeats the
    // Quadrel entry already drawn among the first six: repeats are the price of always having ten
    // rounds.
    for (s32 slot = 6; slot < 10; ++slot) {
        EXPECT_EQ(mgr.mGamesToPlay[slot].mIndex, slot - 6);
    }
}

TEST_F(HighScoreModeTest, MiniGameOptionsStartFreshWithThePlayersAndTheModesScore) {
    mgr.mOptions.numLocalPlayers = 1;
    mgr.mOptions.numAiPlayers = 0;
    mgr.mOptions.playerTypes[0] = 5;
    mgr.mOptions.playerTypes[5] = 8;
    // These two values are set to be lost: PrepareOptions starts from default options and then
    // copies the mode's player counts and types. The type in slot 5 is copied too, although there
    // is just one local player.
    QuadrelOptions options;
    options.gameMode = 3;
    options.numAiPlayers = 2;
    mgr.PrepareOptions(options, 7);
    EXPECT_EQ(options.gameMode, QuadrelOptions().gameMode);
    EXPECT_EQ(options.numAiPlayers, 0u);
    EXPECT_EQ(options.numLocalPlayers, 1u);
    EXPECT_EQ(options.playerTypes[0], 5u);
    EXPECT_EQ(options.playerTypes[5], 8u);
    EXPECT_TRUE(options.isGameShowMiniGame);
    EXPECT_EQ(options.gameShowMiniGameID, 7u);
    EXPECT_EQ(options.scoreType, EScoreType_VeriVuzadAvuzi);
}

TEST_F(HighScoreModeTest, ScoringAndBankingMoveTheScoreAndReportTheRewards) {
    mgr.mpCurState = &mgr.mBankState;  // the mode runs
    struct Bank {
        s32 unbanked, multiplier, banked;
        s32 total;
        s32 voluntaryBanks;
        std::vector<s32> reported;
    };
    // The total is the banked score plus the unbanked score times the multiplier, with no
    // multiplier counting as 1: 0 + 120 x 1 = 120, then 40 + 120 x 3 = 400. With nothing unbanked
    // the score stays 10, and the bank is neither counted nor rewarded.
    for (const Bank& bank : {Bank{120, 0, 0, 120, 1, {60}}, Bank{120, 3, 40, 400, 1, {60}}, Bank{0, 2, 10, 10, 0, {}}}) {
        SCOPED_TRACE(bank.total);
        Stats().SetDefaults();
        gAchievementManager_SaveData[kProfile].SetDefaults();
        gAchievementManager.ClearRewards(true);
        // In order: current score, multiplier, chain, banked score and round score. The chain of 4
        // is there to show that banking leaves it alone.
        mgr.mScoreData = {bank.unbanked, bank.multiplier, 4, bank.banked, 0};
        mgr.Bank(false);
        EXPECT_EQ(mgr.mScoreData.mBankedScore, bank.total);
        EXPECT_EQ(mgr.mScoreData.mCurrentScore, 0);
        EXPECT_EQ(mgr.mScoreData.mCurrentMultiplier, 0);
        EXPECT_EQ(mgr.mScoreData.mCurrentChain, 4) << "banking keeps the chain";
        EXPECT_EQ(Stats().mHSMBankedCount, bank.voluntaryBanks);
        EXPECT_EQ(Stats().mHSMAccumulatedScore, bank.total - bank.banked);
        EXPECT_EQ(PendingIds(), bank.reported);
    }

    gAchievementManager.ClearRewards(true);
    Stats().SetDefaults();
    // 150 misses the target of 200, yet it joins the 50 already unbanked to make 200. The
    // multiplier of 3 and the chain drop to 0, which is recorded as the first loss.
    mgr.mScoreData = {50, 3, 3, 0, 0};
    mgr.mRoundSuccessScore = 200;
    mgr.mRound.mCurrentRoundNumber = 4;
    mgr.ScoreRound(150);
    EXPECT_EQ(mgr.mScoreData.mRoundScore, 150);
    EXPECT_EQ(mgr.mScoreData.mCurrentScore, 200) << "a missed round still adds its score";
    EXPECT_EQ(mgr.mScoreData.mCurrentMultiplier, 0);
    EXPECT_EQ(mgr.mScoreData.mCurrentChain, 0);
    EXPECT_EQ(Stats().mHSMLostMultiplierCount, 1);
    EXPECT_EQ(Stats().mHSMLargestMultiplierLost, 3);
    EXPECT_EQ(PendingIds(), (std::vector<s32>{59}));

    mgr.ScoreRound(200);
    EXPECT_EQ(mgr.mScoreData.mCurrentMultiplier, 1) << "reaching the target beats it";
    EXPECT_EQ(mgr.mScoreData.mCurrentChain, 1);
    // One point short of the target. The multiplier lost is the 1 just gained, so the loss count
    // rises to 2 while the largest loss stays at 3. This second loss also reports 61.
    mgr.ScoreRound(199);
    EXPECT_EQ(Stats().mHSMLostMultiplierCount, 2);
    EXPECT_EQ(Stats().mHSMLargestMultiplierLost, 3);
    EXPECT_EQ(PendingIds(), (std::vector<s32>{59, 61}));
    mgr.ScoreRound(0);
    EXPECT_EQ(Stats().mHSMLostMultiplierCount, 2) << "no multiplier to lose";
}

// Drives the rewards manager directly, one event at a time. The stats build up from call to call
// unless they are reset, and the thresholds are tested through that build-up.
TEST_F(HighScoreModeTest, TheRewardsFollowTheRunsEvents) {
    VeriVuzadAvuziRewardsManager rewards;
    mgr.mpCurState = &mgr.mBankState;
    // Wipes the saved and pending achievements but leaves the stats. An achievement can then be
    // reported again, while the running counts that decide the next one carry on.
    const auto fresh = [] {
        gAchievementManager_SaveData[kProfile].SetDefaults();
        gAchievementManager.ClearRewards(true);
    };

    // The 600 stays in the accumulated score although its reward is wiped, so the next 500 brings
    // the sum to 1100 and reports 57. As that bank is final, it does not report 60.
    rewards.Banked(600, false);
    fresh();
    rewards.Banked(500, true);
    EXPECT_EQ(PendingIds(), (std::vector<s32>{57})) << "1100 banked in all";
    EXPECT_EQ(Stats().mHSMBankedCount, 1) << "the final bank is not a voluntary one";

    Stats().SetDefaults();
    fresh();
    rewards.Banked(10, false);
    EXPECT_EQ(PendingIds(), (std::vector<s32>{60}));
    fresh();
    // The second voluntary bank reports 55. 60 shows up again because the wipe made the manager
    // forget it had been given.
    rewards.Banked(10, false);
    EXPECT_EQ(PendingIds(), (std::vector<s32>{55, 60}));

    Stats().SetDefaults();
    fresh();
    // Losing 10 reports both 58 and 59, while losing 9 reports just 59.
    rewards.LostMultiplier(10, 1);
    EXPECT_EQ(PendingIds(), (std::vector<s32>{58, 59}));
    Stats().SetDefaults();
    fresh();
    rewards.LostMultiplier(9, 1);
    EXPECT_EQ(PendingIds(), (std::vector<s32>{59}));

    fresh();
    rewards.NewMultiplier(4);
    EXPECT_TRUE(PendingIds().empty());
    // Jumping from 4 straight to 10 passes both multiplier rewards at once. The ten-round run
    // further down peaks at 5 and reports 53 alone.
    rewards.NewMultiplier(10);
    EXPECT_EQ(PendingIds(), (std::vector<s32>{53, 54}));

    fresh();
    for (s32 index = 0; index < 24; ++index) {
        // Each game is reported twice and still counts once, because the stat keeps one bit for
        // each index. After 24 games nothing is due; the 25th sets the last of the 25 bits,
        // 0x01FFFFFF, and reports 56.
        rewards.PlayedGame(index, 25);
        rewards.PlayedGame(index, 25);
    }
    EXPECT_EQ(Stats().HSMGetGameModesPlayedCount(), 24u);
    EXPECT_TRUE(PendingIds().empty());
    rewards.PlayedGame(24, 25);
    EXPECT_EQ(Stats().mHSMGameModesPlayed, 0x01FFFFFFu);
    EXPECT_EQ(PendingIds(), (std::vector<s32>{56}));
}

TEST_F(HighScoreModeTest, QuitAndPauseKeysWorkOnlyInTheRoundStates) {
    struct Row {
        Manager::State* state;
        bool keys;
    };
    // The keys work in the states a round passes through, from its intro to the bank screen. They
    // are off before the first round, on the final score and rewards screens, and on the way back.
    const Row rows[] = {
        {&mgr.mWaitingToStartState, false},          {&mgr.mWaitingForGameShowToLoadState, false},
        {&mgr.mMorePlayersForGameShowState, false}, {&mgr.mInstructionScreenState, false},
        {&mgr.mFinalScoreScreenState, false},       {&mgr.mShowingUnlockedRewardsState, false},
        {&mgr.mReturningToGamePodState, false},     {&mgr.mBankState, true},
        {&mgr.mGameIntroState, true},               {&mgr.mShowingTargetScoreState, true},
        {&mgr.mPlayingGameShowState, true},         {&mgr.mPlayingMiniGameState, true},
        {&mgr.mShowingMiniGameResultsState, true},
    };
    InputManager::SetActiveControllerIndex(0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.state->GetName());
        EXPECT_EQ(row.state->EnablePause(), row.keys);
        mgr.mpCurState = row.state;
        // The first argument marks the button as down and the second as newly pressed; the last
        // check of this test sets just the first.
        InputManager::mQuorvaneStruct[0].aButtons[aInputMappings[15]].Set(true, true);
        mgr.CheckQuitCommand();
        EXPECT_EQ(mgr.mPausedFlow.IsOpen(), row.keys);
        // The pause flow and its layer are closed by hand, so that a flow opened by one row cannot
        // pass for one opened by the next.
        mgr.mPausedFlow.End();
        GetCurrentGUIScreen()->Clear();
    }
    // From a state where the keys do work, each check below turns a single condition against them
    // and puts it back before the next, so a failure points to that condition.
    mgr.mpCurState = &mgr.mBankState;
    mgr.mStartedToQuit = true;
    mgr.CheckQuitCommand();
    EXPECT_FALSE(mgr.mPausedFlow.IsOpen()) << "quitting already";
    mgr.mStartedToQuit = false;
    gInGameFlow.m_Running = true;
    mgr.CheckQuitCommand();
    EXPECT_FALSE(mgr.mPausedFlow.IsOpen()) << "the game's own flow has the keys";
    gInGameFlow.m_Running = false;
    InputManager::mQuorvaneStruct[0].aButtons[aInputMappings[15]].Set(true, false);
    mgr.CheckQuitCommand();
    EXPECT_FALSE(mgr.mPausedFlow.IsOpen()) << "held, not pressed";
    // The state was assigned directly and not through ChangeState, so it is cleared by hand before
    // the fixture takes the mode down.
    mgr.mpCurState = nullptr;
}

// The stand-in shell: each round's game is running when the mode starts it, reports its score while
// the shell tears it down, then is gone.
class HighScoreRunTest : public HighScoreModeTest {
protected:
    void Step() {
        // One frame of 40 ms. The time is kept in now and written to the clock, so a test can jump
        // ahead by adding to now before a step.
        now += 40;
        Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
        Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime::FromMilliseconds(now);
        mgr.Update();
    }
    // The run's table starts empty, so that its entries are the runs'.
    static cHighscoresTable& Table() { return *gHighscoresSave.GetHighscoresTable(eGAMESHOW, static_cast<eHighscoresTables>(0)); }
    // Takes the mode from launch through the start prompt to the intro of round 1. The prompt's
    // answer is given by calling its Result function directly, with no message box clicked. An
    // ASSERT that fails in this or the other helpers leaves just the helper, and the test goes on.
    void Start() {
        Table().numEntries = 0;
        gQuorvaneGames.m_GameState = QuorvaneGames::eDPR;
        ASSERT_EQ(mgr.Launch(Manager::DEFAULT_SINGLE_PLAYER_GAME_OPTIONS), 0);
        mgr.Activate();
        ASSERT_EQ(mgr.mpCurState, &mgr.mMorePlayersForGameShowState);
        Manager::MorePlayersForGameShowPromptState::Result(&mgr, MESSAGEBOXCHOICE_YES);
    }
    // Plays the round from its intro to its results screen.
    void PlayRound(s32 score) {
        ASSERT_EQ(mgr.mpCurState, &mgr.mGameIntroState);
        cFeHSMMiniGameIntro* intro = Layer<cFeHSMMiniGameIntro>();
        ASSERT_NE(intro, nullptr);
        introRounds.push_back(static_cast<s32>(intro->m_Round));
        // The target is fixed on entry to the intro, so it is noted here, before the round's
        // result can change the multiplier.
        targets.push_back(mgr.mRoundSuccessScore);
        // Screens are moved on by calling the callback they were given, as their own buttons
        // would. The state has changed by the time the call returns, which the next line checks.
        intro->m_Callback();
        ASSERT_EQ(mgr.mpCurState, &mgr.mShowingTargetScoreState);
        ASSERT_NE(mgr.mShowingTargetScoreState.mScoreToBeatScreen, nullptr);
        EXPECT_EQ(mgr.mShowingTargetScoreState.mScoreToBeatScreen->m_SuccessScore, mgr.mRoundSuccessScore);
        mgr.mShowingTargetScoreState.mScoreToBeatScreen->m_Callback();
        ASSERT_EQ(mgr.mpCurState, &mgr.mPlayingGameShowState);
        game.mScore = score;
        gQuorvaneGames.m_ActiveGame = &game;
        // The mode learns about the game by watching this state on each step: running moves it on
        // to mPlayingMiniGameState, and the tear-down that follows is when the score is taken.
        gQuorvaneGames.m_GameState = QuorvaneGames::eUPDATE;
        Step();
        ASSERT_EQ(mgr.mpCurState, &mgr.mPlayingMiniGameState);
        Step();
        gQuorvaneGames.m_GameState = QuorvaneGames::eDEINIT;
        Step();
        // A second read during the tear-down would pick up -1, and the results screen would not
        // show the score that is checked below.
        game.mScore = -1;  // read once, while the game is torn down
        Step();
        // With the game gone and the shell back in eDPR, the next step brings up the results.
        gQuorvaneGames.m_ActiveGame = nullptr;
        gQuorvaneGames.m_GameState = QuorvaneGames::eDPR;
        Step();
        ASSERT_EQ(mgr.mpCurState, &mgr.mShowingMiniGameResultsState);
        ASSERT_NE(Layer<cFeHSMScores>(), nullptr);
        EXPECT_EQ(Layer<cFeHSMScores>()->m_RoundScore, score);
        Layer<cFeHSMScores>()->m_Callback();
    }
    void Continue() {
        ASSERT_EQ(mgr.mpCurState, &mgr.mBankState);
        // Noted so that the full run can check which rounds had a bank screen.
        bankRounds.push_back(mgr.mBankState.mBankScreen->m_Round);
        mgr.mBankState.mBankScreen->m_Callback(HSMBankChoice_Continue);
    }
    void BankThenContinue() {
        ASSERT_EQ(mgr.mpCurState, &mgr.mBankState);
        mgr.mBankState.mBankScreen->m_Callback(HSMBankChoice_Bank);
        EXPECT_EQ(mgr.mpCurState, &mgr.mBankState) << "banking stays on the screen";
        Continue();
    }

    ScoringGame game;
    s32 now = 0;
    std::vector<s32> introRounds;
    std::vector<s32> bankRounds;
    std::vector<s32> targets;
};

// Every round scores 50 against targets 10, 20, ... by multiplier. Rounds 1-3 raise it to 3 and bank
// 150 x 3 = 450; rounds 4-8 raise it to 5 (250 unbanked); round 9's target 60 is missed (5 lost, 300
// unbanked); round 10 beats 10 (multiplier 1, 350). The final bank adds 350: 800.
TEST_F(HighScoreRunTest, TenRoundsFromTheirTargetsToTheTableAndBackToTheWall) {
    Start();
    for (s32 round = 1; round <= 10; ++round) {
        SCOPED_TRACE(round);
        PlayRound(50);
        if (round == 1) {
            // The result sting holds its snapshot for 500 + 6000 ms from the results (shown within the
            // last step), then lets every later one through.
            const u32 sting = audio::helper::MakeHash("krumple_sting");
            EXPECT_TRUE(audio::helper::IsSnapshotHeld(sting));
            // The jump plus the step's own 40 ms puts the clock 6440 ms on, still inside the 6500.
            // The next jump adds 240 ms, making 6680, which is past the end.
            now += 6400;
            Step();
            EXPECT_TRUE(audio::helper::IsSnapshotHeld(sting)) << "held for 6,500 ms";
            now += 200;
            Step();
            EXPECT_FALSE(audio::helper::IsSnapshotHeld(sting));
        }
        if (round == 3) {
            BankThenContinue();
        } else if (round < 10) {
            Continue();
        }
    }
    EXPECT_EQ(introRounds, (std::vector<s32>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(bankRounds, (std::vector<s32>{1, 2, 3, 4, 5, 6, 7, 8, 9})) << "no bank screen after the last round";
    // Round 4 is back at 10 because banking used up the multiplier, and round 10 because round 9
    // missed its target. In between, each beaten target moves one column on.
    EXPECT_EQ(targets, (std::vector<s32>{10, 20, 30, 10, 20, 30, 40, 50, 60, 10}));
    ASSERT_EQ(mgr.mpCurState, &mgr.mFinalScoreScreenState);
    EXPECT_EQ(mgr.mScoreData.mBankedScore, 800);
    EXPECT_EQ(Layer<cFeHSMFinalScore>()->m_Score, 800);
    EXPECT_TRUE(Layer<cFeHSMFinalScore>()->m_NewHighScore);
    EXPECT_EQ(Stats().mHSMBankedCount, 1) << "the final bank is reported as final";
    EXPECT_EQ(Stats().mHSMAccumulatedScore, 800);
    EXPECT_EQ(Stats().mHSMLargestMultiplierLost, 5);
    EXPECT_EQ(Stats().HSMGetGameModesPlayedCount(), 10u);
    ASSERT_EQ(Table().numEntries, 1);
    EXPECT_EQ(Table().entries[0].value, 800);
    // 53 comes from the multiplier reaching 5, 59 from losing it in round 9 and 60 from the
    // voluntary bank after round 3. A single voluntary bank and a total of 800 do not bring in 55
    // or 57.
    EXPECT_EQ(PendingIds(), (std::vector<s32>{53, 59, 60}));

    Layer<cFeHSMFinalScore>()->m_Callback(SCORESCHOICE_RETURN);
    EXPECT_EQ(mgr.mpCurState, &mgr.mReturningToGamePodState) << "no mascot part: no question";
    EXPECT_TRUE(Pending(0).empty()) << "the rewards were shown and dropped";
    // The hub is not handed to the mode, yet the next step moves it from the mini-games state to
    // the game pod. Until that step the mode stays in its returning state.
    DPR hub;
    hub.m_State = DPR::e_1PGAMES_MANAGER;
    Step();
    EXPECT_EQ(hub.m_State, DPR::e_GAME_POD);
    EXPECT_EQ(mgr.mpCurState, &mgr.mWaitingToStartState);
    EXPECT_EQ(gGamePod.m_SaveRequests, 1u);
    hub.m_State = DPR::e_NONE;
}

// The target is the column of the multiplier (10 for none, 40 for 3); a multiplier of ten or more,
// past the row's last column, takes that last column's 100.
TEST_F(HighScoreRunTest, AMultiplierOfTenOrMoreTakesTheLastTargetColumn) {
    Start();
    for (const auto& [multiplier, target] : std::vector<std::pair<s32, s32>>{{0, 10}, {3, 40}, {9, 100}, {10, 100}, {14, 100}}) {
        mgr.mScoreData.mCurrentMultiplier = multiplier;
        // Entering the intro state works out the target, so the multiplier can be set by hand and
        // the state re-entered without playing rounds to earn it.
        mgr.ChangeState(mgr.mGameIntroState);
        EXPECT_EQ(mgr.mRoundSuccessScore, target) << "multiplier " << multiplier;
    }
}

TEST_F(HighScoreRunTest, AMascotPartAndYesReturnsToTheDressUp) {
    // The global is destroyed and built again in place, which clears the parts fed by earlier
    // tests and keeps its address valid for whoever refers to it.
    gKRPCustomiseManager.~cKRPCustomiseManager();
    new (&gKRPCustomiseManager) cKRPCustomiseManager();
    ASSERT_TRUE(RewardFixture::FeedParts({{eBodyPartType_Hat, 22}}));
    for (auto& [name, bytes] : RewardFixture::Packages()) {
        AddPackage(name, bytes);
    }
    Start();
    for (s32 round = 1; round <= 10; ++round) {
        // A score of 0 misses even the lowest target of 10, so no multiplier is gained and nothing
        // is banked. The rewards shown at the end are therefore the ones unlocked by hand below.
        PlayRound(0);
        if (round < 10) {
            Continue();
        }
    }
    EXPECT_EQ(mgr.mScoreData.mBankedScore, 0);
    RewardFixture::Unlock(0, RewardFixture::kTrophyAndGroup22);
    Layer<cFeHSMFinalScore>()->m_Callback(SCORESCHOICE_RETURN);
    // The reward pages, the hat's among them, each answered with A.
    for (int page = 0; page < 16; ++page) {
        auto* screen = dynamic_cast<cFeUnlockReward*>(GetCurrentGUIScreen()->m_Package);
        if (screen == nullptr) {
            break;
        }
        screen->HandleEvent(FEHash("ACCEPT"), nullptr, 0);
    }
    ASSERT_EQ(mgr.mpCurState, &mgr.mShowingUnlockedRewardsState);
    ASSERT_NE(Layer<cFeMessageBoxYesNo>(), nullptr) << "the dress-up is offered";
    // The answer decides where the hub goes: yes leads to the dress-up, where the run without a
    // mascot part went back to the game pod.
    Manager::ShowingUnlockedRewardsState::CustomiseAnswer(&mgr, MESSAGEBOXCHOICE_YES);
    ASSERT_EQ(mgr.mpCurState, &mgr.mReturningToGamePodState);
    DPR hub;
    hub.m_State = DPR::e_1PGAMES_MANAGER;
    Step();
    EXPECT_EQ(hub.m_State, DPR::e_KRP_CUSTOMISE_MANAGER);
    hub.m_State = DPR::e_NONE;
    gKRPCustomiseManager.Deactivate();
}

TEST_F(HighScoreRunTest, AQuitMidRoundGoesToTheRewardsWithoutATableEntry) {
    Start();
    // 500 beats the first target, so the multiplier is 1 and the bank adds 500 x 1. The second
    // round's 500 is still unbanked when the quit comes, and it reaches neither the stats nor the
    // table.
    PlayRound(500);
    BankThenContinue();
    EXPECT_EQ(mgr.mScoreData.mBankedScore, 500);
    PlayRound(500);
    mgr.mStartedToQuit = true;
    Manager::QuitGame(&mgr);
    EXPECT_EQ(mgr.mpCurState, &mgr.mReturningToGamePodState);
    EXPECT_EQ(Table().numEntries, 0) << "no table entry";
    EXPECT_EQ(Stats().mHSMAccumulatedScore, 500) << "the unbanked score is lost";
}

TEST_F(HighScoreRunTest, InstructionsAndBackFromTheStartPrompt) {
    gQuorvaneGames.m_GameState = QuorvaneGames::eDPR;
    ASSERT_EQ(mgr.Launch(Manager::DEFAULT_SINGLE_PLAYER_GAME_OPTIONS), 0);
    mgr.Activate();
    EXPECT_TRUE(mgr.IsActive());
    // The instructions screen has a continue and a cancel callback. Both lead back to the same
    // prompt, so the prompt can be answered again on the next pass.
    for (bool back : {false, true}) {
        Manager::MorePlayersForGameShowPromptState::Result(&mgr, MESSAGEBOXCHOICE_NO);
        ASSERT_EQ(mgr.mpCurState, &mgr.mInstructionScreenState);
        cFeHSMInstructions* instructions = Layer<cFeHSMInstructions>();
        ASSERT_NE(instructions, nullptr);
        (back ? instructions->m_CancelCallback : instructions->m_ContinueCallback)();
        EXPECT_EQ(mgr.mpCurState, &mgr.mMorePlayersForGameShowState);
    }
    Manager::MorePlayersForGameShowPromptState::Result(&mgr, MESSAGEBOXCHOICE_TIMEOUT);
    EXPECT_EQ(mgr.mpCurState, &mgr.mMorePlayersForGameShowState) << "other answers are ignored";
    DPR hub;
    hub.m_State = DPR::e_1PGAMES_MANAGER;
    // Backing out from the prompt moves the hub and ends the run within this call. The way back
    // after a finished run needs a further step.
    Manager::MorePlayersForGameShowPromptState::Result(&mgr, MESSAGEBOXCHOICE_BACK);
    EXPECT_EQ(hub.m_State, DPR::e_GAME_POD);
    EXPECT_EQ(mgr.mpCurState, &mgr.mWaitingToStartState);
    EXPECT_EQ(mgr.mpBackground, nullptr);
    hub.m_State = DPR::e_NONE;
}

}  // namespace
