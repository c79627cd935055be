#pragma once
// The rewards of a player's newly unlocked achievements, shown one run per player at the end of a
// game: a trophy page, then a page per mascot part of the achievement's lock group (a left and right
// pair shares one page, the right part in the main picture), achievement after achievement in id order.
// Guests, seats without a profile record and players with nothing new see no screen. Main thread only.
#include "Common/Callback.h"
#include "DPR/AchievementManager.h"
#include "Frontend/quorvane_screen_implementation/UnlockReward/cFeUnlockReward.h"
#include "platform/types.h"

namespace FE {

enum EUnlockRewardFlowResult : s32 {
    EUnlockRewardFlowResult_NoReward = 0,
    EUnlockRewardFlowResult_DisplayedReward = 1,
};

class UnlockRewardFlow {
public:
    static constexpr s32 kPlayers = 4;

    // One run for the player (0 to 3) on the current GUI screen; the answer may arrive before Begin
    // returns.
    void Begin(const Callback1<EUnlockRewardFlowResult>& finished, s32 player);
    // Fills the page of the screen the current GUI screen holds with the next reward.
    void GetNextAchievement();
    static void ScreenResult(UnlockRewardFlow* flow, eFEUnlockRewardChoice choice);

    Callback1<EUnlockRewardFlowResult> mFinishedCallback;
    s32 mPlayerIndex = 0;
    const AchievementManager::Achievement* mpAchievement = nullptr;
    bool mShownTrophy = false;
    u32 mNextKrpReward = 0;
    bool mbDisplayedReward = false;
    // Player 0 was shown a mascot part; cleared only when a run for player 0 begins.
    bool mbMainPlayerGainedKrpPart = false;

private:
    void Finish(EUnlockRewardFlowResult result);
};

extern UnlockRewardFlow gUnlockRewardFlow;

// The seat's display name for the reward pages: its profile name, or "Player 1" to "Player 4" when
// that is empty.
const char16_t* GetRewardPlayerName(s32 player);

}  // namespace FE
