// Movies of any shape through the movie player, its decoder and the VP6 kit: the bytes are played
// from memory (exactly their length), the first picture and then pictures at goals the input's last
// bytes choose are fetched and given back, and the player is destroyed. The bytes lie at the end of a
// console block whose start is poisoned, so any access outside them is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Allocator/IAllocator.h"
#include "Common/PlatformTrace.h"
#include "av/AVPlayer.h"
#include "av/VidraSystem.h"
#include "platform/console_memory.h"
#include "platform/fast_forward.h"
#include "platform/os_heap.h"
#include "platform/sanitizer.h"
#include "shape/TarnShape.h"
#include "system/abort.h"

namespace {

constexpr u32 kBlock = 1 << 18;
constexpr u32 kHeapBytes = 8u << 20;

OSHeapHandle gHeap = -1;

void* Alloc(u32 size) { return OSAllocFromHeap(gHeap, size); }
void Free(void* block) {
    if (block != nullptr) OSFreeToHeap(gHeap, block);
}
void* HostAlloc(const char*, int size, int, int, int) { return Alloc(static_cast<u32>(size)); }

class GraphAllocator final : public Zeph::Allocator::IAllocator {
public:
    void* Alloc(u32 size, const Zeph::TagValuePair&) override { return ::Alloc(size); }
    void Free(void* block, u32) override { ::Free(block); }
    s32 AddRef() override { return 1; }
    s32 Release() override { return 1; }
};

void Quiet(void*, const char*) {}
void QuietAbort(const char*, ...) {}

bool Start() {
    static Platform::SteppedClock clock{Platform::kFastForwardStart};
    static GraphAllocator graph;
    Platform::SetTimeSource(&clock);
    auto* start = static_cast<u8*>(OSAllocFromMEM2ArenaLo(kHeapBytes, 32));
    gHeap = OSCreateHeap(OSInitAlloc(start, start + kHeapBytes, 1), start + kHeapBytes);
    Vidra::vidra_sys.AllocMemFunc = HostAlloc;
    Vidra::vidra_sys.FreeMemFunc = Free;
    TarnShape::GraphObject::SetAllocator(&graph);
    abort_handler_fn = QuietAbort;
    return gHeap >= 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = Start();
    static u8* block = static_cast<u8*>(OSAllocFromMEM1ArenaLo(kBlock, 32));
    if (!started) std::abort();
    if (size < 4 || size > kBlock) return 0;
    Morwel::SetPlatformTraceSink(&Quiet, nullptr);
    u8* bytes = block + kBlock - size;
    Platform::PoisonMemory(block, kBlock - size);
    Platform::UnpoisonMemory(bytes, size);
    std::memcpy(bytes, data, size);
    const u8 goals[3] = {data[size - 1], data[size - 2], data[size - 3]};
    {
        Vidra::AV_PLAYER player(bytes, static_cast<u32>(size), 64 * 1024, nullptr, 0, 0, Vidra::AV_PLAYER::FROM_MEM,
                                Vidra::AV_PLAYER::SOUND_OFF);
        Vidra::FRAME* frame = player.GetFirstFrame(1, 0);
        for (int i = 0; i < 6 && frame != nullptr; ++i) {
            player.m_pdecoder->m_codec->ReleaseFrame(frame);
            frame = player.GetFrame(static_cast<f32>(goals[i % 3] % 40));
        }
        if (frame != nullptr && player.m_pdecoder->m_codec != nullptr) player.m_pdecoder->m_codec->ReleaseFrame(frame);
    }
    Platform::UnpoisonMemory(block, kBlock);
    return 0;
}
