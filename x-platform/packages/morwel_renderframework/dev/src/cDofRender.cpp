/*
 * Draws depth of field over full views in stages that depend on each other. Init registers the
 * textures, and SimUpdate keeps trying until the focus map is usable, then makes the ramps and
 * materials once. For each blurred view RenderDepth binds the screen copies, turns the focus
 * distances into projected depths, derives the lookup matrices, refills one ramp and queues the
 * quad. The matrix step may change the ramp's width, so it has to come before the refill. For
 * regions drawn as two by two tiles, a callback in the render list gathers the depth tile by tile
 * into the texture the quad reads.
 */
#include "cDofRender.h"

#include <cmath>
#include <cstring>

#include "Allocator/ITaggedAllocator.h"
#include "LayerManager.h"
#include "Maths/cMatrix.h"
#include "NGC/Material.h"
#include "NGC/Primitive.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "NGC/TextureMipMap.h"
#include "ScreenPass.h"
#include "cRenderFrameWork.h"
#include "platform/gx.h"

using namespace Morwel::RFW;

cDofRender gDofRender;
u64 cDofRender::msPassesDrawn = 0;
bool g_DOFenable = true;
bool g_DOFdebug = false;
float g_focusdist = 6.0f;
float g_focusrange = 1.0f;
float g_bluramount = 1.0f;
float g_ratio_of_infocus_section_of_texture = 0.25f;
bool gDofBoxFilter = true;
bool gInverseProjectRamp = true;
bool gShowInvProjectionRamp = false;

namespace {

// The near focus limit is held at this many times the camera's near distance or more: 0.5 for a
// near plane at 0.25.
constexpr float kCutoffRatio = 2.0f;
constexpr bool kForceEdgePixels = true;
// SimUpdate accepts the focus map only in this format and describes the ramps with it too, so
// texels can be carried from one to the other byte by byte.
constexpr u32 kFocusMapFormat = 6;
constexpr u32 kQuadFlags = 0x40008132;
constexpr float kLimit = 65535.0f;
constexpr u32 kTwoByTwoTiles = 0x800;

// The pass whose depth texture the frame's tile captures fill (main thread, while the frame's list is made).
cDofRender* sTileDepthPass = nullptr;

// Texel x of row 0 of a 32-bit image in the tiled layout: 4 x 4 tiles of 64 bytes, alpha and red pairs
// in a tile's first 32 bytes, green and blue in its second. As A, R, G, B.
void TiledTexel(const u8* image, u32 x, u8 out[4]) {
    // Texel 5 lies in tile 1 at place 1: alpha and red are bytes 66 and 67 of the image, green and
    // blue bytes 98 and 99.
    const u8* tile = image + (x / 4) * 64;
    const u32 p = x % 4;
    out[0] = tile[2 * p];
    out[1] = tile[2 * p + 1];
    out[2] = tile[32 + 2 * p];
    out[3] = tile[32 + 2 * p + 1];
}

}  // namespace

int cDofRender::PreInit(Zeph::Allocator::ITaggedAllocator* allocator) {
    m_pAllocator = allocator;
    return MODULE_DONE;
}

int cDofRender::Init() {
    m_ScreenTex = EngineTextureManager::Register_TextureUnBound("DOF", 1);
    m_BlurTex = EngineTextureManager::Register_TextureUnBound("DOFBlur", 1);
    m_DepthRampTex = EngineTextureManager::Register_Texture("ET_FocusMap_01", 0xC0000);
    m_RLIndex = 0;
    // Null here is the sign that SimUpdate still has its one-time work to do and that RenderDepth
    // must not draw.
    m_UnswizzledRampLinear = nullptr;
    m_LinearRampTex[0] = m_LinearRampTex[1] = EngineTextureManager::INVALID_TEXTURE_HANDLE;
    return MODULE_DONE;
}

int cDofRender::DeInit() {
    // Everything Init and the first SimUpdate made goes: the materials first (they name the textures),
    // then the textures, then the ramps the ramp textures were registered over.
    if (sTileDepthPass == this) sTileDepthPass = nullptr;
    m_TileDepthImage = nullptr;
    for (s16* material : {&m_DOFMaterial[0], &m_DOFMaterial[1], &m_DepthRampMat, &m_DebugRampMat, &m_TileDepthMat}) {
        // Handles that name no material are skipped, so this also works when SimUpdate never got
        // as far as making them.
        if (EngineMaterialManager::MaterialGetFromId(*material) != nullptr) {
            LayerManager::UnRegister_Material(*material);
        }
        *material = EngineMaterialManager::INVALID_MATERIAL_HANDLE;
    }
    for (s32* texture : {&m_ScreenTex, &m_BlurTex, &m_DepthRampTex, &m_LinearRampTex[0], &m_LinearRampTex[1]}) {
        if (*texture != 0 && *texture != EngineTextureManager::INVALID_TEXTURE_HANDLE) {
            EngineTextureManager::UnRegister_Texture(*texture);
        }
    }
    m_ScreenTex = m_BlurTex = m_DepthRampTex = 0;
    m_LinearRampTex[0] = m_LinearRampTex[1] = EngineTextureManager::INVALID_TEXTURE_HANDLE;
    if (m_UnswizzledRampLinear != nullptr && m_pAllocator != nullptr) {
        // The size has to be worked out before m_RampRows is cleared, and must equal the one
        // SimUpdate allocated: 64 rows give 64 x 512 x 4 = 131072 bytes for each block.
        const u32 bytes = m_RampRows * kRampWidth * 4;
        for (u8* block : {m_UnswizzledRampLinear, m_RampLinear[0], m_RampLinear[1]}) {
            m_pAllocator->Free(block, bytes);
        }
    }
    m_UnswizzledRampLinear = nullptr;
    m_RampLinear[0] = m_RampLinear[1] = nullptr;
    m_RampRows = 0;
    return MODULE_DONE;
}

int cDofRender::SimUpdate(const cTime&) {
    // The linear buffer doubles as the done flag: once it is set, every later update returns here.
    // Until then each update looks again, as the focus map may not have its image yet.
    if (m_UnswizzledRampLinear != nullptr || m_pAllocator == nullptr) {
        return MODULE_DONE;
    }
    const EngineTexture* focus = EngineTextureManager::TextureGetFromId(m_DepthRampTex);
    if (focus == nullptr || focus->GetMemoryAddress() == nullptr || focus->PSM != kFocusMapFormat || focus->GetHeight() == 0) {
        return MODULE_DONE;
    }
    const u32 rows = focus->GetHeight();
    const u32 bytes = rows * kRampWidth * 4;
    u8* linear = static_cast<u8*>(m_pAllocator->Alloc(bytes, "DOFUnswizzledRampLinear", 0));
    u8* ramp0 = static_cast<u8*>(m_pAllocator->Alloc(bytes, "DOFRampLinear0", 0, 32, 0));
    u8* ramp1 = static_cast<u8*>(m_pAllocator->Alloc(bytes, "DOFRampLinear1", 0, 32, 0));
    // All three blocks or none: after a partial failure the ones obtained go back and the members
    // stay untouched, so the next update starts afresh.
    if (linear == nullptr || ramp0 == nullptr || ramp1 == nullptr) {
        for (u8* block : {linear, ramp0, ramp1}) {
            if (block != nullptr) m_pAllocator->Free(block, bytes);
        }
        return MODULE_DONE;
    }
    std::memset(linear, 0, bytes);
    std::memset(ramp0, 0, bytes);
    std::memset(ramp1, 0, bytes);
    m_UnswizzledRampLinear = linear;
    m_RampLinear[0] = ramp0;
    m_RampLinear[1] = ramp1;
    m_RampRows = rows;
    const char* names[2] = {"DOFLinearRamp0", "DOFLinearRamp1"};
    for (u32 i = 0; i < 2; ++i) {
        // The textures are laid over the ramp blocks themselves, so the blocks must outlive them.
        // Refilling a ramp is a write through the texture's memory address.
        m_LinearRampTex[i] = EngineTextureManager::Register_Texture(names[i], kRampWidth, static_cast<u16>(rows),
                                                                   m_RampLinear[i], nullptr, kFocusMapFormat, 0, 0x40000, 1,
                                                                   bytes);
    }
    // Each material's second texture is what tells the later steps which ramp belongs to it: they
    // look it up as texture_list[1]. The third material takes the painted focus map directly, for
    // drawing with gInverseProjectRamp off.
    const s32 passOne[3] = {m_LinearRampTex[0], m_LinearRampTex[1], m_DepthRampTex};
    s16* materials[3] = {&m_DOFMaterial[0], &m_DOFMaterial[1], &m_DepthRampMat};
    for (u32 i = 0; i < 3; ++i) {
        s16& material = *materials[i];
        material = LayerManager::_Register_Material(m_ScreenTex, LayerManager::GROUP_DEFAULT_FX, 1, 0, 1,
                                                    LayerManager::LT_TRANSPARENT, nullptr);
        SetScreenPassState(material, BLENDMODE_SRCINVALPHA, 0, true);
        if (EngineMaterial* record = EngineMaterialManager::MaterialGetFromId(material)) {
            record->texture_list[0].set_texture_mode(0);
        }
        EngineMaterialManager::RegisterPassTexture(material, passOne[i], 1);
        EngineMaterialManager::RegisterPassTexture(material, m_BlurTex, 2);
        EngineMaterialManager::SetPixelShaderHandle(material, static_cast<u32>(Scene::GetPixelShaderHandle(19, 0)));
    }
    // Bound to ramp 0 for good, so on every other pass the debug strip shows a ramp that this pass
    // did not refill.
    m_DebugRampMat = LayerManager::_Register_Material(m_LinearRampTex[0], LayerManager::GROUP_DEFAULT_MISC, 1, 0, 1,
                                                      LayerManager::LT_TRANSPARENT, nullptr);
    SetScreenPassState(m_DebugRampMat, BLENDMODE_COPYRGB, 0xFF000000u, true);
    // Drawn in every tile after the opaque layers, just before the tiles are put together; it draws nothing.
    m_TileDepthMat = LayerManager::_Register_Material(EngineTextureManager::NOTEXTURE_HANDLE, LayerManager::GROUP_DEFAULT_MSAA_DOWNSAMPLE,
                                                      -1, 0, 1, LayerManager::LT_OPAQUE, nullptr);
    SetScreenPassState(m_TileDepthMat, BLENDMODE_COPYRGB, 0xFFFFFFFFu, false);
    return MODULE_DONE;
}

// Runs once per tile while the list is drawn, with g_tile naming the tile. The frame buffer then
// holds that tile at full region size, and its depth is copied at half size into the matching
// quarter of the texture.
void cDofRender::CaptureTileDepth(s16) {
    cDofRender* self = sTileDepthPass;
    EngineTexture* depth = self != nullptr ? EngineTextureManager::TextureGetFromId(self->m_ScreenTex) : nullptr;
    // States 1 and 2 are the ones in which a copy is still to be made. The last tile sets 3, so
    // further calls do nothing until the texture is bound again.
    if (depth == nullptr || (depth->bind_state != 1 && depth->bind_state != 2) || depth->region_togeneratefrom == nullptr) {
        return;
    }
    const RenderRegion& region = *depth->region_togeneratefrom;
    if ((region.m_dFlags & kTwoByTwoTiles) == 0) {
        return;
    }
    // The depth format the texture's own copy takes, and its texel blocks (width, height, bytes).
    u32 format = 0, blockW = 4, blockH = 4, blockBytes = 32;
    switch (depth->uploadPSM) {
        case 3: case 4: case 5: format = GX_TF_Z16; break;
        case 6: case 7: format = GX_TF_Z24X8, blockBytes = 64; break;
        case 9: format = GX_TF_Z8, blockW = 8; break;
        default: return;
    }
    // The region's anti-alias depth image: the frame's copy buffers serve later passes before this one draws.
    u8* destination = region.pSurfaceInfoMSAA != nullptr ? region.pSurfaceInfoMSAA->m_pZBufferMem : nullptr;
    const u32 w = depth->width, h = depth->height;
    // Each quarter must hold at least one texel block, and the texture may not be larger than the
    // region it is copied from.
    if (destination == nullptr || w < 2 * blockW || h < 2 * blockH || w > static_cast<u32>(region.Width) ||
        h > static_cast<u32>(region.Height)) {
        return;
    }
    // Tile t holds the quarter (t & 1, t / 2) of the picture at twice its size: halved by the box filter
    // into that quarter of the texture, whose rows are the whole texture's.
    const u32 x = (g_tile & 1) * (w / 2), y = ((g_tile & 2) / 2) * (h / 2);
    const u32 offset = (y / blockH) * ((w + blockW - 1) / blockW) * blockBytes + (x / blockW) * blockBytes;
    GXInvalidateTexAll();
    GXPixModeSync();
    GXSetTexCopySrc(static_cast<u16>(region.x), static_cast<u16>(region.y), static_cast<u16>(region.Width), static_cast<u16>(region.Height));
    // The full texture width is given so that rows keep the whole image's stride; TRUE asks for
    // the halving box filter.
    GXSetTexCopyDst(static_cast<u16>(w), static_cast<u16>(h), format, TRUE);
    // FALSE leaves the frame buffer uncleared, so the tile's picture is still there when the tiles
    // are put together.
    GXCopyTex(destination + offset, FALSE);
    // The texture cache may hold texels from before the copy, so it is emptied again before
    // anything samples the new depth.
    GXInvalidateTexAll();
    GXPixModeSync();
    if (g_tile + 1 == gNumTiles) {
        // Whole: the pass's own copy, after the tiles are put together, would read no depth.
        depth->memory_address = destination;
        depth->bind_state = 3;
        self->m_TileDepthImage = destination;
    }
}

int cDofRender::Render(sRenderView& view, const cTime& time) {
    if (view.mViewType != RENDERVIEW_FULL) {
        return MODULE_DONE;
    }
    // The debug values overwrite the view's own camera, so whatever reads this view afterwards
    // sees them too. They also switch the pass on for cameras that ask for no blur, as long as
    // g_bluramount is not zero.
    if (g_DOFdebug) {
        view.mCam.mBlurFactor = g_bluramount;
        view.mCam.mFocusDistance = g_focusdist;
        view.mCam.mFocusRange = g_focusrange;
    }
    if (view.mCam.mBlurFactor != 0.0f && g_DOFenable) {
        RenderDepth(view, time);
    }
    return MODULE_DONE;
}

bool cDofRender::GetFocalRanges(const sRenderView& view, float& dofNear, float& dofFar, float& wnear, float& wfar,
                                float& linearbias) const {
    const cCamera& camera = view.mCam;
    // With focus distance 6, range 1 and ratio 0.25 the limits are 2 and 10.
    const float range = camera.mFocusRange / g_ratio_of_infocus_section_of_texture;
    dofNear = camera.mFocusDistance - range;
    dofFar = camera.mFocusDistance + range;
    if ((dofNear < camera.mNear && dofFar < camera.mNear) || (dofNear > camera.mFar && dofFar > camera.mFar)) {
        return false;
    }
    const float nearCutoff = camera.mNear * kCutoffRatio;
    linearbias = 0.0f;
    if (dofNear < nearCutoff) {
        // The share is taken before dofNear is moved, because it measures the part being cut off.
        // For limits -1 and 7 and a cutoff of 0.5 it is 1.5 / 8 = 0.1875, and the near limit
        // becomes 0.5.
        linearbias = (nearCutoff - dofNear) / (dofFar - dofNear);
        dofNear = nearCutoff;
    }
    const cMatrix& p = view.mProjMat;
    const auto projected = [&p](float z) {
        const float zc = z * p.za.z + p.wa.z;
        const float wc = z * p.za.w + p.wa.w;
        // Adding 1 moves a depth of -1 to +1 into 0 to 2. With clip distances 0.25 and 16383, view
        // depths 2 and 10 come out near 1.75 and 1.95. The ramp fill takes the 1 off again.
        return 1.0f + zc / wc;
    };
    wnear = projected(dofNear);
    wfar = projected(dofFar);
    return true;
}

void cDofRender::ValidateValuesForOverflow(float wnear, s16 material, u32& texwidth, float& scale, float& widthscale) {
    const u32 original = texwidth;
    // Reads the caller's variables afresh at each call, so the loops below see their own changes.
    const auto over = [&] {
        return std::fabs(128.0f * scale * widthscale) > kLimit ||
               std::fabs(static_cast<float>(texwidth) * wnear * widthscale) > kLimit;
    };
    // From width 512, scale 1024 and widthscale 2 the first product is 262144. Three halvings
    // bring it to 32768, with width 64 and scale 128. Width 64 is the floor.
    while (over() && texwidth > 64) {
        scale *= 0.5f;
        texwidth /= 2;
    }
    u32 goodWidth = texwidth;
    float goodScale = scale;
    // Grows the ramp back while the limits allow, so one narrowed by an earlier pass can widen
    // again. The last pair that passed is remembered, because the loop ends one doubling too far.
    while (!over() && texwidth <= kRampWidth) {
        goodWidth = texwidth;
        goodScale = scale;
        scale *= 2.0f;
        texwidth *= 2;
    }
    texwidth = goodWidth;
    scale = goodScale;
    // A width the rules cannot fix (values that are not numbers) gives up after the exponent's range.
    for (u32 guard = 0; over() && guard < 160; ++guard) {
        widthscale *= 0.5f;
    }
    if (texwidth != original) {
        const EngineMaterial* record = EngineMaterialManager::MaterialGetFromId(material);
        EngineTexture* ramp = record != nullptr ? EngineTextureManager::TextureGetFromId(record->texture_list[1].tex_handle)
                                                : nullptr;
        if (ramp != nullptr && ramp->GetMemoryAddress() != nullptr) {
            // Only the description changes; the memory stays where it is and keeps its full
            // 512-texel size, which is what leaves room to widen later. The new contents come from
            // CalcInverseProjectedRampTexture.
            ramp->Set(kFocusMapFormat, static_cast<u16>(texwidth), static_cast<u16>(m_RampRows), static_cast<u16>(texwidth),
                      ramp->GetMemoryAddress(), 0, 0, 0, nullptr, TEXFLAG_IN_PLACE, 0, 1,
                      u64{m_RampRows} * kRampWidth * 4);
        }
    }
}

void cDofRender::CalcIndScaleAndBias(float wnear, float wfar, u64*& indmtxref, u64*& lUVTrans, s16 material) {
    const EngineMaterial* record = EngineMaterialManager::MaterialGetFromId(material);
    const EngineTexture* ramp = record != nullptr ? EngineTextureManager::TextureGetFromId(record->texture_list[1].tex_handle)
                                                  : nullptr;
    // The width is the one the last pass left on this ramp, not necessarily 512; widthscale is 2
    // at full width.
    u32 texwidth = ramp != nullptr ? ramp->GetWidth() : kRampWidth;
    float widthscale = static_cast<float>(texwidth) / 256.0f;
    const float span = wfar - wnear;
    float scale = span > 1.0f / 65536.0f ? 1.0f / span : 1.0f / 65536.0f;
    ValidateValuesForOverflow(wnear, material, texwidth, scale, widthscale);
    // Uses the scale as the overflow check left it, before widthscale is multiplied in on the next
    // line.
    const float bias = -(wnear - 0.5f) * scale;
    scale *= widthscale;
    // The hardware takes the indirect matrix as fractions below 1 with a shared power of two, so
    // the scale is split. A scale of 10 has floor(log2) = 3 and remainder 1.25, which gives mant
    // 0.625 and indexp 4: 0.625 x 16 = 10. The scale must be above zero for the logarithm.
    const float e = std::log2(scale);
    const float exponent = std::floor(e);
    const float mant = std::exp2(e - exponent) / 2.0f;
    const s32 indexp = static_cast<s32>(1.0f + exponent);
    cMatrix ind;
    ind.BuildZero();
    // The two inputs are weighted 1 to 256, as the low and high byte of one 16-bit value.
    ind.xa = cVector(mant / 256.0f, mant, 0.0f, 0.0f);
    indmtxref = Scene::Add_IndMatrix(&ind, 0, indexp);
    cMatrix uv;
    uv.BuildZero();
    uv.wa = cVector(bias, 0.0f, 0.0f, 1.0f);
    lUVTrans = Scene::Add_Matrix(uv);
}

s16 cDofRender::CalcInverseProjectedRampTexture(float nearpoint, float farpoint, float wnear, float wfar, float linearbias,
                                                const cMatrix& projection, s16 material) {
    // With the switch off no ramp is written, and the material returned reads the painted focus
    // map as it is.
    if (!gInverseProjectRamp) {
        return m_DepthRampMat;
    }
    const EngineMaterial* record = EngineMaterialManager::MaterialGetFromId(material);
    EngineTexture* ramp = record != nullptr ? EngineTextureManager::TextureGetFromId(record->texture_list[1].tex_handle)
                                            : nullptr;
    const EngineTexture* focus = EngineTextureManager::TextureGetFromId(m_DepthRampTex);
    if (ramp == nullptr || ramp->GetMemoryAddress() == nullptr || focus == nullptr || focus->GetMemoryAddress() == nullptr ||
        focus->GetWidth() == 0) {
        return material;
    }
    // The width is read here, after the overflow check may have changed it, and is capped at the
    // row length the linear buffer was allocated for.
    const u32 wd = ramp->GetWidth() < kRampWidth ? ramp->GetWidth() : kRampWidth;
    const u32 hd = m_RampRows;
    const u32 ws = focus->GetWidth();
    const u8* source = focus->GetMemoryAddress();
    const float m22 = projection.za.z, m23 = projection.za.w, m32 = projection.wa.z;
    for (u32 x = 0; x < wd; ++x) {
        const float z = wnear - 1.0f + static_cast<float>(x) * (wfar - wnear) / static_cast<float>(wd);
        // Solves z = (v x m22 + m32) / (v x m23) for the view depth v, which undoes the
        // perspective divide. Equal steps along the ramp are therefore equal steps in projected
        // depth, not in distance.
        const float v = m32 / (m23 * z - m22);
        float t = (v - nearpoint) / (farpoint - nearpoint);
        if (t < 0.0f) t = 0.0f;
        // With limits 2 and 10, no bias and a map 256 texels wide, view depth 4 gives t = 0.25 and
        // texel 64. With a bias of 0.1875 the ramp starts at texel 48 instead, skipping the part
        // before the near cutoff.
        float s = (linearbias + t * (1.0f - linearbias)) * static_cast<float>(ws);
        if (!(s >= 0.0f)) s = 0.0f;  // not a number: the first texel
        u8 texel[4];
        // Also the upper clamp: t is not limited above, so anything past the end lands on the last
        // texel, which the test below leaves unblended because it has no right neighbour.
        u32 index = s < static_cast<float>(ws - 1) ? static_cast<u32>(s) : ws - 1;
        const float weight = s - static_cast<float>(index);
        TiledTexel(source, index, texel);
        if (index < ws - 1 && weight != 0.0f) {
            u8 next[4];
            TiledTexel(source, index + 1, next);
            for (u32 c = 0; c < 4; ++c) {
                texel[c] = static_cast<u8>(static_cast<float>(texel[c]) * (1.0f - weight) + static_cast<float>(next[c]) * weight);
            }
        }
        std::memcpy(m_UnswizzledRampLinear + 4 * x, texel, 4);
    }
    if (kForceEdgePixels) {
        // A near limit that was cut off must start partway into the map, so its first texel keeps
        // the computed value.
        if (linearbias == 0.0f) {
            TiledTexel(source, 0, m_UnswizzledRampLinear);
        }
        // Column x covers x / wd of the span, so the last column stops one step short of the far
        // limit; it is set to the map's final texel.
        TiledTexel(source, ws - 1, m_UnswizzledRampLinear + 4 * (wd - 1));
    }
    // Every row takes row 0, so no row of the texture is left unwritten.
    for (u32 row = 1; row < hd; ++row) {
        // Rows are packed at the current ramp width, not at 512, to match the stride given to
        // GC_swizzle32, which rearranges them into the tiled layout the hardware samples.
        std::memcpy(m_UnswizzledRampLinear + row * wd * 4, m_UnswizzledRampLinear, wd * 4);
    }
    GC_swizzle32(m_UnswizzledRampLinear, wd, hd, wd * 4, ramp->GetMemoryAddress());
    return material;
}

void cDofRender::RenderDepth(sRenderView& view, const cTime&) {
    if (m_UnswizzledRampLinear == nullptr) {
        return;
    }
    for (u32 i = 0; i < 2; ++i) {
        const EngineTexture* ramp = EngineTextureManager::TextureGetFromId(m_LinearRampTex[i]);
        if (ramp == nullptr || ramp->GetMemoryAddress() == nullptr) {
            return;
        }
    }
    const s32 region = view.mRegionHandle;
    if (region < 0 || region >= static_cast<s32>(RenderRegionManager::kMaxRegions)) {
        return;
    }
    const RenderRegion& r = RenderRegionManager::RenderRegionList[region];
    const u16 width = static_cast<u16>(r.Width);
    const u16 height = static_cast<u16>(r.Height);
    // With the box filter on, the blur copy is half the region each way, a quarter of its texels.
    const u16 blurWidth = gDofBoxFilter ? static_cast<u16>(width / 2) : width;
    const u16 blurHeight = gDofBoxFilter ? static_cast<u16>(height / 2) : height;
    // A frame drawn whole copies its depth as the texture's own image again, not into a tiled frame's.
    EngineTexture* depth = EngineTextureManager::TextureGetFromId(m_ScreenTex);
    if ((r.m_dFlags & kTwoByTwoTiles) == 0 && depth != nullptr && m_TileDepthImage != nullptr && depth->memory_address == m_TileDepthImage) {
        depth->memory_address = nullptr;
    }
    EngineTextureManager::Bind_Texture(m_ScreenTex, region, width, height, 3, nullptr, 1);
    EngineTextureManager::Bind_Texture(m_BlurTex, region, blurWidth, blurHeight, 6, nullptr, 0);
    if ((r.m_dFlags & kTwoByTwoTiles) != 0 && EngineMaterialManager::MaterialGetFromId(m_TileDepthMat) != nullptr) {
        // Set before the callback is queued; its address travels in matref1, and PRIMFLAG_CALLBACK
        // marks the primitive as a call.
        sTileDepthPass = this;
        Scene::PrimitiveParameters capture;
        capture.matref1 = reinterpret_cast<u64*>(&CaptureTileDepth);
        capture.flags = PRIMFLAG_CALLBACK;
        capture.bResetRendererAfterCallback = true;
        Scene::AddPrimitive(m_TileDepthMat, capture);
    }

    float dofNear = 0.0f, dofFar = 0.0f, wnear = 0.0f, wfar = 0.0f, linearbias = 0.0f;
    // A focus range wholly outside the clip distances draws no quad and leaves the ramp index
    // alone; the textures are bound by then all the same.
    if (!GetFocalRanges(view, dofNear, dofFar, wnear, wfar, linearbias)) {
        return;
    }
    const s16 material = m_DOFMaterial[m_RLIndex];
    u64* indirect = nullptr;
    u64* uvMatrix = nullptr;
    CalcIndScaleAndBias(wnear, wfar, indirect, uvMatrix, material);
    const s16 drawWith = CalcInverseProjectedRampTexture(dofNear, dofFar, wnear, wfar, linearbias, view.mProjMat, material);
    // Flipped only after the matrices and the refill have used the chosen material, so the next
    // pass, in this frame or a later one, writes the other ramp.
    m_RLIndex ^= 1;

    PRIM_VERTEX strip[4] = {};
    const float w = static_cast<float>(r.VirtualWidth);
    const float h = static_cast<float>(r.VirtualHeight);
    const float xs[4] = {0.0f, w, 0.0f, w};
    const float ys[4] = {0.0f, 0.0f, h, h};
    for (u32 i = 0; i < 4; ++i) {
        strip[i].pos.xyz32[0] = xs[i];
        strip[i].pos.xyz32[1] = ys[i];
        strip[i].pos.xyz32[2] = -1.0f;
        strip[i].colour.rgba32 = 0x808080FFu;  // 0x80808080: opaque mid grey
        // Bit 0 of i picks the right edge and bit 1 the bottom one, the same corner order as xs
        // and ys.
        strip[i].Set_UV_16(static_cast<s16>((i & 1) != 0 ? 0x1000 : 0), static_cast<s16>((i & 2) != 0 ? 0x1000 : 0), 0);
    }
    PRIMITIVE_BUILDER builder;
    builder.Begin(kScreenQuadFormat, 0, PBT_DYNAMIC);
    builder.AddStrip(4, strip);
    const u32* quad = builder.End();
    if (quad == nullptr) {
        return;
    }
    Scene::PrimitiveParameters params;
    params.matref1 = ident_ref;
    params.flags = kQuadFlags;
    params.prim = quad;
    params.matref2 = uvMatrix;
    params.matref3 = indirect;
    if (Scene::AddPrimitive(drawWith, params)) {
        ++msPassesDrawn;
    }
    if (gShowInvProjectionRamp) {
        ScreenQuad(m_DebugRampMat, w / 4.0f, h / 16.0f, 0x80808080u);
    }
}
