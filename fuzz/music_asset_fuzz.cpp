// Music assets of any shape through the music handler: loaded as the asset handler loads them (most are
// refused), given a channel, registered with the engine once music loading starts (every file exists
// on odd first bytes, none on even ones), every named event played, the services' update run over a few
// simulated seconds, then unloaded. The asset lies at the end of a block whose start is poisoned, so any
// access outside its bytes is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "platform/console_memory.h"
#include "platform/sanitizer.h"
#include "Rill/RillAssetManager.h"
#include "music_fuzz_backend.h"
#include "services/AudioServicesHandler.h"
#include "services/MusicHandler.h"
#include "MusicResourceHandler.h"
#include "snd/sndi.h"

namespace {

using namespace MusicFuzz;

constexpr u32 kBlock = 1 << 18;

void Quiet(void*, const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static HostAllocator allocator;
    static u8* block = static_cast<u8*>(OSAllocFromMEM1ArenaLo(kBlock, 32));
    static bool once = (SNDI_mutexalloc(), true);
    // The music resources and emitters come from paged pools that the audio services' start-up binds;
    // without it every asset would be refused before it is read.
    static bool bound = (audio::PathResource::SetClassAllocator(&allocator), audio::PathEmitter::SetClassAllocator(&allocator), true);
    (void)once;
    (void)bound;
    if (size > kBlock) return 0;
    Morwel::SetPlatformTraceSink(&Quiet, nullptr);
    u8* asset = block + kBlock - size;
    Platform::PoisonMemory(block, kBlock - size);
    Platform::UnpoisonMemory(asset, size);
    std::memcpy(asset, data, size);

    Path::ResetForTests();
    PATH_setallocator(&allocator, Zeph::TagValuePair{});
    Path::IPathToTarn::tarnimp = new Glue();
    Path::IPathToSnd::sndimp = new Factory();
    gNow = 0;
    gFilesExist = size > 0 && (data[0] & 1) != 0 ? 1 : 0;

    audio::AudioServicesHandler services;
    audio::PathEmitter::SetServices(&services);
    audio::MusicHandler music;
    music.Init(&services);
    Morwel::audio::MusicResourceHandler handler;
    handler.SetMusicHandler(&music);
    cRillFileIdentifier id;
    id.mpFileName = "Revolution\\Music\\fuzz.mvk";
    handler.Init(asset, static_cast<u32>(size), &id);
    music.StartBankLoading();
    if (const audio::PathResource* resource = music.CurrentResource()) {
        const audio::PathProjectInfo* info = resource->ProjectInfo();
        for (u32 e = 0; info != nullptr && e < info->NumEvents() && e < 64; ++e) music.PlayEvent(0, info->EventHash(e));
    }
    for (int step = 0; step < 300; ++step) {
        gNow += 10;
        PATHI_servicetimer();
        if (step % 5 == 4) PATHI_servicetask();
        if (step % 3 == 0) {
            music.Pending();
            services.OnUpdate(gNow);
        }
    }
    handler.DeInit(asset, 0, &id);
    audio::PathEmitter::SetServices(nullptr);
    Path::ResetForTests();
    return 0;
}
