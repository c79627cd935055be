#pragma once
// The achievements behind the trophies: for each trophy, when it has them, its name and the
// descriptions shown while it is locked and once it is won. Main thread only.
#include "DPR/TrophyManager.h"
#include "Frontend/GUIStringId.h"

struct AchievementStrings {
    GUIStringId mName;
    GUIStringId mLocked;
    GUIStringId mUnlocked;
};

class AchievementManager {
public:
    // Ready for the run: no reward waits to be shown.
    void Init() {
        m_bInitialised = true;
        m_PendingRewards = 0;
    }
    // Drops the rewards waiting to be shown (the argument says whether they were shown).
    void ClearRewards(bool) { m_PendingRewards = 0; }

    // Fills `out` and answers true when the trophy has texts; false, leaving `out` alone, otherwise.
    bool GetTrophyAchievementStrings(TrophyManager::Item trophy, AchievementStrings& out) const;

    AchievementStrings mTrophyStrings[TrophyManager::e_NUM_TROPHIES] = {};
    bool mHasTrophyStrings[TrophyManager::e_NUM_TROPHIES] = {};
    u32 m_PendingRewards = 0;
    bool m_bInitialised = false;
};

extern AchievementManager gAchievementManager;
