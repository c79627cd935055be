/*
 * Keeps the settings records and pushes their values into the live systems: the mixer faders,
 * sound effects, ambience, rumble switches and mascot. Records pack and unpack their fields
 * through a byte buffer of fixed size, so reads and writes must stay in the same order. The
 * accessors look up a record by player on each call and treat a missing one as off, 0 or nothing
 * to write. The apply helpers change only the live state; storing is a separate step that comes
 * first where it is asked for.
 */
#include "DPR/SettingsManager.h"

#include "Common/PlatformTrace.h"
#include "DPR/RecordBytes.h"
#include "Krumple/KRP.h"
#include "audio/AmbienceManager.h"
#include "audio/AudioHelper.h"
#include "framework/core/commandline/CommandLine.h"
#include "input/InputManager.h"

namespace {

constexpr s32 kFaderFadeMs = 500;

SettingsManager_SaveData* RecordOfPlayer(s32 player) { return gSettingsManager_SaveData.GetByPlayer(player); }

// The sign test comes first because a negative id cast to unsigned would become a huge value; the
// last id accepted is 207.
bool HintInTable(s32 hint) { return hint >= 0 && static_cast<u32>(hint) < SettingsManager_SaveData::kMaxHints; }

// Each hint takes two bits, so hint 17 is the second of its word and shifts by 2 * (17 % 16) = 2.
u32 HintShift(s32 hint) { return 2 * (static_cast<u32>(hint) % SettingsManager_SaveData::kHintsPerWord); }

// Hint 17 lies in word 17 / 16 = 1. The index is not checked, so callers test HintInTable first;
// the reference lets SetHintPlayed write straight into the record.
u32& HintWord(SettingsManager_SaveData& record, s32 hint) {
    return record.mHintBitFlags[static_cast<u32>(hint) / SettingsManager_SaveData::kHintsPerWord];
}

void SetFader(const char* name, f32 level) {
    audio::helper::SetMixerFader(audio::helper::MakeHash(name), level, kFaderFadeMs);
}

void ApplyMusic(bool enable) {
    if (enable) {
        SetFader("music-pfade", 1.0f);
        SetFader("sting-pfade", 1.0f);
    } else {
        SetFader("sting-pfade", 0.0f);
        SetFader("music-pfade", 0.0f);
    }
}

// Rumble already running is stopped whichever way the switch goes, before the per-controller
// switches change.
void ApplyVibration(bool enable) {
    InputManager::StopAllRumble();
    for (bool& rumble : InputManager::mRumbleEnabled) {
        rumble = enable;
    }
}

// Reads the whole record or nothing.
bool ReadWhole(InputStream& in, unsigned char* bytes, u32 size, const char* record, s32 profile) {
    // The bytes land in the caller's local buffer, so a short read returns before a single field
    // of the record has changed.
    if (in.Read(bytes, static_cast<s32>(size)) != static_cast<s32>(size)) {
        PlatformTrace("%s::Deserialise - WARNING profile %d: the stream does not hold the whole %u-byte record\n", record,
                      profile, size);
        return false;
    }
    return true;
}

}  // namespace

void SettingsManager_GlobalSaveData::Serialise(OutputStream& out) const {
    unsigned char bytes[kSerialisedSize];
    RecordBytesWriter writer(bytes);
    writer.Bool(mbEnableVibration);
    writer.Bool(mbEnableAutosave);
    out.Write(bytes, static_cast<s32>(kSerialisedSize));
}

bool SettingsManager_GlobalSaveData::Deserialise(InputStream& in) {
    unsigned char bytes[kSerialisedSize];
    if (!ReadWhole(in, bytes, kSerialisedSize, "SettingsManager_GlobalSaveData", mProfileIndex)) {
        return false;
    }
    RecordBytesReader reader(bytes);
    mbEnableVibration = reader.Bool();
    mbEnableAutosave = reader.Bool();
    // The console record has no activation step, so the loaded vibration value is applied at once.
    ApplyVibration(mbEnableVibration);
    return true;
}

// Sets the fields alone; the live rumble switches stay as they are until a load or
// EnableVibration.
void SettingsManager_GlobalSaveData::SetDefaults() {
    mbEnableVibration = true;
    mbEnableAutosave = true;
}

void SettingsManager_SaveData::Serialise(OutputStream& out) const {
    // The size adds up as 2 booleans, 4 bytes of instruction flags, 13 * 4 = 52 bytes of hint
    // words and 5 booleans: 63. A new field needs kSerialisedSize raised and the same place in
    // Deserialise.
    unsigned char bytes[kSerialisedSize];
    RecordBytesWriter writer(bytes);
    writer.Bool(mbEnableKrumple);
    writer.Bool(mbEnableHints);
    writer.U32(mInstructionsBitFlags);
    for (u32 word : mHintBitFlags) {
        writer.U32(word);
    }
    writer.Bool(mbHaveNewThemes);
    writer.Bool(mbExplainedLeaderboard);
    writer.Bool(mbHasPlayedGame);
    writer.Bool(mbEnableMusic);
    writer.Bool(mbEnableSound);
    out.Write(bytes, static_cast<s32>(kSerialisedSize));
}

bool SettingsManager_SaveData::Deserialise(InputStream& in) {
    unsigned char bytes[kSerialisedSize];
    if (!ReadWhole(in, bytes, kSerialisedSize, "SettingsManager_SaveData", mProfileIndex)) {
        return false;
    }
    // The reads mirror Serialise call for call. Nothing is applied to the live systems, since the
    // profile may not be the main player's; ActivateAsMainPlayer does that.
    RecordBytesReader reader(bytes);
    mbEnableKrumple = reader.Bool();
    mbEnableHints = reader.Bool();
    mInstructionsBitFlags = reader.U32();
    for (u32& word : mHintBitFlags) {
        word = reader.U32();
    }
    mbHaveNewThemes = reader.Bool();
    mbExplainedLeaderboard = reader.Bool();
    mbHasPlayedGame = reader.Bool();
    mbEnableMusic = reader.Bool();
    mbEnableSound = reader.Bool();
    return true;
}

void SettingsManager_SaveData::SetDefaults() {
    mbEnableKrumple = true;
    mbEnableHints = true;
    mInstructionsBitFlags = 0;
    for (u32& word : mHintBitFlags) {
        word = 0;
    }
    mbHaveNewThemes = false;
    mbExplainedLeaderboard = false;
    mbEnableMusic = true;
    mbEnableSound = true;
    mbHasPlayedGame = false;
}

void SettingsManager_SaveData::ActivateAsMainPlayer() {
    if (mbEnableKrumple) {
        // A mascot that is not disabled is left in its present state. A disabled one leaves
        // eDISABLED before it is switched on, and the other branch switches it off before
        // disabling it.
        if (gKrumple.mState == KRP::eDISABLED) {
            gKrumple.mState = KRP::eOFF;
            gKrumple.SetOn(true);
        }
    } else if (gKrumple.mState != KRP::eDISABLED) {
        gKrumple.SetOn(false);
        gKrumple.mState = KRP::eDISABLED;
    }
    // The main profile is this one now, so the stored value is its own.
    if (SettingsManager_SaveData* main = RecordOfPlayer(-1)) {
        main->mbEnableMusic = mbEnableMusic;
    }
    ApplyMusic(mbEnableMusic);
    // Storing writes to the main player's record, as the music lines above do.
    gSettingsManager.EnableSFX(mbEnableSound, true);
}

bool SettingsManager::MusicEnabled() const {
    const SettingsManager_SaveData* record = RecordOfPlayer(-1);
    return record != nullptr && record->mbEnableMusic;
}

bool SettingsManager::SoundEnabled() const {
    const SettingsManager_SaveData* record = RecordOfPlayer(-1);
    return record != nullptr && record->mbEnableSound;
}

// With store false the music fades but the saved preference stays, so MusicEnabled can differ from
// what is heard.
void SettingsManager::EnableMusic(bool enable, bool store) {
    if (store) {
        if (SettingsManager_SaveData* record = RecordOfPlayer(-1)) {
            record->mbEnableMusic = enable;
        }
    }
    ApplyMusic(enable);
}

void SettingsManager::EnableSFX(bool enable, bool store) {
    if (store) {
        if (SettingsManager_SaveData* record = RecordOfPlayer(-1)) {
            record->mbEnableSound = enable;
        }
    }
    // There may be no ambience manager; the sound effects and the faders are switched all the
    // same.
    AmbienceManager* ambience = AmbienceManager::GetInstance();
    if (enable) {
        audio::helper::EnableSFX();
        if (ambience != nullptr) {
            ambience->Enable();
        }
    } else {
        audio::helper::DisableSFX();
        if (ambience != nullptr) {
            ambience->Disable();
        }
    }
    const f32 level = enable ? 1.0f : 0.0f;
    SetFader("ambience-pfade", level);
    SetFader("sfx-pfade", level);
    SetFader("sfx_fe-pfader", level);
}

void SettingsManager::EnableVibration(bool enable) {
    mGlobalSaveData.mbEnableVibration = enable;
    ApplyVibration(enable);
}

bool SettingsManager::HintsEnabled() const {
    // The option overrides the stored setting without changing it.
    if (Morwel::Framework::CommandLine::GetSingleton().FindOption("nohints")) {
        return false;
    }
    const SettingsManager_SaveData* record = RecordOfPlayer(-1);
    return record != nullptr && record->mbEnableHints;
}

void SettingsManager::SetHintsEnabled(bool enabled) {
    if (SettingsManager_SaveData* record = RecordOfPlayer(-1)) {
        record->mbEnableHints = enabled;
    }
}

u32 SettingsManager::GetHintPlayed(s32 hint, s32 player) const {
    SettingsManager_SaveData* record = RecordOfPlayer(player);
    if (record == nullptr || !HintInTable(hint)) {
        return 0;
    }
    // For hint 17 this takes word 1, shifts it right by 2 and keeps the low two bits.
    return (HintWord(*record, hint) >> HintShift(hint)) & SettingsManager_SaveData::kMaxPlayedCount;
}

void SettingsManager::SetHintPlayed(s32 hint, s32 player, u32 count) {
    SettingsManager_SaveData* record = RecordOfPlayer(player);
    if (record == nullptr || !HintInTable(hint)) {
        return;
    }
    // For hint 17 the mask is 3 << 2 = 12. A count of 2 becomes 8 inside it, while a count of 5
    // loses its high bit and is stored as 1, so counts wrap instead of stopping at 3.
    const u32 mask = SettingsManager_SaveData::kMaxPlayedCount << HintShift(hint);
    u32& word = HintWord(*record, hint);
    word = (word & ~mask) | ((count << HintShift(hint)) & mask);
}

// The switch that turns hints on or off is kept; just the played counts and instruction flags go.
void SettingsManager::ClearHintsPlayed(s32 player) {
    if (SettingsManager_SaveData* record = RecordOfPlayer(player)) {
        for (u32& word : record->mHintBitFlags) {
            word = 0;
        }
        record->mInstructionsBitFlags = 0;
    }
}

bool SettingsManager::HaveNewThemes() const {
    const SettingsManager_SaveData* record = RecordOfPlayer(-1);
    return record != nullptr && record->mbHaveNewThemes;
}

void SettingsManager::ClearNewThemes() {
    if (SettingsManager_SaveData* record = RecordOfPlayer(-1)) {
        record->mbHaveNewThemes = false;
    }
}

void SettingsManager::SetPlayedGame() {
    if (SettingsManager_SaveData* record = RecordOfPlayer(-1)) {
        record->mbHasPlayedGame = true;
    }
}

bool SettingsManager::HasPlayedGame() const {
    const SettingsManager_SaveData* record = RecordOfPlayer(-1);
    return record != nullptr && record->mbHasPlayedGame;
}

void SettingsManager::ClearExplainedLeaderboard() {
    if (SettingsManager_SaveData* record = RecordOfPlayer(-1)) {
        record->mbExplainedLeaderboard = false;
    }
}
