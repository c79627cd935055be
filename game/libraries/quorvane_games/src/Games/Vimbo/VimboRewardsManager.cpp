/*
 * Collects per-player flags during a game and turns them, together with two checks of the stored
 * statistics, into achievement grants. The notification methods raise flags or update statistics;
 * GiveRewards then goes through the seats, passes what was earned to the grant function and clears
 * the flags. The counts in the statistics outlast that reset. OnGamePlayed and LastManStanding
 * have to run before GiveRewards for their flags to be part of the same round of grants.
 */
#include "Games/Vimbo/VimboRewardsManager.h"

#include "DPR/GameShowManager.h"
#include "DPR/SinglePlayerGamesManager.h"
#include "DPR/StatsManager.h"
#include "Games/Vimbo/VimboComponent.h"
#include "Profile/QuorvaneProfileManager.h"

namespace {

void GrantThroughShell(AchievementManager::eAchievementId id, s32 player) { gAchievementManager.Achieved(id, player); }

bool IsPlayer(s32 player) { return player >= 0 && player < VimboRewardsManager::kPlayers; }

// A player the profiles know, with statistics.
const VimboStats* KnownPlayerStats(s32 player) {
    // GiveRewards asks about all four seats, so a seat past the profile count has to end here as
    // null before its statistics are looked up.
    if (player < 0 || static_cast<u32>(player) >= gQuorvaneProfileManager.m_PlayerCount) {
        return nullptr;
    }
    return gStatsManager.GetVimboStats(player);
}

}  // namespace

void VimboRewardsManager::Reset() {
    for (s32 i = 0; i < kPlayers; ++i) {
        mUsedExtraLife[i] = mFastReactionTime[i] = mHighScore[i] = false;
        mLongStreak[i] = mLastManStanding[i] = mGamesPlayed[i] = false;
    }
}

void VimboRewardsManager::UsedExtraLife(s32 player) {
    if (IsPlayer(player)) {
        mUsedExtraLife[player] = true;
    }
}

void VimboRewardsManager::ReactedIn(s32 player, s32 ms) {
    if (!IsPlayer(player) || gSinglePlayerGamesManager.IsActive() || gGameShowManager.IsActive()) {
        return;
    }
    // The limit is inclusive: 750 ms raises the flag, 751 ms does not. Slower times still go on to
    // the statistics below.
    if (ms <= kFastReactionMs) {
        mFastReactionTime[player] = true;
    }
    if (VimboStats* stats = gStatsManager.GetVimboStats(player)) {
        stats->ReactedIn(ms);
    }
}

void VimboRewardsManager::AchievedScore(s32 player, s32 value) {
    if (IsPlayer(player) && value >= kHighScore) {
        mHighScore[player] = true;
    }
}

void VimboRewardsManager::SetCurrentStreak(s32 player, s32 value) {
    if (IsPlayer(player) && value >= kLongStreak) {
        mLongStreak[player] = true;
    }
}

void VimboRewardsManager::LastManStanding(s32 player) {
    VimboStats* stats = IsPlayer(player) ? gStatsManager.GetVimboStats(player) : nullptr;
    if (stats == nullptr) {
        return;
    }
    stats->mLastManStandingCount += 1;
    // The count is kept in the statistics and not reset here, so the flag rises on the fifth call
    // and on later ones too: 4 becomes 5 and passes, 3 becomes 4 and does not.
    if (stats->mLastManStandingCount >= kLastManStandingCount) {
        mLastManStanding[player] = true;
    }
}

void VimboRewardsManager::OnGamePlayed(s32 playerCount) {
    // Also bounded by kPlayers, since a larger playerCount would run past the flag array.
    for (s32 i = 0; i < playerCount && i < kPlayers; ++i) {
        const VimboStats* stats = gStatsManager.GetVimboStats(i);
        if (stats != nullptr && stats->mGamesPlayed >= kGamesPlayed) {
            mGamesPlayed[i] = true;
        }
    }
}

bool VimboRewardsManager::SeenAllComponents(s32 player) const {
    const VimboStats* stats = KnownPlayerStats(player);
    if (stats == nullptr) {
        return false;
    }
    // Types numbered below eCompTypeFlickIt are not required here, while the hundred-times check
    // starts at 0 and takes them in.
    for (s32 type = VimboComponent::eCompTypeFlickIt; type < VimboComponent::eCompTypeCount; ++type) {
        if (stats->mPerformedAction[type] < 1) {
            return false;
        }
    }
    return true;
}

bool VimboRewardsManager::SeenAnyComponentOneHundredTimes(s32 player) const {
    const VimboStats* stats = KnownPlayerStats(player);
    if (stats == nullptr) {
        return false;
    }
    for (s32 type = 0; type < VimboComponent::eCompTypeCount; ++type) {
        if (stats->mPerformedAction[type] >= kManyActions) {
            return true;
        }
    }
    return false;
}

void VimboRewardsManager::GiveRewards() {
    using Id = AchievementManager::eAchievementId;
    const Grant grant = m_Grant != nullptr ? m_Grant : &GrantThroughShell;
    for (s32 player = 0; player < kPlayers; ++player) {
        // The two Seen checks are worked out afresh from the statistics, so a player who meets
        // them is passed to the grant function again on later calls. The flags need earning anew
        // after Reset.
        const struct {
            bool earned;
            Id id;
        } rewards[] = {
            {mUsedExtraLife[player], AchievementManager::eAchievementId_Vimbo_ExtraLife},
            {mFastReactionTime[player], AchievementManager::eAchievementId_Vimbo_ReactionTime},
            {mHighScore[player], AchievementManager::eAchievementId_Vimbo_HighScore},
            {mLongStreak[player], AchievementManager::eAchievementId_Vimbo_LongStreak},
            {mLastManStanding[player], AchievementManager::eAchievementId_Vimbo_LastManStanding},
            {mGamesPlayed[player], AchievementManager::eAchievementId_Vimbo_Played20Games},
            {SeenAllComponents(player), AchievementManager::eAchievementId_Vimbo_AllActions},
            {SeenAnyComponentOneHundredTimes(player), AchievementManager::eAchievementId_Vimbo_OneHundredActions},
        };
        for (const auto& reward : rewards) {
            if (reward.earned) {
                grant(reward.id, player);
            }
        }
    }
    Reset();
}
