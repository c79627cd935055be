/*
 * Collects what each player earns during a game as flags and hands it out at the end. The event
 * methods raise a flag directly, or count into the player's lasting statistics and in some cases
 * raise a flag once a threshold is reached. GiveRewards first refreshes the flags for games won
 * and hours played, then passes each raised flag to m_Grant and clears them all, so the next game
 * starts empty while the statistics carry on.
 */
#include "Games/Quadrel/QuadrelRewardsManager.h"

#include "DPR/StatsManager.h"
#include "Games/Quadrel/Quadrel.h"

namespace {

// Null for a player number of kPlayers or more, so a non-null result also vouches for the index
// into the flag arrays.
QuadrelStats* Stats(u32 player) { return player < QuadrelRewardsManager::kPlayers ? gStatsManager.GetQuadrelStats(static_cast<s32>(player)) : nullptr; }

u32 Humans() {
    const Quadrel* game = Quadrel::Get();
    return game != nullptr ? game->NumHumanPlayers() : 0u;
}

}  // namespace

void QuadrelRewardsManager::Achieve(AchievementManager::eAchievementId id, s32 player) { gAchievementManager.Achieved(id, player); }

void QuadrelRewardsManager::Reset() {
    // The arrays are listed by hand; a new flag array has to be added here and to the grants in
    // GiveRewards.
    for (bool* flags : {mFastLintuTime, mWonOriginal, mWonAdvanced, mWonNGames, mBlockedNLintus, mPlayedNHours,
                        mMadeLintuUsingBlocker, mFireworks}) {
        for (u32 player = 0; player < kPlayers; ++player) {
            flags[player] = false;
        }
    }
}

void QuadrelRewardsManager::LintuTime(u32 player, u32 ms) {
    // 43999 ms earns it, 44000 does not.
    if (player < kPlayers && ms < kFastLintuMs) {
        mFastLintuTime[player] = true;
    }
}

void QuadrelRewardsManager::WonOriginal(u32 player) {
    if (Quadrel* game = Quadrel::Get()) {
        game->RegisterGameStats(static_cast<s32>(player));
    }
    if (player < kPlayers) {
        mWonOriginal[player] = true;
    }
}

void QuadrelRewardsManager::WonAdvanced(u32 player) {
    if (Quadrel* game = Quadrel::Get()) {
        game->RegisterGameStats(static_cast<s32>(player));
    }
    if (player < kPlayers) {
        mWonAdvanced[player] = true;
    }
}

void QuadrelRewardsManager::OnBlockedLintus(u32 player, u32 count) {
    if (QuadrelStats* stats = Stats(player)) {
        stats->mNumLintusBlocked += count;
        // At or above, not equal, because count may jump over the limit, as from 8 by 3 to 11.
        if (stats->mNumLintusBlocked >= kLintusBlocked) {
            mBlockedNLintus[player] = true;
        }
    }
}

void QuadrelRewardsManager::MadeLintuUsingBlocker(u32 player) {
    if (player < kPlayers) {
        mMadeLintuUsingBlocker[player] = true;
    }
}

void QuadrelRewardsManager::OnChipPlaced(u32 player) {
    if (QuadrelStats* stats = Stats(player)) {
        ++stats->mChipsPlaced;
    }
}

void QuadrelRewardsManager::OnFirework(u32 player) {
    const Quadrel* game = Quadrel::Get();
    // The order matters: the player number is checked before it indexes m_Players.
    if (game == nullptr || player >= kPlayers || game->m_Players[player].GetPlayerType() != e_LOCAL_PLAYER) {
        return;
    }
    if (QuadrelStats* stats = Stats(player)) {
        ++stats->mNumFireworks;
        if (stats->mNumFireworks >= kFireworks) {
            mFireworks[player] = true;
        }
    }
}

void QuadrelRewardsManager::UpdateGamesWon() {
    for (u32 player = 0; player < Humans() && player < kPlayers; ++player) {
        if (const QuadrelStats* stats = Stats(player)) {
            // A flag already set stays set. The statistics outlast the game, so a player with 20
            // wins or more is flagged again at each later GiveRewards.
            mWonNGames[player] = mWonNGames[player] || stats->mGamesWon >= kGamesWon;
        }
    }
}

void QuadrelRewardsManager::UpdateHoursPlayed() {
    for (u32 player = 0; player < Humans() && player < kPlayers; ++player) {
        if (const QuadrelStats* stats = Stats(player)) {
            mPlayedNHours[player] = mPlayedNHours[player] || stats->mTimePlayed >= kTimePlayedMs;
        }
    }
}

void QuadrelRewardsManager::GiveRewards() {
    // Both turn statistics into flags, so they run before the flags are passed on.
    UpdateGamesWon();
    UpdateHoursPlayed();
    using Id = AchievementManager::eAchievementId;
    // In achievement order, which is not the members' order: the fireworks are id 3.
    const struct {
        const bool* flags;
        Id id;
    } grants[] = {
        {mFastLintuTime, AchievementManager::eAchievementId_Quadrel_FastLintuTime},
        {mWonOriginal, AchievementManager::eAchievementId_Quadrel_WonOriginal},
        {mWonAdvanced, AchievementManager::eAchievementId_Quadrel_WonAdvanced},
        {mFireworks, AchievementManager::eAchievementId_Quadrel_Got5Fireworks},
        {mWonNGames, AchievementManager::eAchievementId_Quadrel_WonNGames},
        {mBlockedNLintus, AchievementManager::eAchievementId_Quadrel_BlockedNLintus},
        {mPlayedNHours, AchievementManager::eAchievementId_Quadrel_PlayedNHours},
        {mMadeLintuUsingBlocker, AchievementManager::eAchievementId_Quadrel_MadeLintuUsingBlockers},
    };
    for (u32 player = 0; player < kPlayers; ++player) {
        for (const auto& grant : grants) {
            if (grant.flags[player]) {
                m_Grant(grant.id, static_cast<s32>(player));
            }
        }
    }
    // Without this the same flags would be granted again at the next call.
    Reset();
}
