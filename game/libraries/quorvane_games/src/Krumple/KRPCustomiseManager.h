#pragma once
// The mascot's dress-up manager, as the shell uses it: putting a named theme on the mascot, putting the
// player's saved theme back, and whether the mascot's character is fully loaded. The themes' assets are
// not streamed yet, so a theme is only recorded; the asset side reports loading through
// mCharacterLoadState. Main thread only.
#include "platform/types.h"

class cKRPCustomiseManager {
public:
    static constexpr u32 kThemeNameLength = 32;

    // Records the theme (cut to 31 characters); a null name changes nothing.
    void InstallThemeByName(const char* name);
    // Puts the main player's saved theme back on the mascot.
    void InstallSaveData();
    // 0 when the character is fully loaded.
    u32 GetCharacterLoadState() const { return mCharacterLoadState; }

    char mInstalledTheme[kThemeNameLength] = {};
    bool mSavedThemeInstalled = true;
    u32 mCharacterLoadState = 0;
};

extern constinit cKRPCustomiseManager gKRPCustomiseManager;
