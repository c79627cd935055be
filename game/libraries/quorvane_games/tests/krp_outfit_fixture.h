#pragma once
// Wardrobes for tests of the mascot's outfit: themes of twelve parts written by the theme-record writer
// and read into the dress-up manager's wardrobe, and part models that arrive or go when the test says,
// through the part handler as the streaming system would call it (no model handler behind it).
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "Common/ELFHASH.h"
#include "Krumple/KRPAssetHandlers.h"
#include "Krumple/KRPCustomiseManager.h"
#include "Rill/RillAssetManager.h"
#include "testing/krp_theme_writer.h"

namespace KrpTest {

using Testing::KrpThemeWriter;

inline cKRPAssetManager& Wardrobe() { return gKRPCustomiseManager.mAssetManager; }

// The dress-up manager as at start-up.
inline void ResetManager() {
    gKRPCustomiseManager.~cKRPCustomiseManager();
    new (&gKRPCustomiseManager) cKRPCustomiseManager();
}

// The model file name of a theme's part of a type: "m_pirate_3".
inline std::string ModelName(const std::string& theme, bool male, u32 type) {
    return std::string(male ? "m_" : "f_") + theme + "_" + std::to_string(type);
}

inline s32 ThemeId(const std::string& theme, bool male) {
    return static_cast<s32>(ELFHASH::BuildHash(((male ? "M_" : "F_") + theme).c_str()));
}

inline s32 PartId(const std::string& theme, bool male, u32 type) {
    return static_cast<s32>(KrpThemeWriter::ModelHash(ModelName(theme, male, type)));
}

inline cKRPBodyPart* Part(s32 id) { return static_cast<cKRPBodyPart*>(Wardrobe().FindAsset(eKRPAssetType_BodyPart, id)); }

// A theme of the gender with one part per type; `lockGroup` (non-zero) locks the part of `lockedType`.
inline void AddTheme(const std::string& theme, bool male, u32 themeFlags, u16 lockGroup = 0, u32 lockedType = 0) {
    const u32 gender = male ? KrpThemeWriter::kMale : 0;
    KrpThemeWriter writer(theme, gender | themeFlags);
    writer.Music("Playlist_" + theme, "sting_" + theme).Animations("win_" + theme, "idle_" + theme, "winidle_" + theme);
    for (u32 type = 0; type < eBodyPartType_NumberOfParts; ++type) {
        const bool locked = lockGroup != 0 && type == lockedType;
        writer.Part({static_cast<std::uint8_t>(type), gender | (themeFlags & KrpThemeWriter::kDefault) | (locked ? KrpThemeWriter::kHasLockGroup : 0),
                     KrpThemeWriter::ModelHash(ModelName(theme, male, type)), 10, 0, locked ? lockGroup : std::uint16_t{0}});
    }
    const std::vector<std::uint8_t> record = writer.Build();
    ASSERT_TRUE(Wardrobe().AddThemeAsset(record.data(), static_cast<u32>(record.size()))) << theme;
}

// The part's model arrives (true) or goes, as the streaming system reports it to the part handler.
inline void Arrive(s32 partId, bool arrived) {
    cRillFileIdentifier id;
    id.mNameHash = static_cast<u32>(partId);
    cRillAssetHandler* const saved = gKRPAssetHandler.mpModelHandler;
    gKRPAssetHandler.mpModelHandler = nullptr;
    if (arrived) {
        gKRPAssetHandler.Init(nullptr, 0, &id);
    } else {
        gKRPAssetHandler.DeInit(nullptr, 0, &id);
    }
    gKRPAssetHandler.mpModelHandler = saved;
}

// Every part of the gender's themes arrives, as a bulk stream brings them.
inline void ArriveAll(bool male, bool arrived = true) {
    for (const auto& part : Wardrobe().mBodyparts) {
        if ((part->GetGender() == eKRPGender_Male) == male) {
            Arrive(part->mId, arrived);
        }
    }
}

// Every part's model is in (bits only: nothing is put on the mascot).
inline void MarkAllLoaded() {
    for (const auto& part : Wardrobe().mBodyparts) {
        part->mFlags = (part->mFlags | KRPFlags::kLoaded) & ~KRPFlags::kLoading;
    }
}

// The parts of a theme stream in (true) or are in.
inline void SetThemeLoading(const std::string& theme, bool male, bool loading) {
    for (u32 type = 0; type < eBodyPartType_NumberOfParts; ++type) {
        if (cKRPBodyPart* part = Part(PartId(theme, male, type))) {
            part->mFlags = loading ? (part->mFlags | KRPFlags::kLoading) & ~KRPFlags::kLoaded
                                   : (part->mFlags | KRPFlags::kLoaded) & ~KRPFlags::kLoading;
        }
    }
}

// The parts the outfit wears stream in again (true) or are in.
inline void SetWornPartsLoading(bool loading) {
    for (u32 type = 0; type < eBodyPartType_NumberOfParts; ++type) {
        if (cKRPBodyPart* part = Part(gKRPCustomiseManager.mCharacter.GetBodyPartId(static_cast<eKRPBodyPartType>(type)))) {
            part->mFlags = loading ? (part->mFlags | KRPFlags::kLoading) & ~KRPFlags::kLoaded
                                   : (part->mFlags | KRPFlags::kLoaded) & ~KRPFlags::kLoading;
        }
    }
}

}  // namespace KrpTest
