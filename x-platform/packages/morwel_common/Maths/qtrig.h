#pragma once
// Fast single-precision square root and series trigonometry. The vector,
// matrix and quaternion types use these instead of the C library, so results
// match across the whole game. Angles are radians.
//   qsqrtf  one reciprocal-square-root estimate plus one refinement step
//   qcosf   truncated Taylor series over gQtrigCosMults after range reduction
//   qsinf   qcosf(x - pi/2)
//   qatanf  rational approximation
//   qacosf  built on qatanf, clamps inputs outside [-1, 1]
#include "platform/types.h"

#include <cmath>

// Cosine series coefficients c1..c8, ck = (-1)^k / (2k)!. Constant from the
// start, so a cosine may be taken during any static initialisation.
inline constexpr float gQtrigCosMults[8] = {
    -0.5f,          0.041666668f,    -0.0013888889f,  2.4801588e-05f,
    -2.7557320e-07f, 2.0876756e-09f, -1.1470746e-11f, 4.7794773e-14f,
};

inline constexpr float kQtrigInv2Pi = 0.15915494f;
inline constexpr float kQtrigPi = 3.1415927f;
inline constexpr float kQtrig2Pi = 6.2831855f;
inline constexpr float kQtrigHalfPi = 1.5707964f;
// Single-precision machine epsilon, 2^-23.
inline constexpr float kQtrigEpsilon = 1.1920929e-07f;

// Float to s32 truncating toward zero, saturating out of range and giving
// INT32_MIN for NaN as the processor's conversion does (never undefined).
constexpr s32 QTruncToS32(float f) {
    if (!(f == f)) {
        return INT32_MIN;
    }
    if (f >= 2147483648.0f) {
        return INT32_MAX;
    }
    if (f < -2147483648.0f) {
        return INT32_MIN;
    }
    return static_cast<s32>(f);
}

inline float qsqrtf(float s) {
    if (s == 0.0f) {
        return 0.0f;
    }
    // The estimate of 1/sqrt(s) is exact here; the refinement step is kept.
    const float e = 1.0f / std::sqrt(s);
    return 0.5f * std::fmaf(s, e, 1.0f / e);
}

// The reciprocal of qsqrtf(s), or 0 when that is 0: zero vectors scale to zero.
inline float qrecipsqrtf(float s) {
    const float r = qsqrtf(s);
    return r != 0.0f ? 1.0f / r : 0.0f;
}

inline float qcosf(float x) {
    const s32 n = QTruncToS32(x * kQtrigInv2Pi);
    const float r = x - static_cast<float>(n) * kQtrig2Pi;
    float a = r < 0.0f ? -r : r;
    if (kQtrig2Pi - a < a) {
        a = kQtrig2Pi - a;
    }
    bool negate = false;
    if (kQtrigPi - a < a) {
        a = kQtrigPi - a;
        negate = true;
    }
    const float s = a * a;
    float power = s;
    float result = 1.0f;
    for (int k = 0; k < 8; ++k) {
        result = std::fmaf(gQtrigCosMults[k], power, result);
        power *= s;
    }
    return negate ? -result : result;
}

float qsinf(float x);

inline float qatanf(float t) {
    constexpr float a1 = 0.43157974f;
    constexpr float b1 = 0.76443946f;
    constexpr float b2 = 0.058319379f;
    float u = t;
    float base = 0.0f;
    float sign = 1.0f;
    if (t > 1.0f || t < -1.0f) {
        u = 1.0f / t;
        base = u >= 0.0f ? kQtrigHalfPi : -kQtrigHalfPi;
        sign = -1.0f;
    }
    const float u2 = u * u;
    return base + sign * (u + a1 * u2 * u) / (1.0f + b1 * u2 + b2 * u2 * u2);
}

float qacosf(float x);
