// Streamed-channel requests of any shape: the bytes are queued on a runtime stream of the harness's
// own (exactly their length, so no walk leaves them) and read by a streamed channel tapping it, which
// the service pumps while the voices' chains are pulled as the mixer pulls them. The bytes lie at the
// end of a block whose start is poisoned, so any access outside them is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Common/PlatformTrace.h"
#include "file/stream.h"
#include "mix/mixi.h"
#include "platform/ai.h"
#include "platform/console_memory.h"
#include "platform/fast_forward.h"
#include "platform/sanitizer.h"
#include "snd/sndpktplay.h"
#include "snd/sndstream.h"
#include "snd/sndvoice.h"

namespace {

constexpr u32 kBlock = 1 << 18;
constexpr s32 kHeap = 0x25800;
constexpr s32 kRing = 64 * 1024;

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

void Pull(s32 stream) {
    const s32 handle = SNDSTRMI_voice(stream);
    const s32 master = handle >= 0 ? SNDVOICEI_get(handle) : -1;
    if (master < 0) return;
    std::vector<f32> in(512), out(512);
    for (s32 c = 0; c < SNDSTRMI_format(stream).channels; ++c) {
        const s32 voice = c == 0 ? master : sndgs.voices[master].chan[c];
        SNDMIXVOICE* v = MIXI_voice(voice - SNDI_dspvoices());
        if (v != nullptr && v->state == 2) v->chain->process(v->chain, 96, in.data(), out.data(), 0);
    }
    SNDPKTPLAYI_flushcallbackdata();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = Start();
    static u8* block = static_cast<u8*>(OSAllocFromMEM1ArenaLo(kBlock, 32));
    static u8* ring = static_cast<u8*>(OSAllocFromMEM1ArenaLo(STREAM_overhead(4, 1, 1) + kRing, 32));
    static u8* channel = static_cast<u8*>(OSAllocFromMEM1ArenaLo(static_cast<u32>(SNDSTRM_overheadtap(2, 8)), 32));
    if (!started) std::abort();
    if (size < 8 || size > kBlock) return 0;
    Morwel::SetPlatformTraceSink(&Quiet, nullptr);
    u8* bytes = block + kBlock - size;
    Platform::PoisonMemory(block, kBlock - size);
    Platform::UnpoisonMemory(bytes, size);
    std::memcpy(bytes, data, size);

    const s32 runtime = STREAM_create(4, 1, 1, ring, STREAM_overhead(4, 1, 1) + kRing);
    if (runtime == 0) std::abort();
    SNDPLAYOPTS opts{};
    SNDplaysetdef(&opts);
    const s32 stream = SNDSTRM_createtap(runtime, &opts, 2, 8, channel, SNDSTRM_overheadtap(2, 8));
    if (stream < 0) std::abort();
    const s32 end = 'S' | 'C' << 8 | 'E' << 16 | 'l' << 24;
    const s32 request = STREAM_queuemem(runtime, bytes, static_cast<int>(size), end);
    if (request != 0) SNDSTRM_queuerequestid(stream, 0, request);
    for (int tick = 0; tick < 24; ++tick) {
        SNDSTRMI_service();
        SNDSYS_entercritical();
        Pull(stream);
        SNDSYS_leavecritical();
        s32 status[3];
        SNDSTRM_status(stream, status);
        s32 out[4];
        SNDSTRM_requeststatus(status[1], out);
    }
    SNDSTRM_destroy(stream);
    STREAM_destroy(runtime);
    Platform::UnpoisonMemory(block, kBlock);
    return 0;
}
