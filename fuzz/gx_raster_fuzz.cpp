// Random GX command streams drawn into the frame buffer: the input is a list of calls (each chosen by a
// byte, its arguments from the bytes after it, floats either small values or raw bits) encoded by the GX
// calls into a FIFO, with now and then raw bytes in between, then decoded and handed to the rasterizer
// and the copies as the pixel device does. A 64 KiB block of console memory filled from the input's tail
// holds textures, palettes, arrays and copy destinations (addresses also point past it and anywhere).
// Each stream without copies is drawn a second time into a second frame buffer kept equal to the first,
// with rows taken fewer pixels at a time than the processor allows (one, or four where it takes eight,
// chosen by the input's first byte): both must leave the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/console_memory.h"
#include "platform/gx.h"
#include "platform/gx_efb.h"
#include "platform/gx_raster.h"
#include "platform/gx_stream.h"
#include "platform/os_report.h"

namespace {

constexpr u32 kBlock = 0x10000;
constexpr u32 kFifo = 0x20000;

// Hands out the input byte by byte and gives zeros once it is used up, so a call that has begun
// can still fetch its remaining arguments. Encode watches `left` to stop starting new calls.
struct Input {
    const u8* p;
    size_t left;
    u32 Byte() {
        if (left == 0) return 0;
        --left;
        return *p++;
    }
    u32 Half() { return Byte() << 8 | Byte(); }
    u32 Word() { return Half() << 16 | Half(); }
    // Mostly small values, sometimes any bits (infinities and NaNs included).
    f32 Float() {
        // One kind byte in eight has its low three bits clear and takes the raw path. An exhausted
        // input lands there too, with kind 0 and word 0, and yields 0.0.
        const u32 kind = Byte();
        if ((kind & 7) == 0) {
            const u32 bits = Word();
            f32 f;
            std::memcpy(&f, &bits, 4);
            return f;
        }
        // The divisor runs from 1 to 2048. With kind 9 and a half of 0x0300 the result is 768 /
        // 512 = 1.5; kind 12 divides by 1 and gives whole numbers from -32768 to 32767.
        return static_cast<f32>(static_cast<s16>(Half())) / static_cast<f32>(1u << (kind % 12));
    }
};

// Everything that lives from one input to the next. The frame buffers are not cleared between
// inputs, so a stream draws over what earlier ones left. `target` points into the object itself,
// which is why a World must not be copied or moved.
struct World {
    u8* block = static_cast<u8*>(OSAllocFromMEM1ArenaLo(kBlock, 32));
    u8* fifoMemory = static_cast<u8*>(OSAllocFromMEM1ArenaLo(kFifo, 32));
    GXFifoObj fifo{};  // the processor's FIFO from one input to the next
    Platform::GxEfb efb;
    Platform::GxEfb narrowEfb;       // drawn fewer pixels at a time, equal to `efb` between inputs
    Platform::GxEfb* target = &efb;  // the one a walk draws into
    Platform::GxRasterizer raster;
    GxDecoder decoder;
    bool copied = false;  // a copy wrote console memory in this walk
};

// Created at the first input and kept for the whole run, so the console memory is taken from the
// arena once rather than for each input.
World& TheWorld() {
    static World* world = new World;
    return *world;
}

void Quiet(const char*) {}

// The remainder is taken first, then rounded down to 32 bytes: 0x12345678 gives 0x5678 and then
// 0x5660. Only the start is sure to lie in the block; at the highest offset, 0xFFE0, just 32 bytes
// are left, so a larger texture or copy runs past the end.
void* InBlock(Input& in, World& w) {
    const u32 word = in.Word();
    return w.block + (word % kBlock & ~31u);
}

// Receives the decoder's events in stream order and acts on them with `w.decoder.state` as it
// stands at that moment. It therefore works only for a walk made by that same decoder, with
// `target` set beforehand.
bool Visit(const Platform::GxEvent& event, void* context) {
    World& w = *static_cast<World*>(context);
    switch (event.kind) {
        case GxEventKind::Primitive: w.raster.Draw(*w.target, w.decoder.state, event.primitive, event.vertices, event.vertexCount); break;
        case GxEventKind::CopyTex:
            // Tells the caller that the block may no longer hold what this walk started with,
            // which rules out a comparable second walk. Textures are invalidated after the copy
            // because it may have overwritten their texels.
            w.copied = true;
            Platform::GxCopyTex(*w.target, w.decoder.state, event.args[0], event.args[1] != 0);
            w.raster.InvalidateTextures();
            break;
        case GxEventKind::CopyDisp:
            w.copied = true;
            Platform::GxCopyDisp(*w.target, w.decoder.state, event.args[0], event.args[1] != 0);
            break;
        case GxEventKind::State:
            // The frame buffer holds a pixel format of its own, so the change has to be passed on
            // here, before the next primitive is drawn. A newly loaded palette changes what
            // paletted textures look like, hence the invalidation for LoadTlut as well.
            if (event.call == GxCall::SetPixelFmt) w.target->SetPixelFormat(event.args[0]);
            if (event.call == GxCall::InvalidateTexAll || event.call == GxCall::LoadTlut) w.raster.InvalidateTextures();
            break;
        default: break;
    }
    return true;
}

// Turns input bytes into at most 200 GX calls, which write to the current CPU FIFO. Many of the
// moduli reach past what the hardware has, such as 0 to 17 for its 16 TEV stages or 0 to 9 for its
// 8 texture coordinate generators, so out-of-range arguments are tried next to valid ones.
void Encode(Input& in, World& w) {
    for (u32 calls = 0; calls < 200 && in.left > 0; ++calls) {
        const u32 op = in.Byte() % 30;
        switch (op) {
            case 0: GXSetVtxDesc(in.Byte() % 27, in.Byte() % 4); break;
            case 1: GXSetVtxAttrFmt(in.Byte() % 9, in.Byte() % 27, in.Byte() % 3, in.Byte() % 7, static_cast<u8>(in.Byte() % 33)); break;
            case 2: {
                static constexpr u8 kKinds[] = {GX_QUADS, GX_TRIANGLES, GX_TRIANGLESTRIP, GX_TRIANGLEFAN, GX_LINES, GX_LINESTRIP, GX_POINTS};
                const u32 count = in.Byte() % 24;
                GXBegin(kKinds[in.Byte() % 7], static_cast<u8>(in.Byte() % 8), static_cast<u16>(count));
                // Vertices as floats or raw bytes; the decoder reads whatever the format says.
                const u32 bytes = in.Byte() % 2 == 0 ? count * 24 : in.Byte() * 2;
                // Each call puts three floats, so a count of 5 on the first path gives 120 / 4 =
                // 30 calls and 360 bytes. The amount is not matched to the vertex format: bytes
                // beyond what the primitive needs are decoded as commands, and with too few the
                // primitive takes in the bytes of later calls.
                for (u32 i = 0; i < bytes / 4; ++i) GXPosition3f32(in.Float(), in.Float(), in.Float());
                break;
            }
            case 3: {
                Mtx44 p;
                for (auto& row : p) {
                    for (f32& v : row) v = in.Float();
                }
                GXSetProjection(p, in.Byte() % 2);
                break;
            }
            case 4:
            case 5: {
                Mtx m;
                for (auto& row : m) {
                    for (f32& v : row) v = in.Float();
                }
                if (op == 4) {
                    GXLoadPosMtxImm(m, in.Byte() % 70);
                } else {
                    GXLoadTexMtxImm(m, in.Byte() % 130, in.Byte() % 2);
                }
                break;
            }
            case 6: GXSetViewport(in.Float(), in.Float(), in.Float(), in.Float(), in.Float(), in.Float()); break;
            case 7: GXSetScissor(in.Half(), in.Half(), in.Half(), in.Half()); break;
            case 8: GXSetScissorBoxOffset(static_cast<s16>(in.Half()), static_cast<s16>(in.Half())); break;
            case 9: GXSetCullMode(in.Byte() % 5); break;
            case 10: GXSetClipMode(in.Byte() % 3); break;
            case 11: GXSetNumTexGens(static_cast<u8>(in.Byte() % 10)); break;
            case 12: GXSetTexCoordGen2(in.Byte() % 9, in.Byte() % 12, in.Byte() % 14, in.Byte() % 130, in.Byte() % 2, in.Byte() % 130); break;
            case 13:
                GXSetNumChans(static_cast<u8>(in.Byte() % 4));
                GXSetChanCtrl(in.Byte() % 7, in.Byte() % 2, in.Byte() % 3, in.Byte() % 3, in.Byte(), in.Byte() % 4, in.Byte() % 4);
                GXSetChanAmbColor(in.Byte() % 7, GXColor{static_cast<u8>(in.Byte()), static_cast<u8>(in.Byte()), 0, 255});
                break;
            case 14: {
                GXLightObj light;
                // Filled byte by byte rather than through the light setup calls, so its float
                // fields can hold any bit pattern, NaNs included.
                for (u8& b : light.bytes) b = static_cast<u8>(in.Byte());
                GXLoadLightObjImm(&light, in.Byte());
                break;
            }
            case 15: {
                // One stage number serves the calls below, so that they describe the same stage.
                // The stage count is drawn separately, and the stage being set up may therefore be
                // inactive.
                const u32 stage = in.Byte() % 17;
                GXSetNumTevStages(static_cast<u8>(in.Byte() % 18));
                GXSetTevOrder(stage, in.Byte() % 10, in.Byte() % 10, in.Byte() % 9);
                GXSetTevColorIn(stage, in.Byte() % 17, in.Byte() % 17, in.Byte() % 17, in.Byte() % 17);
                GXSetTevAlphaIn(stage, in.Byte() % 9, in.Byte() % 9, in.Byte() % 9, in.Byte() % 9);
                GXSetTevColorOp(stage, in.Byte() % 16, in.Byte() % 4, in.Byte() % 4, in.Byte() % 2, in.Byte() % 5);
                GXSetTevAlphaOp(stage, in.Byte() % 16, in.Byte() % 4, in.Byte() % 4, in.Byte() % 2, in.Byte() % 5);
                GXSetTevKColorSel(stage, in.Byte() % 40);
                GXSetTevKAlphaSel(stage, in.Byte() % 40);
                GXSetTevSwapMode(stage, in.Byte() % 5, in.Byte() % 5);
                GXSetTevSwapModeTable(in.Byte() % 5, in.Byte() % 5, in.Byte() % 5, in.Byte() % 5, in.Byte() % 5);
                break;
            }
            case 16:
                GXSetTevIndirect(in.Byte() % 17, in.Byte() % 5, in.Byte() % 5, in.Byte() % 9, in.Byte() % 13, in.Byte() % 8,
                                 in.Byte() % 8, in.Byte() % 2, in.Byte() % 2, in.Byte() % 5);
                break;
            case 17: {
                const f32 m[2][3] = {{in.Float(), in.Float(), in.Float()}, {in.Float(), in.Float(), in.Float()}};
                GXSetIndTexMtx(in.Byte() % 5, m, static_cast<s8>(in.Byte()));
                GXSetIndTexOrder(in.Byte() % 5, in.Byte() % 10, in.Byte() % 10);
                GXSetIndTexCoordScale(in.Byte() % 5, in.Byte() % 12, in.Byte() % 12);
                GXSetNumIndStages(static_cast<u8>(in.Byte() % 6));
                break;
            }
            case 18: {
                static constexpr u32 kFormats[] = {GX_TF_I4, GX_TF_I8, GX_TF_IA4, GX_TF_IA8, GX_TF_RGB565, GX_TF_RGB5A3, GX_TF_RGBA8,
                                                   GX_TF_C4, GX_TF_C8, GX_TF_C14X2, GX_TF_CMPR, GX_TF_Z8, GX_TF_Z16, GX_TF_Z24X8, 0x3F};
                GXTexObj t;
                // The colour-index form is used for every format, since it also carries a palette
                // slot. Width and height run from 0 to 69, so empty textures and sizes that are
                // not a multiple of a tile occur.
                GXInitTexObjCI(&t, InBlock(in, w), static_cast<u16>(in.Byte() % 70), static_cast<u16>(in.Byte() % 70), kFormats[in.Byte() % 15],
                               in.Byte() % 4, in.Byte() % 4, in.Byte() % 2, in.Byte() % 21);
                GXInitTexObjLOD(&t, in.Byte() % 7, in.Byte() % 3, in.Float(), in.Float(), in.Float(), in.Byte() % 2, in.Byte() % 2, 0);
                // One time in eight the address inside the block is replaced by an arbitrary one,
                // so texture reads from bad addresses are exercised too.
                if (in.Byte() % 8 == 0) t.imagePhys = in.Word();
                GXLoadTexObj(&t, in.Byte() % 9);
                break;
            }
            case 19: {
                GXTlutObj t;
                GXInitTlutObj(&t, InBlock(in, w), in.Byte() % 4, static_cast<u16>(in.Half()));
                GXLoadTlut(&t, in.Byte() % 21);
                break;
            }
            case 20:
                GXSetBlendMode(in.Byte() % 5, in.Byte() % 9, in.Byte() % 9, in.Byte() % 17);
                GXSetAlphaCompare(in.Byte() % 9, static_cast<u8>(in.Byte()), in.Byte() % 5, in.Byte() % 9, static_cast<u8>(in.Byte()));
                GXSetZMode(in.Byte() % 2, in.Byte() % 9, in.Byte() % 2);
                GXSetZCompLoc(in.Byte() % 2);
                GXSetDstAlpha(in.Byte() % 2, static_cast<u8>(in.Byte()));
                GXSetColorUpdate(in.Byte() % 2);
                GXSetAlphaUpdate(in.Byte() % 2);
                break;
            case 21: GXSetFog(in.Byte() % 9, in.Float(), in.Float(), in.Float(), in.Float(), GXColor{1, 2, 3, 4}); break;
            case 22: GXSetPixelFmt(in.Byte() % 4, 0); break;
            case 23:
                // Sizes and positions up to 699 by 599 reach beyond the 640 by 528 frame buffer. A
                // stream in which such a copy is decoded is not compared against the narrow
                // drawing.
                GXSetTexCopySrc(static_cast<u16>(in.Half() % 700), static_cast<u16>(in.Half() % 600), static_cast<u16>(in.Half() % 700),
                                static_cast<u16>(in.Half() % 600));
                GXSetTexCopyDst(static_cast<u16>(in.Half() % 700), static_cast<u16>(in.Half() % 600), in.Byte() % 0x30, in.Byte() % 2);
                GXCopyTex(InBlock(in, w), in.Byte() % 2);
                break;
            case 24:
                GXSetDispCopySrc(0, 0, static_cast<u16>(in.Half() % 700), static_cast<u16>(in.Half() % 600));
                GXSetDispCopyDst(static_cast<u16>(in.Half() % 700), static_cast<u16>(in.Half() % 600));
                GXCopyDisp(InBlock(in, w), in.Byte() % 2);
                break;
            case 25:
                GXSetLineWidth(static_cast<u8>(in.Byte()), 0);
                GXSetPointSize(static_cast<u8>(in.Byte()), 0);
                break;
            case 26: GXSetArray(in.Byte() % 27, InBlock(in, w), static_cast<u8>(in.Byte())); break;
            case 27: GXSetCurrentMtx(in.Byte() % 130); break;
            case 28: GXInvalidateTexAll(); break;
            // Reached by 29 alone, the one value of `op` without a case of its own.
            default: {
                // Raw bytes: whatever the decoder makes of them.
                const u32 n = in.Byte() % 16;
                for (u32 i = 0; i < n; ++i) GXPosition1x8(static_cast<u8>(in.Byte()));
                break;
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    Platform::SetReportSink(&Quiet);
    World& w = TheWorld();
    // The last quarter fills the block and the rest describes calls: of 100 bytes, 25 go to memory
    // and 75 to Encode. The block is zeroed first, so neither an earlier input nor its copies show
    // through.
    const size_t tail = size / 4;
    std::memset(w.block, 0, kBlock);
    std::memcpy(w.block, data + size - tail, tail < kBlock ? tail : kBlock);
    // Set up anew for each input so that writing starts at the base again; the walk decodes from
    // there up to the write pointer.
    GXInitFifoBase(&w.fifo, w.fifoMemory, kFifo);
    GXSetCPUFifo(&w.fifo);
    Input in{data, size - tail};
    Encode(in, w);
    // Both drawings must start from the same decoder state, hence the reset. Textures are
    // invalidated because the block was refilled since the previous input.
    const auto walk = [&](Platform::GxEfb& target) {
        w.target = &target;
        w.decoder.Reset();
        w.raster.InvalidateTextures();
        w.decoder.Walk(w.fifo.base, static_cast<u32>(w.fifo.writePtr - w.fifo.base), false, Visit, &w);
    };
    const size_t bytes = size_t{Platform::kEfbWidth} * Platform::kEfbHeight * 4;
    w.copied = false;
    // The counter runs on across inputs, so the difference tells whether this walk drew anything.
    const u64 before = w.raster.PixelsWritten();
    walk(w.efb);
    if (w.copied) {
        // Console memory changed under the walk: a second one would read other bytes. Only resynchronise.
        std::memcpy(w.narrowEfb.ColourData(), w.efb.ColourData(), bytes);
        std::memcpy(w.narrowEfb.DepthData(), w.efb.DepthData(), bytes);
        // The format outlasts the input, so it has to be carried over along with the pixels for
        // the next comparison to start from equal buffers.
        w.narrowEfb.SetPixelFormat(w.efb.PixelFormat());
    } else if (w.raster.PixelsWritten() != before) {
        const u32 widest = Platform::GxRasterizer::RowLanes();
        // With eight lanes an odd first byte picks four and an even one picks one; a narrower
        // processor is compared against single pixels. That first byte is also the first one
        // Encode reads, so it chooses the first call as well.
        Platform::GxRasterizer::UseRowLanes(widest == 8 && (data[0] & 1) != 0 ? 4 : 1);
        walk(w.narrowEfb);
        // The lane count is shared by the whole rasterizer class, so it is put back before the
        // next input draws its wide pass.
        Platform::GxRasterizer::UseRowLanes(widest);
        // Holds only because the two buffers were equal before the input. Each branch of this
        // chain keeps that true, which is what lets the next input compare whole buffers.
        if (std::memcmp(w.efb.ColourData(), w.narrowEfb.ColourData(), bytes) != 0 ||
            std::memcmp(w.efb.DepthData(), w.narrowEfb.DepthData(), bytes) != 0) {
            __builtin_trap();
        }
    } else {
        // No pixel was written, so the contents still agree and a second walk would show nothing;
        // the stream may still have changed the pixel format.
        w.narrowEfb.SetPixelFormat(w.efb.PixelFormat());
    }
    return 0;
}
