#pragma once
// The players' settings. Per profile: whether the mascot, hints, music and sound are on, which
// instruction screens were seen, how often each hint has been played, and a few one-off flags. For the
// console as a whole: vibration and autosave. The played counts are two bits per hint (0 to 3), sixteen
// hints to a word with the lowest bit pair holding the first hint of the word; the hint ids are the
// keys, so they are part of the saved settings.
//
// Stored forms (big-endian, booleans one byte 0 or 1, no header): the console record is vibration,
// autosave (2 bytes); a profile record is mascot, hints, the instruction word, the 13 hint words,
// new themes, leaderboard explained, then played game, music, sound (63 bytes). The last three are
// stored in that order, unlike their order here. Main thread only.
#include "Profile/ISaveData.h"
#include "platform/types.h"

class SettingsManager_GlobalSaveData : public ISaveData {
public:
    static constexpr u32 kSerialisedSize = 2;

    SettingsManager_GlobalSaveData() : ISaveData(-1) { SetDefaults(); }

    void Serialise(OutputStream& out) const override;
    // All or nothing; a loaded record takes effect at once: every rumble stops and each controller's
    // rumble switch takes the vibration setting.
    bool Deserialise(InputStream& in) override;
    void SetDefaults() override;

    bool mbEnableVibration;
    bool mbEnableAutosave;
};

class SettingsManager_SaveData : public ISaveData {
public:
    static constexpr u32 kHintWords = 13;
    static constexpr u32 kHintsPerWord = 16;
    static constexpr u32 kMaxHints = kHintWords * kHintsPerWord;
    static constexpr u32 kMaxPlayedCount = 3;
    static constexpr u32 kSerialisedSize = 63;

    explicit SettingsManager_SaveData(s32 profileIndex) : ISaveData(profileIndex) { SetDefaults(); }

    void Serialise(OutputStream& out) const override;
    // All or nothing: a stream that does not hold the whole record leaves it as it was.
    bool Deserialise(InputStream& in) override;
    // Mascot, hints, music and sound on; nothing seen, nothing played.
    void SetDefaults() override;
    // The profile became the main player's: its mascot, music and sound settings take effect.
    void ActivateAsMainPlayer() override;

    bool mbEnableKrumple;
    bool mbEnableHints;
    u32 mInstructionsBitFlags;
    u32 mHintBitFlags[kHintWords];
    bool mbHaveNewThemes;
    bool mbExplainedLeaderboard;
    bool mbEnableMusic;
    bool mbEnableSound;
    bool mbHasPlayedGame;
};

// One record per profile slot, 0 to 103.
extern SaveDataArray<SettingsManager_SaveData> gSettingsManager_SaveData;

// Accessors over the records. A player is -1 (the main player's profile) or a seat 0 to 3 mapped to
// its profile; a seat without a record (profile 104 and above) reads false or 0 and writes nothing.
// Members without a player act on the main player's profile.
class SettingsManager {
public:
    bool MusicEnabled() const;
    bool SoundEnabled() const;
    bool VibrationEnabled() const { return mGlobalSaveData.mbEnableVibration; }
    // Stores the setting when asked, then fades music and stings in (1.0) or out (0.0).
    void EnableMusic(bool enable, bool store);
    // Stores the setting when asked, switches sound effects and ambience, and fades the ambience, sound
    // effect and front-end faders in or out.
    void EnableSFX(bool enable, bool store);
    // Stores the setting, stops every rumble and sets each controller's rumble switch.
    void EnableVibration(bool enable);
    // False whenever the command line holds "nohints".
    bool HintsEnabled() const;
    void SetHintsEnabled(bool enabled);
    // The played count of the hint, 0 to 3; 0 for a hint id outside 0 to 207.
    u32 GetHintPlayed(s32 hint, s32 player) const;
    // Stores the two low bits of the count, leaving the other hints alone; nothing for a hint outside
    // 0 to 207.
    void SetHintPlayed(s32 hint, s32 player, u32 count);
    // Forgets every played hint and every seen instruction screen of the player's profile.
    void ClearHintsPlayed(s32 player);
    bool HaveNewThemes() const;
    void ClearNewThemes();
    // The main player's profile has started a game from the set-up flow.
    void SetPlayedGame();
    bool HasPlayedGame() const;
    void ClearExplainedLeaderboard();
    void SetAutosaveEnabled(bool enabled) { mGlobalSaveData.mbEnableAutosave = enabled; }
    bool IsAutosaveEnabled() const { return mGlobalSaveData.mbEnableAutosave; }

    SettingsManager_GlobalSaveData mGlobalSaveData;
};

extern SettingsManager gSettingsManager;
