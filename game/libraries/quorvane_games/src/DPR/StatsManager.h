#pragma once
// Per-profile play statistics: time played overall, per room theme and per game, and for each hosted
// game and the game show the games played and won, winning streaks, game-show rounds and a few
// game-specific counters that the games' reward logic raises. Every counter is a 32-bit value that
// wraps; nothing saturates.
//
// Stored form of a profile's record (821 bytes, big-endian, booleans one byte, no header): the global
// block (244: time played, then 30 pairs of theme id and theme time), then the game blocks in game
// order: four-board connect (84), block tower (76), picture search (80), tweezers game (108), reaction
// toy (133), game show (96). A game block is the common block (72: time, played, won, won in
// multiplayer, the two streaks, rounds played and won, the ten games per mode) followed by its own
// counters, except that the block tower's towers-collapsed counter comes first and the game show's
// high-score-mode counters are stored as accumulated score, banked, lost multipliers, modes played,
// largest multiplier lost. Main thread only.
#include "Maths/cTime.h"
#include "Profile/ISaveData.h"
#include "QuorvaneGame.h"
#include "platform/types.h"

class InputStream;
class OutputStream;

struct GlobalStats {
    static constexpr u32 kThemeSlots = 30;
    static constexpr u32 kSerialisedSize = 4 + kThemeSlots * 8;

    void Serialise(OutputStream& out) const;
    void Deserialise(InputStream& in);
    void SetDefaults();
    // Adds the time to the theme's slot: the slot already holding the theme, else the first empty slot
    // after slot 0 (which then records the theme), else slot 0. Theme 0 always lands in slot 0.
    void AddThemeTime(s32 theme, u32 ms);

    u32 mTimePlayed;
    u32 mThemeTime[kThemeSlots];
    s32 mThemeID[kThemeSlots];  // 0: an empty slot
};

class BaseStats {
public:
    static constexpr u32 kGameModes = 10;
    static constexpr u32 kCommonSize = 8 * 4 + kGameModes * 4;

    virtual ~BaseStats() = default;
    virtual void Serialise(OutputStream& out) const;
    virtual void Deserialise(InputStream& in);
    virtual void SetDefaults();
    // A full game of the active game ended: counts it in the game mode of the active game's options
    // (a mode outside 0 to 9 is counted in no mode) and keeps the streaks: against humans when more
    // than one human played, against the computer otherwise.
    virtual void OnGamePlayed(bool won);
    // A game-show round of this game ended.
    virtual void OnPartyGamePlayed(bool won);

    u32 mTimePlayed = 0;
    u32 mGamesPlayed = 0;
    u32 mGamesWon = 0;
    u32 mGamesWonMultiplayer = 0;
    u32 mGamesWonCurrentStreakVsHumans = 0;
    u32 mGamesWonCurrentStreakVsAI = 0;
    u32 mPartyGamesPlayed = 0;
    u32 mPartyGamesWon = 0;
    u32 mGamesPlayedByMode[kGameModes] = {};

protected:
    void SerialiseCommon(OutputStream& out) const;
    void DeserialiseCommon(InputStream& in);
};

class TorrelStats : public BaseStats {
public:
    static constexpr u32 kSerialisedSize = 4 + kCommonSize;
    void Serialise(OutputStream& out) const override;
    void Deserialise(InputStream& in) override;
    void SetDefaults() override;

    u32 m_NumTowersCollapsed = 0;
};

class GlimsyStats : public BaseStats {
public:
    static constexpr u32 kSerialisedSize = kCommonSize + 8;
    void Serialise(OutputStream& out) const override;
    void Deserialise(InputStream& in) override;
    void SetDefaults() override;

    u32 mCardsPlayed = 0;
    u32 mCardsWon = 0;
};

class QuadrelStats : public BaseStats {
public:
    static constexpr u32 kSerialisedSize = kCommonSize + 12;
    void Serialise(OutputStream& out) const override;
    void Deserialise(InputStream& in) override;
    void SetDefaults() override;

    u32 mChipsPlaced = 0;
    u32 mNumLintusBlocked = 0;
    u32 mNumFireworks = 0;
};

class VimboStats : public BaseStats {
public:
    static constexpr u32 kComponents = 9;
    static constexpr u32 kSerialisedSize = kCommonSize + 16 + kComponents * 5;
    void Serialise(OutputStream& out) const override;
    void Deserialise(InputStream& in) override;
    void SetDefaults() override;
    // A positive reaction time becomes the best when there is none yet or it is shorter.
    void ReactedIn(s32 ms);

    s32 mBestReactionTimeMs = 0;  // 0: none yet
    s32 mBestScoreStandard = 0;
    s32 mBestScoreAdvanced = 0;
    s32 mLastManStandingCount = 0;
    bool mWarmedUpComponent[kComponents] = {};
    s32 mPerformedAction[kComponents] = {};
};

class SurjoStats : public BaseStats {
public:
    static constexpr u32 kBodyParts = 24;
    static constexpr u32 kMinigames = 8;
    static constexpr u32 kSerialisedSize = kCommonSize + kBodyParts + kMinigames + 4;
    void Serialise(OutputStream& out) const override;
    void Deserialise(InputStream& in) override;
    void SetDefaults() override;

    bool m_PartsFailed[kBodyParts] = {};
    bool m_MinigamesCompleted[kMinigames] = {};
    u32 m_SurjosRecovered = 0;
};

class GameShowStats : public BaseStats {
public:
    static constexpr u32 kSerialisedSize = kCommonSize + 24;
    void Serialise(OutputStream& out) const override;
    void Deserialise(InputStream& in) override;
    void SetDefaults() override;
    // Marks high-score-mode game mode 0 to 31 as played; larger modes mark nothing.
    void HSMPlayedGameMode(s32 mode);
    // Counts a lost multiplier and keeps the largest.
    void HSMOnLostMultiplier(s32 multiplier);
    // How many modes are marked played.
    u32 HSMGetGameModesPlayedCount() const;

    s32 mWheelSpinCount = 0;
    s32 mHSMBankedCount = 0;
    s32 mHSMLostMultiplierCount = 0;
    s32 mHSMAccumulatedScore = 0;
    s32 mHSMLargestMultiplierLost = 0;
    u32 mHSMGameModesPlayed = 0;  // bit m: mode m played
};

class StatsManager_SaveData : public ISaveData {
public:
    static constexpr u32 kSerialisedSize = GlobalStats::kSerialisedSize + QuadrelStats::kSerialisedSize +
                                           TorrelStats::kSerialisedSize + GlimsyStats::kSerialisedSize +
                                           SurjoStats::kSerialisedSize + VimboStats::kSerialisedSize +
                                           GameShowStats::kSerialisedSize;

    explicit StatsManager_SaveData(s32 profileIndex) : ISaveData(profileIndex) { SetDefaults(); }

    void Serialise(OutputStream& out) const override;
    // All or nothing: a stream that does not hold the whole record leaves it as it was. Values are not
    // checked.
    bool Deserialise(InputStream& in) override;
    // Every counter 0.
    void SetDefaults() override;

    GlobalStats mGlobalStats;
    TorrelStats mTorrelStats;
    GlimsyStats mGlimsyStats;
    QuadrelStats mQuadrelStats;
    VimboStats mVimboStats;
    SurjoStats mSurjoStats;
    GameShowStats mGameShowStats;
};

// One record per profile slot, 0 to 103.
extern SaveDataArray<StatsManager_SaveData> gStatsManager_SaveData;

// A player is -1 (the main player's profile) or a seat 0 to 3 mapped to its profile; a seat without a
// record (profile 104 and above) has no statistics.
class StatsManager {
public:
    void Init() { mLastUpdateTime = cTime(0); }
    void DeInit() {}
    // Adds the time since the previous update to every signed-in seat with a record, to the record of
    // the game being played, and, for seat 0, to the current room theme. The first update only notes
    // the time.
    void SimUpdate(const cTime& now);
    // A finished game: counted for every signed-in seat with a record of the game, won by the seat
    // `winner` (-1: nobody). In the game show it is a round instead; in the high-score mode nothing.
    void OnGamePlayed(QuorvaneGame game, s32 winner);
    // A game-show round: every seat with the best score (at least 1) of the active game wins it.
    void OnPartyGamePlayed(QuorvaneGame game);
    // The record of the game for the player; null for a game without one or a player without a record.
    BaseStats* GetGameStats(QuorvaneGame game, s32 player);
    TorrelStats* GetTorrelStats(s32 player);
    GlimsyStats* GetGlimsyStats(s32 player);
    QuadrelStats* GetQuadrelStats(s32 player);
    VimboStats* GetVimboStats(s32 player);
    SurjoStats* GetSurjoStats(s32 player);
    GameShowStats* GetGameShowStats(s32 player);
    GlobalStats* GetGlobalStats(s32 player);
    // The theme's time is taken in SimUpdate.
    void OnThemeSelected(u32) {}

    cTime mLastUpdateTime = cTime(0);  // 0 until the first update
};

extern StatsManager gStatsManager;
