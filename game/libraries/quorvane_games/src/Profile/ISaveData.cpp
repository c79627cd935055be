/*
 * Links save records into one global list and turns seats into profile indices.
 */
#include "Profile/ISaveData.h"

#include "Profile/QuorvaneProfileManager.h"

constinit ISaveData* gSaveDataList = nullptr;

void ISaveData::AddToList() {
    mNext = gSaveDataList;
    gSaveDataList = this;
}

s32 ISaveData::PlayerIndex_To_ProfileIndex(s32 seat) {
    const cQuorvaneProfileManager& profiles = gQuorvaneProfileManager;
    if (seat < 0 || static_cast<u32>(seat) >= cQuorvaneProfileManager::kMaxPlayers ||
        static_cast<u32>(seat) >= profiles.m_PlayerCount) {
        return kNoProfile;
    }
    return static_cast<s32>(profiles.m_Player[seat].profileSlot);
}

s32 ISaveData::ProfileIndexOfPlayer(s32 seat) {
    // An empty seat gives 104, not -1, so it never falls back to the main player.
    const s32 profile = seat == -1 ? -1 : PlayerIndex_To_ProfileIndex(seat);
    if (profile == -1) {
        return mMainPlayer_ProfileIndex;
    }
    // A slot above 103 becomes 104, for which SaveDataArray::Get returns null.
    return profile >= 0 && profile < kProfileCount ? profile : kNoProfile;
}
