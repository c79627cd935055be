#pragma once
// Material and texture GX state: what the list processing sends each time it switches to another
// material while drawing a tile (Scene::ProcessMaterialState, SetupTevs, ProcessTextureBindingsState,
// ProcessTextureState, in that order). Every setting that changes per material is compared with its
// shadow below and sent only when it differs; InvalidateShadowedStates puts the shadows back to their
// reset values (ResetMaterialShadows) so that the next material sends everything again.
//
// The TEV programme in force is named by a shader key: the shader type in the low 16 bits and the mask of
// the passes that use a 32-bit palette (they add two stages each) in bits 16 to 23. Key 0 (kTevNone)
// means that no programme of SetupTevs is in force: after a reset, the YUV set-up and the untextured
// fallback, the next SetupTevs always sends its stages.
//
// Main thread only, while the frame command list is built.
#include "platform/gx.h"
#include "platform/types.h"

struct RenderRegion;
struct EngineMaterialTextureDescriptor;
class EngineTexture;
class EngineTextureMipMap;

// One texture pass while its stages are programmed.
struct TevColourParams {
    u8 mTev = 0;                        // TEV stage to program next
    u8 mTexCoords = 0;                  // coordinate of the pass's lookup; 0xFF after a 32-bit palette set-up
    u8 mTexMap = 0;                     // texture map of the pass; 0xFF after a 32-bit palette set-up
    u8 mTexCColourReg = GX_CC_TEXC;     // the pass's colour as a colour input
    u8 mTexCAlphaReg = GX_CC_TEXA;      // the pass's alpha as a colour input
    u8 mTexAAlphaReg = GX_CA_TEXA;      // the pass's alpha as an alpha input
    u8 mNextTexMap = 0;                 // first texture map of the next pass
};

// One texture coordinate generator as last sent.
struct TexGenState {
    u32 type = GX_TG_MTX2x4;
    u32 src = GX_TG_TEX0;
    u32 idx = GX_IDENTITY;
    u8 normalise = 0;
    u32 postidx = GX_PTIDENTITY;

    bool operator!=(const TexGenState& o) const {
        return type != o.type || src != o.src || idx != o.idx || normalise != o.normalise || postidx != o.postidx;
    }
};

// What the last material set-up left in the TEV.
enum PrimType : u32 {
    PT_YUV = 0,
    PT_32BITCLUT = 1,
    PT_NORMAL = 2,
};

struct ZModeInfo {
    u8 compare_enable;
    u32 func;
    u8 update_enable;
    bool operator!=(const ZModeInfo& o) const {
        return compare_enable != o.compare_enable || func != o.func || update_enable != o.update_enable;
    }
};

struct BlendModeInfo {
    u32 type, src_factor, dst_factor, op;
    bool operator!=(const BlendModeInfo& o) const {
        return type != o.type || src_factor != o.src_factor || dst_factor != o.dst_factor || op != o.op;
    }
};

struct SwapModeInfo {
    u32 swapRasc, swapTex;
};

constexpr u32 kTevNone = 0;          // no SetupTevs programme in force
constexpr u32 kTevCustomShader = 26;  // a material's own shader ran
constexpr u32 kCopyBufferBytes = 0x140000;

// Shadows of the GX state (reset values in ResetMaterialShadows).
extern ZModeInfo LastMaterial_ZMode;
extern BlendModeInfo LastMaterial_BlendMode;
extern u32 LastMaterial_ZTextureOp;
extern u8 LastMaterial_ZCompLoc;
extern u32 LastMaterial_ShaderType;
extern s32 LastMaterial_IndirectStages;
extern SwapModeInfo LastMaterial_SwapModes[GX_MAX_TEVSTAGE];
extern TexGenState LastPrim_TexGenState[GX_MAX_TEXCOORD];
extern PrimType LastPrim_Type;
extern u32 LastPrim_FrameMask;
extern s32 LastPrim_TexMtxIndx[10];
// The overlay region being drawn into, or null (not a shadow: a reset leaves it).
extern RenderRegion* CurrentOverlay;

// Renderer switches, set at start.
extern bool gEnableTexturing;  // false draws every material untextured
extern bool gDoNotAlphaTest;   // true turns every alpha test off
// Depth-of-field composite (shader type 19).
extern bool g_DOF_gaussian_downsample;
extern bool gShowDOFDebug;
extern f32 gBlendCoef;
extern f32 gGaussBias;

// The material-level shadows and the generators back to their reset values.
void ResetMaterialShadows();

// True when the pass's texture is palettized with 32-bit entries (sampled twice, merged in register 2).
bool Is32BitPalettePass(const EngineMaterialTextureDescriptor& descriptor);
// The palette a pass samples: entry `pal_index` of the texture's palette block when the texture gives a
// palette count, else the first. An index past the block, or naming an empty entry, takes the first
// (traced when `trace`). Null when the texture has no palette.
const EngineTextureMipMap* PassPalette(const EngineMaterialTextureDescriptor& descriptor, const EngineTexture& texture,
                                       bool trace);
