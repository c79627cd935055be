#include "DPR/AchievementManager.h"

#include "Common/PlatformTrace.h"

AchievementManager gAchievementManager;
SaveDataArray<AchievementManager_SaveData> gAchievementManager_SaveData;

void AchievementManager_SaveData::Serialise(OutputStream& out) const {
    unsigned char bytes[kSerialisedSize];
    for (u32 i = 0; i < kAchievements; ++i) {
        bytes[i] = static_cast<unsigned char>(m_Locked[i]);
    }
    out.Write(bytes, static_cast<s32>(kSerialisedSize));
}

bool AchievementManager_SaveData::Deserialise(InputStream& in) {
    unsigned char bytes[kSerialisedSize];
    if (in.Read(bytes, static_cast<s32>(kSerialisedSize)) != static_cast<s32>(kSerialisedSize)) {
        PlatformTrace("AchievementManager_SaveData::Deserialise - WARNING profile %d: the stream does not hold the whole %u-byte record\n",
                      mProfileIndex, kSerialisedSize);
        return false;
    }
    for (u32 i = 0; i < kAchievements; ++i) {
        m_Locked[i] = static_cast<s8>(bytes[i]);
    }
    return true;
}

void AchievementManager_SaveData::SetDefaults() {
    for (s8& locked : m_Locked) {
        locked = 1;
    }
}

void AchievementManager_GlobalSaveData::Serialise(OutputStream& out) const {
    const unsigned char byte = mbGameShowKRP ? 1 : 0;
    out.Write(&byte, 1);
}

bool AchievementManager_GlobalSaveData::Deserialise(InputStream& in) {
    unsigned char byte = 0;
    if (in.Read(&byte, 1) != 1) {
        PlatformTrace("AchievementManager_GlobalSaveData::Deserialise - WARNING the stream does not hold the 1-byte record\n");
        return false;
    }
    mbGameShowKRP = byte != 0;
    return true;
}

bool AchievementManager::GetTrophyAchievementStrings(TrophyManager::Item trophy, AchievementStrings& out) const {
    if (trophy < 0 || trophy >= TrophyManager::e_NUM_TROPHIES || !mHasTrophyStrings[trophy]) {
        return false;
    }
    out = mTrophyStrings[trophy];
    return true;
}
