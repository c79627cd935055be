#include "hybrids/scripts/HybridScriptBase.h"

#include "hybrid_system/Hybrid.h"

namespace {

constexpr u32 kSaveFlagWords = 64;
u32 gSaveFlags[kSaveFlagWords] = {};

bool SaveFlagBit(u32 flag, s32 offset, u32& word, u32& mask) {
    const s64 bit = static_cast<s64>(flag) + offset;
    if (bit < 0 || bit >= static_cast<s64>(kSaveFlagWords) * 32) {
        return false;
    }
    word = static_cast<u32>(bit / 32);
    mask = 1u << (bit % 32);
    return true;
}

}  // namespace

void cHybridScriptBase::SetOn(HybridRef& ref, bool on) {
    if (Hybrid* entity = ref.GetpHybrid()) {
        entity->SetOff(on ? 0u : 1u);
    }
    ref.SetFlag(HybridRef::ePF_On, on);
}

void cHybridScriptBase::SetDontSleep(HybridRef& ref, bool dontSleep) {
    if (Hybrid* entity = ref.GetpHybrid()) {
        entity->mbDontSleep = dontSleep ? 1 : 0;
    }
    ref.SetFlag(HybridRef::ePF_DontSleep, dontSleep);
}

void cHybridScriptBase::SetClimbable(HybridRef& ref, bool climbable) {
    if (Hybrid* entity = ref.GetpHybrid()) {
        entity->SetAsClimbable(climbable);
    }
    ref.SetFlag(HybridRef::ePF_Climbable, climbable);
}

bool cHybridScriptBase::GetSaveFlag(u32 flag, s32 offset) {
    u32 word = 0;
    u32 mask = 0;
    return SaveFlagBit(flag, offset, word, mask) && (gSaveFlags[word] & mask) != 0;
}

void cHybridScriptBase::SetSaveFlag(u32 flag, bool value, s32 offset) {
    u32 word = 0;
    u32 mask = 0;
    if (SaveFlagBit(flag, offset, word, mask)) {
        gSaveFlags[word] = value ? (gSaveFlags[word] | mask) : (gSaveFlags[word] & ~mask);
    }
}

void cHybridScriptBase::ClearSaveFlagsForTests() {
    for (u32& word : gSaveFlags) {
        word = 0;
    }
}
