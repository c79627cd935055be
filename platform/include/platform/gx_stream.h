#pragma once
// The GX command stream: what the FIFOs and display lists hold, and the decoder that reads it back.
//
// Command bytes (big-endian throughout):
//   0x00                     no-op (display lists are padded with it)
//   0x08 + 5 bytes           processor register load (model data only; skipped)
//   0x10 n:u16 a:u16 + (n+1) words   transform-unit load (model data only; skipped)
//   0x20 index:u16 w:u16     position matrix load by index   } w = (words - 1) << 12 | destination:
//   0x28 index:u16 w:u16     normal matrix load by index     } the GX matrix id (0x20, 0x28, 0x30) or
//   0x30 index:u16 w:u16     texture matrix load by index    } the light number (0x38); the source is
//   0x38 index:u16 w:u16     light load by index             } array base + index x stride
//   0x61 + 4 bytes           pixel-engine register load (model data only; skipped)
//   0x80..0xBF count:u16 + vertices   draw command: primitive (0x80 quads, 0x90 triangles, 0x98 strip,
//                            0xA0 fan, 0xA8 lines, 0xB0 line strip, 0xB8 points) OR vertex format (0-7);
//                            each vertex laid out by the vertex descriptor and the format's attributes
//   0x70 call:u8 n:u16 + n words   one call of the table below with its arguments (floats as their
//                            bits, colours as 0xRRGGBBAA, addresses physical)
// The table's argument counts are fixed; a record with another count is bad data.
#include <string>

#include "platform/gx.h"

constexpr u8 GX_CMD_NOP = 0x00;
constexpr u8 GX_CMD_LOAD_CP = 0x08;
constexpr u8 GX_CMD_LOAD_XF = 0x10;
constexpr u8 GX_CMD_LOAD_INDX_A = 0x20;  // position matrices
constexpr u8 GX_CMD_LOAD_INDX_B = 0x28;  // normal matrices
constexpr u8 GX_CMD_LOAD_INDX_C = 0x30;  // texture matrices
constexpr u8 GX_CMD_LOAD_INDX_D = 0x38;  // lights
constexpr u8 GX_CMD_LOAD_BP = 0x61;
constexpr u8 GX_CMD_RECORD = 0x70;

// The record table: name, argument words.
#define GX_RECORD_CALLS(X)                                                                                    \
    X(SetDrawSync, 1)          /* token */                                                                    \
    X(SetDrawDone, 0)                                                                                         \
    X(CallDisplayList, 2)      /* physical address, bytes */                                                 \
    X(InvalidateVtxCache, 0)                                                                                  \
    X(InvalidateTexAll, 0)                                                                                    \
    X(PixModeSync, 0)                                                                                         \
    X(ClearVtxDesc, 0)                                                                                        \
    X(SetVtxDesc, 2)           /* attribute, GX_NONE/DIRECT/INDEX8/INDEX16 */                                 \
    X(SetVtxAttrFmt, 5)        /* format, attribute, count, type, fraction bits */                           \
    X(SetArray, 3)             /* attribute, physical address, stride */                                      \
    X(SetProjection, 17)       /* 16 floats row by row, type */                                               \
    X(LoadPosMtxImm, 13)       /* id, 12 floats */                                                            \
    X(LoadNrmMtxImm, 10)       /* id, 9 floats */                                                             \
    X(LoadTexMtxImm, 14)       /* id, type, 12 floats (8 used for 2x4) */                                     \
    X(LoadLightObjImm, 17)     /* light mask, the 64 bytes of the light as 16 words */                       \
    X(SetCurrentMtx, 1)                                                                                       \
    X(SetViewport, 6)          /* left, top, width, height, near, far (floats) */                             \
    X(SetScissor, 4)                                                                                          \
    X(SetScissorBoxOffset, 2)                                                                                 \
    X(SetCullMode, 1)                                                                                         \
    X(SetClipMode, 1)                                                                                         \
    X(SetCoPlanar, 1)                                                                                         \
    X(SetNumTexGens, 1)                                                                                       \
    X(SetTexCoordGen, 6)       /* coordinate, function, source, matrix, normalise, post-transform matrix */  \
    X(EnableTexOffsets, 3)                                                                                    \
    X(SetLineWidth, 2)                                                                                        \
    X(SetPointSize, 2)                                                                                        \
    X(SetNumChans, 1)                                                                                         \
    X(SetChanCtrl, 7)          /* channel, enable, ambient source, material source, lights, diffuse, attn */  \
    X(SetChanAmbColor, 2)      /* channel, colour */                                                          \
    X(SetChanMatColor, 2)                                                                                     \
    X(SetNumTevStages, 1)                                                                                     \
    X(SetTevOrder, 4)          /* stage, coordinate, map, channel */                                          \
    X(SetTevOp, 2)             /* stage, mode */                                                              \
    X(SetTevColorIn, 5)        /* stage, a, b, c, d */                                                        \
    X(SetTevAlphaIn, 5)                                                                                       \
    X(SetTevColorOp, 6)        /* stage, op, bias, scale, clamp, register */                                  \
    X(SetTevAlphaOp, 6)                                                                                       \
    X(SetTevColor, 2)          /* register, colour */                                                         \
    X(SetTevColorS10, 5)       /* register, r, g, b, a (signed) */                                            \
    X(SetTevKColor, 2)                                                                                        \
    X(SetTevKColorSel, 2)                                                                                     \
    X(SetTevKAlphaSel, 2)                                                                                     \
    X(SetTevSwapMode, 3)                                                                                      \
    X(SetTevSwapModeTable, 5)                                                                                 \
    X(SetTevDirect, 1)                                                                                        \
    X(SetTevIndirect, 10)                                                                                     \
    X(SetNumIndStages, 1)                                                                                     \
    X(SetIndTexOrder, 3)                                                                                      \
    X(SetIndTexMtx, 8)         /* matrix, 6 floats, scale exponent */                                         \
    X(SetIndTexCoordScale, 3)                                                                                 \
    X(LoadTexObj, 17)          /* map, then the 16 words of GXTexObj in field order */                       \
    X(LoadTlut, 4)             /* palette slot, physical address, format, entries */                          \
    X(SetBlendMode, 4)                                                                                        \
    X(SetAlphaCompare, 5)                                                                                     \
    X(SetZMode, 3)                                                                                            \
    X(SetZCompLoc, 1)                                                                                         \
    X(SetZTexture, 3)                                                                                         \
    X(SetDstAlpha, 2)                                                                                         \
    X(SetColorUpdate, 1)                                                                                      \
    X(SetAlphaUpdate, 1)                                                                                      \
    X(SetDither, 1)                                                                                           \
    X(SetFog, 6)               /* type, start, end, near, far (floats), colour */                            \
    X(SetPixelFmt, 2)                                                                                         \
    X(SetTexCopySrc, 4)                                                                                       \
    X(SetTexCopyDst, 4)        /* width, height, format, mip-map */                                           \
    X(CopyTex, 2)              /* physical destination, clear */                                              \
    X(SetDispCopySrc, 4)                                                                                      \
    X(SetDispCopyDst, 2)                                                                                      \
    X(SetDispCopyYScale, 1)    /* float */                                                                    \
    X(SetDispCopyGamma, 1)                                                                                    \
    X(SetCopyClamp, 1)                                                                                        \
    X(SetCopyFilter, 10)       /* anti-alias, 24 pattern bytes in 6 words, vertical filter, 7 bytes in 2 */ \
    X(SetCopyClear, 2)         /* colour, z */                                                                \
    X(CopyDisp, 2)             /* physical destination, clear */                                              \
    X(SetGPMetric, 2)                                                                                         \
    X(ClearGPMetric, 0)                                                                                       \
    X(DisableBreakPt, 0)

enum class GxCall : u8 {
    None = 0,
#define GX_CALL_ENUM(name, words) name,
    GX_RECORD_CALLS(GX_CALL_ENUM)
#undef GX_CALL_ENUM
    // Calls written as display-list bytes, not as records.
    LoadPosMtxIndx,
    LoadNrmMtxIndx3x3,
    LoadTexMtxIndx,
    LoadLightObjIndx,
    Count,
};

// Argument words of a record call; -1 for the calls written as display-list bytes.
int GxRecordWords(GxCall call);
const char* GxCallName(GxCall call);

// [SECTION] Decoded events

struct GxVertex {
    u8 pnMtxIdx;
    u8 texMtxIdx[8];
    f32 pos[3];
    f32 nrm[9];  // normal, then binormal and tangent with NBT
    u32 colour[2];  // 0xRRGGBBAA
    f32 tex[8][2];
};

enum class GxEventKind : u8 {
    State,         // a call that changes state (records and indexed loads)
    Token,         // draw-sync token: args[0]
    DrawDone,
    CopyDisp,      // args: physical destination, clear
    CopyTex,
    CallList,      // args: physical address, bytes; the list's own events follow with depth + 1
    Primitive,     // primitive, vtxfmt, vertexCount, vertices
    RegisterLoad,  // a skipped 0x08, 0x10 or 0x61 command (primitive = command byte)
};

struct Platform::GxEvent {
    GxEventKind kind;
    GxCall call;
    const u32* args;
    u32 argCount;
    u8 primitive;
    u8 vtxfmt;
    u16 vertexCount;
    const GxVertex* vertices;
    u32 depth;     // 0 in the FIFO, 1 in a called display list
    u32 offset;    // byte offset of the command in the range being walked
};

// [SECTION] GPU state

struct GxAttrFormat {
    u8 count, type, frac;
};
struct GxTevStage {
    u32 order[3];
    u32 colorIn[4], alphaIn[4];
    u32 colorOp[5], alphaOp[5];
    u32 kcsel, kasel;
    u32 rasSwap, texSwap;
    u32 indirect[9];
    bool direct;
};

struct GxState {
    u8 vtxDesc[GX_VA_MAX_ATTR];
    GxAttrFormat attrFmt[GX_MAX_VTXFMT][GX_VA_MAX_ATTR];
    u32 arrayBase[GX_VA_MAX_ATTR];
    u32 arrayStride[GX_VA_MAX_ATTR];
    f32 projection[16];
    u32 projectionType;
    f32 mtxRows[128][4];  // position, texture and post-transform matrices by GX id (one row per id)
    f32 nrmRows[32][3];
    GXLightObj lights[8];
    u32 currentMtx;
    f32 viewport[6];
    u32 scissor[4];
    s32 scissorOffset[2];
    u32 cullMode, clipMode, coPlanar;
    u32 numTexGens;
    u32 texGen[8][5];
    u32 texOffsets[8][2];
    u32 lineWidth[2], pointSize[2];
    u32 numChans;
    u32 chanCtrl[6][6];
    u32 ambColor[2], matColor[2];
    u32 numTevStages;
    GxTevStage tev[16];
    u32 tevColor[4];
    s32 tevColorS10[4][4];
    u32 kColor[4];
    u32 swapTable[4][4];
    u32 numIndStages;
    u32 indOrder[4][2];
    f32 indMtx[3][6];
    s32 indMtxExp[3];
    u32 indScale[4][2];
    GXTexObj texMap[8];
    GXTlutObj tlut[20];
    u32 blend[4];
    u32 alphaCompare[5];
    u32 zMode[3];
    u32 zCompLoc;
    u32 zTexture[3];
    u32 dstAlpha[2];
    u32 colorUpdate, alphaUpdate, dither;
    u32 fogType;
    f32 fogRange[4];
    u32 fogColour;
    u32 pixelFmt[2];
    u16 texCopySrc[4];
    u32 texCopyDst[4];
    u16 dispCopySrc[4];
    u16 dispCopyDst[2];
    f32 dispCopyYScale;
    u32 dispCopyGamma, copyClamp;
    u32 copyFilterAA, copyFilterVF;
    u8 samplePattern[12][2];
    u8 vfilter[7];
    u32 copyClearColour, copyClearZ;
    u32 metric[2];
    u16 lastToken;
};

// [SECTION] Decoder

// Walks a FIFO range and the display lists it calls, keeping the GPU state and reporting each command.
// Bad data (an unknown command, a record of the wrong size, a list or array outside console memory, a
// display list that calls another) ends the walk with a diagnostic; nothing outside console memory and
// the walked range is read.
class GxDecoder {
public:
    // Return false to stop after this event.
    using Visitor = bool (*)(const Platform::GxEvent& event, void* context);

    struct Result {
        bool ok = true;
        bool stopped = false;  // the visitor asked to stop
        u32 consumed = 0;      // bytes of whole commands read (in stream mode, a command cut short at the end is not)
        std::string error;     // the diagnostic when not ok
    };

    GxDecoder();
    // In stream mode a command cut short by the end of the range is left for later; otherwise it is bad data.
    Result Walk(const u8* data, u32 size, bool stream, Visitor visitor, void* context);
    void Reset();

    GxState state;

private:
    struct Cursor;
    bool Step(Cursor& c, const u8* data, u32 size, u32 depth);
    bool DecodeVertices(Cursor& c, const u8* data, u32 size, u32 at, u8 fmt, u16 count);
    void Apply(GxCall call, const u32* args);
    u32 VertexSize(u8 fmt, bool& ok) const;

    GxVertex* mVertices = nullptr;
    u32 mVertexCapacity = 0;
    std::string mError;

public:
    ~GxDecoder();
    GxDecoder(const GxDecoder&) = delete;
    GxDecoder& operator=(const GxDecoder&) = delete;
};

namespace Platform {
// The host bytes behind [physical, physical + bytes), or null when any of it lies outside console memory.
const u8* GxPhysToHost(u32 physical, u32 bytes);
u32 GxHostToPhys(const void* address);
// The simulated GPU's state as the last command it read left it.
const GxState& GxGpuState();
}  // namespace Platform
