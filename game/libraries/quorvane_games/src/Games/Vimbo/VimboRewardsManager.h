#pragma once
// What each player earned in one game of the reaction toy, granted as achievements when play ends.
// Main thread only.
#include "DPR/AchievementManager.h"
#include "platform/types.h"

class VimboRewardsManager {
public:
    static constexpr s32 kPlayers = 4;
    static constexpr s32 kFastReactionMs = 750;
    static constexpr s32 kHighScore = 50;
    static constexpr s32 kLongStreak = 100;
    static constexpr s32 kLastManStandingCount = 5;
    static constexpr u32 kGamesPlayed = 20;
    static constexpr s32 kManyActions = 100;

    void Reset();
    void UsedExtraLife(s32 player);
    // Not counted in a single-player challenge or the game show; otherwise also kept in the statistics.
    void ReactedIn(s32 player, s32 ms);
    void AchievedScore(s32 player, s32 value);
    void SetCurrentStreak(s32 player, s32 value);
    void LastManStanding(s32 player);
    void OnGamePlayed(s32 playerCount);
    // Every advanced action performed at least once.
    bool SeenAllComponents(s32 player) const;
    bool SeenAnyComponentOneHundredTimes(s32 player) const;
    // Tells the achievement manager of everything earned, then forgets it all.
    void GiveRewards();

    bool mUsedExtraLife[kPlayers] = {};
    bool mFastReactionTime[kPlayers] = {};
    bool mHighScore[kPlayers] = {};
    bool mLongStreak[kPlayers] = {};
    bool mLastManStanding[kPlayers] = {};
    bool mGamesPlayed[kPlayers] = {};
    // Where achievements go; null: the achievement manager.
    using Grant = void (*)(AchievementManager::eAchievementId id, s32 player);
    Grant m_Grant = nullptr;
};
