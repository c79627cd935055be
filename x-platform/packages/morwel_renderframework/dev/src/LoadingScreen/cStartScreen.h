#pragma once
// The screen shown while the program starts. It draws nothing of its own: the program advances it by
// one dot before its main loop, and once frames run the start-screen module keeps the count of
// animation dots going in time (gStartScreenDotSpeed dots a second of clock time) in the main full view.
#include "cRenderFrameWork.h"
#include "ModuleSystem/iModule.h"
#include "Types/RenderFrameWorkTypes.h"
#include "platform/types.h"

class cStartScreen {
public:
    // One more dot; draws nothing.
    void Next() { ++mDotCount; }
    void Render() {}

    sRenderView mView;
    sCameraUpdate mCam{};
    u32 mDotCount = 0;
    u32 mDotFirst = 0;  // the dot count when timing began
    u32 mActiveFlag = 0;
    u32 mColour = 0;
    u32 mTransitionedFlag = 0;
    s16 mMaterial = 0;
    cTime mTimeFirst{0};  // clock time of the first timed render; 0 until then
};

class cStartScreenModule : public iModule {
public:
    const char* GetpModuleName() const override { return "StartScreenModule"; }
    int Init() override {
        mLastTime = cTime(0);
        return MODULE_DONE;
    }
    int DeInit() override { return MODULE_DONE; }
    // Only the full view of world 0 counts dots; the time argument is not used (the system clock is).
    int Render(sRenderView& view, const cTime& time) override;

    cTime mLastTime{0};
};

extern cStartScreen gStartScreen;
extern cStartScreenModule gStartScreenModule;
extern float gStartScreenDotSpeed;  // dots a second

// A boot-screen hook the message dispatch calls at every send; it does nothing.
void ExtBSShowNextScreen();
