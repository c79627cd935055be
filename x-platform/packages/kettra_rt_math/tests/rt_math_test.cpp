#include "kettra_rt_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

::testing::AssertionResult Near4(const float* a, const float* b, float tol) {
    for (int i = 0; i < 4; ++i) {
        if (!(std::fabs(a[i] - b[i]) <= tol)) {
            return ::testing::AssertionFailure() << "element " << i << ": " << a[i] << " vs " << b[i];
        }
    }
    return ::testing::AssertionSuccess();
}

// Rotation about a unit axis by angle, (sin(a/2) axis, cos(a/2)).
void AxisAngle(float x, float y, float z, float angle, float* q) {
    const float s = std::sin(angle * 0.5f);
    q[0] = x * s;
    q[1] = y * s;
    q[2] = z * s;
    q[3] = std::cos(angle * 0.5f);
}

// Hamilton product, written into one of its own inputs.
TEST(RtMathQuat, MultiplyAliasing) {
    const float i[4] = {1, 0, 0, 0};
    float j[4] = {0, 1, 0, 0};
    Quat_Multiply(i, j, j);
    const float k[4] = {0, 0, 1, 0};
    EXPECT_TRUE(Near4(j, k, 0));
    float a[4] = {1, 2, 3, 4};
    const float b[4] = {5, 6, 7, 8};
    Quat_Multiply(a, b, a);
    const float expected[4] = {24, 48, 48, -6};
    EXPECT_TRUE(Near4(a, expected, 0));
}

// Inverse: conjugate over the squared length; a zero quaternion gives zero, not inf or NaN.
TEST(RtMathQuat, Invert) {
    float q[4];
    AxisAngle(0, 0.6f, 0.8f, 1.2f, q);
    float inv[4];
    Quat_Invert(q, inv);
    const float conj[4] = {-q[0], -q[1], -q[2], q[3]};
    EXPECT_TRUE(Near4(inv, conj, 1e-6f));

    const float twice[4] = {0, 0, 0, 2};
    Quat_Invert(twice, inv);
    const float half[4] = {-0.0f, -0.0f, -0.0f, 0.5f};
    EXPECT_TRUE(Near4(inv, half, 0));

    const float zero[4] = {0, 0, 0, 0};
    Quat_Invert(zero, inv);
    EXPECT_TRUE(Near4(inv, zero, 0));
}

// Slerp: identical or opposite inputs return a; a quarter turn halves; nearly equal inputs blend linearly.
TEST(RtMathQuat, Slerp) {
    float a[4];
    AxisAngle(0.6f, 0, 0.8f, 0.9f, a);
    const float negA[4] = {-a[0], -a[1], -a[2], -a[3]};
    float out[4];
    for (float t : {0.0f, 0.3f, 1.0f}) {
        Quat_Slerp(t, a, a, out);
        EXPECT_TRUE(Near4(out, a, 1e-7f)) << t;
        Quat_Slerp(t, a, negA, out);
        EXPECT_TRUE(Near4(out, a, 1e-7f)) << t;
    }

    const float id[4] = {0, 0, 0, 1};
    float quarter[4];
    AxisAngle(0, 0, 1, 1.5707964f, quarter);
    float eighth[4];
    AxisAngle(0, 0, 1, 0.7853982f, eighth);
    Quat_Slerp(0.5f, id, quarter, out);
    EXPECT_TRUE(Near4(out, eighth, 1e-6f));

    // d = cos(0.05) is above 0.99: the weights are exactly 1 - t and t.
    float near[4];
    AxisAngle(0, 0, 1, 0.1f, near);
    Quat_Slerp(0.25f, id, near, out);
    const float linear[4] = {0.75f * id[0] + 0.25f * near[0], 0.75f * id[1] + 0.25f * near[1],
                             0.75f * id[2] + 0.25f * near[2], 0.75f * id[3] + 0.25f * near[3]};
    EXPECT_TRUE(Near4(out, linear, 0));
}

// Rotating a vector: identity keeps all four elements; the matrix form rotates row vectors the same way.
TEST(RtMathQuat, RotateVectorAndMatrix) {
    const float id[4] = {0, 0, 0, 1};
    const float v[4] = {1, 2, 3, 4};
    float out[4];
    Quat_RotateVector4(id, v, out);
    EXPECT_TRUE(Near4(out, v, 0));

    float q[4];
    AxisAngle(0, 0, 1, 1.5707964f, q);
    const float x[4] = {1, 0, 0, 0};
    Quat_RotateVector4(q, x, out);
    const float y[4] = {0, 1, 0, 0};
    EXPECT_TRUE(Near4(out, y, 1e-6f));

    float m[4][4];
    mat44flt_Identify44(m);
    m[3][0] = 42.0f;
    Quat_ToMatrix34(q, m);
    EXPECT_EQ(m[3][0], 42.0f);
    EXPECT_EQ(m[0][3], 0.0f);
    float row[4] = {1, 0, 0, 0};
    float rotated[3];
    vec4flt_mat44fltMultiply33(m, row, rotated);
    EXPECT_NEAR(rotated[0], 0.0f, 1e-6f);
    EXPECT_NEAR(rotated[1], 1.0f, 1e-6f);
    EXPECT_NEAR(rotated[2], 0.0f, 1e-6f);
}

// Euler builders are the stated products of axis rotations, and extraction inverts the RPY builder.
TEST(RtMathQuat, EulerAngles) {
    const float a0 = 0.7f, a1 = -0.4f, a2 = 2.1f;
    float qx[4], qy[4], qz[4], t[4], expected[4], out[4];
    AxisAngle(1, 0, 0, a1, qx);
    AxisAngle(0, 1, 0, a0, qy);
    AxisAngle(0, 0, 1, a2, qz);

    Quat_Multiply(qz, qy, t);
    Quat_Multiply(t, qx, expected);
    Quat_BuildFromEulerAnglesPYR(a0, a1, a2, out);
    EXPECT_TRUE(Near4(out, expected, 1e-6f));

    Quat_Multiply(qy, qx, t);
    Quat_Multiply(t, qz, expected);
    Quat_BuildFromEulerAnglesRPY(a0, a1, a2, out);
    EXPECT_TRUE(Near4(out, expected, 1e-6f));

    float b0, b1, b2;
    Quat_ExtractEulerAngles(out, &b0, &b1, &b2);
    EXPECT_NEAR(b0, a0, 1e-5f);
    EXPECT_NEAR(b1, a1, 1e-5f);
    EXPECT_NEAR(b2, a2, 1e-5f);

    // 2(yz - xw) just above 1 is clamped instead of giving NaN.
    const float edge[4] = {-0.70710677f, 0.0f, 0.0f, 0.70710683f};
    Quat_ExtractEulerAngles(edge, &b0, &b1, &b2);
    EXPECT_GE(2.0f * (edge[1] * edge[2] - edge[0] * edge[3]), 1.0f);
    EXPECT_FLOAT_EQ(b1, -1.5707964f);
}

// Rigid inverse: transposed rotation and negated, rotated translation; also in place.
TEST(RtMathMatrix, InvertNormalized) {
    float q[4];
    AxisAngle(0.6f, 0, 0.8f, 1.1f, q);
    float m[4][4];
    mat44flt_Identify44(m);
    Quat_ToMatrix34(q, m);
    m[3][0] = 3;
    m[3][1] = -2;
    m[3][2] = 7;
    float inv[4][4];
    mat44flt_InvertNormalized44(m, inv);
    float product[4][4];
    vec4flt_mat44fltMultiplyList44(inv, m, product, 4);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR(product[i][j], i == j ? 1.0f : 0.0f, 1e-6f) << i << j;
        }
    }
    float inPlace[4][4];
    mat44flt_Copy44(m, inPlace);
    mat44flt_InvertNormalized44(inPlace, inPlace);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(Near4(inPlace[i], inv[i], 0)) << i;
    }
}

// Transpose33 touches only the 3x3 block of its output.
TEST(RtMathMatrix, Transpose33) {
    const float in[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    float out[4][4];
    for (auto& row : out) {
        for (float& e : row) {
            e = -1.0f;
        }
    }
    mat44flt_Transpose33(in, out);
    const float expected[4][4] = {{1, 5, 9, -1}, {2, 6, 10, -1}, {3, 7, 11, -1}, {-1, -1, -1, -1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(Near4(out[i], expected[i], 0)) << i;
    }
}

// The list transform advances by four floats per vector, reads the matrix once, and does nothing for count 0.
TEST(RtMathVector, MultiplyList) {
    float m[4][4];
    mat44flt_Identify44(m);
    m[0][0] = 2;
    m[3][1] = 10;
    float vs[2][4] = {{1, 1, 1, 1}, {3, 0, 0, 0}};
    vec4flt_mat44fltMultiplyList44(m, vs, vs, 2);
    const float e0[4] = {2, 11, 1, 1}, e1[4] = {6, 0, 0, 0};
    EXPECT_TRUE(Near4(vs[0], e0, 0));
    EXPECT_TRUE(Near4(vs[1], e1, 0));

    float untouched[1][4] = {{7, 7, 7, 7}};
    vec4flt_mat44fltMultiplyList44(m, vs, untouched, 0);
    const float sevens[4] = {7, 7, 7, 7};
    EXPECT_TRUE(Near4(untouched[0], sevens, 0));
}

// Three-element helpers leave the fourth element alone; AddScale4 writes all four.
TEST(RtMathVector, ElementHelpers) {
    const float a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
    float out[4] = {0, 0, 0, 9};
    vec4flt_Interpolate3(a, b, 0.5f, out);
    const float mid[4] = {3, 4, 5, 9};
    EXPECT_TRUE(Near4(out, mid, 0));
    vec4flt_AddScale3(a, b, 2.0f, out);
    const float as3[4] = {11, 14, 17, 9};
    EXPECT_TRUE(Near4(out, as3, 0));
    vec4flt_AddScale4(a, b, 2.0f, out);
    const float as4[4] = {11, 14, 17, 20};
    EXPECT_TRUE(Near4(out, as4, 0));
    float c[4] = {1, 0, 0, 9};
    const float y[4] = {0, 1, 0, 0};
    vec4flt_CrossProduct3(c, y, c);
    const float z[4] = {0, 0, 1, 9};
    EXPECT_TRUE(Near4(c, z, 0));
    Math_InitOnce();
}

}  // namespace
