/*
 * Derives the dot count from the clock time since the first counted render, so the frame rate does
 * not affect it.
 */
#include "LoadingScreen/cStartScreen.h"

#include "framework/toolkits/time/Clocks.h"

cStartScreen gStartScreen;
cStartScreenModule gStartScreenModule;
float gStartScreenDotSpeed = 1.0f;

int cStartScreenModule::Render(sRenderView& view, const cTime&) {
    if (view.mViewType != RENDERVIEW_FULL || view.mWorldIndex != 0) {
        return MODULE_DONE;
    }
    const cTime now = Morwel::Clocks::Time::GetTimeStamp().To_cTime();
    if (gStartScreen.mTimeFirst.mTicks == 0) {
        gStartScreen.mTimeFirst = now;
        gStartScreen.mDotFirst = gStartScreen.mDotCount;
    }
    // Elapsed ticks subtracted as unsigned: no signed overflow when the clock wraps.
    const s32 elapsed = static_cast<s32>(static_cast<u32>(now.mTicks) - static_cast<u32>(gStartScreen.mTimeFirst.mTicks));
    // 3000 ticks make a second: at speed 1, 4500 ticks give 1.5, which counts as one dot.
    const float dots = gStartScreenDotSpeed * static_cast<float>(elapsed) / 3000.0f;
    // Negative values become 0 because converting them to unsigned would be undefined.
    gStartScreen.mDotCount = gStartScreen.mDotFirst + static_cast<u32>(dots > 0.0f ? dots : 0.0f);
    return MODULE_DONE;
}

void ExtBSShowNextScreen() {}
