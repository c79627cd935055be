// The effects' depth-fog table: building it from planes and fogging colours with it.
#include <gtest/gtest.h>

#include <cmath>

#include "BrisaFog.h"

namespace {

u32 Rgba(u32 r, u32 g, u32 b, u32 a) { return r | (g << 8) | (b << 16) | (a << 24); }

class Fog : public ::testing::Test {
protected:
    void SetUp() override { fog = cBrisaFog{}; }
    cBrisaFog fog;
};

TEST_F(Fog, OnePlaneFillsTheWholeTable) {
    fog.mPlaneCount = 1;
    fog.SetPlaneRGBA(0, Rgba(0x30, 0x20, 0x10, 0x40));
    fog.mNearZ = 0.0f;
    fog.mFarZ = 64.0f;
    fog.BuildTable();
    for (u32 k = 0; k < 256; ++k) {
        ASSERT_EQ(fog.mPlaneRGBAs[k], Rgba(0x30, 0x20, 0x10, 0x40)) << k;
    }
    EXPECT_FLOAT_EQ(fog.mFogTableMul, 4.0f);
}

// Plane 0 black and clear; plane 1 red at half strength; plane 2 green at full strength: each plane
// blends over the ones before by its alpha, the amounts add up to at most 128, and the table spreads
// the three planes over 256 entries (one plane step every 128 entries).
TEST_F(Fog, PlanesBlendOverTheOnesBeforeAndSpreadEvenly) {
    fog.mPlaneCount = 3;
    fog.SetPlaneRGBA(0, Rgba(0, 0, 0, 0));
    fog.SetPlaneRGBA(1, Rgba(255, 0, 0, 64));
    fog.SetPlaneRGBA(2, Rgba(0, 255, 0, 128));
    fog.BuildTable();
    const struct {
        u32 entry;
        u32 expected;
    } cases[] = {
        {0, Rgba(0, 0, 0, 0)},
        {64, Rgba(63, 0, 0, 32)},      // halfway to (127.5, 0, 0, 64)
        {128, Rgba(127, 0, 0, 64)},    // plane 1 after blending
        {192, Rgba(63, 127, 0, 96)},   // halfway to plane 2's (0, 255, 0, 128)
        {255, Rgba(0, 253, 0, 127)},   // 127/128 of the way
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fog.mPlaneRGBAs[c.entry], c.expected) << c.entry;
    }
}

// What the fog-map renderer sets up: the fog colour clear at the near depth, at full at the far one.
TEST_F(Fog, FoggedColoursBlendTowardsTheEntryAndFade) {
    fog.mNearZ = 10.0f;
    fog.mFarZ = 266.0f;  // one entry per unit
    fog.mPlaneCount = 2;
    fog.SetPlaneZ(0, 10.0f);
    fog.SetPlaneZ(1, 266.0f);
    fog.SetPlaneRGBA(0, Rgba(200, 100, 50, 0));
    fog.SetPlaneRGBA(1, Rgba(200, 100, 50, 128));
    fog.BuildTable();
    EXPECT_FLOAT_EQ(fog.mFogTableMul, 1.0f);
    EXPECT_EQ(fog.mPlaneRGBAs[0], Rgba(200, 100, 50, 0));
    EXPECT_EQ(fog.mPlaneRGBAs[130], Rgba(200, 100, 50, 65));
    EXPECT_EQ(fog.mPlaneRGBAs[255], Rgba(200, 100, 50, 127));

    const u32 black = Rgba(0, 0, 0, 255);
    const struct {
        float distance;
        u32 colour;
        u32 expected;
    } cases[] = {
        {9.99f, black, black},                        // in front of the fog
        {NAN, black, black},
        {10.0f, black, black},                        // entry 0 has no fog
        {140.5f, Rgba(100, 0, 0, 128), Rgba(150, 50, 25, 63)},  // entry 130: t = 65/128
        {266.0f, black, Rgba(198, 99, 49, 1)},        // entry 255: t = 127/128
        {1e30f, black, Rgba(198, 99, 49, 1)},         // beyond the far depth: still the last entry
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fog.GetFoggedRGBA(c.distance, c.colour), c.expected) << c.distance;
    }
}

TEST_F(Fog, TheNearDepthItselfUsesEntryZero) {
    fog.mNearZ = 5.0f;
    fog.mFarZ = 6.0f;
    fog.mPlaneCount = 1;
    fog.SetPlaneRGBA(0, Rgba(10, 20, 30, 128));
    fog.BuildTable();
    fog.mPlaneRGBAs[1] = Rgba(90, 90, 90, 128);  // a neighbour that would show if the index were off
    EXPECT_EQ(fog.GetFoggedRGBA(5.0f, Rgba(255, 255, 255, 200)), Rgba(10, 20, 30, 0));
}

TEST_F(Fog, SwitchesPlanesOutOfRangeAndAnEmptyTable) {
    fog.Enable();
    EXPECT_EQ(fog.mEnabledFlag, 1u);
    fog.Disable();
    EXPECT_EQ(fog.mEnabledFlag, 0u);

    fog.SetPlaneZ(255, 7.0f);
    fog.SetPlaneRGBA(255, 0x11223344u);
    fog.SetPlaneZ(256, 9.0f);
    fog.SetPlaneRGBA(256, 0xDEADBEEFu);
    EXPECT_FLOAT_EQ(fog.mPlaneZs[255], 7.0f);
    EXPECT_EQ(fog.mPlaneRGBAs[255], 0x11223344u);

    fog.mFogTableMul = 3.0f;
    fog.mPlaneRGBAs[0] = 0x01020304u;
    fog.BuildTable();  // no planes: nothing changes
    EXPECT_FLOAT_EQ(fog.mFogTableMul, 3.0f);
    EXPECT_EQ(fog.mPlaneRGBAs[0], 0x01020304u);
}

}  // namespace
