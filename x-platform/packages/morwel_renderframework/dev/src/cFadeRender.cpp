/*
 * FadeRequest stores a fade and Render carries it out: on a full view of world 0 it advances the
 * time by the clock's change since the last such view, turns it into an opacity and adds one
 * blended quad in the requested colour. Init registers the untextured material the quad is drawn
 * with and DeInit gives it back, so drawing belongs between the two. A request shows on screen
 * only at the next Render.
 */
#include "cFadeRender.h"
#include "ScreenPass.h"

#include "LayerManager.h"
#include "NGC/Material.h"
#include "NGC/Primitive.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "ScreenColour.h"
#include "cRenderFrameWork.h"
#include "framework/toolkits/time/Clocks.h"

cFadeRender cFadeRender::mSingleton;
u64 cFadeRender::msPassesDrawn = 0;

namespace {
constexpr float kImmediate = 0.01f;
constexpr float kStall = 1.0f;
constexpr u32 kQuadFormat = 10;  // positions and colours
constexpr u32 kQuadFlags = Morwel::RFW::kScreenQuadFlags;
}  // namespace

int cFadeRender::PreInit(Zeph::Allocator::ITaggedAllocator* allocator) {
    m_pAllocator = allocator;
    mTimeline = Morwel::Clocks::eTIMELINE_CONTINUOUS;
    mLastUpdateTime = cTime(0);
    mActive = mTransitioning = mFadeOut = false;
    mCurrentTime = mDuration = mFade = 0.0f;
    // Stands in for the previous step until there is one: if the very first step is a stall,
    // Render moves the fade by 1.1 x 0.1 = 0.11 s.
    mLastTimeDiff = 0.1f;
    return MODULE_DONE;
}

int cFadeRender::Init() {
    m_FadeMaterialHandlePaused = LayerManager::_Register_Material(EngineTextureManager::NOTEXTURE_HANDLE,
                                                                  LayerManager::GROUP_DEFAULT_FX2, 143, 0, 1,
                                                                  LayerManager::LT_TRANSPARENT, nullptr);
    if (EngineMaterial* material = EngineMaterialManager::MaterialGetFromId(m_FadeMaterialHandlePaused)) {
        material->rstate.set_alpha_mode(3);  // source alpha, destination alpha kept
        material->rstate.set_frame_mask(0xFF000000u);
        material->rstate.set_texturing_enabled(0);
        // The quad neither tests nor writes depth, so it covers the scene whatever its depth and
        // leaves the depth buffer as it was.
        material->rstate.set_zwrite_enable(0);
        material->rstate.set_zdepthtest_enable(0);
    }
    return MODULE_DONE;
}

int cFadeRender::DeInit() {
    if (EngineMaterialManager::MaterialGetFromId(m_FadeMaterialHandlePaused) != nullptr) {
        LayerManager::UnRegister_Material(m_FadeMaterialHandlePaused);
    }
    m_FadeMaterialHandlePaused = EngineMaterialManager::INVALID_MATERIAL_HANDLE;
    return MODULE_DONE;
}

void cFadeRender::FadeRequest(const cFadeRequest& request) {
    mRequest = request;
    mColour = request.mColour & 0xFFFFFFu;
    mActive = true;
    mTransitioning = true;
    mCurrentTime = 0.0f;
    mFadeOut = request.mDirection == 1;
    mDuration = request.mDuration;
    // A duration that is not a number also completes at once: the transition would never end.
    if (!(mDuration >= kImmediate)) {
        mFade = mFadeOut ? 1.0f : 0.0f;
        mActive = mFadeOut;
        mTransitioning = false;
        mDuration = 0.0f;
    }
}

int cFadeRender::Render(sRenderView& view, const cTime&) {
    if (view.mViewType != RENDERVIEW_FULL || view.mWorldIndex != 0) {
        return MODULE_DONE;
    }
    const cTime now = Morwel::Clocks::m_Clocks[1];
    if (mTransitioning) {
        // Ticks of 1/3000 s, subtracted as unsigned so that a wrapping clock does not overflow.
        const s32 ticks = static_cast<s32>(static_cast<u32>(now.mTicks) - static_cast<u32>(mLastUpdateTime.mTicks));
        // Ticks are cut to whole milliseconds first: 50 ticks give 16 ms, a step of 0.016 s.
        float step = static_cast<float>(ticks / 3) * 0.001f;
        // A clock that went back still moves the fade on a little, so it cannot run in reverse.
        if (step < 0.0f) {
            step = 0.0001f;
        } else if (step >= kStall) {
            step = 1.1f * mLastTimeDiff;  // a long stall does not jump the fade
        }
        mCurrentTime += step;
        if (mCurrentTime >= mDuration) {
            mCurrentTime = mDuration;
            mTransitioning = false;
            if (!mFadeOut) {
                mActive = false;
            }
        }
        mLastTimeDiff = step;
        // mDuration is at least 0.01 here, as FadeRequest ends shorter fades at once.
        const float t = mCurrentTime / mDuration;
        mFade = mFadeOut ? t : 1.0f - t;
    }
    // Taken even when no fade runs, so that the first step of a new one is measured from the last
    // view and not from the end of the previous fade.
    mLastUpdateTime = now;
    // Comes after the time step, so a fade also advances in a view without a valid region; it is
    // just not drawn.
    if (!mActive || view.mRegionHandle < 0 || view.mRegionHandle >= static_cast<s32>(RenderRegionManager::kMaxRegions)) {
        return MODULE_DONE;
    }
    const RenderRegion& region = RenderRegionManager::RenderRegionList[view.mRegionHandle];
    const float w = static_cast<float>(region.VirtualWidth);
    const float h = static_cast<float>(region.VirtualHeight);
    const float clear = 1.0f - mFade;
    // Opacity rises fast and then levels off towards 128: mFade 0.5 gives 128 x (1 - 0.25) = 96,
    // mFade 1 gives 128.
    const u32 alpha = static_cast<u32>(128.0f * (1.0f - clear * clear));
    const u32 colour = Morwel::RFW::ScreenVertexColour(mColour | (alpha << 24));
    PRIM_VERTEX corners[4] = {};
    const float xs[4] = {0.0f, w, w, 0.0f};
    const float ys[4] = {h, h, 0.0f, 0.0f};
    for (u32 i = 0; i < 4; ++i) {
        corners[i].pos.xyz32[0] = xs[i];
        corners[i].pos.xyz32[1] = ys[i];
        corners[i].pos.xyz32[2] = -1.0f;
        corners[i].colour.rgba32 = colour;
    }
    PRIMITIVE_BUILDER builder;
    builder.Begin(kQuadFormat, 0, PBT_DYNAMIC);
    builder.AddQuad(corners[0], corners[1], corners[2], corners[3]);
    if (const u32* list = builder.End()) {
        Scene::Add2DPrimitive(m_FadeMaterialHandlePaused, list, kQuadFlags);
        ++msPassesDrawn;
    }
    return MODULE_DONE;
}
