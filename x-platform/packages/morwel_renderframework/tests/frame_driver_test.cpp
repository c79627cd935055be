#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Gropers/cGroperModule.h"
#include "LayerManager.h"
#include "LoadingScreen/cStartScreen.h"
#include "Memory/cHeapManager.h"
#include "Models/cModelRender.h"
#include "NGC/Material.h"
#include "LayerManager.h"
#include "ModuleSystem/cModuleManager.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "RenderFrameWorkSetUp.h"
#include "ShadowRender.h"
#include "Vodez/VodezModule.h"
#include "cLights.h"
#include "cRenderFrameWork.h"
#include "framework/core/EventHandler/FrameworkMessages.h"
#include "framework/toolkits/time/Clocks.h"
#include "testing/manual_clock.h"
#include "testing/render_framework_harness.h"

namespace {

using Morwel::Clocks::m_ActiveTimeline;
using Testing::RenderFrameworkHarness;

// A module that writes down what reaches it: each call with its time and the active timeline, and per
// view the region made active, the animated-material time and the view's own fields.
class Recorder final : public iModule {
public:
    struct ViewCall {
        s32 activeRegion;
        s32 groperTime;
        s32 viewTime;
        s32 region;
        RENDERVIEW_TYPE type;
        u32 worldIndex;
        cCamera cam;
        s32 frameTime;
    };

    const char* GetpModuleName() const override { return "Recorder"; }
    int Init() override {
        ++inits;
        return inits <= incompleteInits ? MODULE_INCOMPLETE : MODULE_DONE;
    }
    int SimUpdate(const cTime& time) override {
        calls.push_back("Sim " + std::to_string(time.mTicks) + " timeline " + std::to_string(m_ActiveTimeline));
        return MODULE_DONE;
    }
    int LoadUpdate(const cTime& time) override {
        calls.push_back("Load " + std::to_string(time.mTicks) + " timeline " + std::to_string(m_ActiveTimeline));
        return MODULE_DONE;
    }
    int RenderUpdate(sRenderScene& scene, const cTime&) override {
        calls.push_back("RenderUpdate " + std::to_string(scene.mViewCount));
        return MODULE_DONE;
    }
    int Render(sRenderView& view, const cTime& time) override {
        views.push_back(ViewCall{RenderRegionManager::active_RenderRegion, gGroperSC_Time.mTicks, view.mTime.mTicks,
                                 view.mRegionHandle, view.mViewType, view.mWorldIndex, view.mCam, time.mTicks});
        return MODULE_DONE;
    }

    int inits = 0;
    int incompleteInits = 0;
    std::vector<std::string> calls;
    std::vector<ViewCall> views;
};

class FrameDriverTest : public ::testing::Test {
protected:
    void SetUp() override { Start(RenderFrameworkHarness::Options{}); }
    // The frame driver up, the recorder taking part from the next broadcast on.
    void Start(const RenderFrameworkHarness::Options& options) {
        harness.reset();
        harness = std::make_unique<RenderFrameworkHarness>(options);
        cModuleManager::GetMe()->Register(&recorder);
        cModuleManager::GetMe()->PreInit(cHeapManager::Singleton.RenderHeap());
        recorder.calls.clear();
    }
    void TearDown() override {
        harness.reset();
        cModuleManager::GetMe()->UnRegister(&recorder);
    }
    cRenderFrameWork& rfw() { return harness->Framework(); }
    // The view records the last frame built.
    const sRenderView& View(u32 i) { return rfw().mRenderScene.mViews[i]; }
    cRenderViewPort& MainViewPort() { return *rfw().mpViewPortMain; }

    Recorder recorder;
    std::unique_ptr<RenderFrameworkHarness> harness;
};

// Application and game start: render heaps for the modules, the shader core's display list, the main
// viewport in slot 0 drawing the full view, the director's camera slot, the bridge.
TEST_F(FrameDriverTest, StartUpBringsUpTheFrameDriver) {
    EXPECT_EQ(cRenderFrameWork::DisplayListSize(), 0x338C00u);
    EXPECT_EQ(Scene::ISceneMem, cHeapManager::Singleton.SceneHeap());
    EXPECT_EQ(gVodezModule.mpAllocator, cHeapManager::Singleton.RenderHeap()) << "modules pre-initialise with the render heap";
    EXPECT_EQ(cModelRender::pAllocator, cHeapManager::Singleton.RenderHeap());
    EXPECT_EQ(LayerManager::GetGroups(), 24);
    EXPECT_EQ(rfw().mpViewPortMain, &rfw().mViewPorts[0]);
    EXPECT_EQ(MainViewPort().mViewType, RENDERVIEW_FULL);
    EXPECT_EQ(MainViewPort().mFlags, cRenderViewPort::kEnabled);
    EXPECT_FLOAT_EQ(rfw().GetRenderAspect(), 1.3333334f);
    EXPECT_FLOAT_EQ(rfw().GetDisplayAspect(), 1.3333334f);
    ASSERT_NE(rfw().mKVS_RenderFrameWorkBridge, nullptr);
    EXPECT_EQ(rfw().mKVS_RenderFrameWorkBridge->mDirectorsCam, 0);
    EXPECT_EQ(CameraMan::mCameras[0].mActiveFlag, 1);
    EXPECT_NE(CameraMan::mCameras[0].mpWriter, nullptr);
}

TEST(FrameDriverAspects, WideScreenTelevision) {
    RenderFrameworkHarness::Options options;
    options.wideScreen = true;
    RenderFrameworkHarness harness(options);
    EXPECT_FLOAT_EQ(harness.Framework().GetRenderAspect(), 1.7777778f);
    EXPECT_FLOAT_EQ(harness.Framework().GetDisplayAspect(), 1.7777778f);
}

// Each tick message becomes its broadcasts on their timelines and clocks; the render message runs one
// frame; other messages do nothing.
TEST_F(FrameDriverTest, BridgeTurnsMessagesIntoBroadcasts) {
    Morwel::Clocks::m_GameClock[0] = cTime(100);
    Morwel::Clocks::m_GameClock[1] = cTime(200);
    Morwel::Clocks::m_GameRenderClock[0] = cTime(150);
    Morwel::Clocks::m_GameRenderClock[1] = cTime(250);
    Morwel::Clocks::m_Clocks[1] = cTime(999);
    // A second module on the front-end timeline, whose simulation pass is the other one.
    Recorder front;
    front.mTimeline = Morwel::Clocks::eTIMELINE_CONTINUOUS;
    cModuleManager::GetMe()->Register(&front);
    cModuleManager::GetMe()->PreInit(cHeapManager::Singleton.RenderHeap());
    KVS::CEventHandler::RegisterMsg(KVS::iMsgPausedPostTick, "iMsgPausedPostTick", nullptr);
    using Calls = std::vector<std::string>;
    struct Case {
        KVS::CEventId* message;
        Morwel::Clocks::Timeline before;
        Calls game;   // the in-game module's calls
        Calls front;  // the front-end module's calls
        s32 renderTime;
        s32 gameTime;
    };
    const Case cases[] = {
        {&KVS::iMsgRunningTick, Morwel::Clocks::eTIMELINE_CONTINUOUS, {"Sim 100 timeline 0"}, {"Sim 200 timeline 1"}, 999, 250},
        {&KVS::iMsgRunningPostTick, Morwel::Clocks::eTIMELINE_CONTINUOUS, {"Load 200 timeline 1"}, {"Load 200 timeline 1"}, 0, 0},
        {&KVS::iMsgRunningPostTick, Morwel::Clocks::eTIMELINE_INGAME, {"Load 100 timeline 0"}, {"Load 100 timeline 0"}, 0, 0},
        {&KVS::iMsgPausedTick, Morwel::Clocks::eTIMELINE_INGAME, {"Load 100 timeline 0"},
         {"Sim 200 timeline 1", "Load 100 timeline 0"}, 0, 0},
        {&KVS::iMsgPausedPostTick, Morwel::Clocks::eTIMELINE_INGAME, {}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        recorder.calls.clear();
        front.calls.clear();
        rfw().mRenderTime = cTime(0);
        rfw().mGameTime = cTime(0);
        m_ActiveTimeline = c.before;
        KVS::CMsg msg{c.message->pEventId, nullptr};
        rfw().mKVS_RenderFrameWorkBridge->HandleEvents(msg);
        EXPECT_EQ(recorder.calls, c.game);
        EXPECT_EQ(front.calls, c.front);
        EXPECT_EQ(rfw().mRenderTime.mTicks, c.renderTime);
        EXPECT_EQ(rfw().mGameTime.mTicks, c.gameTime);
    }
    cModuleManager::GetMe()->UnRegister(&front);
    recorder.calls.clear();
    const u32 frames = rfw().mFramesRun;
    m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
    ASSERT_TRUE(harness->Frame());
    EXPECT_EQ(rfw().mFramesRun, frames + 1);
    EXPECT_EQ(rfw().mRenderTime.mTicks, 999) << "the render clock at the render message";
    EXPECT_EQ(rfw().mGameTime.mTicks, 150) << "the game clock interpolated to the render step";
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"RenderUpdate 1"}));
}

// Game start calls the modules' Init until every one is done, drawing a frame between passes.
TEST_F(FrameDriverTest, GameInitPollsUntilEveryModuleIsDone) {
    RenderFrameworkHarness::Options options;
    options.gameInit = false;
    Start(options);
    recorder.inits = 0;
    recorder.incompleteInits = 2;
    static int polls = 0;
    polls = 0;
    cRenderFrameWork::SetFramePoll([] { ++polls; });
    GAMERENDER->GameInit();
    cRenderFrameWork::SetFramePoll(nullptr);
    EXPECT_EQ(recorder.inits, 3);
    EXPECT_EQ(polls, 2);
    // Model drawing's shared materials: untextured (alpha mode 14) and x-ray (12, no texturing, no depth write).
    const EngineMaterial* untex = EngineMaterialManager::MaterialGetFromId(cModelRender::untex_image);
    const EngineMaterial* xray = EngineMaterialManager::MaterialGetFromId(cModelRender::xray_image);
    ASSERT_NE(untex, nullptr);
    ASSERT_NE(xray, nullptr);
    EXPECT_EQ(untex->rstate.alpha_mode(), 14u);
    EXPECT_EQ(untex->rstate.frame_mask(), alphamode_framemask_default[14]);
    EXPECT_EQ(untex->rstate.texturing_enabled(), 1u);
    EXPECT_EQ(xray->rstate.alpha_mode(), 12u);
    EXPECT_EQ(xray->rstate.texturing_enabled(), 0u);
    EXPECT_EQ(xray->rstate.zwrite_enable(), 0u);
    ASSERT_NE(rfw().mKVS_RenderFrameWorkBridge, nullptr);
    GAMERENDER->GameDeInit();
    EXPECT_EQ(rfw().mKVS_RenderFrameWorkBridge, nullptr);
    EXPECT_EQ(CameraMan::mCameras[0].mActiveFlag, 0) << "the director's camera slot is freed";
    EXPECT_EQ(cModelRender::untex_image, EngineMaterialManager::INVALID_MATERIAL_HANDLE);
    EXPECT_EQ(cModelRender::xray_image, EngineMaterialManager::INVALID_MATERIAL_HANDLE);
}

// Per frame: the shadow frame begins, RenderUpdate reaches the modules once with all views, then each
// view's Render runs with its region active, its culling data set and the animated-material time at
// the view's time; viewport 0 is drawn at the game render time, others at the render clock; the lights'
// changed flag is cleared.
TEST_F(FrameDriverTest, OneFrameRendersEveryView) {
    RenderFrameworkHarness::Camera(0, RenderFrameworkHarness::Record(cVector(0.0f, 0.0f, -10.0f)), cTime(300));
    RenderFrameworkHarness::Camera(1, RenderFrameworkHarness::Record(cVector(5.0f, 0.0f, -10.0f), 60.0f, 1), cTime(300));
    cRenderViewPort* second = rfw().ViewPortCreate();
    ASSERT_EQ(second, &rfw().mViewPorts[1]);
    second->mFlags |= cRenderViewPort::kOwnRegion;
    second->mpRegionName = "second";
    second->mRegionX = 320;
    second->mRegionWidth = 320;
    second->mRegionHeight = 224;
    second->mRegionAspect = 320.0f / 224.0f;
    second->mWorldIndex = 1;
    second->mViewID = 7;
    second->mViewType = RENDERVIEW_PRESENTATIONFULL;
    cLights::Singleton.SetChanged(true);
    const u32 shadowFrames = ShadowRender::mSingleton.frames_begun;
    RenderFrameworkHarness::SetTimes(cTime(300), cTime(280), cTime(777));
    ASSERT_TRUE(harness->Frame());

    EXPECT_EQ(ShadowRender::mSingleton.frames_begun, shadowFrames + 1);
    EXPECT_FALSE(cLights::Singleton.has_changed);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"RenderUpdate 2"}));
    ASSERT_EQ(recorder.views.size(), 2u);
    const s32 full = RenderRegionManager::GetRegionHandle("fullscreen");
    const s32 own = RenderRegionManager::GetRegionHandle("second");
    ASSERT_GE(own, 0);
    EXPECT_EQ(recorder.views[0].activeRegion, full);
    EXPECT_EQ(recorder.views[0].region, full);
    EXPECT_EQ(recorder.views[0].viewTime, 280);
    EXPECT_EQ(recorder.views[0].groperTime, 280);
    EXPECT_EQ(recorder.views[0].frameTime, 280);
    EXPECT_EQ(recorder.views[0].type, RENDERVIEW_FULL);
    EXPECT_EQ(recorder.views[1].activeRegion, own);
    EXPECT_EQ(recorder.views[1].viewTime, 777);
    EXPECT_EQ(recorder.views[1].groperTime, 777);
    EXPECT_EQ(recorder.views[1].type, RENDERVIEW_PRESENTATIONFULL);
    EXPECT_EQ(recorder.views[1].worldIndex, 1u);
    EXPECT_EQ(View(1).mViewID, 7);
    EXPECT_FLOAT_EQ(recorder.views[1].cam.mPos.x, 5.0f);
    EXPECT_FLOAT_EQ(recorder.views[1].cam.mAspect, 320.0f / 224.0f) << "an own region's aspect";
    EXPECT_EQ(RenderRegionManager::RenderRegionList[own].x, 320);
    EXPECT_EQ(Scene::shaderTime, 280 * 0.00033333333f);
    // The culling matrices the regions were given are the views'.
    EXPECT_EQ(std::memcmp(&RenderRegionManager::ScreenCull[own], &View(1).mCullMat, sizeof(cMatrix)), 0);
    EXPECT_EQ(rfw().mViewsBuilt, 2u);

    // Skipped and disabled viewports give no view and no view count.
    second->mFlags |= cRenderViewPort::kSkip;
    recorder.views.clear();
    recorder.calls.clear();
    ASSERT_TRUE(harness->Frame());
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"RenderUpdate 1"}));
    EXPECT_EQ(recorder.views.size(), 1u);
    rfw().ViewPortDestroy(second);
    EXPECT_EQ(second->mFlags, 0u);
    rfw().ViewPortDestroy(nullptr);
}

// A view against the rules of its camera: the field of view as a horizontal angle, the zoom, the LOD
// scale, the clip planes and their limits, the blur factor.
TEST_F(FrameDriverTest, ViewsFollowTheirCameraRecord) {
    const u16 slot = RenderFrameworkHarness::Camera(0, RenderFrameworkHarness::Record(cVector(1.0f, 2.0f, 3.0f)), cTime(300));
    ASSERT_TRUE(harness->Frame());
    const s32 full = RenderRegionManager::GetRegionHandle("fullscreen");
    const cCamera& cam = View(0).mCam;
    EXPECT_FLOAT_EQ(cam.mHfov, std::atan(1.0f));
    EXPECT_NEAR(cam.mVfov, std::atan(0.75f), 1e-6f);
    EXPECT_NEAR(cam.mLodScale2, 2.56f, 1e-5f);
    EXPECT_FLOAT_EQ(cam.mLodScale, 1.2f);
    EXPECT_EQ(cam.mNear, 0.25f);
    EXPECT_EQ(cam.mFar, 16383.0f);
    EXPECT_EQ(cam.mBlurFactor, 0.0f);
    EXPECT_EQ(RenderRegionManager::RenderRegionList[full].zoom, 1.0f);
    EXPECT_EQ(RenderRegionManager::RenderRegionList[full].RenderCopyTarget_rgba, 0x80808080u);
    const cVector eye = View(0).mRenderMat.Apply(cVector(1.0f, 2.0f, 3.0f));
    EXPECT_NEAR(eye.z, 0.0f, 1e-5f);
    cMatrix viewProj;
    viewProj.Mul(View(0).mRenderMat, View(0).mProjMat);
    EXPECT_EQ(std::memcmp(&viewProj, &View(0).mViewProjMat, sizeof(cMatrix)), 0);

    struct Case {
        float fov, nearPlane, farPlane, focus;
        float zoom, expectNear, expectFar, blur;
    };
    // Each row starts from the camera the previous row left (near and far are kept when refused).
    const Case cases[] = {
        {60.0f, 0.5f, 200000.0f, 5.0f, 1.7320508f, 0.5f, 100000.0f, 1.0f},  // far clamped
        {90.0f, 100000.0f, 500.0f, 0.0f, 1.0f, 0.5f, 500.0f, 0.0f},           // near at or past far: kept
        {120.0f, 2.0f, 1.0f, 0.0f, 1.0f, 2.0f, 500.0f, 0.0f},                 // far below near: kept; wide: zoom 1
        {90.0f, -1.0f, 600.0f, 0.0f, 1.0f, 2.0f, 600.0f, 0.0f},               // negative near: kept
    };
    s32 time = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fov);
        time += 100;
        sCameraUpdate record = RenderFrameworkHarness::Record(cVector(0.0f, 0.0f, 0.0f), c.fov);
        record.Near = c.nearPlane;
        record.Far = c.farPlane;
        record.FocusDistance = c.focus;
        CameraMan::CameraUpdate(slot, &record, cTime(time), true);
        RenderFrameworkHarness::SetTimes(cTime(time), cTime(time), cTime(time));
        ASSERT_TRUE(harness->Frame());
        EXPECT_NEAR(RenderRegionManager::RenderRegionList[full].zoom, c.zoom, 1e-5f);
        EXPECT_EQ(View(0).mCam.mNear, c.expectNear);
        EXPECT_EQ(View(0).mCam.mFar, c.expectFar);
        EXPECT_EQ(View(0).mCam.mBlurFactor, c.blur);
    }
}

// The colour scale reaches the full view's region as its copy colour: 128 per 1.0, clamped, red low.
TEST_F(FrameDriverTest, ColourScaleBecomesTheRegionsCopyColour) {
    rfw().SetColourScale(cVector(0.5f, 1.0f, 2.0f, 1.0f));
    ASSERT_TRUE(harness->Frame());
    const s32 full = RenderRegionManager::GetRegionHandle("fullscreen");
    EXPECT_EQ(RenderRegionManager::RenderRegionList[full].RenderCopyTarget_rgba, 0x80FF8040u);
    EXPECT_EQ(cRenderFrameWork::PackColourScale(cVector(-1.0f, 0.0f, 1.99f, 3.0f)), 0xFFFE0000u);
}

// A region drawn in four tiles gets a cull matrix per tile: each maps the middle of its quarter of the
// view onto the middle of the clip range.
TEST_F(FrameDriverTest, TiledRegionsGetTileCullMatrices) {
    RenderFrameworkHarness::Camera(0, RenderFrameworkHarness::Record(cVector(0.0f, 0.0f, 0.0f)), cTime(300));
    ASSERT_TRUE(harness->Frame([] {
        const s32 tiled = RenderRegionManager::Create("tiled", 0, 0, 640, 448, 0x800 | 0x36, 0, 7, 0x30, 800, 450);
        RenderRegionManager::SetActiveRenderRegion(tiled);
    }));
    const sRenderView& view = View(0);
    // At distance 10 the 4:3 view spans camera x (which is -world x) from -10 to 10 and y from -7.5 to
    // 7.5; column 0 is camera x below 0, row 0 camera y above 0: the top of the picture, where the frame
    // draws its first tile.
    const struct {
        float wx, wy;
        s32 tile;
    } samples[] = {{5.0f, 3.75f, 0}, {-5.0f, 3.75f, 1}, {5.0f, -3.75f, 2}, {-5.0f, -3.75f, 3}};
    for (const auto& s : samples) {
        const cMatrix& m = view.mCullTileMatrices[s.tile];
        const cVector p(s.wx, s.wy, 10.0f, 1.0f);
        const float cx = p.x * m.xa.x + p.y * m.ya.x + p.z * m.za.x + m.wa.x;
        const float cy = p.x * m.xa.y + p.y * m.ya.y + p.z * m.za.y + m.wa.y;
        const float cw = p.x * m.xa.w + p.y * m.ya.w + p.z * m.za.w + m.wa.w;
        SCOPED_TRACE(s.tile);
        EXPECT_NEAR(cx / cw, 0.0f, 1e-5f);
        EXPECT_NEAR(cy / cw, 0.0f, 1e-5f);
    }
}

// At most eight views, however many viewports are enabled.
TEST_F(FrameDriverTest, ViewsStopAtEight) {
    for (u32 i = 1; i < 12; ++i) {
        ASSERT_NE(rfw().ViewPortCreate(), nullptr);
    }
    ASSERT_TRUE(harness->Frame());
    EXPECT_EQ(rfw().mRenderScene.mViewCount, 8u);
    EXPECT_EQ(recorder.views.size(), 8u);
    for (u32 i = 12; i < 16; ++i) {
        ASSERT_NE(rfw().ViewPortCreate(), nullptr);
    }
    EXPECT_EQ(rfw().ViewPortCreate(), nullptr) << "sixteen viewports";
}

// A viewport whose selection gives no record shows the default camera, perspective, whatever an earlier
// view left in the record.
TEST_F(FrameDriverTest, ViewportsWithoutACameraGetTheDefaultCamera) {
    const u16 slot = RenderFrameworkHarness::Camera(0, RenderFrameworkHarness::Record(cVector(9.0f, 9.0f, 9.0f), 30.0f), cTime(300));
    ASSERT_TRUE(harness->Frame());
    EXPECT_EQ(View(0).mCam.mPos.x, 9.0f);
    const struct {
        const char* what;
        void (*setUp)(cRenderViewPort&, u16);
    } cases[] = {
        {"selection 16", [](cRenderViewPort& v, u16) { v.mWorldIndex = 16; }},
        {"selection never made", [](cRenderViewPort& v, u16) { v.mWorldIndex = 3; }},
        {"slot destroyed", [](cRenderViewPort& v, u16 s) {
             v.mWorldIndex = 0;
             CameraMan::CameraDestroy(s);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.setUp(MainViewPort(), slot);
        ASSERT_TRUE(harness->Frame());
        const cCamera& cam = View(0).mCam;
        EXPECT_EQ(cam.mPos.x, 0.0f);
        EXPECT_FLOAT_EQ(cam.mHfov, cCamera::default_hfov);
        EXPECT_EQ(cam.mDir.z, 1.0f);
        EXPECT_EQ(RenderRegionManager::ProjectionMatrixType[View(0).mRegionHandle], PERSPECTIVE);
    }
}

// With no view the region that was active before the pass stays active; the modules' RenderUpdate runs
// once and no Render.
TEST_F(FrameDriverTest, NoViewLeavesTheActiveRegion) {
    // A first frame whose only view has a region of its own, gone in the next frame.
    MainViewPort().mFlags |= cRenderViewPort::kOwnRegion;
    MainViewPort().mpRegionName = "own";
    MainViewPort().mRegionAspect = 2.0f;
    ASSERT_TRUE(harness->Frame());
    ASSERT_EQ(View(0).mRegionHandle, RenderRegionManager::GetRegionHandle("own"));
    ASSERT_NE(View(0).mRegionHandle, 0);
    rfw().ViewPortDestroy(&MainViewPort());
    recorder.calls.clear();
    recorder.views.clear();
    ASSERT_TRUE(Scene::Begin());
    const s32 full = Testing::FrameHarness::FullScreenRegion(0x36);
    GAMERENDER->Update();
    EXPECT_EQ(RenderRegionManager::active_RenderRegion, full);
    Scene::End(false);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"RenderUpdate 0"}));
    EXPECT_TRUE(recorder.views.empty());
}

// A frame while loading skips the views but still begins the shadow frame and clears the lights' flag.
TEST_F(FrameDriverTest, LoadingSkipsTheViewPass) {
    rfw().mbLoading = true;
    cLights::Singleton.SetChanged(true);
    ASSERT_TRUE(harness->Frame());
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_FALSE(cLights::Singleton.has_changed);
    rfw().mbLoading = false;
}

// The start screen counts one dot a second of clock time in the full view of world 0, from the count
// Next() reached; other views leave it alone.
TEST_F(FrameDriverTest, StartScreenCountsDotsInTime) {
    Testing::ManualClock clock(0);
    gStartScreen = cStartScreen{};
    gStartScreen.Next();
    gStartScreen.Next();
    EXPECT_EQ(gStartScreen.mDotCount, 2u);
    Morwel::Clocks::Time::GetTime();  // the system clock counts from its first reading
    clock.AdvanceMilliseconds(5000);
    sRenderView view;
    view.mViewType = RENDERVIEW_PRESENTATIONFULL;
    gStartScreenModule.Render(view, cTime(0));
    view.mViewType = RENDERVIEW_FULL;
    view.mWorldIndex = 1;
    gStartScreenModule.Render(view, cTime(0));
    EXPECT_EQ(gStartScreen.mDotCount, 2u);
    EXPECT_EQ(gStartScreen.mTimeFirst.mTicks, 0);
    view.mWorldIndex = 0;
    gStartScreenModule.Render(view, cTime(0));
    EXPECT_EQ(gStartScreen.mDotFirst, 2u);
    clock.AdvanceMilliseconds(2500);
    gStartScreenModule.Render(view, cTime(0));
    EXPECT_EQ(gStartScreen.mDotCount, 4u);
    clock.AdvanceMilliseconds(600);
    ASSERT_TRUE(harness->Frame());
    EXPECT_EQ(gStartScreen.mDotCount, 5u) << "through the frame's main view";
    gStartScreen = cStartScreen{};
}

// After static initialisation: the sixteen renderer modules, called in their fixed order; GAMERENDER is
// the frame driver and a second GetMe builds nothing again.
TEST(RenderFrameWorkSetUp, SixteenModulesInCallOrder) {
    cModuleManager* manager = cModuleManager::GetMe();
    manager->ResetForTests();
    for (iModule* module : RenderFrameWorkModules()) {
        manager->Register(module);
    }
    manager->SortModuleList();
    std::vector<std::string> order;
    for (const iModule* m = manager->mpModules; m != nullptr; m = m->mpNextModule) {
        order.emplace_back(m->GetpModuleName());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"VisibilityModule", "BloomRender", "DofRender", "FadeRender", "FogMapRender",
                                               "GroperModule", "Lights", "BrisaModule", "ModelAssetManager",
                                               "ModelInstanceManager", "ModelPropManager", "ModelSkinManager",
                                               "MotionBlurRenderCG", "VodezModule", "ShadowRender", "StartScreenModule"}));
    EXPECT_EQ(RenderFrameWorkModules()[0]->GetpModuleName(), std::string("BloomRender"));
    EXPECT_EQ(RenderFrameWorkModules()[15]->GetPriority(), -10);
    manager->ResetForTests();

    EXPECT_EQ(GAMERENDER, cRenderFrameWork::GetMe());
    cRenderFrameWork* first = cRenderFrameWork::GetMe();
    first->mViewPorts[5].mViewID = 1234;
    EXPECT_EQ(cRenderFrameWork::GetMe(), first);
    EXPECT_EQ(cRenderFrameWork::GetMe()->mViewPorts[5].mViewID, 1234u) << "the viewports are not rebuilt";
    first->mViewPorts[5].Reset();
}

}  // namespace
