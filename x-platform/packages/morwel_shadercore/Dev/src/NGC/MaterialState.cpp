/*
 * Turns a material's packed render state into GX depth, blend and alpha-compare calls, and
 * supplies the helpers that choose palettes and filters and write TEV stages for its texture
 * passes. File-level shadows remember the values last sent, so an equal request costs no GX call;
 * code that changes such a setting directly must update the shadow too, or a later needed change
 * is skipped. For each pass, SetupTevForTexture hands its caller the stage, map and input
 * registers to continue with, which differ when the palette has 32-bit entries.
 */
#include "NGC/MaterialState.h"

#include <cstring>

#include "Common/Endian.h"
#include "Common/PlatformTrace.h"
#include "NGC/Material.h"
#include "NGC/MaterialStateStages.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "platform/psmtx.h"

// [SECTION] Shadows and switches

ZModeInfo LastMaterial_ZMode{1, GX_LEQUAL, 1};
// BlendOf never returns GX_BM_LOGIC, so the first material after a reset always differs from this
// value and sends its blend mode.
BlendModeInfo LastMaterial_BlendMode{GX_BM_LOGIC, GX_BL_ZERO, GX_BL_ZERO, GX_LO_COPY};
u32 LastMaterial_ZTextureOp = GX_ZT_DISABLE;
u8 LastMaterial_ZCompLoc = 1;
u32 LastMaterial_ShaderType = kTevNone;
s32 LastMaterial_IndirectStages = -1;
SwapModeInfo LastMaterial_SwapModes[GX_MAX_TEVSTAGE] = {};
TexGenState LastPrim_TexGenState[GX_MAX_TEXCOORD] = {};
PrimType LastPrim_Type = PT_NORMAL;
u32 LastPrim_FrameMask = 0;
s32 LastPrim_TexMtxIndx[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
RenderRegion* CurrentOverlay = nullptr;

bool gEnableTexturing = true;
bool gDoNotAlphaTest = false;
bool g_DOF_gaussian_downsample = true;
bool gShowDOFDebug = false;
f32 gBlendCoef = 0.2f;
f32 gGaussBias = 0.75f;

// Changes only the shadows and makes no GX call. Where a reset value is one a material can ask
// for, such as depth test on with GX_LEQUAL and writes on, that material sends nothing, so GX must
// already hold it.
void ResetMaterialShadows() {
    LastMaterial_ZMode = ZModeInfo{1, GX_LEQUAL, 1};
    LastMaterial_BlendMode = BlendModeInfo{GX_BM_LOGIC, GX_BL_ZERO, GX_BL_ZERO, GX_LO_COPY};
    LastMaterial_ZTextureOp = GX_ZT_DISABLE;
    LastMaterial_ZCompLoc = 1;
    LastMaterial_ShaderType = kTevNone;
    LastMaterial_IndirectStages = -1;
    for (SwapModeInfo& swap : LastMaterial_SwapModes) swap = SwapModeInfo{GX_TEV_SWAP0, GX_TEV_SWAP0};
    for (u32 n = 0; n < GX_MAX_TEXCOORD; ++n) {
        LastPrim_TexGenState[n] = TexGenState{GX_TG_MTX2x4, GX_TG_TEX0, n == 0 ? GX_TEXMTX7 : GX_IDENTITY, 0, GX_PTIDENTITY};
    }
    LastPrim_Type = PT_NORMAL;
    LastPrim_FrameMask = 0;
    for (s32& index : LastPrim_TexMtxIndx) index = -1;
}

// [SECTION] Palettes

const EngineTextureMipMap* PassPalette(const EngineMaterialTextureDescriptor& descriptor, const EngineTexture& texture,
                                       bool trace) {
    // The result points into the texture's own block, so it must not be used after that block is
    // gone.
    const EngineTextureMipMap* block = texture.PalTexture;
    if (block == nullptr) return nullptr;
    if ((texture.flags & 0x2) == 0) return block;
    // The field is 6 bits wide, so a material can name 0 to 63 whatever the texture holds. With
    // max_palettes 4, index 5 fails the count test before block[5] is read, and the first palette
    // is returned.
    const u32 index = descriptor.pal_index();
    // The index comes from the material; the block holds max_palettes objects, filled from the first.
    if (index >= texture.max_palettes || block[index].memory_address == nullptr) {
        if (trace) {
            PlatformTrace("Scene::ProcessTextureState - WARNING palette %u outside the %u of texture %s, first used\n",
                          index, static_cast<u32>(texture.max_palettes), texture.name);
        }
        return block;
    }
    return &block[index];
}

// Uses the same fallback as PassPalette, so the answer describes the palette the pass really gets.
// The trace is off because this is only a query. A missing or unpalettized texture gives false.
bool Is32BitPalettePass(const EngineMaterialTextureDescriptor& descriptor) {
    const EngineTexture* texture = EngineTextureManager::TextureGetFromId(descriptor.tex_handle);
    if (texture == nullptr || !texture->is_palettized) return false;
    const EngineTextureMipMap* palette = PassPalette(descriptor, *texture, false);
    return palette != nullptr && palette->PSM == 6;
}

// [SECTION] Stage writers

namespace MaterialStages {

// The writers below only set this flag, so a caller that wants the result for one programme has to
// clear it first.
bool gStageOverflow = false;

bool Fits(u32 stage) {
    if (stage < GX_MAX_TEVSTAGE) return true;
    gStageOverflow = true;
    return false;
}

// GX computes d + (1 - c) * a + c * b, then applies bias and scale. The operation is sent with the
// inputs because a stage keeps its old settings, including the output register, until they are
// overwritten.
void ColourIn(u32 stage, u32 a, u32 b, u32 c, u32 d, const Combine& k) {
    if (!Fits(stage)) return;
    GXSetTevColorIn(stage, a, b, c, d);
    GXSetTevColorOp(stage, k.op, k.bias, k.scale, k.clamp ? TRUE : FALSE, k.reg);
}

void AlphaIn(u32 stage, u32 a, u32 b, u32 c, u32 d, const Combine& k) {
    if (!Fits(stage)) return;
    GXSetTevAlphaIn(stage, a, b, c, d);
    GXSetTevAlphaOp(stage, k.op, k.bias, k.scale, k.clamp ? TRUE : FALSE, k.reg);
}

void Order(u32 stage, u32 coord, u32 map, u32 channel) {
    if (Fits(stage)) GXSetTevOrder(stage, coord, map, channel);
}

// Stage settings persist in GX, so a stage that an earlier programme made indirect stays so until
// this is sent.
void Direct(u32 stage) {
    if (Fits(stage)) GXSetTevDirect(stage);
}

void Konstant(u32 stage, u32 colourSel, u32 alphaSel) {
    if (!Fits(stage)) return;
    GXSetTevKColorSel(stage, colourSel);
    GXSetTevKAlphaSel(stage, alphaSel);
}

// Leaves the stage's konstant alpha selection as it was, unlike Konstant.
void KonstantColour(u32 stage, u32 colourSel) {
    if (Fits(stage)) GXSetTevKColorSel(stage, colourSel);
}

void Indirect(u32 stage, u32 bias, u32 matrix, bool addPrevious) {
    if (Fits(stage)) GXSetTevIndirect(stage, GX_INDTEXSTAGE0, 0, bias, matrix, 0, 0, addPrevious ? TRUE : FALSE, FALSE, 0);
}

void Swap(u32 stage, u32 ras, u32 tex) {
    // Also guards the shadow array, which has one entry for each of the GX_MAX_TEVSTAGE stages.
    if (!Fits(stage)) return;
    SwapModeInfo& last = LastMaterial_SwapModes[stage];
    if (last.swapRasc != ras || last.swapTex != tex) {
        last = SwapModeInfo{ras, tex};
        GXSetTevSwapMode(stage, ras, tex);
    }
}

// The caller must keep n below GX_MAX_TEXCOORD, since it indexes the shadow unchecked. Normalising
// is always off and the post matrix always identity, in the shadow and in the call alike.
void TexGen(u32 n, u32 func, u32 src, u32 mtx) {
    const TexGenState state{func, src, mtx, 0, GX_PTIDENTITY};
    if (state != LastPrim_TexGenState[n]) {
        LastPrim_TexGenState[n] = state;
        GXSetTexCoordGen2(n, func, src, mtx, FALSE, GX_PTIDENTITY);
    }
}

// A count of 16 passes unchanged; 18 sets the overflow flag and sends 16, matching the stage
// writers, which have dropped stages 16 and 17.
void StageCount(u32 count) {
    if (count > GX_MAX_TEVSTAGE) {
        gStageOverflow = true;
        count = GX_MAX_TEVSTAGE;
    }
    GXSetNumTevStages(static_cast<u8>(count));
}

}  // namespace MaterialStages

using namespace MaterialStages;

// [SECTION] Depth, blending and alpha test

namespace {

// Indexed by zdepthtest_method. Ordered comparisons are mirrored, because depth runs the opposite
// way in GX: ZDEPTHTEST_GEQUAL (2) becomes GX_LEQUAL and ZDEPTHTEST_LESS (5) becomes GX_GREATER.
// The field has 3 bits, so eight entries cover every value.
constexpr u32 kDepthFunc[8] = {GX_NEVER, GX_ALWAYS, GX_LEQUAL, GX_LESS, GX_GEQUAL, GX_GREATER, GX_EQUAL, GX_GEQUAL};
// Indexed by the 3-bit alphatest_method. Unlike the depth table, the comparisons keep their
// direction.
constexpr u32 kAlphaFunc[8] = {GX_NEVER, GX_ALWAYS, GX_LESS, GX_LEQUAL, GX_EQUAL, GX_GEQUAL, GX_GREATER, GX_NEQUAL};

// Modes that differ only by a KEEP suffix share one result, so switching between them sends no
// blend call.
BlendModeInfo BlendOf(u32 mode) {
    switch (mode) {
        case 1: case 14: case 23: return {GX_BM_NONE, GX_BL_ZERO, GX_BL_ZERO, GX_LO_COPY};
        case 2: case 3: return {GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR};
        case 4: return {GX_BM_BLEND, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR};
        case 5: case 6: return {GX_BM_BLEND, GX_BL_DSTALPHA, GX_BL_INVDSTALPHA, GX_LO_CLEAR};
        case 7: case 9: case 12: return {GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_ONE, GX_LO_CLEAR};
        case 8: case 13: return {GX_BM_BLEND, GX_BL_DSTALPHA, GX_BL_ONE, GX_LO_CLEAR};
        case 11: return {GX_BM_BLEND, GX_BL_DSTALPHA, GX_BL_SRCALPHA, GX_LO_CLEAR};
        case 15: case 16: return {GX_BM_BLEND, GX_BL_INVSRCALPHA, GX_BL_SRCALPHA, GX_LO_CLEAR};
        case 17: case 18: return {GX_BM_BLEND, GX_BL_INVDSTALPHA, GX_BL_DSTALPHA, GX_LO_CLEAR};
        // Destination colour and source colour share the value 2 as blend factors.
        case 19: case 20: return {GX_BM_BLEND, GX_BL_DSTCLR, GX_BL_SRCCLR, GX_LO_COPY};
        case 21: case 22: return {GX_BM_BLEND, GX_BL_ONE, GX_BL_SRCALPHA, GX_LO_CLEAR};
        case 24: case 25: return {GX_BM_SUBTRACT, GX_BL_SRCCLR, GX_BL_SRCCLR, GX_LO_CLEAR};
        case 26: return {GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_CLEAR};
        // Reached by values without a case, such as 0 or 27 to 31 of the 5-bit field. They draw
        // unblended, and the trace repeats on each call because it comes before the shadow
        // comparison.
        default:
            PlatformTrace("Scene::End - unsupported blend mode\n");
            return {GX_BM_NONE, GX_BL_ZERO, GX_BL_ZERO, GX_LO_COPY};
    }
}

// Location 1 compares depth before texturing, 0 after it.
void SendZCompLoc(u8 location) {
    if (LastMaterial_ZCompLoc != location) {
        LastMaterial_ZCompLoc = location;
        GXSetZCompLoc(location);
    }
}

}  // namespace

void Scene::ProcessMaterialState(const EngineMaterial* material) {
    // Without a material, GX and the shadows keep the previous material's state.
    if (material == nullptr) {
        PlatformTrace("Scene::ProcessMaterialState - WARNING no material\n");
        return;
    }
    const RENDERSTATE_BUNDLE& rs = material->rstate;
    const u32 method = rs.zdepthtest_method();
    if (method == 7) PlatformTrace("WARNING - unknown zdepthtest method! (setting to GX_GEQUAL)\n");
    const ZModeInfo z{static_cast<u8>(rs.zdepthtest_enable()), kDepthFunc[method], static_cast<u8>(rs.zwrite_enable())};
    if (z != LastMaterial_ZMode) {
        LastMaterial_ZMode = z;
        GXSetZMode(z.compare_enable, z.func, z.update_enable);
    }

    const BlendModeInfo blend = BlendOf(rs.alpha_mode());
    if (blend != LastMaterial_BlendMode) {
        LastMaterial_BlendMode = blend;
        GXSetBlendMode(blend.type, blend.src_factor, blend.dst_factor, blend.op);
    }

    // This function only switches the depth texture off. Code that switches it on must record that
    // in the shadow, or it would stay on for the next material.
    if (LastMaterial_ZTextureOp != GX_ZT_DISABLE) {
        GXSetZTexture(GX_ZT_DISABLE, GX_TF_Z24X8, 0);
        LastMaterial_ZTextureOp = GX_ZT_DISABLE;
    }

    if (rs.alphatest_enable() == 0 || gDoNotAlphaTest) {
        // Shader 21 reads the depth it tests, so its compare waits for texturing.
        SendZCompLoc(material->pixel_shader_handle == 21 ? 0 : 1);
        // Both comparisons pass, so no pixel is rejected. The alpha compare has no shadow and is
        // sent on each call.
        GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_OR, GX_ALWAYS, 0);
        return;
    }
    // With an early compare, pixels that the alpha test rejects would already have written their
    // depth.
    SendZCompLoc(0);
    // The material's reference is doubled to GX's 0 to 255 range: 64 becomes 128, while 128 gives
    // 256 and is capped at 255. Without the cap, the cast to u8 would turn 256 into 0.
    const u32 reference = rs.alphatest_value() * 2;
    // The first comparison, alpha >= 0, always passes, so the AND leaves the decision to the
    // second.
    GXSetAlphaCompare(GX_GEQUAL, 0, GX_AOP_AND, kAlphaFunc[rs.alphatest_method()],
                      static_cast<u8>(reference > 255 ? 255 : reference));
    GXSetDstAlpha(rs.dstalpha() != 0 ? TRUE : FALSE, 0);
}

// [SECTION] Texture passes

void Scene::Setup32BitClut(u8 stage, u32 coord, u32 map) {
    // Builds a 32-bit colour from two lookups of two channels each, merged in register 2. Table 1
    // makes a lookup read as (I, A, I) with alpha A, so one konstant mask per stage can pick the
    // channels it contributes.
    GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_RED, GX_CH_ALPHA, GX_CH_RED, GX_CH_ALPHA);
    Swap(stage, GX_TEV_SWAP0, GX_TEV_SWAP1);
    Swap(stage + 1u, GX_TEV_SWAP0, GX_TEV_SWAP1);
    GXSetTevKColor(GX_KCOLOR0, GXColor{0xFF, 0x00, 0x00, 0xFF});
    GXSetTevKColor(GX_KCOLOR1, GXColor{0x00, 0xFF, 0xFF, 0x00});
    // The first lookup's intensity goes to red and its alpha stays alpha; the second's alpha goes to
    // green and its intensity to blue.
    Direct(stage);
    Konstant(stage, GX_TEV_KCSEL_K0, GX_TEV_KASEL_K0_A);
    // Konstant times texture: K0 is FF, 00, 00, so only red gets through.
    ColourIn(stage, GX_CC_ZERO, GX_CC_KONST, GX_CC_TEXC, GX_CC_ZERO, kIntoReg2);
    AlphaIn(stage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA, kIntoReg2);
    Order(stage, coord, map, GX_COLOR_NULL);
    Direct(stage + 1u);
    Konstant(stage + 1u, GX_TEV_KCSEL_K1, GX_TEV_KASEL_K1_A);
    // K1 masks out red, and adding C2 brings in the first stage's red, so this stage must come
    // second.
    ColourIn(stage + 1u, GX_CC_ZERO, GX_CC_KONST, GX_CC_TEXC, GX_CC_C2, kIntoReg2);
    // Carries the first lookup's alpha through; the second lookup's alpha has already gone into
    // green.
    AlphaIn(stage + 1u, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_A2, kIntoReg2);
    // The second half is read from the next map with the same coordinate. A null map stays null,
    // as adding 1 to it would no longer name the null map.
    Order(stage + 1u, coord, map == GX_TEXMAP_NULL ? map : map + 1u, GX_COLOR_NULL);
    LastPrim_Type = PT_32BITCLUT;
}

void Scene::SetupTevForTexture(EngineMaterialTextureDescriptor* descriptor, TevColourParams& p) {
    // Two stages and two maps are used up: from stage 3 and map 1, the caller continues at stage 5
    // with next map 3. The next map is worked out before mTexMap is overwritten. The null
    // coordinate and map tell later stages to read register 2 instead of sampling again.
    if (descriptor != nullptr && Is32BitPalettePass(*descriptor)) {
        Setup32BitClut(p.mTev, p.mTexCoords, p.mTexMap);
        p.mTev = static_cast<u8>(p.mTev + 2);
        p.mNextTexMap = static_cast<u8>(p.mTexMap + 2);
        p.mTexCoords = GX_TEXCOORD_NULL;
        p.mTexMap = GX_TEXMAP_NULL;
        p.mTexCColourReg = GX_CC_C2;
        p.mTexCAlphaReg = GX_CC_A2;
        p.mTexAAlphaReg = GX_CA_A2;
        return;
    }
    // Undoes a swap left on this stage by a 32-bit palette pass. mTev does not advance, because
    // the caller's own stage does the lookup.
    Swap(p.mTev, GX_TEV_SWAP0, GX_TEV_SWAP0);
    p.mTexCColourReg = GX_CC_TEXC;
    p.mTexCAlphaReg = GX_CC_TEXA;
    p.mTexAAlphaReg = GX_CA_TEXA;
    p.mNextTexMap = static_cast<u8>(p.mTexMap + 1);
}

void Scene::GetGXFiltersFromTextureMode(const EngineMaterialTextureDescriptor* descriptor, u32& minFilter,
                                        u32& magFilter, u32& anisotropy) {
    // These defaults also serve a null descriptor, mode 0 and modes 8 to 15.
    anisotropy = GX_ANISO_1;
    minFilter = magFilter = GX_NEAR;
    if (descriptor == nullptr) return;
    const EngineTexture* texture = EngineTextureManager::TextureGetFromId(descriptor->tex_handle);
    // An id with no texture counts as not palettized.
    const bool palettized = texture != nullptr && texture->is_palettized;
    const u32 mode = descriptor->texture_mode();
    switch (mode) {
        case 1: minFilter = magFilter = GX_LINEAR; break;
        case 2: minFilter = GX_NEAR_MIP_NEAR; break;
        case 3:
            // Colour-index textures cannot blend between mip levels in GX, so palettized ones take
            // the nearest level here and in modes 5 to 7.
            minFilter = palettized ? GX_NEAR_MIP_NEAR : GX_NEAR_MIP_LIN;
            magFilter = GX_LINEAR;
            break;
        case 4:
            minFilter = GX_LIN_MIP_NEAR;
            magFilter = GX_LINEAR;
            break;
        case 5: case 6: case 7:
            minFilter = palettized ? GX_LIN_MIP_NEAR : GX_LIN_MIP_LIN;
            magFilter = GX_LINEAR;
            // Modes 5, 6 and 7 share their filters and differ only in anisotropy: 1, 2 and 4.
            // Palettized textures stay at 1.
            if (!palettized && mode == 6) anisotropy = GX_ANISO_2;
            if (!palettized && mode == 7) anisotropy = GX_ANISO_4;
            break;
        default: break;
    }
}
