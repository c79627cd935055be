// Playing a picture-search card: the blue race (shared and own remotes), the red card's fall-back to
// lower bids, the green and word searches, the end of a turn and the studio crowd's reactions.
#include <set>

#include "DPR/GameShowManager.h"
#include "glimsy_play_fixture.h"

namespace {

using namespace GlimsyPlay;

// [SECTION] Blue card

TEST_F(GlimsyPlayTest, PassingThePadEachSeatSearchesItsOwnCardAndTheMostTimeLeftWins) {
    // Both seats get player type 4, one shared remote, so they search one after the other instead
    // of racing on the same clock.
    GlimsyGame& game = Start(2, GlimsyGame::eGlimsyClassic, false, true);
    ASSERT_TRUE(game.IsPassThePad());
    Base& classic = Mode();
    game.mCurrentPlayer = 0;
    game.mCurrentCardType = Card::eFindItFirst;
    game.mNumItemsToFind = 1;
    classic.BeginTurn();
    classic.SwitchState(&classic.mPlayBlueCardState);
    // 30 s of search after 2 s of intro; seat 0 finds it with 20.4 s left.
    EXPECT_EQ(classic.mPlayBlueCardState.mTimer.m_Time, 32000u);
    // The clock jumps 32000 - 20400 = 11600 ms, but the timer only takes that in at the next step,
    // so the find set below is judged with 20.4 s left.
    LeaveOnClock(classic.mPlayBlueCardState.mTimer, 20400);
    game.mPlayers[0].mPicturesFound = 1;
    Step();
    EXPECT_EQ(classic.mpCurrentState, &classic.mPlayBlueCardPassPad);
    EXPECT_EQ(classic.mPlayBlueCardState.mCurrentPlayer, 1u);
    // The find did not end the card, because seat 1 has yet to search. Answering the hand-over
    // lets the next step show the card again before the second search.
    AnswerPrompts();
    Step();
    EXPECT_EQ(classic.mpCurrentState, &classic.mShowCardState);
    // Timing the show out by hand leaves the game clock where it is, so only the state's own
    // countdown is cut short.
    classic.mShowCardState.mTimer.ForceTimeOut();
    Step();
    ASSERT_EQ(classic.mpCurrentState, &classic.mPlayBlueCardState);
    EXPECT_TRUE(game.mPlayers[1].mbActive);
    EXPECT_FALSE(game.mPlayers[0].mbActive);
    LeaveOnClock(classic.mPlayBlueCardState.mTimer, 25000);
    game.mPlayers[1].mPicturesFound = 1;
    Step();
    // Everyone has searched: the scores are the times used of the 30 s.
    ASSERT_EQ(classic.mpCurrentState, &classic.mPlayBlueCardResultsState);
    const Base::PlayBlueCardResultsState& results = classic.mPlayBlueCardResultsState;
    // Seat 0 used 30000 - 20400 = 9600 ms and seat 1 used 30000 - 25000 = 5000 ms. The intro's 2 s
    // are not counted, and the smaller time wins.
    EXPECT_EQ(results.mScoreTable[0], 9600);
    EXPECT_EQ(results.mScoreTable[1], 5000);
    EXPECT_EQ(results.mWinningPlayerIndex, 1);
    // The card goes to the winner once the times have been shown.
    auto* scores = dynamic_cast<cFeScores*>(GetCurrentGUIScreen()->m_Package);
    // The cast gives null when another screen is up, and the assertion then stops the test before
    // the callback is called through it.
    ASSERT_NE(scores, nullptr);
    EXPECT_EQ(game.mPlayers[1].mCardCount, 0u);
    // Closing the scores is what pays out: the callback takes the package off the screen, sets the
    // flow running again and gives the card to seat 1, all without a step.
    scores->m_Callback(SCORESCHOICE_RETURN);
    EXPECT_EQ(GetCurrentGUIScreen()->m_Package, nullptr);
    EXPECT_TRUE(gInGameFlow.m_Running);
    EXPECT_EQ(game.mPlayers[1].mCardCount, 1u);
    EXPECT_EQ(game.mPlayers[0].mCardCount, 0u);
    Advance(3000);
    Step();
    EXPECT_EQ(classic.mpCurrentState, &classic.mEndGameResultsState);
}

TEST_F(GlimsyPlayTest, BlueResultsRankByTimeLeftWithTiesToTheLowerSeat) {
    // A table entry of 0x7FFFFFFF marks a seat that found nothing, and a winner of -1 means no
    // seat did. With 31 s left the plain sum 30000 - 31000 would be negative, so a find inside the
    // intro is shown as 150 instead.
    const struct {
        const char* what;
        u32 found[2];
        f32 left[2];
        s32 winner;
        s32 table[2];
    } cases[] = {
        {"equal times", {1, 1}, {20.0f, 20.0f}, 0, {10000, 10000}},
        {"inside the intro", {0, 1}, {0.0f, 31.0f}, 1, {0x7FFFFFFF, 150}},
        {"nobody", {0, 0}, {0.0f, 0.0f}, -1, {0x7FFFFFFF, 0x7FFFFFFF}},
    };
    GlimsyGame& game = Start(2);
    Base& classic = Mode();
    game.mNumItemsToFind = 1;
    for (const auto& c : cases) {
        // Finds and times left are written straight into the game, so the ranking is tested
        // without playing a search. The card count goes back to 0 to keep one row's award out of
        // the next.
        for (u32 i = 0; i < 2; ++i) {
            game.mPlayers[i].mPicturesFound = c.found[i];
            game.mPlayers[i].mCardCount = 0;
            game.mTimeScore[i] = c.left[i];
        }
        // The last row left the results state current. Clearing it makes SwitchState enter the
        // state afresh for this row.
        classic.mpCurrentState = nullptr;
        classic.SwitchState(&classic.mPlayBlueCardResultsState);
        const Base::PlayBlueCardResultsState& results = classic.mPlayBlueCardResultsState;
        EXPECT_EQ(results.mWinningPlayerIndex, c.winner) << c.what;
        EXPECT_EQ(results.mScoreTable[0], c.table[0]) << c.what;
        EXPECT_EQ(results.mScoreTable[1], c.table[1]) << c.what;
        if (c.winner >= 0) {
            // On own remotes the card is already given when the state is entered; no scores
            // callback has to be answered first, as it does on a shared remote.
            EXPECT_EQ(game.mPlayers[c.winner].mCardCount, 1u) << c.what;
        }
    }
}

TEST_F(GlimsyPlayTest, OnOwnRemotesTwoFindsInOneStepGoToTheHigherSeat) {
    GlimsyGame& game = Start(2);
    Base& classic = Mode();
    game.mCurrentCardType = Card::eFindItFirst;
    game.mNumItemsToFind = 1;
    classic.BeginTurn();
    classic.SwitchState(&classic.mPlayBlueCardState);
    EXPECT_TRUE(classic.mPlayBlueCardState.mbMultiPad);
    AnswerPrompts();
    EXPECT_TRUE(game.mPlayers[0].mbActive && game.mPlayers[1].mbActive);
    LeaveOnClock(classic.mPlayBlueCardState.mTimer, 12000);
    // Nobody has found anything yet, so this step only brings the timer down to 12 s and the race
    // goes on.
    Step();
    EXPECT_EQ(classic.mpCurrentState, &classic.mPlayBlueCardState);
    // Both finds are in place before the single step, so neither came first. Seat 1 gets the card
    // with 12000 ms kept as 12.0 s, unlike equal times in the results table, which go to the lower
    // seat.
    game.mPlayers[0].mPicturesFound = 1;
    game.mPlayers[1].mPicturesFound = 1;
    Step();
    ASSERT_EQ(classic.mpCurrentState, &classic.mPlayBlueCardResultsState);
    EXPECT_FLOAT_EQ(game.mTimeScore[1], 12.0f);
    EXPECT_EQ(classic.mPlayBlueCardResultsState.mWinningPlayerIndex, 1);
}

TEST_F(GlimsyPlayTest, ABlueCardNobodyFindsShowsTheAnswerForThreeSecondsThenNoWinner) {
    GlimsyGame& game = Start(2);
    Base& classic = Mode();
    // Id 5 on tile 0 is the one picture the card accepts, so the answer state has something to
    // show. Without it mpPicture would stay null.
    Picture(5);
    game.mpCurrentCard = MakeCard(Card::eFindItFirst, {{5, 1}});
    game.mCurrentCardType = Card::eFindItFirst;
    game.mNumItemsToFind = 1;
    classic.BeginTurn();
    classic.SwitchState(&classic.mPlayBlueCardState);
    AnswerPrompts();
    LeaveOnClock(classic.mPlayBlueCardState.mTimer, 0);
    Step();
    ASSERT_EQ(classic.mpCurrentState, &classic.mShowAnswerState);
    EXPECT_NE(classic.mShowAnswerState.mpPicture, nullptr);
    // The answer is up for 2990 + 10 = 3000 ms. The two steps pin the limit from both sides: still
    // showing 10 ms early, gone at exactly three seconds.
    Advance(2990);
    Step();
    EXPECT_EQ(classic.mpCurrentState, &classic.mShowAnswerState);
    Advance(10);
    Step();
    ASSERT_EQ(classic.mpCurrentState, &classic.mPlayBlueCardResultsState);
    EXPECT_EQ(classic.mPlayBlueCardResultsState.mWinningPlayerIndex, -1);
}

// [SECTION] Red and green cards

TEST_F(GlimsyPlayTest, AFailedBidderPassesTheCardToTheNextLowerBidWithItsOwnBid) {
    GlimsyGame& game = Start(4);
    Base& classic = Mode();
    // After seat 0 fails at 8 the card goes to the lower seat of the two fives. Seat 2 is then
    // passed over, since its 5 is not below the 5 that just failed, and seat 3 searches for 2.
    const u32 bids[4] = {8, 5, 5, 2};
    for (u32 i = 0; i < 4; ++i) game.mPlayers[i].mBid = bids[i];
    game.mCurrentCardType = Card::eOutbid;
    game.mHighestBidder = 0;
    game.mNumItemsToFind = 8;
    // Bids, bidder and item count are set by hand above, because the search is entered here
    // without the bidding that would fill them in.
    classic.SwitchState(&classic.mPlayRedCardState);
    const struct {
        u32 searcher;
        u32 items;
    } steps[] = {{1, 5}, {3, 2}};
    for (const auto& s : steps) {
        LeaveOnClock(classic.mPlayRedCardState.mTimer, 0);
        Step();
        // Each change of searcher raises prompts, which have to be answered before the new seat is
        // active and its clock is checked. For 5 items that clock is 32 + 5 * 4 = 52 s, for 2
        // items 37 s.
        AnswerPrompts();
        ASSERT_EQ(classic.mpCurrentState, &classic.mPlayRedCardState);
        EXPECT_EQ(classic.mPlayRedCardState.mCurrentPlayer, s.searcher);
        EXPECT_EQ(game.mNumItemsToFind, s.items);
        EXPECT_EQ(game.NumActivePlayers(), 1u);
        EXPECT_TRUE(game.mPlayers[s.searcher].mbActive);
        // The new searcher's clock starts afresh: 30 s + 5 s an extra item + the intro.
        EXPECT_EQ(classic.mPlayRedCardState.mTimer.m_Time, 1000u * (32 + 5 * (s.items - 1)));
    }
    // Nobody bid below 2: the card is lost and the last searcher judged.
    LeaveOnClock(classic.mPlayRedCardState.mTimer, 0);
    Step();
    EXPECT_EQ(classic.mpCurrentState, &classic.mPlayRedCardResultsState);
    EXPECT_EQ(game.mHighestBidder, 3u);
    for (const GlimsyPlayer& player : game.mPlayers) EXPECT_EQ(player.mCardCount, 0u);
}

TEST_F(GlimsyPlayTest, ALowerBidderWhoSucceedsWinsTheCard) {
    GlimsyGame& game = Start(2);
    Base& classic = Mode();
    game.mPlayers[0].mBid = 4;
    game.mPlayers[1].mBid = 2;
    game.mCurrentCardType = Card::eOutbid;
    game.mHighestBidder = 0;
    game.mNumItemsToFind = 4;
    classic.SwitchState(&classic.mPlayRedCardState);
    LeaveOnClock(classic.mPlayRedCardState.mTimer, 0);
    Step();
    AnswerPrompts();
    // Two finds meet seat 1's own bid of 2. Seat 0's bid of 4 no longer counts, as the item count
    // fell with the hand-over.
    game.mPlayers[1].mPicturesFound = 2;
    Step();
    ASSERT_EQ(classic.mpCurrentState, &classic.mPlayRedCardResultsState);
    EXPECT_EQ(game.mHighestBidder, 1u);
    EXPECT_EQ(game.mPlayers[1].mCardCount, 1u);
}

TEST_F(GlimsyPlayTest, APersonalCardCountsItsItemsDownOnTheHud) {
    // The HUD's packages are needed here, since the numbers are read through ms_pHudScreen.
    GlimsyGame& game = Start(1, GlimsyGame::eGlimsyClassic, true);
    Base& classic = Mode();
    game.mCurrentPlayer = 0;
    game.mCurrentCardType = Card::ePersonal;
    game.mNumItemsToFind = 3;
    classic.BeginTurn();
    classic.SwitchState(&classic.mPlayGreenCardState);
    const cFeGlimsyNumbers& numbers = GlimsyFeInterface::ms_pHudScreen->m_Numbers;
    std::vector<u32> shown;
    // The HUD shows 3 less the finds, so four steps give 3, 2, 1, 0. The last of them also ends
    // the search and wins the card.
    for (u32 found = 0; found <= 3; ++found) {
        game.mPlayers[0].mPicturesFound = found;
        Step();
        shown.push_back(numbers.mValue);
    }
    EXPECT_EQ(shown, (std::vector<u32>{3, 2, 1, 0}));
    EXPECT_EQ(classic.mpCurrentState, &classic.mPlayGreenCardResultsState);
    EXPECT_EQ(game.mPlayers[0].mCardCount, 1u);
}

// [SECTION] Word match and the end of a turn

TEST_F(GlimsyPlayTest, AWordFoundInTimeEndsAtOnceAndWinsAWordCardAndAnUnfinishedOneNothing) {
    GlimsyGame& game = Start(1, GlimsyGame::eGlimsyAdvanced);
    Base& advanced = Mode();
    for (const bool finish : {true, false}) {
        // Reset takes away the card won in the first pass, so an empty slot 0 after the second
        // proves that an unfinished word earns nothing.
        game.mPlayers[0].Reset();
        game.mCurrentCardType = Card::eWordMatch;
        game.mNumItemsToFind = 3;  // "CAT"
        advanced.BeginTurn();
        advanced.SwitchState(&advanced.mWordMatchPlayState);
        // The unfinished word is left with 1 ms, so the first step must still be in play and the
        // one after Advance(1) ends it.
        LeaveOnClock(advanced.mWordMatchPlayState.mTimer, finish ? 10000 : 1);
        game.mPlayers[0].mPicturesFound = finish ? 3 : 2;
        Step();
        // Found: over at once with 10 s to go; else only when the clock runs out.
        EXPECT_EQ(advanced.mpCurrentState == &advanced.mWordMatchResultsState, finish);
        Advance(1);
        Step();
        ASSERT_EQ(advanced.mpCurrentState, &advanced.mWordMatchResultsState);
        EXPECT_EQ(game.mPlayers[0].mCardCount, finish ? 1u : 0u);
        EXPECT_EQ(game.mPlayers[0].mCardsCollected[0], finish ? Card::eWordMatch : Card::eInvalidCard);
        Advance(3000);
        Step();
        EXPECT_EQ(advanced.mpCurrentState, &advanced.mEndGameResultsState);
        advanced.mpCurrentState = nullptr;
    }
}

TEST_F(GlimsyPlayTest, TheWordGameEndsItsPlayOnTheFindWithTenPointsASecondLeft) {
    GlimsyGame& game = Start(1, GlimsyGame::eWordMatch);
    Base& words = Mode();
    game.mCurrentCardType = Card::eWordMatch;
    game.mNumItemsToFind = 3;
    words.BeginTurn();
    words.SwitchState(&words.mWordMatchPlayState);
    LeaveOnClock(words.mWordMatchPlayState.mTimer, 10000);
    // The third find meets mNumItemsToFind, so play stops in this step and the 10 s still on the
    // clock go into the score.
    game.mPlayers[0].mPicturesFound = 3;
    Step();
    ASSERT_EQ(words.mpCurrentState, &words.mWordMatchResultsState);
    // 10 s left: 100, and 30 for three pictures.
    EXPECT_EQ(game.mPlayers[0].m_Score, 130u);
}

TEST_F(GlimsyPlayTest, InAShowTheCrowdCheersAWinnerAndTheHighestBidAndSighsOrGaspsAtALoser) {
    using namespace GameShowCommon;
    Start(2);
    Base& m = Mode();
    GameShowGame& stage = gGameShowManager.mGameShowGame;
    gGameShowManager.m_LastCrowdReaction = eCR_None;
    // Without the studio nobody reacts.
    m.ShowWinner(0, true);
    m.ShowLoser(1);
    m.SwitchState(&m.mBiddingResultsState);
    EXPECT_EQ(gGameShowManager.m_LastCrowdReaction, eCR_None);
    // Only the flag is set; it is enough for the controller to treat the studio as present and
    // pass its reactions on.
    stage.mInitialisationState = GameShowGame::eIS_Initialised;
    m.SwitchState(&m.mBiddingResultsState);
    EXPECT_EQ(gGameShowManager.m_LastCrowdReaction, eCR_Cheer);
    // A loser hears a sigh or a gasp by the cosmetic stream's draw, non-zero a sigh.
    std::set<eCrowdReaction> heard;
    for (int i = 0; i < 12; ++i) {
        // The copy draws ahead without moving the real stream, so it foretells the draw ShowLoser
        // makes next. It has to be taken again each time round, because that call moves the stream
        // on.
        RandomNumber next = mRandom.m_NonCriticalRand;
        const eCrowdReaction expected = next.Rand(0, 2) != 0 ? eCR_Ahh : eCR_Gasp;
        m.ShowLoser(1);
        EXPECT_EQ(gGameShowManager.m_LastCrowdReaction, expected) << i;
        heard.insert(gGameShowManager.m_LastCrowdReaction);
    }
    // Twelve losers must bring out both reactions; otherwise the comparison above would have
    // tested only one side of the draw.
    EXPECT_EQ(heard, (std::set<eCrowdReaction>{eCR_Gasp, eCR_Ahh}));
    m.ShowWinner(1, true);
    EXPECT_EQ(gGameShowManager.m_LastCrowdReaction, eCR_Cheer);
    // The show manager is a global that outlives the test, so the stage, the crowd and the last
    // reaction are put back for the tests that follow.
    stage.mInitialisationState = GameShowGame::eIS_Invalid;
    stage.mCrowd.mState = GameShowCrowd::eS_Invalid;
    gGameShowManager.m_LastCrowdReaction = eCR_None;
}

TEST_F(GlimsyPlayTest, AWinnerAtTheEndOfATurnEndsTheGameWithoutAnotherEvent) {
    // The limit has to be set before Start, which hands the options to Init. With this setting six
    // cards win the game and five do not.
    mOptions.optionCardLimit = 1;
    GlimsyGame& game = Start(3);
    Base& classic = Mode();
    game.mPlayers[2].mCardCount = 6;
    classic.SwitchState(&classic.mEndGameResultsState);
    Step();
    EXPECT_TRUE(classic.mGameOver);
    // The results state stays current once the game is over, so no pad is passed and no new turn
    // begins.
    EXPECT_EQ(classic.mpCurrentState, &classic.mEndGameResultsState);
    game.mPlayers[2].mCardCount = 5;
    // The flag stays set from the first half, so it is cleared by hand before the step with five
    // cards can show that play goes on to the next seat.
    classic.mGameOver = false;
    Step();
    EXPECT_FALSE(classic.mGameOver);
    EXPECT_EQ(classic.mpCurrentState, &classic.mPassThePadState);
}

}  // namespace
