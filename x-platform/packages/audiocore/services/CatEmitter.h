#pragma once
// The emitter of the sound runtime's categories: attached to a category resource, it plays that
// category's events through the runtime's player at the gain of the mixer fader the mixer picks for the
// category and event, and follows the fader's value, its position and its distances every frame.
// Instances come from a pool of 128 bound by the audio services. Main thread only.
#include "platform/types.h"
#include "services/AudioObjects.h"
#include "services/PagedBlockAllocator.h"

namespace audio {

class AudioServicesHandler;
class CatResource;

struct MinMaxDistances {
    bool mDirty = false;
    f32 mMinDistance = 0.0f;
    f32 mMaxDistance = 0.0f;
    f32 mMaxDistanceGain = 0.0f;
};

class CatEmitter : public Emitter, public FixedAllocation<CatEmitter, 128> {
public:
    static constexpr u32 kTypeId = TypeCode("CATE");
    static constexpr u32 kPoolSize = 128;

    explicit CatEmitter(bool streamed) : mStreamed(streamed) {}
    ~CatEmitter() override;
    CatEmitter(const CatEmitter&) = delete;
    CatEmitter& operator=(const CatEmitter&) = delete;

    // The services whose resource and mixer lists and mixer control the emitters use (null: none).
    static void SetServices(AudioServicesHandler* services);
    static u32 InUse() { return GetAllocator().InUse(); }
    // Told of every event asked of a category or sound-effect emitter, and whether it started: the game
    // counts its sound requests through it. Null (the default): nobody is told.
    using PlayHook = void (*)(const CatEmitter& emitter, u32 event, bool started);
    static void SetPlayHook(PlayHook hook) { smPlayHook = hook; }

    void Update(u32 ms) override;
    void SetVolume(u32 volume) override;
    void SetPitch(u32 pitch) override;
    bool PlayEvent(u32 event) override;
    void Stop() override;
    void Pause() override;
    void UnPause() override;
    bool IsPlaying() override { return mTbHandle != 0; }
    u32 GetTypeId() const override { return kTypeId; }
    // The runtime's play time of the event (a stream's from its first decoded block).
    u32 GetStreamCurrentTime() override;
    // Detaches a different resource first; only a category resource is bound.
    void AttachResource(s32 id) override;
    // Stops the event and lets the resource go.
    void DetachResource() override;
    // Sends the distances when they were marked dirty.
    void SetMinMaxDistances();

    CatResource* Resource() const { return mpResource; }
    u32 Handle() const { return mTbHandle; }
    f32 LastMixPos() const { return mLastMixPos; }
    bool IsStreamed() const { return mStreamed; }
    void SetStreamed(bool streamed) { mStreamed = streamed; }
    MinMaxDistances& Distances() { return mMinMaxDist; }

protected:
    CatResource* mpResource = nullptr;
    u32 mTbHandle = 0;
    f32 mLastMixPos = -1.0f;
    bool mStreamed = false;
    MinMaxDistances mMinMaxDist;

    static AudioServicesHandler* smpServices;
    // The mixer criteria: the category's tag, then the event's hash.
    static u32 smCategoryCriterion;
    static u32 smEventCriterion;

    static void TellPlayed(const CatEmitter& emitter, u32 event, bool started) {
        if (smPlayHook != nullptr) smPlayHook(emitter, event, started);
    }

private:
    bool StartEvent(u32 event);
    IMixerBus* FindBus(s32 tag) const;

    static PlayHook smPlayHook;
};

// A category emitter that plays nothing while sound effects are switched off program-wide.
class SFXEmitter final : public CatEmitter {
public:
    using CatEmitter::CatEmitter;
    bool PlayEvent(u32 event) override;

    static bool mDisabled;
};

static_assert(sizeof(SFXEmitter) == sizeof(CatEmitter), "the sound-effect emitter shares its base's pool");

}  // namespace audio
