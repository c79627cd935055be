#pragma once
// The order in which the reaction toy's players take their turns: the front is the current player.
// Main thread only.
#include <deque>

#include "platform/types.h"

class VimboPlayer;

class VimboPlayerOrder {
public:
    static constexpr s32 kPlayers = 4;

    // The seats of the four players that have a type, shuffled.
    void Init(const VimboPlayer* players);
    // Forward Fisher-Yates with Rand(0, i + 1); keepFront leaves the current player in front.
    void RandomisePlayOrder(bool keepFront);
    void NextPlayer();
    // A uniform draw from the critical stream in [0, n): a float in [0, 1) times n, truncated.
    static s32 ShuffleRand(s32 n);
    // -1 when no player is left.
    s32 GetCurrentPlayerID() const { return mPlayerList.empty() ? -1 : mPlayerList.front(); }
    bool IsPlayerStillEnabled(s32 id) const;

    std::deque<s32> mPlayerList;
    s32 mLastDisabledPlayer = -1;
};
