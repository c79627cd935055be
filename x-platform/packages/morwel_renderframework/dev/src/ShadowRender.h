#pragma once
// The shadow module ("ShadowRender"). Its shadows are not drawn yet; what the frame driver needs of it
// is the per-frame start, which resets the frame's shadow count.
#include "ModuleSystem/iModule.h"
#include "platform/types.h"

class ShadowRender : public iModule {
public:
    const char* GetpModuleName() const override { return "ShadowRender"; }
    // Once per frame, before any view renders.
    static void BeginFrame();

    u32 shadow_count = 0;  // shadows drawn this frame
    u32 frames_begun = 0;  // BeginFrame calls since start-up

    static ShadowRender Singleton;
};
