#include "DPR/AchievementManager.h"

AchievementManager gAchievementManager;

bool AchievementManager::GetTrophyAchievementStrings(TrophyManager::Item trophy, AchievementStrings& out) const {
    if (trophy < 0 || trophy >= TrophyManager::e_NUM_TROPHIES || !mHasTrophyStrings[trophy]) {
        return false;
    }
    out = mTrophyStrings[trophy];
    return true;
}
