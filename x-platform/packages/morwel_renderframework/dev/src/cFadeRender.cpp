#include "cFadeRender.h"

cFadeRender cFadeRender::mSingleton;

void cFadeRender::FadeRequest(const cFadeRequest& request) {
    mRequest = request;
    mRequest.mColour &= 0xFFFFFFu;
    mElapsed = 0.0f;
    mActive = true;
    mTransitioning = true;
    Advance(0.0f);
}

void cFadeRender::Advance(float seconds) {
    if (!mTransitioning) {
        return;
    }
    if (seconds > 0.0f) {
        mElapsed += seconds;
    }
    if (!(mElapsed < mRequest.mDuration)) {
        mTransitioning = false;
        mActive = mRequest.mDirection != 0;
    }
}

float cFadeRender::Coverage() const {
    if (!mActive) {
        return 0.0f;
    }
    if (!mTransitioning) {
        return 1.0f;
    }
    const float progress = mElapsed / mRequest.mDuration;
    return mRequest.mDirection != 0 ? progress : 1.0f - progress;
}

int cFadeRender::RenderUpdate(sRenderScene&, const cTime& renderTime) {
    if (mHasRenderTime) {
        Advance((renderTime - mLastRenderTime).Seconds());
    }
    mLastRenderTime = renderTime;
    mHasRenderTime = true;
    return MODULE_DONE;
}
