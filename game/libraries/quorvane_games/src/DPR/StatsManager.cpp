/*
 * Raises play counters in per-profile records and converts those records to and from a fixed byte
 * layout. Elapsed time and finished games come in through the manager, which walks the signed-in
 * seats, finds each seat's record and updates the block of the game concerned, passing over seats
 * that have none. For saving, a record has its blocks write themselves in turn into one buffer;
 * loading fetches that many bytes first and then decodes them. The stored bytes carry no tags or
 * version, so each Serialise and its Deserialise must agree on order and width.
 */
#include "DPR/StatsManager.h"

#include <bit>

#include "Common/Endian.h"
#include "Common/PlatformTrace.h"
#include "DPR/GameShowManager.h"
#include "DPR/SinglePlayerGamesManager.h"
#include "DPR/ThemeManager.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGameBase.h"
#include "QuorvaneGames.h"
#include "qd_core/MemoryStream.h"

namespace {

// Spells the value out byte by byte, so the stored form doesn't depend on the byte order of the
// machine: 0x01020304 is stored as 01 02 03 04.
void PutU32(OutputStream& out, u32 value) {
    unsigned char bytes[4];
    Zeph::Endian::big_put(bytes, value, 4);
    out.Write(bytes, 4);
}

// The cast keeps the bit pattern, so negative values survive the round trip: -1 is stored as FF FF
// FF FF and GetS32 turns it back into -1.
void PutS32(OutputStream& out, s32 value) { PutU32(out, static_cast<u32>(value)); }

void PutBool(OutputStream& out, bool value) {
    const unsigned char byte = value ? 1 : 0;
    out.Write(&byte, 1);
}

// The record reads its whole stored form before any block is read, so these reads always find their
// bytes; a failed read would leave 0.
u32 GetU32(InputStream& in) {
    unsigned char bytes[4] = {};
    in.Read(bytes, 4);
    return Zeph::Endian::big_get(bytes, 4);
}

s32 GetS32(InputStream& in) { return static_cast<s32>(GetU32(in)); }

// Any non-zero byte counts as true, and saving the record again stores it as 1.
bool GetBool(InputStream& in) {
    unsigned char byte = 0;
    in.Read(&byte, 1);
    return byte != 0;
}

// The result points into the active game, so use it at once and don't keep it. Null means that no
// game is active.
const QuorvaneGameOptions* ActiveOptions() {
    const QuorvaneGameBase* game = gQuorvaneGames.GetActiveGame();
    return game != nullptr ? &game->m_InitialOptions : nullptr;
}

// The cap keeps seat numbers below kMaxPlayers, which OnPartyGamePlayed relies on when it indexes
// its score array.
u32 SignedInSeats() {
    const u32 count = gQuorvaneProfileManager.m_PlayerCount;
    return count < cQuorvaneProfileManager::kMaxPlayers ? count : cQuorvaneProfileManager::kMaxPlayers;
}

}  // namespace

// Id and time are interleaved slot by slot here, although memory holds them in two separate
// arrays.
void GlobalStats::Serialise(OutputStream& out) const {
    PutU32(out, mTimePlayed);
    for (u32 i = 0; i < kThemeSlots; ++i) {
        PutS32(out, mThemeID[i]);
        PutU32(out, mThemeTime[i]);
    }
}

void GlobalStats::Deserialise(InputStream& in) {
    mTimePlayed = GetU32(in);
    for (u32 i = 0; i < kThemeSlots; ++i) {
        mThemeID[i] = GetS32(in);
        mThemeTime[i] = GetU32(in);
    }
}

// Unlike the counters in the game blocks, these fields have no initialisers in the class. They get
// their first values from this call, made through the constructor of the record.
void GlobalStats::SetDefaults() {
    mTimePlayed = 0;
    for (u32 i = 0; i < kThemeSlots; ++i) {
        mThemeTime[i] = 0;
        mThemeID[i] = 0;
    }
}

// Here kThemeSlots stands for "no slot found yet", and both loops stop as soon as slot holds a
// real index. With ids 0, 5, 0, 0... theme 5 adds to slot 1, while theme 7 claims slot 2.
void GlobalStats::AddThemeTime(s32 theme, u32 ms) {
    u32 slot = kThemeSlots;
    for (u32 i = 0; i < kThemeSlots && slot == kThemeSlots; ++i) {
        if (mThemeID[i] == theme) {
            slot = i;
        }
    }
    // Starts at 1 because slot 0 is the shared fallback; claiming it for one theme would mix the
    // overflow of others into that theme's time.
    for (u32 i = 1; i < kThemeSlots && slot == kThemeSlots; ++i) {
        if (mThemeID[i] == 0) {
            slot = i;
            mThemeID[i] = theme;
        }
    }
    // Slots 1 to 29 are all taken by other themes. The time is added to slot 0 without changing
    // its id, so it still counts but can't be told apart by theme.
    if (slot == kThemeSlots) {
        slot = 0;
    }
    mThemeTime[slot] += ms;
}

// Kept apart from the virtual Serialise so that each game block can choose where the common part
// goes. It writes 18 values of 4 bytes, which must add up to kCommonSize (72).
void BaseStats::SerialiseCommon(OutputStream& out) const {
    PutU32(out, mTimePlayed);
    PutU32(out, mGamesPlayed);
    PutU32(out, mGamesWon);
    PutU32(out, mGamesWonMultiplayer);
    PutU32(out, mGamesWonCurrentStreakVsHumans);
    PutU32(out, mGamesWonCurrentStreakVsAI);
    PutU32(out, mPartyGamesPlayed);
    PutU32(out, mPartyGamesWon);
    for (u32 count : mGamesPlayedByMode) {
        PutU32(out, count);
    }
}

// Must read in exactly the order of SerialiseCommon: swapping two lines in just one of them would
// exchange two counters without any error, since all have the same width.
void BaseStats::DeserialiseCommon(InputStream& in) {
    mTimePlayed = GetU32(in);
    mGamesPlayed = GetU32(in);
    mGamesWon = GetU32(in);
    mGamesWonMultiplayer = GetU32(in);
    mGamesWonCurrentStreakVsHumans = GetU32(in);
    mGamesWonCurrentStreakVsAI = GetU32(in);
    mPartyGamesPlayed = GetU32(in);
    mPartyGamesWon = GetU32(in);
    for (u32& count : mGamesPlayedByMode) {
        count = GetU32(in);
    }
}

void BaseStats::Serialise(OutputStream& out) const { SerialiseCommon(out); }
void BaseStats::Deserialise(InputStream& in) { DeserialiseCommon(in); }

// The overrides call this first and then clear their own counters; an override that left it out
// would keep the old common counters after a reset.
void BaseStats::SetDefaults() {
    mTimePlayed = 0;
    mGamesPlayed = 0;
    mGamesWon = 0;
    mGamesWonMultiplayer = 0;
    mGamesWonCurrentStreakVsHumans = 0;
    mGamesWonCurrentStreakVsAI = 0;
    mPartyGamesPlayed = 0;
    mPartyGamesWon = 0;
    for (u32& count : mGamesPlayedByMode) {
        count = 0;
    }
}

// Two local players and one network player make 3 humans, so a win raises the multiplayer wins,
// the human streak and the total wins. A loss in that game clears the human streak and leaves the
// one against the computer alone. With no active game, humans is 0: the result goes to the
// computer streak and no mode is counted.
void BaseStats::OnGamePlayed(bool won) {
    const QuorvaneGameOptions* options = ActiveOptions();
    const u32 humans = options != nullptr ? options->numLocalPlayers + options->numNetworkPlayers : 0;
    ++mGamesPlayed;
    // The bound protects the array below; a game with a mode outside it still counts in the
    // totals.
    if (options != nullptr && options->gameMode < kGameModes) {
        ++mGamesPlayedByMode[options->gameMode];
    }
    if (won) {
        if (humans > 1) {
            ++mGamesWonMultiplayer;
            ++mGamesWonCurrentStreakVsHumans;
        } else {
            ++mGamesWonCurrentStreakVsAI;
        }
        ++mGamesWon;
    } else if (humans > 1) {
        mGamesWonCurrentStreakVsHumans = 0;
    } else {
        mGamesWonCurrentStreakVsAI = 0;
    }
}

// Rounds have their own two counters, so they change neither the totals of full games nor the
// streaks.
void BaseStats::OnPartyGamePlayed(bool won) {
    ++mPartyGamesPlayed;
    if (won) {
        ++mPartyGamesWon;
    }
}

void TorrelStats::Serialise(OutputStream& out) const {
    // Must stay ahead of the common part, unlike in the other blocks: moving it would shift the
    // common counters by 4 bytes, and records already saved would load with wrong values.
    PutU32(out, m_NumTowersCollapsed);
    SerialiseCommon(out);
}

void TorrelStats::Deserialise(InputStream& in) {
    m_NumTowersCollapsed = GetU32(in);
    DeserialiseCommon(in);
}

void TorrelStats::SetDefaults() {
    BaseStats::SetDefaults();
    m_NumTowersCollapsed = 0;
}

void GlimsyStats::Serialise(OutputStream& out) const {
    SerialiseCommon(out);
    PutU32(out, mCardsPlayed);
    PutU32(out, mCardsWon);
}

// Own counters follow the common part, so a new common counter would move them and change the size
// of every game block.
void GlimsyStats::Deserialise(InputStream& in) {
    DeserialiseCommon(in);
    mCardsPlayed = GetU32(in);
    mCardsWon = GetU32(in);
}

void GlimsyStats::SetDefaults() {
    BaseStats::SetDefaults();
    mCardsPlayed = 0;
    mCardsWon = 0;
}

// Adding a counter here means adding it to Deserialise and SetDefaults and raising
// kSerialisedSize, from which the buffer of the whole record is sized.
void QuadrelStats::Serialise(OutputStream& out) const {
    SerialiseCommon(out);
    PutU32(out, mChipsPlaced);
    PutU32(out, mNumLintusBlocked);
    PutU32(out, mNumFireworks);
}

void QuadrelStats::Deserialise(InputStream& in) {
    DeserialiseCommon(in);
    mChipsPlaced = GetU32(in);
    mNumLintusBlocked = GetU32(in);
    mNumFireworks = GetU32(in);
}

void QuadrelStats::SetDefaults() {
    BaseStats::SetDefaults();
    mChipsPlaced = 0;
    mNumLintusBlocked = 0;
    mNumFireworks = 0;
}

void VimboStats::Serialise(OutputStream& out) const {
    SerialiseCommon(out);
    PutS32(out, mBestReactionTimeMs);
    PutS32(out, mBestScoreStandard);
    PutS32(out, mBestScoreAdvanced);
    PutS32(out, mLastManStandingCount);
    // Each component takes 5 bytes, a flag and then a number, so the nine take 45 and the block 72
    // + 16 + 45 = 133. The flags and numbers alternate and can't be read as two separate runs.
    for (u32 i = 0; i < kComponents; ++i) {
        PutBool(out, mWarmedUpComponent[i]);
        PutS32(out, mPerformedAction[i]);
    }
}

void VimboStats::Deserialise(InputStream& in) {
    DeserialiseCommon(in);
    mBestReactionTimeMs = GetS32(in);
    mBestScoreStandard = GetS32(in);
    mBestScoreAdvanced = GetS32(in);
    mLastManStandingCount = GetS32(in);
    for (u32 i = 0; i < kComponents; ++i) {
        mWarmedUpComponent[i] = GetBool(in);
        mPerformedAction[i] = GetS32(in);
    }
}

void VimboStats::SetDefaults() {
    BaseStats::SetDefaults();
    mBestReactionTimeMs = 0;
    mBestScoreStandard = 0;
    mBestScoreAdvanced = 0;
    mLastManStandingCount = 0;
    for (u32 i = 0; i < kComponents; ++i) {
        mWarmedUpComponent[i] = false;
        mPerformedAction[i] = 0;
    }
}

// Since 0 means "none yet", a time of 0 or less is refused; storing it would erase the best or
// leave one that nothing could beat. From 0, a time of 420 is kept, 510 is then ignored and 380
// replaces it.
void VimboStats::ReactedIn(s32 ms) {
    if (ms > 0 && (mBestReactionTimeMs == 0 || ms < mBestReactionTimeMs)) {
        mBestReactionTimeMs = ms;
    }
}

void SurjoStats::Serialise(OutputStream& out) const {
    SerialiseCommon(out);
    // Each flag takes a whole byte, giving 24 + 8 bytes before the final counter. Changing either
    // array length changes the stored size and moves whatever comes after it.
    for (bool failed : m_PartsFailed) {
        PutBool(out, failed);
    }
    for (bool completed : m_MinigamesCompleted) {
        PutBool(out, completed);
    }
    PutU32(out, m_SurjosRecovered);
}

void SurjoStats::Deserialise(InputStream& in) {
    DeserialiseCommon(in);
    for (bool& failed : m_PartsFailed) {
        failed = GetBool(in);
    }
    for (bool& completed : m_MinigamesCompleted) {
        completed = GetBool(in);
    }
    m_SurjosRecovered = GetU32(in);
}

void SurjoStats::SetDefaults() {
    BaseStats::SetDefaults();
    for (bool& failed : m_PartsFailed) {
        failed = false;
    }
    for (bool& completed : m_MinigamesCompleted) {
        completed = false;
    }
    m_SurjosRecovered = 0;
}

void GameShowStats::Serialise(OutputStream& out) const {
    SerialiseCommon(out);
    PutS32(out, mWheelSpinCount);
    PutS32(out, mHSMAccumulatedScore);
    PutS32(out, mHSMBankedCount);
    PutS32(out, mHSMLostMultiplierCount);
    PutU32(out, mHSMGameModesPlayed);
    PutS32(out, mHSMLargestMultiplierLost);
}

// Follows the order of Serialise, not that of the member declarations: the accumulated score comes
// before the banked count here.
void GameShowStats::Deserialise(InputStream& in) {
    DeserialiseCommon(in);
    mWheelSpinCount = GetS32(in);
    mHSMAccumulatedScore = GetS32(in);
    mHSMBankedCount = GetS32(in);
    mHSMLostMultiplierCount = GetS32(in);
    mHSMGameModesPlayed = GetU32(in);
    mHSMLargestMultiplierLost = GetS32(in);
}

void GameShowStats::SetDefaults() {
    BaseStats::SetDefaults();
    mWheelSpinCount = 0;
    mHSMBankedCount = 0;
    mHSMLostMultiplierCount = 0;
    mHSMAccumulatedScore = 0;
    mHSMLargestMultiplierLost = 0;
    mHSMGameModesPlayed = 0;
}

// A set of bits, so playing a mode again changes nothing: mode 3 sets the value 8 once. The range
// check is needed because shifting a 32-bit value by 32 or more, or by a negative amount, is
// undefined.
void GameShowStats::HSMPlayedGameMode(s32 mode) {
    if (mode >= 0 && mode < 32) {
        mHSMGameModesPlayed |= 1u << static_cast<u32>(mode);
    }
}

// Every call counts, even when the largest stays the same: losing 5, 3 and 8 gives a count of 3
// and a largest of 8. As the largest starts at 0, a multiplier of 0 or less can't replace it.
void GameShowStats::HSMOnLostMultiplier(s32 multiplier) {
    ++mHSMLostMultiplierCount;
    if (multiplier > mHSMLargestMultiplierLost) {
        mHSMLargestMultiplierLost = multiplier;
    }
}

// Counts the set bits: with modes 0, 3 and 5 marked the value is 41 and the result 3.
u32 GameShowStats::HSMGetGameModesPlayedCount() const { return static_cast<u32>(std::popcount(mHSMGameModesPlayed)); }

void StatsManager_SaveData::Serialise(OutputStream& out) const {
    // Built whole first, so that a full save buffer drops the record whole.
    unsigned char bytes[kSerialisedSize];
    MemoryOutputStream record(bytes, static_cast<s32>(kSerialisedSize));
    // The blocks follow the stored order, which differs from the member order in the class, where
    // the Torrel block precedes the Quadrel one. Together they must fill all 821 bytes, because
    // the buffer isn't cleared beforehand and is written out in full.
    mGlobalStats.Serialise(record);
    mQuadrelStats.Serialise(record);
    mTorrelStats.Serialise(record);
    mGlimsyStats.Serialise(record);
    mSurjoStats.Serialise(record);
    mVimboStats.Serialise(record);
    mGameShowStats.Serialise(record);
    out.Write(bytes, static_cast<s32>(kSerialisedSize));
}

bool StatsManager_SaveData::Deserialise(InputStream& in) {
    unsigned char bytes[kSerialisedSize];
    // Checked before any member is touched, so a short stream can't leave some blocks loaded and
    // others old.
    if (in.Read(bytes, static_cast<s32>(kSerialisedSize)) != static_cast<s32>(kSerialisedSize)) {
        PlatformTrace("StatsManager_SaveData::Deserialise - WARNING profile %d: the stream does not hold the whole %u-byte record\n",
                      mProfileIndex, kSerialisedSize);
        return false;
    }
    // Decodes from the local copy, so the blocks can read without checking for the end of the
    // data. Their order must match Serialise.
    MemoryInputStream record(bytes, static_cast<s32>(kSerialisedSize));
    mGlobalStats.Deserialise(record);
    mQuadrelStats.Deserialise(record);
    mTorrelStats.Deserialise(record);
    mGlimsyStats.Deserialise(record);
    mSurjoStats.Deserialise(record);
    mVimboStats.Deserialise(record);
    mGameShowStats.Deserialise(record);
    return true;
}

// The constructor runs this too, so a new record starts out zeroed. The order of the calls doesn't
// matter here, unlike in the two methods above.
void StatsManager_SaveData::SetDefaults() {
    mGlobalStats.SetDefaults();
    mTorrelStats.SetDefaults();
    mGlimsyStats.SetDefaults();
    mQuadrelStats.SetDefaults();
    mVimboStats.SetDefaults();
    mSurjoStats.SetDefaults();
    mGameShowStats.SetDefaults();
}

void StatsManager::SimUpdate(const cTime& now) {
    // Zero marks that no earlier time is known. Without this return, the first update would credit
    // everyone with the whole time since the clock's zero.
    if (mLastUpdateTime == cTime(0)) {
        mLastUpdateTime = now;
        return;
    }
    QuorvaneGame current = eINVALID;
    if (QuorvaneGameBase* game = gQuorvaneGames.GetActiveGame()) {
        // While the game show is active, the time goes to its own block and not to the game it is
        // hosting at the moment.
        current = gGameShowManager.IsActive() ? eGAMESHOW : game->GetQuorvaneGame();
    }
    const u32 elapsed = static_cast<u32>((now - mLastUpdateTime).mTicks / cTime::kTicksPerMillisecond);
    // If updates come at 1000 ms and 1016 ms, each seat that has a record gains 16 ms in the
    // second one.
    for (u32 seat = 0; seat < SignedInSeats(); ++seat) {
        StatsManager_SaveData* record = gStatsManager_SaveData.GetByPlayer(static_cast<s32>(seat));
        if (record == nullptr) {
            continue;
        }
        record->mGlobalStats.mTimePlayed += elapsed;
        // With no active game, current is still eINVALID, for which GetGameStats returns null: the
        // overall time grows but no game's time does.
        if (BaseStats* stats = GetGameStats(current, static_cast<s32>(seat))) {
            stats->mTimePlayed += elapsed;
        }
        if (seat == 0) {
            record->mGlobalStats.AddThemeTime(gThemeManager.GetCurrentTheme(), elapsed);
        }
    }
    // Moves on even when no seat is signed in, so that a player who joins later isn't credited
    // with the time before.
    mLastUpdateTime = now;
}

void StatsManager::OnGamePlayed(QuorvaneGame game, s32 winner) {
    // Tested before the high-score mode, so a round is counted as a party game even if both
    // managers report being active.
    if (gGameShowManager.IsActive()) {
        OnPartyGamePlayed(game);
        return;
    }
    if (gSinglePlayerGamesManager.IsActive()) {
        return;
    }
    for (u32 seat = 0; seat < SignedInSeats(); ++seat) {
        if (BaseStats* stats = GetGameStats(game, static_cast<s32>(seat))) {
            // A winner of -1 matches no seat, so everyone records a loss and the matching streak
            // is cleared.
            stats->OnGamePlayed(static_cast<s32>(seat) == winner);
        }
    }
}

// Needs two passes, since nobody can be judged before the best score is known. Scores of 30, 50
// and 50 give wins to seats 1 and 2.
void StatsManager::OnPartyGamePlayed(QuorvaneGame game) {
    QuorvaneGameBase* active = gQuorvaneGames.GetActiveGame();
    const u32 seats = SignedInSeats();
    s32 scores[cQuorvaneProfileManager::kMaxPlayers] = {};
    // Starting at 1 means a round in which everyone has 0 has no winner. The same happens when no
    // game is active, since all scores are then taken as 0.
    s32 best = 1;
    for (u32 seat = 0; seat < seats; ++seat) {
        scores[seat] = active != nullptr ? active->GetScore(static_cast<s32>(seat)) : 0;
        if (scores[seat] > best) {
            best = scores[seat];
        }
    }
    for (u32 seat = 0; seat < seats; ++seat) {
        if (BaseStats* stats = GetGameStats(game, static_cast<s32>(seat))) {
            stats->OnPartyGamePlayed(scores[seat] == best);
        }
    }
}

// The pointer leads into the profile's record, which keeps ownership. A game with a new block
// needs a case here, or its games and time go uncounted.
BaseStats* StatsManager::GetGameStats(QuorvaneGame game, s32 player) {
    StatsManager_SaveData* record = gStatsManager_SaveData.GetByPlayer(player);
    if (record == nullptr) {
        return nullptr;
    }
    switch (game) {
        case eQUADREL:
            return &record->mQuadrelStats;
        case eTORREL:
            return &record->mTorrelStats;
        case eGLIMSY:
            return &record->mGlimsyStats;
        case eSURJO:
            return &record->mSurjoStats;
        case eVIMBO:
            return &record->mVimboStats;
        case eGAMESHOW:
            return &record->mGameShowStats;
        default:
            return nullptr;
    }
}

namespace {
// The member is fixed at compile time, so each getter below is a single lookup with the null check
// kept in one place.
template <typename T, T StatsManager_SaveData::*Member>
T* TypedStats(s32 player) {
    StatsManager_SaveData* record = gStatsManager_SaveData.GetByPlayer(player);
    return record != nullptr ? &(record->*Member) : nullptr;
}
}  // namespace

// These getters return the concrete type, giving callers the counters that BaseStats lacks. They
// ignore which game is active, and callers must check for null.
TorrelStats* StatsManager::GetTorrelStats(s32 player) { return TypedStats<TorrelStats, &StatsManager_SaveData::mTorrelStats>(player); }
GlimsyStats* StatsManager::GetGlimsyStats(s32 player) { return TypedStats<GlimsyStats, &StatsManager_SaveData::mGlimsyStats>(player); }
QuadrelStats* StatsManager::GetQuadrelStats(s32 player) {
    return TypedStats<QuadrelStats, &StatsManager_SaveData::mQuadrelStats>(player);
}
VimboStats* StatsManager::GetVimboStats(s32 player) { return TypedStats<VimboStats, &StatsManager_SaveData::mVimboStats>(player); }
SurjoStats* StatsManager::GetSurjoStats(s32 player) { return TypedStats<SurjoStats, &StatsManager_SaveData::mSurjoStats>(player); }
GameShowStats* StatsManager::GetGameShowStats(s32 player) {
    return TypedStats<GameShowStats, &StatsManager_SaveData::mGameShowStats>(player);
}
GlobalStats* StatsManager::GetGlobalStats(s32 player) { return TypedStats<GlobalStats, &StatsManager_SaveData::mGlobalStats>(player); }
