#include "services/AudioServicesHandler.h"

#include <cstring>

#include "Allocator/TagValuePair.h"
#include "path/PATH.h"
#include "path/PathTrackSnd.h"
#include "platform/sc.h"
#include "services/MusicHandler.h"
#include "snd/sndi.h"

namespace audio {

IDebug* AudioServicesHandler::mpDebug = nullptr;

AudioServicesHandler::~AudioServicesHandler() { DeInit(); }

bool AudioServicesHandler::Init(Zeph::Allocator::IAllocator* allocator, IDebug* debug, const char* path) {
    if (allocator == nullptr) return false;
    mpAlloc = allocator;
    mpDebug = debug;
    const char* text = path != nullptr ? path : "";
    mPathSize = static_cast<u32>(std::strlen(text) + 1);
    const Zeph::TagValuePair pathName(Zeph::kTagAllocationName, "Audio::AudioServicesHandler::Init::DataPathString");
    mpPath = static_cast<char*>(mpAlloc->Alloc(mPathSize, pathName));
    if (mpPath != nullptr) std::memcpy(mpPath, text, mPathSize);
    if (!InitSnd() || !InitPath()) return false;
    InitServices();
    return true;
}

bool AudioServicesHandler::InitPath() {
    SNDSYS_entercritical();
    const Zeph::TagValuePair name(Zeph::kTagAllocationName, "Audio::AudioServicesHandler::InitPath::PathEngine");
    PATH_setallocator(mpAlloc, name);
    PATH_vectortotarn6async();
    PATH_vectortosnd();
    PATH_setdebugchannels(1, 256);
    PATH_setdebugchannels(1, 1024);
    PATHI_init();
    SNDSYS_leavecritical();
    mPathStarted = true;
    return true;
}

void AudioServicesHandler::DeInitPath() {
    if (!mPathStarted) return;
    SNDSYS_entercritical();
    PATH_stop(0x0FFFFFFF);
    PATH_destroy(0x0FFFFFFF);
    PATH_shutdown();
    SNDSYS_leavecritical();
    mPathStarted = false;
}

void AudioServicesHandler::InitServices() { PathEmitter::SetServices(this); }

void AudioServicesHandler::DeInitServices() {
    Resource* resource = mResources.First();
    mResources.Clear();
    while (resource != nullptr) {
        Resource* next = resource->mpNext;
        resource->mpNext = nullptr;
        resource->DecRef();
        resource = next;
    }
    PathEmitter::SetServices(nullptr);
}

void AudioServicesHandler::OnUpdate(u32 ms) {
    for (IMixerBus* bus = mMixerBuses.First(); bus != nullptr; bus = bus->mpNext) bus->Update(ms);
    for (Emitter* emitter = mEmitters.First(); emitter != nullptr; emitter = emitter->mpNext) emitter->Update(ms);
}

bool AudioServicesHandler::InitSnd() {
    SNDSYS_linkzephlayer3();
    Snd::System::VectorToTarn6();
    Snd::System::SetMaxBanks(32);
    Snd::System::SetMaxStreams(16);
    Snd::System::SetStealEqualPriorityVoices(false);
    // The console's sound setting: mono, stereo, or surround (which the library takes as 4.0 and
    // refuses, so it ends in stereo).
    const u8 setting = SCGetSoundMode();
    const s32 mode = setting <= 2 ? static_cast<s32>(setting) : static_cast<s32>(Snd::OUTPUTMODE_STEREO);
    bool set = false;
    bool supported = false;
    if (Snd::System::CapOutputMode(mode, &supported) >= 0 && supported) set = Snd::System::SetOutputMode(mode) >= 0;
    if (!set) Snd::System::SetOutputMode(Snd::OUTPUTMODE_STEREO);
    SNDSYS_linkmaincpumixer();
    Snd::System::SetVoices(0, 8);
    Snd::System::SetVoices(2, 48);
    const Zeph::TagValuePair heapName(Zeph::kTagAllocationName, "Audio::AudioServicesHandler::InitSnd::SndHeap");
    mpSndHeap = mpAlloc->Alloc(kSndHeapSize, heapName);
    if (mpSndHeap == nullptr) return false;
    std::memset(mpSndHeap, 0, kSndHeapSize);
    Snd::Memory::SetHeap(0, mpSndHeap, static_cast<s32>(kSndHeapSize));
    if (Snd::System::Init(kSndVersion) < 0) {
        mpAlloc->Free(mpSndHeap, kSndHeapSize);
        mpSndHeap = nullptr;
        return false;
    }
    return true;
}

void AudioServicesHandler::DeInitSnd() { Snd::System::Restore(); }

void AudioServicesHandler::DeInit() {
    if (mpAlloc == nullptr) return;
    DeInitServices();
    DeInitPath();
    if (mpSndHeap != nullptr) {
        DeInitSnd();
        mpAlloc->Free(mpSndHeap, kSndHeapSize);
        mpSndHeap = nullptr;
    }
    if (mpPath != nullptr) {
        mpAlloc->Free(mpPath, mPathSize);
        mpPath = nullptr;
    }
    mpAlloc = nullptr;
}

}  // namespace audio
