#include "Frontend/quorvane_screen_implementation/UnlockReward/UnlockRewardFlow.h"

#include "DPR/AchievementManager.h"
#include "Krumple/KRPCustomiseManager.h"
#include "Profile/QuorvaneProfileManager.h"

namespace FE {

UnlockRewardFlow gUnlockRewardFlow;

namespace {

// The seat's profile is a guest slot; IsPlayerGuest takes the seat, not its profile slot.
bool IsGuest(s32 player) {
    const cQuorvaneProfileManager& profiles = gQuorvaneProfileManager;
    return static_cast<u32>(player) < profiles.m_PlayerCount && profiles.IsPlayerGuest(player);
}

}  // namespace

void UnlockRewardFlow::QueueReward(s32 player, eFeUnlockRewardType type) {
    if (player < 0 || static_cast<u32>(player) >= kPlayers) {
        return;
    }
    ++(type == eFeRewardType_KrpPart ? mQueuedKrpParts : mQueuedTrophies)[player];
}

void UnlockRewardFlow::Begin(const Callback1<EUnlockRewardFlowResult>& finished, s32 player) {
    mFinishedCallback = finished;
    mPlayerIndex = player;
    mbDisplayedReward = false;
    if (player == 0) {
        mbMainPlayerGainedKrpPart = false;
    }
    if (player >= 0 && static_cast<u32>(player) < kPlayers && !IsGuest(player)) {
        // The player's newly earned achievements join the queue: a trophy, and the group's mascot parts.
        while (const AchievementManager::Achievement* reward = gAchievementManager.GetNextReward(player)) {
            if ((reward->mType & AchievementManager::kTypeTrophy) != 0) {
                ++mQueuedTrophies[player];
            }
            if ((reward->mType & AchievementManager::kTypeKrpGroup) != 0 &&
                gKRPCustomiseManager.mAssetManager.GetNumberOfAssetsInLockedGroup(reward->mKrpGroupUnlockIdReward) != 0) {
                ++mQueuedKrpParts[player];
            }
        }
        mbDisplayedReward = mQueuedTrophies[player] + mQueuedKrpParts[player] != 0;
        if (player == 0 && mQueuedKrpParts[player] != 0) {
            mbMainPlayerGainedKrpPart = true;
        }
        mQueuedTrophies[player] = 0;
        mQueuedKrpParts[player] = 0;
    }
    // A copy: the answer may begin the next run.
    const Callback1<EUnlockRewardFlowResult> callback = mFinishedCallback;
    callback(mbDisplayedReward ? EUnlockRewardFlowResult_DisplayedReward : EUnlockRewardFlowResult_NoReward);
}

}  // namespace FE
