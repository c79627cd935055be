// Encoding speed of the GX command stream: one frame of calls (2,000 display-list draws, each with its
// matrix loads and a little state, and 200 immediate quads) written into a FIFO in console memory,
// against memcpy of the same bytes. The GPU reads nothing here; only the processor's side is measured.
// The first frame is decoded back and its commands counted; every later frame must equal it byte for
// byte, and every copy must equal the frame.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_times.h"
#include "platform/console_memory.h"
#include "platform/gx.h"
#include "platform/gx_stream.h"

namespace {

// EncodeFrame rewinds to the start of this memory and the checks take writePtr - base as the
// frame's length, so a whole frame has to fit without wrapping.
constexpr u32 kFifoBytes = 1u << 20;
// Keep this a multiple of 8: Prepare expects kDraws / 8 state changes (2000 / 8 = 250), which
// equals the number of draws with (i & 7) == 0 only when nothing is left over.
constexpr u32 kDraws = 2000;
constexpr u32 kQuads = 200;

struct Fixture {
    u8* fifoMemory = static_cast<u8*>(OSAllocFromMEM1ArenaLo(kFifoBytes, 32));
    // Four lists of 1024 bytes. GX wants display lists aligned to 32 bytes and sized in multiples
    // of 32.
    u8* list = static_cast<u8*>(OSAllocFromMEM1ArenaLo(4096, 32));
    GXFifoObj fifo{};
    std::vector<u8> source;
    std::vector<u8> destination;
    u32 frameBytes = 0;
};

// The fixture is built on the first call, so its two arena allocations happen inside main and not
// during static initialisation.
Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

// Writes through the CPU FIFO that Prepare attached, so Prepare has to run first. The values
// written come from the loop counters and constants alone, which is what lets main compare later
// frames with the first byte for byte.
void EncodeFrame(Fixture& f) {
    // Puts the read and write pointers back at the start. Without this a second frame would follow
    // the first, and writePtr - base would no longer be one frame's length.
    GXInitFifoPtrs(&f.fifo, f.fifoMemory, f.fifoMemory);
    GXSetCurrentMtx(GX_PNMTX0);
    for (u32 i = 0; i < kDraws; ++i) {
        // Even slots from 8 to 518, repeating after 256 draws: i = 255 gives 518 and i = 256 gives
        // 8 again.
        const u16 slot = static_cast<u16>(8 + (i & 255) * 2);
        GXLoadPosMtxIndx(slot, GX_PNMTX0);
        GXLoadNrmMtxIndx3x3(slot, GX_PNMTX0);
        if ((i & 7) == 0) {
            GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
            // Here i is a multiple of 8, so bit 3 flips from one change to the next: off at 0, on
            // at 8, off at 16.
            GXSetZMode(TRUE, GX_LEQUAL, (i & 8) != 0);
            GXSetTevColor(GX_TEVREG0, GXColor{static_cast<u8>(i), 0x80, 0x80, 0xFF});
        }
        // Cycles through the four lists; i = 6 calls the one at offset 2048.
        GXCallDisplayList(f.list + (i & 3) * 1024, 1024);
    }
    // The descriptors must name the same attributes, in the same order, as the vertex calls below,
    // since the stream holds bare values. Clearing first drops whatever was enabled before.
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    for (u32 q = 0; q < kQuads; ++q) {
        // Twenty quads to a row, 32 units apart: q = 45 is column 5 of row 2, so x = 160 and y =
        // 64.
        const f32 x = static_cast<f32>(q % 20) * 32.0f;
        const f32 y = static_cast<f32>(q / 20) * 32.0f;
        // Format 7 must agree with the one Prepare describes to the decoder. The third corner
        // written is the one at (x + 32, y + 32), which Count looks at.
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

struct FrameCounts {
    u32 posLoads = 0, nrmLoads = 0, lists = 0, blends = 0, zModes = 0, tevColors = 0, quads = 0, quadsAtTheirPlace = 0;
};

// The walk's callback; context is the FrameCounts to fill. It returns true on every path, also for
// events it ignores.
bool Count(const Platform::GxEvent& event, void* context) {
    auto& counts = *static_cast<FrameCounts*>(context);
    // The expected totals cover just the commands EncodeFrame writes itself, so anything at
    // another depth is left out.
    if (event.depth != 0) return true;
    if (event.kind == GxEventKind::CallList) ++counts.lists;
    if (event.kind == GxEventKind::Primitive && event.primitive == GX_QUADS && event.vertexCount == 4) {
        // The running count doubles as the quad's number, so the position test also proves the
        // order. For q = 45 the third corner must be at (192, 96); multiples of 32 this small are
        // exact in a float, so == is enough.
        const u32 q = counts.quads++;
        const GxVertex& corner = event.vertices[2];
        counts.quadsAtTheirPlace += corner.pos[0] == static_cast<f32>(q % 20) * 32.0f + 32.0f &&
                                    corner.pos[1] == static_cast<f32>(q / 20) * 32.0f + 32.0f && corner.tex[0][1] == 1.0f &&
                                    corner.colour[0] == 0x808080FFu;
    }
    if (event.kind != GxEventKind::State) return true;
    counts.posLoads += event.call == GxCall::LoadPosMtxIndx;
    counts.nrmLoads += event.call == GxCall::LoadNrmMtxIndx3x3;
    counts.blends += event.call == GxCall::SetBlendMode;
    counts.zModes += event.call == GxCall::SetZMode;
    counts.tevColors += event.call == GxCall::SetTevColor;
    return true;
}

// Encodes the first frame and checks that it decodes to the calls made; returns what is wrong.
std::string Prepare(Fixture& f) {
    // The FIFO object needs its base and size before it is attached, and it has to be attached
    // before EncodeFrame writes.
    GXInitFifoBase(&f.fifo, f.fifoMemory, kFifoBytes);
    GXSetCPUFifo(&f.fifo);
    std::memset(f.list, 0, 4096);  // display lists of no-ops
    EncodeFrame(f);
    f.frameBytes = static_cast<u32>(f.fifo.writePtr - f.fifo.base);
    // A copy is kept because later frames overwrite the FIFO memory.
    f.source.assign(f.fifo.base, f.fifo.writePtr);
    f.destination.resize(f.frameBytes);

    // The frame's vertex format: position xyz, colour RGBA8 and one texture pair, as floats.
    GxDecoder decoder;
    // EncodeFrame draws with format 7 but does not describe it, so the decoder is told here, in a
    // small stream of its own.
    const u8 setup[] = {GX_CMD_RECORD, static_cast<u8>(GxCall::SetVtxAttrFmt), 0, 5, 0, 0, 0, 7, 0, 0, 0, GX_VA_POS, 0, 0, 0, GX_POS_XYZ,
                        0, 0, 0, GX_F32, 0, 0, 0, 0,
                        GX_CMD_RECORD, static_cast<u8>(GxCall::SetVtxAttrFmt), 0, 5, 0, 0, 0, 7, 0, 0, 0, GX_VA_CLR0, 0, 0, 0, GX_CLR_RGBA,
                        0, 0, 0, GX_RGBA8, 0, 0, 0, 0,
                        GX_CMD_RECORD, static_cast<u8>(GxCall::SetVtxAttrFmt), 0, 5, 0, 0, 0, 7, 0, 0, 0, GX_VA_TEX0, 0, 0, 0, GX_TEX_ST,
                        0, 0, 0, GX_F32, 0, 0, 0, 0};
    // The same decoder must walk this before the frame, because it carries the format over to the
    // second walk.
    if (!decoder.Walk(setup, sizeof setup, false, nullptr, nullptr).ok) return "the vertex format does not decode";
    FrameCounts counts;
    const GxDecoder::Result result = decoder.Walk(f.source.data(), f.frameBytes, false, Count, &counts);
    if (!result.ok) return "the frame does not decode: " + result.error;
    if (counts.posLoads != kDraws || counts.nrmLoads != kDraws || counts.lists != kDraws || counts.blends != kDraws / 8 ||
        counts.zModes != kDraws / 8 || counts.tevColors != kDraws / 8 || counts.quads != kQuads ||
        counts.quadsAtTheirPlace != kQuads) {
        return "the frame decodes to other commands than were encoded";
    }
    // An empty string means success; main tests for exactly that.
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    const Bench::Options options = Bench::ParseOptions(argc, argv);
    Fixture& f = TheFixture();
    if (const std::string error = Prepare(f); !error.empty()) {
        std::printf("FAILED: %s\n", error.c_str());
        return 1;
    }
    // Besides the timed work, a side has a reset and a check. This reset zeroes the FIFO memory,
    // so bytes left by an earlier frame cannot make the check pass.
    const Bench::Side encode{"encode",
                             [&] {
                                 EncodeFrame(f);
                                 Bench::KeepAlive(f.fifo.writePtr);
                             },
                             [&] { std::memset(f.fifoMemory, 0, kFifoBytes); },
                             [&](u64) {
                                 // The length is compared first, so memcmp runs only when both
                                 // frames are equally long.
                                 const bool same = static_cast<u32>(f.fifo.writePtr - f.fifo.base) == f.frameBytes &&
                                                   std::memcmp(f.fifo.base, f.source.data(), f.frameBytes) == 0;
                                 return same ? std::string() : std::string("the encoded frame differs from the first");
                             }};
    // The destination was sized in Prepare, so the timed part copies without allocating.
    const Bench::Side copy{"memcpy",
                           [&] {
                               std::memcpy(f.destination.data(), f.source.data(), f.frameBytes);
                               Bench::KeepAlive(f.destination.data());
                           },
                           [&] { std::fill(f.destination.begin(), f.destination.end(), 0); },
                           [&](u64) { return f.destination == f.source ? std::string() : std::string("the copy differs"); }};
    // Counts three calls for a draw and, for a quad, GXBegin plus twelve vertex calls: 2000 * 3 +
    // 200 * 13 = 8600.
    const std::string title = "one frame of " + std::to_string(kDraws * 3 + kQuads * 13) + " calls, " +
                              std::to_string(f.frameBytes) + " bytes";
    return Bench::Compare(title, encode, copy, Bench::Ratio::kThroughput, options).ok ? 0 : 1;
}
