#pragma once
// Plugin kind 39: the names of a message-driven sound effect, hashed, and a reader handle on the kind's
// shared mailbox. It carries them for the entity that owns it; it plays nothing itself.
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "mailbox/PostOffice.h"

namespace audio {
class IEmitter;
}  // namespace audio

struct PluginSeedSfx : HybridPluginSeed {
    Ptr32<const char> mpPlayMsgName;  // "PlayMessage"
    Ptr32<const char> mpStopMsgName;  // "StopMessage"
    Ptr32<const char> mpCatName;      // "CategoryName"
    Ptr32<const char> mpEventName;    // "EventName"
};
static_assert(sizeof(PluginSeedSfx) == 32);

class PluginSfx : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_SFX;

    void Init(HybridPluginSeed* seed) override;
    void DeInit() override;
    // 0 to 3 re-hash the four names.
    void Tweak(u32 attribute, const void* value) override;
    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }

    cMailboxHandle mMailBoxHandle;
    u32 mPlayMsgId = 0;
    u32 mStopMsgId = 0;
    u32 mCategoryId = 0;
    u32 mEventId = 0;
    audio::IEmitter* mpEmitter = nullptr;

    static cMailbox mMailBox;
    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridPluginInfo gPluginSfxInfo;
