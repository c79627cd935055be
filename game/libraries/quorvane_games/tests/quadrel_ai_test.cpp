// The connect game's computer opponent: its answers on an empty and on a full rack, the chances of a
// human's mistakes with the cancelled ones at medium, and its choices: own win first, then the
// strongest threat, never a block that opens a win at hard, one layer in the classic game and no column
// twice running in the shootout. Player 0 is human, players 1 to 3 computers; the opponent plays blue.
#include <algorithm>
#include <set>

#include "Games/Quadrel/QuadrelAI.h"
#include "quadrel_fixture.h"

namespace QuadrelTest {
namespace {

class Opponent : public QuadrelFixture {
protected:
    QuadrelAI& StartAI(u32 difficulty, u32 mode = 0, u32 roll = 99) {
        StartGame(mode);
        m_Game->m_Options.optionAIDifficultyOriginal = difficulty;
        m_Game->m_Options.optionAIDifficultyClassic = difficulty;
        QuadrelAI& ai = m_Game->m_AI;
        ai.Reset();
        m_Roll = roll;
        m_Rolls = 0;
        ai.m_ErrorRoll = [this] {
            ++m_Rolls;
            return m_Roll;
        };
        return ai;
    }
    // The opponent's choice for blue on the game's rack.
    bool Choose(s32& column, s32& layer, bool& blocker, int colour = 1) {
        QuadrelChip* chip = Take(colour);
        column = -1;
        layer = -1;
        blocker = false;
        const bool chosen = m_Game->m_AI.TakeTurn(chip, column, layer, blocker);
        Chips().ReturnChipToTopOfSilo(chip);
        return chosen;
    }
    std::set<std::pair<s32, s32>> Candidates(s32 score) const {
        std::set<std::pair<s32, s32>> slots;
        for (const QuadrelAI::MoveInfo& m : m_Game->m_AI.m_PotentialMoves) {
            EXPECT_EQ(m.m_Score, score) << m.m_Column << "," << m.m_Layer;
            slots.insert({m.m_Column, m.m_Layer});
        }
        return slots;
    }

    u32 m_Roll = 99;
    u32 m_Rolls = 0;
};

TEST_F(Opponent, EmptyRackOpensInTheMiddleWithoutASearch) {
    StartAI(QuadrelAI::eAIDifficulty_Easy, 0, 0);
    s32 column, layer;
    bool blocker;
    EXPECT_TRUE(Choose(column, layer, blocker));
    EXPECT_EQ(column, 3);
    EXPECT_EQ(layer, 0);
    EXPECT_EQ(m_Game->m_AI.m_LastPlayerColumn[1], 3u);
    EXPECT_EQ(m_Rolls, 0u);
}

// Overlooking a human's move and missing a win or threat: by difficulty, a roll below the chance errs.
TEST_F(Opponent, MistakeChancesByDifficulty) {
    struct Case {
        u32 difficulty, overlook, miss;
    };
    for (const Case c : {Case{0, 50, 50}, Case{1, 40, 20}, Case{2, 0, 0}}) {
        QuadrelAI& ai = StartAI(c.difficulty);
        EXPECT_EQ(ai.m_BlockNumErrors, c.difficulty == 1 ? 30u : 0u);
        for (u32 roll : {0u, 19u, 20u, 39u, 40u, 49u, 50u, 99u}) {
            m_Roll = roll;
            EXPECT_EQ(ai.ChanceOfHumanError(ai.OverlookPercent()), roll < c.overlook) << c.difficulty << " " << roll;
            EXPECT_EQ(ai.ChanceOfHumanError(ai.MissPercent()), roll < c.miss) << c.difficulty << " " << roll;
        }
    }
    // Its own generator repeats from Reset on.
    QuadrelAI& ai = StartAI(0);
    ai.m_ErrorRoll = nullptr;
    std::vector<bool> first, second;
    for (int i = 0; i < 40; ++i) {
        first.push_back(ai.ChanceOfHumanError(50));
    }
    ai.Reset();
    for (int i = 0; i < 40; ++i) {
        second.push_back(ai.ChanceOfHumanError(50));
    }
    EXPECT_EQ(first, second);
    EXPECT_NE(std::count(first.begin(), first.end(), true), 0);
    EXPECT_NE(std::count(first.begin(), first.end(), false), 0);
}

// A human (red) threatens row 0 at column 3. At medium the first 30 overlooked human moves are
// cancelled: the threat is seen and blocked while the budget lasts, overlooked once it is spent.
TEST_F(Opponent, MediumCancelsThirtyOverlookedMoves) {
    for (u32 blockedBefore : {26u, 28u}) {
        QuadrelAI& ai = StartAI(QuadrelAI::eAIDifficulty_Medium, 0, 30);  // overlooks (30 < 40), sees threats (30 >= 20)
        Build({{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}});
        ai.m_NumErrorsBlocked = blockedBefore;
        s32 column, layer;
        bool blocker;
        ASSERT_TRUE(Choose(column, layer, blocker));
        EXPECT_EQ(ai.m_NumErrorsBlocked, 30u);
        if (blockedBefore == 26) {
            // Columns 0 to 3 of the front layer are still cancelled: the threat at column 3 is seen.
            EXPECT_EQ(column, 3);
            EXPECT_EQ(Candidates(-4), (std::set<std::pair<s32, s32>>{{3, 0}}));
        } else {
            ASSERT_FALSE(ai.m_PotentialMoves.empty());
            for (const QuadrelAI::MoveInfo& m : ai.m_PotentialMoves) {
                EXPECT_GT(m.m_Score, -4) << "the 31st overlooked move counts: the threat is not seen";
            }
        }
    }
}

TEST_F(Opponent, FullRackIsRefused) {
    StartAI(QuadrelAI::eAIDifficulty_Hard);
    QuadrelChip* filler = Take(2);
    for (u32 column = 0; column < 7; ++column) {
        for (u32 row = 0; row < 6; ++row) {
            Rack().AddChecker(filler, column, row, 0);
            Rack().AddChecker(filler, column, row, 1);
        }
    }
    m_Game->m_AI.m_LastPlayerColumn[1] = 5;
    s32 column, layer;
    bool blocker;
    EXPECT_FALSE(Choose(column, layer, blocker));
    EXPECT_EQ(m_Game->m_AI.m_LastPlayerColumn[1], 0u);
    Rack().Init();
}

// At hard: an own win is always taken, even beside a human's threat; a human's win is always blocked.
TEST_F(Opponent, HardTakesItsWinAndBlocksAHumansWin) {
    for (int trial = 0; trial < 5; ++trial) {
        StartAI(QuadrelAI::eAIDifficulty_Hard, 0, 0);
        m_Random.SetCriticalSeed(trial);
        Build({{0, 0, 0, 1}, {1, 0, 1, 1}, {2, 0, 0, 1}, {4, 0, 0, 0}, {5, 0, 0, 0}, {6, 0, 0, 0}});
        s32 column, layer;
        bool blocker;
        ASSERT_TRUE(Choose(column, layer, blocker));
        EXPECT_EQ(column, 3);
        ASSERT_EQ(m_Game->m_AI.m_PotentialMoves.size(), 1u);
        EXPECT_EQ(m_Game->m_AI.m_PotentialMoves[0].m_Score, 4);

        StartAI(QuadrelAI::eAIDifficulty_Hard, 0, 0);
        Build({{4, 0, 0, 0}, {5, 0, 1, 0}, {6, 0, 0, 0}, {0, 0, 0, 1}});
        ASSERT_TRUE(Choose(column, layer, blocker));
        EXPECT_EQ(column, 3);
        EXPECT_EQ(Candidates(-4), (std::set<std::pair<s32, s32>>{{3, 0}, {3, 1}}));
    }
}

// A computer opponent's (yellow's) run of three outweighs blue's best own move (a run of two): the
// strongest threats replace the own move. A red chip landing on row 1 (columns 4 and 5) scores red's
// three there too, as a cell's score is the longest run on the lines through it. At hard, blocking at
// column 3 would let red win above it, so column 3 goes.
TEST_F(Opponent, StrongerThreatReplacesTheBestMove) {
    const std::vector<Place> board = {{0, 0, 0, 1}, {4, 0, 0, 2}, {5, 0, 0, 2}, {0, 1, 0, 0}, {1, 1, 0, 0}, {2, 1, 0, 0}};
    StartAI(QuadrelAI::eAIDifficulty_Easy, 0, 99);
    Build(board);
    s32 column, layer;
    bool blocker;
    ASSERT_TRUE(Choose(column, layer, blocker));
    EXPECT_EQ(Candidates(-3), (std::set<std::pair<s32, s32>>{{3, 0}, {3, 1}, {4, 0}, {5, 0}, {6, 0}, {6, 1}}));
    EXPECT_GE(column, 3);

    StartAI(QuadrelAI::eAIDifficulty_Hard, 0, 99);
    Build(board);
    ASSERT_TRUE(Choose(column, layer, blocker));
    EXPECT_EQ(Candidates(-3), (std::set<std::pair<s32, s32>>{{4, 0}, {5, 0}, {6, 0}, {6, 1}}));
    EXPECT_NE(column, 3);
}

TEST_F(Opponent, ClassicSearchesTheFrontOnly) {
    StartAI(QuadrelAI::eAIDifficulty_Hard, 1);
    GiveCheckers(2, 40);
    Build({{2, 0, 0, 1}, {4, 0, 0, 0}});
    s32 column, layer;
    bool blocker;
    ASSERT_TRUE(Choose(column, layer, blocker));
    EXPECT_EQ(layer, 0);
    ASSERT_FALSE(m_Game->m_AI.m_PotentialMoves.empty());
    for (const QuadrelAI::MoveInfo& m : m_Game->m_AI.m_PotentialMoves) {
        EXPECT_EQ(m.m_Layer, 0);
    }
}

TEST_F(Opponent, ShootoutNeverPlaysAColumnTwiceRunning) {
    StartAI(QuadrelAI::eAIDifficulty_Hard, 2);
    Build({{3, 0, 0, 1}});
    s32 last = 3;
    m_Game->m_AI.m_LastPlayerColumn[1] = 3;
    for (int turn = 0; turn < 12; ++turn) {
        s32 column, layer;
        bool blocker;
        ASSERT_TRUE(Choose(column, layer, blocker));
        if (m_Game->m_AI.m_PotentialMoves.size() == 1 && m_Game->m_AI.m_PotentialMoves[0].m_Score >= 4) {
            break;  // a win is taken wherever it is
        }
        EXPECT_NE(column, last) << turn;
        last = column;
        QuadrelChip* chip = Take(1);
        const s32 row = Rack().GetNextFreeRow(static_cast<u32>(column), static_cast<u32>(layer));
        ASSERT_GE(row, 0);
        Rack().InsertChipDirect(chip, static_cast<u32>(column), static_cast<u32>(row), static_cast<u32>(layer));
        Rack().ClearInserted();
    }
}

// A square's value to the opponent: none outside the super-squares game; by kind inside it, and for a
// detonate square in column 0 with another colour's front and an own back chip to its right and another
// colour's chip below: 1 + 1 - 1 + 1.
TEST_F(Opponent, SuperSquareValues) {
    StartGame(3);
    Rack().GetSuperSquare(0, 1) = {eSuperSquare_Firework, nullptr, nullptr, true};
    EXPECT_EQ(Rack().ScoreMoveSuperSquare(0, 1), 0);
    StartGame(5);
    const s32 values[] = {0, 3, 4, 5, 5, 2, -1, 1, 5};
    for (u32 kind = 0; kind < 9; ++kind) {
        Rack().GetSuperSquare(4, 3) = {kind, nullptr, nullptr, kind % 2 == 0};
        EXPECT_EQ(Rack().ScoreMoveSuperSquare(4, 3), values[kind]) << kind;
    }
    m_Game->m_ActivePlayer = 1;
    Build({{1, 1, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 2}});
    Rack().GetSuperSquare(0, 1) = {eSuperSquare_Detonate, nullptr, nullptr, true};
    EXPECT_EQ(Rack().ScoreMoveSuperSquare(0, 1), 2);
}

}  // namespace
}  // namespace QuadrelTest
