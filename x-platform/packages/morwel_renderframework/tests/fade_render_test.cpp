// The fade pass: requests, their progress over render time, and the state it reports.
#include <gtest/gtest.h>

#include "cFadeRender.h"
#include "cRenderFrameWork.h"

namespace {

TEST(FadeRender, FadesToAndFromAColourOverRenderTime) {
    cFadeRender fade;
    sRenderScene scene{};
    fade.FadeRequest({1, 1.0f, 0, 0xAB123456u});
    EXPECT_EQ(fade.mRequest.mColour, 0x123456u) << "the colour keeps 24 bits";
    EXPECT_TRUE(fade.mActive);
    EXPECT_TRUE(fade.mTransitioning);
    fade.RenderUpdate(scene, cTime(3000));
    fade.RenderUpdate(scene, cTime(4500));
    EXPECT_FLOAT_EQ(fade.Coverage(), 0.5f);
    fade.RenderUpdate(scene, cTime(6000));
    EXPECT_TRUE(fade.mActive) << "a fade to the colour leaves it covering the picture";
    EXPECT_FALSE(fade.mTransitioning);
    EXPECT_EQ(fade.Coverage(), 1.0f);

    fade.FadeRequest({0, 0.5f, 0, 0});
    fade.RenderUpdate(scene, cTime(6750));
    EXPECT_FLOAT_EQ(fade.Coverage(), 0.5f);
    fade.RenderUpdate(scene, cTime(9000));
    EXPECT_FALSE(fade.mActive) << "a fade from the colour leaves the picture clear";
    EXPECT_FALSE(fade.mTransitioning);

    fade.FadeRequest({1, 0.0f, 0, 0});
    EXPECT_TRUE(fade.mActive) << "a fade of no length is done at once";
    EXPECT_FALSE(fade.mTransitioning);
}

}  // namespace
