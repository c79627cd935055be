// Sound banks of any shape: added as a bank, every patch's information read and every patch played at
// two keys and velocities on the library, which then mixes a few frames on the host DSP before the
// bank is removed. The bank lies at the end of a block whose start is poisoned, so any access outside
// its bytes is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "platform/ai.h"
#include "platform/console_memory.h"
#include "platform/fast_forward.h"
#include "platform/sanitizer.h"
#include "snd/sndbank.h"
#include "snd/sndvoice.h"

namespace {

constexpr u32 kBlock = 1 << 20;
constexpr s32 kHeap = 0x25800;

void Quiet(void*, const char*) {}

bool Start() {
    static Platform::SteppedClock clock{Platform::kFastForwardStart};
    Platform::SetTimeSource(&clock);
    SNDSYS_linkmaincpumixer();
    Snd::System::SetVoices(0, 8);
    Snd::System::SetVoices(2, 48);
    Snd::Memory::SetHeap(0, OSAllocFromMEM2ArenaLo(kHeap, 32), kHeap);
    Snd::System::SetOutputMode(Snd::OUTPUTMODE_STEREO);
    return Snd::System::Init(0x90D01) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = Start();
    static u8* block = static_cast<u8*>(OSAllocFromMEM1ArenaLo(kBlock, 32));
    if (!started) std::abort();
    if (size > kBlock) return 0;
    Morwel::SetPlatformTraceSink(&Quiet, nullptr);
    u8* bank = block + kBlock - size;
    Platform::PoisonMemory(block, kBlock - size);
    Platform::UnpoisonMemory(bank, size);
    std::memcpy(bank, data, size);
    // A bank in memory is as long as its size words say (the file loader reads exactly that much);
    // bytes that claim more than they are stand for no bank a caller could hold.
    if (size < 20) return 0;
    const auto be32 = [bank](std::size_t at) {
        return std::uint64_t{bank[at]} << 24 | std::uint64_t{bank[at + 1]} << 16 | std::uint64_t{bank[at + 2]} << 8 | bank[at + 3];
    };
    if (be32(8) + be32(12) > size) return 0;

    SNDSYS_entercritical();
    s32 index = -1;
    SNDbankadd(&index, bank);
    if (index >= 0) {
        SNDBANKVIEW view{};
        const s32 patches = SNDI_bankview(bank, &view) ? static_cast<s32>(view.slots) : 0;
        for (s32 p = 0; p < patches && p < 64; ++p) {
            SNDSAMPLEFORMAT fmt;
            SNDSAMPLEATTR attr;
            SNDSAMPLEDESC desc;
            SNDBANK_patchinfo(index, p, &fmt, &attr, &desc);
            for (s32 k = 0; k < 2; ++k) {
                SNDPLAYOPTS opts;
                SNDplaysetdef(&opts);
                opts.keynum = static_cast<s8>(k == 0 ? 60 : 100);
                opts.velocity = static_cast<s8>(k == 0 ? 127 : 20);
                SNDBANK_play(index, p, &opts);
            }
        }
    }
    SNDSYS_leavecritical();
    Platform::AudioPump(4);
    SNDSYS_entercritical();
    if (index >= 0) SNDbankremove(index);
    for (s32 v = 0; v < sndgs.totalvoices; ++v) {
        if (sndgs.voices[v].state != 0) std::abort();  // a voice outlived its bank
    }
    SNDSYS_leavecritical();
    Platform::AudioPump(3);
    return 0;
}
