#pragma once
// The graphics processor's command interface.
//
// Rules of this layer:
// - Every call is encoded into the processor's current FIFO (GXSetCPUFifo), a block of console memory
//   with a base, a size, high- and low-water marks and a write pointer that callers can read back.
//   Nothing is kept on the host side: what the GPU sees is what the FIFO memory holds.
// - Draw commands (GXBegin and the vertex writers) and the indexed matrix and light loads are written
//   as the display-list bytes the shader core's primitives use; every other call is one self-delimiting
//   record of the table in platform/gx_commands.h. All multi-byte values are big-endian.
// - A FIFO never writes past its end: a write that does not fit first lets the GPU drain the FIFO when
//   it reads the same one, and is otherwise dropped (GXGetOverflowCount counts drops). A FIFO that
//   dropped a write drops everything until it is initialised again, so it never holds half a command.
// - The processor's writes reach the GPU when they are flushed, as through the console's write-gather
//   pipe: GXFlush, GXDrawDone, switching the processor's FIFO, and a full FIFO flush them. Until then
//   the GPU reads only what was flushed before (the FIFO's gpWritePtr); the writer's own writePtr is
//   always current for the thread that writes.
// - The simulated GPU reads its FIFO (GXSetGPFifo) on GXFlush, on attach and at every video retrace,
//   decodes what was flushed and fires the draw-sync and draw-done callbacks with interrupts disabled.
//   A FIFO attached from inside a callback is read after the callback returns. It draws pixels only
//   through the pixel device (platform/gx_device.h).
// - Front faces run clockwise on screen (y down); GX_CULL_BACK drops the others.
// - Addresses handed to the GPU (display lists, arrays, textures, copy destinations) are physical:
//   the console address less 0x80000000.
#include <atomic>
#include <cstdint>

#include "platform/gx_commands.h"
#include "platform/psmtx.h"
#include "platform/types.h"
#include "platform/vi.h"

// [SECTION] Values

// Primitive kinds; the low three bits of the command byte hold the vertex format.
constexpr u8 GX_QUADS = 0x80;
constexpr u8 GX_TRIANGLES = 0x90;
constexpr u8 GX_TRIANGLESTRIP = 0x98;
constexpr u8 GX_TRIANGLEFAN = 0xA0;
constexpr u8 GX_LINES = 0xA8;
constexpr u8 GX_LINESTRIP = 0xB0;
constexpr u8 GX_POINTS = 0xB8;

constexpr u32 GX_VTXFMT0 = 0;
constexpr u32 GX_MAX_VTXFMT = 8;

// Vertex attributes, in the order a vertex carries them.
enum : u32 {
    GX_VA_PNMTXIDX = 0,
    GX_VA_TEX0MTXIDX = 1,  // to GX_VA_TEX7MTXIDX = 8
    GX_VA_POS = 9,
    GX_VA_NRM = 10,
    GX_VA_CLR0 = 11,
    GX_VA_CLR1 = 12,
    GX_VA_TEX0 = 13,  // to GX_VA_TEX7 = 20
    GX_POS_MTX_ARRAY = 21,
    GX_NRM_MTX_ARRAY = 22,
    GX_TEX_MTX_ARRAY = 23,
    GX_LIGHT_ARRAY = 24,
    GX_VA_NBT = 25,
    GX_VA_MAX_ATTR = 26,
};
constexpr u32 GX_VA_TEX1 = GX_VA_TEX0 + 1;
// How an attribute reaches the vertex.
enum : u32 { GX_NONE = 0, GX_DIRECT = 1, GX_INDEX8 = 2, GX_INDEX16 = 3 };
// Component counts.
enum : u32 { GX_POS_XY = 0, GX_POS_XYZ = 1, GX_NRM_XYZ = 0, GX_NRM_NBT = 1, GX_CLR_RGB = 0, GX_CLR_RGBA = 1, GX_TEX_S = 0, GX_TEX_ST = 1 };
// Component types: numbers for positions, normals and texture coordinates; colour layouts for colours.
enum : u32 { GX_U8 = 0, GX_S8 = 1, GX_U16 = 2, GX_S16 = 3, GX_F32 = 4 };
enum : u32 { GX_RGB565 = 0, GX_RGB8 = 1, GX_RGBX8 = 2, GX_RGBA4 = 3, GX_RGBA6 = 4, GX_RGBA8 = 5 };

// Matrix ids: position/normal matrices 0, 3, ... 27; texture matrices 30 + 3k; identity 60;
// post-transform matrices 64 + 3k, identity 125.
enum : u32 { GX_PNMTX0 = 0, GX_TEXMTX0 = 30, GX_IDENTITY = 60, GX_PTTEXMTX0 = 64, GX_PTIDENTITY = 125 };
constexpr u32 GX_TEXMTX7 = GX_TEXMTX0 + 21;
constexpr u32 GX_PTTEXMTX18 = GX_PTTEXMTX0 + 54;
enum : u32 { GX_MTX3x4 = 0, GX_MTX2x4 = 1 };
enum : u32 { GX_PERSPECTIVE = 0, GX_ORTHOGRAPHIC = 1 };

// Texture-coordinate generation.
enum : u32 { GX_TEXCOORD0 = 0, GX_MAX_TEXCOORD = 8, GX_TEXCOORD_NULL = 0xFF };
enum : u32 { GX_TG_MTX3x4 = 0, GX_TG_MTX2x4 = 1 };
enum : u32 { GX_TG_POS = 0, GX_TG_NRM = 1, GX_TG_BINRM = 2, GX_TG_TANGENT = 3, GX_TG_TEX0 = 4 };  // TEXk = 4 + k

// Colour channels.
enum : u32 { GX_COLOR0 = 0, GX_COLOR1 = 1, GX_ALPHA0 = 2, GX_ALPHA1 = 3, GX_COLOR0A0 = 4, GX_COLOR1A1 = 5, GX_COLOR_ZERO = 6, GX_COLOR_NULL = 0xFF };
enum : u32 { GX_SRC_REG = 0, GX_SRC_VTX = 1 };
enum : u32 { GX_DF_NONE = 0, GX_DF_SIGN = 1, GX_DF_CLAMP = 2 };
enum : u32 { GX_AF_SPEC = 0, GX_AF_SPOT = 1, GX_AF_NONE = 2 };
enum : u32 { GX_LIGHT0 = 0x01, GX_LIGHT_NULL = 0 };  // light masks: bit i for light i

// Texture environment.
enum : u32 { GX_TEVSTAGE0 = 0, GX_MAX_TEVSTAGE = 16 };
enum : u32 { GX_TEXMAP0 = 0, GX_MAX_TEXMAP = 8, GX_TEXMAP_NULL = 0xFF };
enum : u32 {  // colour inputs
    GX_CC_CPREV = 0, GX_CC_APREV, GX_CC_C0, GX_CC_A0, GX_CC_C1, GX_CC_A1, GX_CC_C2, GX_CC_A2,
    GX_CC_TEXC, GX_CC_TEXA, GX_CC_RASC, GX_CC_RASA, GX_CC_ONE, GX_CC_HALF, GX_CC_KONST, GX_CC_ZERO,
};
enum : u32 {  // alpha inputs
    GX_CA_APREV = 0, GX_CA_A0, GX_CA_A1, GX_CA_A2, GX_CA_TEXA, GX_CA_RASA, GX_CA_KONST, GX_CA_ZERO,
};
enum : u32 { GX_TEV_ADD = 0, GX_TEV_SUB = 1 };
enum : u32 { GX_TB_ZERO = 0, GX_TB_ADDHALF = 1, GX_TB_SUBHALF = 2 };
enum : u32 { GX_CS_SCALE_1 = 0, GX_CS_SCALE_2 = 1, GX_CS_SCALE_4 = 2, GX_CS_DIVIDE_2 = 3 };
enum : u32 { GX_TEVPREV = 0, GX_TEVREG0 = 1, GX_TEVREG1 = 2, GX_TEVREG2 = 3 };
enum : u32 { GX_MODULATE = 0, GX_DECAL = 1, GX_BLEND = 2, GX_REPLACE = 3, GX_PASSCLR = 4 };
// Konstant selections: eighths 0..7 (8/8 = 0, 7/8 = 1, ... 1/8 = 7), then konstant registers.
enum : u32 {
    GX_TEV_KCSEL_8_8 = 0x00, GX_TEV_KCSEL_2_8 = 0x06, GX_TEV_KCSEL_K0 = 0x0C, GX_TEV_KCSEL_K1 = 0x0D,
    GX_TEV_KCSEL_K2 = 0x0E, GX_TEV_KCSEL_K3 = 0x0F,
};
enum : u32 { GX_TEV_KASEL_8_8 = 0x00, GX_TEV_KASEL_K0_A = 0x1C, GX_TEV_KASEL_K1_A = 0x1D, GX_TEV_KASEL_K2_A = 0x1E };
enum : u32 { GX_KCOLOR0 = 0, GX_KCOLOR1, GX_KCOLOR2, GX_KCOLOR3 };
enum : u32 { GX_TEV_SWAP0 = 0, GX_TEV_SWAP1, GX_TEV_SWAP2, GX_TEV_SWAP3 };
enum : u32 { GX_CH_RED = 0, GX_CH_GREEN, GX_CH_BLUE, GX_CH_ALPHA };
enum : u32 { GX_INDTEXSTAGE0 = 0, GX_ITS_1 = 0 };
// Indirect stages: offset format, bias (bit 0 s, 1 t, 2 u), matrix, wrap of the stage's own coordinate.
enum : u32 { GX_ITF_8 = 0, GX_ITF_5, GX_ITF_4, GX_ITF_3 };
enum : u32 { GX_ITB_NONE = 0, GX_ITB_S, GX_ITB_T, GX_ITB_ST, GX_ITB_U, GX_ITB_SU, GX_ITB_TU, GX_ITB_STU };
enum : u32 { GX_ITM_OFF = 0, GX_ITM_0, GX_ITM_1, GX_ITM_2 };
enum : u32 { GX_ITW_OFF = 0, GX_ITW_256, GX_ITW_128, GX_ITW_64, GX_ITW_32, GX_ITW_16, GX_ITW_0 };

// Pixel engine.
enum : u32 { GX_NEVER = 0, GX_LESS, GX_EQUAL, GX_LEQUAL, GX_GREATER, GX_NEQUAL, GX_GEQUAL, GX_ALWAYS };
enum : u32 { GX_AOP_AND = 0, GX_AOP_OR, GX_AOP_XOR, GX_AOP_XNOR };
enum : u32 { GX_BM_NONE = 0, GX_BM_BLEND = 1, GX_BM_LOGIC = 2, GX_BM_SUBTRACT = 3 };
enum : u32 {
    GX_BL_ZERO = 0, GX_BL_ONE, GX_BL_SRCCLR, GX_BL_INVSRCCLR, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA,
    GX_BL_DSTALPHA, GX_BL_INVDSTALPHA,
};
// In the source slot, values 2 and 3 read the destination colour.
enum : u32 { GX_BL_DSTCLR = 2, GX_BL_INVDSTCLR = 3 };
enum : u32 { GX_LO_CLEAR = 0, GX_LO_COPY = 3 };
enum : u32 { GX_CULL_NONE = 0, GX_CULL_FRONT = 1, GX_CULL_BACK = 2, GX_CULL_ALL = 3 };
enum : u32 { GX_CLIP_ENABLE = 0, GX_CLIP_DISABLE = 1 };
enum : u32 { GX_ZT_DISABLE = 0, GX_ZT_ADD = 1, GX_ZT_REPLACE = 2 };
enum : u32 {
    GX_FOG_NONE = 0, GX_FOG_LIN = 2, GX_FOG_EXP = 4, GX_FOG_EXP2 = 5, GX_FOG_REVEXP = 6, GX_FOG_REVEXP2 = 7,
};
enum : u32 { GX_PF_RGB8_Z24 = 0, GX_PF_RGBA6_Z24 = 1, GX_PF_RGB565_Z16 = 2 };
enum : u32 { GX_ZC_LINEAR = 0 };
enum : u32 { GX_CLAMP_NONE = 0, GX_CLAMP_TOP = 1, GX_CLAMP_BOTTOM = 2 };
enum : u32 { GX_PERF0_NONE = 0x23, GX_PERF1_NONE = 0x16 };
enum : u32 { GX_TO_ZERO = 0, GX_TO_SIXTEENTH, GX_TO_EIGHTH, GX_TO_FOURTH, GX_TO_HALF, GX_TO_ONE };

// Texture formats and sampling.
enum : u32 {
    GX_TF_I4 = 0x0, GX_TF_I8 = 0x1, GX_TF_IA4 = 0x2, GX_TF_IA8 = 0x3, GX_TF_RGB565 = 0x4, GX_TF_RGB5A3 = 0x5,
    GX_TF_RGBA8 = 0x6, GX_TF_C4 = 0x8, GX_TF_C8 = 0x9, GX_TF_C14X2 = 0xA, GX_TF_CMPR = 0xE,
    GX_TF_Z8 = 0x11, GX_TF_Z16 = 0x13, GX_TF_Z24X8 = 0x16,
};
// Texture-copy formats: one channel as an 8-bit image in the I8 layout (A8 the alpha, R8, G8, B8), or two
// channels as a 16-bit image in the IA8 layout, the first named channel in the first byte (RG8, GB8).
enum : u32 { GX_CTF_A8 = 0x27, GX_CTF_R8 = 0x28, GX_CTF_G8 = 0x29, GX_CTF_B8 = 0x2A, GX_CTF_RG8 = 0x2B, GX_CTF_GB8 = 0x2C };
enum : u32 { GX_TL_IA8 = 0, GX_TL_RGB565 = 1, GX_TL_RGB5A3 = 2 };
enum : u32 { GX_CLAMP = 0, GX_REPEAT = 1, GX_MIRROR = 2 };
enum : u32 { GX_NEAR = 0, GX_LINEAR, GX_NEAR_MIP_NEAR, GX_LIN_MIP_NEAR, GX_NEAR_MIP_LIN, GX_LIN_MIP_LIN };
enum : u32 { GX_ANISO_1 = 0, GX_ANISO_2, GX_ANISO_4 };

// [SECTION] Types

struct GXColor {
    u8 r, g, b, a;
};
struct GXColorS10 {
    s16 r, g, b, a;
};

// A command FIFO. `base` must be console memory (32-byte aligned); the pointers stay in
// [base, base + size]. `readPtr` is how far the GPU has read.
struct GXFifoObj {
    u8* base;
    u32 size;
    u32 hiWatermark;
    u32 loWatermark;
    u8* readPtr;
    u8* writePtr;    // where the processor writes next
    u32 overflowed;  // non-zero once a write was dropped
    u8* gpWritePtr;  // how far the GPU may read: writePtr as of the last flush
    u8* writeEnd;    // where the processor's writes stop: base + size, or base once one was dropped
};

// A texture image as the GPU samples it; fields set by the GXInitTexObj family.
struct GXTexObj {
    u32 imagePhys;
    u16 width, height;
    u32 format;
    u32 wrapS, wrapT;
    u32 mipmap;
    u32 minFilter, magFilter;
    f32 minLod, maxLod, lodBias;
    u32 biasClamp, edgeLod, maxAniso;
    u32 tlutName;  // palettized formats: the palette slot
};

struct GXTlutObj {
    u32 tablePhys;
    u32 format;
    u32 entries;
};

// A light as the GPU reads it from memory (the light array, 64-byte stride): big-endian fields at
// fixed offsets, written by GXInitLight*: colour RGBA at 12, angle attenuation a0..a2 at 16,
// distance attenuation k0..k2 at 28, position at 40, direction at 52.
struct GXLightObj {
    u8 bytes[64];
};
static_assert(sizeof(GXLightObj) == 64);

using GXDrawSyncCallback = void (*)(u16 token);
using GXDrawDoneCallback = void (*)();
using GXBreakPtCallback = void (*)();

extern "C" {

// [SECTION] FIFOs and synchronisation

// Initialises `base` (size bytes, console memory) as the FIFO of both processor and GPU and sets the
// default state; returns the FIFO object.
GXFifoObj* GXInit(void* base, u32 size);
void GXInitFifoBase(GXFifoObj* fifo, void* base, u32 size);
void GXInitFifoPtrs(GXFifoObj* fifo, void* readPtr, void* writePtr);
void GXInitFifoLimits(GXFifoObj* fifo, u32 hiWatermark, u32 loWatermark);
void GXSetCPUFifo(GXFifoObj* fifo);
// Makes `fifo` the GPU's and reads what it holds beyond its read pointer.
void GXSetGPFifo(GXFifoObj* fifo);
// Copy the state of the processor's / the GPU's FIFO into `out`.
void GXGetCPUFifo(GXFifoObj* out);
void GXGetGPFifo(GXFifoObj* out);
void GXGetFifoPtrs(const GXFifoObj* fifo, void** readPtr, void** writePtr);
// Lets the GPU read what was written.
void GXFlush();
u32 GXGetOverflowCount();
u32 GXResetOverflowCount();

inline void GXSetDrawSync(u16 token);
u16 GXReadDrawSync();
void GXSetDrawDone();
// GXSetDrawDone, flush, and wait until the GPU has read it.
void GXDrawDone();
// Drops what the GPU has not read yet.
void GXAbortFrame();
GXDrawSyncCallback GXSetDrawSyncCallback(GXDrawSyncCallback callback);
GXDrawDoneCallback GXSetDrawDoneCallback(GXDrawDoneCallback callback);
GXBreakPtCallback GXSetBreakPtCallback(GXBreakPtCallback callback);
void GXDisableBreakPt();
void GXSetGPMetric(u32 perf0, u32 perf1);
void GXClearGPMetric();

// [SECTION] Vertices and display lists

inline void GXClearVtxDesc();
inline void GXSetVtxDesc(u32 attr, u32 type);
void GXSetVtxAttrFmt(u32 vtxfmt, u32 attr, u32 count, u32 type, u8 frac);
// `data` is console memory; the GPU is given its physical address.
void GXSetArray(u32 attr, const void* data, u8 stride);
void GXInvalidateVtxCache();
// `list` is console memory, 32-byte aligned; `bytes` a multiple of 32.
inline void GXCallDisplayList(const void* list, u32 bytes);
inline void GXBegin(u8 primitive, u8 vtxfmt, u16 count);
inline void GXEnd() {}

// [SECTION] Transform

void GXSetProjection(const Mtx44 m, u32 type);
void GXLoadPosMtxImm(const Mtx m, u32 id);
void GXLoadNrmMtxImm(const Mtx m, u32 id);
void GXLoadTexMtxImm(const Mtx m, u32 id, u32 type);
// Indexed loads from the matrix and light arrays (GXSetArray), 16-bit index.
inline void GXLoadPosMtxIndx(u16 index, u32 id);
inline void GXLoadNrmMtxIndx3x3(u16 index, u32 id);
inline void GXLoadTexMtxIndx(u16 index, u32 id, u32 type);
void GXLoadLightObjIndx(u16 index, u32 light);
void GXLoadLightObjImm(const GXLightObj* light, u32 lightMask);
inline void GXSetCurrentMtx(u32 id);
void GXSetViewport(f32 left, f32 top, f32 width, f32 height, f32 nearZ, f32 farZ);
void GXSetScissor(u32 left, u32 top, u32 width, u32 height);
void GXSetScissorBoxOffset(s32 x, s32 y);
inline void GXSetCullMode(u32 mode);
void GXSetClipMode(u32 mode);
void GXSetCoPlanar(BOOL enable);
inline void GXSetNumTexGens(u8 count);
void GXSetTexCoordGen2(u32 dst, u32 func, u32 src, u32 mtx, BOOL normalize, u32 postMtx);
inline void GXSetTexCoordGen(u32 dst, u32 func, u32 src, u32 mtx) { GXSetTexCoordGen2(dst, func, src, mtx, FALSE, GX_PTIDENTITY); }
void GXEnableTexOffsets(u32 coord, BOOL lineEnable, BOOL pointEnable);
void GXSetLineWidth(u8 width, u32 texOffsets);  // sixths of a pixel
void GXSetPointSize(u8 size, u32 texOffsets);

// [SECTION] Lighting

inline void GXSetNumChans(u8 count);
void GXSetChanCtrl(u32 chan, BOOL enable, u32 ambSrc, u32 matSrc, u32 lightMask, u32 diffFn, u32 attnFn);
inline void GXSetChanAmbColor(u32 chan, GXColor colour);
inline void GXSetChanMatColor(u32 chan, GXColor colour);
void GXInitLightPos(GXLightObj* light, f32 x, f32 y, f32 z);
void GXInitLightDir(GXLightObj* light, f32 x, f32 y, f32 z);
void GXInitLightColor(GXLightObj* light, GXColor colour);
void GXInitLightAttn(GXLightObj* light, f32 a0, f32 a1, f32 a2, f32 k0, f32 k1, f32 k2);

// [SECTION] Texture environment

inline void GXSetNumTevStages(u8 count);
inline void GXSetTevOrder(u32 stage, u32 coord, u32 map, u32 chan);
inline void GXSetTevOp(u32 stage, u32 mode);
inline void GXSetTevColorIn(u32 stage, u32 a, u32 b, u32 c, u32 d);
inline void GXSetTevAlphaIn(u32 stage, u32 a, u32 b, u32 c, u32 d);
void GXSetTevColorOp(u32 stage, u32 op, u32 bias, u32 scale, BOOL clamp, u32 reg);
void GXSetTevAlphaOp(u32 stage, u32 op, u32 bias, u32 scale, BOOL clamp, u32 reg);
inline void GXSetTevColor(u32 reg, GXColor colour);
void GXSetTevColorS10(u32 reg, GXColorS10 colour);
inline void GXSetTevKColor(u32 id, GXColor colour);
inline void GXSetTevKColorSel(u32 stage, u32 sel);
inline void GXSetTevKAlphaSel(u32 stage, u32 sel);
void GXSetTevSwapMode(u32 stage, u32 rasSwap, u32 texSwap);
void GXSetTevSwapModeTable(u32 table, u32 red, u32 green, u32 blue, u32 alpha);
void GXSetTevDirect(u32 stage);
void GXSetTevIndirect(u32 stage, u32 indStage, u32 format, u32 bias, u32 mtx, u32 wrapS, u32 wrapT, BOOL addPrev,
                      BOOL utcLod, u32 alphaSel);
void GXSetNumIndStages(u8 count);
void GXSetIndTexOrder(u32 indStage, u32 coord, u32 map);
void GXSetIndTexMtx(u32 mtx, const f32 offsets[2][3], s8 scaleExp);
void GXSetIndTexCoordScale(u32 indStage, u32 scaleS, u32 scaleT);

// [SECTION] Textures

void GXInitTexObj(GXTexObj* obj, void* image, u16 width, u16 height, u32 format, u32 wrapS, u32 wrapT, BOOL mipmap);
void GXInitTexObjCI(GXTexObj* obj, void* image, u16 width, u16 height, u32 format, u32 wrapS, u32 wrapT, BOOL mipmap,
                    u32 tlutName);
void GXInitTexObjLOD(GXTexObj* obj, u32 minFilter, u32 magFilter, f32 minLod, f32 maxLod, f32 lodBias, BOOL biasClamp,
                     BOOL edgeLod, u32 maxAniso);
void GXLoadTexObj(const GXTexObj* obj, u32 map);
void GXInitTlutObj(GXTlutObj* obj, void* table, u32 format, u16 entries);
void GXLoadTlut(const GXTlutObj* obj, u32 tlutName);
void GXInvalidateTexAll();
// Bytes of a texture image of that size and format in the GPU's block layout (mip levels down to 1x1
// when `mipmap`, at most maxLod + 1 levels).
u32 GXGetTexBufferSize(u16 width, u16 height, u32 format, BOOL mipmap, u8 maxLod);

// [SECTION] Pixel engine

inline void GXSetBlendMode(u32 type, u32 srcFactor, u32 dstFactor, u32 logicOp);
inline void GXSetAlphaCompare(u32 comp0, u8 ref0, u32 op, u32 comp1, u8 ref1);
inline void GXSetZMode(BOOL compare, u32 func, BOOL update);
inline void GXSetZCompLoc(BOOL beforeTexture);
void GXSetZTexture(u32 op, u32 format, u32 bias);
void GXSetDstAlpha(BOOL enable, u8 alpha);
inline void GXSetColorUpdate(BOOL enable);
inline void GXSetAlphaUpdate(BOOL enable);
void GXSetDither(BOOL enable);
void GXSetFog(u32 type, f32 startZ, f32 endZ, f32 nearZ, f32 farZ, GXColor colour);
void GXSetPixelFmt(u32 pixelFormat, u32 zFormat);
void GXPixModeSync();

// [SECTION] Copies

void GXSetTexCopySrc(u16 left, u16 top, u16 width, u16 height);
void GXSetTexCopyDst(u16 width, u16 height, u32 format, BOOL mipmap);
void GXCopyTex(void* dest, BOOL clear);
void GXSetDispCopySrc(u16 left, u16 top, u16 width, u16 height);
void GXSetDispCopyDst(u16 width, u16 height);
// Returns the number of lines the copy writes.
u32 GXSetDispCopyYScale(f32 scale);
void GXSetDispCopyGamma(u32 gamma);  // 0 = 1.0
void GXSetCopyClamp(u32 clamp);
void GXSetCopyFilter(BOOL antiAlias, const u8 samplePattern[12][2], BOOL verticalFilter, const u8 vfilter[7]);
void GXSetCopyClear(GXColor colour, u32 z);
void GXCopyDisp(void* dest, BOOL clear);

}  // extern "C"

// [SECTION] Writing the processor's FIFO

namespace Platform::Gx {

// The processor's FIFO; never null after GXInit.
extern GXFifoObj* gCpuFifo;
// Reserve when the bytes do not fit: lets the GPU drain its own FIFO first, else drops them.
u8* ReserveSlow(u32 bytes);

// Takes the next `bytes` bytes of the processor's FIFO for one command, which the caller then writes
// whole; when they were dropped it returns a scratch block instead. The GPU sees them once flushed.
inline u8* Reserve(u32 bytes) {
    GXFifoObj* fifo = gCpuFifo;
    u8* at = fifo->writePtr;
    if (__builtin_expect(reinterpret_cast<std::uintptr_t>(at) + bytes <= reinterpret_cast<std::uintptr_t>(fifo->writeEnd), 1)) {
        fifo->writePtr = at + bytes;
        return at;
    }
    return ReserveSlow(bytes);
}

// Command bytes are stored as whole 16-, 32- and 64-bit values (big-endian) rather than byte by byte:
// the compiler then knows they cannot change the FIFO object, and keeps its fields in registers from
// one call to the next. Odd lengths are written as two overlapping stores of the same bytes.
typedef u16 __attribute__((aligned(1))) Unaligned16;
typedef u32 __attribute__((aligned(1))) Unaligned32;
typedef u64 __attribute__((aligned(1))) Unaligned64;

inline void Put16(u8* p, u16 v) { *reinterpret_cast<Unaligned16*>(p) = __builtin_bswap16(v); }
inline void Put32(u8* p, u32 v) { *reinterpret_cast<Unaligned32*>(p) = __builtin_bswap32(v); }
// Two words: `first`, then `second`.
inline void Put32x2(u8* p, u32 first, u32 second) {
    *reinterpret_cast<Unaligned64*>(p) = (static_cast<u64>(__builtin_bswap32(second)) << 32) | __builtin_bswap32(first);
}
inline u32 Bits(f32 f) {
    u32 v;
    __builtin_memcpy(&v, &f, 4);
    return v;
}
inline void PutF32(u8* p, f32 f) { Put32(p, Bits(f)); }
inline u32 Rgba(GXColor c) {
    return (static_cast<u32>(c.r) << 24) | (static_cast<u32>(c.g) << 16) | (static_cast<u32>(c.b) << 8) | c.a;
}

// Records (GX_CMD_RECORD, call, argument count, arguments) of up to five argument words; longer ones
// go through RecordWords.
inline u32 RecordHeader(GxCall call, u32 words) { return 0x70000000u | (static_cast<u32>(call) << 16) | words; }
inline void Record(GxCall call) {
    u8* p = Reserve(4);
    Put32(p, RecordHeader(call, 0));
}
inline void Record(GxCall call, u32 a) {
    u8* p = Reserve(8);
    Put32x2(p, RecordHeader(call, 1), a);
}
inline void Record(GxCall call, u32 a, u32 b) {
    u8* p = Reserve(12);
    Put32x2(p, RecordHeader(call, 2), a);
    Put32(p + 8, b);
}
inline void Record(GxCall call, u32 a, u32 b, u32 c) {
    u8* p = Reserve(16);
    Put32x2(p, RecordHeader(call, 3), a);
    Put32x2(p + 8, b, c);
}
inline void Record(GxCall call, u32 a, u32 b, u32 c, u32 d) {
    u8* p = Reserve(20);
    Put32x2(p, RecordHeader(call, 4), a);
    Put32x2(p + 8, b, c);
    Put32(p + 16, d);
}
inline void Record(GxCall call, u32 a, u32 b, u32 c, u32 d, u32 e) {
    u8* p = Reserve(24);
    Put32x2(p, RecordHeader(call, 5), a);
    Put32x2(p + 8, b, c);
    Put32x2(p + 16, d, e);
}
void RecordWords(GxCall call, const u32* args, u32 count);

// A load from the matrix or light arrays: command, index, (words - 1) << 12 | destination.
inline void IndexedLoad(u8 command, u16 index, u32 words, u32 destination) {
    const u32 w = ((words - 1) << 12) | (destination & 0xFFF);
    u8* p = Reserve(5);
    Put32(p, (static_cast<u32>(command) << 24) | (static_cast<u32>(index) << 8) | ((w >> 8) & 0xFF));
    Put16(p + 3, static_cast<u16>(w));
}

// The physical address the GPU is given for console memory (0 for null). MEM1 is looked up here;
// everything else goes through PhysSlow.
struct PhysSpan {
    std::uintptr_t begin;
    std::uintptr_t size;
};
extern PhysSpan gMem1Span;
u32 PhysSlow(const void* address);
inline u32 Phys(const void* address) {
    const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(address) - gMem1Span.begin;
    if (__builtin_expect(offset < gMem1Span.size, 1)) return static_cast<u32>(offset);
    return PhysSlow(address);
}

}  // namespace Platform::Gx

// [SECTION] The calls made per draw and per state change, inline

extern "C" {

inline void GXSetDrawSync(u16 token) { Platform::Gx::Record(GxCall::SetDrawSync, token); }
inline void GXClearVtxDesc() { Platform::Gx::Record(GxCall::ClearVtxDesc); }
inline void GXSetVtxDesc(u32 attr, u32 type) { Platform::Gx::Record(GxCall::SetVtxDesc, attr, type); }
inline void GXCallDisplayList(const void* list, u32 bytes) {
    Platform::Gx::Record(GxCall::CallDisplayList, Platform::Gx::Phys(list), bytes);
}
inline void GXBegin(u8 primitive, u8 vtxfmt, u16 count) {
    u8* p = Platform::Gx::Reserve(3);
    Platform::Gx::Put16(p, static_cast<u16>((((primitive & 0xF8) | (vtxfmt & 7)) << 8) | (count >> 8)));
    Platform::Gx::Put16(p + 1, count);
}
inline void GXLoadPosMtxIndx(u16 index, u32 id) { Platform::Gx::IndexedLoad(GX_CMD_LOAD_INDX_A, index, 12, id); }
inline void GXLoadNrmMtxIndx3x3(u16 index, u32 id) { Platform::Gx::IndexedLoad(GX_CMD_LOAD_INDX_B, index, 9, id); }
inline void GXLoadTexMtxIndx(u16 index, u32 id, u32 type) {
    Platform::Gx::IndexedLoad(GX_CMD_LOAD_INDX_C, index, type == GX_MTX2x4 ? 8 : 12, id);
}
inline void GXSetCurrentMtx(u32 id) { Platform::Gx::Record(GxCall::SetCurrentMtx, id); }
inline void GXSetCullMode(u32 mode) { Platform::Gx::Record(GxCall::SetCullMode, mode); }
inline void GXSetNumTexGens(u8 count) { Platform::Gx::Record(GxCall::SetNumTexGens, count); }
inline void GXSetNumChans(u8 count) { Platform::Gx::Record(GxCall::SetNumChans, count); }
inline void GXSetChanAmbColor(u32 chan, GXColor colour) {
    Platform::Gx::Record(GxCall::SetChanAmbColor, chan, Platform::Gx::Rgba(colour));
}
inline void GXSetChanMatColor(u32 chan, GXColor colour) {
    Platform::Gx::Record(GxCall::SetChanMatColor, chan, Platform::Gx::Rgba(colour));
}
inline void GXSetNumTevStages(u8 count) { Platform::Gx::Record(GxCall::SetNumTevStages, count); }
inline void GXSetTevOrder(u32 stage, u32 coord, u32 map, u32 chan) {
    Platform::Gx::Record(GxCall::SetTevOrder, stage, coord, map, chan);
}
inline void GXSetTevOp(u32 stage, u32 mode) { Platform::Gx::Record(GxCall::SetTevOp, stage, mode); }
inline void GXSetTevColorIn(u32 stage, u32 a, u32 b, u32 c, u32 d) {
    Platform::Gx::Record(GxCall::SetTevColorIn, stage, a, b, c, d);
}
inline void GXSetTevAlphaIn(u32 stage, u32 a, u32 b, u32 c, u32 d) {
    Platform::Gx::Record(GxCall::SetTevAlphaIn, stage, a, b, c, d);
}
inline void GXSetTevColor(u32 reg, GXColor colour) { Platform::Gx::Record(GxCall::SetTevColor, reg, Platform::Gx::Rgba(colour)); }
inline void GXSetTevKColor(u32 id, GXColor colour) { Platform::Gx::Record(GxCall::SetTevKColor, id, Platform::Gx::Rgba(colour)); }
inline void GXSetTevKColorSel(u32 stage, u32 sel) { Platform::Gx::Record(GxCall::SetTevKColorSel, stage, sel); }
inline void GXSetTevKAlphaSel(u32 stage, u32 sel) { Platform::Gx::Record(GxCall::SetTevKAlphaSel, stage, sel); }
inline void GXSetBlendMode(u32 type, u32 srcFactor, u32 dstFactor, u32 logicOp) {
    Platform::Gx::Record(GxCall::SetBlendMode, type, srcFactor, dstFactor, logicOp);
}
inline void GXSetAlphaCompare(u32 comp0, u8 ref0, u32 op, u32 comp1, u8 ref1) {
    Platform::Gx::Record(GxCall::SetAlphaCompare, comp0, ref0, op, comp1, ref1);
}
inline void GXSetZMode(BOOL compare, u32 func, BOOL update) {
    Platform::Gx::Record(GxCall::SetZMode, static_cast<u32>(compare), func, static_cast<u32>(update));
}
inline void GXSetZCompLoc(BOOL beforeTexture) { Platform::Gx::Record(GxCall::SetZCompLoc, static_cast<u32>(beforeTexture)); }
inline void GXSetColorUpdate(BOOL enable) { Platform::Gx::Record(GxCall::SetColorUpdate, static_cast<u32>(enable)); }
inline void GXSetAlphaUpdate(BOOL enable) { Platform::Gx::Record(GxCall::SetAlphaUpdate, static_cast<u32>(enable)); }

}  // extern "C"

// [SECTION] Immediate vertex data (between GXBegin and GXEnd)

inline void GXPosition3f32(f32 x, f32 y, f32 z) {
    u8* p = Platform::Gx::Reserve(12);
    Platform::Gx::Put32x2(p, Platform::Gx::Bits(x), Platform::Gx::Bits(y));
    Platform::Gx::PutF32(p + 8, z);
}
inline void GXPosition3s16(s16 x, s16 y, s16 z) {
    u8* p = Platform::Gx::Reserve(6);
    Platform::Gx::Put32(p, (static_cast<u32>(static_cast<u16>(x)) << 16) | static_cast<u16>(y));
    Platform::Gx::Put16(p + 4, static_cast<u16>(z));
}
inline void GXPosition1x8(u8 index) {
    u8* p = Platform::Gx::Reserve(1);
    p[0] = index;
}
inline void GXPosition1x16(u16 index) {
    u8* p = Platform::Gx::Reserve(2);
    Platform::Gx::Put16(p, index);
}
inline void GXMatrixIndex1u8(u8 index) { GXPosition1x8(index); }
inline void GXNormal3f32(f32 x, f32 y, f32 z) { GXPosition3f32(x, y, z); }
inline void GXNormal3s8(s8 x, s8 y, s8 z) {
    u8* p = Platform::Gx::Reserve(3);
    Platform::Gx::Put16(p, static_cast<u16>((static_cast<u8>(x) << 8) | static_cast<u8>(y)));
    Platform::Gx::Put16(p + 1, static_cast<u16>((static_cast<u8>(y) << 8) | static_cast<u8>(z)));
}
inline void GXColor1u32(u32 rgba) {  // red in the top byte
    u8* p = Platform::Gx::Reserve(4);
    Platform::Gx::Put32(p, rgba);
}
inline void GXColor4u8(u8 r, u8 g, u8 b, u8 a) {
    GXColor1u32((static_cast<u32>(r) << 24) | (static_cast<u32>(g) << 16) | (static_cast<u32>(b) << 8) | a);
}
inline void GXTexCoord2f32(f32 s, f32 t) {
    u8* p = Platform::Gx::Reserve(8);
    Platform::Gx::Put32x2(p, Platform::Gx::Bits(s), Platform::Gx::Bits(t));
}
inline void GXTexCoord2s16(s16 s, s16 t) {
    u8* p = Platform::Gx::Reserve(4);
    Platform::Gx::Put32(p, (static_cast<u32>(static_cast<u16>(s)) << 16) | static_cast<u16>(t));
}
inline void GXTexCoord2u16(u16 s, u16 t) { GXTexCoord2s16(static_cast<s16>(s), static_cast<s16>(t)); }

// [SECTION] Host controls (tests and the program)

enum class GxVertexUse : u8;  // platform/gx_stream.h

namespace Platform {

// Receives every command the simulated GPU reads (platform/gx_stream.h), on the thread that runs it.
struct GxEvent;
using GxEventSink = void (*)(const GxEvent& event, void* context);
void GxSetEventSink(GxEventSink sink, void* context);
// The pixel device (platform/gx_device.h) receives the same commands, after the sink; with no sink,
// `vertexUse` says what it wants each primitive's vertices for (unset: their values).
using GxVertexUseOf = ::GxVertexUse (*)(void* context, u8 primitive, u16 count);
void GxSetDevice(GxEventSink device, void* context, GxVertexUseOf vertexUse = nullptr);
// While stalled the GPU reads nothing; un-stalling lets it catch up.
void GxStall(bool stalled);
// Draw-done commands the GPU has read since start-up.
u32 GxDrawDoneCount();
// Display lists the GPU has called since start-up.
u32 GxDisplayListCount();
// Tests only: forgets every FIFO, callback and counter.
void GxReset();

}  // namespace Platform
