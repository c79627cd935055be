/*
 * Fade only records a start and an end, as times and alphas; Render works out the alpha for the
 * present moment, stores it and draws a black quad over the active region. Because the alpha moves
 * only in Render, a new Fade starts from the value last rendered. Initialise must have registered
 * the material before anything is drawn, though the alpha advances without it.
 */
#include "presentation/frontend2D/shared/FadeScreen.h"

#include <cmath>
#include <cstdint>

#include "LayerManager.h"
#include "NGC/Material.h"
#include "NGC/Primitive.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "framework/toolkits/time/Clocks.h"
#include "presentation/frontend2D/Manager2D.h"

namespace FE {

namespace {

constexpr u32 kQuadFormat = PRIM_FORMAT_POS32 | PRIM_FORMAT_COL32;
constexpr u32 k2DFlags = 0x8020;

}  // namespace

u32 FadeScreen::NowMs() { return static_cast<u32>(Morwel::Clocks::m_Clocks[0].Milliseconds()); }

void FadeScreen::Initialise(u32 layerOffset) {
    // A live handle means the material is already registered; DeInitialise resets it to -1 so that
    // a later call registers a new one.
    if (EngineMaterialManager::MaterialGetFromId(m_Material) != nullptr) {
        return;
    }
    m_Material = LayerManager::_Register_Material(EngineTextureManager::NOTEXTURE_HANDLE, LayerManager::GROUP_DEFAULT_FE,
                                                  static_cast<s16>(layerOffset), 0, 1, LayerManager::LT_TRANSPARENT, nullptr);
    if (EngineMaterial* material = EngineMaterialManager::MaterialGetFromId(m_Material)) {
        material->rstate.set_alpha_mode(2);
        material->rstate.set_zdepthtest_enable(1);
        // The quad leaves no depth behind, so it cannot hide later draws through the depth test.
        material->rstate.set_zwrite_enable(0);
        material->rstate.set_texturing_enabled(0);
    }
}

void FadeScreen::DeInitialise() {
    if (EngineMaterialManager::MaterialGetFromId(m_Material) != nullptr) {
        LayerManager::UnRegister_Material(m_Material);
    }
    m_Material = -1;
}

void FadeScreen::Fade(f32 targetAlpha, u32 fullFadeMilliseconds) {
    const u32 now = NowMs();
    const f32 distance = std::fabs(targetAlpha - m_CurrentAlpha);
    m_SourceTime = now;
    // Turning back at alpha 0.25 towards 0 with a full time of 200 ms takes 50 ms; a target equal
    // to the current alpha gives a fade that is over at once.
    m_TargetTime = now + static_cast<u32>(static_cast<f32>(fullFadeMilliseconds) * distance);
    m_SourceAlpha = m_CurrentAlpha;
    m_TargetAlpha = targetAlpha;
}

// Judged by the clock alone, so it can turn false before a Render has stored the final alpha.
bool FadeScreen::IsFading() const { return m_TargetTime > NowMs(); }

u32 FadeScreen::QuadAlpha(f32 alpha) {
    const f32 clear = 1.0f - alpha;
    // Through a 64-bit integer: an alpha outside 0..1 never makes an undefined conversion.
    const f64 eased = 128.0 * (1.0 - static_cast<f64>(clear) * static_cast<f64>(clear));
    // Alpha 0.5 gives 128 x 0.75 = 96, doubled to 192; alpha 1 gives 256, capped at 255. A NaN or
    // infinite input ends as 0.
    const int64_t whole = std::isfinite(eased) ? static_cast<int64_t>(std::fmax(std::fmin(eased, 1.0e9), -1.0e9)) : 0;
    const int64_t doubled = 2 * whole;
    return doubled <= 0 ? 0u : (doubled >= 255 ? 255u : static_cast<u32>(doubled));
}

void FadeScreen::Render(int) {
    const u32 now = NowMs();
    if (now < m_TargetTime && m_TargetTime > m_SourceTime) {
        m_CurrentAlpha = m_SourceAlpha + (m_TargetAlpha - m_SourceAlpha) * static_cast<f32>(now - m_SourceTime) /
                                             static_cast<f32>(m_TargetTime - m_SourceTime);
    } else {
        // Taking the target itself leaves no rounding remainder, so a finished fade to 0 stops
        // drawing.
        m_CurrentAlpha = m_TargetAlpha;
    }
    if (!(m_CurrentAlpha > 0.0f) || EngineMaterialManager::MaterialGetFromId(m_Material) == nullptr) {
        return;
    }
    f32 w, h;
    ActiveRegionSize(w, h);
    const u32 colour = QuadAlpha(m_CurrentAlpha);  // black, red in the top byte
    PRIM_VERTEX corners[4] = {};
    // Corners run around the edge, unlike the zigzag order of a strip.
    const f32 xs[4] = {0.0f, w, w, 0.0f};
    const f32 ys[4] = {0.0f, 0.0f, h, h};
    for (u32 i = 0; i < 4; ++i) {
        corners[i].pos.xyz32[0] = xs[i];
        corners[i].pos.xyz32[1] = ys[i];
        corners[i].pos.xyz32[2] = -1.0f;
        corners[i].colour.rgba32 = colour;
    }
    PRIMITIVE_BUILDER builder;
    builder.Begin(kQuadFormat, 0, PBT_DYNAMIC);
    builder.AddQuad(corners);
    if (const u32* list = builder.End()) {
        Scene::Add2DPrimitive(m_Material, list, k2DFlags);
    }
}

}  // namespace FE
