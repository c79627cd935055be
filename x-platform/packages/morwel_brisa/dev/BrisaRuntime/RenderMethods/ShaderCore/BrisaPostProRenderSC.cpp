/*
 * Draws the full-screen effects of the post-processing plugins into the active render region and
 * connects each behaviour to its pooled material set. The outside reaches it through the hook
 * table: init takes a set from the manager that matches the plugin's name, render picks a draw
 * function by the same name, and deinit gives the set back. A draw function finds the active
 * region, works in its virtual units, builds vertex lists and passes them on through one submit
 * step. Init has to come before render, since a behaviour without a set draws nothing. The set
 * pointers live in the behaviour, while three counters in the namespace record what was called,
 * drawn and submitted.
 */
#include "BrisaPostProRenderSC.h"
#include "ScreenPass.h"

#include <cmath>
#include <cstring>

#include "BrisaBloom.h"
#include "BrisaFX.h"
#include "BrisaPostProMaterialsSC.h"
#include "BrisaRecords.h"
#include "NGC/Material.h"
#include "NGC/Primitive.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "ParticleSystem.h"

namespace BrisaPostProRenderSC {

// Counts calls of Render, including those that return early on a null plugin or behaviour.
u32 msRenders = 0;
// Counts the renders whose draw function returned true, so a missing set or region shows as a gap
// between this and msRenders.
u32 msDraws = 0;
// Counts lists handed to the scene, raised only in Submit. One flexible tint adds up to 8; one
// gloom up to 13: 2 for the threshold, 4 shrunk levels, 3 cleared edges and 4 screen passes.
u32 msLists = 0;

// Multiplies the two colours byte by byte, with 255 in the tint as 1.0, and truncates. A copy byte
// of 200 under a tint byte of 128 gives 200 * 128 / 255 = 100.39, stored as 100. No product
// exceeds 255, so a channel cannot spill into its neighbour.
u32 FastTintColour(u32 copyRGBA, u32 tintRGBA) {
    u32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float c = static_cast<float>((copyRGBA >> shift) & 0xFFu);
        const float t = static_cast<float>((tintRGBA >> shift) & 0xFFu) / 255.0f;
        out |= (static_cast<u32>(c * t) & 0xFFu) << shift;
    }
    return out;
}

// Turns a colour with red in the lowest byte into the vertex word with red in the highest. Only
// alpha changes scale: 0x80 counts as opaque, so it is doubled and capped at 255. 0x80808080
// becomes 0x808080FF.
u32 VertexColour(u32 rgba) {
    const u32 r = rgba & 0xFFu;
    const u32 g = (rgba >> 8) & 0xFFu;
    const u32 b = (rgba >> 16) & 0xFFu;
    const u32 a = 2 * (rgba >> 24);
    return (r << 24) | (g << 16) | (b << 8) | (a < 255 ? a : 255);
}

namespace {

constexpr u32 kFormat = 0x1A;        // float position, colour word, one 16-bit texture set
constexpr u32 kUntextured = 0x0A;    // float position, colour word
constexpr u32 kWhite = 0x80808080u;  // cColour8 of full white
constexpr s32 kOne = 4096;           // texture coordinate 1.0

// Float to 32 bits through 64: values out of range and NaN stay defined.
s32 Trunc(float f) {
    // The self-comparison catches NaN. The bounds lie just inside the signed 64-bit range, because
    // converting a float beyond that range is undefined in C++. Both cases give 0; other values
    // drop their fraction and keep their low 32 bits, so -1.5 gives -1.
    if (!(f == f) || f >= 9.2e18f || f <= -9.2e18f) {
        return 0;
    }
    return static_cast<s32>(static_cast<u32>(static_cast<u64>(static_cast<s64>(f))));
}

// Texture coordinates are narrowed to 16 bits here, so callers must pass 4096ths that fit; 1.0 is
// 4096. An untextured list can pass zeros for them.
PRIM_VERTEX Vertex(float x, float y, s32 u, s32 v, u32 colour, float z = -1.0f) {
    PRIM_VERTEX out{};
    out.pos.xyzw32[0] = x;
    out.pos.xyzw32[1] = y;
    out.pos.xyzw32[2] = z;
    out.colour.rgba32 = colour;
    out.Set_UV_16(static_cast<s16>(u), static_cast<s16>(v), 0);
    return out;
}

// The standard corners of (l, t)-(r, b): top left, bottom left, bottom right, top right.
void StandardQuad(PRIM_VERTEX* v, float l, float t, float r, float b, u32 colour) {
    v[0] = Vertex(l, t, 0, 0, colour);
    v[1] = Vertex(l, b, 0, kOne, colour);
    v[2] = Vertex(r, b, kOne, kOne, colour);
    v[3] = Vertex(r, t, kOne, 0, colour);
}

// Null when the active index lies outside the region list. The draw functions test for this before
// they queue anything.
const RenderRegion* ActiveRegion() {
    const s32 region = RenderRegionManager::active_RenderRegion;
    if (region < 0 || region >= static_cast<s32>(RenderRegionManager::kMaxRegions)) {
        return nullptr;
    }
    return &RenderRegionManager::RenderRegionList[region];
}

// The post-processing rectangle of the active region's virtual units.
struct Rect {
    float x0, x1, y0, y1;
};
// Asks the Brisa state for the edges, giving it 0 and the virtual size as limits. The right edge
// may still come back beyond the virtual width, which is why the tints cap it themselves.
Rect PostProRect(const RenderRegion& r) {
    const float vw = static_cast<float>(r.VirtualWidth);
    const float vh = static_cast<float>(r.VirtualHeight);
    return {gBrisaState.CalculateX0(0.0f, vw), gBrisaState.CalculateX1(0.0f, vw), gBrisaState.CalculateY0(0.0f, vh),
            gBrisaState.CalculateY1(0.0f, vh)};
}

// The one way from a built list to the scene. A null list is dropped and not counted; np2 chooses
// between the two scene calls and must suit the texture of the material.
void Submit(s16 material, u32* list, u32 flags, bool np2) {
    if (list == nullptr) {
        return;
    }
    if (np2) {
        Scene::Add2DPrimitiveNP2T(material, list, flags);
    } else {
        Scene::Add2DPrimitive(material, list, flags);
    }
    ++msLists;
}

// Sets the blend mode together with its default frame mask, so the two stay paired. A mode of 29
// or more takes the mask of entry 0, which keeps the lookup within the first 29 entries. An id
// without a material is ignored.
void SetBlend(s16 material, u32 alphaMode) {
    if (EngineMaterial* m = EngineMaterialManager::MaterialGetFromId(material)) {
        m->rstate.set_alpha_mode(alphaMode);
        m->rstate.set_frame_mask(alphamode_framemask_default[alphaMode < 29 ? alphaMode : 0]);
    }
}

// The flags are negative: 1 stops repeating along that axis and 0 lets the texture repeat. Only
// the material's first texture is changed.
void SetWrap(s16 material, u32 notU, u32 notV) {
    if (EngineMaterial* m = EngineMaterialManager::MaterialGetFromId(material)) {
        m->texture_list[0].set_not_wrapping_u(notU);
        m->texture_list[0].set_not_wrapping_v(notV);
    }
}

// [SECTION] Draws

bool FastTint(const cBrisaPostProBehaviourFastTint& b) {
    // Makes no list and needs no material set: the tint goes into the colour the region is copied
    // out with. It multiplies the colour already there instead of replacing it.
    const s32 region = RenderRegionManager::active_RenderRegion;
    const RenderRegion* r = ActiveRegion();
    if (r == nullptr) {
        return false;
    }
    RenderRegionManager::SetCopyRGBA(region, FastTintColour(r->RenderCopyTarget_rgba, b.mRGBA.m_RGBA));
    return true;
}

bool FlexibleTint(const cBrisaPostProBehaviourFlexibleTint& b) {
    // The behaviour holds the set as an untyped pointer stored from the base class, and the draw
    // functions cast it straight to the derived type. That works while the base sits at the start
    // of each set class. It is null when Register could not supply a set.
    const auto* set = static_cast<const cBrisaPostProFlexibleTintMaterials*>(b.mpRenderMaterials);
    const RenderRegion* r = ActiveRegion();
    if (set == nullptr || r == nullptr) {
        return false;
    }
    const Rect rect = PostProRect(*r);
    const float vw = static_cast<float>(r->VirtualWidth);
    const u32 colour = VertexColour(b.mRGBA.m_RGBA);
    // Eight equal strips, one for each used material. A rectangle from 0 to 640 gives strips 80
    // wide, the last running from 560 to 640.
    const float s = (rect.x1 - rect.x0) * 0.125f;
    float left = rect.x0;
    for (u32 i = 0; i < cBrisaPostProFlexibleTintMaterials::kUsed; ++i) {
        SetBlend(set->mMaterials[i], BLENDMODE_SRCALPHA_LIGHTMAP);
        // A strip stops at the virtual width; any strip after that starts and ends there and has
        // no area. Taking this edge as the next left edge leaves no gap between strips.
        const float right = left + s >= vw ? vw : left + s;
        PRIM_VERTEX v[4];
        StandardQuad(v, left, rect.y0, right, rect.y1, colour);
        PRIMITIVE_BUILDER builder;
        builder.Begin(kFormat, 0, PBT_DYNAMIC);
        builder.AddQuad(v[0], v[1], v[2], v[3]);
        Submit(set->mMaterials[i], builder.End(), Morwel::RFW::kScreenQuadFlags, true);
        left = right;
    }
    return true;
}

// Multiplies per byte and divides by 256, so 0x80 in the tint halves a channel: 0x80 * 0x80 >> 8
// is 0x40. Even 255 * 255 gives only 254.
u32 Scaled(u32 rgba, u32 tint) {
    u32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const u32 c = (((rgba >> shift) & 0xFFu) * ((tint >> shift) & 0xFFu)) >> 8;
        out |= (c < 255 ? c : 255) << shift;
    }
    return out;
}

bool TextureTint(const cBrisaPostProBehaviourTextureTint& b, const cBrisaPostProDescriptor* descriptor) {
    const auto* set = static_cast<const cBrisaPostProTextureTintMaterial*>(b.mpRenderMaterial);
    const RenderRegion* r = ActiveRegion();
    if (set == nullptr || r == nullptr) {
        return false;
    }
    const s16 m = set->mMaterial;
    // The newest live instance's post-processing tint.
    u32 tint = kWhite;
    // Each link of the chain may be null; the tint then stays at kWhite, which still halves the
    // behaviour's colour in Scaled.
    if (descriptor != nullptr && descriptor->mpDef != nullptr && descriptor->mpDef->mpBindings != nullptr) {
        tint = descriptor->mpDef->mpBindings->mPostProTint.m_RGBA;
    }
    // The stored mode is one below the engine's alpha mode, so a stored 0 selects mode 1. It is
    // set again on every draw, before the list is submitted.
    SetBlend(m, b.mBlendMode + 1);
    const u32 colour = VertexColour(Scaled(b.mRGBA.m_RGBA, tint));
    const Rect rect = PostProRect(*r);
    const s32 vwi = r->VirtualWidth;
    const s32 vhi = r->VirtualHeight;
    const float vw = static_cast<float>(vwi);
    const float right = rect.x1 >= vw ? vw : rect.x1;
    PRIMITIVE_BUILDER builder;
    // Type 0 stretches the texture once over the whole rectangle, type 1 mirrors it about the
    // middle, and any other value draws the ring.
    if (b.mTintType == 0) {
        SetWrap(m, 1, 1);
        PRIM_VERTEX v[4];
        StandardQuad(v, rect.x0, rect.y0, right, rect.y1, colour);
        builder.Begin(kFormat, 0, PBT_DYNAMIC);
        builder.AddQuad(v[0], v[1], v[2], v[3]);
        Submit(m, builder.End(), Morwel::RFW::kScreenQuadFlags, true);
        return true;
    }
    // The middle comes from asking for the right and bottom edge of a region half the size. The
    // halving is done in integers, so a width of 641 uses 320.
    const float xm = gBrisaState.CalculateX1(0.0f, static_cast<float>(vwi >> 1));
    const float ym = gBrisaState.CalculateY1(0.0f, static_cast<float>(vhi >> 1));
    if (b.mTintType == 1) {
        // The texture's origin at the rectangle's middle, mirrored into the four quadrants.
        SetWrap(m, 1, 1);
        // Each strip runs left, middle, right in top and bottom pairs. U is 4096 at both sides and
        // 0 in the middle; V is 4096 at the top and 0 at the middle line.
        const PRIM_VERTEX upper[6] = {Vertex(rect.x0, rect.y0, kOne, kOne, colour), Vertex(rect.x0, ym, kOne, 0, colour),
                                      Vertex(xm, rect.y0, 0, kOne, colour),          Vertex(xm, ym, 0, 0, colour),
                                      Vertex(right, rect.y0, kOne, kOne, colour),    Vertex(right, ym, kOne, 0, colour)};
        // Continues from the same middle line with V at 0 again, so the two strips meet without a
        // seam, and V grows back to 4096 at the bottom.
        const PRIM_VERTEX lower[6] = {Vertex(rect.x0, ym, kOne, 0, colour), Vertex(rect.x0, rect.y1, kOne, kOne, colour),
                                      Vertex(xm, ym, 0, 0, colour),          Vertex(xm, rect.y1, 0, kOne, colour),
                                      Vertex(right, ym, kOne, 0, colour),    Vertex(right, rect.y1, kOne, kOne, colour)};
        builder.Begin(kFormat, 0, PBT_DYNAMIC);
        builder.AddStrip(6, upper);
        builder.AddStrip(6, lower);
        Submit(m, builder.End(), Morwel::RFW::kScreenQuadFlags, true);
        return true;
    }
    // A ring from straight below the middle round and closed on itself; repeating in U.
    SetWrap(m, 0, 1);
    // The cap also guards the ring array below, which is sized for exactly kMaxTintDivisions.
    const u32 divisions = b.mDivisions < kMaxTintDivisions ? b.mDivisions : kMaxTintDivisions;
    const u32 repeat = b.mTexRepeat < kMaxTexRepeat ? b.mTexRepeat : kMaxTexRepeat;
    // Segments round the ring, always a multiple of four so that points fall on both axes. Three
    // divisions give 16 segments and 2 * (16 + 1) = 34 vertices.
    const u32 n = 4 * (divisions + 1);
    const float cx = xm;
    const float cy = ym;
    // Half extents measured from the middle to the right and bottom edges. A radius of 1 therefore
    // touches those edges, and the ring is an ellipse when the region is not square.
    const float hw = gBrisaState.CalculateX1(0.0f, vw) - cx;
    const float hh = gBrisaState.CalculateY1(0.0f, static_cast<float>(vhi)) - cy;
    const float step = 6.2831854820251465f / static_cast<float>(n);
    // Static, so this large array stays off the stack. Every call rewrites the entries it uses, so
    // the function must not run on two threads at once.
    static PRIM_VERTEX ring[2 * (4 * (kMaxTintDivisions + 1) + 1)];
    // The loop includes n, which repeats the first spoke at a full turn and closes the ring.
    for (u32 i = 0; i <= n; ++i) {
        const float a = static_cast<float>(i) * step;
        const float sa = std::sin(a);
        const float ca = std::cos(a);
        // U alternates between the repeat count and 0 from spoke to spoke, so the texture runs
        // forwards and then backwards. As n is even, the first and last spokes get the same U. A
        // repeat of 2 gives 8192, 0, 8192 and so on.
        const s32 u = (i & 1) == 0 ? static_cast<s32>(static_cast<s16>(repeat * kOne)) : 0;
        ring[2 * i] = Vertex(cx + sa * hw * b.mInnerRadius, cy + ca * hh * b.mInnerRadius, u, 0, colour);
        ring[2 * i + 1] = Vertex(cx + sa * hw * b.mOuterRadius, cy + ca * hh * b.mOuterRadius, u, kOne, colour);
    }
    builder.Begin(kFormat, 0, PBT_DYNAMIC);
    builder.AddStrip(static_cast<int>(2 * (n + 1)), ring);
    Submit(m, builder.End(), 0x8020, true);
    return true;
}

// A lens grid corner's texture coordinate along one axis, in 4096ths.
s32 LensCoordinate(u32 corner, float steps, float f, float zoom, float stretch, float d) {
    // Shifts the corner's even position along f, which is -1 at one edge and 1 at the other.
    // Corner 1 of 4 with f = -0.5, zoom 0.1 and no stretch gives 0.25 - 0.05 = 0.2, or 819. A
    // positive zoom samples further from the middle; the clamp keeps the result within the
    // texture.
    float c = static_cast<float>(corner) / steps + f * (zoom + stretch * d);
    c = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
    return Trunc(c * 4096.0f);
}

bool Lens(const cBrisaPostProBehaviourLens& b) {
    const auto* set = static_cast<const cBrisaPostProLensMaterials*>(b.mpRenderMaterials);
    const RenderRegion* r = ActiveRegion();
    if (set == nullptr || r == nullptr) {
        return false;
    }
    const s32 region = RenderRegionManager::active_RenderRegion;
    const S_RECT whole = {0, 0, static_cast<s16>(r->Width), static_cast<s16>(r->Height)};
    EngineTextureManager::Bind_Texture(set->mTexture, region, static_cast<u16>(r->Width / 2), static_cast<u16>(r->Height / 2), 6,
                                       &whole, 0);
    const u32 stepsX = b.mStepsX < kMaxLensSteps ? b.mStepsX : kMaxLensSteps;
    const u32 stepsY = b.mStepsY < kMaxLensSteps ? b.mStepsY : kMaxLensSteps;
    const float vw = static_cast<float>(r->VirtualWidth);
    const float vh = static_cast<float>(r->VirtualHeight);
    // Zero steps would divide by zero here and in the coordinates below, so both fall back to one.
    // The loops still use the real count and add no quads.
    const float cw = stepsX != 0 ? vw / static_cast<float>(stepsX) : vw;
    const float ch = stepsY != 0 ? vh / static_cast<float>(stepsY) : vh;
    const float sx = stepsX != 0 ? static_cast<float>(stepsX) : 1.0f;
    const float sy = stepsY != 0 ? static_cast<float>(stepsY) : 1.0f;
    // Gives the texture coordinate of a grid corner from its indices, mapped to -1 to 1: index 1
    // of 4 becomes -0.5. The distance d is 0 in the middle and about 1.41 in the corners, so
    // stretch acts most strongly there. Neighbouring cells ask for the same indices and so agree
    // on shared corners.
    const auto uv = [&](u32 a, u32 c, s32& u, s32& v) {
        const float fx = static_cast<float>(a) * (2.0f / sx) - 1.0f;
        const float fy = static_cast<float>(c) * (2.0f / sy) - 1.0f;
        const float d = fx == 0.0f && fy == 0.0f ? 0.0f : std::sqrt(fx * fx + fy * fy);
        u = LensCoordinate(a, sx, fx, b.mZoom, b.mStretch, d);
        v = LensCoordinate(c, sy, fy, b.mZoom, b.mStretch, d);
    };
    const u32 colour = VertexColour(kWhite);
    PRIMITIVE_BUILDER builder;
    builder.Begin(kFormat, 0, PBT_DYNAMIC);
    float y = 0.0f;
    // The next cell starts at the same sum that ended this one, so rounding opens no gaps between
    // cells.
    for (u32 j = 0; j < stepsY; ++j, y += ch) {
        float x = 0.0f;
        for (u32 i = 0; i < stepsX; ++i, x += cw) {
            s32 u[4], v[4];
            uv(i, j, u[0], v[0]);
            uv(i, j + 1, u[1], v[1]);
            uv(i + 1, j + 1, u[2], v[2]);
            uv(i + 1, j, u[3], v[3]);
            const PRIM_VERTEX q[4] = {Vertex(x, y, u[0], v[0], colour), Vertex(x, y + ch, u[1], v[1], colour),
                                      Vertex(x + cw, y + ch, u[2], v[2], colour), Vertex(x + cw, y, u[3], v[3], colour)};
            builder.AddQuad(q);
        }
    }
    Submit(set->mMaterial, builder.End(), 0x8020, false);
    return true;
}

bool Gloom(cBrisaPostProBehaviourGloom& b) {
    const auto* set = static_cast<const cBrisaPostProGloomMaterials*>(b.mpRenderMaterials);
    const RenderRegion* r = ActiveRegion();
    if (set == nullptr || r == nullptr) {
        return false;
    }
    // Kept because the passes below switch regions; each level returns to it for its screen pass,
    // so it is active again when the function ends.
    const s32 r0 = RenderRegionManager::active_RenderRegion;
    const float vw = static_cast<float>(r->VirtualWidth);
    const float vh = static_cast<float>(r->VirtualHeight);
    EngineTextureManager::Bind_Texture(set->mScreenTexture, r0, static_cast<u16>(r->Width / 2), static_cast<u16>(r->Height / 2), 6,
                                       nullptr, 0);
    const s32 threshold = RenderRegionManager::Create("bgloomthreshold", 0, 0, 128, 128, 0, 0, 7, 0, 0, 0);
    const s32 mips = RenderRegionManager::Create("bgloommipmap0", 0, 0, 128, 128, 0, 0, 7, 0, 0, 0);
    // Region creation may fail. Leaving here comes before any region switch or list, so the frame
    // is left without a half-drawn effect.
    if (threshold < 0 || mips < 0) {
        return false;
    }
    // The clamped value is written back, which is why the behaviour is not const. The negated test
    // also turns NaN into 0.
    b.mLuminance = !(b.mLuminance > 0.0f) ? 0.0f : (b.mLuminance > 1.0f ? 1.0f : b.mLuminance);
    // A higher luminance lowers the grey: 0.75 gives 255 * 0.25 = 63.75, truncated to 63. The
    // alpha of 0x80 in the next line becomes 255 in VertexColour.
    const u32 g = static_cast<u32>(Trunc(255.0f * (1.0f - b.mLuminance))) & 0xFFu;
    const u32 grey = g | (g << 8) | (g << 16) | (0x80u << 24);

    // How far the screen lies below g, per channel: grey with the screen subtracted.
    RenderRegionManager::SetActiveRenderRegion(threshold);
    // The grey has to be submitted before the screen quad, because the second quad blends against
    // what the first left in the region.
    PRIM_VERTEX v[4];
    PRIMITIVE_BUILDER builder;
    StandardQuad(v, 0.0f, 0.0f, 128.0f, 128.0f, VertexColour(grey));
    builder.Begin(kFormat, 0, PBT_DYNAMIC);
    builder.AddQuad(v);
    Submit(set->mScreenClearMaterial, builder.End(), Morwel::RFW::kScreenQuadFlags, false);
    StandardQuad(v, 0.0f, 0.0f, 128.0f, 128.0f, VertexColour(kWhite));
    builder.Begin(kFormat, 0, PBT_DYNAMIC);
    builder.AddQuad(v);
    Submit(set->mScreenMaterial, builder.End(), Morwel::RFW::kScreenQuadFlags, false);

    EngineTextureManager::Bind_Texture(set->mThresholdTexture, threshold, 0);
    // All four levels share one region in turn, so entry 0 of the set's mip-map textures and
    // materials serves each of them.
    EngineTextureManager::Bind_Texture(set->mMipMapTextures[0], mips, 0);
    const s32 offU0 = Trunc(4096.0f * BrisaBloom::GetOffU0());
    const s32 offU1 = Trunc(4096.0f * BrisaBloom::GetOffU1());
    const s32 offV0 = Trunc(4096.0f * BrisaBloom::GetOffV0());
    const s32 offV1 = Trunc(4096.0f * BrisaBloom::GetOffV1());
    // Levels are 128, 64, 32 and 16 units wide. Each one overwrites the top-left corner of the
    // level before it, so it must reach the screen before the next begins.
    for (u32 i = 0; i < 4; ++i) {
        const s32 s = 128 >> i;
        const float sf = static_cast<float>(s);
        const sBrisaPostProGloomMip& mip = b.mMips[i];
        // The threshold shrunk into the top-left s x s of the mip-map region, tinted by the level.
        RenderRegionManager::SetActiveRenderRegion(mips);
        StandardQuad(v, 0.0f, 0.0f, sf, sf, VertexColour(mip.mRGBA.m_RGBA));
        builder.Begin(kFormat, 0, PBT_DYNAMIC);
        builder.AddQuad(v);
        Submit(set->mThresholdMaterial, builder.End(), Morwel::RFW::kScreenQuadFlags, false);
        // Level 0 fills the whole region and has no larger level around it, so it needs no cleared
        // band.
        if (i > 0) {
            // A band two pixels wide cleared along the bottom and right edge, where the larger level remains.
            builder.Begin(kUntextured, 0, PBT_DYNAMIC);
            // For s = 64 the bands cover 63 to 65 on each axis. The two quads meet along the
            // diagonal from (63, 63) to (65, 65), so the corner is covered without overlap.
            builder.AddQuad(Vertex(1.0f, sf - 1.0f, 0, 0, 0, 0.0f), Vertex(sf - 1.0f, sf - 1.0f, 0, 0, 0, 0.0f),
                            Vertex(sf + 1.0f, sf + 1.0f, 0, 0, 0, 0.0f), Vertex(0.0f, sf + 1.0f, 0, 0, 0, 0.0f));
            builder.AddQuad(Vertex(sf + 1.0f, sf + 1.0f, 0, 0, 0, 0.0f), Vertex(sf + 1.0f, 0.0f, 0, 0, 0, 0.0f),
                            Vertex(sf - 1.0f, 1.0f, 0, 0, 0, 0.0f), Vertex(sf - 1.0f, sf - 1.0f, 0, 0, 0, 0.0f));
            Submit(set->mClearEdgeMaterial, builder.End(), Morwel::RFW::kScreenQuadFlags, false);
        }
        // The level subtracted from the screen.
        RenderRegionManager::SetActiveRenderRegion(r0);
        const float x0 = BrisaBloom::GetOffX0();
        const float y0 = BrisaBloom::GetOffY0();
        const float x1 = vw - BrisaBloom::GetOffX1();
        const float y1 = vh - BrisaBloom::GetOffY1();
        // The level fills only 1 / 2^i of the texture along each axis, so its coordinates and the
        // bloom offsets shrink alike. At level 1, with mU1 = 1 and an offset of 32, u1 is 2048 -
        // 16 = 2032. Start offsets are added and end offsets subtracted, which insets the area.
        const s32 span = kOne >> i;
        const s32 u0 = static_cast<s16>(Trunc(static_cast<float>(span) * mip.mU0) + (offU0 >> i));
        const s32 u1 = static_cast<s16>(Trunc(static_cast<float>(span) * mip.mU1) - (offU1 >> i));
        const s32 t0 = static_cast<s16>(Trunc(static_cast<float>(span) * mip.mV0) + (offV0 >> i));
        const s32 t1 = static_cast<s16>(Trunc(static_cast<float>(span) * mip.mV1) - (offV1 >> i));
        const u32 white = VertexColour(kWhite);
        builder.Begin(kFormat, 0, PBT_DYNAMIC);
        builder.AddQuad(Vertex(x0, y0, u0, t0, white), Vertex(x0, y1, u0, t1, white), Vertex(x1, y1, u1, t1, white),
                        Vertex(x1, y0, u1, t0, white));
        Submit(set->mMipMapMaterials[0], builder.End(), Morwel::RFW::kScreenQuadFlags, false);
        // Queued after every level because the next one samples the same texture with new
        // contents.
        Scene::AddTextureBindingResetPrimitive(set->mMipMapMaterials[0]);
    }
    return true;
}

// [SECTION] Material sets of the behaviours

// The manager of a plugin's sets and the behaviour's two set pointers (owned, drawn with); none for
// the plugins that take no set.
struct SetPlace {
    cBrisaPostProPluginMaterialManagerSC* manager;
    // Both pointers aim at fields inside the behaviour, so a SetPlace must not outlive it.
    void** owned;
    void** drawing;
};

// A template because the set fields belong to each behaviour type separately. The cast is
// unchecked: the caller must name the type that goes with the plugin.
template <typename Behaviour>
SetPlace PlaceOf(cBrisaPostProPluginMaterialManagerSC& manager, cBrisaPostProBehaviour* behaviour) {
    auto* b = reinterpret_cast<Behaviour*>(behaviour);
    return {&manager, &b->mpMaterials, &b->mpRenderMaterials};
}

// The plugin's name decides both the manager and the behaviour type, so these strings must stay in
// step with those in Render. FASTTINT needs no set and falls through to the empty result.
SetPlace SetPlaceOf(const cBrisaPostProPlugin* plugin, cBrisaPostProBehaviour* behaviour) {
    const char* name = plugin->GetpName();
    if (std::strcmp(name, "BLOOM") == 0) {
        return PlaceOf<cBrisaPostProBehaviourBloom>(gBrisaPostProBloomMaterialManager, behaviour);
    }
    if (std::strcmp(name, "GLOOM") == 0) {
        return PlaceOf<cBrisaPostProBehaviourGloom>(gBrisaPostProGloomMaterialManager, behaviour);
    }
    if (std::strcmp(name, "BULGE") == 0) {
        return PlaceOf<cBrisaPostProBehaviourBulge>(gBrisaPostProBulgeMaterialManager, behaviour);
    }
    if (std::strcmp(name, "FLEXIBLETINT") == 0) {
        return PlaceOf<cBrisaPostProBehaviourFlexibleTint>(gBrisaPostProFlexibleTintMaterialManager, behaviour);
    }
    if (std::strcmp(name, "LENS") == 0) {
        return PlaceOf<cBrisaPostProBehaviourLens>(gBrisaPostProLensMaterialManager, behaviour);
    }
    if (std::strcmp(name, "TEXTURETINT") == 0) {
        // Filled in by hand because this behaviour's fields have other names than PlaceOf expects.
        auto* b = reinterpret_cast<cBrisaPostProBehaviourTextureTint*>(behaviour);
        return {&gBrisaPostProTextureTintMaterialManager, &b->mpMaterial, &b->mpRenderMaterial};
    }
    return {nullptr, nullptr, nullptr};
}

void RenderInit(cBrisaPostProPlugin* plugin, cBrisaPostProBehaviour* behaviour, cBrisaPostProDescriptor* descriptor) {
    if (plugin == nullptr || behaviour == nullptr) {
        return;
    }
    // When the manager cannot supply a set, both pointers become null and the draw functions
    // return false.
    const SetPlace place = SetPlaceOf(plugin, behaviour);
    if (place.manager != nullptr) {
        *place.owned = *place.drawing = place.manager->Register(descriptor);
    }
}

void RenderDeInit(cBrisaPostProPlugin* plugin, cBrisaPostProBehaviour* behaviour, cBrisaPostProDescriptor*) {
    if (plugin == nullptr || behaviour == nullptr) {
        return;
    }
    const SetPlace place = SetPlaceOf(plugin, behaviour);
    // Clearing the owned pointer after the release means a second call gives no reference back
    // twice, which would upset the count shared with other behaviours.
    if (place.manager != nullptr && *place.owned != nullptr) {
        place.manager->UnRegister(static_cast<cBrisaPostProPluginMaterialSC*>(*place.owned));
        *place.owned = nullptr;
    }
}

void Render(cBrisaPostProPlugin* plugin, cBrisaPostProBehaviour* behaviour, cBrisaPostProDescriptor* descriptor, cBrisaBindings*,
            float) {
    ++msRenders;
    if (plugin == nullptr || behaviour == nullptr) {
        return;
    }
    // The name tells which concrete type the behaviour is cast to. A name without a branch here
    // counts as a render but not as a draw.
    const char* name = plugin->GetpName();
    bool drawn = false;
    if (std::strcmp(name, "FASTTINT") == 0) {
        drawn = FastTint(*reinterpret_cast<const cBrisaPostProBehaviourFastTint*>(behaviour));
    } else if (std::strcmp(name, "FLEXIBLETINT") == 0) {
        drawn = FlexibleTint(*reinterpret_cast<const cBrisaPostProBehaviourFlexibleTint*>(behaviour));
    } else if (std::strcmp(name, "TEXTURETINT") == 0) {
        drawn = TextureTint(*reinterpret_cast<const cBrisaPostProBehaviourTextureTint*>(behaviour), descriptor);
    } else if (std::strcmp(name, "LENS") == 0) {
        drawn = Lens(*reinterpret_cast<const cBrisaPostProBehaviourLens*>(behaviour));
    } else if (std::strcmp(name, "GLOOM") == 0) {
        drawn = Gloom(*reinterpret_cast<cBrisaPostProBehaviourGloom*>(behaviour));
    }
    msDraws += drawn ? 1 : 0;
}

// The entries are positional and must follow the field order of sBrisaPostProRenderHooks.
constexpr sBrisaPostProRenderHooks kHooks = {&RenderInit, &RenderDeInit, &Render, &BrisaPostProMaterialsSC::ResetForTests};

}  // namespace

// The table has static lifetime, so callers may keep the reference.
const sBrisaPostProRenderHooks& Hooks() { return kHooks; }

}  // namespace BrisaPostProRenderSC
