/*
 * Turns events of a high-score run into achievement reports. Apart from NewMultiplier, which
 * compares its argument alone, the methods fetch player 0's statistics, update them first and then
 * test the updated totals, so the current event counts towards its own threshold. The statistics
 * may be null: achievements that rest on a running total are then skipped, while those earned by
 * the event itself are still reported.
 */
#include "DPR/VeriVuzadAvuziRewardsManager.h"

#include "DPR/AchievementManager.h"
#include "DPR/StatsManager.h"

namespace {

using Id = AchievementManager::eAchievementId;

void Report(Id id) { gAchievementManager.Achieved(id, 0); }

}  // namespace

void VeriVuzadAvuziRewardsManager::NewMultiplier(s32 multiplier) {
    if (multiplier >= 5) {
        Report(AchievementManager::eAchievementId_SinglePlayer_MultiplierUpTo5);
    }
    // Not an else branch: a jump from 4 straight to 10 reports both achievements.
    if (multiplier >= 10) {
        Report(AchievementManager::eAchievementId_SinglePlayer_MultiplierUpTo10);
    }
}

void VeriVuzadAvuziRewardsManager::LostMultiplier(s32 round, s32 multiplier) {
    GameShowStats* stats = gStatsManager.GetGameShowStats(0);
    if (stats != nullptr) {
        stats->HSMOnLostMultiplier(multiplier);
    }
    Report(AchievementManager::eAchievementId_SinglePlayer_LostMultiplier);
    if (stats != nullptr && stats->mHSMLostMultiplierCount >= 2) {
        Report(AchievementManager::eAchievementId_SinglePlayer_LostMultiplierXTimes);
    }
    if (round >= 10) {
        Report(AchievementManager::eAchievementId_SinglePlayer_LostMultiplierOnLastGame);
    }
}

void VeriVuzadAvuziRewardsManager::Banked(s32 amount, bool final) {
    GameShowStats* stats = gStatsManager.GetGameShowStats(0);
    // The final bank leaves the bank count and both bank achievements alone, but its amount still
    // joins the accumulated score below.
    if (!final) {
        if (stats != nullptr) {
            ++stats->mHSMBankedCount;
        }
        Report(AchievementManager::eAchievementId_SinglePlayer_Banked);
        if (stats != nullptr && stats->mHSMBankedCount >= 2) {
            Report(AchievementManager::eAchievementId_SinglePlayer_BankedXTimes);
        }
    }
    if (stats == nullptr) {
        return;
    }
    stats->mHSMAccumulatedScore += amount;
    // Both limits are tested on every bank: 900 plus a bank of 700 makes 1600 and reports both at
    // once.
    if (stats->mHSMAccumulatedScore >= 1000) {
        Report(AchievementManager::eAchievementId_SinglePlayer_AccumulatedXScore);
    }
    if (stats->mHSMAccumulatedScore >= 1500) {
        Report(AchievementManager::eAchievementId_SinglePlayer_AccumulatedYScore);
    }
}

void VeriVuzadAvuziRewardsManager::PlayedGame(s32 index, s32 count) {
    GameShowStats* stats = gStatsManager.GetGameShowStats(0);
    if (stats == nullptr) {
        return;
    }
    stats->HSMPlayedGameMode(index);
    if (static_cast<s32>(stats->HSMGetGameModesPlayedCount()) >= count) {
        Report(AchievementManager::eAchievementId_SinglePlayer_PlayedAllGames);
    }
}
