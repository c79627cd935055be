// The block-tower game's turns: the turn order and the end of a round, the card follow-ups, the hand-over
// between games of a match, the points on offer and the results, the game-over sequence's gravity and
// rest values, and pulling, tapping, dropping and placing blocks in the tower's own world.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Games/Torrel/Torrel.h"
#include "framework/toolkits/time/Clocks.h"
#include "physics/KVPhysicsManager.h"
#include "random_number_manager/RandomNumberManager.h"
#include "torrel_world_fixture.h"

namespace {

// Seats below players become local humans, numbered upwards from kLocalPlayerType; with two
// players, seat 0 gets the base value and seat 1 the base plus one. Entries past the last seat
// keep whatever TorrelOptions gives them.
TorrelOptions TurnOptions(u32 players, u32 mode) {
    TorrelOptions options;
    options.numLocalPlayers = players;
    options.numAiPlayers = 0;
    options.numNetworkPlayers = 0;
    options.gameMode = mode;
    for (u32 seat = 0; seat < players; ++seat) {
        options.playerTypes[seat] = QuorvaneGameOptions::kLocalPlayerType + seat;
    }
    return options;
}

// Time in these tests moves only through this call, on clock 0. Timed code notices the jump at its
// next update, so a test must advance first and update afterwards.
void AdvanceClock(u32 ms) {
    Morwel::Clocks::m_GameClock[0] = cTime::FromMilliseconds(Morwel::Clocks::m_GameClock[0].Milliseconds() + ms);
}

// [SECTION] Turns without a world (the grid alone)

class TorrelTurnsTest : public ::testing::Test {
protected:
    // The game clock and the record of played sounds are global, so both are reset here; otherwise
    // time and sounds left by one test would leak into the next. This happens before the game is
    // created, so it starts at time zero.
    void SetUp() override {
        random.Initialise();
        Morwel::Clocks::m_GameClock[0] = cTime::FromMilliseconds(0);
        gAudioInterface.ClearPlayed();
        game = static_cast<Torrel*>(Torrel::Instance(true));
    }
    // The fixture owns the instance from SetUp: it is shut down first and then deleted, once per
    // test.
    void TearDown() override {
        game->DeInit();
        delete game;
    }
    // Can be called several times in one test, each call starting afresh on the same object. The
    // start and current player are overwritten together after the reset, because the end of a
    // round is judged against the start player.
    void Start(u32 players, u32 mode = 0, s32 firstPlayer = 0) {
        const TorrelOptions options = TurnOptions(players, mode);
        game->Init(options);
        game->ResetGame();
        game->m_StartPlayer = game->m_CurrentPlayerID = firstPlayer;
    }
    // The states are members of the game, so comparing addresses is enough to tell which one is
    // current.
    bool InGameOver() const { return game->m_CurrentState == &game->m_GameOverState; }
    // Updates the current state once, the clock moved on first.
    void UpdateState(u32 ms = 40) {
        // The clock has to move before Update, or the state would see no time pass in this step.
        AdvanceClock(ms);
        game->m_CurrentState->Update(game);
    }

    Torrel* game = nullptr;
    RandomNumberManager random;
};

// With seat 1 starting, the order runs 1, 0, 1. Wrapping round to seat 0 is only half the round;
// coming back to seat 1 completes it.
TEST_F(TorrelTurnsTest, TwoPlayersEndARoundOnlyWhenTheOrderPassesTheStartPlayer) {
    Start(2, 0, 1);
    EXPECT_STREQ(game->GetCurrentTurnStateName(), "StartGame");
    game->EndTurn();
    EXPECT_EQ(game->m_CurrentPlayerID, 0);
    EXPECT_TRUE(game->m_bFirstRound) << "the order has not reached the start player yet";
    EXPECT_FALSE(game->m_bFirstTurn);
    game->EndTurn();
    EXPECT_EQ(game->m_CurrentPlayerID, 1);
    EXPECT_FALSE(game->m_bFirstRound);

    // A seat without lives is passed over; nobody alive ends the game instead of looping.
    Start(2, 0, 0);
    // Seat 1 is out, so the turn goes from seat 0 straight back to seat 0.
    game->m_Players[1].m_NumLives = 0;
    game->EndTurn();
    EXPECT_EQ(game->m_CurrentPlayerID, 0);
    game->m_Players[0].m_NumLives = 0;
    game->EndTurn();
    EXPECT_TRUE(InGameOver());
}

TEST_F(TorrelTurnsTest, TheRoundCountEndsTheGameAfterItsRoundsAndMinusOneNever) {
    // One round takes 2 turns and five take 10, both well under the cap of 40. The cap is what
    // stops the loop for -1.
    for (const s32 rounds : {-1, 1, 5}) {
        Start(2);
        // Set after Start, so that it replaces the count which the options and the reset left
        // behind.
        game->m_NumRounds = rounds;
        s32 turns = 0;
        while (!InGameOver() && turns < 40) {
            game->EndTurn();
            ++turns;
        }
        if (rounds < 0) {
            EXPECT_FALSE(InGameOver()) << "a default of -1 never ends the game";
        } else {
            EXPECT_EQ(turns, 2 * rounds) << rounds << " rounds of two turns";
        }
    }
}

TEST_F(TorrelTurnsTest, ALonePlayerWithATargetScoreEndsARoundEveryTurnAndReachingItEndsTheGame) {
    // Start builds its own options, so the score limit has to be set here and passed to Init by
    // hand. Option value 5 comes out as a target of 250 points.
    TorrelOptions options = TurnOptions(1, 0);
    options.optionTimeAndScoreLimit = 5;
    game->Init(options);
    game->ResetGame();
    ASSERT_EQ(game->m_TargetScore, 250);
    game->EndTurn();
    EXPECT_EQ(game->m_CurrentPlayerID, 0);
    EXPECT_FALSE(game->m_bFirstRound) << "one turn is a round";
    EXPECT_FALSE(InGameOver());
    // Exactly the target is enough, and the score is acted on when the turn ends, not when it is
    // written.
    game->m_Players[0].m_Score = 250;
    game->EndTurn();
    EXPECT_TRUE(InGameOver());
}

TEST_F(TorrelTurnsTest, CardFollowUpsKeepTheTurnUntilTheCardIsDone) {
    // Bomb with three blocks: back to the view twice, then the turn passes.
    Start(2, 1);
    // Card 7 takes its block count from the previous number of blocks: ProcessCard and StartTurn
    // turn the 3 set here into three blocks to fetch this turn.
    game->m_ChanceBlock = 7;
    game->m_PreviousNumberBlocksToRemove = 3;
    game->m_CardState = eCardDocked;
    game->ProcessCard();
    game->StartTurn();
    ASSERT_EQ(game->m_NumberOfBlocksToGetThisTurn, 3);
    s32 views = 0;
    // The first and second EndTurn go back to the view, the third passes the turn to seat 1 and
    // stops the loop. The limit of 5 only guards against a turn that would not pass.
    for (s32 turn = 0; turn < 5 && game->m_CurrentPlayerID == 0; ++turn) {
        // Leaving the view before each EndTurn matters for the count: a view state found
        // afterwards was entered by that call and is not left over from the last one.
        game->SetState(&game->m_WaitForSettleState);
        game->EndTurn();
        views += game->m_CurrentState == &game->m_ViewState ? 1 : 0;
    }
    EXPECT_EQ(views, 2);
    EXPECT_EQ(game->m_CurrentPlayerID, 1);
    EXPECT_EQ(game->m_CardState, eNoCard);
    EXPECT_FALSE(game->m_bBombMode) << "the card's rules are undone";

    // Rainbow: back to the view until red, blue and yellow are all down.
    Start(2, 1);
    game->m_ChanceBlock = 6;
    // Each row gives the colours down so far and whether the player goes back to the view. Two
    // colours out of three still keep the turn; only the last row, with all three, lets it pass.
    const struct {
        bool red, blue, yellow;
        bool view;
    } rainbow[] = {{false, false, false, true}, {true, true, false, true}, {true, true, true, false}};
    for (const auto& row : rainbow) {
        game->SetState(&game->m_WaitForSettleState);
        game->m_cCBRedDropped = row.red;
        game->m_cCBBlueDropped = row.blue;
        game->m_cCBYellowDropped = row.yellow;
        game->EndTurn();
        EXPECT_EQ(game->m_CurrentState == &game->m_ViewState, row.view) << row.red << row.blue << row.yellow;
    }
    EXPECT_EQ(game->m_CurrentPlayerID, 1);

    // Follow the leader repeats the last card, or is a pass when there was none.
    Start(2, 1);
    // Straight after Start there is no earlier card to repeat, so this case has to come before the
    // previous card is filled in below.
    game->m_ChanceBlock = Torrel::kCardFollowLeader;
    game->ProcessCard();
    EXPECT_EQ(game->m_ChanceBlock, Torrel::kCardPass);
    EXPECT_EQ(game->m_CurrentState, &game->m_PassCardState);
    // With a previous card, both its number and its block count are taken over: card 7 with 4
    // blocks, and play goes on in the view.
    game->m_PreviousChanceBlock = 7;
    game->m_PreviousNumberBlocksToRemove = 4;
    game->m_ChanceBlock = Torrel::kCardFollowLeader;
    game->ProcessCard();
    EXPECT_EQ(game->m_ChanceBlock, 7);
    EXPECT_EQ(game->m_ChanceBlocksNumBlocksToExtract, 4);
    EXPECT_EQ(game->m_CurrentState, &game->m_ViewState);
}

// The draws are random, so the rules are checked on the set of cards seen. A forbidden card must
// be absent, and an allowed one must turn up at least once, which is why there are so many draws.
TEST_F(TorrelTurnsTest, DrawsNeverFollowTheLeaderOnTheFirstTurnNorPassOrFollowAlone) {
    Start(2, 1);
    std::set<s32> firstTurn;
    for (int draw = 0; draw < 400; ++draw) {
        firstTurn.insert(game->DrawCard());
    }
    EXPECT_EQ(firstTurn.count(Torrel::kCardFollowLeader), 0u);
    EXPECT_EQ(firstTurn.count(Torrel::kCardPass), 1u);
    Start(1, 1);
    // With the first turn ruled out, the missing follow-the-leader card can only be due to the
    // player being alone.
    game->m_bFirstTurn = false;
    std::set<s32> alone;
    for (int draw = 0; draw < 400; ++draw) {
        alone.insert(game->DrawCard());
    }
    // The set must match exactly: 4 and 8 are the only gaps between 0 and 9, and the other eight
    // cards must each have been drawn.
    EXPECT_EQ(alone, (std::set<s32>{0, 1, 2, 3, 5, 6, 7, 9}));
}

TEST_F(TorrelTurnsTest, WaitForSettleHandsOverAtOnceAndSyncEndsTheTurn) {
    Start(2);
    // The first entry into Sync uses up m_PreGameSync and leaves the player alone. Later entries
    // find the flag cleared and end the turn, as the second half of the test shows.
    game->SetState(&game->m_SyncState);
    EXPECT_FALSE(game->m_SyncState.m_PreGameSync) << "the game's first hand-over ends no turn";
    EXPECT_EQ(game->m_CurrentPlayerID, 0);
    game->SetState(&game->m_WaitForSettleState);
    UpdateState();
    EXPECT_EQ(game->m_CurrentState, &game->m_SyncState) << "no wait for the tower";
    EXPECT_EQ(game->m_CurrentPlayerID, 1) << "Sync ended the turn";
}

TEST_F(TorrelTurnsTest, TheSecondGameOfAMatchStartsInSyncWithoutTheStartCountdown) {
    TorrelOptions options = TurnOptions(2, 0);
    options.optionRoundOriginal = 1;  // two games to win
    game->Init(options);
    // Asks the start state for its countdown. It lasts 5000 ms: after 4960 the state still holds,
    // and the next 40 complete it.
    game->m_StartGameState.m_bTimerNeeded = true;
    game->StartGameplay();
    ASSERT_EQ(game->m_NumGamesToPlay, 2);
    EXPECT_STREQ(game->GetCurrentTurnStateName(), "StartGame");
    UpdateState(4960);
    EXPECT_STREQ(game->GetCurrentTurnStateName(), "StartGame") << "five seconds of countdown";
    UpdateState(40);
    EXPECT_STREQ(game->GetCurrentTurnStateName(), "Sync");
    EXPECT_EQ(game->m_LongPlayTimer.m_Time, 300000u) << "the first game's start set the long-play clock";

    // Seat 1 made the tower fall after the first turn: seat 0 wins the first game.
    game->m_bFirstTurn = false;
    game->m_PlayerResponsible = 1;
    game->m_Players[1].m_NumLives = 0;
    game->GoToGameOverState();
    // Runs the game-over sequence to its end in steps of 100 ms; the limit of 400 steps allows it
    // 40 seconds of game time.
    for (int step = 0; step < 400 && InGameOver(); ++step) {
        UpdateState(100);
        // UpdateState runs only the current state, so the long-play timer is ticked by hand. A
        // value below 300000 afterwards shows that it kept running; a second pass through the
        // start would have set it back to the full five minutes.
        game->m_LongPlayTimer.Update();
    }
    EXPECT_STREQ(game->GetCurrentTurnStateName(), "Sync");
    EXPECT_FALSE(game->m_bExitGame);
    EXPECT_EQ(game->m_Players[0].m_GamesWon, 1);
    EXPECT_EQ(game->m_Players[1].m_NumLives, 1) << "the next game gives every seat a life again";
    EXPECT_FALSE(game->m_SyncState.m_PreGameSync) << "entered as the first hand-over of the new game";
    EXPECT_TRUE(game->m_bFirstTurn);
    EXPECT_LT(game->m_LongPlayTimer.m_Time, 300000u) << "no second start: the long-play clock runs on";
    EXPECT_EQ(game->m_StartGameState.m_Timer.m_State, GameTimer::STATE_STOPPED);

    // The second win ends the match: play stops at the next step.
    game->m_bFirstTurn = false;
    game->m_PlayerResponsible = 1;
    game->m_CurrentPlayerID = 1;
    game->m_Players[1].m_NumLives = 0;
    game->GoToGameOverState();
    for (int step = 0; step < 400 && InGameOver(); ++step) {
        UpdateState(100);
    }
    EXPECT_TRUE(game->m_bExitGame);
    EXPECT_EQ(game->m_Players[0].m_GamesWon, 2);
    EXPECT_FALSE(game->GamePlayUpdate(cTime(0)));
}

TEST_F(TorrelTurnsTest, PointsOnOfferDecayAtOnceThenEveryFifthOfASecondAndSwitchingKeepsTheLoss) {
    Start(1);
    ASSERT_TRUE(game->m_bScoringActive);
    // A block is worth 40 plus 4 for each level it lies below the top row. With 18 levels, level
    // 17 gives 40 and level 0 gives 40 + 4 x 17 = 108.
    EXPECT_EQ(game->BlockValue(game->m_TowerHeight - 1), 40) << "a top-row block offers nothing above 40";
    EXPECT_EQ(game->BlockValue(0), 108);
    game->SetState(&game->m_ViewState);
    // The grid holds block numbers. The number and the pointer describe the same block and have to
    // be set together before control is taken.
    game->m_CurrentBlockNumber = game->m_BlockTower[5][1];
    game->m_pCurrentBlock = game->GetTorrelBlock(game->m_CurrentBlockNumber);
    game->TakeControlOfBlock();
    ASSERT_EQ(game->m_CurrentState, &game->m_BlockControlState);
    // Level 5 lies 12 below the top row: 40 + 48 = 88. The first update takes it to 87; 160 ms
    // later nothing has changed, and at 200 ms it drops to 86.
    EXPECT_EQ(game->m_MaxScoreThisTurn, 40 + 4 * 12);
    game->UpdateScoreCounter();
    EXPECT_EQ(game->m_ScoreThisTurn, 87) << "the first point goes at once";
    AdvanceClock(160);
    game->UpdateScoreCounter();
    EXPECT_EQ(game->m_ScoreThisTurn, 87);
    AdvanceClock(40);
    game->UpdateScoreCounter();
    EXPECT_EQ(game->m_ScoreThisTurn, 86);

    // Switching goes back through the view, as a player would. Level 10 offers 40 + 28 = 68, and
    // the 2 points already lost come off that, leaving 66.
    game->SetState(&game->m_ViewState);
    game->m_CurrentBlockNumber = game->m_BlockTower[10][0];
    game->m_pCurrentBlock = game->GetTorrelBlock(game->m_CurrentBlockNumber);
    game->TakeControlOfBlock();
    EXPECT_EQ(game->m_MaxScoreThisTurn, 40 + 4 * 7);
    EXPECT_EQ(game->m_ScoreThisTurn, 66) << "the two points lost stay lost";
    game->StoreScore();
    EXPECT_EQ(game->m_Players[0].m_Score, 66);
    EXPECT_EQ(game->m_PreviousScore, 66);
    EXPECT_FALSE(game->m_bScoreTimerActive);
}

TEST_F(TorrelTurnsTest, ResultsFollowTheRules) {
    // A bomb block removed with 10.5 s left scores half the seconds left.
    Start(1);
    game->m_bBombMode = true;
    // Both the game's bomb mode and the block's own flag are set, and the block is the one under
    // control when the score is stored.
    TorrelBlock* bomb = game->GetTorrelBlock(game->m_BlockTower[3][1]);
    bomb->m_bBombBlock = true;
    game->m_pBlockUnderControl = bomb;
    // The timer counts milliseconds: 10500 is 10.5 seconds, half of that is 5.25, and the stored
    // score is the whole number 5.
    game->m_TimeLimitTimer.m_Time = 10500;
    game->StoreScore();
    EXPECT_EQ(game->m_Players[0].m_Score, 5);

    // A classic game whose tower fell on its first turn has no winner; after it, the seat before.
    Start(2, 0, 1);
    // Seat 1 both started and lost its life. While the first-turn flag stands the result is -1,
    // meaning no winner; once it is cleared, seat 0 wins.
    game->m_Players[1].m_NumLives = 0;
    EXPECT_EQ(game->GetWinnerIndex(), -1);
    game->m_bFirstTurn = false;
    EXPECT_EQ(game->GetWinnerIndex(), 0);

    // With a target score the result is the seconds the game took.
    TorrelOptions options = TurnOptions(1, 0);
    options.optionTimeAndScoreLimit = 5;
    game->Init(options);
    game->ResetGame();
    // 252 is past the target of 250. ShowWinner then replaces the points with the time: 95500 ms
    // becomes 95, the half second dropped.
    game->m_Players[0].m_Score = 252;
    game->m_TimeLimitTimer.m_Time = 95500;
    game->ShowWinner();
    EXPECT_EQ(game->m_Players[0].m_Score, 95);
}

// [SECTION] The tower's own world

using TorrelWorldTest = TorrelTest::TorrelWorldTest;

TEST_F(TorrelWorldTest, AMiddleBlockPulledAlongItsLengthIsFreeAtEightFromTheLevelCentre) {
    Build();
    TorrelBlock& block = At(4, 1);
    game->m_pBlockUnderControl = &block;
    // A copy of the starting place, so that each distance is measured from the slot and not from
    // where the previous row left the block.
    const cMatrix placed = block.GetHybrid()->mPosition;
    // The limit itself counts as free: 7.9 is still in the tower, 8.0 is out.
    for (const auto& [distance, free] : {std::pair{7.9f, false}, std::pair{8.0f, true}, std::pair{12.0f, true}}) {
        cMatrix m = placed;
        m.wa = placed.wa + placed.xa * distance;
        // The position is a point, so its w is put back to exactly 1 after the vector sum.
        m.wa.w = 1.0f;
        MoveTo(block, m);
        EXPECT_EQ(game->BlockDetached(), free) << distance;
    }
    // Nothing left above to measure the level by: the block counts as still in the tower.
    for (s32 slot = 0; slot < 3; ++slot) {
        game->m_BlockTower[5][slot] = Torrel::kEmpty;
    }
    EXPECT_FALSE(game->BlockDetached());
}

// A standing tower whose blocks all lean a little (3 degrees about their long axes) has not collapsed:
// the levels are measured by the blocks' own height, 1.1, not by their leaning world boxes. A block
// of the top level one level (1.1) down is below 17 x 1.1 - 0.5 and has fallen.
TEST_F(TorrelWorldTest, TheCollapseTestMeasuresLevelsByTheBlocksOwnHeight) {
    Build();
    const float lean = 3.0f * 3.14159265f / 180.0f;
    for (s32 level = 0; level < 18; ++level) {
        for (s32 slot = 0; slot < 3; ++slot) {
            TorrelBlock& block = At(level, slot);
            cMatrix m = block.GetHybrid()->mPosition;
            const cVector x = m.xa;
            m.ya = m.ya * std::cos(lean) + m.za * std::sin(lean);
            // Uses the block's stored y axis, because m.ya was already turned on the line above.
            // Reading m.ya here would mix old and new axes, and the result would no longer be a
            // pure rotation about the long axis.
            m.za = m.za * std::cos(lean) - block.GetHybrid()->mPosition.ya * std::sin(lean);
            m.xa = x;
            MoveTo(block, m);
        }
    }
    EXPECT_FALSE(game->HasGameEnded());
    TorrelBlock& top = At(17, 1);
    cMatrix m = top.GetHybrid()->mPosition;
    // The top level's middle stands at 17 x 1.1 + 0.55 = 19.25. One level down is 18.15, just
    // under the limit of 18.2, so this single block is enough to end the game and is recorded as
    // the falling one.
    m.wa.y -= 1.1f;
    MoveTo(top, m);
    EXPECT_TRUE(game->HasGameEnded());
    EXPECT_EQ(game->m_pFallingBlock, &top);
}

TEST_F(TorrelWorldTest, TapsAreSoftenedHighUpOnShortBlocksAndOnSmoothOnes) {
    Build();
    TorrelBlock& block = At(4, 1);
    const float full = block.GetPhysics()->m_Attributes.m_Size.y;
    // The halvings multiply: level 16 halves the tap of 2.0 to 1.0, a block at 98% of full height
    // halves it again to 0.5, and friction 0.65 makes it 0.25. The last row shows that level 15 is
    // still tapped at full force and that higher friction adds nothing.
    const struct {
        s32 level;
        float size;
        float friction;
        float force;
    } rows[] = {{4, full, 1.3f, 2.0f}, {16, full, 1.3f, 1.0f}, {16, 0.98f * full, 1.3f, 0.5f}, {16, 0.98f * full, 0.65f, 0.25f},
                {15, full, 1.5f, 2.0f}};
    for (const auto& row : rows) {
        block.m_BlockSize = row.size;
        block.m_Friction = row.friction;
        // The level is passed in, so one block can stand for all the heights without being moved
        // in the grid.
        EXPECT_FLOAT_EQ(2.0f * game->TapForceScale(block, row.level), row.force) << row.level << " " << row.friction;
    }

    // After a tap that moved the neighbours only that block may be grabbed.
    game->m_bBlockMoved = true;
    game->m_pBlockUnderControl = &At(4, 1);
    game->m_pCurrentBlock = &At(5, 0);
    game->m_CurrentBlockNumber = game->BlockIndex(&At(5, 0));
    EXPECT_FALSE(game->CanBlockBeControlled());
    game->m_pCurrentBlock = &At(4, 1);
    game->m_CurrentBlockNumber = game->BlockIndex(&At(4, 1));
    EXPECT_TRUE(game->CanBlockBeControlled());
    // The two top levels are never touched.
    game->m_bBlockMoved = false;
    game->m_pCurrentBlock = &At(17, 1);
    game->m_CurrentBlockNumber = game->BlockIndex(&At(17, 1));
    EXPECT_FALSE(game->CanBlockBeControlled());
}

TEST_F(TorrelWorldTest, AFreedBlockCloseInFliesOutToFifteenFirstAndOneFartherOutRisesInPlace) {
    Build();
    for (const auto& [radius, expected] : {std::pair{9.0f, 15.0f}, std::pair{20.0f, 20.0f}}) {
        TorrelBlock& block = At(3, 1);
        cMatrix m = block.GetHybrid()->mPosition;
        // With z at 0 the distance from the centre axis is simply x, which makes radius the exact
        // starting distance: 9 is pushed out to 15, while 20 is kept.
        m.wa = cVector(radius, m.wa.y, 0.0f, 1.0f);
        MoveTo(block, m);
        game->m_pBlockUnderControl = &block;
        // Entering the state does the work being checked: it fixes the staging point, takes the
        // block out of the grid and switches its gravity off.
        game->SetState(&game->m_BlockDetachedState);
        const cVector target = game->m_BlockDetachedState.m_BlockStagingPoint.wa;
        EXPECT_NEAR(std::sqrt(target.x * target.x + target.z * target.z), expected, 1e-3f) << radius;
        EXPECT_NEAR(target.y, 1.1f * 17.0f + 0.55f + 5.0f, 1e-3f) << "five above the top full level's middle";
        EXPECT_EQ(game->FindBlockLevel(game->BlockIndex(&block)), -1) << "the block left the grid";
        EXPECT_TRUE(block.GetPhysics()->m_Attributes.m_EnableZeroGravity);
        // Back into the grid for the next row.
        game->SetState(nullptr);
        game->m_BlockTower[3][1] = static_cast<s8>(game->BlockIndex(&block));
    }
}

TEST_F(TorrelWorldTest, AHighDropGetsHighGravityAndASpinningLandingCountsOnceItCalms) {
    Build();
    Step(10);
    TorrelBlock& block = At(2, 1);
    const cVector top = game->TopReference().wa;
    game->m_pBlockUnderControl = &block;
    // A drop from 1.5 above the top full level keeps the factor at 0, one from 2.0 gets 5.
    for (const auto& [above, factor] : {std::pair{1.5f, 0.0f}, std::pair{2.0f, 5.0f}}) {
        cMatrix m = game->TopReference();
        m.wa = cVector(top.x, top.y + above, top.z, 1.0f);
        MoveTo(block, m);
        // Clears the factor left by the previous row, so that the value checked comes from this
        // drop alone.
        block.ResetGravity();
        game->m_BlockPlacementState.DropBlock(game);
        EXPECT_EQ(block.GetPhysics()->m_GravityModFactor, factor) << above << " above the top full level";
        EXPECT_EQ(game->m_pFallingBlock, &block);
    }

    // Resting on the top: landed only once its spin about z is at most 0.015.
    cMatrix rest;
    // The slot supplies the orientation and the sideways position; the height is then replaced by
    // one block height, 1.1, above the top full level's middle. The contact point lies halfway
    // between the two middles, at 0.55.
    game->GetSlotPosition(1, rest);
    rest.wa = cVector(rest.wa.x, top.y + 1.1f, rest.wa.z, 1.0f);
    MoveTo(block, rest);
    game->m_BlockPlacementState.m_bVFXPlayed = false;
    const cVector point(rest.wa.x, top.y + 0.55f, rest.wa.z, 1.0f);
    // At 0.05 the block spins too fast to count as landed, but the touch is already noted in
    // m_bVFXPlayed. The same contact at 0.01 is accepted.
    block.GetPhysics()->SetAngularVelocity(cVector(0.0f, 0.0f, 0.05f, 0.0f));
    EXPECT_FALSE(game->m_BlockPlacementState.HasBlockDropped(game, point));
    EXPECT_TRUE(game->m_BlockPlacementState.m_bVFXPlayed) << "it touched down";
    block.GetPhysics()->SetAngularVelocity(cVector(0.0f, 0.0f, 0.01f, 0.0f));
    EXPECT_TRUE(game->m_BlockPlacementState.HasBlockDropped(game, point));
}

TEST_F(TorrelWorldTest, TheThirdBlockOfALevelStartsANewOneAsThePlacementEnds) {
    Build();
    // Only the grid is changed here: two blocks of the bottom level are entered as the first two
    // of level 18. They are looked up before their old cells are emptied.
    game->m_BlockTower[18][1] = static_cast<s8>(game->BlockIndex(&At(0, 0)));
    game->m_BlockTower[18][0] = static_cast<s8>(game->BlockIndex(&At(0, 1)));
    game->m_BlockTower[0][0] = game->m_BlockTower[0][1] = Torrel::kEmpty;
    TorrelBlock& third = At(1, 1);
    game->m_BlockTower[1][1] = Torrel::kEmpty;
    cMatrix slot;
    // Slot 2 is the one still open on level 18. The block is put there in the world, and its grid
    // entry is left for Exit to write.
    game->GetSlotPosition(2, slot);
    MoveTo(third, slot);
    game->m_pBlockUnderControl = &third;
    // Exit files the block in the grid only on this path, where placing has not been called off.
    game->m_BlockPlacementState.m_bDontPlaceBlock = false;
    game->m_BlockPlacementState.Exit(game);
    EXPECT_EQ(game->m_BlockTower[18][2], game->BlockIndex(&third));
    EXPECT_EQ(game->m_TowerHeight, 19) << "the next free slot is on a new level";
    // Level 18 is now full, so filling goes on at level 19, beginning with slot 1.
    EXPECT_EQ(game->GetFirstSlot(), 1);
}

TEST_F(TorrelWorldTest, TheGameOverSequenceRaisesGravityThenRestsTheTowerSoonerAndPutsBothBack) {
    Build();
    KVPWorld* world = manager->GetWorld();
    const float dt = manager->GetTimeStep();
    game->m_bBombMode = true;  // the sequence then starts with the rise of gravity
    game->GoToGameOverState();
    ASSERT_EQ(game->m_GameOverState.m_GameOverState, TorrelState::eLowToHigh);
    // Gravity rises from -8.33 to -19.6 over 500 ms. After 250 ms it is halfway, about -13.97, and
    // the next 250 ms complete the rise.
    AdvanceClock(250);
    game->m_CurrentState->Update(game);
    EXPECT_NEAR(world->Simulation()->m_Gravity.y, -8.33f + 0.5f * (-19.6f + 8.33f), 1e-3f);
    AdvanceClock(250);
    game->m_CurrentState->Update(game);
    ASSERT_EQ(game->m_GameOverState.m_GameOverState, TorrelState::eHigh);
    // Two seconds into the high phase the rest threshold is 0.15 x 2 x 0.25 + 0.1 = 0.175 over the
    // squared time step, against 0.01 in normal play, so blocks moving faster than before already
    // count as resting.
    AdvanceClock(2000);
    game->m_CurrentState->Update(game);
    EXPECT_NEAR(world->Simulation()->m_MinEnergy, (0.15f * 2.0f * 0.25f + 0.1f) / (dt * dt), 1e-2f) << "two seconds in";
    EXPECT_EQ(world->Simulation()->m_CoolDown, 30u);
    // Leaving the state is what restores the world. Gravity, the rest threshold and the cool-down
    // all have to return to their normal values, or the next game would be played with those of
    // the collapse.
    game->SetState(nullptr);
    EXPECT_NEAR(world->Simulation()->m_Gravity.y, -8.33f, 1e-5f);
    EXPECT_NEAR(world->Simulation()->m_MinEnergy, 0.01f / (dt * dt), 1e-3f);
    EXPECT_EQ(world->Simulation()->m_CoolDown, 65535u);
}

}  // namespace
