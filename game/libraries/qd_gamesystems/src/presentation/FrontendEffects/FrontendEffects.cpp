/*
 * Runs a fixed array of effect instances through the module calls: Init resets them all, while
 * each step and each rendered view reaches only the slots whose type is set.
 */
#include "presentation/FrontendEffects/FrontendEffects.h"

FrontendEffects gFrontendEffects;
sRenderView gLastRenderView;

int FrontendEffects::Init() {
    for (EffectInstance& instance : m_FrontendEffects) {
        instance.Reset();
    }
    return MODULE_DONE;
}

int FrontendEffects::SimUpdate(const cTime&) {
    for (EffectInstance& instance : m_FrontendEffects) {
        if (instance.m_Type != nullptr) {
            instance.SimUpdate();
        }
    }
    return MODULE_DONE;
}

int FrontendEffects::Render(sRenderView& view, const cTime&) {
    // RenderUpdate gets no view argument, so the copy must be made before the loop.
    gLastRenderView = view;
    for (EffectInstance& instance : m_FrontendEffects) {
        if (instance.m_Type != nullptr) {
            instance.RenderUpdate();
        }
    }
    return MODULE_DONE;
}
