#include "Maths/Vector3.h"
#include "Maths/cBound.h"
#include "Maths/cColour8.h"
#include "Maths/cPlane.h"
#include "Maths/cQuatTrans.h"
#include "Maths/cTime.h"
#include "maths_test_util.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

// Records store arrays of packed three-float points.
static_assert(sizeof(Vector3[2]) == 24);

// Growing a bound changes only the corners a point lies outside of, and never w.
TEST(MathsBound, Update) {
    cBound b{cVector(1, 2, 3, 7), cVector(1, 2, 3, 8)};
    b.update(cVector(1, 2, 3));
    EXPECT_TRUE(BitEqual(b.min, cVector(1, 2, 3, 7)));
    EXPECT_TRUE(BitEqual(b.max, cVector(1, 2, 3, 8)));
    b.update(cVector(0, 2, 3, 100));
    EXPECT_TRUE(BitEqual(b.min, cVector(0, 2, 3, 7)));
    EXPECT_TRUE(BitEqual(b.max, cVector(1, 2, 3, 8)));

    cBound grown{cVector(FLT_MAX, FLT_MAX, FLT_MAX, 0), cVector(-FLT_MAX, -FLT_MAX, -FLT_MAX, 0)};
    grown.update(cVector(5, -1, 2));
    grown.update(cVector(-3, 4, 0));
    EXPECT_TRUE(BitEqual(grown.min, cVector(-3, -1, 0, 0)));
    EXPECT_TRUE(BitEqual(grown.max, cVector(5, 4, 2, 0)));
}

// The centre of a valid bound has w 0; an empty bound's centre is zero.
TEST(MathsBound, Center) {
    EXPECT_TRUE(BitEqual(cBound{cVector(0, 0, 0, 5), cVector(2, 4, 6, 5)}.center(), cVector(1, 2, 3, 0)));
    EXPECT_TRUE(BitEqual(cBound{cVector(1, 1, 1), cVector(1, 1, 1)}.center(), cVector(1, 1, 1, 0)));
    EXPECT_TRUE(BitEqual(cBound{cVector(3, 0, 0), cVector(2, 4, 6)}.center(), cVector(0, 0, 0, 0)));
    EXPECT_TRUE(BitEqual(cBound{cVector(0, 0, 7), cVector(2, 4, 6)}.center(), cVector(0, 0, 0, 0)));
}

// Channel layout: red in the low byte, alpha in the high byte.
TEST(MathsColour, ChannelLayout) {
    const cColour8 c(0x11, 0x22, 0x33, 0x44);
    EXPECT_EQ(c.m_RGBA, 0x44332211u);
    EXPECT_EQ(c.GetR(), 0x11);
    EXPECT_EQ(c.GetA(), 0x44);
}

// Scaling uses the weight (255 s) mod 256 over 256 on every channel.
TEST(MathsColour, Scale) {
    struct Case {
        u32 in;
        float s;
        u32 out;
    };
    for (const Case& c : {Case{0xFF80FF80u, 1.0f, 0xFE7FFE7Fu}, Case{0xFFFFFFFFu, 0.0f, 0u},
                          Case{0xFFFFFFFFu, 0.5f, 0x7E7E7E7Eu}, Case{0xFFFFFFFFu, 2.0f, 0xFDFDFDFDu},
                          Case{0x01020304u, 1.0f, 0x00010203u}}) {
        EXPECT_EQ((cColour8(c.in) * c.s).m_RGBA, c.out) << std::hex << c.in << " * " << c.s;
    }
}

// Lerp weights add to 255: full a at t 0 and full b at t 1 both come out one step darker.
TEST(MathsColour, Lerp) {
    struct Case {
        u32 a;
        u32 b;
        float t;
        u32 out;
    };
    for (const Case& c : {Case{0xFF01FF01u, 0u, 0.0f, 0xFE00FE00u}, Case{0x12345678u, 0xFFFFFFFFu, 1.0f, 0xFEFEFEFEu},
                          Case{0xC8C8C8C8u, 0xC8C8C8C8u, 0.5f, 0xC7C7C7C7u},
                          Case{0x000000FFu, 0xFF000000u, 0.5f, 0x7E00007Fu}}) {
        EXPECT_EQ(cColour8::Lerp(cColour8(c.a), cColour8(c.b), c.t).m_RGBA, c.out) << std::hex << c.a << " " << c.b;
    }
}

// Ticks of 1/3000 s: sums, differences, seconds and milliseconds.
TEST(MathsTime, Arithmetic) {
    const cTime second(3000);
    const cTime zero(0);
    EXPECT_EQ((second - zero).mTicks, 3000);
    EXPECT_EQ((zero - second).mTicks, -3000);
    EXPECT_EQ((second + second).mTicks, 6000);
    EXPECT_EQ(second.Seconds(), 3000.0f * (1.0f / 3000.0f));
    EXPECT_EQ(cTime(-5).Milliseconds(), -1);
    EXPECT_EQ(cTime::FromMilliseconds(40).mTicks, 120);
    EXPECT_LT(zero, second);
    cTime t = zero;
    t = second;
    t += second;
    EXPECT_EQ(t.mTicks, 6000);
    // Sums past the signed range wrap like the console's 32-bit registers.
    EXPECT_EQ((cTime(INT32_MAX) + cTime(1)).mTicks, INT32_MIN);
}

// Shared small types: signed plane distance and the identity bone pose.
TEST(MathsSharedTypes, PlaneAndPose) {
    const cPlane p{cVector(0, 1, 0, 9), -2.0f};
    EXPECT_EQ(p.Distance(cVector(5, 3, 7, 1)), 1.0f);
    EXPECT_EQ(p.Distance(cVector(0, 0, 0)), -2.0f);

    const cQuatTrans pose;
    EXPECT_TRUE(QuatNear(pose.m_Quat, cQuat(0, 0, 0, 1), 0));
    EXPECT_TRUE(BitEqual(pose.m_Translation, cVector(0, 0, 0, 0)));
}

}  // namespace
