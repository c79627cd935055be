#pragma once
// The full-screen fade pass ("FadeRender"): fades the picture to a colour or back from it over a time
// in seconds, timed on the render-step clock. A fade to the colour leaves the screen covered (still
// active) when it ends; a fade from it leaves the screen clear (inactive). While active it draws one
// quad over the full view of world 0. Its broadcasts run on the front end's timeline. Main thread only.
#include "Maths/cTime.h"
#include "ModuleSystem/iModule.h"
#include "platform/types.h"

struct cFadeRequest {
    u32 mDirection;  // 1 to the colour, any other value from it
    float mDuration; // seconds; below 0.01 completes at once
    u32 mReserved;   // not read
    u32 mColour;     // low 24 bits, 0xBBGGRR; the top byte is 0
};
static_assert(sizeof(cFadeRequest) == 16);

class cFadeRender : public iModule {
public:
    const char* GetpModuleName() const override { return "FadeRender"; }
    int PreInit(Zeph::Allocator::ITaggedAllocator* allocator) override;
    int Init() override;
    int DeInit() override;
    int Render(sRenderView& view, const cTime& time) override;

    // Starts a fade from the request; a running fade is replaced and restarts from time 0.
    void FadeRequest(const cFadeRequest& request);

    Zeph::Allocator::ITaggedAllocator* m_pAllocator = nullptr;
    s16 m_FadeMaterialHandlePaused = -1;
    cTime mLastUpdateTime{0};  // render clock seen by the last Render
    bool mActive = false;        // the quad is drawn
    bool mTransitioning = false; // the fade is still moving
    float mCurrentTime = 0.0f;   // seconds into the transition
    float mDuration = 0.0f;
    bool mFadeOut = false;       // towards the colour
    float mFade = 0.0f;          // 0 clear to 1 full colour
    u32 mColour = 0;             // the colour; its top byte takes the opacity
    float mLastTimeDiff = 0.1f;  // seconds of the previous step
    cFadeRequest mRequest{};     // the last request taken

    // Fade quads drawn since start-up (the program's report).
    static u64 msPassesDrawn;
    static cFadeRender mSingleton;
};
