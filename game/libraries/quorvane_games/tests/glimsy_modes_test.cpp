// The picture-search game's rule modes: each mode's transition table fed every event, then the rules
// each mode adds (scores, card sets, end tests, tie-breaks, the memory-match turn without cards, the
// countdown's bonus time and tile walk, the best guess's verdict).
#include "glimsy_play_fixture.h"

namespace {

using namespace GlimsyPlay;

// Drives a mode by sending it events directly instead of playing through its screens. A test
// starts a game through the fixture, feeds the table, then checks the mode's own rules on the same
// game. What the events change besides the current state, such as turn counts, carries over from
// row to row and can be checked after the table.
class GlimsyModeTest : public GlimsyPlayTest {
protected:
    // One line of a transition table. The event is a plain number, cast to the event type when it
    // is sent, so a table can be read as a list of event numbers.
    struct Row {
        s32 event;
        Card::CardType type;
        bool success;      // the blue search found it
        Base::State* entered;  // null: nothing entered
    };
    // Each row from no current state: the event under its card type, then the state it entered.
    void ExpectTable(const std::vector<Row>& rows) {
        Base& mode = Mode();
        for (const Row& row : rows) {
            Game().mCurrentCardType = row.type;
            // Set for each row because some modes choose between the results and the answer screen
            // by it. In the classic table event 13 enters the blue results after a find and the
            // answer screen after a miss.
            mode.mPlayBlueCardState.mbSuccess = row.success;
            // The answer state remembers which state follows it. A fixed one keeps a row from
            // depending on what an earlier row stored there.
            mode.mShowAnswerState.mNextState = &mode.mPlayGreenCardResultsState;
            // With no current state to begin with, a null in the row means that the event entered
            // nothing. Without this reset the state of the row before would still be there and a
            // missing transition would go unnoticed.
            mode.mpCurrentState = nullptr;
            mode.OnEvent(static_cast<GlimsyGameStateEvents>(row.event));
            EXPECT_EQ(mode.mpCurrentState, row.entered) << "event " << row.event << ", card type " << row.type;
            // Clears any prompt the entered state put up, so that it does not stay open into the
            // next row.
            AnswerPrompts();
        }
        // Leaves the tests a clean start for the steps they add after their table.
        mode.mpCurrentState = nullptr;
    }
};

// Short names to keep the table rows narrow. In the classic table, event 12 shows which play
// belongs to a type: ePersonal leads to the green card, eOutbid to the red and eFindItFirst to the
// blue.
constexpr Card::CardType kPersonal = Card::ePersonal;
constexpr Card::CardType kOutbid = Card::eOutbid;
constexpr Card::CardType kBlue = Card::eFindItFirst;
constexpr Card::CardType kWord = Card::eWordMatch;
constexpr Card::CardType kSilhouette = Card::eSilhouette;
constexpr Card::CardType kSounds = Card::eSoundsLike;

// [SECTION] Classic

TEST_F(GlimsyModeTest, ClassicTable) {
    Start(2);
    Base& m = Mode();
    // Events 5 and 12 branch on the card type, and 13 and 15 on whether the blue search succeeded,
    // so these have several rows. After event 5, for example, a personal card goes on to the
    // numbered die, an outbid card to the bidding and a blue card straight to its show. The
    // bidding needs the two seats started above: a lone player rolls the die instead.
    ExpectTable({
        {0, kPersonal, true, &m.mPassThePadState},
        {1, kPersonal, true, &m.mEndGameResultsState},
        {2, kPersonal, true, &m.mBeginTurnState},
        {3, kPersonal, true, &m.mColouredDiceRollState},
        {4, kPersonal, true, &m.mColouredDiceResultState},
        {5, kPersonal, true, &m.mNumberedDiceRollState},
        {5, kOutbid, true, &m.mBiddingState},
        {5, kBlue, true, &m.mShowCardState},
        {6, kPersonal, true, &m.mNumberedDiceResultState},
        {7, kPersonal, true, &m.mShowCardState},
        {8, kOutbid, true, &m.mBiddingResultsState},
        {9, kOutbid, true, &m.mShowCardState},
        {10, kPersonal, true, nullptr},
        {11, kPersonal, true, nullptr},
        {12, kPersonal, true, &m.mPlayGreenCardState},
        {12, kOutbid, true, &m.mPlayRedCardState},
        {12, kBlue, true, &m.mPlayBlueCardState},
        {13, kBlue, true, &m.mPlayBlueCardResultsState},
        {13, kBlue, false, &m.mShowAnswerState},
        {14, kBlue, true, nullptr},
        {15, kBlue, true, &m.mPlayBlueCardPassPad},
        {15, kBlue, false, &m.mShowAnswerState},
        {16, kBlue, true, &m.mShowCardState},
        {17, kBlue, true, &m.mEndGameResultsState},
        {18, kOutbid, true, &m.mPlayRedCardResultsState},
        {19, kOutbid, true, &m.mEndGameResultsState},
        {20, kPersonal, true, &m.mPlayGreenCardResultsState},
        {21, kPersonal, true, &m.mEndGameResultsState},
        {22, kPersonal, true, nullptr},
        {23, kPersonal, true, nullptr},
        {24, kPersonal, true, nullptr},
        {25, kPersonal, true, &m.mPlayGreenCardResultsState},
        {26, kPersonal, true, &m.mPassThePadState},
        {27, kPersonal, true, nullptr},
    });
    // A failed blue search shows the answer before the state it would have entered.
    m.mPlayBlueCardState.mbSuccess = false;
    // The table sees only that the answer screen comes up. This checks where it leads afterwards:
    // to the hand-over that a successful search enters directly.
    m.OnEvent(eEventBlueCardNextPlayer);
    EXPECT_EQ(m.mShowAnswerState.mNextState, &m.mPlayBlueCardPassPad);
}

// With nobody to bid against, the outbid card skips the bidding and takes the numbered die. The
// number rolled is both the count of items to find and the player's own bid.
TEST_F(GlimsyModeTest, ALonePlayersOutbidDieIsBothItemsAndBid) {
    GlimsyGame& game = Start(1);
    Base& m = Mode();
    game.mCurrentPlayer = 0;
    game.mCurrentCardType = kOutbid;
    m.OnEvent(eEventColouredDiceResultDone);
    ASSERT_EQ(m.mpCurrentState, &m.mNumberedDiceRollState);
    game.mNumItemsToFind = 4;
    // Seat 3 does not exist in a game for one. Finding 0 afterwards proves that the event set the
    // highest bidder and did not just leave an old value.
    game.mHighestBidder = 3;
    m.OnEvent(eEventNumberedDiceRollDone);
    EXPECT_EQ(game.mPlayers[0].mBid, 4u);
    EXPECT_EQ(game.mHighestBidder, 0u);
}

// Plays a personal card from the start of the turn to its results. With 17600 ms left, the part of
// a second is dropped: 17 points for time and 3 times 15 for the picks make 62.
TEST_F(GlimsyModeTest, ALonePlayersPersonalCardScoresWholeSecondsLeftAndFifteenAPick) {
    GlimsyGame& game = Start(1);
    Base& m = Mode();
    cHybridGlimsyPicture* pictures[3] = {Picture(1), Picture(2), Picture(3)};
    m.OnEvent(eEventStartGame);
    game.mCurrentPlayer = 0;
    game.mCurrentCardType = kPersonal;
    game.mNumItemsToFind = 3;
    m.BeginTurn();
    m.SwitchState(&m.mPlayGreenCardState);
    // Set after the play state is entered, so that entering it cannot overwrite the time left.
    LeaveOnClock(m.mPlayGreenCardState.mTimer, 17600);
    // The third pick reaches mNumItemsToFind, so the next step goes on to the results although
    // there is still time on the clock.
    for (cHybridGlimsyPicture* picture : pictures) m.OnSelectSuccess(0, picture, 1);
    Step();
    ASSERT_EQ(m.mpCurrentState, &m.mPlayGreenCardResultsState);
    EXPECT_EQ(m.GetPlayerScore(0), 17u + 3u * 15u);
}

// Each case is a fresh game whose card counts are written straight into the players before the end
// test is asked.
TEST_F(GlimsyModeTest, TheClassicGameEndsAtTheCardLimitWithTheFirstSeatToReachIt) {
    const struct {
        // This is a choice from the options and not a number of cards. Choice 0 ends the game at 3
        // cards, where 2 are not enough; choice 1 ends it at 6, where 5 are not enough; with
        // choice 2, 9 cards end it.
        u32 limit;
        u32 cards[3];
        bool over;
        // When two seats have reached the limit the lower one wins, as {3, 3, 0} gives seat 0. In
        // a case that is not over, the winner keeps the 0 it was given before the call.
        u32 winner;
    } cases[] = {
        {0, {2, 3, 0}, true, 1}, {0, {3, 3, 0}, true, 0}, {1, {3, 5, 4}, false, 0}, {1, {0, 0, 6}, true, 2}, {2, {9, 0, 0}, true, 0},
    };
    for (const auto& c : cases) {
        // Options are filled in before Start so that the new game begins with them.
        mOptions.optionCardLimit = c.limit;
        GlimsyGame& game = Start(3);
        for (u32 i = 0; i < 3; ++i) game.mPlayers[i].mCardCount = c.cards[i];
        u32 winner = 0;
        EXPECT_EQ(Mode().CheckForEndGame(winner), c.over) << c.limit;
        EXPECT_EQ(winner, c.winner) << c.limit;
        mGame->DeInit();
        delete mGame;
        // The fixture holds this pointer too. Clearing it keeps it from pointing at the deleted
        // game once the case is done.
        mGame = nullptr;
    }
}

// [SECTION] Advanced

TEST_F(GlimsyModeTest, AdvancedTable) {
    GlimsyGame& game = Start(2, GlimsyGame::eGlimsyAdvanced);
    Base& m = Mode();
    // Two things differ from the classic table. An outbid card has no way on from event 5, and a
    // failed blue search goes straight to its results or the hand-over (13 and 15 with false)
    // without showing the answer first.
    ExpectTable({
        {0, kPersonal, true, &m.mPassThePadState},
        {1, kPersonal, true, &m.mEndGameResultsState},
        {2, kPersonal, true, &m.mBeginTurnState},
        {3, kPersonal, true, &m.mColouredDiceRollState},
        {4, kPersonal, true, &m.mColouredDiceResultState},
        {5, kPersonal, true, &m.mNumberedDiceRollState},
        // No deck to pick memory-match cards from: the turn goes straight to its unfound results.
        {5, kBlue, true, &m.mPlayBlueCardResultsState},
        {5, kSilhouette, true, &m.mShowCardState},
        {5, kWord, true, &m.mShowCardState},
        {5, kSounds, true, &m.mShowCardState},
        {5, kOutbid, true, nullptr},
        {6, kPersonal, true, &m.mNumberedDiceResultState},
        {7, kPersonal, true, &m.mShowCardState},
        {8, kPersonal, true, &m.mBiddingResultsState},
        {9, kPersonal, true, &m.mShowCardState},
        {12, kPersonal, true, &m.mPlayGreenCardState},
        {12, kWord, true, &m.mWordMatchPlayState},
        {12, kBlue, true, &m.mPlayBlueCardState},
        {13, kBlue, false, &m.mPlayBlueCardResultsState},
        {15, kBlue, false, &m.mPlayBlueCardPassPad},
        {16, kBlue, true, &m.mPlayBlueCardResultsState},
        {17, kBlue, true, &m.mEndGameResultsState},
        {18, kPersonal, true, &m.mPlayRedCardResultsState},
        {19, kPersonal, true, &m.mEndGameResultsState},
        {21, kPersonal, true, &m.mEndGameResultsState},
        {22, kWord, true, &m.mWordMatchResultsState},
        {23, kWord, true, &m.mEndGameResultsState},
        {24, kPersonal, true, &m.mPlayGreenCardResultsState},
        {25, kPersonal, true, &m.mPlayGreenCardResultsState},
        {26, kPersonal, true, &m.mPassThePadState},
        {27, kPersonal, true, nullptr},
    });
    // The green verdict: a picture card needs every item (and at least one) or shows its answer.
    const struct {
        Card::CardType type;
        // The verdict compares these two counts. One of two sounds-like items shows the answer,
        // and so does 0 of 0, because a picture card with nothing found does not count as solved.
        // A personal card goes to its results even with 0 of 3.
        u32 toFind;
        u32 found;
        Base::State* entered;
    } verdicts[] = {
        {kSilhouette, 1, 1, &m.mPlayGreenCardResultsState}, {kSilhouette, 1, 0, &m.mShowAnswerState},
        {kSilhouette, 0, 0, &m.mShowAnswerState},           {kSounds, 2, 1, &m.mShowAnswerState},
        {kPersonal, 3, 0, &m.mPlayGreenCardResultsState},
    };
    for (const auto& v : verdicts) {
        game.mCurrentCardType = v.type;
        game.mNumItemsToFind = v.toFind;
        // The verdict reads the count of the player whose turn it is, so it is written to the
        // current player and not to a fixed seat.
        game.mPlayers[game.mCurrentPlayer].mPicturesFound = v.found;
        m.mpCurrentState = nullptr;
        m.OnEvent(eEventGreenCardDone);
        EXPECT_EQ(m.mpCurrentState, v.entered) << v.type << " " << v.toFind << " " << v.found;
    }
    m.mpCurrentState = nullptr;
}

// The sets are compared in order as well. The sounds-like card stands last, so leaving it out
// shortens the set without moving the other types.
TEST_F(GlimsyModeTest, TheAdvancedSetDropsTheSoundsLikeCardWithoutItsOption) {
    for (const bool soundsLike : {true, false}) {
        mOptions.soundsLikeCard = soundsLike;
        Start(2, GlimsyGame::eGlimsyAdvanced);
        Card::CardType* types = nullptr;
        u32 count = 0;
        Mode().GetAvailibleCards(&types, count);
        ASSERT_NE(types, nullptr);
        // The mode gives back a pointer and a count. The types are copied into a vector so that
        // the whole set can be compared at once.
        const std::vector<Card::CardType> set(types, types + count);
        std::vector<Card::CardType> expected = {kPersonal, kBlue, kWord, kSilhouette};
        if (soundsLike) expected.push_back(kSounds);
        EXPECT_EQ(set, expected);
        mGame->DeInit();
        delete mGame;
        mGame = nullptr;
    }
}

// Follows a turn for which no memory-match cards can be picked. The coloured die's result leads
// straight to the blue results, the old cards are cleared and no seat is named the winner.
TEST_F(GlimsyModeTest, AMemoryMatchTurnWithoutCardsEndsUnfoundInsteadOfShowingOldCards) {
    GlimsyGame& game = Start(2, GlimsyGame::eGlimsyAdvanced);
    Base& m = Mode();
    GlimsyCard* stale = MakeCard(kBlue);
    // Puts one leftover card in all three slots, as if from an earlier turn. If the turn did not
    // clear them, the check for nulls below would find it.
    m.mpCards[0] = m.mpCards[1] = m.mpCards[2] = stale;
    game.mCurrentCardType = kBlue;
    m.BeginTurn();
    m.OnEvent(eEventColouredDiceResultDone);
    ASSERT_EQ(m.mpCurrentState, &m.mPlayBlueCardResultsState);
    for (const GlimsyCard* card : m.mpCards) EXPECT_EQ(card, nullptr);
    // Seats count from 0, so -1 stands for nobody.
    EXPECT_EQ(m.mPlayBlueCardResultsState.mWinningPlayerIndex, -1);
    // The results stay up for 3 seconds. The step after that lets them finish, and the event they
    // send ends the turn.
    Advance(3000);
    Step();
    // Its results, then the end of the turn.
    EXPECT_EQ(m.mpCurrentState, &m.mEndGameResultsState);
}

// [SECTION] Quick draw

TEST_F(GlimsyModeTest, QuickdrawTable) {
    GlimsyGame& game = Start(2, GlimsyGame::eQuickDrawGreen);
    Base& m = Mode();
    auto& quick = game.mQuickdrawMode;
    // There are no dice in this mode, so events 3 and 5 enter nothing and event 2 goes straight to
    // showing the card. The rows also feed the turn counter, which is checked after the table; a
    // row added for an event that ends a turn changes that count.
    ExpectTable({
        {0, kPersonal, true, &m.mPassThePadState},
        {1, kPersonal, true, &m.mEndGameResultsState},
        {2, kPersonal, true, &m.mShowCardState},
        {3, kPersonal, true, nullptr},
        {5, kPersonal, true, nullptr},
        {7, kPersonal, true, nullptr},
        {8, kOutbid, true, &m.mBiddingResultsState},
        {9, kOutbid, true, &m.mShowCardState},
        {11, kPersonal, true, nullptr},
        {12, kPersonal, true, &m.mPlayGreenCardState},
        {13, kBlue, true, &m.mPlayBlueCardResultsState},
        {13, kBlue, false, &m.mShowAnswerState},
        {15, kBlue, true, &m.mPlayBlueCardPassPad},
        {16, kBlue, true, &m.mShowCardState},
        {17, kBlue, true, &m.mEndGameResultsState},
        {18, kOutbid, true, &m.mPlayRedCardResultsState},
        {19, kOutbid, true, &m.mEndGameResultsState},
        {20, kPersonal, true, &m.mPlayGreenCardResultsState},
        {21, kPersonal, true, &m.mEndGameResultsState},
        {22, kPersonal, true, nullptr},
        {24, kPersonal, true, nullptr},
        {25, kPersonal, true, &m.mPlayGreenCardResultsState},
        {26, kPersonal, true, &m.mPassThePadState},
    });
    // Events 1, 17, 19 and 21 each end a turn.
    EXPECT_EQ(quick.mTurnCount, 4);
    // The green mode draws its items once, 1 to 6, at the start.
    EXPECT_GE(game.mNumItemsToFind, 1u);
    EXPECT_LE(game.mNumItemsToFind, 6u);
    // Only the mode id is changed, on the same game. In the red mode the bidding comes before the
    // card is shown, so the end of the hand-over leads there, and the event itself makes the card
    // an outbid card.
    game.mCurrentGameMode = GlimsyGame::eQuickDrawRed;
    m.mpCurrentState = nullptr;
    m.OnEvent(eEventPassThePadDone);
    EXPECT_EQ(m.mpCurrentState, &m.mBiddingState);
    EXPECT_EQ(game.mCurrentCardType, kOutbid);
    m.mpCurrentState = nullptr;
}

// Time and finds are added up separately. With 7990 ms left and 3 pictures, the time gives 79.9,
// cut to 79, and the pictures 30, which makes 109. The cut falls on the points and not on the
// seconds, or the time would give only 70. A seventh picture adds nothing: 6 and 7 both give 60.
TEST_F(GlimsyModeTest, APlayScoresTenASecondLeftAndTenAPictureUpToSix) {
    GlimsyGame& game = Start(1, GlimsyGame::eQuickDrawBlue);
    auto& quick = game.mQuickdrawMode;
    const struct {
        u32 found;
        u32 msLeft;
        u32 points;
    } cases[] = {{0, 5000, 50}, {1, 5000, 60}, {6, 0, 60}, {7, 0, 60}, {3, 7990, 109}};
    for (const auto& c : cases) {
        // Back to zero for each case, so that the points of the one before are not counted again.
        game.mPlayers[0].m_Score = 0;
        game.mPlayers[0].mPicturesFound = c.found;
        quick.mPlayGreenCardState.mTimer.CountDownMs(c.msLeft);
        // Set directly and not through SwitchState, so that entering the state cannot restart the
        // timer just set. The state must be the current one when the score is worked out.
        quick.mpCurrentState = &quick.mPlayGreenCardState;
        quick.SetScore();
        quick.PlayerWonCard(0, kPersonal);
        EXPECT_EQ(game.mPlayers[0].m_Score, c.points) << c.found << " " << c.msLeft;
    }
    quick.mpCurrentState = nullptr;
}

// A lone player gets three rounds and no hand-over of the pad. The round shown on the clock is one
// more than the turns already finished, so it runs from 1 to 3 and does not start at 0.
TEST_F(GlimsyModeTest, TheHighScoreModesBlueGameShowsRoundsOneToThreeOfThree) {
    mOptions.scoreType = EScoreType_VeriVuzadAvuzi;
    GlimsyGame& game = Start(1, GlimsyGame::eQuickDrawBlue, true);
    auto& quick = game.mQuickdrawMode;
    EXPECT_EQ(quick.GetNumRounds(), 3u);
    EXPECT_FALSE(quick.IsPassThePad());
    quick.OnEvent(eEventStartGame);
    const cFeGlimsyClock& clock = GlimsyFeInterface::ms_pHudScreen->m_TurnClock;
    std::vector<std::pair<s32, s32>> rounds;
    u32 winner = 0;
    // Each pass is a short turn: the end of the card show starts the play and puts the round on
    // the clock, and the end of the results counts the turn. The end test is asked first, so it
    // sees 0, 1 and 2 finished turns and must say no each time.
    for (int turn = 0; turn < 3; ++turn) {
        EXPECT_FALSE(quick.CheckForEndGame(winner)) << turn;
        quick.mpCurrentState = nullptr;
        quick.OnEvent(eEventShowCardDone);
        // The first argument is the current round and the second the total, the pair that the
        // clock's text is filled with.
        rounds.emplace_back(clock.mRoundArguments[0].i, clock.mRoundArguments[1].i);
        quick.mpCurrentState = nullptr;
        quick.OnEvent(eEventBlueCardResultsDone);
    }
    EXPECT_EQ(rounds, (std::vector<std::pair<s32, s32>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_TRUE(quick.CheckForEndGame(winner));
    quick.mpCurrentState = nullptr;
}

// A round is one turn for each living seat. With three alive, 3 turns make a whole round and 4
// stand in the middle of the next, so scores of 40, 50 and 10 end the game at 3 but not at 4.
TEST_F(GlimsyModeTest, ATieBreakQuickdrawEndsOnlyWithOneSeatAheadAfterAWholeRound) {
    mOptions.reasonForGameShowMiniGame = eReasonForMiniGame_Tie;
    mOptions.isGameShowMiniGame = true;
    const struct {
        // A seat with 0 lives is out and is not counted in the round. With {1, 0, 1} two turns are
        // already a whole round. With nobody alive the game is over even at 0 turns.
        s32 lives[3];
        // Two seats level at the top keep the game going, however far behind the third is: 40, 40
        // and 10 do not end it.
        u32 scores[3];
        s32 turns;
        bool over;
    } cases[] = {
        {{1, 1, 1}, {0, 0, 0}, 3, false},  {{1, 1, 1}, {40, 40, 10}, 3, false}, {{1, 1, 1}, {40, 50, 10}, 3, true},
        {{1, 1, 1}, {40, 50, 10}, 4, false}, {{1, 0, 1}, {40, 0, 10}, 2, true},  {{0, 0, 0}, {0, 0, 0}, 0, true},
    };
    for (const auto& c : cases) {
        // The lives come from the options, so they are set before the game starts. Scores and
        // turns belong to the game and can be written only afterwards.
        for (u32 i = 0; i < 3; ++i) mOptions.gameShowLives[i] = c.lives[i];
        GlimsyGame& game = Start(3, GlimsyGame::eQuickDrawGreen);
        for (u32 i = 0; i < 3; ++i) game.mPlayers[i].m_Score = c.scores[i];
        game.mQuickdrawMode.mTurnCount = c.turns;
        u32 winner = 0;
        EXPECT_EQ(game.mQuickdrawMode.CheckForEndGame(winner), c.over) << c.scores[0] << " " << c.scores[1] << " " << c.turns;
        mGame->DeInit();
        delete mGame;
        mGame = nullptr;
    }
}

// [SECTION] Memory match

TEST_F(GlimsyModeTest, MemoryMatchTable) {
    GlimsyGame& game = Start(2, GlimsyGame::eMemoryMatch);
    Base& m = Mode();
    // The blue card is the one type fed here. Finished red results (18 and 19) enter nothing in
    // this mode, and shows go to the mode's own state, mMemoryMatchShowCardState, instead of the
    // common one.
    ExpectTable({
        {0, kBlue, true, &m.mPassThePadState},
        {1, kBlue, true, &m.mEndGameResultsState},
        {2, kBlue, true, &m.mPlayBlueCardResultsState},
        {3, kBlue, true, nullptr},
        {7, kBlue, true, nullptr},
        {8, kBlue, true, &m.mBiddingResultsState},
        {9, kBlue, true, &m.mMemoryMatchShowCardState},
        {11, kBlue, true, nullptr},
        {12, kBlue, true, &m.mPlayBlueCardState},
        {13, kBlue, true, &m.mPlayBlueCardResultsState},
        {15, kBlue, true, &m.mPlayBlueCardPassPad},
        {16, kBlue, true, &m.mMemoryMatchShowCardState},
        {17, kBlue, true, &m.mEndGameResultsState},
        {18, kBlue, true, nullptr},
        {19, kBlue, true, nullptr},
        {20, kBlue, true, &m.mPlayGreenCardResultsState},
        {21, kBlue, true, &m.mEndGameResultsState},
        {22, kBlue, true, nullptr},
        {25, kBlue, true, nullptr},
        {26, kBlue, true, &m.mPassThePadState},
    });
    // Events 1, 17 and 21 count turns; the hand-over (15) does not.
    EXPECT_EQ(game.mMemoryMatchMode.mTurnCount, 3);
}

// The game lasts one turn for each seat still alive. Four seats go on at 3 turns and end at 4;
// three seats with one out go on at 1 and end at 2.
TEST_F(GlimsyModeTest, TheMemoryMatchGameEndsWhenEveryLivingSeatHasHadItsTurn) {
    const struct {
        u32 seats;
        eReasonForMiniGame reason;
        // The list has four entries whatever the number of seats. In the last case the fourth
        // belongs to no player and must not be counted, or the game would need a third turn.
        s32 lives[4];
        s32 lastGoingOn;  // the last turn count that does not end it
    } cases[] = {
        {4, eReasonForMiniGame_Normal, {1, 1, 1, 1}, 3},
        {1, eReasonForMiniGame_Normal, {1, 1, 1, 1}, 0},
        {3, eReasonForMiniGame_Tie, {1, 0, 1, 1}, 1},
    };
    for (const auto& c : cases) {
        mOptions.reasonForGameShowMiniGame = c.reason;
        for (u32 i = 0; i < 4; ++i) mOptions.gameShowLives[i] = c.lives[i];
        GlimsyGame& game = Start(c.seats, GlimsyGame::eMemoryMatch);
        u32 winner = 0;
        // Each case is asked on both sides of its limit, so an end that comes one turn early or
        // late fails.
        game.mMemoryMatchMode.mTurnCount = c.lastGoingOn;
        EXPECT_FALSE(game.mMemoryMatchMode.CheckForEndGame(winner)) << c.seats;
        game.mMemoryMatchMode.mTurnCount = c.lastGoingOn + 1;
        EXPECT_TRUE(game.mMemoryMatchMode.CheckForEndGame(winner)) << c.seats;
        mGame->DeInit();
        delete mGame;
        mGame = nullptr;
    }
    // A tie-break with nobody alive is over rather than dividing by no seats.
    mOptions.reasonForGameShowMiniGame = eReasonForMiniGame_EndGame;
    for (s32& lives : mOptions.gameShowLives) lives = 0;
    GlimsyGame& game = Start(2, GlimsyGame::eMemoryMatch);
    u32 winner = 0;
    EXPECT_TRUE(game.mMemoryMatchMode.CheckForEndGame(winner));
    // The game holds an object for each of these modes whichever one is being played, so the quick
    // draw can be asked in the same game.
    EXPECT_TRUE(game.mQuickdrawMode.CheckForEndGame(winner));
}

// [SECTION] Card countdown

TEST_F(GlimsyModeTest, CardCountdownTable) {
    GlimsyGame& game = Start(2, GlimsyGame::eCardCountdown);
    Base& m = Mode();
    // A finished search (13) goes straight to the end of the turn, with no results screen between.
    // Events 16 and 20 both bring up the next card.
    ExpectTable({
        {0, kBlue, true, &m.mPassThePadState},
        {1, kBlue, true, &m.mEndGameResultsState},
        {2, kBlue, true, &m.mShowCardState},
        {3, kBlue, true, nullptr},
        {9, kBlue, true, nullptr},
        {12, kBlue, true, &m.mPlayBlueCardState},
        {13, kBlue, true, &m.mEndGameResultsState},
        {16, kBlue, true, &m.mShowCardState},
        {17, kBlue, true, nullptr},
        {20, kBlue, true, &m.mShowCardState},
        {21, kBlue, true, nullptr},
        {25, kBlue, true, nullptr},
        {26, kBlue, true, &m.mPassThePadState},
    });
    // The card shows for 1.5 s; the play runs multi-turn on one remote for the countdown's time.
    m.OnEvent(eEventBlueCardPassPadDone);
    EXPECT_EQ(m.mShowCardState.mTimer.m_Time, 1500u);
    // The mode keeps its time in seconds as a float, while the state's timer counts whole
    // milliseconds, so 12.0 must arrive as 12000.
    game.mCardCountdownMode.mTimeRemaining = 12.0f;
    m.OnEvent(eEventShowCardDone);
    EXPECT_FALSE(m.mPlayBlueCardState.mbMultiPad);
    EXPECT_TRUE(m.mPlayBlueCardState.mbMultiTurn);
    EXPECT_EQ(m.mPlayBlueCardState.mTimer.m_Time, 12000u);
    m.mpCurrentState = nullptr;
}

// Checks the two helpers on their own, then the event that both a find and a lost turn go through.
// After a find the same seat goes on with its time and bonus; once the countdown has run out, the
// next seat starts afresh.
TEST_F(GlimsyModeTest, TheCountdownsBonusShrinksWithCardsAndNeverLiftsItAbove15Seconds) {
    const struct {
        u32 cards;
        // The bonus begins at 5 seconds and loses half a second for each card held: 2 cards give 4
        // and 5 give 2.5. It stops at 0, so 14 cards do not take time away.
        f32 bonus;
    } bonuses[] = {{0, 5.0f}, {2, 4.0f}, {5, 2.5f}, {10, 0.0f}, {14, 0.0f}};
    for (const auto& b : bonuses) EXPECT_FLOAT_EQ(GlimsyCardCountdown::BonusTime(b.cards), b.bonus) << b.cards;
    const struct {
        u32 tile;
        // The eight tiles form a ring. One step back from 0 gives 7 and one step on from 7 gives
        // 0, so the unsigned index does not run below zero or past the last tile.
        s32 direction;
        u32 next;
    } walks[] = {{0, -1, 7}, {7, 1, 0}, {3, 1, 4}, {3, -1, 2}};
    for (const auto& w : walks) EXPECT_EQ(GlimsyCardCountdown::StepTile(w.tile, w.direction), w.next) << w.tile;

    GlimsyGame& game = Start(2, GlimsyGame::eCardCountdown);
    auto& countdown = game.mCardCountdownMode;
    countdown.OnEvent(eEventStartGame);
    AnswerPrompts();
    game.mCurrentPlayer = 0;
    countdown.mCurrentPlayer = 0;
    // The current seat is kept in the game, the mode and the play state. While the play state
    // names the same seat as the mode, the event carries on that player's run. Further down only
    // the play state's seat is moved, which marks the turn as passed on.
    countdown.mPlayBlueCardState.mCurrentPlayer = 0;
    game.mPlayers[0].mCardCount = 2;
    countdown.mPlayBlueCardState.mTimer.CountDownMs(12000);
    // The bonus is worked out from the 2 cards held, as 4 seconds, and stored before the event
    // adds it to the time left on the timer.
    countdown.mBonusTime = GlimsyCardCountdown::BonusTime(2);
    countdown.mpCurrentState = &countdown.mPlayBlueCardState;
    countdown.OnEvent(eEventBlueCardNextPlayer);
    // 12 s + 4 s of bonus, capped at 15; the next card asks for one more item than the cards held.
    EXPECT_FLOAT_EQ(countdown.mTimeRemaining, 15.0f);
    EXPECT_EQ(game.mNumItemsToFind, 3u);
    EXPECT_EQ(countdown.mpCurrentState, &countdown.mShowCardState);
    // The countdown ran out and the race moved on: the next seat starts with 15 s after the hand-over.
    countdown.mPlayBlueCardState.mCurrentPlayer = 1;
    // A remainder different from 15, to show that the next seat gets a full countdown and not what
    // the last one left.
    countdown.mTimeRemaining = 3.0f;
    countdown.OnEvent(eEventBlueCardNextPlayer);
    EXPECT_EQ(countdown.mpCurrentState, &countdown.mPlayBlueCardPassPad);
    EXPECT_FLOAT_EQ(countdown.mTimeRemaining, 15.0f);
    EXPECT_EQ(countdown.mCurrentPlayer, 1u);
    // The new seat holds no cards yet, so the rule of one more than the cards held starts it at a
    // single item.
    EXPECT_EQ(game.mNumItemsToFind, 1u);
    AnswerPrompts();
    // Equal top counts: the lower seat wins.
    game.mPlayers[0].mCardCount = 4;
    game.mPlayers[1].mCardCount = 4;
    // Seat 9 does not exist, so reading 0 afterwards proves that the end test wrote the winner.
    u32 winner = 9;
    EXPECT_TRUE(countdown.CheckForEndGame(winner));
    EXPECT_EQ(winner, 0u);
    countdown.mpCurrentState = nullptr;
}

// [SECTION] Best guess

TEST_F(GlimsyModeTest, BestGuessTable) {
    GlimsyGame& game = Start(2, GlimsyGame::eBestGuess);
    Base& m = Mode();
    auto& guess = game.mBestGuessMode;
    // Event 12 has no row because it depends on whether the card is being shown for the first or
    // the second time; both cases follow the table. Event 0 goes straight to the card, without the
    // hand-over most other modes begin with.
    ExpectTable({
        {0, kOutbid, true, &m.mShowCardState},
        {1, kOutbid, true, &m.mEndGameResultsState},
        {2, kOutbid, true, &m.mShowCardState},
        {3, kOutbid, true, nullptr},
        {8, kOutbid, true, &guess.mBestGuessResultsState},
        {9, kOutbid, true, &m.mEndGameResultsState},
        {11, kOutbid, true, nullptr},
        {13, kOutbid, true, nullptr},
        {18, kOutbid, true, &m.mShowCardState},
        {20, kPersonal, true, &m.mShowCardState},
        {22, kOutbid, true, nullptr},
        {25, kOutbid, true, nullptr},
        {26, kOutbid, true, &m.mPassThePadState},
    });
    // The first show leads to the look, the second to bidding on 1 to 9 in falling order.
    guess.mbShowCardSecondTime = false;
    game.mCurrentCardType = kPersonal;
    m.OnEvent(eEventShowCardDone);
    EXPECT_EQ(m.mpCurrentState, &m.mPlayGreenCardState);
    EXPECT_EQ(m.mPlayGreenCardState.mTimer.m_Time, 12000u);
    m.mpCurrentState = nullptr;
    guess.mbShowCardSecondTime = true;
    m.OnEvent(eEventShowCardDone);
    EXPECT_EQ(m.mpCurrentState, &m.mBiddingState);
    EXPECT_FALSE(m.mBiddingState.mRandomCountdown);
    EXPECT_EQ(m.mBiddingState.mMaxBidCount, 9u);
    EXPECT_EQ(game.NumActivePlayers(), 0u);
    AnswerPrompts();
    m.mpCurrentState = nullptr;
}

// The card asks for two of the three pictures, so 2 is the exact bid. For the bids 5, 2 and 0 the
// distances are 3, 0 and 2: seat 1 wins and seat 0 loses a life.
TEST_F(GlimsyModeTest, TheClosestBidWinsTheFurthestLosesALifeAndTiesGoToTheFirst) {
    const struct {
        const char* what;
        u32 bids[3];
        s32 winner;
        // A loser of -1 means that nobody was off. When all are off by the same amount, seat 0 is
        // both the closest and the furthest, so it wins the card and loses a life in one turn.
        s32 loser;
    } cases[] = {
        {"all exact", {2, 2, 2}, 0, -1},
        {"all one off", {1, 3, 1}, 0, 0},
        {"spread", {5, 2, 0}, 1, 0},
    };
    mOptions.reasonForGameShowMiniGame = eReasonForMiniGame_Tie;
    for (s32& lives : mOptions.gameShowLives) lives = 2;
    GlimsyGame& game = Start(3, GlimsyGame::eBestGuess);
    auto& guess = game.mBestGuessMode;
    Picture(1);
    Picture(2);
    Picture(3);
    game.mCurrentCamera = 0;
    game.mpCurrentCard = MakeCard(kOutbid, {{1, 1}, {3, 1}});
    for (const auto& c : cases) {
        for (u32 i = 0; i < 3; ++i) {
            // One game serves all the cases, so bids, lives and cards are written again for each;
            // otherwise a life lost or a card won would carry over.
            game.mPlayers[i].mBid = c.bids[i];
            game.mPlayers[i].mLives = 2;
            game.mPlayers[i].mCardCount = 0;
        }
        guess.mpCurrentState = nullptr;
        guess.SwitchState(&guess.mBestGuessResultsState);
        EXPECT_EQ(guess.mBestGuessResultsState.mWinningPlayerIndex, c.winner) << c.what;
        EXPECT_EQ(guess.mBestGuessResultsState.mLosingPlayerIndex, c.loser) << c.what;
        // The three pictures revealed (1 s, then 50 ms each), the winner's card, then 3 s.
        for (int i = 0; i < 4; ++i) {
            // A second is more than the wait before any of these steps, so each pass takes one:
            // three pictures, then the card for the winner.
            Advance(1000);
            Step();
        }
        EXPECT_EQ(game.mPlayers[c.winner].mCardCount, 1u) << c.what;
        EXPECT_EQ(mPictures[0]->mValid, 0u);
        EXPECT_EQ(mPictures[1]->mValid, 1u);
        Advance(3000);
        Step();
        EXPECT_EQ(guess.mpCurrentState, &guess.mEndGameResultsState) << c.what;
        for (u32 i = 0; i < 3; ++i) {
            // Only the loser goes from 2 lives to 1. In the first case c.loser is -1 and matches
            // no seat, so all three must keep 2.
            EXPECT_EQ(game.mPlayers[i].mLives, static_cast<s32>(i) == c.loser ? 1 : 2) << c.what << " seat " << i;
        }
    }
    guess.mpCurrentState = nullptr;
}

// With no pictures the right answer is 0, so a bid of 1 beats a bid of 3. There is nothing to
// reveal, so the first step already gives the winner the card.
TEST_F(GlimsyModeTest, ATileWithoutPicturesNamesTheWinnerAtOnce) {
    GlimsyGame& game = Start(2, GlimsyGame::eBestGuess);
    auto& guess = game.mBestGuessMode;
    game.mpCurrentCard = MakeCard(kPersonal);
    game.mPlayers[0].mBid = 3;
    game.mPlayers[1].mBid = 1;
    guess.SwitchState(&guess.mBestGuessResultsState);
    Step();
    EXPECT_EQ(game.mPlayers[1].mCardCount, 1u);
    // The closing wait is 3 seconds from then on: after 2990 ms the results are still up, and the
    // last 10 ms end them.
    Advance(2990);
    Step();
    EXPECT_EQ(guess.mpCurrentState, &guess.mBestGuessResultsState);
    Advance(10);
    Step();
    EXPECT_EQ(guess.mpCurrentState, &guess.mEndGameResultsState);
    guess.mpCurrentState = nullptr;
}

// The tie-break goes by the players still alive and the plain game by the turns played, so one
// test takes both kinds through the same end check.
TEST_F(GlimsyModeTest, ABestGuessTieBreakEndsWhenAllButOneAreOutAndAPlainGameAfterOneTurn) {
    mOptions.reasonForGameShowMiniGame = eReasonForMiniGame_Tie;
    GlimsyGame& game = Start(3, GlimsyGame::eBestGuess);
    auto& guess = game.mBestGuessMode;
    u32 winner = 0;
    const s32 lives[][3] = {{1, 1, 1}, {0, 1, 1}, {0, 1, 0}};
    const bool over[] = {false, false, true};
    for (u32 c = 0; c < 3; ++c) {
        // The lives are written into the players of a running game. Three and then two left alive
        // go on; the third row leaves only seat 1 and ends it.
        for (u32 i = 0; i < 3; ++i) game.mPlayers[i].mLives = lives[c][i];
        EXPECT_EQ(guess.CheckForEndGame(winner), over[c]) << c;
    }
    // Nobody alive: no starting player, and the game ends instead of searching for one.
    for (GlimsyPlayer& player : game.mPlayers) player.mLives = 0;
    guess.OnEvent(eEventStartGame);
    // The flag must already be set by the start event, as there is no seat that could take a turn
    // and bring on the end check.
    EXPECT_TRUE(guess.IsGameOver());
    mGame->DeInit();
    delete mGame;
    mGame = nullptr;

    mOptions.reasonForGameShowMiniGame = eReasonForMiniGame_Normal;
    GlimsyGame& plain = Start(3, GlimsyGame::eBestGuess);
    EXPECT_FALSE(plain.mBestGuessMode.CheckForEndGame(winner));
    // One turn is the whole plain game, since all seats bid on the same card within it.
    plain.mBestGuessMode.mTurnCount = 1;
    EXPECT_TRUE(plain.mBestGuessMode.CheckForEndGame(winner));
}

// [SECTION] Word match

TEST_F(GlimsyModeTest, WordMatchTable) {
    GlimsyGame& game = Start(2, GlimsyGame::eWordMatch);
    Base& m = Mode();
    // Only the word card's own events lead anywhere after the show: 12 to the play, 22 to the
    // results and 23 to the end of the turn. The events that finish blue and green cards (13, 17
    // and 20) enter nothing here.
    ExpectTable({
        {0, kWord, true, &m.mPassThePadState},
        {1, kWord, true, &m.mEndGameResultsState},
        {2, kWord, true, &m.mShowCardState},
        {3, kWord, true, nullptr},
        {8, kWord, true, nullptr},
        {12, kWord, true, &m.mWordMatchPlayState},
        {13, kWord, true, nullptr},
        {17, kWord, true, nullptr},
        {20, kWord, true, nullptr},
        {22, kWord, true, &m.mWordMatchResultsState},
        {23, kWord, true, &m.mEndGameResultsState},
        {25, kWord, true, nullptr},
        {26, kWord, true, &m.mPassThePadState},
    });
    // Two seats: two turns end the game.
    u32 winner = 0;
    // One turn for each seat, checked on both sides of the limit.
    game.mWordMatchMode.mTurnCount = 1;
    EXPECT_FALSE(game.mWordMatchMode.CheckForEndGame(winner));
    game.mWordMatchMode.mTurnCount = 2;
    EXPECT_TRUE(game.mWordMatchMode.CheckForEndGame(winner));
}

// [SECTION] Show rounds

// A show round of each mode from 2 to 9, alone or for two, ends by its own rules within about two
// minutes of game time when nobody finds anything: searches run out, hand-overs are answered, a bid
// without its screen is the current player's.
TEST_F(GlimsyModeTest, EveryShowRoundEndsByItsOwnRulesWithoutFinds) {
    // Walks the mode ids by number, so it relies on the modes between these two having consecutive
    // values. A mode added between them is played here as well.
    for (u32 mode = GlimsyGame::eQuickDrawBlue; mode <= GlimsyGame::eWordMatch; ++mode) {
        for (const u32 seats : {1u, 2u}) {
            // The mode is named twice, here in the options as the show's round and again in the
            // calls that start it, and the two must agree.
            mOptions.isGameShowMiniGame = true;
            mOptions.gameShowMiniGameID = mode;
            const auto id = static_cast<GlimsyGame::GlimsyGameMode>(mode);
            GlimsyGame& game = Start(seats, id);
            game.StartGame(id);
            s32 ms = 0;
            bool going = true;
            // The limit of 150 seconds of game time lies above the two minutes a round may need. A
            // round that does not end by itself then fails the check below and does not hang the
            // test.
            while (going && ms < 150000) {
                // Answered before each update because a hand-over can come up at any time, and the
                // round would wait for it until the limit.
                AnswerPrompts();
                Advance(40);
                ms += 40;
                // Update returns false once the round is over. At 40 ms a step the loop makes at
                // most 3750 of these calls.
                going = game.Update();
            }
            EXPECT_FALSE(going) << "mode " << mode << ", " << seats << " seats";
            mGame->DeInit();
            delete mGame;
            mGame = nullptr;
        }
    }
}

}  // namespace
