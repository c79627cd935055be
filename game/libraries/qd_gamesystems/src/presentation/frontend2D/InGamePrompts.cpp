#include "presentation/frontend2D/InGamePrompts.h"

namespace FE {

namespace {

// A handle is the place in its low byte and a serial above it, so a handle outlives its prompt harmlessly.
struct Prompt {
    const char* mpText = nullptr;
    s32 mHandle = -1;
};
Prompt gPrompts[InGamePrompts::kMaxPrompts];
s32 gNextSerial = 1;

Prompt* FindPrompt(s32 handle) {
    if (handle < 0) {
        return nullptr;
    }
    const u32 place = static_cast<u32>(handle) & 0xFFu;
    return place < InGamePrompts::kMaxPrompts && gPrompts[place].mHandle == handle ? &gPrompts[place] : nullptr;
}

}  // namespace

CLIMenuObject CLIMenuObject::ms_Instance;

s32 InGamePrompts::ShowPrompt(const char* text) {
    if (text == nullptr) {
        return -1;
    }
    for (u32 place = 0; place < kMaxPrompts; ++place) {
        if (gPrompts[place].mHandle < 0) {
            gNextSerial = gNextSerial >= 0x7FFFFF ? 1 : gNextSerial + 1;
            gPrompts[place] = {text, (gNextSerial << 8) | static_cast<s32>(place)};
            return gPrompts[place].mHandle;
        }
    }
    return -1;
}

void InGamePrompts::RemovePrompt(s32 handle) {
    if (Prompt* prompt = FindPrompt(handle)) {
        *prompt = Prompt{};
    }
}

bool InGamePrompts::IsPromptActive(s32 handle) { return FindPrompt(handle) != nullptr; }

bool InGamePrompts::IsAnyPromptVisible() {
    for (const Prompt& prompt : gPrompts) {
        if (prompt.mHandle >= 0) {
            return true;
        }
    }
    return false;
}

void InGamePrompts::ResetForTests() {
    for (Prompt& prompt : gPrompts) {
        prompt = Prompt{};
    }
}

void MissionStatus::ShowScriptText(const char* text, bool start) {
    ms_pLastText = text;
    ms_bLastStart = start;
    ++ms_ShownCount;
}

void MissionStatus::ResetForTests() {
    ms_pLastText = nullptr;
    ms_bLastStart = false;
    ms_ShownCount = 0;
}

}  // namespace FE
