#pragma once
// What a connect game tells the rewards: chips placed by people, each round's quickest line, and the
// human winners. The rewards themselves are handed out elsewhere; this keeps the tallies they are
// decided from, per player slot. Main thread only.
#include "platform/types.h"

class QuadrelRewardsManager {
public:
    static constexpr u32 kPlayers = 4;

    void Reset() { *this = QuadrelRewardsManager(); }
    void OnChipPlaced(u32 player) { ++m_ChipsPlaced[player % kPlayers]; }
    // The time a player took to connect a line, in milliseconds; the quickest is kept.
    void LintuTime(u32 player, u32 ms) {
        u32& best = m_QuickestLintuMs[player % kPlayers];
        best = best == 0 || ms < best ? ms : best;
    }
    void WonOriginal(u32 player) { ++m_WonOriginal[player % kPlayers]; }
    void WonAdvanced(u32 player) { ++m_WonAdvanced[player % kPlayers]; }
    void GiveRewards() { ++m_RewardsGiven; }

    u32 m_ChipsPlaced[kPlayers] = {};
    u32 m_QuickestLintuMs[kPlayers] = {};  // 0: no line yet
    u32 m_WonOriginal[kPlayers] = {};
    u32 m_WonAdvanced[kPlayers] = {};
    u32 m_RewardsGiven = 0;
};
