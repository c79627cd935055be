#pragma once
// The computer opponent: chooses a column, a layer and whether to play a blocker for a computer player.
// It looks one move ahead for every player on a working copy of the rack (only grid and squares are
// copied), prefers its own win, then blocking the strongest threat, then building, breaks ties at
// random and, by chance depending on the difficulty, makes a human's mistakes. The chance of a mistake
// is drawn from a small generator of its own, seeded at Reset, so games repeat; tests may set the roll.
// Main thread only.
#include <functional>
#include <vector>

#include "Games/Quadrel/QuadrelRack.h"

class QuadrelAI {
public:
    enum EAIDifficulty : u32 { eAIDifficulty_Easy = 0, eAIDifficulty_Medium = 1, eAIDifficulty_Hard = 2 };
    static constexpr u32 kLookahead = 3;
    static constexpr u32 kTestChips = 8;
    static constexpr u32 kReservedMoves = 14;
    static constexpr u32 kMediumBlockedErrors = 30;
    static constexpr u32 kErrorSeed = 0x2F6B1C5Du;

    struct MoveInfo {
        s32 m_Column = 0;
        s32 m_Layer = 0;
        s32 m_Score = 0;  // the moving player's own moves positive, an opponent's negative
        u32 m_Turn = 0;
    };

    QuadrelAI() = default;
    QuadrelAI(const QuadrelAI&) = delete;
    QuadrelAI& operator=(const QuadrelAI&) = delete;

    void Init() {}
    void Reset();
    // False without a chip or when no slot is free; the game's rack when `rack` is null.
    bool TakeTurn(QuadrelChip* chip, s32& column, s32& layer, bool& useBlocker, QuadrelRack* rack = nullptr);
    void FindBestMove(u32 turn, u32 unused1, u32 unused2, MoveInfo& best);
    bool CanOpponentWinNextMove();
    bool PlayBlocker(u32 colour, MoveInfo move, u32 turn);
    // True with `percent` chance (never at 0).
    bool ChanceOfHumanError(u32 percent);
    u32 GetNextTurn(u32 turn) const;
    bool IsColumnFull(u32 column, u32 layer) const { return m_RackState.IsColumnFull(column, layer); }

    void StoreRackState();
    void SetRackState();
    void RevertMove();
    // Stores the lookahead and drops the chip on the working copy; the row, or -1 (nothing stored then
    // needs undoing: the caller undoes only a move that landed).
    s32 TryMove(QuadrelChip* chip, u32 column, u32 layer);

    // The chance of overlooking a human opponent's move, and of missing an own super square, own win or
    // a human's winning threat, at the current difficulty (percent).
    u32 OverlookPercent() const;
    u32 MissPercent() const;

    QuadrelRack m_RackState;
    QuadrelRack m_RackStates[kLookahead];
    QuadrelChip m_Chip[kTestChips];
    u32 m_LookaheadPosition = 0;
    u32 m_CurrentPlayerTurn = 0;
    std::vector<MoveInfo> m_PotentialMoves;
    u32 m_Difficulty = eAIDifficulty_Easy;
    u32 m_LastPlayerColumn[kQuadrelColours] = {};
    u32 m_NumErrorsBlocked = 0;
    u32 m_BlockNumErrors = 0;
    // A roll of 0 to 99 for the mistakes; the own generator unless set.
    std::function<u32()> m_ErrorRoll;
    u32 m_ErrorState = kErrorSeed;

private:
    // The AI's own colour's chip in the game's rack at the other layer of that cell.
    bool OwnChipBehind(u32 column, u32 row, u32 layer) const;
    u32 Layers() const;
};
