#pragma once
// The players' settings: per profile, whether the mascot, hints, music and sound are on, which game
// instructions were seen and how often each hint has been played. The played counts are two bits per
// hint (0 to 3), packed sixteen hints to a word with the lowest bit pair holding the first hint of the
// word; the hint indexes are the keys, so they are part of the saved settings. Main thread only.
#include "Profile/ISaveData.h"
#include "platform/types.h"

struct SettingsManager_SaveData {
    static constexpr u32 kHintWords = 13;
    static constexpr u32 kHintsPerWord = 16;
    static constexpr u32 kMaxHints = kHintWords * kHintsPerWord;
    static constexpr u32 kMaxPlayedCount = 3;

    // Everything on, nothing seen, nothing played.
    void SetDefaults();

    bool mbEnableKrumple = true;
    bool mbEnableHints = true;
    u32 mInstructionsBitFlags = 0;
    u32 mHintBitFlags[kHintWords] = {};
    bool mbHaveNewThemes = false;
    bool mbExplainedLeaderboard = false;
    bool mbEnableMusic = true;
    bool mbEnableSound = true;
    bool mbHasPlayedGame = false;
};

// One record per profile slot, 0 to 103.
extern SettingsManager_SaveData gSettingsManager_SaveData[ISaveData::kProfileCount];

class SettingsManager {
public:
    // The main player's profile has played a game.
    void SetPlayedGame();
    bool HasPlayedGame() const;
    // Whether hints are on for the main player's profile.
    bool HintsEnabled() const;
    void SetHintsEnabled(bool enabled);
    // The played count of the hint, 0 to 3. Player -1, or a seat on no stored profile, reads the main
    // player's profile; a hint past the table or a seat without a record reads 0.
    u32 GetHintPlayed(s32 hint, s32 player) const;
    // Stores the two low bits of the count, leaving the other hints alone; nothing for a hint past the
    // table or a seat without a record.
    void SetHintPlayed(s32 hint, s32 player, u32 count);
    // Forgets every played hint and every seen instruction of the player's profile.
    void ClearHintsPlayed(s32 player);
};

extern SettingsManager gSettingsManager;
