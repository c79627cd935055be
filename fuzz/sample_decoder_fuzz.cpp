// Coded sample data of any shape through the XA and MT block decoders: the first bytes choose the
// decoder, its codec version and reset flag, the frames fed and the pull sizes; the rest is the block,
// copied to a heap block of exactly its size so that any read past it is caught. Each block is fed
// twice (the second after the first has run dry) and pulled until it gives nothing more.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "codec/mtdec.h"
#include "codec/xadec.h"

namespace {

void* HostNew(u32 size) { return std::malloc(size); }
void HostDelete(void* p) { std::free(p); }

template <typename Decoder>
void Drain(Decoder& decoder, const u8* block, s32 size, s32 frames, s32 pull) {
    std::vector<f32> out(static_cast<std::size_t>(pull));
    for (int feed = 0; feed < 2; ++feed) {
        if (decoder.Feed(block, size, frames) != 0) std::abort();  // the last feed ran dry
        for (;;) {
            f32* p = out.data();
            const s32 got = decoder.Decode(&p, pull);
            if (got < 0 || got > pull || p != out.data() + got) std::abort();
            if (got == 0) break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5 || size > 0x10000) return 0;
    Snd::CODASetNew(HostNew);
    Snd::CODASetDelete(HostDelete);
    const u8 choice = data[0];
    const s32 frames = (data[1] << 8) | data[2];
    const s32 pull = 1 + ((data[3] << 8 | data[4]) % 2048);
    const std::size_t length = size - 5;
    std::unique_ptr<u8, decltype(&std::free)> block(static_cast<u8*>(std::malloc(length == 0 ? 1 : length)), &std::free);
    std::memcpy(block.get(), data + 5, length);
    if ((choice & 1) == 0) {
        std::unique_ptr<Snd::CZephXABLKDecf> xa(new Snd::CZephXABLKDecf);
        xa->SetState({static_cast<f32>(choice), -static_cast<f32>(choice)});
        Drain(*xa, block.get(), static_cast<s32>(length), frames, pull);
    } else {
        std::unique_ptr<Snd::CMTBLKDecf> mt(new Snd::CMTBLKDecf);
        mt->SetCodecVersion((choice >> 1) & 1);
        mt->SetState({0, 0, (choice >> 2) & 1});
        Drain(*mt, block.get(), static_cast<s32>(length), frames, pull);
    }
    return 0;
}
