#pragma once
// Plugin kind 20: sends one music event to the music player; nothing plays on the entity itself.
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"

struct PluginSeedMusic : HybridPluginSeed {
    Ptr32<const char> mMpfName;  // "MpfName"
    Ptr32<const char> mEvent;    // "EventName"
};
static_assert(sizeof(PluginSeedMusic) == 24);

class PluginMusic : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_MUSIC;

    void Init(HybridPluginSeed* seed) override;
    void DeInit() override { Stop(); }
    // 0 "MpfName", 1 "EventName"; a music plugin never counts as playing, so nothing is sent again.
    void Tweak(u32 attribute, const void* value) override;
    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }

    void Play();
    void Stop() {}
    bool IsPlaying() const { return false; }

    u32 mMpfNameId = 0;
    u32 mEventId = 0;

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridPluginInfo gPluginMusicInfo;
