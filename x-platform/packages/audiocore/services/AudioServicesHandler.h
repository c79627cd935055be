#pragma once
// The core below the audio root: starts the sound library as the console's sound setting asks and holds
// the library's heap for as long as it runs, starts the music engine, and keeps the lists of live
// resources, emitters and mixer buses that it updates every frame. The sound-bank runtime joins it later.
#include "Allocator/IAllocator.h"
#include "platform/types.h"
#include "services/AudioObjects.h"

namespace audio {

class IDebug {
public:
    virtual ~IDebug() = default;
};

class AudioServicesHandler {
public:
    static constexpr u32 kSndHeapSize = 0x25800;  // 153,600 bytes
    static constexpr s32 kSndVersion = 0x90D01;

    AudioServicesHandler() = default;
    AudioServicesHandler(const AudioServicesHandler&) = delete;
    AudioServicesHandler& operator=(const AudioServicesHandler&) = delete;
    ~AudioServicesHandler();

    // False for a null allocator or when the sound library does not start; the music engine starts
    // after it.
    bool Init(Zeph::Allocator::IAllocator* allocator, IDebug* debug, const char* path);
    void DeInit();
    bool IsInited() const { return mpSndHeap != nullptr; }
    // Once a frame: every mixer bus, then every emitter, in list order.
    void OnUpdate(u32 ms);
    // The sound runtime's side of the audio root's bank-loading gate. The runtime's bank control is not
    // attached here yet: nothing is reported pending and the gate calls change nothing.
    bool Pending() const { return false; }
    void AllowBankLoading() {}
    void StopBankLoading() {}

    ResourceList& Resources() { return mResources; }
    EmitterList& Emitters() { return mEmitters; }
    MixerBusList& MixerBuses() { return mMixerBuses; }
    // Fader look-ups: the override when set, else the mixer object (null until one is attached).
    IMixerControl* GetMixerControl() const { return mpMixerControlOverride != nullptr ? mpMixerControlOverride : mpMixerObj; }
    void SetMixerObject(IMixerControl* mixer) { mpMixerObj = mixer; }
    void SetMixerControlOverride(IMixerControl* control) { mpMixerControlOverride = control; }

    static IDebug* mpDebug;

private:
    bool InitSnd();
    void DeInitSnd();
    bool InitPath();
    void DeInitPath();
    void InitServices();
    void DeInitServices();

    void* mpSndHeap = nullptr;
    char* mpPath = nullptr;
    u32 mPathSize = 0;
    Zeph::Allocator::IAllocator* mpAlloc = nullptr;
    bool mPathStarted = false;
    ResourceList mResources;
    EmitterList mEmitters;
    MixerBusList mMixerBuses;
    IMixerControl* mpMixerObj = nullptr;
    IMixerControl* mpMixerControlOverride = nullptr;
};

}  // namespace audio
