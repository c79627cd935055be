#pragma once
// Keyed float curves of the curve-animation assets ("ANIM"), in the host's byte order once their asset
// is initialised (or as code builds them in memory). A curve is a 60-byte head followed by its keys;
// segments between keys are cubic Hermite or, on weighted curves, cubic Bezier in (time, value) whose
// time polynomial is solved for the parameter; a key whose out tangent is (0, 0) holds its value up to
// the next key, and five kinds of behaviour extend the curve before its first and after its last key.
// Evaluation writes the curve's cache (held as key indices, never addresses). Times in seconds.
// Main thread only: the cache and the measured tolerance are shared.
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
    void SetUpHermite(const float* x, const float* y);
    // Adjusts the control points in place when the time polynomial would not be monotonic.
    void SetUpBezier(float* x, float* y);
    float EvaluateBezier(float time) const;
};
static_assert(offsetof(animCurve, lastKey) == 8 && offsetof(animCurve, fX1) == 20 &&
              offsetof(animCurve, fPolyY) == 44 && offsetof(animCurve, keyList) == 60);

constexpr u32 kAnimCurveHeadSize = offsetof(animCurve, keyList);

// [SECTION] Polynomial roots (coefficients by ascending power)

struct AG_POLYNOMIAL {
    const float* p;
    long deg;
};

constexpr int kMaxPolyDegree = 3;

float ag_horner1(const float* coeffs, long degree, float x);
// Brent's method on a bracket [a, b] whose end values fa and fb have opposite signs.
float ag_zeroin2(float a, float b, float fa, float fb, float tol, const AG_POLYNOMIAL* poly);
// As ag_zeroin2, but an end whose value is below `tol` in magnitude is the root.
float ag_zeroin(float a, float b, float tol, const AG_POLYNOMIAL* poly);
// The zeros of a polynomial of degree <= 3 between a and b (each end included when closed), ascending,
// in `roots` (room for degree + 1); -1 when the polynomial is zero everywhere.
int polyZeroes(const float* poly, int degree, float a, int aClosed, float b, int bClosed, float* roots);
