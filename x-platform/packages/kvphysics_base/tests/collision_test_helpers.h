#pragma once
// Placements and comparisons shared by the collision tests.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "kv/collision/Volume.h"

namespace collision_test {

using kv::collision::Matrix44Affine;
using kv::collision::Vector3;

inline void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

inline Matrix44Affine At(const Vector3& p) { return {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, p}; }

// A turn about z by the given degrees, placed at p.
inline Matrix44Affine TurnZ(float degrees, const Vector3& p = {}) {
    const float a = degrees * 3.14159265f / 180.0f;
    return {{std::cos(a), std::sin(a), 0}, {-std::sin(a), std::cos(a), 0}, {0, 0, 1}, p};
}

// A rotation taking local z onto the unit axis, placed at the position.
inline Matrix44Affine Placement(const Vector3& axis, const Vector3& position) {
    const Vector3 helper = std::fabs(axis.x) < 0.9f ? Vector3{1, 0, 0} : Vector3{0, 1, 0};
    const Vector3 x = kv::math::fpu::Normalize(kv::math::fpu::Cross(helper, axis));
    return {x, kv::math::fpu::Cross(axis, x), axis, position};
}

// A random rotation with a translation within 3 of the origin on each axis.
inline Matrix44Affine RandomRigid(std::mt19937& random) {
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const Vector3 x = kv::math::fpu::Normalize({unit(random), unit(random), unit(random)});
    const Vector3 y = kv::math::fpu::Normalize(kv::math::fpu::Cross({unit(random), unit(random), unit(random)}, x));
    return {x, y, kv::math::fpu::Cross(x, y), {3 * unit(random), 3 * unit(random), 3 * unit(random)}};
}

}  // namespace collision_test
