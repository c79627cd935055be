#pragma once
// The rewards a player's newly unlocked achievements carry, shown one run per player at the end of a
// game. The reward screens are not built yet: a run takes the player's pending achievements (a trophy,
// the parts of a mascot lock group) and the rewards queued for the player by kind at once, answering
// whether anything was shown. Guests never get rewards. Main thread only.
#include "Common/Callback.h"
#include "platform/types.h"

enum eFeUnlockRewardType : s32 {
    eFeRewardType_Trophy = 0,
    eFeRewardType_KrpPart = 1,
};

namespace FE {

enum EUnlockRewardFlowResult : s32 {
    EUnlockRewardFlowResult_NoReward = 0,
    EUnlockRewardFlowResult_DisplayedReward = 1,
};

class UnlockRewardFlow {
public:
    static constexpr u32 kPlayers = 4;

    // One run for the player (0 to 3); the answer may arrive before Begin returns.
    void Begin(const Callback1<EUnlockRewardFlowResult>& finished, s32 player);
    // A reward waiting for the player; a player outside 0 to 3 gets none.
    void QueueReward(s32 player, eFeUnlockRewardType type);

    Callback1<EUnlockRewardFlowResult> mFinishedCallback;
    s32 mPlayerIndex = 0;
    bool mbDisplayedReward = false;
    // Player 0 was shown a mascot part; cleared only when a run for player 0 begins.
    bool mbMainPlayerGainedKrpPart = false;
    u32 mQueuedTrophies[kPlayers] = {};
    u32 mQueuedKrpParts[kPlayers] = {};
};

extern UnlockRewardFlow gUnlockRewardFlow;

}  // namespace FE
