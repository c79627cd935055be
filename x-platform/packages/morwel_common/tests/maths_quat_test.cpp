#include "Maths/cQuat.h"
#include "maths_test_util.h"

#include <gtest/gtest.h>

namespace {

cQuat Built(const cVector& axis, float angle) {
    cQuat q;
    q.Build(axis, angle);
    return q;
}

// Hamilton products of the unit quaternions: i*j = k, j*i = -k, i*i = -1.
TEST(MathsQuat, HamiltonProduct) {
    const cQuat i(1, 0, 0, 0), j(0, 1, 0, 0), k(0, 0, 1, 0);
    cQuat r;
    r.Mul(i, j);
    EXPECT_TRUE(QuatNear(r, k, 0));
    r.Mul(j, i);
    EXPECT_TRUE(QuatNear(r, cQuat(0, 0, -1, 0), 0));
    r.Mul(i, i);
    EXPECT_TRUE(QuatNear(r, cQuat(0, 0, 0, -1), 0));
    // The operands are copies, so the result may overwrite one of them.
    r = i;
    r.Mul(r, j);
    EXPECT_TRUE(QuatNear(r, k, 0));
    r.Mul(cQuat(1, 2, 3, 4), cQuat(5, 6, 7, 8));
    EXPECT_TRUE(QuatNear(r, cQuat(24, 48, 48, -6), 0));
}

// Invert is only the conjugate, even for a non-unit quaternion.
TEST(MathsQuat, InvertIsConjugate) {
    cQuat q(1, 2, 3, 4);
    q.Invert();
    EXPECT_TRUE(QuatNear(q, cQuat(-1, -2, -3, 4), 0));
}

// FromMatrix picks the branch of the largest trace; w wins ties.
TEST(MathsQuat, FromMatrixBranches) {
    struct Case {
        cVector diag;
        cQuat expected;
    };
    for (const Case& c : {Case{cVector(1, 1, 1), cQuat(0, 0, 0, 1)}, Case{cVector(1, -1, -1), cQuat(1, 0, 0, 0)},
                          Case{cVector(-1, 1, -1), cQuat(0, 1, 0, 0)}, Case{cVector(-1, -1, 1), cQuat(0, 0, 1, 0)}}) {
        cMatrix m;
        m.BuildScale(c.diag);
        cQuat q;
        q.FromMatrix(m);
        EXPECT_TRUE(QuatNear(q, c.expected, 0)) << c.diag.x << c.diag.y << c.diag.z;
    }
}

// ToMatrix then FromMatrix gives the same rotation back (up to sign) through every branch.
TEST(MathsQuat, MatrixRoundTrip) {
    const cVector axes[] = {cVector(1, 0, 0), cVector(0, 1, 0), cVector(0, 0, 1), cVector(1, 2, -3), cVector(-1, 1, 1)};
    for (const cVector& axis : axes) {
        for (float angle : {0.2f, 1.5f, 2.9f, 3.1f, -2.5f}) {
            const cQuat q = Built(axis, angle);
            cMatrix m;
            q.ToMatrix(m);
            EXPECT_TRUE(BitEqual(m.wa, cVector(0.0f, 0.0f, 0.0f, 1.0f)));
            cQuat back;
            back.FromMatrix(m);
            if (back.w * q.w + back.x * q.x + back.y * q.y + back.z * q.z < 0.0f) {
                back.Set(-back.x, -back.y, -back.z, -back.w);
            }
            EXPECT_TRUE(QuatNear(back, q, 2e-6f)) << axis.x << axis.y << axis.z << " " << angle;
        }
    }
}

// Apply rotates by q; a row vector through ToMatrix(q) rotates by the conjugate.
TEST(MathsQuat, ApplyAndMatrixConventions) {
    const cQuat q = Built(cVector(0, 0, 1), kQtrigHalfPi);
    EXPECT_TRUE(VectorNear(q.Apply(cVector(1, 0, 0, 5)), cVector(0, 1, 0, 0), 1e-6f));
    cMatrix m;
    q.ToMatrix(m);
    EXPECT_TRUE(VectorNear(m.ApplyAxes(cVector(1, 0, 0)), cVector(0, -1, 0, 0), 1e-6f));
}

// Build normalises; a zero axis leaves a pure scalar of +-1.
TEST(MathsQuat, Build) {
    const cQuat q = Built(cVector(0, 0, 10), 1.0f);
    EXPECT_TRUE(QuatNear(q, cQuat(0, 0, qsinf(0.5f), qcosf(0.5f)), 1e-6f));
    const cQuat zero = Built(cVector(0, 0, 0), 1.0f);
    EXPECT_TRUE(QuatNear(zero, cQuat(0, 0, 0, 1), 1e-6f));
    const cQuat flipped = Built(cVector(0, 0, 0), 4.0f);
    EXPECT_TRUE(QuatNear(flipped, cQuat(0, 0, 0, -1), 1e-6f));
}

// Slerp: ends, the midpoint of a turn, and q against -q (which returns q for every t).
TEST(MathsQuat, Slerp) {
    const cVector z(0, 0, 1);
    const cQuat a = Built(z, 0.0f);
    const cQuat b = Built(z, kQtrigHalfPi);
    cQuat r;
    r.Slerp(a, b, 0.0f);
    EXPECT_TRUE(QuatNear(r, a, 1e-6f));
    r.Slerp(a, b, 1.0f);
    EXPECT_TRUE(QuatNear(r, b, 1e-5f));
    r.Slerp(a, b, 0.5f);
    EXPECT_TRUE(QuatNear(r, Built(z, kQtrigHalfPi * 0.5f), 1e-5f));

    const cQuat q = Built(cVector(1, 2, 3), 1.0f);
    const cQuat negQ(-q.x, -q.y, -q.z, -q.w);
    for (float t : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f}) {
        r.Slerp(q, negQ, t);
        EXPECT_TRUE(QuatNear(r, q, 1e-7f)) << t;
    }
    // Nearly equal inputs take the linear blend.
    const cQuat near = Built(cVector(1, 2, 3), 1.0001f);
    r.Slerp(q, near, 0.5f);
    EXPECT_TRUE(QuatNear(r, cQuat(0.5f * q.x + 0.5f * near.x, 0.5f * q.y + 0.5f * near.y, 0.5f * q.z + 0.5f * near.z,
                                  0.5f * q.w + 0.5f * near.w), 0));
}

}  // namespace
