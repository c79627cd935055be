#pragma once
// The core below the audio root: starts the sound library as the console's sound setting asks and
// holds the library's heap for as long as it runs. The sound-bank runtime, the music engine and the
// services' own lists join it later; Init starts the sound library alone so far.
#include "Allocator/IAllocator.h"
#include "platform/types.h"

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

    // False for a null allocator or when the sound library does not start.
    bool Init(Zeph::Allocator::IAllocator* allocator, IDebug* debug, const char* path);
    void DeInit();
    bool IsInited() const { return mpSndHeap != nullptr; }

    static IDebug* mpDebug;

private:
    bool InitSnd();
    void DeInitSnd();

    void* mpSndHeap = nullptr;
    char* mpPath = nullptr;
    u32 mPathSize = 0;
    Zeph::Allocator::IAllocator* mpAlloc = nullptr;
};

}  // namespace audio
