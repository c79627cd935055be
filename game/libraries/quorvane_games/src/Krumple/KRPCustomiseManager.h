#pragma once
// The mascot's dress-up manager, as the shell uses it: putting a named theme on the mascot, putting the
// player's saved theme back, and whether the mascot's character is fully loaded. It owns the wardrobe
// (mAssetManager) and the live outfit (mCharacter); installing a theme still only records its name,
// and the asset side reports loading through mCharacterLoadState. As a hub subsystem it is the dress-up
// visit, whose screens are not built. Main thread only.
#include "DPR/DprSubSystem.h"
#include "Krumple/KRPAssetManager.h"
#include "Krumple/KRPCustomCharacter.h"
#include "Profile/ISaveData.h"
#include "platform/types.h"

// A profile's saved mascot outfit. Stored form (54 bytes, big-endian): the 12 part ids in body part
// type order (signed 32-bit), the gender (16-bit), the mascot points last shown (signed 32-bit).
class cKRPCustomiseManager_SaveData : public ISaveData {
public:
    static constexpr u32 kBodyParts = 12;
    static constexpr u32 kSerialisedSize = kBodyParts * 4 + 2 + 4;

    explicit cKRPCustomiseManager_SaveData(s32 profileIndex) : ISaveData(profileIndex) { SetDefaults(); }

    void Serialise(OutputStream& out) const override;
    // All or nothing. A negative part id reads as 0 (the default part), a gender that is neither male
    // nor female as male.
    bool Deserialise(InputStream& in) override;
    void SetDefaults() override;

    void SetBodyPartsArray(const s32* ids);
    void GetBodyPartsArray(s32* ids) const;
    void SetGender(u16 gender) { mSelectedGender = gender; }
    u16 GetGender() const { return mSelectedGender; }

    // By seat (-1: the main player) and by profile slot (-1: the main profile); null without a record.
    static cKRPCustomiseManager_SaveData* Get(s32 seat);
    static cKRPCustomiseManager_SaveData* GetByProfile(s32 profile);

    s32 mBodyPartIds[kBodyParts];
    u16 mSelectedGender;
    s32 mLastShownKrumplePoints;
};

extern SaveDataArray<cKRPCustomiseManager_SaveData> gcKRPCustomiseManager_SaveData;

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
    // The wardrobe's lockable parts are in and may be locked and unlocked; the dress-up's loading, which
    // sets it, is not built, so it stays false.
    bool mbAssetsLoaded = false;
    cKRPAssetManager mAssetManager;
    cKRPCustomCharacter mCharacter;
};

extern cKRPCustomiseManager gKRPCustomiseManager;
