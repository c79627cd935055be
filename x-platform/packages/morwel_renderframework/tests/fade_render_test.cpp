// The fade pass: requests, their progress on the render-step clock (stalls and backward steps replaced),
// the squared opacity curve of the quad it draws, and the views it draws in.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "LayerManager.h"
#include "NGC/Material.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "cFadeRender.h"
#include "cRenderFrameWork.h"
#include "framework/toolkits/time/Clocks.h"
#include "testing/frame_harness.h"
#include "testing/frame_submissions.h"

namespace {

class FadeTest : public ::testing::Test {
protected:
    void SetUp() override {
        EngineTextureManager::ResetForTests();
        EngineMaterialManager::ResetForTests();
        ASSERT_EQ(EngineTextureManager::Init(&harness.Heap(), &harness.Heap()), 1);
        EngineMaterialManager::Init(&harness.Heap());
        LayerManager::Init();
        Morwel::Clocks::m_Clocks[1] = cTime(0);
        fade.PreInit(nullptr);
        fade.Init();
        ASSERT_TRUE(Scene::Begin());
        view.mRegionHandle = Testing::FrameHarness::FullScreenRegion();
        view.mViewType = RENDERVIEW_FULL;
        view.mWorldIndex = 0;
    }
    void TearDown() override {
        if (Scene::in_scene) {
            Scene::End(false);
        }
        fade.DeInit();
        EngineMaterialManager::Close();
        EngineTextureManager::Close();
        Morwel::Clocks::m_Clocks[1] = cTime(0);
    }
    // One render step at `ticks` (1/3000 s) on the render clock; the quads drawn by it.
    std::vector<Testing::Submission> StepTo(s32 ticks, sRenderView* in = nullptr) {
        Scene::End(false);
        EXPECT_TRUE(Scene::Begin());
        view.mRegionHandle = Testing::FrameHarness::FullScreenRegion();
        Morwel::Clocks::m_Clocks[1] = cTime(ticks);
        fade.Render(in != nullptr ? *in : view, cTime(ticks));
        return Testing::FrameSubmissions();
    }

    Testing::FrameHarness harness;
    cFadeRender fade;
    sRenderView view;
};

TEST_F(FadeTest, StartsOnTheFrontEndTimeline) {
    EXPECT_EQ(fade.mTimeline, Morwel::Clocks::eTIMELINE_CONTINUOUS);
    EXPECT_FLOAT_EQ(fade.mLastTimeDiff, 0.1f);
    const EngineMaterial* material = EngineMaterialManager::MaterialGetFromId(fade.m_FadeMaterialHandlePaused);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->rstate.alpha_mode(), 3u);
    EXPECT_EQ(material->rstate.frame_mask(), 0xFF000000u);
    EXPECT_EQ(material->rstate.texturing_enabled(), 0u);
    EXPECT_EQ(material->rstate.zdepthtest_enable(), 0u);
    const LayerManager::LayerMap& layer = LayerManager::layer_map[material->layer()];
    ASSERT_NE(layer.group, nullptr);
    EXPECT_STREQ(layer.group->name, "FX2");
    EXPECT_EQ(layer.layer_offset, 143);
}

// Fade-out over 2 s: half way the factor is 0.5, the stored alpha 128 x (1 - 0.5^2) = 96, drawn as 192,
// over the whole region as one quad in the fade colour.
TEST_F(FadeTest, FadeOutDrawsTheSquaredCurve) {
    StepTo(3000);  // the clock seen before the request
    fade.FadeRequest({1, 2.0f, 0, 0xAB102030u});
    EXPECT_EQ(fade.mColour, 0x102030u) << "24 bits";
    StepTo(4500);
    const std::vector<Testing::Submission> drawn = StepTo(6000);
    EXPECT_FLOAT_EQ(fade.mFade, 0.5f);
    EXPECT_FLOAT_EQ(fade.mCurrentTime, 1.0f);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].material, fade.m_FadeMaterialHandlePaused);
    EXPECT_EQ(drawn[0].record.flags, 0x8030u | PRIMFLAG_2D);
    ASSERT_EQ(drawn[0].draws.size(), 1u);
    const std::vector<GxVertex>& v = drawn[0].draws[0].vertices;
    ASSERT_EQ(v.size(), 4u);
    const RenderRegion& region = RenderRegionManager::RenderRegionList[view.mRegionHandle];
    const float corners[4][2] = {{0, float(region.VirtualHeight)},
                                 {float(region.VirtualWidth), float(region.VirtualHeight)},
                                 {float(region.VirtualWidth), 0},
                                 {0, 0}};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].pos[0], corners[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].pos[1], corners[i][1]) << i;
        EXPECT_FLOAT_EQ(v[i].pos[2], -1.0f);
        EXPECT_EQ(v[i].colour[0], 0x302010C0u) << "red, green, blue from 0xBBGGRR; alpha 96 doubled";
    }
}

// A step of a second or more counts 1.1 times the previous one; a step backwards counts 0.1 ms.
TEST_F(FadeTest, StallsAndBackwardStepsAreReplaced) {
    StepTo(3000);
    fade.FadeRequest({1, 10.0f, 0, 0});
    StepTo(3600);  // 0.2 s
    StepTo(12600);  // 3 s late: 0.22 s instead
    EXPECT_NEAR(fade.mCurrentTime, 0.42f, 1e-5f);
    EXPECT_NEAR(fade.mLastTimeDiff, 0.22f, 1e-6f);
    StepTo(12000);  // backwards
    EXPECT_NEAR(fade.mCurrentTime, 0.4201f, 1e-5f);
    StepTo(15000);  // exactly 1 s after 12000 counts as a stall too: 1.1 x 0.0001
    EXPECT_NEAR(fade.mCurrentTime, 0.42021f, 1e-5f);
}

// A fade-in ends inactive and draws nothing more; a fade-out ends active at full opacity. A duration
// below 0.01 s (or not a number) completes at once.
TEST_F(FadeTest, EndsOfTheTransition) {
    StepTo(3000);
    fade.FadeRequest({1, 0.5f, 0, 0});
    const std::vector<Testing::Submission> covered = StepTo(4500);
    EXPECT_TRUE(fade.mActive);
    EXPECT_FALSE(fade.mTransitioning);
    ASSERT_EQ(covered.size(), 1u);
    EXPECT_EQ(covered[0].draws.at(0).vertices.at(0).colour[0], 0x000000FFu) << "opaque black";

    fade.FadeRequest({0, 0.5f, 0, 0});
    StepTo(6000);
    EXPECT_FALSE(fade.mActive);
    EXPECT_FALSE(fade.mTransitioning);
    EXPECT_TRUE(StepTo(7500).empty());

    struct Case {
        u32 direction;
        float duration;
        bool active;
        float factor;
    } cases[] = {{1, 0.0f, true, 1.0f}, {0, 0.005f, false, 0.0f}, {1, NAN, true, 1.0f}, {7, -1.0f, false, 0.0f}};
    for (const Case& c : cases) {
        fade.FadeRequest({c.direction, c.duration, 0, 0});
        EXPECT_EQ(fade.mActive, c.active) << c.duration;
        EXPECT_FALSE(fade.mTransitioning) << c.duration;
        EXPECT_EQ(fade.mFade, c.factor) << c.duration;
        EXPECT_EQ(fade.mDuration, 0.0f);
    }
}

// Only the full view of world 0 draws the fade and moves it on.
TEST_F(FadeTest, OnlyTheFullViewOfWorldZero) {
    StepTo(3000);
    fade.FadeRequest({1, 2.0f, 0, 0});
    sRenderView other = view;
    other.mWorldIndex = 1;
    EXPECT_TRUE(StepTo(4500, &other).empty());
    sRenderView presentation = view;
    presentation.mViewType = RENDERVIEW_PRESENTATIONFULL;
    EXPECT_TRUE(StepTo(6000, &presentation).empty());
    EXPECT_EQ(fade.mCurrentTime, 0.0f) << "neither moved the fade";
    const u64 before = cFadeRender::msPassesDrawn;
    EXPECT_EQ(StepTo(6000).size(), 1u);
    EXPECT_EQ(cFadeRender::msPassesDrawn - before, 1u);
}

}  // namespace
