#include "DPR/SettingsManager.h"

SettingsManager_SaveData gSettingsManager_SaveData[ISaveData::kProfileCount];
SettingsManager gSettingsManager;

void SettingsManager_SaveData::SetDefaults() { *this = SettingsManager_SaveData(); }

namespace {

SettingsManager_SaveData* RecordOfPlayer(s32 player) {
    const s32 profile = ISaveData::ProfileIndexOfPlayer(player);
    return profile >= 0 && profile < ISaveData::kProfileCount ? &gSettingsManager_SaveData[profile] : nullptr;
}

bool HintInTable(s32 hint) { return hint >= 0 && static_cast<u32>(hint) < SettingsManager_SaveData::kMaxHints; }

u32 HintShift(s32 hint) { return 2 * (static_cast<u32>(hint) % SettingsManager_SaveData::kHintsPerWord); }

u32& HintWord(SettingsManager_SaveData& record, s32 hint) {
    return record.mHintBitFlags[static_cast<u32>(hint) / SettingsManager_SaveData::kHintsPerWord];
}

}  // namespace

void SettingsManager::SetPlayedGame() {
    if (SettingsManager_SaveData* record = RecordOfPlayer(-1)) {
        record->mbHasPlayedGame = true;
    }
}

bool SettingsManager::HasPlayedGame() const {
    const SettingsManager_SaveData* record = RecordOfPlayer(-1);
    return record != nullptr && record->mbHasPlayedGame;
}

bool SettingsManager::HintsEnabled() const {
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
    return (HintWord(*record, hint) >> HintShift(hint)) & SettingsManager_SaveData::kMaxPlayedCount;
}

void SettingsManager::SetHintPlayed(s32 hint, s32 player, u32 count) {
    SettingsManager_SaveData* record = RecordOfPlayer(player);
    if (record == nullptr || !HintInTable(hint)) {
        return;
    }
    const u32 mask = SettingsManager_SaveData::kMaxPlayedCount << HintShift(hint);
    u32& word = HintWord(*record, hint);
    word = (word & ~mask) | ((count << HintShift(hint)) & mask);
}

void SettingsManager::ClearHintsPlayed(s32 player) {
    if (SettingsManager_SaveData* record = RecordOfPlayer(player)) {
        for (u32& word : record->mHintBitFlags) {
            word = 0;
        }
        record->mInstructionsBitFlags = 0;
    }
}
