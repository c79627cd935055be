#pragma once
// The full-screen fade pass ("FadeRender"): fades the picture to a colour or back from it over a time
// in seconds. A fade to the colour leaves the screen covered (still active) when it ends; a fade from
// it leaves the screen clear (inactive). Render time drives it. Main thread only.
#include "ModuleSystem/iModule.h"
#include "platform/types.h"

struct cFadeRequest {
    u32 mDirection;  // 1 to the colour, 0 from it
    float mDuration; // seconds; 0 or less completes at once
    u32 mReserved;   // 0
    u32 mColour;     // 0xRRGGBB
};
static_assert(sizeof(cFadeRequest) == 16);

class cFadeRender : public iModule {
public:
    const char* GetpModuleName() const override { return "FadeRender"; }
    int RenderUpdate(sRenderScene& scene, const cTime& renderTime) override;

    // Starts a fade from the request (a running fade is replaced); only the colour's low 24 bits count.
    void FadeRequest(const cFadeRequest& request);
    // Advances the running fade.
    void Advance(float seconds);
    // How much of the picture the colour covers, 0 to 1.
    float Coverage() const;

    bool mActive = false;         // the colour covers some of the picture
    bool mTransitioning = false;  // a fade is running
    cFadeRequest mRequest{};
    float mElapsed = 0.0f;
    bool mHasRenderTime = false;
    cTime mLastRenderTime{0};

    static cFadeRender mSingleton;
};
