#pragma once
// Keyed float curves of the curve-animation assets ("ANIM"), in the host's byte order once their asset
// is initialised (or as code builds them in memory). A curve is a 60-byte head followed by its keys;
// segments between keys are cubic Hermite, a key whose out tangent is (0, 0) holds its value up to the
// next key, and five kinds of behaviour extend the curve before its first and after its last key.
// Weighted curves are evaluated with the same Hermite segments. Evaluation writes the curve's cache.
// Main thread only.
#include <cstddef>

#include "platform/types.h"

struct animKey {
    float time;  // seconds
    float value;
    float inTanX;
    float inTanY;
    float outTanX;
    float outTanY;
};
static_assert(sizeof(animKey) == 24);

enum eAnimInfinity : u8 {
    eANIMINFINITY_CONSTANT = 0,
    eANIMINFINITY_LINEAR = 1,
    eANIMINFINITY_CYCLE = 2,
    eANIMINFINITY_CYCLE_OFFSET = 3,
    eANIMINFINITY_OSCILLATE = 4,
};

struct animCurve {
    float Evaluate(float time);
    // Time of the first / last key; 0 without keys.
    float GetStartTime() const;
    float GetEndTime() const;
    void ClearCache();

    // The keys follow the head in memory; there are numKeys of them.
    animKey* Keys() { return keyList; }
    const animKey* Keys() const { return keyList; }

    s32 numKeys;
    u8 isWeighted;
    u8 isStatic;
    u8 preInfinity;
    u8 postInfinity;
    // Cache: 1 + the index of the key that starts the cached segment, 0 when empty.
    u32 lastKey;
    s16 lastIndex;
    s16 lastInterval;
    u8 isStep;
    u8 isLinear;
    u8 pad[2];
    float fX1;
    float fX4;
    float fCoeff[4];
    float fPolyY[4];
    animKey keyList[1];

private:
    float EvaluateInfinity(float time, bool before);
    float CacheKey(s32 index);
    void SetUpSegment(s32 end);
};
static_assert(offsetof(animCurve, lastKey) == 8 && offsetof(animCurve, fX1) == 20 &&
              offsetof(animCurve, fPolyY) == 44 && offsetof(animCurve, keyList) == 60);

constexpr u32 kAnimCurveHeadSize = offsetof(animCurve, keyList);
