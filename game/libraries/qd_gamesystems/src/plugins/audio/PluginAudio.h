#pragma once
// Plugin kind 19: an entity's sound. Plays the seed's event of its category on up to five emitters
// (multi-instance, the default after Init) or on one, which follow the entity or a position its owner
// points at. A finished emitter is released by the next step, which then calls the finished callback once.
#include "Common/Callback.h"
#include "Maths/cVector.h"
#include "audio/AudioHelper.h"
#include "audio/StreamEmitter.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"

struct PluginSeedAudio : HybridPluginSeed {
    Ptr32<const char> mCategory;  // "CatName"
    Ptr32<const char> mEvent;     // "EventName"
};
static_assert(sizeof(PluginSeedAudio) == 24);

class PluginAudio : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_AUDIO;
    static constexpr u32 kMaxEmitters = 5;

    void Init(HybridPluginSeed* seed) override;
    void DeInit() override { Stop(); }
    // 0 "CatName", 1 "EventName": the value is the text; a playing sound restarts with it.
    void Tweak(u32 attribute, const void* value) override;
    void SimUpdate(const cTime& time) override;
    void HybridTurnedOff() override { Stop(); }
    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    // Multi-instance: the first free slot, slot 0 (restarted) when all five play; else slot 0.
    void Play();
    // Streams the event on slot 0 and calls back once when it ends, or at once when no stream starts. A
    // stream still playing there is only re-placed.
    void PlayStreamed(AudioPriority::EAudioPriority priority, const Callback0<void>& finished);
    // Releases the emitters without calling back.
    void Stop();
    bool IsPlaying() const;

    u32 mCategory = 0;
    u32 mEvent = 0;
    audio::IEmitter* mpEmitter[kMaxEmitters] = {};
    audio::StreamEmitter* mpStream = nullptr;  // the ambience manager's
    const cVector* mpPosition = nullptr;  // null: the entity's position
    bool mMultiInstance = false;
    Callback0<void> mFinishedCallback;

    static inline u32 mBaseID = kHybridNoTypeIndex;

private:
    u32 SlotCount() const { return mMultiInstance ? kMaxEmitters : 1u; }
    cVector Where() const;
    void Place(audio::IEmitter* emitter) const;
    void UpdateSlot(u32 slot);
};

extern constinit HybridPluginInfo gPluginAudioInfo;
