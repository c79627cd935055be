#pragma once
// A full-screen darkening quad, faded over time on the framework's wall clock (milliseconds are its
// ticks divided by 3). A fade runs from the current alpha to the target over the full-fade time scaled
// by the distance: half the range takes half the time. Alphas are 0 (clear) to 1 (black); the quad's
// alpha follows an ease-out curve of it. Owned by the HOME-button menu host. Main thread only.
#include "platform/types.h"

namespace FE {

class FadeScreen {
public:
    FadeScreen() = default;
    virtual ~FadeScreen() = default;

    // An untextured material of the "FE" group at that layer offset (once).
    void Initialise(u32 layerOffset);
    void DeInitialise();
    void Fade(f32 targetAlpha, u32 fullFadeMilliseconds);
    bool IsFading() const;
    bool Process(int) { return true; }
    // Advances the alpha and, above 0, draws the quad.
    void Render(int);

    // The quad's alpha byte at fade alpha a: min(255, 2 x int(128 x (1 - (1 - a)^2))).
    static u32 QuadAlpha(f32 alpha);
    static u32 NowMs();

    u32 m_SourceTime = 0;
    u32 m_TargetTime = 0;
    f32 m_SourceAlpha = 0.0f;
    f32 m_TargetAlpha = 0.0f;
    f32 m_CurrentAlpha = 0.0f;
    s16 m_Material = -1;
};

}  // namespace FE
