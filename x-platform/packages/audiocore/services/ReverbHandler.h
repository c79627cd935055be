#pragma once
// The console's global reverb, switched between reverb settings that arrive as data ("FX" assets): each
// setting is kept as a reverb resource under its asset's tag, and at most one of them drives a software
// reverb through the sound library's global effects processor at the level the game sets. A setting
// selected before its asset arrives starts once it does. Main thread only.
#include "platform/types.h"
#include "services/AudioObjects.h"
#include "services/PagedBlockAllocator.h"

namespace Snd {
class GlobalFxProcessor;
}

namespace audio {

class AudioServicesHandler;

// One reverb setting's data (the effects processor's effect description, passed on unread) and the
// processor running it, if any. From a pool of 8 bound by the reverb handler.
class ReverbResource final : public Resource, public FixedAllocation<ReverbResource, 8> {
public:
    static constexpr u32 kTypeId = TypeCode("REVR");
    static constexpr u32 kPoolSize = 8;

    explicit ReverbResource(s32 tag) : Resource(tag) {}
    ~ReverbResource() override { TurnOff(); }
    u32 GetTypeId() const override { return kTypeId; }
    bool IsValid() const override { return mpData != nullptr; }
    void DeleteMe() override;
    // Releases its processor.
    void TurnOff();
    // A processor for the data at the resource's level; nothing when it cannot be made or refuses the data.
    void TurnOn();

    const void* mpData = nullptr;
    u32 mDataSize = 0;
    Snd::GlobalFxProcessor* mpSWReverb = nullptr;
    f32 mLevel = 0.0f;
};

class ReverbHandler {
public:
    ReverbHandler() = default;
    // Releases nothing: the reverb in use may have gone with its services (DeInit releases it while they run).
    ~ReverbHandler() = default;
    ReverbHandler(const ReverbHandler&) = delete;
    ReverbHandler& operator=(const ReverbHandler&) = delete;

    // False without services; binds the reverb pool to the services' allocator. A reverb in use that the
    // services no longer list went with their shut-down and is forgotten untouched.
    bool Init(AudioServicesHandler* services);
    bool DeInit();
    // False without services or when the pool has no block.
    bool AddSWReverbResource(const void* data, u32 size, s32 tag);
    // False when no reverb resource has the tag; the one in use stops (its tag stays selected).
    bool RemoveResource(s32 tag);
    // Selects the reverb (starting it when its data is there) and sets its level.
    void UseSWReverb(s32 tag, f32 level);
    // The console's hardware reverb is not used.
    void UseHWReverb(s32, f32) {}
    // With none in use, retries the selected tag first.
    void SetSWLevel(f32 level);
    void Update() {}
    void AttachSW(s32 tag);
    void ReleaseSW();
    void ReleaseHW() {}

    s32 GetCurrentTag() const { return mCurrentSWReverbTagId; }
    const ReverbResource* GetInUse() const { return mpSWReverb; }

private:
    ReverbResource* Find(s32 tag) const;

    AudioServicesHandler* mpAudioServicesHandler = nullptr;
    ReverbResource* mpSWReverb = nullptr;
    s32 mCurrentSWReverbTagId = 0;
};

}  // namespace audio
