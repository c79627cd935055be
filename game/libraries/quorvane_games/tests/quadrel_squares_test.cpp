// The connect game's super squares, player scores and round manager, on a live game without entities.
#include <gtest/gtest.h>

#include <map>

#include "quadrel_fixture.h"

namespace {

using QuadrelTest::Place;

// Fixture for tests that read and write the rack's square grid directly. Its tests start mode 5
// and then either let the rack lay its squares or set single cells by hand.
class SuperSquares : public QuadrelTest::QuadrelFixture {
protected:
    QuadrelSuperSquare& Square(u32 column, u32 row) { return Rack().m_SuperSquares[column][row]; }
    // Puts one square on a chosen cell without going through DistributeSuperSquares, so a test
    // knows exactly where it lies. The kind is replaced, whatever the cell held before.
    void SetSquare(u32 column, u32 row, ESuperSquareType type) {
        Square(column, row).m_Type = type;
        Square(column, row).Enable(true);
    }
    // The hover square's cell, or (-1, -1).
    std::pair<int, int> HoverCell() {
        // Scans column by column from row 0 up and stops at the first match, so a second hover
        // square would go unnoticed here; the distribution test counts the kinds itself.
        for (u32 c = 0; c < QuadrelRack::kColumns; ++c) {
            for (u32 r = 0; r < QuadrelRack::kRows; ++r) {
                if (Square(c, r).m_Type == eSuperSquare_Hover) {
                    return {static_cast<int>(c), static_cast<int>(r)};
                }
            }
        }
        return {-1, -1};
    }
};

// The rack must follow three rules whatever the seed: row 0 stays free of squares, the hover
// square lies on row 2 or 3, and its column has other squares only above it. The expected kinds
// add up to the total: 3 + 2 + 2 + 2 + 1 + 2 + 1 = 13.
TEST_F(SuperSquares, DistributionLaysThirteenSquaresAwayFromRowZeroAndBelowTheHover) {
    StartGame(5);
    for (u32 seed : {1u, 7u, 99u}) {
        // A fixed seed makes each layout repeatable. The game is not restarted between seeds, so
        // the exact count of 13 also fails if squares from the previous layout are left behind.
        m_Random.SetCriticalSeed(seed);
        Rack().DistributeSuperSquares();
        const auto [hc, hr] = HoverCell();
        // HoverCell gives -1 when there is no hover square; the test must stop here, since the row
        // and column checks below mean nothing without one.
        ASSERT_GE(hc, 0);
        EXPECT_TRUE(hr == 2 || hr == 3) << hr;
        std::map<u32, int> kinds;
        int enabled = 0;
        for (u32 c = 0; c < QuadrelRack::kColumns; ++c) {
            for (u32 r = 0; r < QuadrelRack::kRows; ++r) {
                const QuadrelSuperSquare& square = Square(c, r);
                if (square.m_Type == eSuperSquare_None) {
                    continue;
                }
                EXPECT_NE(r, 0u);
                EXPECT_TRUE(square.m_Enabled);
                enabled += square.m_Enabled ? 1 : 0;
                ++kinds[square.m_Type];
                if (static_cast<int>(c) == hc && square.m_Type != eSuperSquare_Hover) {
                    // Strictly above: with the hover square at (4,2), column 4 may hold other
                    // squares on rows 3 to 5 only.
                    EXPECT_GT(static_cast<int>(r), hr) << "a square at or below the hover row of its column";
                }
            }
        }
        EXPECT_EQ(enabled, 13) << seed;
        EXPECT_EQ(kinds, (std::map<u32, int>{{eSuperSquare_5Points, 3}, {eSuperSquare_10Points, 2}, {eSuperSquare_BonusTurn, 2},
                                             {eSuperSquare_Teleport, 2}, {eSuperSquare_Hover, 1}, {eSuperSquare_Detonate, 2},
                                             {eSuperSquare_Firework, 1}}));
        EXPECT_TRUE(Rack().m_SSDistributionList.empty());
    }
}

TEST_F(SuperSquares, AFilledRackGetsOnlyAsManySquaresAsItHasEmptyCells) {
    StartGame(5);
    GiveCheckers(4, 10);
    // Columns 1 to 6 full from row 1 up; only column 0 rows 1 to 5 can take a square.
    std::vector<Place> places;
    for (int c = 1; c < 7; ++c) {
        for (int r = 1; r < 6; ++r) {
            places.push_back({c, r, 0, (c + r) % 4});
        }
    }
    Build(places);
    Rack().DistributeSuperSquares();
    const auto [hc, hr] = HoverCell();
    // A hover square in column 0 takes its own row and rules out those below it. On row 2 it
    // leaves rows 3 to 5, so 5 - 2 = 3 candidates and 4 squares in all; on row 3 it leaves 2, so 3
    // in all. In another column it leaves all five rows, so 6 in all. Row 0 of columns 1 to 6 is
    // empty too, but never takes a square.
    const int candidates = hc == 0 ? 5 - hr : 5;
    int squares = 0;
    for (u32 c = 0; c < QuadrelRack::kColumns; ++c) {
        for (u32 r = 0; r < QuadrelRack::kRows; ++r) {
            squares += Square(c, r).m_Type != eSuperSquare_None ? 1 : 0;
        }
    }
    EXPECT_EQ(squares, 1 + candidates);
}

// The hover count starts at 4 when the chip enters the cell, and each turn change takes one off.
// The first three calls return false and leave the chip in place; the fourth returns true and lets
// it drop to row 0.
TEST_F(SuperSquares, AChipOnTheHoverSquareFallsAfterFourTurnChanges) {
    StartGame(5);
    SetSquare(2, 2, eSuperSquare_Hover);
    EXPECT_EQ(Rack().GetNextFreeRow(2, 0), 2) << "the hover row is the column's floor";
    QuadrelChip* chip = Take(eChipColour_Red);
    Rack().InsertChipDirect(chip, 2, 2, 0);
    EXPECT_EQ(chip->m_HoveringCount, 4u);
    // Discards the sounds of the insertion, so that the list read after the fall starts with the
    // fall itself.
    Played();
    for (int change = 1; change <= 3; ++change) {
        EXPECT_FALSE(Rack().DecHoveringCounter()) << change;
        EXPECT_EQ(Rack().GetChip(2, 2, 0), chip);
    }
    EXPECT_EQ(chip->m_HoveringCount, 1u);
    EXPECT_TRUE(Rack().DecHoveringCounter());
    EXPECT_EQ(Rack().GetChip(2, 0, 0), chip);
    EXPECT_EQ(Rack().GetChip(2, 2, 0), nullptr);
    // The square goes off as its chip leaves, so it no longer acts as the column's floor and the
    // chip can pass down to row 0.
    EXPECT_FALSE(Square(2, 2).m_Enabled);
    const std::vector<std::string> sounds = Played();
    ASSERT_FALSE(sounds.empty());
    EXPECT_EQ(sounds.front(), "hover_exit") << "then the fall's own drop sound";
    // The empty cell's square is live again at the next turn change; the kind stays.
    Rack().EnableSuperSquares(true);
    EXPECT_TRUE(Square(2, 2).m_Enabled);
    EXPECT_EQ(Square(2, 2).m_Type, eSuperSquare_Hover);
}

// Two chips in one cell share the floor under them, so neither may fall alone. With counts 2 and
// 4, the first turn change takes the front to 1 and pulls the back from 4 straight to 1; the
// second drops both, each to row 0 of its own layer.
TEST_F(SuperSquares, ChipsOfOneHoverCellFallTogether) {
    StartGame(5);
    SetSquare(4, 3, eSuperSquare_Hover);
    QuadrelChip* front = Take(eChipColour_Red);
    QuadrelChip* back = Take(eChipColour_Blue);
    Rack().InsertChipDirect(front, 4, 3, 0);
    Rack().InsertChipDirect(back, 4, 3, 1);
    // The counts are set by hand after both insertions, because inserting a chip on a hover square
    // sets its count.
    front->m_HoveringCount = 2;
    back->m_HoveringCount = 4;
    EXPECT_FALSE(Rack().DecHoveringCounter());
    EXPECT_EQ(front->m_HoveringCount, 1u);
    EXPECT_EQ(back->m_HoveringCount, 1u) << "the back chip is brought down to the front's last turn";
    EXPECT_TRUE(Rack().DecHoveringCounter());
    EXPECT_EQ(Rack().GetChip(4, 0, 0), front);
    EXPECT_EQ(Rack().GetChip(4, 0, 1), back);
}

// The square's effect decides the turn's next state (the active player, slot 0, is a person).
TEST_F(SuperSquares, LandingAppliesTheSquareAndReportsItsResult) {
    struct Case {
        ESuperSquareType type;
        const char* state;
        // The square's kind after it was applied: unchanged for a square that can come back,
        // eSuperSquare_None for one that is used up.
        u32 kindAfter;
        std::vector<std::string> sounds;
    } cases[] = {
        {eSuperSquare_10Points, "EndTurnState", eSuperSquare_10Points, {"scoreadd_enter"}},
        {eSuperSquare_BonusTurn, "EndTurnState", eSuperSquare_BonusTurn, {"bonus"}},
        {eSuperSquare_Teleport, "PlayerTeleportMsgState", eSuperSquare_Teleport, {"teleport_enter", "teleport_loop"}},
        {eSuperSquare_Detonate, "EndTurnState", eSuperSquare_None, {"explode"}},
        {eSuperSquare_Firework, "FireworkState", eSuperSquare_None, {"fireworks"}},
    };
    for (const Case& c : cases) {
        StartGame(5);
        SetSquare(3, 1, c.type);
        // A flag for the whole rack, separate from the m_Enabled of the single square that
        // SetSquare has already turned on.
        Rack().m_SuperSquaresEnabled = true;
        QuadrelChip* chip = Take(eChipColour_Yellow);
        Rack().InsertChipDirect(chip, 3, 1, 0);
        // The rack remembers that the last chip landed on a square. ApplySuperSquare acts on that
        // memory and clears it, as the check after the call shows.
        ASSERT_TRUE(Rack().LastChipLandedInSuperSquare()) << c.type;
        Played();
        Rack().ApplySuperSquare(nullptr);
        EXPECT_STREQ(m_Game->m_Game.CurrentStateName(), c.state) << c.type;
        EXPECT_EQ(m_Game->m_Game.m_BonusTurn, c.type == eSuperSquare_BonusTurn) << c.type;
        // Kept and used-up squares alike are off right after they are applied; only the kind tells
        // them apart until the next EnableSuperSquares.
        EXPECT_FALSE(Square(3, 1).m_Enabled) << c.type;
        EXPECT_EQ(Square(3, 1).m_Type, c.kindAfter) << c.type;
        EXPECT_FALSE(Rack().LastChipLandedInSuperSquare());
        EXPECT_EQ(Played(), c.sounds) << c.type;
        // The detonation took the chip itself.
        EXPECT_EQ(Rack().GetChip(3, 1, 0) == nullptr, c.type == eSuperSquare_Detonate) << c.type;
        // A kept square is live again once its cell empties; a used-up one stays gone.
        Rack().RemoveChip(3, 1, 0);
        Rack().EnableSuperSquares(true);
        EXPECT_EQ(Square(3, 1).m_Enabled, c.kindAfter != eSuperSquare_None) << c.type;
    }
    // This looks at the rack of the last case, the firework, whose square was used up and must not
    // be brought back by EnableSuperSquares.
    EXPECT_FALSE(Rack().IsFireworkSquareSpawned());
}

// With no landed chip on record the call must not pick a next state either; in the test above, the
// same call always moves the game on.
TEST_F(SuperSquares, AppliedWithNoChipDoesNothing) {
    StartGame(5);
    Rack().ApplySuperSquare(nullptr);
    EXPECT_EQ(m_Game->m_Game.m_CurrentState, nullptr);
}

// The front layer is full everywhere except in column 4, which holds three front chips and two
// back chips. The next drop there would fill front row 3 or back row 2, so the square must go
// above the higher of the two, on row 4 or 5.
TEST_F(SuperSquares, TheFireworkRespawnsAboveTheRowsADropWouldFill) {
    StartGame(5);
    GiveCheckers(4, 11);
    std::vector<Place> places;
    for (int c = 0; c < 7; ++c) {
        const int height = c == 4 ? 3 : 6;
        for (int r = 0; r < height; ++r) {
            places.push_back({c, r, 0, (c + r) % 4});
        }
    }
    places.push_back({4, 0, 1, 1});
    places.push_back({4, 1, 1, 2});
    Build(places);
    // Makes sure that the square found later comes from RespawnFirework and not from the start of
    // the game.
    EXPECT_FALSE(Rack().IsFireworkSquareSpawned());
    Rack().RespawnFirework();
    ASSERT_TRUE(Rack().IsFireworkSquareSpawned());
    int fireworks = 0;
    for (u32 c = 0; c < QuadrelRack::kColumns; ++c) {
        for (u32 r = 0; r < QuadrelRack::kRows; ++r) {
            if (Square(c, r).m_Type == eSuperSquare_Firework) {
                ++fireworks;
                EXPECT_EQ(c, 4u);
                EXPECT_GE(r, 4u) << "above both layers' next free rows (3 and 2)";
                EXPECT_TRUE(Square(c, r).m_Enabled);
            }
        }
    }
    EXPECT_EQ(fireworks, 1);
}

// [SECTION] Player scores

class Scores : public QuadrelTest::QuadrelFixture {
protected:
    // One frame `ms` after the last.
    static void Frame(QuadrelPlayer& player, s32 ms = 17) {
        // The clock runs at three ticks a millisecond, so the default frame of 17 ms is 51 ticks.
        // Advancing comes first, since Update has to see the new time.
        AdvanceTicks(ms * 3);
        player.m_ScoreManager.Update(player.m_ScoreIncrement);
    }
};

// A change of 2 is added straight away, while 3 waits a full second and is then counted up. The
// waiting time is inclusive: nothing at 999 ms, the first point at exactly 1000 ms.
TEST_F(Scores, SmallChangesAddAtOnceLargerOnesAfterASecond) {
    QuadrelPlayer player;
    player.Init(e_AI_PLAYER, 0);
    player.AddToScore(2, true);
    EXPECT_EQ(player.GetScore(), 2u);
    player.AddToScore(3, true);
    EXPECT_EQ(player.GetScore(), 2u);
    Frame(player, 999);
    EXPECT_EQ(player.GetScore(), 2u) << "still waiting at 999 ms";
    Frame(player, 1);
    EXPECT_EQ(player.GetScore(), 3u) << "one point a frame from the delay's end";
    // Init leaves the increment at one point a frame, so the remaining two points take two more
    // frames: 3, 4, 5.
    Frame(player);
    Frame(player);
    EXPECT_EQ(player.GetScore(), 5u);
    EXPECT_FALSE(player.IsScoring());
}

// One effect is shown for each full thousand, at most five: 4500 gives 4, 7000 gives 5 and 999
// gives none. Losses and calls without effects show none, yet each change still takes up a record.
TEST_F(Scores, EffectsShownByThousandsUpToFive) {
    struct Case {
        s32 points;
        bool effects;
        u32 shown;
    } cases[] = {{4500, true, 4}, {7000, true, 5}, {999, true, 0}, {-3000, true, 0}, {4500, false, 0}};
    for (const Case& c : cases) {
        QuadrelPlayer player;
        player.Init(e_AI_PLAYER, 0);
        player.AddToScore(c.points, c.effects);
        ASSERT_EQ(player.m_ScoreManager.NumActive(), 1u);
        EXPECT_EQ(player.m_ScoreManager.mActiveScoreQueue[0]->mNumActiveTallyEffects, c.shown) << c.points;
    }
}

TEST_F(Scores, TallyStepsParallelGainsAndTheFloorAtZero) {
    QuadrelPlayer player;
    player.Init(e_AI_PLAYER, 0);
    player.m_ScoreIncrement = 200;
    player.AddToScore(1000, false);
    // The frame that ends the one-second delay already counts its first step, so 1000 points at
    // 200 a frame need this frame and four more.
    Frame(player, 1000);
    EXPECT_EQ(player.GetScore(), 200u);
    for (int frame = 2; frame <= 5; ++frame) {
        Frame(player);
    }
    EXPECT_EQ(player.GetScore(), 1000u) << "1000 points in 5 frames";
    EXPECT_FALSE(player.IsScoring());

    player.m_ScoreIncrement = 1;
    player.AddToScore(10, false);
    player.AddToScore(10, false);
    Frame(player, 1000);
    // Each gain moves by its own increment in the same frame: 1000 + 1 + 1 = 1002, then 1004.
    EXPECT_EQ(player.GetScore(), 1002u) << "two gains tally side by side";
    Frame(player);
    EXPECT_EQ(player.GetScore(), 1004u);

    QuadrelPlayer loser;
    loser.Init(e_AI_PLAYER, 0);
    loser.m_ScoreIncrement = 7;
    loser.m_ScoreManager.SetScoreNow(5);
    loser.AddToScore(-20, true);
    // The first step would take 5 to -2, and the score is held at 0. At 7 a frame a loss of 20
    // takes at most three steps (7, 7, 6), so the three frames below are enough to finish it.
    Frame(loser, 1000);
    EXPECT_EQ(loser.m_ScoreManager.mScore, 0) << "never below 0";
    for (int frame = 0; frame < 3; ++frame) {
        Frame(loser);
    }
    EXPECT_EQ(loser.GetScore(), 0u);
    EXPECT_FALSE(loser.IsScoring());
}

// There are ten records for pending changes. The eleventh gain finds none free and is added
// without delay rather than lost, while the ten before it go on waiting.
TEST_F(Scores, WithEveryRecordBusyPointsAreCreditedAtOnce) {
    QuadrelPlayer player;
    player.Init(e_AI_PLAYER, 0);
    for (int i = 0; i < 10; ++i) {
        player.AddToScore(100, false);
    }
    EXPECT_EQ(player.m_ScoreManager.NumActive(), 10u);
    EXPECT_EQ(player.GetScore(), 0u);
    player.AddToScore(100, false);
    EXPECT_EQ(player.GetScore(), 100u);
    EXPECT_EQ(player.m_ScoreManager.NumActive(), 10u);
}

// The first two turns are at height 35 and the next two at 0; even turns lie at z 25 and odd ones
// at -25. An owner outside 0 to 3, here 4 and -1, gets the place of turn 0.
TEST(QuadrelScoreTargets, EffectsFlyToTheirTurnsPanel) {
    struct Case {
        s32 owner;
        f32 y, z;
    } cases[] = {{0, 35, 25}, {1, 35, -25}, {2, 0, 25}, {3, 0, -25}, {4, 35, 25}, {-1, 35, 25}};
    for (const Case& c : cases) {
        const cVector target = QuadrelPlayer::QuadrelPlayerScore::TargetPosition(c.owner);
        EXPECT_EQ(target.x, 0.0f);
        EXPECT_EQ(target.y, c.y) << c.owner;
        EXPECT_EQ(target.z, c.z) << c.owner;
    }
}

// [SECTION] Rounds

class Rounds : public QuadrelTest::QuadrelFixture {
protected:
    // Looked up afresh on each use, because a test may start a second game halfway through.
    QuadrelGameRoundManager& Manager() { return m_Game->m_Game.m_GameRoundManager; }
};

// With turn 1 out, the turn after 0 is 2, and the turn after 3 wraps round to 0.
// PlayersLeftThisRound counts only the turns after the current one that are still in: none after
// 3, and 2 and 3 after 0.
TEST_F(Rounds, TurnsSkipTheEliminatedAndStopAfterOneCycle) {
    StartGame(0);
    Manager().InitRounds(1, 4, 10, 0);
    Manager().EliminatePlayer(1);
    Manager().m_CurrentTurn = 0;
    Manager().IncTurn();
    EXPECT_EQ(Manager().m_CurrentTurn, 2u);
    Manager().m_CurrentTurn = 3;
    Manager().IncTurn();
    EXPECT_EQ(Manager().m_CurrentTurn, 0u);
    EXPECT_EQ(Manager().NumPlayersNotEliminated(), 3u);
    Manager().m_CurrentTurn = 3;
    EXPECT_EQ(Manager().PlayersLeftThisRound(), 0u);
    Manager().m_CurrentTurn = 0;
    EXPECT_EQ(Manager().PlayersLeftThisRound(), 2u);
    // Every turn out: one full cycle and back where it started, no endless search.
    for (u32 turn = 0; turn < 4; ++turn) {
        Manager().EliminatePlayer(turn);
    }
    Manager().m_CurrentTurn = 2;
    Manager().IncTurn();
    EXPECT_EQ(Manager().m_CurrentTurn, 2u);
}

// In mode 0 the round total is the score to reach, so a single player's score of 3 makes even
// round 1 the last. In mode 3 scores don't matter: 50 points change nothing, and the third
// StartRound makes the last round.
TEST_F(Rounds, LastRoundByWinsInThePlainModesElseByCount) {
    StartGame(0);
    Manager().InitRounds(3, 4, 10, 0);
    Manager().StartRound();
    EXPECT_FALSE(Manager().IsLastRound());
    m_Game->m_Players[2].SetScoreNow(2);
    EXPECT_FALSE(Manager().IsLastRound());
    m_Game->m_Players[2].SetScoreNow(3);
    EXPECT_TRUE(Manager().IsLastRound()) << "a score of 3 ends a game of 3 in round 1";

    StartGame(3);
    Manager().InitRounds(3, 4, 10, 0);
    m_Game->m_Players[0].SetScoreNow(50);
    Manager().StartRound();
    Manager().StartRound();
    EXPECT_FALSE(Manager().IsLastRound());
    Manager().StartRound();
    EXPECT_TRUE(Manager().IsLastRound());
}

TEST_F(Rounds, TwoLivesLoseOneThenTheTurnIsOut) {
    StartGame(0);
    Manager().InitRounds(1, 4, 10, 0);
    // The active player and the current turn differ on purpose: the life is taken from player 1,
    // while the elimination is recorded for turn 3. Mixing up the two indices would fail here.
    m_Game->m_ActivePlayer = 1;
    Manager().m_CurrentTurn = 3;
    QuadrelPlayer::QuadrelPlayerScore& score = m_Game->m_Players[1].m_ScoreManager;
    score.mEnableLives = true;
    score.mLivesRemaining = 2;
    // The return value says whether the turn is out. Losing the first of two lives returns false
    // and leaves the turn in; losing the last returns true.
    EXPECT_FALSE(Manager().EliminateCurrentPlayer());
    EXPECT_EQ(score.mLivesRemaining, 1);
    EXPECT_FALSE(Manager().IsEliminated(3));
    EXPECT_TRUE(Manager().EliminateCurrentPlayer());
    EXPECT_TRUE(Manager().IsEliminated(3));
    score.mEnableLives = false;
    Manager().m_CurrentTurn = 0;
    EXPECT_TRUE(Manager().EliminateCurrentPlayer()) << "without lives the first failure is out";
}

TEST_F(Rounds, TimersCountMillisecondsAndHoldAtZero) {
    StartGame(0);
    // The duration is in seconds: 15 gives 15000 ms. GetTurnTimeRemaining answers in seconds as
    // well, whatever the units per minute, so 14000 ms later it reads 1.
    Manager().m_TurnTimerDuration = 15;
    Manager().m_TurnTimerUnitsPerMin = 100;
    Manager().UpdateTurnTimer(Now());
    Manager().StartTurnTimer(0);
    EXPECT_EQ(Manager().GetTurnTimeRemainingMS(), 15000.0f);
    AdvanceTicks(3 * 14000);
    Manager().SimUpdate(Now());
    EXPECT_EQ(Manager().GetTurnTimeRemaining(), 1.0f);
    EXPECT_FALSE(Manager().IsTurnTimeout());
    // Runs 500 ms past the end, and the step after it 100 ms further; the remaining time must stay
    // at 0 instead of going down to -600.
    AdvanceTicks(3 * 1500);
    Manager().SimUpdate(Now());
    EXPECT_TRUE(Manager().IsTurnTimeout());
    AdvanceTicks(3 * 100);
    Manager().SimUpdate(Now());
    EXPECT_EQ(Manager().GetTurnTimeRemainingMS(), 0.0f);
    // A stopped round timer with no duration refuses to run.
    Manager().StopRoundTimer(false);
    EXPECT_TRUE(Manager().m_RoundTimerStopped);

    // The units setting picks the scale of the displayed number: at 100 the milliseconds are
    // divided by 10, at 60 by 1000, at 25 by 2, and at 5 they are shown as they are. So 15000 ms
    // reads 1500 at 100, and 180000 ms reads 180 at 60.
    struct Case {
        f32 ms;
        u32 units;
        f32 shown;
    } cases[] = {{15000, 100, 1500}, {180000, 60, 180}, {1000, 100, 100}, {500, 60, 0.5f}, {1000, 25, 500}, {700, 5, 700}};
    for (const Case& c : cases) {
        EXPECT_EQ(QuadrelGameRoundManager::ClockUnits(c.ms, c.units), c.shown) << c.ms << " at " << c.units;
    }
}

}  // namespace
