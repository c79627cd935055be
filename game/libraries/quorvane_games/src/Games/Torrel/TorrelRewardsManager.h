#pragma once
// The block-tower game's eight achievements, one flag per achievement and seat: five raised at the
// moment of the deed, three decided from the seats' saved statistics when the rewards are given. Main
// thread only.
#include "DPR/AchievementManager.h"
#include "platform/types.h"

class TorrelRewardsManager {
public:
    static constexpr s32 kSeats = 4;
    static constexpr u32 kGamesWonForReward = 20;
    static constexpr u32 kWinStreakForReward = 5;
    static constexpr u32 kTimePlayedForRewardMs = 3600000;

    // Where the rewards go; the shell's achievement manager unless a test listens.
    using Grant = void (*)(AchievementManager::eAchievementId id, s32 seat);

    TorrelRewardsManager() { Reset(); }
    void Reset();

    void OnFastBlockRemoval(s32 seat) { Raise(m_FastBlockRemovalTime, seat); }
    void WonOriginal(s32 seat) { Raise(m_WonOriginal, seat); }
    void WonAdvanced(s32 seat) { Raise(m_WonAdvanced, seat); }
    void OnTowerCollapseFirstTurn(s32 seat) { Raise(m_TowerCollapse1stTurn, seat); }
    void OnLongPlay(s32 seat) { Raise(m_LongPlay, seat); }

    // The seats read are the local and network seats of the game's first options (`seats` of them).
    void UpdateGamesWon(u32 seats);
    void UpdateHoursPlayed(u32 seats);
    // Grants every raised flag, seat by seat, ids 8 to 15 in order, then lowers them all.
    void GiveRewards(u32 seats);

    bool m_FastBlockRemovalTime[kSeats];
    bool m_WonOriginal[kSeats];
    bool m_WonAdvanced[kSeats];
    bool m_TowerCollapse1stTurn[kSeats];
    bool m_WonNGamesInARow[kSeats];
    bool m_WonNGames[kSeats];
    bool m_LongPlay[kSeats];
    bool m_PlayedNHours[kSeats];

    Grant m_Grant = nullptr;

private:
    static void Raise(bool (&flags)[kSeats], s32 seat) {
        if (seat >= 0 && seat < kSeats) {
            flags[seat] = true;
        }
    }
};
