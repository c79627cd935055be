// Mixer data of any shape through the mixer handler: loaded (most is refused), then every fader the
// data announced faded, held, soloed and released, every snapshot and criteria walk of its own names run
// over a few simulated seconds, and unloaded. The data lies at the end of a block whose start is poisoned,
// so any read outside its bytes is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/console_memory.h"
#include "platform/sanitizer.h"
#include "services/AudioServicesHandler.h"
#include "services/Mixer.h"

namespace {

constexpr u32 kBlock = 1 << 18;

u32 Be32(const std::uint8_t* p) { return static_cast<u32>(p[0]) << 24 | static_cast<u32>(p[1]) << 16 | static_cast<u32>(p[2]) << 8 | p[3]; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static u8* block = static_cast<u8*>(OSAllocFromMEM1ArenaLo(kBlock, 32));
    if (size > kBlock) return 0;
    u8* bytes = block + kBlock - size;
    Platform::PoisonMemory(block, kBlock - size);
    Platform::UnpoisonMemory(bytes, size);
    std::memcpy(bytes, data, size);

    audio::AudioServicesHandler services;
    Morwel::audio::Mixer mixer;
    services.SetMixerObject(&mixer);
    audio::MixerHandler handler;
    handler.Init(&services);
    if (handler.Load(bytes, static_cast<u32>(size))) {
        // Every word of the input as a name: faders, snapshots and criteria that exist among them.
        std::vector<s32> names;
        for (std::size_t at = 0; at + 4 <= size && names.size() < 64; at += 4) names.push_back(static_cast<s32>(Be32(data + at)));
        u32 now = 0;
        for (s32 name : names) {
            handler.SetFader(name, 0.5f, 100);
            handler.HoldFader(name, 0.25f, 50);
            handler.SoloFader(name);
            handler.HoldReleaseSnapshot(name, 10, 20, 30);
            handler.SetSnapshot(static_cast<u32>(name), 0);
            const audio::MixerCriterion criteria[2] = {{static_cast<u32>(name), name}, {static_cast<u32>(name), 1}};
            mixer.FindFader(criteria, 2);
            (void)mixer.Hash2String(name);
            now += 40;
            handler.OnUpdate(now);
            services.OnUpdate(now);
            handler.ReleaseFader(name, 10);
            if (audio::MixerImpl* fader = handler.GetFader(name)) (void)fader->GetValue();
        }
    }
    handler.Unload();
    handler.Deinit();
    services.SetMixerObject(nullptr);
    Platform::UnpoisonMemory(block, kBlock);
    return 0;
}
