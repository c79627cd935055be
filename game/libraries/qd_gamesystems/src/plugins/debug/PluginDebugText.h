#pragma once
// Plugin kind 92: keeps a development text of up to 255 characters on an entity. Nothing draws or reads
// it. Longer texts are cut and the field always ends in a zero byte.
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "platform/console_memory.h"

struct PluginSeedDebugText : HybridPluginSeed {
    Ptr32<const char> mTextMessage;  // "TextMessage"; null unless the entity file gives one
};
static_assert(sizeof(PluginSeedDebugText) == 20);

class PluginDebugText : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_DEBUG_TEXT;
    static constexpr u32 kTextSize = 256;

    void Init(HybridPluginSeed* seed) override;
    // Attribute 0 ("TextMessage"): the value is the text itself.
    void Tweak(u32 attribute, const void* value) override;
    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    cVector* mpPosition = nullptr;
    char mTextMessage[kTextSize] = {};

    static inline u32 mBaseID = kHybridNoTypeIndex;

private:
    void SetText(const char* text);
};

extern constinit HybridPluginInfo gPluginDebugTextInfo;
