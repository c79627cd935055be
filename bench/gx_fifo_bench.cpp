// Encoding speed of the GX command stream: one frame of calls (2,000 display-list draws, each with its
// matrix loads and a little state, and 200 immediate quads) written into a FIFO in console memory,
// against memcpy of the same bytes. The GPU reads nothing here; only the processor's side is measured.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_times.h"
#include "platform/gx.h"
#include "platform/console_memory.h"

namespace {

constexpr u32 kFifoBytes = 1u << 20;
constexpr u32 kDraws = 2000;
constexpr u32 kQuads = 200;

struct Fixture {
    u8* fifoMemory = static_cast<u8*>(OSAllocFromMEM1ArenaLo(kFifoBytes, 32));
    u8* list = static_cast<u8*>(OSAllocFromMEM1ArenaLo(4096, 32));
    GXFifoObj fifo{};
    std::vector<u8> source;
    std::vector<u8> destination;
    u32 frameBytes = 0;
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

void EncodeFrame(Fixture& f) {
    GXInitFifoPtrs(&f.fifo, f.fifoMemory, f.fifoMemory);
    GXSetCurrentMtx(GX_PNMTX0);
    for (u32 i = 0; i < kDraws; ++i) {
        const u16 slot = static_cast<u16>(8 + (i & 255) * 2);
        GXLoadPosMtxIndx(slot, GX_PNMTX0);
        GXLoadNrmMtxIndx3x3(slot, GX_PNMTX0);
        if ((i & 7) == 0) {
            GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
            GXSetZMode(TRUE, GX_LEQUAL, (i & 8) != 0);
            GXSetTevColor(GX_TEVREG0, GXColor{static_cast<u8>(i), 0x80, 0x80, 0xFF});
        }
        GXCallDisplayList(f.list + (i & 3) * 1024, 1024);
    }
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    for (u32 q = 0; q < kQuads; ++q) {
        const f32 x = static_cast<f32>(q % 20) * 32.0f;
        const f32 y = static_cast<f32>(q / 20) * 32.0f;
        GXBegin(GX_QUADS, 7, 4);
        GXPosition3f32(x, y, 1.0f);
        GXColor1u32(0x808080FFu);
        GXTexCoord2f32(0.0f, 0.0f);
        GXPosition3f32(x, y + 32.0f, 1.0f);
        GXColor1u32(0x808080FFu);
        GXTexCoord2f32(0.0f, 1.0f);
        GXPosition3f32(x + 32.0f, y + 32.0f, 1.0f);
        GXColor1u32(0x808080FFu);
        GXTexCoord2f32(1.0f, 1.0f);
        GXPosition3f32(x + 32.0f, y, 1.0f);
        GXColor1u32(0x808080FFu);
        GXTexCoord2f32(1.0f, 0.0f);
        GXEnd();
    }
}

void Prepare(Fixture& f) {
    if (f.frameBytes != 0) return;
    GXInitFifoBase(&f.fifo, f.fifoMemory, kFifoBytes);
    GXSetCPUFifo(&f.fifo);
    EncodeFrame(f);
    f.frameBytes = static_cast<u32>(f.fifo.writePtr - f.fifo.base);
    f.source.assign(f.fifo.base, f.fifo.writePtr);
    f.destination.resize(f.frameBytes);
}

void BM_GxEncodeFrame(benchmark::State& state) {
    Fixture& f = TheFixture();
    Prepare(f);
    for (auto _ : state) {
        EncodeFrame(f);
        benchmark::DoNotOptimize(f.fifo.writePtr);
        benchmark::ClobberMemory();
    }
    if (static_cast<u32>(f.fifo.writePtr - f.fifo.base) != f.frameBytes || std::memcmp(f.fifo.base, f.source.data(), f.frameBytes) != 0) {
        state.SkipWithError("encoded frame differs");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<s64>(f.frameBytes));
}

void BM_MemcpyFrame(benchmark::State& state) {
    Fixture& f = TheFixture();
    Prepare(f);
    for (auto _ : state) {
        std::memcpy(f.destination.data(), f.source.data(), f.frameBytes);
        benchmark::DoNotOptimize(f.destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<s64>(f.frameBytes));
}

BENCHMARK(BM_GxEncodeFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    const std::map<std::string, double> times = Bench::RunAndCollectTimes(&argc, argv);
    const auto ours = times.find("BM_GxEncodeFrame");
    const auto copy = times.find("BM_MemcpyFrame");
    if (ours != times.end() && copy != times.end() && ours->second > 0) {
        std::printf("one frame: %u calls' worth, %u bytes; encode %.1f us, memcpy %.1f us, ratio %.2f (memcpy time / encode time)\n",
                    kDraws * 3 + kQuads * 13, TheFixture().frameBytes, ours->second, copy->second, copy->second / ours->second);
    }
    return 0;
}
