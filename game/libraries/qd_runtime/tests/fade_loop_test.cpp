// A fade asked of the environment manager reaches the booted program's frames: half way through a
// two-second fade to black the fade pass has drawn every frame, at the curve's opacity; half way through
// a fade to a colour the shown picture is that colour at the curve's opacity over the black screen.
#include <gtest/gtest.h>

#include <cstdlib>

#include "NGC/Scene.h"
#include "cFadeRender.h"
#include "cRenderFrameWork.h"
#include "environment_manager/EnvironmentManager.h"
#include "platform/gx_device.h"
#include "platform/vi.h"
#include "shell_loop_fixture.h"
#include "testing/frame_harness.h"
#include "testing/golden.h"

namespace ShellLoop {
namespace {

TEST_F(ShellLoopTest, EnvironmentFadeReachesTheFrames) {
    Boot();
    EnvironmentManager* environment = EnvironmentManager::GetInstance();
    ASSERT_NE(environment, nullptr);
    for (int i = 0; i < 5; ++i) {
        StepShell();
    }
    const u64 drawn = cFadeRender::msPassesDrawn;
    const u32 frames = cRenderFrameWork::GetMe()->mFramesRun;
    environment->FadeToBlack(2.0f);
    EXPECT_TRUE(environment->IsFadeTransitioning());
    for (int i = 0; i < 50; ++i) {  // one second in steps of 20 ms
        StepShell();
    }
    const cFadeRender& fade = cFadeRender::mSingleton;
    EXPECT_TRUE(fade.mTransitioning);
    EXPECT_NEAR(fade.mCurrentTime, 1.0f, 0.05f);
    EXPECT_NEAR(fade.mFade, 0.5f, 0.03f);
    EXPECT_GT(cRenderFrameWork::GetMe()->mFramesRun - frames, 20u);
    EXPECT_EQ(cFadeRender::msPassesDrawn - drawn, cRenderFrameWork::GetMe()->mFramesRun - frames)
        << "a fade quad in every frame";
    for (int i = 0; i < 60; ++i) {
        StepShell();
    }
    EXPECT_FALSE(environment->IsFadeTransitioning());
    EXPECT_TRUE(environment->IsFadeActive()) << "faded out, the colour stays";
    environment->FadeFromBlack(0.0f);
    EXPECT_FALSE(environment->IsFadeActive());
}

class FadeLoopGolden : public ShellLoopTest {
protected:
    FadeLoopGolden() { Platform::GxDeviceEnable(true); }
    ~FadeLoopGolden() override { Platform::GxDeviceEnable(false); }
};

TEST_F(FadeLoopGolden, AFrameHalfWayThroughAFadeToOrange) {
    Boot();
    VISetBlack(FALSE);  // as the program does once start-up has ended
    VIFlush();
    EnvironmentManager* environment = EnvironmentManager::GetInstance();
    ASSERT_NE(environment, nullptr);
    for (int i = 0; i < 5; ++i) {
        StepShell();
    }
    // Request colours are 0xAABBGGRR with 0x80 as full: red full, green half, blue none.
    environment->FadeToColour(2.0f, 0x00004080u);
    for (int i = 0; i < 50; ++i) {  // one second in steps of 20 ms
        StepShell();
    }
    Scene::WaitRender(true);
    const float f = cFadeRender::mSingleton.mFade;
    ASSERT_NEAR(f, 0.5f, 0.03f);
    // The curve's opacity on the 0x80 scale, 128 (1 - (1 - f)^2) truncated (96 at one half), is doubled
    // for the vertex, and so is each colour channel (0x80 is full); blended by source alpha over black a
    // channel c becomes min(255, 2c) x alpha / 255: red 192 and green 96 at one half.
    const int alpha = std::min(255, 2 * static_cast<int>(128.0f * (1.0f - (1.0f - f) * (1.0f - f))));
    const int red = 255 * alpha / 255, green = 128 * alpha / 255;
    const Testing::Picture picture = Testing::FrameHarness::Shown();
    ASSERT_EQ(picture.width, 640u);
    ASSERT_EQ(picture.height, 448u);
    // The display copy goes through the video format and the resolve: a channel may be a few steps off.
    for (const auto& [x, y] : {std::pair<u32, u32>{5, 5}, {320, 224}, {634, 442}, {100, 400}}) {
        const u32 pixel = picture.At(x, y);
        EXPECT_NEAR(static_cast<int>(pixel >> 16), red, 4) << x << ", " << y;
        EXPECT_NEAR(static_cast<int>((pixel >> 8) & 0xFF), green, 4) << x << ", " << y;
        EXPECT_NEAR(static_cast<int>(pixel & 0xFF), 0, 4) << x << ", " << y;
    }
    Testing::ExpectGolden("fade_loop_half_way_orange", picture.width, picture.height, picture.Rgba());
    environment->FadeFromColour(0.0f, 0x00004080u);
}

}  // namespace
}  // namespace ShellLoop
