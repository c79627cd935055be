// A fade asked of the environment manager reaches the booted program's frames: half way through a
// two-second fade to black the fade pass has drawn every frame, at the curve's opacity.
#include <gtest/gtest.h>

#include "cFadeRender.h"
#include "cRenderFrameWork.h"
#include "environment_manager/EnvironmentManager.h"
#include "shell_loop_fixture.h"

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

}  // namespace
}  // namespace ShellLoop
