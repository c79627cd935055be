/*
 * Queues a glow and light rays over the picture by shrinking the screen into a small threshold
 * region and adding resized copies of it back. Init registers the textures and materials that
 * Render uses, and DeInit releases them. For each full view, Render takes a copy of the nearest
 * record of each kind, fills the threshold region, then follows one of two routes: a single quad
 * with four texture sets, or a copy and a composite per level with the rays drawn in between. Both
 * routes share the chain region and its texture, so the order of the queued draws matters.
 */
#include "cBloomRender.h"

#include <cmath>
#include <cstdio>

#include "BrisaBloom.h"
#include "LayerManager.h"
#include "NGC/Material.h"
#include "NGC/Primitive.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "ScreenColour.h"
#include "ScreenPass.h"
#include "cRenderFrameWork.h"

using namespace Morwel::RFW;

cBloomRender gBloomRender;
bool g_UseMultiTextureBloom = true;
u64 cBloomRender::msBloomPasses = 0;
u64 cBloomRender::msRayLayers = 0;

namespace {

constexpr u32 kBlendAddSource = BLENDMODE_SRCADDDEST;  // source plus destination
constexpr u32 kChainFormat = 7;
constexpr u32 kMultiTexFormat = 0xfa;  // positions, colours and four texture sets

// Positions of chain levels 1 to 3 in the chain texture, as fractions of its side.
constexpr f32 kLevelOrigin[4][2] = {{0.0f, 0.0f}, {0.0f, 0.0f}, {0.75f, 0.0f}, {0.875f, 0.875f}};

// Converts a fraction to 4096ths of the texture, drops the remainder, then halves once per level:
// 0.01 gives 40, 20, 10 and 5 for levels 0 to 3.
s32 Inset(float offset, u32 level) { return static_cast<s32>(offset * 4096.0f) >> level; }

// Texture corners of the square of chain level `level` at (originU, originV) (fractions) with side
// 0x1000 >> level, inset by the effects runtime's bloom offsets halved per level.
void LevelCorners(u32 level, f32 originU, f32 originV, s32& u0, s32& v0, s32& u1, s32& v1) {
    // 4096 units span the whole texture, so with offsets of 0, level 2 at (0.75, 0) gives u from
    // 3072 to 4096 and v from 0 to 1024. Positive offsets pull all four edges inward.
    const s32 side = 0x1000 >> level;
    u0 = static_cast<s32>(originU * 4096.0f) + Inset(BrisaBloom::GetOffU0(), level);
    v0 = static_cast<s32>(originV * 4096.0f) + Inset(BrisaBloom::GetOffV0(), level);
    u1 = static_cast<s32>(originU * 4096.0f) + side - Inset(BrisaBloom::GetOffU1(), level);
    v1 = static_cast<s32>(originV * 4096.0f) + side - Inset(BrisaBloom::GetOffV1(), level);
}

float SquaredDistance(const cVector& a, const cVector& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Serves both record types because it reads only the two flags and mPosition. When no record
// qualifies, mActiveFlag is the one field of `out` that gets written, so callers must test it
// before reading the rest.
template <typename Record>
void Nearest(const Record (&records)[cBloomRender::kInstances], const cVector& camera, Record& out) {
    out.mActiveFlag = 0;
    float best = 0.0f;
    bool found = false;
    for (const Record& record : records) {
        // Both flags are needed: unregistering clears only mAllocFlag, so a released record can
        // still have mActiveFlag set.
        if (record.mActiveFlag == 0 || record.mAllocFlag == 0) {
            continue;
        }
        const float d = SquaredDistance(record.mPosition, camera);
        if (!found || d < best) {
            out = record;
            best = d;
            found = true;
        }
    }
}

// The result points into the fixed array, not to a copy. A reused record still has the position,
// colours and mActiveFlag of its last user until the new owner overwrites them.
template <typename Record>
Record* Register(Record (&records)[cBloomRender::kInstances]) {
    for (Record& record : records) {
        if (record.mAllocFlag == 0) {
            record.mAllocFlag = 1;
            return &record;
        }
    }
    return nullptr;
}

}  // namespace

int cBloomRender::PreInit(Zeph::Allocator::ITaggedAllocator*) {
    mLuminance = 0.5f;
    mBloomDebugFlag = 0;
    for (cColour8& colour : mRGBA) {
        colour = cColour8(0x80808080u);
    }
    for (sBloomInstance& record : mBloomInstances) {
        record.mAllocFlag = 0;
    }
    return MODULE_DONE;
}

// Without `texturing`, *texture is not assigned here, which lets Init pass one local no-texture
// handle to several calls. With it, `texture` must point to one of the pass's four fields, because
// its address picks the name.
void cBloomRender::BloomMaterialInit(s32* texture, s16* material, u32 blendMode, bool texturing, u32 frameMask,
                                     s16 offset, const char* group) {
    if (texturing) {
        // Named by which of the pass's textures it is, so the same one is found again on a second Init.
        const s32* const fields[4] = {&mScreenTexture, &mCopyTexture, &mMipMapTexture, &mMipMapDebugTexture};
        // Addresses are compared, not handles: &mCopyTexture stops at index 1 and becomes
        // blm00000001. Index 3 is reached without a test, so an unknown pointer would share the
        // debug texture's name.
        u32 index = 0;
        while (index < 3 && fields[index] != texture) {
            ++index;
        }
        char name[16];
        std::snprintf(name, sizeof(name), "blm%08x", index);
        *texture = EngineTextureManager::Register_TextureUnBound(name, 1);
    }
    *material = LayerManager::_Register_Material(*texture, group, offset, 0, 1, LayerManager::LT_TRANSPARENT, nullptr);
    SetScreenPassState(*material, blendMode, frameMask, texturing);
}

// The offsets rise in the order Render queues its draws: 0 for the alpha clear, 141 for clearing
// the chain regions, 142 for the threshold copy, 143 for copies and composites. mMultiTexMat comes
// last because it needs the handle that mMipMapTexture receives further up.
int cBloomRender::Init() {
    s32 none = EngineTextureManager::NOTEXTURE_HANDLE;
    const char* bloom = LayerManager::GROUP_DEFAULT_BLOOM;
    BloomMaterialInit(&none, &mScreenClearMaterial, BLENDMODE_COPYRGB, false, 0, 141, bloom);
    BloomMaterialInit(&mCopyTexture, &mCopyMaterial, BLENDMODE_COPYRGB, true, 0xFF000000u, 143, bloom);
    BloomMaterialInit(&none, &mClearEdgeMaterial, BLENDMODE_COPYRGB, false, 0xFF000000u, 143, bloom);
    BloomMaterialInit(&none, &mAlphaClearMaterial, BLENDMODE_COPYALPHA, false, 0x00FFFFFFu, 0, bloom);
    mPSMSwapToRGBA = LayerManager::_Register_Material(EngineTextureManager::PSMCHANGE_TEXTURE_HANDLE, bloom, 0, 0, 1,
                                                      LayerManager::LT_TRANSPARENT, nullptr);
    mPSMSwapToRGB = LayerManager::_Register_Material(EngineTextureManager::PSMCHANGE_TEXTURE_HANDLE, bloom, 142, 0, 1,
                                                     LayerManager::LT_TRANSPARENT, nullptr);
    BloomMaterialInit(&mScreenTexture, &mScreenMaterial, BLENDMODE_SRCALPHA, true, 0xFF000000u, 142, bloom);
    EngineMaterialManager::RegisterPassTexture(mScreenMaterial, EngineTextureManager::PSMCHANGE_TEXTURE_HANDLE, 1);
    EngineMaterialManager::SetPixelShaderHandle(mScreenMaterial, 23);
    BloomMaterialInit(&mMipMapTexture, &mMipMapMaterial, kBlendAddSource, true, 0xFF000000u, 143, bloom);
    BloomMaterialInit(&mMipMapDebugTexture, &mMipMapDebugMaterial, BLENDMODE_COPYRGB, true, 0xFF000000u, 143,
                      LayerManager::GROUP_DEFAULT_FE);
    // The threshold copy is this material's first texture and the chain its second, so one quad
    // can reach all four levels.
    BloomMaterialInit(&mCopyTexture, &mMultiTexMat, kBlendAddSource, true, 0xFF000000u, 143, bloom);
    EngineMaterialManager::RegisterPassTexture(mMultiTexMat, mMipMapTexture, 1);
    EngineMaterialManager::SetPixelShaderHandle(mMultiTexMat, 25);
    if (EngineMaterial* multi = EngineMaterialManager::MaterialGetFromId(mMultiTexMat)) {
        multi->texture_list[0].set_texture_mode(1);
        multi->texture_list[1].set_texture_mode(1);
    }
    return MODULE_DONE;
}

// Materials go before the textures they refer to. Handles are reset as well, so a second call has
// no old handle left to release.
int cBloomRender::DeInit() {
    s16* materials[] = {&mScreenClearMaterial, &mCopyMaterial, &mClearEdgeMaterial, &mAlphaClearMaterial,
                        &mPSMSwapToRGBA,       &mPSMSwapToRGB, &mScreenMaterial,    &mMipMapMaterial,
                        &mMipMapDebugMaterial, &mMultiTexMat};
    for (s16* material : materials) {
        if (EngineMaterialManager::MaterialGetFromId(*material) != nullptr) {
            LayerManager::UnRegister_Material(*material);
        }
        *material = EngineMaterialManager::INVALID_MATERIAL_HANDLE;
    }
    // The copy texture was registered twice (its copy and the single-quad composite).
    s32* textures[] = {&mScreenTexture, &mCopyTexture, &mCopyTexture, &mMipMapTexture, &mMipMapDebugTexture};
    for (s32* texture : textures) {
        // Releasing through a local leaves mCopyTexture intact for its second turn in the list;
        // the fields are zeroed only after the loop. Handle 0, the fields' starting value, counts
        // as not registered.
        s32 handle = *texture;
        if (handle != 0 && handle != EngineTextureManager::INVALID_TEXTURE_HANDLE) {
            EngineTextureManager::UnRegister_Texture(handle);
        }
    }
    mScreenTexture = mCopyTexture = mMipMapTexture = mMipMapDebugTexture = 0;
    return MODULE_DONE;
}

sBloomInstance* cBloomRender::BloomRegister() { return Register(mBloomInstances); }

// Nearest skips the record from the next build on. The caller must drop its pointer, since a later
// BloomRegister may hand out the same slot.
void cBloomRender::BloomUnRegister(sBloomInstance* record) {
    if (record != nullptr) {
        record->mAllocFlag = 0;
    }
}

sBloomRayInstance* cBloomRender::BloomRayRegister() { return Register(mBloomRayInstances); }

void cBloomRender::BloomRayUnRegister(sBloomRayInstance* record) {
    if (record != nullptr) {
        record->mAllocFlag = 0;
    }
}

void cBloomRender::BloomInstanceBuild(const sRenderView& view, sBloomInstance& out) const {
    Nearest(mBloomInstances, view.mCam.mPos, out);
}

void cBloomRender::BloomRayInstanceBuild(const sRenderView& view, sBloomRayInstance& out) const {
    Nearest(mBloomRayInstances, view.mCam.mPos, out);
}

void cBloomRender::QuadDraw(f32 w, f32 h, u32 colour, s16 material) { ScreenQuad(material, w, h, colour); }

// Distance sets one strength for the whole record, then each layer gets its own zoom and colour.
// Before the call the screen region must be active, as the size is read from it, and
// mMipMapTexture must be bound, as mMipMapMaterial samples it.
bool cBloomRender::LightRayRender(const sRenderView& view, const sBloomRayInstance& ray) {
    const cVector& camera = view.mCam.mPos;
    const cVector offset(ray.mPosition.x - camera.x, ray.mPosition.y - camera.y, ray.mPosition.z - camera.z);
    const float d = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
    // With radii 10 and 30, a distance of 20 gives a fade of 0.5 and a = 127. Equal radii would
    // divide by zero, so the fade then runs over one unit past the radius.
    float fade = ray.mRadius1 != ray.mRadius0 ? (d - ray.mRadius0) / (ray.mRadius1 - ray.mRadius0) : d - ray.mRadius0;
    fade = fade < 0.0f ? 0.0f : (fade > 1.0f ? 1.0f : fade);
    const float strength = 1.0f - fade;
    // Rays show while the light lies in front of the camera (its offset from the camera, not its place
    // in the world, decides).
    const cVector& dir = view.mCam.mDir;
    // Only the sign counts, so mDir need not have unit length; a light at right angles still
    // passes.
    const bool facing = dir.x * offset.x + dir.y * offset.y + dir.z * offset.z >= 0.0f;
    // The negated comparison also turns away a NaN strength before the integer cast below.
    if (!(strength > 0.0f) || !facing || ray.mLayerCount == 0) {
        return false;
    }
    const u32 a = static_cast<u32>(255.0f * strength);
    const s32 region = RenderRegionManager::active_RenderRegion;
    if (region < 0 || region >= static_cast<s32>(RenderRegionManager::kMaxRegions)) {
        return false;
    }
    const float W = static_cast<float>(RenderRegionManager::RenderRegionList[region].VirtualWidth);
    const float H = static_cast<float>(RenderRegionManager::RenderRegionList[region].VirtualHeight);
    cVector position(ray.mPosition.x, ray.mPosition.y, ray.mPosition.z, 1.0f);
    const cVector screen = Scene::Get2D_Coord(view.mViewProjMat, position);
    const float px = screen.x;
    const float py = screen.y;
    const float uc = 4096.0f * px / W;
    const float vc = 4096.0f * py / H;
    const float xs[3] = {0.0f, px, W};
    const float ys[3] = {0.0f, py, H};
    bool drawn = false;
    for (u32 i = 0; i < ray.mLayerCount; ++i) {
        // Dividing by the layer count means zooms 1.0 to 0.6 over four layers give 1.0, 0.9, 0.8
        // and 0.7.
        const float scale = ray.mScale0 + static_cast<float>(i) * (ray.mScale1 - ray.mScale0) / static_cast<float>(ray.mLayerCount);
        // Four layers get weights 0, 1/3, 2/3 and 1; a single layer takes the even mix, which
        // avoids dividing by zero.
        const float weight = ray.mLayerCount > 1 ? static_cast<float>(i) / static_cast<float>(ray.mLayerCount - 1) : 0.5f;
        const cColour8 mixed = cColour8::Lerp(ray.mRGBA0, ray.mRGBA1, weight);
        u32 colour = 0;
        for (u32 shift = 0; shift < 32; shift += 8) {
            // Scales each byte, alpha included: 0x80 with a = 127 becomes 63.
            const u32 byte = (((mixed.m_RGBA >> shift) & 0xFFu) * a) / 256u;
            colour |= (byte > 255u ? 255u : byte) << shift;
        }
        const u32 vertexColour = ScreenVertexColour(colour);
        // Coordinates close in on the light by `scale`: uc 1024 with scale 0.5 gives 512, 1024 and
        // 2560. Half the texture then fills the full width, so the copy looks twice as large while
        // the point under the light stays put.
        const s32 us[3] = {static_cast<s32>(uc * (1.0f - scale)), static_cast<s32>(uc),
                           static_cast<s32>(uc + scale * (4096.0f - uc))};
        const s32 vs[3] = {static_cast<s32>(vc * (1.0f - scale)), static_cast<s32>(vc),
                           static_cast<s32>(vc + scale * (4096.0f - vc))};
        PRIM_VERTEX grid[3][3] = {};
        for (u32 r = 0; r < 3; ++r) {
            for (u32 c = 0; c < 3; ++c) {
                PRIM_VERTEX& v = grid[r][c];
                v.pos.xyz32[0] = xs[c];
                v.pos.xyz32[1] = ys[r];
                v.pos.xyz32[2] = -1.0f;
                v.colour.rgba32 = vertexColour;
                v.Set_UV_16(static_cast<s16>(us[c]), static_cast<s16>(vs[r]), 0);
            }
        }
        PRIMITIVE_BUILDER builder;
        builder.Begin(kScreenQuadFormat, 0, PBT_DYNAMIC);
        for (u32 r = 0; r < 2; ++r) {
            for (u32 c = 0; c < 2; ++c) {
                builder.AddQuad(grid[r][c], grid[r][c + 1], grid[r + 1][c + 1], grid[r + 1][c]);
            }
        }
        if (const u32* list = builder.End()) {
            Scene::Add2DPrimitive(mMipMapMaterial, list, kScreenQuadFlags);
            ++msRayLayers;
            drawn = true;
        }
    }
    return drawn;
}

int cBloomRender::Render(sRenderView& view, const cTime&) {
    if (view.mViewType != RENDERVIEW_FULL) {
        return MODULE_DONE;
    }
    sBloomInstance bloom;
    sBloomRayInstance ray;
    BloomInstanceBuild(view, bloom);
    BloomRayInstanceBuild(view, ray);
    // One active kind is enough to go on, so either record may be empty from here. An empty one
    // has nothing but its mActiveFlag written, and its other fields must not be used.
    if (bloom.mActiveFlag == 0 && ray.mActiveFlag == 0) {
        return MODULE_DONE;
    }
    // The region active on entry is kept because the code below switches regions repeatedly; each
    // return after that point makes R active again.
    const s32 R = RenderRegionManager::active_RenderRegion;
    if (R < 0 || R >= static_cast<s32>(RenderRegionManager::kMaxRegions)) {
        return MODULE_DONE;
    }
    const RenderRegion& screen = RenderRegionManager::RenderRegionList[R];
    const float W = static_cast<float>(screen.VirtualWidth);
    const float H = static_cast<float>(screen.VirtualHeight);
    const u16 w = static_cast<u16>(screen.Width / 2);
    const u16 h = static_cast<u16>(screen.Height / 2);

    Scene::AddChangeRegionPSMPrimitive(mPSMSwapToRGBA, R, 6, 1);
    QuadDraw(W, H, 0, mAlphaClearMaterial);
    EngineTextureManager::Bind_Texture(mScreenTexture, R, w, h, 0x27, nullptr, 0);
    const s32 T = RenderRegionManager::Create("bgloomthreshold", 0, 0, kChainSide, kChainSide, 0, 0, kChainFormat, 0, 0, 0);
    const s32 M = RenderRegionManager::Create("bgloommipmap0", 0, 0, kChainSide, kChainSide, 0, 0, kChainFormat, 0, 0, 0);
    if (T < 0 || M < 0) {
        RenderRegionManager::SetActiveRenderRegion(R);
        return MODULE_DONE;
    }
    const float side = static_cast<float>(kChainSide);
    // The chain is cleared because the single-quad route skips inactive levels yet still samples
    // their squares; colour bytes of 0 add nothing there. T is handled second so that it is the
    // active region for the screen copy that follows.
    RenderRegionManager::SetActiveRenderRegion(M);
    QuadDraw(side, side, 0x80000000u, mScreenClearMaterial);
    RenderRegionManager::SetActiveRenderRegion(T);
    QuadDraw(side, side, 0x80000000u, mScreenClearMaterial);
    QuadDraw(side, side, 0x80808080u, mScreenMaterial);
    Scene::AddChangeRegionPSMPrimitive(mPSMSwapToRGB, R, 7, 2);
    // Each chain texture copies into a buffer of its own: they would otherwise share the scene's one copy
    // buffer with each other and with the screen texture.
    if (!BindFrameImage(mCopyTexture, T) || !BindFrameImage(mMipMapTexture, M)) {
        RenderRegionManager::SetActiveRenderRegion(R);
        return MODULE_DONE;
    }
    if (mBloomDebugFlag != 0) {
        EngineTextureManager::Bind_Texture(mMipMapDebugTexture, M, 0);
    }

    // With no active ray, the bloom record must be filled, because the return above caught the
    // case of both being empty.
    if (g_UseMultiTextureBloom && ray.mActiveFlag == 0) {
        RenderRegionManager::SetActiveRenderRegion(M);
        // Level 0 has no square, as the composite takes it from the copy texture at full size.
        // Levels 1 to 3 are 64, 32 and 16 wide at (0, 0), (96, 0) and (112, 112), so they do not
        // overlap in the 128 wide region.
        for (u32 level = 1; level < 4; ++level) {
            if (bloom.mLayers[level].mActiveFlag == 0) {
                continue;
            }
            const float size = side / static_cast<float>(1u << level);
            ScreenQuad(mCopyMaterial, size, size, bloom.mLayers[level].mRGBA.m_RGBA, 0, 0, 0x1000, 0x1000,
                       kLevelOrigin[level][0] * side, kLevelOrigin[level][1] * side);
        }
        RenderRegionManager::SetActiveRenderRegion(R);
        PRIM_VERTEX corners[4] = {};
        // Strip order, row by row; the texture corners below must follow the same order or the
        // picture twists.
        const float xs[4] = {0.0f, W, 0.0f, W};
        const float ys[4] = {0.0f, 0.0f, H, H};
        const u32 colour = ScreenVertexColour(bloom.mLayers[0].mRGBA.m_RGBA);
        for (u32 set = 0; set < 4; ++set) {
            s32 u0, v0, u1, v1;
            LevelCorners(set, set == 0 ? 0.0f : kLevelOrigin[set][0], set == 0 ? 0.0f : kLevelOrigin[set][1], u0, v0, u1, v1);
            const s32 us[4] = {u0, u1, u0, u1};
            const s32 vs[4] = {v0, v0, v1, v1};
            for (u32 i = 0; i < 4; ++i) {
                corners[i].Set_UV_16(static_cast<s16>(us[i]), static_cast<s16>(vs[i]), set);
            }
        }
        for (u32 i = 0; i < 4; ++i) {
            corners[i].pos.xyz32[0] = xs[i];
            corners[i].pos.xyz32[1] = ys[i];
            corners[i].pos.xyz32[2] = -1.0f;
            corners[i].colour.rgba32 = colour;
        }
        PRIMITIVE_BUILDER builder;
        builder.Begin(kMultiTexFormat, 0, PBT_DYNAMIC);
        builder.AddStrip(4, corners);
        if (const u32* list = builder.End()) {
            Scene::Add2DPrimitive(mMultiTexMat, list, kScreenQuadFlags);
            ++msBloomPasses;
        }
    } else {
        // Each level is copied to the same corner of the chain region, so it must be composited
        // before the next copy overwrites it. The layer's colour is applied in the composite, not
        // in the copy.
        for (u32 level = 0; level < 4; ++level) {
            const bool layer = bloom.mActiveFlag != 0 && bloom.mLayers[level].mActiveFlag != 0;
            const float size = side / static_cast<float>(1u << level);
            if (layer) {
                RenderRegionManager::SetActiveRenderRegion(M);
                QuadDraw(size, size, 0x80808080u, mCopyMaterial);
                RenderRegionManager::SetActiveRenderRegion(R);
                s32 u0, v0, u1, v1;
                // The origin is (0, 0) rather than kLevelOrigin, to match the copy just made.
                LevelCorners(level, 0.0f, 0.0f, u0, v0, u1, v1);
                if (ScreenQuad(mMipMapMaterial, W, H, bloom.mLayers[level].mRGBA.m_RGBA, u0, v0, u1, v1)) {
                    ++msBloomPasses;
                }
            }
            // The rays sample across the whole chain texture, so they come before smaller levels
            // overwrite part of it. R is set again because, with layer 0 off, the threshold region
            // is still active.
            if (level == 0 && ray.mActiveFlag != 0) {
                RenderRegionManager::SetActiveRenderRegion(R);
                LightRayRender(view, ray);
            }
            if (mBloomDebugFlag != 0) {
                s32 u0, v0, u1, v1;
                LevelCorners(level, 0.0f, 0.0f, u0, v0, u1, v1);
                ScreenQuad(mMipMapDebugMaterial, size, size, 0x80808080u, u0, v0, u1, v1, side * static_cast<float>(level), 0.0f);
                Scene::AddTextureBindingResetPrimitive(mMipMapDebugMaterial);
            }
            // The next level redraws the region behind this texture, so the binding is reset once
            // the composite and the rays have used it.
            if (layer) {
                Scene::AddTextureBindingResetPrimitive(mMipMapMaterial);
            }
        }
    }
    RenderRegionManager::SetActiveRenderRegion(R);
    return MODULE_DONE;
}
