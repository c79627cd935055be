#pragma once
// Where an effect sits: game code feeds time-stamped matrices (at most two samples are kept, the next
// overwriting the older); the effects bridge between them to the render time. The velocity comes from
// the last two samples.
#include "Maths/cMatrix.h"
#include "Maths/cQuat.h"
#include "Maths/cTime.h"
#include "Maths/cVector.h"

// Moves a particle position instead of the plain motion: (position, velocity x t, acceleration x t^2).
class iBrisaPosEvaluator {
public:
    virtual void Evaluate(cVector& pos, const cVector& velTerm, const cVector& accTerm) = 0;

protected:
    ~iBrisaPosEvaluator() = default;
};

class cParticleLocator {
public:
    static constexpr u32 kFlagResetPending = 0x1;

    // The state RegisterLocator gives: identity, no samples, a reset pending.
    void Reset();
    // Stores a sample of `mat` at `time` (game time, 1/3000 s).
    void Update(const cMatrix& mat, const cTime& time);
    // mMat becomes the samples blended to `now`.
    void BridgeUpdate(const cTime& now);
    // Both bridge to the locator manager's render time first.
    cMatrix& GetMat();
    cTime& GetTime();

    cMatrix mMat;
    cVector mVel;  // units a second
    cQuat mCacheQuat[2];
    cVector mCachePos[2];
    cTime mCacheTime[2];  // 0: no sample
    cTime mTime;          // what mMat was last bridged to
    u32 mIndex;           // the slot the next sample goes to (the older one)
    u32 mFlags;
    u32 mRenderInfo;      // the renderer's
    iBrisaPosEvaluator* mpPosEvaluator;
};
