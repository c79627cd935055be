/*
 * Turns achievement reports into lasting unlocks and into rewards that wait to be shown. A report
 * passes the filters of Achieved; UnlockAchievement then clears the lock flag in the seat's save
 * record, hands out the trophy and mascot parts if the seat is 0, and marks the id as pending for
 * that seat. GetNumberOfNewRewards and GetNextReward later count and drain the pending marks.
 * Trophies and mascot locks are only a reflection of the main profile's record: Reset rebuilds
 * them from it and also turns reporting on. The reward table, the lock flags and the pending marks
 * share one index, the achievement id from 0 to 62.
 */
#include "DPR/AchievementManager.h"

#include "Common/PlatformTrace.h"
#include "DPR/GameShowManager.h"
#include "DPR/SinglePlayerGamesManager.h"
#include "Krumple/KRPCustomiseManager.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGameBase.h"
#include "QuorvaneGames.h"
#include "QuorvanePlayer.h"

AchievementManager gAchievementManager;
// The manager reads this array in two ways: by profile index, where -1 is the main profile, and by
// seat through GetByPlayer. Either lookup can answer null, so each use checks the record first.
SaveDataArray<AchievementManager_SaveData> gAchievementManager_SaveData;

namespace {

// Adjacent literals are joined, so STRINGS("TorrelRewardPart02") becomes
// "$TorrelRewardPart02Name", "$TorrelRewardPart02Locked" and "$TorrelRewardPart02Unlocked". The
// argument must be a string literal for this to work.
#define STRINGS(stem) {"$" stem "Name", "$" stem "Locked", "$" stem "Unlocked"}
// By achievement id: the reward's name, the text while locked and the text once unlocked.
const AchievementStrings gAchievementNames[AchievementManager::kAchievements] = {
    STRINGS("QuadrelRewardPart01"),
    STRINGS("QuadrelRewardPart02"),
    STRINGS("QuadrelRewardPart03"),
    STRINGS("QuadrelRewardPart04"),
    STRINGS("QuadrelRewardPart05"),
    STRINGS("QuadrelRewardPart06"),
    STRINGS("QuadrelRewardPart07"),
    STRINGS("QuadrelRewardPart08"),
    STRINGS("TorrelRewardPart01"),
    STRINGS("TorrelRewardPart02"),
    STRINGS("TorrelRewardPart03"),
    STRINGS("TorrelRewardPart04"),
    STRINGS("TorrelRewardPart05"),
    STRINGS("TorrelRewardPart06"),
    STRINGS("TorrelRewardPart07"),
    STRINGS("TorrelRewardPart08"),
    STRINGS("GlimsyRewardPart01"),
    STRINGS("GlimsyRewardPart02"),
    STRINGS("GlimsyRewardPart03"),
    STRINGS("GlimsyRewardPart04"),
    STRINGS("GlimsyRewardPart05"),
    STRINGS("GlimsyRewardPart06"),
    STRINGS("GlimsyRewardPart07"),
    STRINGS("GlimsyRewardPart08"),
    STRINGS("SurjoRewardPart01"),
    STRINGS("SurjoRewardPart02"),
    STRINGS("SurjoRewardPart03"),
    STRINGS("SurjoRewardPart04"),
    STRINGS("SurjoRewardPart05"),
    STRINGS("SurjoRewardPart06"),
    STRINGS("SurjoRewardPart07"),
    STRINGS("SurjoRewardPart08"),
    STRINGS("VimboRewardPart01"),
    STRINGS("VimboRewardPart02"),
    STRINGS("VimboRewardPart03"),
    STRINGS("VimboRewardPart04"),
    STRINGS("VimboRewardPart05"),
    STRINGS("VimboRewardPart06"),
    STRINGS("VimboRewardPart07"),
    STRINGS("VimboRewardPart08"),
    STRINGS("GameShowRewardPart01"),
    STRINGS("GameShowRewardPart02"),
    STRINGS("GameShowRewardPart03"),
    STRINGS("GameShowRewardPart04"),
    STRINGS("GameShowRewardPart05"),
    STRINGS("GameShowRewardPart06"),
    STRINGS("GameShowRewardPart07"),
    STRINGS("GameShowRewardPart08"),
    STRINGS("GameShowRewardPart09"),
    STRINGS("GameShowRewardPart10"),
    STRINGS("GameShowRewardPart11"),
    STRINGS("GameShowRewardPart12"),
    STRINGS("GameShowRewardOutfit"),
    STRINGS("SinglePlayerRewardPart01"),
    STRINGS("SinglePlayerRewardPart02"),
    STRINGS("SinglePlayerRewardPart03"),
    STRINGS("SinglePlayerRewardPart04"),
    STRINGS("SinglePlayerRewardPart05"),
    STRINGS("SinglePlayerRewardPart06"),
    STRINGS("SinglePlayerRewardPart07"),
    STRINGS("SinglePlayerRewardPart08"),
    STRINGS("SinglePlayerRewardPart09"),
    STRINGS("SinglePlayerRewardPart10"),
};
#undef STRINGS

// The game-show outfit's lock group, unlocked for every profile by the earlier edition's reward.
constexpr eKRPGroupUnlockId kGameShowOutfitGroup = static_cast<eKRPGroupUnlockId>(73);

// Guards each index into the reward table and the lock flags that comes from a caller. 63 is the
// count and 64 the request for the next golden piece, so both fail here.
bool IsAchievement(s32 id) { return id >= 0 && id < AchievementManager::kAchievements; }
// Guards the first index of m_UnlockedAchievement: seats 0 to 3 pass, the "no player" value -1
// does not.
bool IsSeat(s32 player) { return player >= 0 && player < AchievementManager::kSeats; }

// The player object of the seat in what runs now: the show's record while the show runs, else the
// running hosted game's player; null with neither.
QuorvanePlayer* FindPlayer(s32 player) {
    // The show is asked first, so its record wins even when a hosted game is active at the same
    // time.
    if (gGameShowManager.IsActive()) {
        return gGameShowManager.GetPlayer(player);
    }
    QuorvaneGameBase* game = gQuorvaneGames.GetActiveGame();
    // Null here makes IsLocalPlayer answer false, which is how a report made with nothing running
    // gets refused outside the single-player mode.
    return game != nullptr ? game->GetPlayer(player) : nullptr;
}

// Accepts null so that the result of FindPlayer can be passed straight in.
bool IsLocalPlayer(const QuorvanePlayer* player) { return player != nullptr && player->GetPlayerType() == e_LOCAL_PLAYER; }

}  // namespace

// Row n must describe achievement n: rows are picked by indexing with the id, and GetAchievementId
// gets the id back from the row's position. Moving a row would pair saved flags with different
// rewards. Every row opens a mascot lock group, and 16 rows also award a trophy, items 0 to 15 in
// row order; row 9, for instance, gives trophy 3 and group 22. Rows without the trophy bit hold
// e_NO_TROPHY.
const AchievementManager::Achievement AchievementManager::s_Achievements[kAchievements] = {
    {kTypeKrpGroup, &gAchievementNames[0], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(11), 0},
    {kTypeKrpGroup, &gAchievementNames[1], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(12), 0},
    {kTypeTrophy | kTypeKrpGroup, &gAchievementNames[2], static_cast<TrophyManager::Item>(0), static_cast<eKRPGroupUnlockId>(13), 0},
    {kTypeKrpGroup, &gAchievementNames[3], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(14), 0},
    {kTypeTrophy | kTypeKrpGroup, &gAchievementNames[4], static_cast<TrophyManager::Item>(1), static_cast<eKRPGroupUnlockId>(15), 0},
    {kTypeKrpGroup, &gAchievementNames[5], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(16), 0},
    {kTypeTrophy | kTypeKrpGroup, &gAchievementNames[6], static_cast<TrophyManager::Item>(2), static_cast<eKRPGroupUnlockId>(17), 0},
    {kTypeKrpGroup, &gAchievementNames[7], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(18), 0},
    {kTypeKrpGroup, &gAchievementNames[8], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(21), 0},
    {kTypeTrophy | kTypeKrpGroup, &gAchievementNames[9], static_cast<TrophyManager::Item>(3), static_cast<eKRPGroupUnlockId>(22), 0},
    {kTypeKrpGroup, &gAchievementNames[10], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(23), 0},
    {kTypeKrpGroup, &gAchievementNames[11], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(24), 0},
    {kTypeTrophy | kTypeKrpGroup, &gAchievementNames[12], static_cast<TrophyManager::Item>(4), static_cast<eKRPGroupUnlockId>(25), 0},
    {kTypeTrophy | kTypeKrpGroup, &gAchievementNames[13], static_cast<TrophyManager::Item>(5), static_cast<eKRPGroupUnlockId>(26), 0},
    {kTypeKrpGroup, &gAchievementNames[14], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(27), 0},
    {kTypeKrpGroup, &gAchievementNames[15], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(28), 0},
    {kTypeKrpGroup, &gAchievementNames[16], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(31), 0},
    {kTypeTrophy | kTypeKrpGroup, &gAchievementNames[17], static_cast<TrophyManager::Item>(6), static_cast<eKRPGroupUnlockId>(32), 0},
    {kTypeKrpGroup, &gAchievementNames[18], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(33), 0},
    {kTypeKrpGroup, &gAchievementNames[19], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(34), 0},
    {kTypeKrpGroup, &gAchievementNames[20], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(35), 0},
    {kTypeKrpGroup, &gAchievementNames[21], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(36), 0},
    {kTypeTrophy | kTypeKrpGroup, &gAchievementNames[22], static_cast<TrophyManager::Item>(7), static_cast<eKRPGroupUnlockId>(37), 0},
    {kTypeTrophy | kTypeKrpGroup, &gAchievementNames[23], static_cast<TrophyManager::Item>(8), static_cast<eKRPGroupUnlockId>(38), 0},
    {kTypeKrpGroup, &gAchievementNames[24], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(41), 0},
    {kTypeTrophy | kTypeKrpGroup, &gAchievementNames[25], static_cast<TrophyManager::Item>(9), static_cast<eKRPGroupUnlockId>(42), 0},
    {kTypeKrpGroup, &gAchievementNames[26], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(43), 0},
    {kTypeKrpGroup, &gAchievementNames[27], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(44), 0},
    {kTypeTrophy | kTypeKrpGroup, &gAchievementNames[28], static_cast<TrophyManager::Item>(10), static_cast<eKRPGroupUnlockId>(45), 0},
    {kTypeKrpGroup, &gAchievementNames[29], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(46), 0},
    {kTypeKrpGroup, &gAchievementNames[30], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(47), 0},
    {kTypeTrophy | kTypeKrpGroup, &gAchievementNames[31], static_cast<TrophyManager::Item>(11), static_cast<eKRPGroupUnlockId>(48), 0},
    {kTypeKrpGroup, &gAchievementNames[32], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(1), 0},
    {kTypeKrpGroup, &gAchievementNames[33], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(2), 0},
    {kTypeTrophy | kTypeKrpGroup, &gAchievementNames[34], static_cast<TrophyManager::Item>(12), static_cast<eKRPGroupUnlockId>(3), 0},
    {kTypeTrophy | kTypeKrpGroup, &gAchievementNames[35], static_cast<TrophyManager::Item>(13), static_cast<eKRPGroupUnlockId>(4), 0},
    {kTypeKrpGroup, &gAchievementNames[36], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(5), 0},
    {kTypeTrophy | kTypeKrpGroup, &gAchievementNames[37], static_cast<TrophyManager::Item>(14), static_cast<eKRPGroupUnlockId>(6), 0},
    {kTypeKrpGroup, &gAchievementNames[38], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(7), 0},
    {kTypeKrpGroup, &gAchievementNames[39], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(8), 0},
    {kTypeKrpGroup, &gAchievementNames[40], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(61), 0},
    {kTypeKrpGroup, &gAchievementNames[41], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(62), 0},
    {kTypeKrpGroup, &gAchievementNames[42], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(63), 0},
    {kTypeKrpGroup, &gAchievementNames[43], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(64), 0},
    {kTypeKrpGroup, &gAchievementNames[44], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(65), 0},
    {kTypeKrpGroup, &gAchievementNames[45], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(66), 0},
    {kTypeKrpGroup, &gAchievementNames[46], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(67), 0},
    {kTypeKrpGroup, &gAchievementNames[47], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(68), 0},
    {kTypeKrpGroup, &gAchievementNames[48], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(69), 0},
    {kTypeKrpGroup, &gAchievementNames[49], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(70), 0},
    {kTypeKrpGroup, &gAchievementNames[50], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(71), 0},
    {kTypeTrophy | kTypeKrpGroup, &gAchievementNames[51], static_cast<TrophyManager::Item>(15), static_cast<eKRPGroupUnlockId>(72), 0},
    {kTypeKrpGroup, &gAchievementNames[52], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(73), 0},
    {kTypeKrpGroup, &gAchievementNames[53], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(81), 0},
    {kTypeKrpGroup, &gAchievementNames[54], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(82), 0},
    {kTypeKrpGroup, &gAchievementNames[55], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(83), 0},
    {kTypeKrpGroup, &gAchievementNames[56], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(84), 0},
    {kTypeKrpGroup, &gAchievementNames[57], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(85), 0},
    {kTypeKrpGroup, &gAchievementNames[58], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(86), 0},
    {kTypeKrpGroup, &gAchievementNames[59], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(87), 0},
    {kTypeKrpGroup, &gAchievementNames[60], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(88), 0},
    {kTypeKrpGroup, &gAchievementNames[61], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(89), 0},
    {kTypeKrpGroup, &gAchievementNames[62], TrophyManager::e_NO_TROPHY, static_cast<eKRPGroupUnlockId>(90), 0},
};

// The flags are written by position, without ids or a count, so the order and number of
// achievements are part of the save format.
void AchievementManager_SaveData::Serialise(OutputStream& out) const {
    unsigned char bytes[kSerialisedSize];
    for (u32 i = 0; i < kAchievements; ++i) {
        bytes[i] = static_cast<unsigned char>(m_Locked[i]);
    }
    out.Write(bytes, static_cast<s32>(kSerialisedSize));
}

// Reads the record into a local buffer first, so a stream that ends early leaves m_Locked exactly
// as it was.
bool AchievementManager_SaveData::Deserialise(InputStream& in) {
    unsigned char bytes[kSerialisedSize];
    if (in.Read(bytes, static_cast<s32>(kSerialisedSize)) != static_cast<s32>(kSerialisedSize)) {
        PlatformTrace("AchievementManager_SaveData::Deserialise - WARNING profile %d: the stream does not hold the whole %u-byte record\n",
                      mProfileIndex, kSerialisedSize);
        return false;
    }
    for (u32 i = 0; i < kAchievements; ++i) {
        // The cast brings back the signed value that Serialise wrote. Other code only compares a
        // flag with 0, so a nonzero byte of whatever value counts as locked.
        m_Locked[i] = static_cast<s8>(bytes[i]);
    }
    return true;
}

void AchievementManager_SaveData::SetDefaults() {
    for (s8& locked : m_Locked) {
        locked = 1;
    }
}

// Writes exactly 1 or 0, so the stored byte does not depend on how the compiler represents a bool.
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
    // Reached only after a full read, so a failed load keeps the earlier value. A nonzero byte of
    // whatever value means granted.
    mbGameShowKRP = byte != 0;
    return true;
}

// Only opens things and never locks them, which is why Reset has to lock everything before calling
// it. The two bits are tested separately because a row can carry both: row 2 awards trophy 0 and
// also opens group 13.
void AchievementManager::ApplyMainPlayerRewards(const Achievement& row) {
    if ((row.mType & kTypeTrophy) != 0) {
        gTrophyManager.SetLocked(row.mTrophyReward, false);
    }
    // Without loaded mascot assets there are no locks to change, so the group is skipped. The
    // unlock itself stays in the save record, and a Reset made once the assets are loaded opens
    // the group.
    if ((row.mType & kTypeKrpGroup) != 0 && gKRPCustomiseManager.mbAssetsLoaded) {
        gKRPCustomiseManager.mAssetManager.SetLockedGroupState(row.mKrpGroupUnlockIdReward, false);
    }
}

// The order matters. Trophies and mascot parts go back to their locked state first, then the
// unlocks of the main profile are laid over them; the other way round the defaults would wipe out
// what had just been applied. This is also what removes the previous profile's rewards when the
// main profile has changed.
void AchievementManager::Reset() {
    gTrophyManager.SetDefaults();
    if (gKRPCustomiseManager.mbAssetsLoaded) {
        gKRPCustomiseManager.mAssetManager.SetAllLocakableAssetsAsLocked();
    }
    // Pending marks belong to whoever sat in the seats before, so all 63 are dropped for each
    // seat.
    ClearRewards(true);
    m_AchievementsEnabled = true;
    // Index -1 asks for the main profile. With no such record the trophies and parts simply stay
    // at their defaults.
    if (const AchievementManager_SaveData* record = gAchievementManager_SaveData.Get(-1)) {
        for (s32 id = 0; id < kAchievements; ++id) {
            if (record->m_Locked[id] == 0) {
                // Applied directly and not through UnlockAchievement, which would return at once
                // for an id that is already unlocked. It also leaves the pending marks alone, so
                // old unlocks are not presented as new rewards.
                ApplyMainPlayerRewards(s_Achievements[id]);
            }
        }
    }
    // Group 73 is also the reward of row 52, so it opens either through the profile's own unlock
    // or through this console-wide flag. It has to come after the parts were locked above.
    if (mGlobalSaveData.mbGameShowKRP && gKRPCustomiseManager.mbAssetsLoaded) {
        gKRPCustomiseManager.mAssetManager.SetLockedGroupState(kGameShowOutfitGroup, false);
    }
}

// Runs the report through a chain of filters and drops it silently at the first one that fails.
// Only a report that passes them all reaches UnlockAchievement, which knows nothing of modes,
// guests or player kinds.
void AchievementManager::Achieved(eAchievementId id, s32 player) {
    if (!m_AchievementsEnabled) {
        return;
    }
    QuorvanePlayer* object = FindPlayer(player);
    // In the single-player mode the seat is not required to have a local player object; everywhere
    // else a missing or non-local player ends the report.
    if (!gSinglePlayerGamesManager.IsActive() && !IsLocalPlayer(object)) {
        return;
    }
    if (player == -1 || gQuorvaneProfileManager.IsPlayerGuest(player)) {
        return;
    }
    // Must come before the range check, because 64 lies outside the table. With pieces 40, 41 and
    // 42 already unlocked, the request turns into id 43.
    if (id == eAchievementId_GameShow) {
        id = RemapAchievement(id, player);
    }
    // Also ends a golden-piece request that stayed 64 because all twelve pieces are unlocked or
    // the seat has no record.
    if (!IsAchievement(id)) {
        return;
    }
    // While the show is active only ids 40 to 51 count, so achievements of the games hosted in it
    // are not earned there. The outfit, id 52, is outside this range too.
    if (gGameShowManager.IsActive() && !IsGameShowGoldenPiece(id)) {
        return;
    }
    // The single-player mode accepts only ids 53 to 62. That range does not overlap the golden
    // pieces, so nothing would pass if both modes were active together.
    if (gSinglePlayerGamesManager.IsActive() && !IsVeriVuzadAvuziReward(id)) {
        return;
    }
    UnlockAchievement(id, player);
}

// Reads the saved flag and not the pending mark, so the answer stays the same after the reward has
// been shown. Unlike Achieved, it makes no exception for the single-player mode: the seat needs a
// local player object.
bool AchievementManager::HasAchievement(eAchievementId id, s32 player) {
    if (!m_AchievementsEnabled || player == -1 || !IsLocalPlayer(FindPlayer(player))) {
        return false;
    }
    id = RemapAchievement(id, player);
    if (!IsAchievement(id)) {
        return false;
    }
    const AchievementManager_SaveData* record = gAchievementManager_SaveData.GetByPlayer(player);
    return record != nullptr && record->m_Locked[id] == 0;
}

void AchievementManager::UnlockAchievement(eAchievementId id, s32 player) {
    // Only real seats keep pending rewards; an id outside the table has no row.
    if (!IsAchievement(id) || !IsSeat(player)) {
        return;
    }
    AchievementManager_SaveData* record = gAchievementManager_SaveData.GetByPlayer(player);
    // Leaving here for an unlocked id keeps a repeated report from marking the same reward as
    // pending a second time.
    if (record == nullptr || record->m_Locked[id] == 0) {
        return;
    }
    record->m_Locked[id] = 0;
    // Trophies and mascot locks follow the main profile only. Seats 1 to 3 still get the saved
    // unlock and the pending mark, but the shared cabinet and parts do not change for them.
    if (player == 0) {
        ApplyMainPlayerRewards(s_Achievements[id]);
    }
    m_UnlockedAchievement[player][id] = true;
}

// Lets a game ask for "the next golden piece" without knowing how far the player has come. It
// changes nothing itself, so asking twice without an unlock in between gives the same piece.
AchievementManager::eAchievementId AchievementManager::RemapAchievement(eAchievementId id, s32 player) const {
    if (id != eAchievementId_GameShow) {
        return id;
    }
    const AchievementManager_SaveData* record = gAchievementManager_SaveData.GetByPlayer(player);
    if (record == nullptr) {
        return eAchievementId_GameShow;
    }
    // Searching upwards from 40 hands the pieces out in order, and a gap is filled before later
    // pieces: with 40 and 42 unlocked the answer is 41.
    for (s32 piece = eAchievementId_GameShow_1; piece <= eAchievementId_GameShow_12; ++piece) {
        if (record->m_Locked[piece] != 0) {
            return static_cast<eAchievementId>(piece);
        }
    }
    return eAchievementId_GameShow;
}

// Counts items, not achievements, so the number can be larger than the number of rows
// GetNextReward will return. If id 2 is pending and its group holds 3 parts, it adds 1 for the
// trophy and 3 for the parts, 4 in all. Guests, invalid seats and seats without a record have 0.
u32 AchievementManager::GetNumberOfNewRewards(s32 player) const {
    if (!IsSeat(player) || gQuorvaneProfileManager.IsPlayerGuest(player) || gAchievementManager_SaveData.GetByPlayer(player) == nullptr) {
        return 0;
    }
    u32 count = 0;
    for (s32 id = 0; id < kAchievements; ++id) {
        if (!m_UnlockedAchievement[player][id]) {
            continue;
        }
        const Achievement& row = s_Achievements[id];
        if ((row.mType & kTypeTrophy) != 0) {
            ++count;
        }
        if ((row.mType & kTypeKrpGroup) != 0) {
            count += gKRPCustomiseManager.mAssetManager.GetNumberOfAssetsInLockedGroup(row.mKrpGroupUnlockIdReward);
        }
    }
    return count;
}

// Each call consumes what it returns, in id order and not in the order earned. A caller that wants
// the total must take it from GetNumberOfNewRewards before draining.
const AchievementManager::Achievement* AchievementManager::GetNextReward(s32 player) {
    if (!IsSeat(player) || gQuorvaneProfileManager.IsPlayerGuest(player) || gAchievementManager_SaveData.GetByPlayer(player) == nullptr) {
        return nullptr;
    }
    for (s32 id = 0; id < kAchievements; ++id) {
        if (!m_UnlockedAchievement[player][id]) {
            continue;
        }
        // Cleared before the reward test, so an id without a reward is used up as well and is not
        // looked at again.
        m_UnlockedAchievement[player][id] = false;
        if ((s_Achievements[id].mType & (kTypeTrophy | kTypeKrpGroup)) != 0) {
            return &s_Achievements[id];
        }
    }
    return nullptr;
}

// The subtraction gives the row's index, so the pointer must come from s_Achievements, as those
// from GetNextReward do. The last golden piece's row, for example, gives 51.
AchievementManager::eAchievementId AchievementManager::GetAchievementId(const Achievement* achievement) {
    return static_cast<eAchievementId>(achievement - s_Achievements);
}

// Searches the table backwards from reward to achievement. Trophy 3 is found in row 9, which
// yields the TorrelRewardPart02 strings.
bool AchievementManager::GetTrophyAchievementStrings(TrophyManager::Item trophy, AchievementStrings& out) const {
    for (const Achievement& row : s_Achievements) {
        // The bit is tested as well as the item, so asking for e_NO_TROPHY does not match the rows
        // that carry no trophy.
        if ((row.mType & kTypeTrophy) != 0 && row.mTrophyReward == trophy) {
            out = *row.mStrings;
            return true;
        }
    }
    return false;
}

void AchievementManager::ClearRewards(bool all) {
    // Without `all` the limit is 53, which leaves the single-player rewards, ids 53 to 62,
    // waiting. Only pending marks are cleared; the achievements stay unlocked in the profiles.
    const s32 last = all ? kAchievements : eAchievementId_GameShowOutfit + 1;
    for (auto& seat : m_UnlockedAchievement) {
        for (s32 id = 0; id < last; ++id) {
            seat[id] = false;
        }
    }
}

u32 AchievementManager::GetNumberOfUnlockedTrophies(u32 slot) const {
    // The slot is unsigned, so the main profile's -1 arrives as 0xFFFFFFFF and is turned back
    // before the range test could reject it. A slot at or above kProfileCount becomes kNoProfile,
    // so Get is never given an arbitrary large index.
    const s32 profile = slot == 0xFFFFFFFFu ? -1 : (slot >= static_cast<u32>(ISaveData::kProfileCount) ? ISaveData::kNoProfile : static_cast<s32>(slot));
    const AchievementManager_SaveData* record = gAchievementManager_SaveData.Get(profile);
    if (record == nullptr) {
        return 0;
    }
    u32 count = 0;
    for (s32 id = 0; id < kAchievements; ++id) {
        // Counts from the saved flags and not from the trophy cabinet, so it works for profiles
        // other than the main one.
        if (record->m_Locked[id] == 0 && (s_Achievements[id].mType & kTypeTrophy) != 0) {
            ++count;
        }
    }
    return count;
}
