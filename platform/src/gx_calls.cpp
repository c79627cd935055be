// The GX calls as records and display-list bytes in the processor's FIFO (layout in platform/gx_stream.h).
#include <cstdint>
#include <cstring>

#include "gx_internal.h"
#include "platform/console_memory.h"
#include "platform/os_report.h"

namespace {

using Platform::Gx::Commit;
using Platform::Gx::Put16;
using Platform::Gx::Put32;
using Platform::Gx::Reserve;

u32 F(f32 value) {
    u32 bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}
u32 C(GXColor c) {
    return (static_cast<u32>(c.r) << 24) | (static_cast<u32>(c.g) << 16) | (static_cast<u32>(c.b) << 8) | c.a;
}

template <u32 N>
void Record(GxCall call, const u32 (&args)[N]) {
    u8* p = Reserve(4 + N * 4);
    p[0] = GX_CMD_RECORD;
    p[1] = static_cast<u8>(call);
    Put16(p + 2, static_cast<u16>(N));
    for (u32 i = 0; i < N; ++i) Put32(p + 4 + i * 4, args[i]);
    Commit(p, 4 + N * 4);
}

void Record(GxCall call) {
    u8* p = Reserve(4);
    p[0] = GX_CMD_RECORD;
    p[1] = static_cast<u8>(call);
    p[2] = p[3] = 0;
    Commit(p, 4);
}

// MEM1 and MEM2 as the GPU sees them, looked up once (the region never moves once mapped).
struct Span {
    std::uintptr_t begin = 0;
    std::uintptr_t size = 0;
    u32 phys = 0;
};
Span gSpans[2];

// The physical address the GPU is given for console memory (0 for null).
u32 Phys(const void* address) {
    if (address == nullptr) return 0;
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    for (int pass = 0; pass < 2; ++pass) {
        for (const Span& span : gSpans) {
            if (at - span.begin < span.size) return span.phys + static_cast<u32>(at - span.begin);
        }
        if (pass == 0 && Platform::IsConsoleMemory(address)) {
            gSpans[0] = Span{reinterpret_cast<std::uintptr_t>(Platform::Mem1Begin()), Platform::Mem1Size(), 0};
            gSpans[1] = Span{reinterpret_cast<std::uintptr_t>(Platform::Mem2Begin()), Platform::Mem2Size(),
                             Platform::kMem2ConsoleBase - Platform::kMem1ConsoleBase};
        }
    }
    OSReport("GX: address %p is not console memory; the GPU is given 0\n", address);
    return 0;
}

void IndexedLoad(u8 command, u16 index, u32 words, u32 destination) {
    u8* p = Reserve(5);
    p[0] = command;
    Put16(p + 1, index);
    Put16(p + 3, static_cast<u16>(((words - 1) << 12) | (destination & 0xFFF)));
    Commit(p, 5);
}

// The display copy's source height, for the line count of GXSetDispCopyYScale.
u16 gDispCopyHeight = 0;

void PutLightF32(GXLightObj* light, u32 offset, f32 value) { Platform::Gx::PutF32(light->bytes + offset, value); }

// Bytes per block and block size (texels) of each texture format.
struct TexBlock {
    u32 width, height, bytes;
};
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

extern "C" {

void GXSetDrawSync(u16 token) { Record(GxCall::SetDrawSync, {token}); }
void GXSetDrawDone() { Record(GxCall::SetDrawDone); }
void GXDisableBreakPt() { Record(GxCall::DisableBreakPt); }
void GXSetGPMetric(u32 perf0, u32 perf1) { Record(GxCall::SetGPMetric, {perf0, perf1}); }
void GXClearGPMetric() { Record(GxCall::ClearGPMetric); }

void GXClearVtxDesc() { Record(GxCall::ClearVtxDesc); }
void GXSetVtxDesc(u32 attr, u32 type) { Record(GxCall::SetVtxDesc, {attr, type}); }
void GXSetVtxAttrFmt(u32 vtxfmt, u32 attr, u32 count, u32 type, u8 frac) {
    Record(GxCall::SetVtxAttrFmt, {vtxfmt, attr, count, type, static_cast<u32>(frac)});
}
void GXSetArray(u32 attr, const void* data, u8 stride) { Record(GxCall::SetArray, {attr, Phys(data), static_cast<u32>(stride)}); }
void GXInvalidateVtxCache() { Record(GxCall::InvalidateVtxCache); }
void GXCallDisplayList(const void* list, u32 bytes) { Record(GxCall::CallDisplayList, {Phys(list), bytes}); }

void GXBegin(u8 primitive, u8 vtxfmt, u16 count) {
    u8* p = Reserve(3);
    p[0] = static_cast<u8>((primitive & 0xF8) | (vtxfmt & 7));
    Put16(p + 1, count);
    Commit(p, 3);
}

void GXSetProjection(const Mtx44 m, u32 type) {
    u32 args[17];
    for (u32 i = 0; i < 16; ++i) args[i] = F(m[i / 4][i % 4]);
    args[16] = type;
    Record(GxCall::SetProjection, args);
}

void GXLoadPosMtxImm(const Mtx m, u32 id) {
    u32 args[13] = {id};
    for (u32 i = 0; i < 12; ++i) args[1 + i] = F(m[i / 4][i % 4]);
    Record(GxCall::LoadPosMtxImm, args);
}

void GXLoadNrmMtxImm(const Mtx m, u32 id) {
    u32 args[10] = {id};
    for (u32 i = 0; i < 9; ++i) args[1 + i] = F(m[i / 3][i % 3]);
    Record(GxCall::LoadNrmMtxImm, args);
}

void GXLoadTexMtxImm(const Mtx m, u32 id, u32 type) {
    u32 args[14] = {id, type};
    const u32 rows = type == GX_MTX2x4 ? 2 : 3;
    for (u32 i = 0; i < rows * 4; ++i) args[2 + i] = F(m[i / 4][i % 4]);
    Record(GxCall::LoadTexMtxImm, args);
}

void GXLoadPosMtxIndx(u16 index, u32 id) { IndexedLoad(GX_CMD_LOAD_INDX_A, index, 12, id); }
void GXLoadNrmMtxIndx3x3(u16 index, u32 id) { IndexedLoad(GX_CMD_LOAD_INDX_B, index, 9, id); }
void GXLoadTexMtxIndx(u16 index, u32 id, u32 type) { IndexedLoad(GX_CMD_LOAD_INDX_C, index, type == GX_MTX2x4 ? 8 : 12, id); }
void GXLoadLightObjIndx(u16 index, u32 light) {
    u32 number = 0;
    while (number < 7 && (light & (1u << number)) == 0) ++number;
    IndexedLoad(GX_CMD_LOAD_INDX_D, index, 16, number);
}

void GXLoadLightObjImm(const GXLightObj* light, u32 lightMask) {
    u32 args[17] = {lightMask};
    for (u32 w = 0; w < 16; ++w) {
        const u8* b = light->bytes + w * 4;
        args[1 + w] = (static_cast<u32>(b[0]) << 24) | (static_cast<u32>(b[1]) << 16) | (static_cast<u32>(b[2]) << 8) | b[3];
    }
    Record(GxCall::LoadLightObjImm, args);
}

void GXSetCurrentMtx(u32 id) { Record(GxCall::SetCurrentMtx, {id}); }
void GXSetViewport(f32 left, f32 top, f32 width, f32 height, f32 nearZ, f32 farZ) {
    Record(GxCall::SetViewport, {F(left), F(top), F(width), F(height), F(nearZ), F(farZ)});
}
void GXSetScissor(u32 left, u32 top, u32 width, u32 height) { Record(GxCall::SetScissor, {left, top, width, height}); }
void GXSetScissorBoxOffset(s32 x, s32 y) { Record(GxCall::SetScissorBoxOffset, {static_cast<u32>(x), static_cast<u32>(y)}); }
void GXSetCullMode(u32 mode) { Record(GxCall::SetCullMode, {mode}); }
void GXSetClipMode(u32 mode) { Record(GxCall::SetClipMode, {mode}); }
void GXSetCoPlanar(BOOL enable) { Record(GxCall::SetCoPlanar, {static_cast<u32>(enable)}); }
void GXSetNumTexGens(u8 count) { Record(GxCall::SetNumTexGens, {static_cast<u32>(count)}); }
void GXSetTexCoordGen2(u32 dst, u32 func, u32 src, u32 mtx, BOOL normalize, u32 postMtx) {
    Record(GxCall::SetTexCoordGen, {dst, func, src, mtx, static_cast<u32>(normalize), postMtx});
}
void GXEnableTexOffsets(u32 coord, BOOL lineEnable, BOOL pointEnable) {
    Record(GxCall::EnableTexOffsets, {coord, static_cast<u32>(lineEnable), static_cast<u32>(pointEnable)});
}
void GXSetLineWidth(u8 width, u32 texOffsets) { Record(GxCall::SetLineWidth, {static_cast<u32>(width), texOffsets}); }
void GXSetPointSize(u8 size, u32 texOffsets) { Record(GxCall::SetPointSize, {static_cast<u32>(size), texOffsets}); }

void GXSetNumChans(u8 count) { Record(GxCall::SetNumChans, {static_cast<u32>(count)}); }
void GXSetChanCtrl(u32 chan, BOOL enable, u32 ambSrc, u32 matSrc, u32 lightMask, u32 diffFn, u32 attnFn) {
    Record(GxCall::SetChanCtrl, {chan, static_cast<u32>(enable), ambSrc, matSrc, lightMask, diffFn, attnFn});
}
void GXSetChanAmbColor(u32 chan, GXColor colour) { Record(GxCall::SetChanAmbColor, {chan, C(colour)}); }
void GXSetChanMatColor(u32 chan, GXColor colour) { Record(GxCall::SetChanMatColor, {chan, C(colour)}); }

void GXInitLightPos(GXLightObj* light, f32 x, f32 y, f32 z) {
    PutLightF32(light, 40, x);
    PutLightF32(light, 44, y);
    PutLightF32(light, 48, z);
}
void GXInitLightDir(GXLightObj* light, f32 x, f32 y, f32 z) {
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
    for (u32 i = 0; i < 6; ++i) PutLightF32(light, 16 + i * 4, values[i]);
}

void GXSetNumTevStages(u8 count) { Record(GxCall::SetNumTevStages, {static_cast<u32>(count)}); }
void GXSetTevOrder(u32 stage, u32 coord, u32 map, u32 chan) { Record(GxCall::SetTevOrder, {stage, coord, map, chan}); }
void GXSetTevOp(u32 stage, u32 mode) { Record(GxCall::SetTevOp, {stage, mode}); }
void GXSetTevColorIn(u32 stage, u32 a, u32 b, u32 c, u32 d) { Record(GxCall::SetTevColorIn, {stage, a, b, c, d}); }
void GXSetTevAlphaIn(u32 stage, u32 a, u32 b, u32 c, u32 d) { Record(GxCall::SetTevAlphaIn, {stage, a, b, c, d}); }
void GXSetTevColorOp(u32 stage, u32 op, u32 bias, u32 scale, BOOL clamp, u32 reg) {
    Record(GxCall::SetTevColorOp, {stage, op, bias, scale, static_cast<u32>(clamp), reg});
}
void GXSetTevAlphaOp(u32 stage, u32 op, u32 bias, u32 scale, BOOL clamp, u32 reg) {
    Record(GxCall::SetTevAlphaOp, {stage, op, bias, scale, static_cast<u32>(clamp), reg});
}
void GXSetTevColor(u32 reg, GXColor colour) { Record(GxCall::SetTevColor, {reg, C(colour)}); }
void GXSetTevColorS10(u32 reg, GXColorS10 c) {
    Record(GxCall::SetTevColorS10, {reg, static_cast<u32>(c.r), static_cast<u32>(c.g), static_cast<u32>(c.b), static_cast<u32>(c.a)});
}
void GXSetTevKColor(u32 id, GXColor colour) { Record(GxCall::SetTevKColor, {id, C(colour)}); }
void GXSetTevKColorSel(u32 stage, u32 sel) { Record(GxCall::SetTevKColorSel, {stage, sel}); }
void GXSetTevKAlphaSel(u32 stage, u32 sel) { Record(GxCall::SetTevKAlphaSel, {stage, sel}); }
void GXSetTevSwapMode(u32 stage, u32 rasSwap, u32 texSwap) { Record(GxCall::SetTevSwapMode, {stage, rasSwap, texSwap}); }
void GXSetTevSwapModeTable(u32 table, u32 red, u32 green, u32 blue, u32 alpha) {
    Record(GxCall::SetTevSwapModeTable, {table, red, green, blue, alpha});
}
void GXSetTevDirect(u32 stage) { Record(GxCall::SetTevDirect, {stage}); }
void GXSetTevIndirect(u32 stage, u32 indStage, u32 format, u32 bias, u32 mtx, u32 wrapS, u32 wrapT, BOOL addPrev,
                      BOOL utcLod, u32 alphaSel) {
    Record(GxCall::SetTevIndirect, {stage, indStage, format, bias, mtx, wrapS, wrapT, static_cast<u32>(addPrev),
                                    static_cast<u32>(utcLod), alphaSel});
}
void GXSetNumIndStages(u8 count) { Record(GxCall::SetNumIndStages, {static_cast<u32>(count)}); }
void GXSetIndTexOrder(u32 indStage, u32 coord, u32 map) { Record(GxCall::SetIndTexOrder, {indStage, coord, map}); }
void GXSetIndTexMtx(u32 mtx, const f32 offsets[2][3], s8 scaleExp) {
    Record(GxCall::SetIndTexMtx, {mtx, F(offsets[0][0]), F(offsets[0][1]), F(offsets[0][2]), F(offsets[1][0]),
                                  F(offsets[1][1]), F(offsets[1][2]), static_cast<u32>(static_cast<s32>(scaleExp))});
}
void GXSetIndTexCoordScale(u32 indStage, u32 scaleS, u32 scaleT) { Record(GxCall::SetIndTexCoordScale, {indStage, scaleS, scaleT}); }

void GXInitTexObj(GXTexObj* obj, void* image, u16 width, u16 height, u32 format, u32 wrapS, u32 wrapT, BOOL mipmap) {
    *obj = GXTexObj{};
    obj->imagePhys = Phys(image);
    obj->width = width;
    obj->height = height;
    obj->format = format;
    obj->wrapS = wrapS;
    obj->wrapT = wrapT;
    obj->mipmap = mipmap != FALSE;
    obj->minFilter = mipmap ? GX_LIN_MIP_LIN : GX_LINEAR;
    obj->magFilter = GX_LINEAR;
    obj->maxLod = mipmap ? 10.0f : 0.0f;
    obj->edgeLod = 1;
}
void GXInitTexObjCI(GXTexObj* obj, void* image, u16 width, u16 height, u32 format, u32 wrapS, u32 wrapT, BOOL mipmap,
                    u32 tlutName) {
    GXInitTexObj(obj, image, width, height, format, wrapS, wrapT, mipmap);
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
    Record(GxCall::LoadTexObj, {map, t->imagePhys, t->width, t->height, t->format, t->wrapS, t->wrapT, t->mipmap,
                                t->minFilter, t->magFilter, F(t->minLod), F(t->maxLod), F(t->lodBias), t->biasClamp,
                                t->edgeLod, t->maxAniso, t->tlutName});
}
void GXInitTlutObj(GXTlutObj* obj, void* table, u32 format, u16 entries) { *obj = GXTlutObj{Phys(table), format, entries}; }
void GXLoadTlut(const GXTlutObj* obj, u32 tlutName) {
    Record(GxCall::LoadTlut, {tlutName, obj->tablePhys, obj->format, obj->entries});
}
void GXInvalidateTexAll() { Record(GxCall::InvalidateTexAll); }

u32 GXGetTexBufferSize(u16 width, u16 height, u32 format, BOOL mipmap, u8 maxLod) {
    const TexBlock block = BlockOf(format);
    auto levelSize = [&](u32 w, u32 h) { return ((w + block.width - 1) / block.width) * ((h + block.height - 1) / block.height) * block.bytes; };
    if (!mipmap) return levelSize(width, height);
    u32 total = 0;
    u32 w = width;
    u32 h = height;
    for (u32 level = 0; level <= maxLod; ++level) {
        total += levelSize(w, h);
        if (w == 1 && h == 1) break;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return total;
}

void GXSetBlendMode(u32 type, u32 srcFactor, u32 dstFactor, u32 logicOp) {
    Record(GxCall::SetBlendMode, {type, srcFactor, dstFactor, logicOp});
}
void GXSetAlphaCompare(u32 comp0, u8 ref0, u32 op, u32 comp1, u8 ref1) {
    Record(GxCall::SetAlphaCompare, {comp0, static_cast<u32>(ref0), op, comp1, static_cast<u32>(ref1)});
}
void GXSetZMode(BOOL compare, u32 func, BOOL update) {
    Record(GxCall::SetZMode, {static_cast<u32>(compare), func, static_cast<u32>(update)});
}
void GXSetZCompLoc(BOOL beforeTexture) { Record(GxCall::SetZCompLoc, {static_cast<u32>(beforeTexture)}); }
void GXSetZTexture(u32 op, u32 format, u32 bias) { Record(GxCall::SetZTexture, {op, format, bias}); }
void GXSetDstAlpha(BOOL enable, u8 alpha) { Record(GxCall::SetDstAlpha, {static_cast<u32>(enable), static_cast<u32>(alpha)}); }
void GXSetColorUpdate(BOOL enable) { Record(GxCall::SetColorUpdate, {static_cast<u32>(enable)}); }
void GXSetAlphaUpdate(BOOL enable) { Record(GxCall::SetAlphaUpdate, {static_cast<u32>(enable)}); }
void GXSetDither(BOOL enable) { Record(GxCall::SetDither, {static_cast<u32>(enable)}); }
void GXSetFog(u32 type, f32 startZ, f32 endZ, f32 nearZ, f32 farZ, GXColor colour) {
    Record(GxCall::SetFog, {type, F(startZ), F(endZ), F(nearZ), F(farZ), C(colour)});
}
void GXSetPixelFmt(u32 pixelFormat, u32 zFormat) { Record(GxCall::SetPixelFmt, {pixelFormat, zFormat}); }
void GXPixModeSync() { Record(GxCall::PixModeSync); }

void GXSetTexCopySrc(u16 left, u16 top, u16 width, u16 height) {
    Record(GxCall::SetTexCopySrc, {static_cast<u32>(left), static_cast<u32>(top), static_cast<u32>(width), static_cast<u32>(height)});
}
void GXSetTexCopyDst(u16 width, u16 height, u32 format, BOOL mipmap) {
    Record(GxCall::SetTexCopyDst, {static_cast<u32>(width), static_cast<u32>(height), format, static_cast<u32>(mipmap)});
}
void GXCopyTex(void* dest, BOOL clear) { Record(GxCall::CopyTex, {Phys(dest), static_cast<u32>(clear)}); }
void GXSetDispCopySrc(u16 left, u16 top, u16 width, u16 height) {
    gDispCopyHeight = height;
    Record(GxCall::SetDispCopySrc, {static_cast<u32>(left), static_cast<u32>(top), static_cast<u32>(width), static_cast<u32>(height)});
}
void GXSetDispCopyDst(u16 width, u16 height) { Record(GxCall::SetDispCopyDst, {static_cast<u32>(width), static_cast<u32>(height)}); }
u32 GXSetDispCopyYScale(f32 scale) {
    Record(GxCall::SetDispCopyYScale, {F(scale)});
    return static_cast<u32>(static_cast<f32>(gDispCopyHeight) * scale);
}
void GXSetDispCopyGamma(u32 gamma) { Record(GxCall::SetDispCopyGamma, {gamma}); }
void GXSetCopyClamp(u32 clamp) { Record(GxCall::SetCopyClamp, {clamp}); }
void GXSetCopyFilter(BOOL antiAlias, const u8 samplePattern[12][2], BOOL verticalFilter, const u8 vfilter[7]) {
    u32 args[10] = {static_cast<u32>(antiAlias)};
    for (u32 i = 0; i < 24; ++i) args[1 + i / 4] |= static_cast<u32>(samplePattern[i / 2][i % 2]) << (24 - 8 * (i % 4));
    args[7] = static_cast<u32>(verticalFilter);
    for (u32 i = 0; i < 7; ++i) args[8 + i / 4] |= static_cast<u32>(vfilter[i]) << (24 - 8 * (i % 4));
    Record(GxCall::SetCopyFilter, args);
}
void GXSetCopyClear(GXColor colour, u32 z) { Record(GxCall::SetCopyClear, {C(colour), z}); }
void GXCopyDisp(void* dest, BOOL clear) { Record(GxCall::CopyDisp, {Phys(dest), static_cast<u32>(clear)}); }

}  // extern "C"
