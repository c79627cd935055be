#pragma once
// The mascot's dress-up manager, as the shell uses it: putting a named theme on the mascot, putting the
// player's saved theme back, and whether the mascot's character is fully loaded. It owns the wardrobe
// (mAssetManager) and the live outfit (mCharacter); installing a theme still only records its name,
// and the asset side reports loading through mCharacterLoadState. As a hub subsystem it is the dress-up
// visit, whose screens are not built. Main thread only.
#include "DPR/DprSubSystem.h"
#include "Krumple/KRPAssetManager.h"
#include "Krumple/KRPCustomCharacter.h"
#include "platform/types.h"

class cKRPCustomiseManager : public DprSubSystem {
public:
    static constexpr u32 kThemeNameLength = 32;

    bool IsActive() override { return m_bCustomising; }
    void Activate() override { m_bCustomising = true; }
    void Deactivate() override {
        m_bCustomising = false;
        m_bStartedFromGame = false;
    }
    // The dress-up visit starts from a finished game (the game's mascot reward).
    void StartFromGame() { m_bStartedFromGame = true; }
    // Starts loading what the dress-up screens show.
    void Preload() { m_bPreloaded = true; }
    // The mascot's character is fully loaded.
    bool IsLoaded() const { return mCharacterLoadState == 0; }

    // Records the theme (cut to 31 characters); a null name changes nothing.
    void InstallThemeByName(const char* name);
    // Puts the main player's saved theme back on the mascot.
    void InstallSaveData();
    // 0 when the character is fully loaded.
    u32 GetCharacterLoadState() const { return mCharacterLoadState; }

    char mInstalledTheme[kThemeNameLength] = {};
    bool mSavedThemeInstalled = true;
    u32 mCharacterLoadState = 0;
    bool m_bCustomising = false;
    bool m_bStartedFromGame = false;
    bool m_bPreloaded = false;
    cKRPAssetManager mAssetManager;
    cKRPCustomCharacter mCharacter;
};

extern cKRPCustomiseManager gKRPCustomiseManager;
