/*
 * Turns the game's events into per-seat flags and counters, and at the end turns both into
 * achievements. The extraction and minigame events are dropped when rewards or their kind of
 * tracking are off, or when the seat is out of range; otherwise they write the flags kept here and
 * the seat's SurjoStats. GiveRewards only reads these, so OnGameCompleted has to come before it
 * for the winner to be known.
 */
#include "Games/Surjo/SurjoRewardsManager.h"

#include <algorithm>

#include "DPR/StatsManager.h"
#include "QuorvaneGame.h"

namespace {

// The minigames that count for the all-minigames achievement: the two cavity picks do not.
constexpr SurjoMinigameType VALID_MINIGAME_LIST[] = {SURJO_MINIGAME_EXTRACTION,   SURJO_MINIGAME_PULSE, SURJO_MINIGAME_PUMP,
                                                     SURJO_MINIGAME_ANAESTHETIC, SURJO_MINIGAME_SWAB,  SURJO_MINIGAME_GERM};

bool ValidSeat(s32 seat) { return seat >= 0 && seat < static_cast<s32>(SurjoRewardsManager::kSeats); }

}  // namespace

// Leaves m_Enabled alone, but turns both kinds of tracking off and sets the count back to kSeats,
// so a caller sets these after the reset and not before.
void SurjoRewardsManager::Reset() {
    m_PlayerCount = kSeats;
    m_TrackSurjos = m_TrackMinigames = false;
    m_WinnerIndex = -1;
    std::fill(std::begin(m_SurjoCompleted), std::end(m_SurjoCompleted), false);
    std::fill(std::begin(m_SuccessiveSurjos), std::end(m_SuccessiveSurjos), 0u);
    std::fill(std::begin(m_SurjosInARow), std::end(m_SurjosInARow), false);
    std::fill(std::begin(m_SpecialistAfterFail), std::end(m_SpecialistAfterFail), false);
}

SurjoStats* SurjoRewardsManager::TrackedSurjoStats(s32 seat) const {
    if (!m_Enabled || !m_TrackSurjos || !ValidSeat(seat)) {
        return nullptr;
    }
    return gStatsManager.GetSurjoStats(seat);
}

void SurjoRewardsManager::OnSurjoSucceeded(s32 seat, u32, bool emergency) {
    SurjoStats* stats = TrackedSurjoStats(seat);
    if (stats == nullptr) {
        return;
    }
    m_SurjoCompleted[seat] = true;
    // The flag outlives the count: three successes followed by a failure bring the count back to 0
    // but still earn the award.
    if (++m_SuccessiveSurjos[seat] >= kInARow) {
        m_SurjosInARow[seat] = true;
    }
    if (emergency) {
        ++stats->m_SurjosRecovered;
    }
}

void SurjoRewardsManager::OnSpecialistSucceeded(s32 seat, u32 part, bool emergency) {
    SurjoStats* stats = TrackedSurjoStats(seat);
    if (stats == nullptr) {
        return;
    }
    m_SurjoCompleted[seat] = true;
    // The part number is checked before it is used as an index. A success with a number out of
    // range still marks the seat as having completed an extraction.
    if (part < SurjoStats::kBodyParts && stats->m_PartsFailed[part]) {
        m_SpecialistAfterFail[seat] = true;
    }
    if (emergency) {
        ++stats->m_SurjosRecovered;
    }
}

void SurjoRewardsManager::OnSurjoFailed(s32 seat, u32 part) {
    SurjoStats* stats = TrackedSurjoStats(seat);
    if (stats == nullptr) {
        return;
    }
    if (part < SurjoStats::kBodyParts) {
        stats->m_PartsFailed[part] = true;
    }
    // Only the running count is cleared; a streak already reached in m_SurjosInARow stays.
    m_SuccessiveSurjos[seat] = 0;
}

void SurjoRewardsManager::OnMinigameCompleted(s32 seat, SurjoMinigameType type) {
    if (!m_Enabled || !m_TrackMinigames || !ValidSeat(seat) || type >= SurjoStats::kMinigames) {
        return;
    }
    if (SurjoStats* stats = gStatsManager.GetSurjoStats(seat)) {
        stats->m_MinigamesCompleted[type] = true;
    }
}

void SurjoRewardsManager::OnGameCompleted(s32 winner) {
    m_WinnerIndex = winner;
    gStatsManager.OnGamePlayed(eSURJO, winner);
}

void SurjoRewardsManager::GiveRewards() {
    if (!m_Enabled) {
        return;
    }
    for (s32 seat = 0; seat < static_cast<s32>(m_PlayerCount); ++seat) {
        const SurjoStats* stats = gStatsManager.GetSurjoStats(seat);
        if (stats == nullptr) {
            continue;
        }
        const bool allMinigames = std::all_of(std::begin(VALID_MINIGAME_LIST), std::end(VALID_MINIGAME_LIST),
                                              [stats](SurjoMinigameType type) { return stats->m_MinigamesCompleted[type]; });
        if (allMinigames) {
            m_Grant(AchievementManager::eAchievementId_Surjo_AllMinigames, seat);
        }
        if (stats->mGamesPlayed >= 10) {
            m_Grant(AchievementManager::eAchievementId_Surjo_CompletedTenGames, seat);
        }
        if (stats->mGamesWon >= 20) {
            m_Grant(AchievementManager::eAchievementId_Surjo_WinTwenty, seat);
        }
        // The awards below need an opponent; a player alone can earn only the three above.
        if (m_PlayerCount <= 1) {
            continue;
        }
        if (m_SurjoCompleted[seat]) {
            m_Grant(AchievementManager::eAchievementId_Surjo_SurjoSucceeded, seat);
        }
        if (m_SurjosInARow[seat]) {
            m_Grant(AchievementManager::eAchievementId_Surjo_SurjosInARow, seat);
        }
        if (m_SpecialistAfterFail[seat]) {
            m_Grant(AchievementManager::eAchievementId_Surjo_FailedAndSpecialist, seat);
        }
        // After a draw m_WinnerIndex is -1, which equals no seat.
        if (m_WinnerIndex == seat) {
            m_Grant(AchievementManager::eAchievementId_Surjo_WonAGame, seat);
        }
        if (stats->m_SurjosRecovered >= 10) {
            m_Grant(AchievementManager::eAchievementId_Surjo_RecoveredTenOps, seat);
        }
    }
}
