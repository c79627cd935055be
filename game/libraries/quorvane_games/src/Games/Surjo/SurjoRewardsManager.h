#pragma once
// Watches a full tweezers game for its achievements (an extraction by each seat, three in a row, a
// specialist's success on a part the seat has failed before, a win) and keeps the seats' statistics of
// parts failed, minigames completed and recoveries after an emergency. Failed parts are kept by part
// type, so a classic part and its remix twin count apart. Game-show rounds grant nothing but are still
// counted as played. Main thread only.
#include "DPR/AchievementManager.h"
#include "Games/Surjo/SurjoMinigameType.h"
#include "platform/types.h"

class SurjoStats;

class SurjoRewardsManager {
public:
    static constexpr u32 kSeats = 4;
    static constexpr u32 kInARow = 3;

    void Init() {
        m_Enabled = false;
        Reset();
    }
    void Reset();
    void SetPlayerCount(u32 count) { m_PlayerCount = count < kSeats ? count : kSeats; }
    // `part` is the part's type (0 to 23); `emergency`: an emergency was played earlier in the turn.
    void OnSurjoSucceeded(s32 seat, u32 part, bool emergency);
    void OnSpecialistSucceeded(s32 seat, u32 part, bool emergency);
    void OnSurjoFailed(s32 seat, u32 part);
    void OnMinigameCompleted(s32 seat, SurjoMinigameType type);
    // -1 for a draw; counted in the statistics even when rewards are off.
    void OnGameCompleted(s32 winner);
    // When gameplay ends.
    void GiveRewards();

    bool m_Enabled = false;
    u32 m_PlayerCount = kSeats;
    bool m_TrackSurjos = false;
    bool m_TrackMinigames = false;
    bool m_SurjoCompleted[kSeats] = {};
    u32 m_SuccessiveSurjos[kSeats] = {};
    bool m_SurjosInARow[kSeats] = {};
    bool m_SpecialistAfterFail[kSeats] = {};
    s32 m_WinnerIndex = -1;
    // Where granted achievements go: the achievement manager's policy and unlock.
    void (*m_Grant)(AchievementManager::eAchievementId id, s32 seat) = &Achieve;

    static void Achieve(AchievementManager::eAchievementId id, s32 seat) { gAchievementManager.Achieved(id, seat); }

private:
    // The seat's statistics while extractions are tracked; null otherwise.
    SurjoStats* TrackedSurjoStats(s32 seat) const;
};
