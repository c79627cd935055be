/*
 * Keeps the last two poses handed to a locator and turns them into a blended matrix for a
 * requested time. Update writes the slot mIndex points at and then flips it, so between calls
 * mIndex names the older pose. BridgeUpdate relies on that, and GetMat and GetTime run it for the
 * manager's current time before returning.
 */
#include "ParticleLocator.h"

#include "ParticleRender.h"
#include "ParticleSystem.h"

void cParticleLocator::Reset() {
    mMat.BuildIdentity();
    mVel = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    for (int k = 0; k < 2; ++k) {
        mCachePos[k] = cVector(0.0f, 0.0f, 0.0f, 0.0f);
        mCacheQuat[k].Set(0.0f, 0.0f, 0.0f, 1.0f);
        mCacheTime[k] = cTime(0);
    }
    mTime = cTime(0);
    mIndex = 0;
    mFlags = kFlagResetPending;
    mRenderInfo = 0;
    mpPosEvaluator = nullptr;
}

void cParticleLocator::Update(const cMatrix& mat, const cTime& time) {
    const u32 i = mIndex & 1;
    const u32 o = i ^ 1;
    mCachePos[i] = mat.wa;
    mCacheTime[i] = time;
    mCacheQuat[i].FromMatrix(mat);
    mIndex = o;
    bool changed = false;
    // A zero time marks a slot not filled since Reset. Differencing against it would give a false
    // speed, so velocity is zeroed, yet the renderer is still told.
    if ((mFlags & kFlagResetPending) != 0 || mCacheTime[0].mTicks == 0 || mCacheTime[1].mTicks == 0) {
        mFlags &= ~kFlagResetPending;
        mVel = cVector(0.0f, 0.0f, 0.0f, 0.0f);
        changed = true;
    } else {
        const float dt = (mCacheTime[i] - mCacheTime[o]).Seconds();
        if (dt > 0.0f) {
            mVel.x = (mCachePos[i].x - mCachePos[o].x) / dt;
            mVel.y = (mCachePos[i].y - mCachePos[o].y) / dt;
            mVel.z = (mCachePos[i].z - mCachePos[o].z) / dt;
            // Compares squared speed, so motion at or below about 0.001 units a second raises no
            // callback, and neither does pure rotation.
            changed = mVel.x * mVel.x + mVel.y * mVel.y + mVel.z * mVel.z > 0.000001f;
        }
    }
    if (changed && cParticleRender::mSingleton.mpRenderer != nullptr) {
        cParticleRender::mSingleton.mpRenderer->OnUpdateLocator(this);
    }
}

namespace {

cMatrix SampleMatrix(const cQuat& quat, const cVector& pos) {
    cMatrix m;
    quat.ToMatrix(m);
    m.wa = cVector(pos.x, pos.y, pos.z, 1.0f);
    return m;
}

}  // namespace

void cParticleLocator::BridgeUpdate(const cTime& now) {
    if (mTime == now) {
        return;
    }
    const u32 o = mIndex & 1;
    const u32 n = o ^ 1;
    const float span = (mCacheTime[n] - mCacheTime[o]).Seconds();
    if (span > 0.0f && mCacheTime[o].mTicks / 3 != 0) {
        // Samples at 1.0 s and 1.1 s with now at 1.05 s give t = 0.5. Times outside the pair hold
        // the nearer pose; nothing is extrapolated.
        float t = (now - mCacheTime[o]).Seconds() / span;
        t = t > 1.0f ? 1.0f : t;
        t = t < 0.0f ? 0.0f : t;
        const cMatrix a = SampleMatrix(mCacheQuat[o], mCachePos[o]);
        const cMatrix b = SampleMatrix(mCacheQuat[n], mCachePos[n]);
        cVector cMatrix::*const rows[] = {&cMatrix::xa, &cMatrix::ya, &cMatrix::za, &cMatrix::wa};
        // Rows blend linearly without renormalising: halfway from (1,0,0) to (0,1,0) is
        // (0.5,0.5,0), so axes shorten between differing rotations.
        for (const auto row : rows) {
            const cVector& ra = a.*row;
            const cVector& rb = b.*row;
            mMat.*row = cVector(ra.x * (1.0f - t) + rb.x * t, ra.y * (1.0f - t) + rb.y * t,
                                ra.z * (1.0f - t) + rb.z * t, 0.0f);
        }
        mMat.wa.w = 1.0f;
    } else {
        mMat = SampleMatrix(mCacheQuat[n], mCachePos[n]);
    }
    mTime = now;
}

cMatrix& cParticleLocator::GetMat() {
    BridgeUpdate(cParticleLocatorManager::mSingleton.mTime);
    return mMat;
}

cTime& cParticleLocator::GetTime() {
    BridgeUpdate(cParticleLocatorManager::mSingleton.mTime);
    return mTime;
}
