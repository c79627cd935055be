// The front-end effects module and the water render module: instance timeouts, the direction behind a
// screen point from the last rendered view, and the one water surface drawn in full views only.
#include <gtest/gtest.h>

#include "NGC/RenderRegion.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrids/HybridWaterSurface.h"
#include "presentation/FrontendEffects/FrontendEffects.h"
#include "presentation/WaterRender/WaterRender.h"

namespace {

// A timeout of 0.1 s runs out at the third logic step (0.06, 0.02, then below zero); 0 never does.
TEST(FrontendEffects, TimeoutsEndInstances) {
    Morwel::Clocks::Dispatcher::SetSimRate(1.0f / 25.0f);
    FrontendEffects effects;
    ASSERT_EQ(effects.Init(), MODULE_DONE);
    EXPECT_STREQ(effects.GetpModuleName(), "FrontendEffects");
    EffectInstance& timed = effects.m_FrontendEffects[0];
    EffectInstance& endless = effects.m_FrontendEffects[1];
    timed.m_Type = "FxSparkle";
    timed.m_Timeout = 0.1f;
    endless.m_Type = "FxGlow";
    for (int step = 1; step <= 2; ++step) {
        effects.SimUpdate(cTime(0));
        EXPECT_NE(timed.m_Type, nullptr) << step;
    }
    effects.SimUpdate(cTime(0));
    EXPECT_EQ(timed.m_Type, nullptr) << "ended at the third step";
    EXPECT_EQ(timed.m_ProjectionDistance, 10.0f) << "reset keeps the distance";
    for (int step = 0; step < 20; ++step) {
        effects.SimUpdate(cTime(0));
    }
    EXPECT_STREQ(endless.m_Type, "FxGlow");
    endless.Reset();
    EXPECT_EQ(endless.m_Type, nullptr);
    EXPECT_FALSE(endless.m_Effect.IsBound());
}

// The direction follows the camera's view cone: the centre of the screen is the view axis, and a point
// at the screen's left lies nearer the left plane than the right one (and the other way round). The
// world point is that far along it, scaled by the camera's zoom.
TEST(FrontendEffects, ScreenPointsFollowTheViewCone) {
    RenderRegionManager::RenderRegionList[0].VirtualWidth = 640;
    RenderRegionManager::RenderRegionList[0].VirtualHeight = 448;
    RenderRegionManager::active_RenderRegion = 0;
    FrontendEffects effects;
    sRenderView view;
    view.mViewID = 7;
    view.mCam.mPos = cVector(1.0f, 2.0f, 3.0f);
    view.mCam.Update();
    ASSERT_EQ(effects.Render(view, cTime(0)), MODULE_DONE);
    EXPECT_EQ(gLastRenderView.mViewID, 7) << "the view is kept";

    EffectInstance instance;
    const cCamera& camera = gLastRenderView.mCam;
    cVector direction;
    instance.m_PositionX = 320.0f;
    instance.m_PositionY = 224.0f;
    instance.GetEffectForwardVector(direction);
    EXPECT_NEAR(direction % camera.mDir, 1.0f, 1e-4f);
    EXPECT_EQ(direction.w, 0.0f);
    for (f32 x : {40.0f, 160.0f}) {
        instance.m_PositionX = x;
        instance.GetEffectForwardVector(direction);
        EXPECT_LT(direction % camera.mLeft.normal, direction % camera.mRight.normal) << x << " is left";
        instance.m_PositionX = 640.0f - x;
        instance.GetEffectForwardVector(direction);
        EXPECT_GT(direction % camera.mLeft.normal, direction % camera.mRight.normal) << 640.0f - x << " is right";
    }
    instance.m_PositionY = 40.0f;
    instance.m_PositionX = 320.0f;
    instance.GetEffectForwardVector(direction);
    EXPECT_LT(direction % camera.mTop.normal, direction % camera.mBottom.normal) << "a high point is nearer the top";

    instance.m_ProjectionDistance = 4.0f;
    instance.GetEffectWorldPosition(direction);
    cVector forward;
    instance.GetEffectForwardVector(forward);
    const f32 reach = 4.0f * camera.GetZoom(2.0f * cCamera::default_hfov);
    EXPECT_NEAR(direction.x, 1.0f + forward.x * reach, 1e-4f);
    EXPECT_NEAR(direction.z, 3.0f + forward.z * reach, 1e-4f);
    RenderRegionManager::active_RenderRegion = RenderRegionManager::INVALID_RENDERREGION_HANDLE;
}

// Two surfaces initialised in turn: only the second is drawn, also after the first leaves; presentation
// views and views of no type draw none.
TEST(WaterRenderModule, OneSurfaceInFullViewsOnly) {
    ASSERT_EQ(gWaterRender.Init(), MODULE_DONE);
    EXPECT_STREQ(gWaterRender.GetpModuleName(), "WaterRender");
    EXPECT_EQ(gWaterRender.GetPriority(), 0);
    cHybridWaterSurface first, second;
    first.Init(nullptr);
    second.Init(nullptr);
    sRenderView view;
    view.mViewType = RENDERVIEW_FULL;
    gWaterRender.Render(view, cTime(0));
    EXPECT_EQ(first.mRenders, 0u);
    EXPECT_EQ(second.mRenders, 1u);
    first.DeInit();
    gWaterRender.Render(view, cTime(0));
    EXPECT_EQ(second.mRenders, 2u) << "the first leaving keeps the second";
    for (RENDERVIEW_TYPE type : {RENDERVIEW_PRESENTATIONFULL, RENDERVIEW_NONE}) {
        view.mViewType = type;
        gWaterRender.Render(view, cTime(0));
    }
    EXPECT_EQ(second.mRenders, 2u);
    second.DeInit();
    EXPECT_EQ(gWaterRender.mpWaterSurface, nullptr);
}

}  // namespace
