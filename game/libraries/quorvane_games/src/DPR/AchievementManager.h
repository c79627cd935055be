#pragma once
// The achievements behind the trophies: for each trophy, when it has them, its name and the
// descriptions shown while it is locked and once it is won. Main thread only.
#include "DPR/TrophyManager.h"
#include "Frontend/GUIStringId.h"
#include "Profile/ISaveData.h"

// Which of the 63 achievements a profile has still locked (1) or unlocked (0). Stored form: the 63
// flags in id order, one signed byte each.
class AchievementManager_SaveData : public ISaveData {
public:
    static constexpr u32 kAchievements = 63;
    static constexpr u32 kSerialisedSize = kAchievements;

    explicit AchievementManager_SaveData(s32 profileIndex) : ISaveData(profileIndex) { SetDefaults(); }

    void Serialise(OutputStream& out) const override;
    // All or nothing.
    bool Deserialise(InputStream& in) override;
    // All locked.
    void SetDefaults() override;

    s8 m_Locked[kAchievements];
};

// The console's record: the earlier edition's reward has been granted. Stored form: one byte.
class AchievementManager_GlobalSaveData : public ISaveData {
public:
    static constexpr u32 kSerialisedSize = 1;

    AchievementManager_GlobalSaveData() : ISaveData(-1) { SetDefaults(); }
    // Takes the value only: the record keeps its place in the save list.
    AchievementManager_GlobalSaveData& operator=(const AchievementManager_GlobalSaveData& other) {
        mbGameShowKRP = other.mbGameShowKRP;
        return *this;
    }

    void Serialise(OutputStream& out) const override;
    bool Deserialise(InputStream& in) override;
    void SetDefaults() override { mbGameShowKRP = false; }

    bool mbGameShowKRP;
};

extern SaveDataArray<AchievementManager_SaveData> gAchievementManager_SaveData;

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
    // The achievement side back to its start for a new main profile: nothing waits to be shown. The
    // trophies and the mascot's locks are not built yet, so they are not reset here.
    void Reset() {
        m_AchievementsEnabled = true;
        m_PendingRewards = 0;
        ++m_Resets;
    }
    // Drops the rewards waiting to be shown (the argument says whether they were shown).
    void ClearRewards(bool) { m_PendingRewards = 0; }

    // Fills `out` and answers true when the trophy has texts; false, leaving `out` alone, otherwise.
    bool GetTrophyAchievementStrings(TrophyManager::Item trophy, AchievementStrings& out) const;

    AchievementStrings mTrophyStrings[TrophyManager::e_NUM_TROPHIES] = {};
    bool mHasTrophyStrings[TrophyManager::e_NUM_TROPHIES] = {};
    u32 m_PendingRewards = 0;
    bool m_bInitialised = false;
    bool m_AchievementsEnabled = false;
    u32 m_Resets = 0;
    AchievementManager_GlobalSaveData mGlobalSaveData;
};

extern AchievementManager gAchievementManager;
