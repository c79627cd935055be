/*
 * Compares vectors, quaternions and matrices component by component and, on a mismatch, reports
 * both values. Quaternions and matrix rows both go through VectorNear, so the tolerance is an
 * absolute limit on each component, w included, and a tolerance of 0 demands equal values.
 */
#pragma once
// Comparison helpers for the maths tests.
#include "Maths/cMatrix.h"
#include "Maths/cQuat.h"

#include <gtest/gtest.h>

inline ::testing::AssertionResult VectorNear(const cVector& a, const cVector& b, float tol) {
    const float d[4] = {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
    for (float e : d) {
        // Negating the range test makes a NaN difference fail, because both comparisons are false
        // for NaN.
        if (!(e <= tol && e >= -tol)) {
            return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w
                                                 << ") vs (" << b.x << ", " << b.y << ", " << b.z << ", " << b.w << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult QuatNear(const cQuat& a, const cQuat& b, float tol) {
    return VectorNear(cVector(a.x, a.y, a.z, a.w), cVector(b.x, b.y, b.z, b.w), tol);
}

inline ::testing::AssertionResult MatrixNear(const cMatrix& a, const cMatrix& b, float tol) {
    const cVector* ra[4] = {&a.xa, &a.ya, &a.za, &a.wa};
    const cVector* rb[4] = {&b.xa, &b.ya, &b.za, &b.wa};
    for (int i = 0; i < 4; ++i) {
        ::testing::AssertionResult r = VectorNear(*ra[i], *rb[i], tol);
        if (!r) {
            return r << " in row " << i;
        }
    }
    return ::testing::AssertionSuccess();
}

inline bool BitEqual(const cVector& a, const cVector& b) {
    // Compares with ==, so 0.0f matches -0.0f and a NaN matches nothing.
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

inline cMatrix Identity() {
    cMatrix m;
    m.BuildIdentity();
    return m;
}
