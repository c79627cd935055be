// The game show's catalogue and the choice of each round's mini-game, and the option record a round hands
// its hosted game.
#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "DPR/GameShowMiniGames.h"
#include "DPR/GameShowRoundOptions.h"
#include "game_show_studio_fixture.h"

namespace {

using namespace GameShowCommon;
using Games = GameShowMiniGames;

// Draws a test scripts; the script running dry fails the test.
std::deque<s32> gScript;
// Takes the place of the chooser's random draw and hands out the script in order. The checks do
// not stop the test, so a dry script still returns lo, a value inside the requested range.
s32 ScriptedDraw(s32 lo, s32 hi) {
    EXPECT_FALSE(gScript.empty()) << "a draw more than scripted";
    if (gScript.empty()) {
        return lo;
    }
    const s32 value = gScript.front();
    gScript.pop_front();
    // The range is half open, as the chooser asks for it: lo may be drawn, hi may not. A scripted
    // value that the real draw could not give fails here.
    EXPECT_GE(value, lo);
    EXPECT_LT(value, hi);
    return value;
}

class MiniGamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        mRandom.Initialise();
        mGames.Init();
    }
    void TearDown() override {
        // ms_Draw is static and shared by every instance, so the original is put back; otherwise
        // the next test would draw from an empty script.
        Games::ms_Draw = mDraw;
        gScript.clear();
    }
    // Replaces whatever was left of the previous script and installs the scripted draw. A test
    // that then finds gScript empty knows the chooser made exactly the expected number of draws.
    void Script(std::initializer_list<s32> draws) {
        gScript.assign(draws);
        Games::ms_Draw = &ScriptedDraw;
    }
    // The ids chosen over many rounds on the game-outcome stream.
    std::set<u16> IdsChosen(eMiniGameCategory category, eReasonForMiniGame reason, bool own) {
        // Collecting into a set drops order and repeats. No category checked here has more than
        // seven candidates, so 300 rounds make missing one practically impossible.
        std::set<u16> ids;
        for (int round = 0; round < 300; ++round) {
            mGames.ChooseNextMiniGame(category, reason, own);
            ids.insert(mGames.mNextMiniGameData.mID);
        }
        return ids;
    }

    RandomNumberManager mRandom;
    Games mGames;
    // Captured when the fixture is built, before Script can replace it, so TearDown has the real
    // draw to restore.
    Games::Draw mDraw = Games::ms_Draw;
};

// One expected row. The word and the name are joined into the text keys, so a row stays short
// while title, description and controls are all checked.
struct CatalogueRow {
    QuorvaneGame game;
    u16 id;
    eMiniGameCategory category;
    u32 flags;
    const char* word;
    const char* name;
};

// The 34 rows in registration order.
const CatalogueRow kCatalogue[] = {
    {eTORREL, 1, eMGC_Torrel, 0x18, "Torrel", "StillStanding"},
    {eTORREL, 2, eMGC_Torrel, 0, "Torrel", "SiegeTower"},
    {eTORREL, 3, eMGC_Torrel, 0, "Torrel", "HammerTime"},
    {eTORREL, 4, eMGC_Torrel, 0, "Torrel", "Bombastic"},
    {eTORREL, 7, eMGC_Torrel, 0x08, "Torrel", "ActionExtraction"},
    {eQUADREL, 5, eMGC_Quadrel, 0x08, "Quadrel", "FindTheFours"},
    {eQUADREL, 6, eMGC_Quadrel, 0, "Quadrel", "FindTheFoursKnockout"},
    {eQUADREL, 8, eMGC_Quadrel, 0, "Quadrel", "ChainChallenge"},
    {eQUADREL, 10, eMGC_Quadrel, 0, "Quadrel", "WhenTheChipsAreDown"},
    {eQUADREL, 9, eMGC_Quadrel, 0x0C, "Quadrel", "ScoreBlaster"},
    {eQUADREL, 11, eMGC_Quadrel, 0x08, "Quadrel", "BoardBlaster"},
    {eQUADREL, 7, eMGC_Quadrel, 0x08, "Quadrel", "FindTheFoursBlockers"},
    {eSURJO, 7, eMGC_Surjo, 0x04, "Surjo", "DiagnosisDuel"},
    {eSURJO, 4, eMGC_Surjo, 0x08, "Surjo", "OxygenDash"},
    {eSURJO, 5, eMGC_Surjo, 0x08, "Surjo", "BalancingAct"},
    {eSURJO, 2, eMGC_Surjo, 0x08, "Surjo", "PulsePanic"},
    {eSURJO, 3, eMGC_Surjo, 0x08, "Surjo", "TheGerminator"},
    {eSURJO, 6, eMGC_Surjo, 0x08, "Surjo", "PrepareThePatient"},
    {eSURJO, 1, eMGC_Surjo, 0, "Surjo", "SpeedSurgery"},
    {eSURJO, 8, eMGC_Surjo, 0x50, "Surjo", "EndOfGame"},
    {eGLIMSY, 2, eMGC_Glimsy, 0x0C, "Glimsy", "QuickDrawBlue"},
    {eGLIMSY, 3, eMGC_Glimsy, 0, "Glimsy", "QuickDrawGreen"},
    {eGLIMSY, 5, eMGC_Glimsy, 0, "Glimsy", "QuickDrawOrange"},
    {eGLIMSY, 6, eMGC_Glimsy, 0x08, "Glimsy", "MemoryMatch"},
    {eGLIMSY, 7, eMGC_Glimsy, 0, "Glimsy", "CardCountdown"},
    {eGLIMSY, 8, eMGC_Glimsy, 0x10, "Glimsy", "BestGuessWins"},
    {eGLIMSY, 9, eMGC_Glimsy, 0, "Glimsy", "SpellingWizard"},
    {eVIMBO, 4, eMGC_Vimbo, 0x30, "Vimbo", "ColoursMemoryMatch"},
    {eVIMBO, 5, eMGC_Vimbo, 0x28, "Vimbo", "LastOneStanding"},
    {eVIMBO, 2, eMGC_Vimbo, 0x20, "Vimbo", "Chain"},
    {eVIMBO, 3, eMGC_Vimbo, 0x08, "Vimbo", "CheckpointChallenge"},
    {eVIMBO, 8, eMGC_Vimbo, 0x04, "Vimbo", "HeadToHead"},
    {eVIMBO, 6, eMGC_Vimbo, 0x04, "Vimbo", "FollowMyLead"},
    {eVIMBO, 9, eMGC_Vimbo, 0x20, "Vimbo", "ColourConfusion"},
};

TEST_F(MiniGamesTest, TheCatalogueFilesTheThirtyFourRowsUnderTheirGamesCategories) {
    // The rows are grouped by category without changing their order, so each list must match in
    // registration order as well as in content.
    std::vector<const CatalogueRow*> expected[Games::kNumCategories];
    for (const CatalogueRow& row : kCatalogue) {
        expected[row.category].push_back(&row);
    }
    EXPECT_TRUE(mGames.mMiniGameDataList[eMGC_Mystery].empty());
    for (s32 category = 0; category < Games::kNumCategories; ++category) {
        const std::vector<Games::MiniGameData>& list = mGames.mMiniGameDataList[category];
        // A fatal check, since the loop below indexes the expected rows by the list's size and
        // would run past them if the list were longer.
        ASSERT_EQ(list.size(), expected[category].size()) << MINI_GAME_CATEGORY_NAMES[category];
        for (std::size_t i = 0; i < list.size(); ++i) {
            const CatalogueRow& row = *expected[category][i];
            // For the first row this gives $TorrelGameShowStillStanding, to which Title,
            // Description or Controls is added.
            const std::string stem = std::string("$") + row.word + "GameShow" + row.name;
            EXPECT_EQ(list[i].mBaseGame, row.game) << stem;
            EXPECT_EQ(list[i].mID, row.id) << stem;
            EXPECT_EQ(list[i].mFlags, row.flags) << stem;
            EXPECT_EQ(std::string(list[i].mTitleText.value), stem + "Title");
            EXPECT_EQ(std::string(list[i].mDescriptionText.value), stem + "Description");
            // The & is applied before the ?:, so a row with the end-game-only flag expects an
            // empty key and the others expect the stem with Controls.
            const std::string controls = row.flags & Games::MGF_END_GAME_ONLY ? "" : stem + "Controls";
            EXPECT_EQ(std::string(list[i].mControlsText.value), controls) << "the end game has no controls key";
        }
    }
    // One key is spelled out in full, so the joining above is itself checked against a literal.
    EXPECT_STREQ(mGames.mMiniGameDataList[eMGC_Torrel][0].mTitleText.value, "$TorrelGameShowStillStandingTitle");
    ASSERT_NE(mGames.FindMiniGameDataByID(eMGC_Surjo, 8), nullptr);
    EXPECT_EQ(mGames.FindMiniGameDataByID(eMGC_Surjo, 8)->mFlags, 0x50u);
    // An id the category does not have gives null, so callers must test the answer before using
    // it.
    EXPECT_EQ(mGames.FindMiniGameDataByID(eMGC_Surjo, 99), nullptr);
}

TEST_F(MiniGamesTest, ASecondRegistrationOverwritesTheFirstInItsPlace) {
    // Torrel already has an id 3, in third place. Registering it again must leave five rows and
    // change the one at index 2, because scripted draws and the catalogue rely on positions.
    mGames.RegisterMiniGame(eTORREL, 3, MINI_GAME_CATEGORY_FLAGS[eMGC_Torrel], 0x08, "$A", "$B", "$C", nullptr);
    const std::vector<Games::MiniGameData>& list = mGames.mMiniGameDataList[eMGC_Torrel];
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[2].mID, 3);
    EXPECT_EQ(list[2].mFlags, 0x08u);
    EXPECT_STREQ(list[2].mTitleText.value, "$A");
    EXPECT_STREQ(list[2].mControlsText.value, "$C");
}

TEST_F(MiniGamesTest, TheRoundsReasonAndTheControllersLimitTheChoice) {
    // The end game has no connect entry: it takes the tweezers game's end game.
    EXPECT_EQ(IdsChosen(eMGC_Quadrel, eRFMG_ResolvingEndGame, true), (std::set<u16>{8}));
    // The id alone would not settle it: Quadrel has a row 8 of its own, so the base game shows
    // which category the choice came from.
    EXPECT_EQ(mGames.mNextMiniGameData.mBaseGame, eSURJO);
    // Rows 5, 7, 9 and 11 carry 0x08 and can settle a tie. Row 9 also carries 0x04, and it drops
    // out when the players do not each have a controller.
    EXPECT_EQ(IdsChosen(eMGC_Quadrel, eRFMG_ResolvingTie, false), (std::set<u16>{5, 11, 7}));
    EXPECT_EQ(IdsChosen(eMGC_Quadrel, eRFMG_ResolvingTie, true), (std::set<u16>{5, 11, 7, 9}));
    EXPECT_EQ(IdsChosen(eMGC_Surjo, eRFMG_NormalGame, true), (std::set<u16>{7, 4, 5, 2, 3, 6, 1}))
        << "never the end game's row in a normal round";
    // Glimsy has a single row with 0x10, id 8, so its end game stays in the category and needs no
    // replacement from Surjo.
    EXPECT_EQ(IdsChosen(eMGC_Glimsy, eRFMG_ResolvingEndGame, false), (std::set<u16>{8}));
    EXPECT_TRUE(mGames.mbNextMiniGameChosen);
}

TEST_F(MiniGamesTest, MysteryRoundsDrawACategoryAvoidingTheLastTwoMysteryPicks) {
    // After Init: a Mystery draw is drawn again, the first other category stands.
    Script({eMGC_Mystery, eMGC_Surjo, 0});
    // Two category draws are followed by one for the game: the 0 is an index into Surjo's list,
    // whose first row has id 7, not an id.
    mGames.ChooseNextMiniGame(eMGC_Mystery, eRFMG_NormalGame, true);
    EXPECT_TRUE(gScript.empty());
    EXPECT_EQ(mGames.mNextMiniGameData.mBaseGame, eSURJO);
    EXPECT_EQ(mGames.mNextMiniGameData.mID, 7);
    // The newest pick sits in slot 0 and the older one in slot 1; Mystery in a slot means that
    // nothing has been picked yet.
    EXPECT_EQ(mGames.mMysteryCategoryHistory[0], eMGC_Surjo);
    EXPECT_EQ(mGames.mMysteryCategoryHistory[1], eMGC_Mystery);

    // [Vimbo, empty]: Vimbo counts two refusals, so the next Vimbo stands.
    mGames.mMysteryCategoryHistory[0] = eMGC_Vimbo;
    mGames.mMysteryCategoryHistory[1] = eMGC_Mystery;
    // The first Vimbo is refused and the second stands; the 1 then picks the second row of Vimbo's
    // list.
    Script({eMGC_Vimbo, eMGC_Vimbo, 1});
    mGames.ChooseNextMiniGame(eMGC_Mystery, eRFMG_NormalGame, true);
    EXPECT_TRUE(gScript.empty());
    EXPECT_EQ(mGames.mNextMiniGameData.mBaseGame, eVIMBO);
    EXPECT_EQ(mGames.mMysteryCategoryHistory[0], eMGC_Vimbo);
    // The accepted pick goes into slot 0 and pushes the earlier Vimbo down to slot 1.
    EXPECT_EQ(mGames.mMysteryCategoryHistory[1], eMGC_Vimbo);

    // A category picked on the wheel leaves the Mystery history alone.
    Script({0});
    // With the category given there is no category draw, so the single scripted value is the index
    // of the game.
    mGames.ChooseNextMiniGame(eMGC_Torrel, eRFMG_NormalGame, true);
    EXPECT_EQ(mGames.mMysteryCategoryHistory[0], eMGC_Vimbo);
}

TEST_F(MiniGamesTest, TheLastTwoPicksOfACategoryAreRefusedTwiceAtMost) {
    // The draws are indexes, one lower than the ids in this part of the list: index 1 is id 2 and
    // index 2 is id 3.
    Script({1, 2});  // Torrel 2, then Torrel 3
    mGames.ChooseNextMiniGame(eMGC_Torrel, eRFMG_NormalGame, true);
    mGames.ChooseNextMiniGame(eMGC_Torrel, eRFMG_NormalGame, true);
    // History [3, 2]: 2 and 3 are refused, a third repeat stands.
    Script({1, 2, 1});
    // Index 1 is id 2 and is refused, index 2 is id 3 and is refused, and index 1 again stands
    // because two refusals by history are the limit. This keeps a category with few usable rows
    // from drawing forever.
    mGames.ChooseNextMiniGame(eMGC_Torrel, eRFMG_NormalGame, true);
    EXPECT_TRUE(gScript.empty());
    EXPECT_EQ(mGames.mNextMiniGameData.mID, 2);
    // A refusal by the flags counts nothing: the end game refuses 2, the history refuses 1 twice.
    mGames.mCategoryGameHistory[eMGC_Torrel][0].mID = 1;
    // Only id 1, at index 0, can serve Torrel's end game. The draws go: flags refuse, history
    // refuses, flags refuse, history refuses, and the fifth stands. If refusals by the flags
    // counted too, the fourth draw would be accepted and one value would stay in the script.
    Script({1, 0, 1, 0, 0});
    mGames.ChooseNextMiniGame(eMGC_Torrel, eRFMG_ResolvingEndGame, true);
    EXPECT_TRUE(gScript.empty());
    EXPECT_EQ(mGames.mNextMiniGameData.mID, 1);

    // The histories outlast a show; Init empties them.
    mGames.Init();
    // eGAMESHOW as the base game marks an empty history slot, which no catalogue row can match.
    EXPECT_EQ(mGames.mCategoryGameHistory[eMGC_Torrel][0].mBaseGame, eGAMESHOW);
    Script({1});
    mGames.ChooseNextMiniGame(eMGC_Torrel, eRFMG_NormalGame, true);
    EXPECT_TRUE(gScript.empty());
}

// [SECTION] Round options

class RoundOptionsTest : public GameShowTest::StageFixture {};

// Prepares rounds straight from a stage and its options, without the manager or the shell, to
// check what a hosted game finds in its record and what is reset between rounds.
TEST_F(RoundOptionsTest, ARoundsRecordCarriesTheShowsSeatsNodesReasonAndLives) {
    Start(3);
    // Each seat has its own track, so changing node 27 on seat 1's track leaves the node under
    // seat 0 as it was.
    mStage->mBoard.GetNode(mStage->mPlayingPieces[1].mBoardTrackIdx, 27)->mType = eBNT_DoubleScore;
    mStage->mBoard.GetNode(mStage->mPlayingPieces[2].mBoardTrackIdx, 19)->mType = eBNT_HalfScore;
    mStage->SwitchState(&mStage->mWaitingForMiniGameState);
    mStage->mReasonForMiniGame = eRFMG_ResolvingTie;
    // Moves seat 2 behind the other two, which both makes it stand on the halving node and takes
    // it out of the lead.
    mStage->mPlayingPieces[2].mCurNodeIdx = 19;
    // Set by hand because no launch runs here to fill it in from the players signed in.
    mOptions.numLocalPlayers = 3;

    auto* vimbo = static_cast<VimboOptions*>(GameShowRoundOptions::PrepareRound(eVIMBO, 5, mOptions, *mStage));
    ASSERT_NE(vimbo, nullptr);
    EXPECT_EQ(vimbo->gameMode, 5u);
    EXPECT_TRUE(vimbo->isGameShowMiniGame);
    EXPECT_EQ(vimbo->gameShowMiniGameID, 5u);
    EXPECT_EQ(vimbo->numLocalPlayers, 3u);
    EXPECT_EQ(vimbo->playerTypes[2], 6u);
    EXPECT_EQ(vimbo->reasonForGameShowMiniGame, eRFMG_ResolvingTie);
    // Seat 0 stands on an unchanged node 27, a sector end. Seats 3 to 5 are not in this show and
    // must read Normal, with no lives, instead of something left over.
    const eBoardNodeType nodes[6] = {eBNT_SectorEnd, eBNT_DoubleScore, eBNT_HalfScore, eBNT_Normal, eBNT_Normal, eBNT_Normal};
    const s32 lives[6] = {1, 1, 0, 0, 0, 0};  // the two level on node 27 lead the tie-break
    for (int seat = 0; seat < 6; ++seat) {
        EXPECT_EQ(vimbo->gameShowPlayerBoardNodeType[seat], nodes[seat]) << seat;
        EXPECT_EQ(vimbo->gameShowLives[seat], lives[seat]) << seat;
    }

    // The next round of the same game starts again from the defaults: no lives, a normal round.
    vimbo->optionExtraLife = true;
    mStage->mReasonForMiniGame = eRFMG_NormalGame;
    // The id and the reason both change, so the mode must follow to 2 and the life given for the
    // tie must be gone again.
    auto* again = static_cast<VimboOptions*>(GameShowRoundOptions::PrepareRound(eVIMBO, 2, mOptions, *mStage));
    // Both names now refer to the same object, so the first round's values can no longer be read
    // through vimbo. Since the record is reused, any field not reset would leak into the next
    // round.
    EXPECT_EQ(again, vimbo) << "one record per game";
    EXPECT_EQ(again->gameShowLives[0], 0);
    EXPECT_FALSE(again->optionExtraLife);
    EXPECT_EQ(again->gameMode, 2u);

    // Only the reaction toy takes the id as its mode; a game without rounds has no record.
    auto* surjo = GameShowRoundOptions::PrepareRound(eSURJO, 4, mOptions, *mStage);
    ASSERT_NE(surjo, nullptr);
    // For Surjo the id travels only in gameShowMiniGameID and the mode keeps its default of 0,
    // unlike Vimbo, where the two are equal.
    EXPECT_EQ(surjo->gameMode, 0u);
    EXPECT_EQ(surjo->gameShowMiniGameID, 4u);
    // Null is the answer for a game that hosts no rounds, so the caller has to check before using
    // the record.
    EXPECT_EQ(GameShowRoundOptions::PrepareRound(eDPR, 1, mOptions, *mStage), nullptr);
}

}  // namespace
