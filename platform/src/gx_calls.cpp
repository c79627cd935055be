// The GX calls as records and display-list bytes in the processor's FIFO (layout in platform/gx_commands.h).
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "gx_internal.h"
#include "platform/console_memory.h"
#include "platform/os_report.h"

namespace {

using Platform::Gx::Bits;
using Platform::Gx::Phys;
using Platform::Gx::Record;
using Platform::Gx::Rgba;

// A float crosses the FIFO as its 32-bit pattern, which AsFloat in the decoder turns back into the
// same value; a plain cast to u32 would lose fractions and signs.
u32 F(f32 value) { return Bits(value); }
u32 C(GXColor c) { return Rgba(c); }

// A record of the calls that stay out of line.
void Words(GxCall call, std::initializer_list<u32> args) {
    // The number of arguments becomes the record's word count, so a braced list at a call site
    // must hold exactly as many words as the decoder's table gives for that call.
    Platform::Gx::RecordWords(call, args.begin(), static_cast<u32>(args.size()));
}

// The display copy's source height, for the line count of GXSetDispCopyYScale.
u16 gDispCopyHeight = 0;

// The light setters below share one 64-byte object: colour at byte 12, attenuation from 16 to 39,
// position at 40 and direction at 52. Offsets count bytes, so neighbouring floats lie 4 apart.
// None of the setters touches bytes 0 to 11.
void PutLightF32(GXLightObj* light, u32 offset, f32 value) { Platform::Gx::PutF32(light->bytes + offset, value); }

// Bytes per block and block size (texels) of each texture format.
struct TexBlock {
    u32 width, height, bytes;
};
// The GPU stores a texture in whole blocks, so sizes are counted in blocks and not in texels. The
// block bytes follow from the texel size: 8 x 8 texels at 4 bits, 8 x 4 at 8 bits and 4 x 4 at 16
// bits all give 32, while 4 x 4 at 32 bits gives 64.
TexBlock BlockOf(u32 format) {
    switch (format) {
        case GX_TF_I4:
        case GX_TF_C4:
        case GX_TF_CMPR: return {8, 8, 32};
        case GX_TF_I8:
        case GX_TF_IA4:
        case GX_TF_C8:
        case GX_TF_Z8: return {8, 4, 32};
        case GX_TF_RGBA8:
        case GX_TF_Z24X8: return {4, 4, 64};
        default: return {4, 4, 32};  // the 16-bit formats
    }
}

}  // namespace

namespace Platform::Gx {

// Empty until PhysSlow first meets a console address and fills it in.
PhysSpan gMem1Span{0, 0};

// Writes one header word and then the arguments, 4 + 4 x count bytes in all: a call with one
// argument takes 8 bytes, one with 17 takes 72. The decoder refuses a record whose count differs
// from its table, so a change to a call's arguments has to be made on both sides.
void RecordWords(GxCall call, const u32* args, u32 count) {
    u8* p = Reserve(4 + count * 4);
    Put32(p, RecordHeader(call, count));
    for (u32 i = 0; i < count; ++i) Put32(p + 4 + i * 4, args[i]);
}

// Turns a host pointer into the physical address the GPU calls carry, the reverse of GxPhysToHost.
// Null quietly becomes 0, which callers can use for "no data"; a pointer outside console memory
// also becomes 0 but is reported.
u32 PhysSlow(const void* address) {
    if (address == nullptr) return 0;
    if (!Platform::IsConsoleMemory(address)) {
        OSReport("GX: address %p is not console memory; the GPU is given 0\n", address);
        return 0;
    }
    // The region never moves once mapped, so MEM1's place is looked up once.
    gMem1Span = PhysSpan{reinterpret_cast<std::uintptr_t>(Platform::Mem1Begin()), Platform::Mem1Size()};
    const auto at = static_cast<const u8*>(address);
    // MEM2 is tested first because its host addresses lie above MEM1's here. A pointer 0x20 bytes
    // into MEM1 gives 0x20; one 0x20 bytes into MEM2 gives the distance between the two console
    // bases plus 0x20.
    if (at >= Platform::Mem2Begin()) return static_cast<u32>(at - Platform::Mem2Begin()) + (kMem2ConsoleBase - kMem1ConsoleBase);
    return static_cast<u32>(at - Platform::Mem1Begin());
}

}  // namespace Platform::Gx

extern "C" {

void GXSetDrawDone() { Record(GxCall::SetDrawDone); }
void GXDisableBreakPt() { Record(GxCall::DisableBreakPt); }
void GXSetGPMetric(u32 perf0, u32 perf1) { Words(GxCall::SetGPMetric, {perf0, perf1}); }
void GXClearGPMetric() { Record(GxCall::ClearGPMetric); }

void GXSetVtxAttrFmt(u32 vtxfmt, u32 attr, u32 count, u32 type, u8 frac) {
    Words(GxCall::SetVtxAttrFmt, {vtxfmt, attr, count, type, static_cast<u32>(frac)});
}
// The array is recorded by address, not copied: the decoder reads its elements when it reaches a
// draw that indexes them, so the data must still be in place then.
void GXSetArray(u32 attr, const void* data, u8 stride) { Words(GxCall::SetArray, {attr, Phys(data), static_cast<u32>(stride)}); }
// The decoder's Apply has no case for this call, since it reads arrays from memory anew for each
// draw; the record still reaches the visitor as a state event.
void GXInvalidateVtxCache() { Record(GxCall::InvalidateVtxCache); }


void GXSetProjection(const Mtx44 m, u32 type) {
    u32 args[17];
    // All sixteen elements go row by row, so element i is m[i / 4][i % 4]; i = 6 is row 1, column
    // 2. The type follows as the seventeenth word, where Apply reads it as a[16].
    for (u32 i = 0; i < 16; ++i) args[i] = F(m[i / 4][i % 4]);
    args[16] = type;
    Platform::Gx::RecordWords(GxCall::SetProjection, args, 17);
}

void GXLoadPosMtxImm(const Mtx m, u32 id) {
    u32 args[13] = {id};
    for (u32 i = 0; i < 12; ++i) args[1 + i] = F(m[i / 4][i % 4]);
    Platform::Gx::RecordWords(GxCall::LoadPosMtxImm, args, 13);
}

void GXLoadNrmMtxImm(const Mtx m, u32 id) {
    u32 args[10] = {id};
    // Takes the left 3 x 3 part of a matrix whose rows are four wide, leaving the translation
    // column out. That makes nine floats after the id, ten words in all.
    for (u32 i = 0; i < 9; ++i) args[1 + i] = F(m[i / 3][i % 3]);
    Platform::Gx::RecordWords(GxCall::LoadNrmMtxImm, args, 10);
}

void GXLoadTexMtxImm(const Mtx m, u32 id, u32 type) {
    u32 args[14] = {id, type};
    // A 2 x 4 matrix fills eight of the twelve matrix words and the last four stay zero. The
    // record keeps its 14 words either way, because the decoder expects one fixed length per call
    // and tells the two shapes apart by `type`.
    const u32 rows = type == GX_MTX2x4 ? 2 : 3;
    for (u32 i = 0; i < rows * 4; ++i) args[2 + i] = F(m[i / 4][i % 4]);
    Platform::Gx::RecordWords(GxCall::LoadTexMtxImm, args, 14);
}

void GXLoadLightObjIndx(u16 index, u32 light) {
    // Turns the light's bit into its number, which the indexed load takes as destination: 0x04
    // gives 2. The search takes the lowest set bit and stops at 7, so the number stays within the
    // eight lights whatever the mask holds.
    u32 number = 0;
    while (number < 7 && (light & (1u << number)) == 0) ++number;
    // The 16 words are one whole 64-byte light. The FIFO gets its index in the light array, and
    // the decoder fetches the bytes from there later.
    Platform::Gx::IndexedLoad(GX_CMD_LOAD_INDX_D, index, 16, number);
}

void GXLoadLightObjImm(const GXLightObj* light, u32 lightMask) {
    u32 args[17] = {lightMask};
    for (u32 w = 0; w < 16; ++w) {
        const u8* b = light->bytes + w * 4;
        // Packs four bytes into a word with the first byte on top; Apply splits the words in the
        // same order, so the light's bytes arrive unchanged. The mask may name several lights, and
        // each of them then gets the same copy.
        args[1 + w] = (static_cast<u32>(b[0]) << 24) | (static_cast<u32>(b[1]) << 16) | (static_cast<u32>(b[2]) << 8) | b[3];
    }
    Platform::Gx::RecordWords(GxCall::LoadLightObjImm, args, 17);
}

void GXSetViewport(f32 left, f32 top, f32 width, f32 height, f32 nearZ, f32 farZ) {
    Words(GxCall::SetViewport, {F(left), F(top), F(width), F(height), F(nearZ), F(farZ)});
}
void GXSetScissor(u32 left, u32 top, u32 width, u32 height) { Words(GxCall::SetScissor, {left, top, width, height}); }
// The signed offsets pass through u32 unchanged in their bits, and Apply casts them back, so -2
// travels as 0xFFFFFFFE and arrives as -2.
void GXSetScissorBoxOffset(s32 x, s32 y) { Words(GxCall::SetScissorBoxOffset, {static_cast<u32>(x), static_cast<u32>(y)}); }
void GXSetClipMode(u32 mode) { Words(GxCall::SetClipMode, {mode}); }
void GXSetCoPlanar(BOOL enable) { Words(GxCall::SetCoPlanar, {static_cast<u32>(enable)}); }
void GXSetTexCoordGen2(u32 dst, u32 func, u32 src, u32 mtx, BOOL normalize, u32 postMtx) {
    Words(GxCall::SetTexCoordGen, {dst, func, src, mtx, static_cast<u32>(normalize), postMtx});
}
void GXEnableTexOffsets(u32 coord, BOOL lineEnable, BOOL pointEnable) {
    Words(GxCall::EnableTexOffsets, {coord, static_cast<u32>(lineEnable), static_cast<u32>(pointEnable)});
}
void GXSetLineWidth(u8 width, u32 texOffsets) { Words(GxCall::SetLineWidth, {static_cast<u32>(width), texOffsets}); }
void GXSetPointSize(u8 size, u32 texOffsets) { Words(GxCall::SetPointSize, {static_cast<u32>(size), texOffsets}); }

void GXSetChanCtrl(u32 chan, BOOL enable, u32 ambSrc, u32 matSrc, u32 lightMask, u32 diffFn, u32 attnFn) {
    Words(GxCall::SetChanCtrl, {chan, static_cast<u32>(enable), ambSrc, matSrc, lightMask, diffFn, attnFn});
}

void GXInitLightPos(GXLightObj* light, f32 x, f32 y, f32 z) {
    PutLightF32(light, 40, x);
    PutLightF32(light, 44, y);
    PutLightF32(light, 48, z);
}
void GXInitLightDir(GXLightObj* light, f32 x, f32 y, f32 z) {
    // The direction is stored negated, so code that reads bytes 52 to 63 sees the opposite of the
    // vector passed in.
    PutLightF32(light, 52, -x);
    PutLightF32(light, 56, -y);
    PutLightF32(light, 60, -z);
}
void GXInitLightColor(GXLightObj* light, GXColor colour) {
    light->bytes[12] = colour.r;
    light->bytes[13] = colour.g;
    light->bytes[14] = colour.b;
    light->bytes[15] = colour.a;
}
void GXInitLightAttn(GXLightObj* light, f32 a0, f32 a1, f32 a2, f32 k0, f32 k1, f32 k2) {
    const f32 values[6] = {a0, a1, a2, k0, k1, k2};
    // Six floats in a row from byte 16: a0 to a2 at 16, 20 and 24, k0 to k2 at 28, 32 and 36. The
    // next free byte, 40, is where the position begins.
    for (u32 i = 0; i < 6; ++i) PutLightF32(light, 16 + i * 4, values[i]);
}

void GXSetTevColorOp(u32 stage, u32 op, u32 bias, u32 scale, BOOL clamp, u32 reg) {
    Words(GxCall::SetTevColorOp, {stage, op, bias, scale, static_cast<u32>(clamp), reg});
}
void GXSetTevAlphaOp(u32 stage, u32 op, u32 bias, u32 scale, BOOL clamp, u32 reg) {
    Words(GxCall::SetTevAlphaOp, {stage, op, bias, scale, static_cast<u32>(clamp), reg});
}
void GXSetTevColorS10(u32 reg, GXColorS10 c) {
    // Negative components are sign-extended to the full word, so -1 travels as 0xFFFFFFFF and
    // Apply's cast to s32 restores it.
    Words(GxCall::SetTevColorS10, {reg, static_cast<u32>(c.r), static_cast<u32>(c.g), static_cast<u32>(c.b), static_cast<u32>(c.a)});
}
void GXSetTevSwapMode(u32 stage, u32 rasSwap, u32 texSwap) { Words(GxCall::SetTevSwapMode, {stage, rasSwap, texSwap}); }
void GXSetTevSwapModeTable(u32 table, u32 red, u32 green, u32 blue, u32 alpha) {
    Words(GxCall::SetTevSwapModeTable, {table, red, green, blue, alpha});
}
void GXSetTevDirect(u32 stage) { Words(GxCall::SetTevDirect, {stage}); }
void GXSetTevIndirect(u32 stage, u32 indStage, u32 format, u32 bias, u32 mtx, u32 wrapS, u32 wrapT, BOOL addPrev,
                      BOOL utcLod, u32 alphaSel) {
    Words(GxCall::SetTevIndirect, {stage, indStage, format, bias, mtx, wrapS, wrapT, static_cast<u32>(addPrev),
                                    static_cast<u32>(utcLod), alphaSel});
}
void GXSetNumIndStages(u8 count) { Words(GxCall::SetNumIndStages, {static_cast<u32>(count)}); }
void GXSetIndTexOrder(u32 indStage, u32 coord, u32 map) { Words(GxCall::SetIndTexOrder, {indStage, coord, map}); }
void GXSetIndTexMtx(u32 mtx, const f32 offsets[2][3], s8 scaleExp) {
    // Eight words: the matrix name, the two rows of three floats, then the exponent. The exponent
    // is widened with its sign, since it may be negative and Apply reads the word back as s32.
    Words(GxCall::SetIndTexMtx, {mtx, F(offsets[0][0]), F(offsets[0][1]), F(offsets[0][2]), F(offsets[1][0]),
                                  F(offsets[1][1]), F(offsets[1][2]), static_cast<u32>(static_cast<s32>(scaleExp))});
}
void GXSetIndTexCoordScale(u32 indStage, u32 scaleS, u32 scaleT) { Words(GxCall::SetIndTexCoordScale, {indStage, scaleS, scaleT}); }

void GXInitTexObj(GXTexObj* obj, void* image, u16 width, u16 height, u32 format, u32 wrapS, u32 wrapT, BOOL mipmap) {
    *obj = GXTexObj{};
    // The address is worked out here, once; the object keeps the physical one and GXLoadTexObj
    // sends it as it stands.
    obj->imagePhys = Phys(image);
    obj->width = width;
    obj->height = height;
    obj->format = format;
    obj->wrapS = wrapS;
    obj->wrapT = wrapT;
    obj->mipmap = mipmap != FALSE;
    obj->minFilter = mipmap ? GX_LIN_MIP_LIN : GX_LINEAR;
    obj->magFilter = GX_LINEAR;
    // Without mipmaps the largest level is 0, which keeps sampling on the base image.
    // GXInitTexObjLOD replaces these defaults and so has to be called after this function, which
    // resets the whole object.
    obj->maxLod = mipmap ? 10.0f : 0.0f;
    obj->edgeLod = 1;
}
void GXInitTexObjCI(GXTexObj* obj, void* image, u16 width, u16 height, u32 format, u32 wrapS, u32 wrapT, BOOL mipmap,
                    u32 tlutName) {
    GXInitTexObj(obj, image, width, height, format, wrapS, wrapT, mipmap);
    // Set after GXInitTexObj, which clears every field and would wipe the name if it came first.
    obj->tlutName = tlutName;
}
void GXInitTexObjLOD(GXTexObj* obj, u32 minFilter, u32 magFilter, f32 minLod, f32 maxLod, f32 lodBias, BOOL biasClamp,
                     BOOL edgeLod, u32 maxAniso) {
    obj->minFilter = minFilter;
    obj->magFilter = magFilter;
    obj->minLod = minLod;
    obj->maxLod = maxLod;
    obj->lodBias = lodBias;
    obj->biasClamp = biasClamp != FALSE;
    obj->edgeLod = edgeLod != FALSE;
    obj->maxAniso = maxAniso;
}
void GXLoadTexObj(const GXTexObj* t, u32 map) {
    // The word order is a contract with Apply, which rebuilds the GXTexObj from words 1 to 16 by
    // position. Moving or adding a field means changing both lists and the word count.
    Words(GxCall::LoadTexObj, {map, t->imagePhys, t->width, t->height, t->format, t->wrapS, t->wrapT, t->mipmap,
                                t->minFilter, t->magFilter, F(t->minLod), F(t->maxLod), F(t->lodBias), t->biasClamp,
                                t->edgeLod, t->maxAniso, t->tlutName});
}
void GXInitTlutObj(GXTlutObj* obj, void* table, u32 format, u16 entries) { *obj = GXTlutObj{Phys(table), format, entries}; }
void GXLoadTlut(const GXTlutObj* obj, u32 tlutName) {
    Words(GxCall::LoadTlut, {tlutName, obj->tablePhys, obj->format, obj->entries});
}
void GXInvalidateTexAll() { Record(GxCall::InvalidateTexAll); }

u32 GXGetTexBufferSize(u16 width, u16 height, u32 format, BOOL mipmap, u8 maxLod) {
    const TexBlock block = BlockOf(format);
    // Rounds each side up to whole blocks. A 20 x 10 image in a 16-bit format takes 5 x 3 blocks
    // of 32 bytes, 480 in all.
    auto levelSize = [&](u32 w, u32 h) { return ((w + block.width - 1) / block.width) * ((h + block.height - 1) / block.height) * block.bytes; };
    if (!mipmap) return levelSize(width, height);
    u32 total = 0;
    u32 w = width;
    u32 h = height;
    // Adds the levels from 0 up to and including maxLod, halving each side but never below 1, and
    // ends early once a 1 x 1 level is counted. An 8 x 8 I8 texture gives 64 + 32 + 32 + 32 = 160
    // bytes, as even the smallest level fills a whole block.
    for (u32 level = 0; level <= maxLod; ++level) {
        total += levelSize(w, h);
        if (w == 1 && h == 1) break;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return total;
}

void GXSetZTexture(u32 op, u32 format, u32 bias) { Words(GxCall::SetZTexture, {op, format, bias}); }
void GXSetDstAlpha(BOOL enable, u8 alpha) { Words(GxCall::SetDstAlpha, {static_cast<u32>(enable), static_cast<u32>(alpha)}); }
void GXSetDither(BOOL enable) { Words(GxCall::SetDither, {static_cast<u32>(enable)}); }
void GXSetFog(u32 type, f32 startZ, f32 endZ, f32 nearZ, f32 farZ, GXColor colour) {
    Words(GxCall::SetFog, {type, F(startZ), F(endZ), F(nearZ), F(farZ), C(colour)});
}
void GXSetPixelFmt(u32 pixelFormat, u32 zFormat) { Words(GxCall::SetPixelFmt, {pixelFormat, zFormat}); }
void GXPixModeSync() { Record(GxCall::PixModeSync); }

void GXSetTexCopySrc(u16 left, u16 top, u16 width, u16 height) {
    Words(GxCall::SetTexCopySrc, {static_cast<u32>(left), static_cast<u32>(top), static_cast<u32>(width), static_cast<u32>(height)});
}
void GXSetTexCopyDst(u16 width, u16 height, u32 format, BOOL mipmap) {
    Words(GxCall::SetTexCopyDst, {static_cast<u32>(width), static_cast<u32>(height), format, static_cast<u32>(mipmap)});
}
void GXCopyTex(void* dest, BOOL clear) { Words(GxCall::CopyTex, {Phys(dest), static_cast<u32>(clear)}); }
void GXSetDispCopySrc(u16 left, u16 top, u16 width, u16 height) {
    // Kept on this side as well as recorded, because GXSetDispCopyYScale must return its line
    // count at once and cannot wait for the decoder.
    gDispCopyHeight = height;
    Words(GxCall::SetDispCopySrc, {static_cast<u32>(left), static_cast<u32>(top), static_cast<u32>(width), static_cast<u32>(height)});
}
void GXSetDispCopyDst(u16 width, u16 height) { Words(GxCall::SetDispCopyDst, {static_cast<u32>(width), static_cast<u32>(height)}); }
u32 GXSetDispCopyYScale(f32 scale) {
    Words(GxCall::SetDispCopyYScale, {F(scale)});
    // Uses the height of the latest GXSetDispCopySrc, so that call has to come first; before it
    // the height is 0 and so is the result. The fraction is cut off: 241 lines at a scale of 1.5
    // give 361.
    return static_cast<u32>(static_cast<f32>(gDispCopyHeight) * scale);
}
void GXSetDispCopyGamma(u32 gamma) { Words(GxCall::SetDispCopyGamma, {gamma}); }
void GXSetCopyClamp(u32 clamp) { Words(GxCall::SetCopyClamp, {clamp}); }
void GXSetCopyFilter(BOOL antiAlias, const u8 samplePattern[12][2], BOOL verticalFilter, const u8 vfilter[7]) {
    u32 args[10] = {static_cast<u32>(antiAlias)};
    // Packs the 24 pattern bytes into words 1 to 6, four to a word with the first on top. Byte 5,
    // samplePattern[2][1], goes into word 2 at bit 16. The words are built with |=, which relies
    // on the array starting at zero.
    for (u32 i = 0; i < 24; ++i) args[1 + i / 4] |= static_cast<u32>(samplePattern[i / 2][i % 2]) << (24 - 8 * (i % 4));
    args[7] = static_cast<u32>(verticalFilter);
    // The seven filter bytes fill words 8 and 9 in the same way, leaving the lowest byte of word 9
    // zero.
    for (u32 i = 0; i < 7; ++i) args[8 + i / 4] |= static_cast<u32>(vfilter[i]) << (24 - 8 * (i % 4));
    Platform::Gx::RecordWords(GxCall::SetCopyFilter, args, 10);
}
void GXSetCopyClear(GXColor colour, u32 z) { Words(GxCall::SetCopyClear, {C(colour), z}); }
void GXCopyDisp(void* dest, BOOL clear) { Words(GxCall::CopyDisp, {Phys(dest), static_cast<u32>(clear)}); }

}  // extern "C"
