#pragma once
// The high-score mode's rewards: the events of a run become the signed-in player 0's game-show
// statistics and the ten achievements of the single-player group. It has no data; every call reads the
// statistics afresh and reports achievements already earned again (the achievements decide). Main
// thread only.
#include "platform/types.h"

class VeriVuzadAvuziRewardsManager {
public:
    // After every round's scoring: 53 at 5 or more, 54 at 10 or more.
    void NewMultiplier(s32 multiplier);
    // A target missed with a multiplier above 0.
    void LostMultiplier(s32 round, s32 multiplier);
    // A bank of more than 0; `final` for the automatic bank after the last round.
    void Banked(s32 amount, bool final);
    // A mini-game was started: its registration index and the registry's size.
    void PlayedGame(s32 index, s32 count);
};
