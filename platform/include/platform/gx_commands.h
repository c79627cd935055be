#pragma once
// The GX command stream: what the FIFOs and display lists hold (platform/gx_stream.h reads it back).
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
#include "platform/types.h"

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
