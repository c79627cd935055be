/*
 * Registers the plugin and copies a text from the seed or from attribute 0 into its fixed buffer,
 * both by way of SetText.
 */
#include "plugins/debug/PluginDebugText.h"

#include <cstring>

namespace {

constexpr HybridAttributeEntry kPluginDebugTextMetaTags[] = {
    {4, 1, offsetof(PluginSeedDebugText, mTextMessage), 0, "TextMessage"},
    {},
};
constexpr HybridAttributeTable kPluginDebugTextAttributeTable(kPluginDebugTextMetaTags);

}  // namespace

constinit HybridPluginInfo gPluginDebugTextInfo("PluginDebugText", &PluginDebugText::mBaseID, PluginDebugText::kKind,
                                                sizeof(PluginDebugText), sizeof(PluginSeedDebugText),
                                                &kPluginDebugTextAttributeTable, nullptr);

void PluginDebugText::Init(HybridPluginSeed* seed) {
    if (seed != nullptr) {
        SetText(static_cast<const PluginSeedDebugText*>(seed)->mTextMessage.Get());
    }
    mpPosition = nullptr;
}

void PluginDebugText::Tweak(u32 attribute, const void* value) {
    if (attribute == 0) {
        SetText(static_cast<const char*>(value));
    }
}

// A null text keeps the one already stored.
void PluginDebugText::SetText(const char* text) {
    if (text == nullptr) {
        return;
    }
    // At most 255 bytes are copied and the rest of the 256 are zeroed, which supplies the
    // terminator and wipes the tail of a longer earlier text: "abc" copies 3 bytes and clears 253.
    const std::size_t length = strnlen(text, kTextSize - 1);
    std::memcpy(mTextMessage, text, length);
    std::memset(mTextMessage + length, 0, kTextSize - length);
}
