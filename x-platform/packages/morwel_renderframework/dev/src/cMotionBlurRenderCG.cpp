/*
 * Keeps three textures and five materials between Init and DeInit, and uses them once per
 * qualifying view in Render. Render goes from the view's region to a small work region and back:
 * it copies the screen down, draws the copy onto itself with growing zoom, then blends the result
 * over the view. The textures registered unbound get their contents in Render, so Init must come
 * first. The active render region is shared state, so Render returns it to the view's own region
 * after drawing.
 */
#include "cMotionBlurRenderCG.h"

#include "LayerManager.h"
#include "NGC/Material.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "ScreenPass.h"
#include "cRenderFrameWork.h"

using namespace Morwel::RFW;

cMotionBlurRenderCG cMotionBlurRenderCG::m_Singleton;
cMotionBlurRenderCG& gMotionBlurRenderCG = cMotionBlurRenderCG::m_Singleton;
u64 cMotionBlurRenderCG::msPassesDrawn = 0;
bool g_MotionBlurCG_enable = true;
s32 gDebugMotionBlur = -1;

namespace {
constexpr s32 kSide = 128;
constexpr u32 kBlurFormat = 6;
constexpr u32 kChainFormat = 7;

s16 Material(s32 texture, u32 blend, u32 frameMask) {
    const s16 material = LayerManager::_Register_Material(texture, LayerManager::GROUP_DEFAULT_FX, 3, 0, 1,
                                                          LayerManager::LT_TRANSPARENT, nullptr);
    SetScreenPassState(material, blend, frameMask, true);
    return material;
}
}  // namespace

int cMotionBlurRenderCG::Init() {
    m_ScreenTex = EngineTextureManager::Register_TextureUnBound("MotionBlur", 1);
    mMaskTex = EngineTextureManager::Register_Texture("ET_mask_01", 0xC0000);
    mBlurTex = EngineTextureManager::Register_TextureUnBound("MotionBlurDownsampled", 1);
    m_ScreenImageMat = Material(m_ScreenTex, BLENDMODE_COPYRGB, 0xFF000000u);
    if (EngineMaterial* record = EngineMaterialManager::MaterialGetFromId(m_ScreenImageMat)) {
        record->rstate.set_tcc(0);
    }
    mMaskMaterial = Material(mMaskTex, BLENDMODE_COPYALPHA, 0x00FFFFFFu);
    mBlurMaterial = Material(mBlurTex, BLENDMODE_SRCALPHA, 0xFF000000u);
    mCopyBlurMaterial = Material(mMaskTex, BLENDMODE_SRCALPHA, 0xFF000000u);
    // The composite samples two textures: the painted mask as its base, and the blurred copy as
    // pass texture 1, combined by the pixel shader set below.
    EngineMaterialManager::RegisterPassTexture(mCopyBlurMaterial, mBlurTex, 1);
    EngineMaterialManager::SetPixelShaderHandle(mCopyBlurMaterial, static_cast<u32>(Scene::GetPixelShaderHandle(23, 0)));
    mDebugMaterial = Material(mBlurTex, BLENDMODE_SRCALPHA, 0xFF000000u);
    m_BlurFactor = 0.0f;
    mBlurFactorOverride = -1.0f;
    mNumPasses = 4;
    mBlurScale = 0.005f;
    mPassColour = 0x808080;
    return MODULE_DONE;
}

int cMotionBlurRenderCG::DeInit() {
    // Materials go before the textures they name. Each handle is reset after release.
    for (s16* material : {&m_ScreenImageMat, &mMaskMaterial, &mBlurMaterial, &mCopyBlurMaterial, &mDebugMaterial}) {
        if (EngineMaterialManager::MaterialGetFromId(*material) != nullptr) {
            LayerManager::UnRegister_Material(*material);
        }
        *material = EngineMaterialManager::INVALID_MATERIAL_HANDLE;
    }
    for (s32* texture : {&m_ScreenTex, &mMaskTex, &mBlurTex}) {
        // Zero marks a texture already released, so a second DeInit skips it.
        if (*texture != 0 && *texture != EngineTextureManager::INVALID_TEXTURE_HANDLE) {
            EngineTextureManager::UnRegister_Texture(*texture);
        }
        *texture = 0;
    }
    return MODULE_DONE;
}

// 0x1000 spans the whole texture, so cutting offset from both sides magnifies the picture around
// its centre. An offset of 20 shows 4056 of 4096 units, a zoom of about 1 percent.
void cMotionBlurRenderCG::DrawInplaceQuad(s16 material, f32 width, f32 height, s32 offset, u32 colour) {
    ScreenQuad(material, width, height, colour, offset, offset, 0x1000 - offset, 0x1000 - offset);
}

int cMotionBlurRenderCG::Render(sRenderView& view, const cTime&) {
    if (view.mViewType != RENDERVIEW_FULL) {
        return MODULE_DONE;
    }
    const float blur = mBlurFactorOverride >= 0.0f ? mBlurFactorOverride : m_BlurFactor;
    // The self-comparison is true only for NaN, which would otherwise reach the integer
    // conversions below.
    if (!g_MotionBlurCG_enable || !(blur != 0.0f) || blur != blur) {
        return MODULE_DONE;
    }
    const s32 F = view.mRegionHandle;
    if (F < 0 || F >= static_cast<s32>(RenderRegionManager::kMaxRegions)) {
        return MODULE_DONE;
    }
    const RenderRegion& screen = RenderRegionManager::RenderRegionList[F];
    const float W = static_cast<float>(screen.VirtualWidth);
    const float H = static_cast<float>(screen.VirtualHeight);
    EngineTextureManager::Bind_Texture(m_ScreenTex, F, static_cast<u16>(screen.Width / 2), static_cast<u16>(screen.Height / 2),
                                       kBlurFormat, nullptr, 0);
    const s32 B = RenderRegionManager::Create("bgloomthreshold", 0, 0, kSide, kSide, 0, F, kChainFormat, 0, 0, 0);
    // This return comes before the active region is switched, so nothing has to be restored.
    if (B < 0) {
        return MODULE_DONE;
    }
    RenderRegionManager::SetActiveRenderRegion(B);
    const float side = static_cast<float>(kSide);
    ScreenQuad(m_ScreenImageMat, side, side, 0x80808080u);
    // From here the work region is both the texture read and the target drawn to.
    EngineTextureManager::Bind_Texture(mBlurTex, B, 4);
    // Binding again keeps the copy the last frame's composite left: the first pass reads this frame's.
    Scene::AddTextureBindingResetPrimitive(mBlurMaterial);
    const s32 passes = gDebugMotionBlur >= 0 ? gDebugMotionBlur : static_cast<s32>(mNumPasses);
    for (s32 i = 0; i < passes; ++i) {
        // Later passes weigh less: with four passes alpha is 64, 42, 32 and 25.
        u32 alpha = static_cast<u32>(128.0f / static_cast<float>(i + 2));
        alpha = alpha > 128 ? 128 : alpha;
        // The zoom grows linearly with the pass. At blur 1 and scale 0.005 the offsets are 20, 40,
        // 61 and 81 after truncation.
        const s32 offset = static_cast<s32>(4096.0f * blur * mBlurScale * static_cast<float>(i + 1));
        DrawInplaceQuad(mBlurMaterial, side, side, offset, (alpha << 24) | (mPassColour & 0xFFFFFFu));
        // Rebinds after the draw so that the next pass reads what this one left, which lets the
        // zooms accumulate.
        Scene::AddTextureBindingResetPrimitive(mBlurMaterial);
        ++msPassesDrawn;
    }
    RenderRegionManager::SetActiveRenderRegion(F);
    if (gDebugMotionBlur < 0) {
        const float scaled = 128.0f * blur;
        // Opacity follows the blur up to a cap of 128: 0.5 gives 64, and 1 or more gives 128.
        const u32 a = scaled >= 128.0f ? 128u : static_cast<u32>(scaled > 0.0f ? scaled : 0.0f);
        if (ScreenQuad(mCopyBlurMaterial, W, H, (a << 24) | 0x808080u)) {
            ++msPassesDrawn;
        }
    } else {
        ScreenQuad(mDebugMaterial, side, side, 0x80808080u);
    }
    RenderRegionManager::SetActiveRenderRegion(F);
    return MODULE_DONE;
}
