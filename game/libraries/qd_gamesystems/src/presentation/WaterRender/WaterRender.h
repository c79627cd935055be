#pragma once
// The water render module ("WaterRender"): gives the one water surface a draw call in every full
// view; presentation views and views of no type draw no water. The most recently initialised surface
// is the one drawn. Also the record of one front-end effect instance (FrontendEffects.h).
// Main thread only (render calls come from the frame's render pass).
#include "Maths/cVector.h"
#include "ModuleSystem/iModule.h"
#include "hybrid_reference/HybridRef.h"
#include "platform/types.h"

class cHybridWaterSurface;

class WaterRender : public iModule {
public:
    ~WaterRender() override = default;
    const char* GetpModuleName() const override { return "WaterRender"; }
    int Init() override;
    int DeInit() override { return MODULE_DONE; }
    int SimUpdate(const cTime&) override { return MODULE_DONE; }
    int Render(sRenderView& view, const cTime& time) override;
    // Forgets the surface only when it is the one held.
    void RemoveWaterSurface(cHybridWaterSurface* surface);

    cHybridWaterSurface* mpWaterSurface = nullptr;
};

extern WaterRender gWaterRender;

// One effect placed at a screen position in front of the camera.
class EffectInstance {
public:
    enum State : s32 {
        EFFECT_UNUSED = 0,
        EFFECT_IN_USE = 1,
        EFFECT_DYING = 2,
        EFFECT_IN_USE_DONT_CLEAN = 3,
    };

    // Unused: no type, no time limit, positions 0, no link, the null reference.
    void Reset();
    // Once per logic step: the timeout, then the effect entity resolved and left for RenderUpdate to place.
    void SimUpdate();
    // Once per frame: the effect placed at its world position.
    void RenderUpdate();
    void GetEffectWorldPosition(cVector& out) const;
    // The unit direction behind the screen position, from the last rendered view's camera.
    void GetEffectForwardVector(cVector& out) const;

    const char* m_Type = nullptr;
    f32 m_Timeout = 0.0f;  // seconds; 0 or less: no limit
    f32 m_PositionX = 0.0f;
    f32 m_PositionY = 0.0f;
    f32 m_ProjectionDistance = 10.0f;
    EffectInstance* m_NextInstance = nullptr;
    HybridRef m_Effect;

private:
    void End();
};
