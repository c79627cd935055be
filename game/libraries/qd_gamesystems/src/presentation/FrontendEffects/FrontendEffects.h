#pragma once
// The front-end effects module ("FrontendEffects"): up to ten effect instances held at screen points in
// front of the camera, each switching its effect and sounds off when its time runs out. Every rendered
// view is copied first, and the instances place themselves from that copy. This game starts none.
// Main thread only.
#include "ModuleSystem/iModule.h"
#include "cRenderFrameWork.h"
#include "presentation/WaterRender/WaterRender.h"

class FrontendEffects : public iModule {
public:
    static constexpr u32 kInstances = 10;

    const char* GetpModuleName() const override { return "FrontendEffects"; }
    int Init() override;
    int SimUpdate(const cTime& time) override;
    int Render(sRenderView& view, const cTime& time) override;

    EffectInstance m_FrontendEffects[kInstances];
};

extern FrontendEffects gFrontendEffects;
// The last rendered view.
extern sRenderView gLastRenderView;
