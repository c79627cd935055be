#pragma once
// The per-record GX state the list processing keeps shadowed (sent only when it changes), and the
// per-frame drawing state the frame builder resets. The material-level shadows are in NGC/MaterialState.h.
// Main thread only, while the frame command list is built.
#include "platform/types.h"

class cMatrix;
struct RenderRegion;
struct EngineMaterial;

// A channel control as one word, fields from the top bit: enable 1, ambient source 2, material source
// 2, light mask 9, diffuse function 2, attenuation function 2.
constexpr u32 ChanCtrlWord(u32 enable, u32 ambSrc, u32 matSrc, u32 lights, u32 diffuse, u32 attn) {
    return (enable << 31) | (ambSrc << 29) | (matSrc << 27) | ((lights & 0x1FF) << 18) | (diffuse << 16) | (attn << 14);
}

extern s32 LastPrim_PosMtxIndx[10];
extern const u64* LastPrim_Lights;
extern u32 LastPrim_TexGenMtxIndex;
extern u32 LastPrim_CullMode;
extern u32 LastPrim_ClipMode;
extern u32 LastPrim_CurentMtx;
extern u32 LastPrim_ProjectionType;
extern const cMatrix* LastPrim_ProjectionMtx;
extern u32 LastPrim_AmbientColor;   // 0xRRGGBBAA
extern u32 LastPrim_MaterialColor;  // 0xRRGGBBAA
extern u32 LastPrim_Format;
extern const void* LastPrim_patch_xyz_offset;
extern const void* LastPrim_patch_nrm_offset;
extern const void* LastPrim_patch_rgba_offset;
extern u32 LastPrim_ChanCtrl[4];  // colour 0, alpha 0, colour 1, alpha 1
extern u8 LastPrim_Dither;
extern const u8* LastPrim_NrmArrayBase;
extern u32 LastRegion_PSM;
// Not reset with the shadows.
extern u32 LastPrim_FogType;
extern RenderRegion* LastPrim_region;
extern const EngineMaterial* LastPrim_Material;
extern float currentZbias[8];

// Tiling of the frame being drawn.
extern u32 sBegunTiling;
extern u32 sEndedTiling;
extern u32 sTileStartLayerIndex;
extern u32 sCurrentLayerIndex;

extern bool gTiledCullingEnable;
extern bool gDynamicDitherEnable;
extern const u32 PosNormIndexTable[10];

// Loads a projection held as a cMatrix in the GPU's row layout.
void LoadProjection(const cMatrix& m, u32 type);
