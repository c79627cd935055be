#pragma once
// The party game's 63 achievements. A game reports one as earned for a seat; the manager decides whether
// the report counts (game show, high-score mode, player kind, guests), unlocks it for good in the seat's
// profile, applies its rewards (a cabinet trophy, a lock group of mascot parts) for the main seat, and
// keeps per seat the achievements earned since the rewards were last shown. Trophies and mascot locks
// always follow the main profile: Reset rebuilds them from it. Refusals are silent. Main thread only.
#include "DPR/TrophyManager.h"
#include "Frontend/GUIStringId.h"
#include "Krumple/KRPAssetManager.h"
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
    enum eAchievementId : s32 {
        eAchievementId_First = 0,
        eAchievementId_Quadrel_FastLintuTime = 0,
        eAchievementId_Quadrel_WonOriginal,
        eAchievementId_Quadrel_WonAdvanced,
        eAchievementId_Quadrel_Got5Fireworks,
        eAchievementId_Quadrel_WonNGames,
        eAchievementId_Quadrel_BlockedNLintus,
        eAchievementId_Quadrel_PlayedNHours,
        eAchievementId_Quadrel_MadeLintuUsingBlockers,
        eAchievementId_Torrel_FastBlockRemoval,
        eAchievementId_Torrel_WonOriginal,
        eAchievementId_Torrel_WonAdvanced,
        eAchievementId_Torrel_TowerCollapse1stTurn,
        eAchievementId_Torrel_WonNGamesInARow,
        eAchievementId_Torrel_WonNGames,
        eAchievementId_Torrel_LongPlay,
        eAchievementId_Torrel_PlayedNHours,
        eAchievementId_Glimsy_1,
        eAchievementId_Glimsy_2,
        eAchievementId_Glimsy_3,
        eAchievementId_Glimsy_4,
        eAchievementId_Glimsy_5,
        eAchievementId_Glimsy_6,
        eAchievementId_Glimsy_7,
        eAchievementId_Glimsy_8,
        eAchievementId_Surjo_SurjoSucceeded,
        eAchievementId_Surjo_SurjosInARow,
        eAchievementId_Surjo_WonAGame,
        eAchievementId_Surjo_AllMinigames,
        eAchievementId_Surjo_CompletedTenGames,
        eAchievementId_Surjo_RecoveredTenOps,
        eAchievementId_Surjo_FailedAndSpecialist,
        eAchievementId_Surjo_WinTwenty,
        eAchievementId_Vimbo_ExtraLife,
        eAchievementId_Vimbo_ReactionTime,
        eAchievementId_Vimbo_HighScore,
        eAchievementId_Vimbo_AllActions,
        eAchievementId_Vimbo_OneHundredActions,
        eAchievementId_Vimbo_LongStreak,
        eAchievementId_Vimbo_Played20Games,
        eAchievementId_Vimbo_LastManStanding,
        eAchievementId_GameShow_1,
        eAchievementId_GameShow_2,
        eAchievementId_GameShow_3,
        eAchievementId_GameShow_4,
        eAchievementId_GameShow_5,
        eAchievementId_GameShow_6,
        eAchievementId_GameShow_7,
        eAchievementId_GameShow_8,
        eAchievementId_GameShow_9,
        eAchievementId_GameShow_10,
        eAchievementId_GameShow_11,
        eAchievementId_GameShow_12,
        eAchievementId_GameShowOutfit,
        eAchievementId_SinglePlayer_MultiplierUpTo5,
        eAchievementId_SinglePlayer_MultiplierUpTo10,
        eAchievementId_SinglePlayer_BankedXTimes,
        eAchievementId_SinglePlayer_PlayedAllGames,
        eAchievementId_SinglePlayer_AccumulatedXScore,
        eAchievementId_SinglePlayer_LostMultiplierOnLastGame,
        eAchievementId_SinglePlayer_LostMultiplier,
        eAchievementId_SinglePlayer_Banked,
        eAchievementId_SinglePlayer_LostMultiplierXTimes,
        eAchievementId_SinglePlayer_AccumulatedYScore,
        eAchievementId_NumberOfAchievements = 63,
        // Not an achievement: asks for the player's next game-show golden piece.
        eAchievementId_GameShow = 64,
        eAchievementId_Last = 64,
    };

    // Reward bits of a row.
    static constexpr u32 kTypeTrophy = 1;
    static constexpr u32 kTypeKrpGroup = 2;
    static constexpr u32 kTypeHardware = 4;
    static constexpr s32 kSeats = 4;
    static constexpr s32 kAchievements = eAchievementId_NumberOfAchievements;

    struct Achievement {
        u32 mType;
        const AchievementStrings* mStrings;
        TrophyManager::Item mTrophyReward;               // with kTypeTrophy only
        eKRPGroupUnlockId mKrpGroupUnlockIdReward;       // with kTypeKrpGroup only
        u32 mHardwareAchievementReward;                  // 0: none
    };

    static const Achievement s_Achievements[kAchievements];

    void Init() { Reset(); }
    // Trophies back to their defaults, the mascot's lockable parts locked, nothing pending, then the
    // main profile's unlocks (and the console's earlier-edition group) applied again.
    void Reset();

    // The games' entry point: applies the policy, then unlocks.
    void Achieved(eAchievementId id, s32 player);
    // The profile of the seat has the achievement unlocked and the seat is a local player of the running
    // game or show. Guests are not refused.
    bool HasAchievement(eAchievementId id, s32 player);
    // Unlocks without the policy; nothing for an id already unlocked or a seat without a record.
    void UnlockAchievement(eAchievementId id, s32 player);
    // 64: the seat's first locked golden piece (40-51), or 64 with all twelve unlocked; any other id
    // unchanged.
    eAchievementId RemapAchievement(eAchievementId id, s32 player) const;

    // Reward items pending for the seat: 1 per trophy plus the parts in each lock group.
    u32 GetNumberOfNewRewards(s32 player) const;
    // Takes pending ids in order until one carries a reward; null when none does.
    const Achievement* GetNextReward(s32 player);
    static eAchievementId GetAchievementId(const Achievement* achievement);
    // Fills `out` and answers true when an achievement awards the trophy; false, leaving `out` alone,
    // otherwise (the global trophy).
    bool GetTrophyAchievementStrings(TrophyManager::Item trophy, AchievementStrings& out) const;
    // Every seat's pending ids 0-52, or all 63 with `all`.
    void ClearRewards(bool all);
    // Trophy-carrying achievements unlocked in the profile (slot 0-103, or -1 for the main profile).
    u32 GetNumberOfUnlockedTrophies(u32 slot) const;

    static bool IsGameShowGoldenPiece(s32 id) { return id >= eAchievementId_GameShow_1 && id <= eAchievementId_GameShow_12; }
    static bool IsVeriVuzadAvuziReward(s32 id) {
        return id >= eAchievementId_SinglePlayer_MultiplierUpTo5 && id <= eAchievementId_SinglePlayer_AccumulatedYScore;
    }

    bool m_UnlockedAchievement[kSeats][kAchievements] = {};
    bool m_AchievementsEnabled = false;
    AchievementManager_GlobalSaveData mGlobalSaveData;

private:
    // The rewards of an unlocked row as the main seat sees them.
    static void ApplyMainPlayerRewards(const Achievement& row);
};

extern AchievementManager gAchievementManager;
