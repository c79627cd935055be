/*
 * Draws the held water surface in full views and keeps front-end effects in front of the camera.
 * An effect instance works in two beats: SimUpdate runs down the time limit and binds the effect
 * entity, then RenderUpdate turns the screen position into a world position and writes it into the
 * effect's locator. The placement reads the camera of the last rendered view, so it follows
 * whatever gLastRenderView holds at that moment.
 */
#include "presentation/WaterRender/WaterRender.h"

#include "cRenderFrameWork.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_system/HybridManager.h"
#include "hybrids/HybridWaterSurface.h"
#include "plugins/audio/PluginAudio.h"
#include "plugins/rfw/PluginBrisa.h"
#include "presentation/FrontendEffects/FrontendEffects.h"
#include "presentation/frontend2D/Manager2D.h"

WaterRender gWaterRender;

namespace {

constexpr u32 kAudioEmitters = 5;

}  // namespace

int WaterRender::Init() {
    mpWaterSurface = nullptr;
    return MODULE_DONE;
}

int WaterRender::Render(sRenderView& view, const cTime& time) {
    if (view.mViewType == RENDERVIEW_FULL && mpWaterSurface != nullptr) {
        mpWaterSurface->Render(view, time);
    }
    return MODULE_DONE;
}

void WaterRender::RemoveWaterSurface(cHybridWaterSurface* surface) {
    // A newer surface may already have replaced the one going away, and it must stay.
    if (mpWaterSurface == surface) {
        mpWaterSurface = nullptr;
    }
}

// [SECTION] Effect instance

void EffectInstance::Reset() {
    // The projection distance is not reset, so a reused instance keeps the last one set.
    m_Type = nullptr;
    m_Timeout = 0.0f;
    m_PositionX = 0.0f;
    m_PositionY = 0.0f;
    m_NextInstance = nullptr;
    m_Effect.UnRegister();
}

void EffectInstance::End() {
    // Effect and sounds are stopped first, because Reset drops the reference through which they
    // are found.
    if (Hybrid* entity = m_Effect.GetpHybrid()) {
        if (auto* effect = static_cast<PluginBrisa*>(gHybridManager.GetpPlugin(entity, PluginBrisa::kKind)); effect != nullptr && effect->IsOn()) {
            effect->mBrisaEffect.EffectDestroy();
        }
        for (u32 n = 0; n < kAudioEmitters; ++n) {
            auto* audio = static_cast<PluginAudio*>(gHybridManager.GetpPluginIndexed(entity, PluginAudio::kKind, n));
            if (audio != nullptr && audio->IsPlaying()) {
                audio->Stop();
            }
        }
    }
    Reset();
}

void EffectInstance::SimUpdate() {
    if (m_Timeout > 0.0f) {
        m_Timeout -= Morwel::Clocks::Dispatcher::GetSimRate();
        // Exactly 0 must end the effect here, since 0 means no limit on the next step. With a step
        // of 0.03 s, a limit of 0.05 s falls to 0.02 and then to -0.01, ending on the second step.
        if (m_Timeout <= 0.0f) {
            End();
            return;
        }
    }
    // Tried again on each step until the reference is bound.
    if (!m_Effect.IsBound() && m_Type != nullptr) {
        m_Effect.Register(m_Type);
    }
    if (Hybrid* entity = m_Effect.GetpHybrid()) {
        if (auto* effect = static_cast<PluginBrisa*>(gHybridManager.GetpPlugin(entity, PluginBrisa::kKind))) {
            effect->mUpdatePosition = false;
        }
    }
}

// The cone's corner directions: E1 top-left, E2 top-right, E3 bottom-left. A point u of the way across
// the screen lies u of the way from E1 to E2, so a point at the screen's left is left of the view axis.
void EffectInstance::GetEffectForwardVector(cVector& out) const {
    const cCamera& camera = gLastRenderView.mCam;
    cVector position, e1, e2, e3, e4;
    camera.GetViewcone(position, e1, e2, e3, e4);
    f32 w, h;
    FE::ActiveRegionSize(w, h);
    // A position of 160 in a region 640 wide gives u = 0.25. A region without size counts as the
    // left or top edge, which avoids a division by zero.
    const f32 u = w != 0.0f ? m_PositionX / w : 0.0f;
    const f32 v = h != 0.0f ? m_PositionY / h : 0.0f;
    cVector direction = e1 + (e2 - e1) * u + (e3 - e1) * v;
    if (direction.SquaredLength() > 0.0f) {
        direction.Normalise();
    }
    out = cVector(direction.x, direction.y, direction.z, 0.0f);
}

void EffectInstance::GetEffectWorldPosition(cVector& out) const {
    const cCamera& camera = gLastRenderView.mCam;
    cVector forward;
    GetEffectForwardVector(forward);
    const f32 reach = m_ProjectionDistance * camera.GetZoom(2.0f * cCamera::default_hfov);
    const cVector p = camera.mPos + forward * reach;
    out = cVector(p.x, p.y, p.z, 0.0f);
}

void EffectInstance::RenderUpdate() {
    Hybrid* entity = m_Effect.GetpHybrid();
    if (entity == nullptr) {
        return;
    }
    cVector position;
    GetEffectWorldPosition(position);
    auto* effect = static_cast<PluginBrisa*>(gHybridManager.GetpPlugin(entity, PluginBrisa::kKind));
    if (effect == nullptr) {
        return;
    }
    if (!effect->IsOn()) {
        effect->TurnOn();
    }
    const cCamera& camera = gLastRenderView.mCam;
    cMatrix& placement = effect->GetLocatorMatrix();
    // The camera's own axes turn the effect with the view. The position gets w = 1 here, as
    // GetEffectWorldPosition returns it with 0.
    placement = cMatrix(camera.mSide, camera.mUp, camera.mDir, cVector(position.x, position.y, position.z, 1.0f));
    effect->mUpdatePosition = true;
    if (cParticleLocator* locator = effect->GetParticleLocator(0)) {
        locator->Update(placement, gLastRenderView.mTime);
    }
}
