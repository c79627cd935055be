// Particle batches drawn by the GPU's pixel device through the shader-core particle renderer: a plain
// sprite, a sprite turned 45 degrees, a sprite showing one frame of a 2 x 2 sheet and a three-point
// ribbon, over the frame's alpha clear.
#include <gtest/gtest.h>

#include <cstdio>

#include "particle_scene.h"
#include "testing/golden.h"

namespace {

using ParticleTest::Batch;

// The television picture passes through the frame buffer's YUV 4:2:2 form: channels within 3.
::testing::AssertionResult Near(u32 actual, u32 expected) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        if (a - e > 3 || e - a > 3) {
            char text[64];
            std::snprintf(text, sizeof text, "0x%06X is not near 0x%06X", actual, expected);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

class ParticleRenderSCGolden : public ParticleTest::Fixture {
protected:
    ParticleRenderSCGolden() : ParticleTest::Fixture(true) {}
};

TEST_F(ParticleRenderSCGolden, SpritesSheetFrameAndRibbon) {
    // Sheet: top-left red, top-right yellow, bottom-left blue, bottom-right green (0xRRGGBBAA).
    Testing::RegisterRgbaTexture("fx_sheet", 8, 8, [](u32 x, u32 y) {
        if (y < 4) return x < 4 ? 0xFF0000FFu : 0xFFFF00FFu;
        return x < 4 ? 0x0000FFFFu : 0x00FF00FFu;
    });
    Batch sprites;
    gParticleRenderSC.TextureRegister(&sprites.material, const_cast<char*>("fx_white"));
    sprites.Add(cVector(100, 100, 0), 40.0f, 0x80000040u);  // red 0x40, opaque
    sprites.Add(cVector(220, 100, 0), 40.0f, 0x8000FF00u).mRotZ = 0.7853982f;  // green, a diamond
    Batch sheet;
    sheet.material.mFlags = PARTICLE_MAT_FLAG_MULTIFRAME;
    sheet.material.mFrameCount = 4;
    sheet.material.mXFrames = 2;
    sheet.material.mYFrames = 2;
    gParticleRenderSC.TextureRegister(&sheet.material, const_cast<char*>("fx_sheet"));
    sheet.Add(cVector(340, 100, 0), 40.0f, 0x80FFFFFFu).mFrame = 3.0f;  // the bottom-right cell: green
    Batch ribbon(PARTICLE_SHAPE_RIBBON_QUAD);
    ribbon.behaviour.mPivotPoint = cVector(0.5f, 0.0f, 0.0f, 0.0f);
    gParticleRenderSC.TextureRegister(&ribbon.material, const_cast<char*>("fx_white"));
    for (int k = 0; k < 3; ++k) {
        ribbon.Add(cVector(480, 80.0f + 40.0f * k, 0), 30.0f, 0x80FF0000u).mPos1.w = 4.0f;  // blue, released
    }
    ASSERT_TRUE(harness.Frame(
        [&] {
            BeginView();
            RenderRegionManager::SetClearColour(region, 0x00202830u);
            gParticleRenderSC.RenderUpdate();
            sprites.Draw();
            sheet.Draw();
            gParticleRenderSC.RenderGroupBegin(0, &ribbon.emitter);
            ribbon.Draw();
        },
        true));
    const Testing::Picture picture = Testing::FrameHarness::Shown();
    Testing::ExpectGolden("particle_sprites_sheet_ribbon", picture.width, picture.height, picture.Rgba());
    // The plain sprite covers 80..120 square in its colour times white texels, 0x80 reading as 1.0:
    // red 0x40 shows as 0x80.
    EXPECT_TRUE(Near(picture.At(100, 100), 0x800000u));
    EXPECT_TRUE(Near(picture.At(84, 117), 0x800000u));
    const u32 background = picture.At(20, 300);
    EXPECT_EQ(picture.At(77, 100), background);
    // The turned sprite is a diamond of half-diagonal 28.3: (245, 100) is inside, (237, 117) is not,
    // though it would be inside the unturned square.
    EXPECT_TRUE(Near(picture.At(244, 100), 0x00FF00u));
    EXPECT_EQ(picture.At(237, 117), background);
    // Frame 3 of the 2 x 2 sheet is its green cell, at full colour (particle colour 255, alpha 128).
    EXPECT_TRUE(Near(picture.At(340, 100), 0x00FF00u));
    EXPECT_TRUE(Near(picture.At(350, 88), 0x00FF00u));
    // The ribbon joins its three edges: x 465..495 from y 80 to 160, nothing past its last point.
    EXPECT_TRUE(Near(picture.At(480, 120), 0x0000FFu));
    EXPECT_TRUE(Near(picture.At(468, 155), 0x0000FFu));
    EXPECT_EQ(picture.At(480, 170), background);
    EXPECT_EQ(picture.At(480, 75), background);
    gParticleRenderSC.TextureUnRegister(&sprites.material);
    gParticleRenderSC.TextureUnRegister(&sheet.material);
    gParticleRenderSC.TextureUnRegister(&ribbon.material);
}

}  // namespace
