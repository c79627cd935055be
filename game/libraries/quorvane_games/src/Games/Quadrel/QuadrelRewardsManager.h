#pragma once
// The connect game's eight achievements: which each player has earned during one game, granted at its
// end in achievement order, and the game's counters in the players' statistics, which outlast the game.
// Main thread only.
#include "DPR/AchievementManager.h"
#include "platform/types.h"

class QuadrelRewardsManager {
public:
    static constexpr u32 kPlayers = 4;
    static constexpr u32 kFastLintuMs = 44000;        // strictly under
    static constexpr u32 kGamesWon = 20;
    static constexpr u32 kLintusBlocked = 10;
    static constexpr u32 kTimePlayedMs = 7200000;     // two hours
    static constexpr u32 kFireworks = 5;

    QuadrelRewardsManager() { Reset(); }
    // Every flag cleared.
    void Reset();
    void LintuTime(u32 player, u32 ms);
    void WonOriginal(u32 player);
    void WonAdvanced(u32 player);
    void OnBlockedLintus(u32 player, u32 count);
    void MadeLintuUsingBlocker(u32 player);
    void OnChipPlaced(u32 player);
    // Counted for local people only.
    void OnFirework(u32 player);
    void UpdateGamesWon();
    void UpdateHoursPlayed();
    // The earned achievements to the achievement manager, player by player in achievement order; then
    // every flag is cleared.
    void GiveRewards();

    bool mFastLintuTime[kPlayers];
    bool mWonOriginal[kPlayers];
    bool mWonAdvanced[kPlayers];
    bool mWonNGames[kPlayers];
    bool mBlockedNLintus[kPlayers];
    bool mPlayedNHours[kPlayers];
    bool mMadeLintuUsingBlocker[kPlayers];
    bool mFireworks[kPlayers];
    // Where earned achievements go; tests listen here.
    void (*m_Grant)(AchievementManager::eAchievementId id, s32 player) = &Achieve;

private:
    static void Achieve(AchievementManager::eAchievementId id, s32 player);
};
