/*
 * Collects the block-tower game's rewards as per-seat flags and turns them into grants. Deeds
 * raise their flags during play, while GiveRewards first runs both statistics checks, then walks
 * all flags and calls the grant function for each raised one. It ends with Reset, so a flag is
 * granted once per raising.
 */
#include "Games/Torrel/TorrelRewardsManager.h"

#include <cstring>

#include "DPR/StatsManager.h"

namespace {

void GrantThroughShell(AchievementManager::eAchievementId id, s32 seat) { gAchievementManager.Achieved(id, seat); }

}  // namespace

void TorrelRewardsManager::Reset() {
    // The arrays decay to bool pointers in this list, so the size must come from kSeats;
    // sizeof(flags) would give the size of a pointer. A new flag array has to be added here and to
    // the table in GiveRewards.
    for (bool* flags : {m_FastBlockRemovalTime, m_WonOriginal, m_WonAdvanced, m_TowerCollapse1stTurn, m_WonNGamesInARow,
                        m_WonNGames, m_LongPlay, m_PlayedNHours}) {
        std::memset(flags, 0, sizeof(bool) * kSeats);
    }
}

void TorrelRewardsManager::UpdateGamesWon(u32 seats) {
    for (u32 seat = 0; seat < seats && seat < static_cast<u32>(kSeats); ++seat) {
        const TorrelStats* stats = gStatsManager.GetTorrelStats(static_cast<s32>(seat));
        if (stats == nullptr) {
            continue;
        }
        // The saved total is not consumed, so a seat with 25 wins raises this flag again on every
        // call.
        if (stats->mGamesWon >= kGamesWonForReward) {
            m_WonNGames[seat] = true;
        }
        if (stats->mGamesWonCurrentStreakVsHumans >= kWinStreakForReward) {
            m_WonNGamesInARow[seat] = true;
        }
    }
}

void TorrelRewardsManager::UpdateHoursPlayed(u32 seats) {
    for (u32 seat = 0; seat < seats && seat < static_cast<u32>(kSeats); ++seat) {
        const TorrelStats* stats = gStatsManager.GetTorrelStats(static_cast<s32>(seat));
        if (stats != nullptr && stats->mTimePlayed >= kTimePlayedForRewardMs) {
            m_PlayedNHours[seat] = true;
        }
    }
}

void TorrelRewardsManager::GiveRewards(u32 seats) {
    UpdateGamesWon(seats);
    UpdateHoursPlayed(seats);
    const Grant grant = m_Grant != nullptr ? m_Grant : &GrantThroughShell;
    using Id = AchievementManager::eAchievementId;
    const struct {
        const bool* flags;
        Id id;
    } table[] = {
        {m_FastBlockRemovalTime, AchievementManager::eAchievementId_Torrel_FastBlockRemoval},
        {m_WonOriginal, AchievementManager::eAchievementId_Torrel_WonOriginal},
        {m_WonAdvanced, AchievementManager::eAchievementId_Torrel_WonAdvanced},
        {m_TowerCollapse1stTurn, AchievementManager::eAchievementId_Torrel_TowerCollapse1stTurn},
        {m_WonNGamesInARow, AchievementManager::eAchievementId_Torrel_WonNGamesInARow},
        {m_WonNGames, AchievementManager::eAchievementId_Torrel_WonNGames},
        {m_LongPlay, AchievementManager::eAchievementId_Torrel_LongPlay},
        {m_PlayedNHours, AchievementManager::eAchievementId_Torrel_PlayedNHours},
    };
    // The seats argument limits the statistics reads alone; flags raised by deeds are granted for
    // any of the four seats.
    for (s32 seat = 0; seat < kSeats; ++seat) {
        for (const auto& row : table) {
            if (row.flags[seat]) {
                grant(row.id, seat);
            }
        }
    }
    Reset();
}
