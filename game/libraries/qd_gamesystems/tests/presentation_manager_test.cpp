// The presentation layer's frame: the presentation camera (its smoothers, nesting activations and its
// screen-space camera), the presentation manager's start and remembered cameras, the profile manager,
// the debug colours, the developer camera's single stepping and the game camera registry.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <typeinfo>

#include "BrisaSmallAlloc.h"
#include "Types/RenderFrameWorkTypes.h"
#include "Vodez/VodezModule.h"
#include "cCamera.h"
#include "cRenderFrameWork.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrids/presentation/HybridGameCamera.h"
#include "input/InputManager.h"
#include "presentation/EventHandler.h"
#include "presentation/PresentationManager.h"
#include "presentation/StringManager.h"
#include "presentation/Tasks/TaskHandler.h"
#include "presentation/Tasks/Task_ScreenPointer.h"
#include "presentation/camera_system/CameraManager.h"
#include "presentation/game_camera_manager/GameCameraManager.h"
#include "testing/budget_allocator.h"

namespace {

constexpr float kEps = 1e-4f;

// A camera manager with a current shot and the presentation manager, on a live render data channel
// with the game clock at 1 s on the continuous timeline (the presentation timeline).
class PresentationTest : public ::testing::Test {
protected:
    void SetUp() override {
        cRenderFrameWork::GetMe()->ResetForTests();
        ASSERT_TRUE(BrisaSmallAlloc::Init(&mHeap, 0x10000, 0x1000));
        ASSERT_EQ(gVodezModule.PreInit(&mHeap), 0);
        CameraMan::Reset();
        cRenderFrameWork::GetMe()->SetRenderAspect(16.0f / 9.0f);
        Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_CONTINUOUS;
        Morwel::Clocks::m_GameClock[1] = cTime::FromMilliseconds(1000);
        StringManager::Manager::m_Singleton.Init();
        mTasks.Init();
        mCameras = std::make_unique<CameraManager>();
        mCameras->Initialise();
        mShot.Init("Game", true);
        mShot.m_State.m_Position = cVector(1.0f, 2.0f, 3.0f, 1.0f);
        mShot.m_State.m_TargetPosition = cVector(1.0f, 2.0f, 13.0f, 1.0f);
        mShot.m_State.m_Fov = 50.0f;
        mCameras->m_pDirector->ActivateShot("Game", 0.0f, 0);
        mCameras->Process(false);
        mManager = std::make_unique<Presentation::Manager>();
        mManager->Init();
    }
    void TearDown() override {
        mManager->DeInit();
        mManager.reset();
        mShot.DeInit();
        mCameras.reset();
        EXPECT_EQ(CameraMan::ActiveCount(), 0u);
        StringManager::Manager::m_Singleton.DeInit();
        EXPECT_EQ(gVodezModule.PostDeInit(), 0);
        BrisaSmallAlloc::DeInit();
        cRenderFrameWork::GetMe()->ResetForTests();
        Morwel::Clocks::m_GameClock[1] = cTime(0);
        Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
    }
    void Step(s32 ms = 40) {
        Morwel::Clocks::m_GameClock[1] += cTime::FromMilliseconds(ms);
        mManager->SimUpdate(Morwel::Clocks::m_GameClock[1]);
    }
    Presentation::Camera& Cam() { return mManager->m_Camera; }

    Testing::BudgetAllocator mHeap;
    Presentation::TaskHandler mTasks;
    std::unique_ptr<CameraManager> mCameras;
    CameraShotBase mShot;
    std::unique_ptr<Presentation::Manager> mManager;
};

// Init publishes the autosave-mode text, queues exactly one screen-pointer task (the notifier command
// makes nothing) and sets the module on the continuous timeline.
TEST_F(PresentationTest, InitQueuesTheScreenPointerAndPublishesTheAutosaveText) {
    EXPECT_EQ(mManager->mTimeline, Morwel::Clocks::eTIMELINE_CONTINUOUS);
    EXPECT_TRUE(mManager->m_FirstUpdate);
    ASSERT_EQ(mTasks.TaskCount(), 1u);
    EXPECT_EQ(typeid(*mTasks.Head()->m_pState), typeid(Presentation::Task_ScreenPointer));
    const char16_t* text = StringManager::Manager::m_Singleton.GetDynamicString("DYNAMIC_AUTOSAVE_MODE");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"GUI_ON");
    // A second Init (a later initialisation pass) makes no second pointer task, slot or viewport.
    mManager->Init();
    EXPECT_EQ(mTasks.TaskCount(), 1u);
    EXPECT_EQ(CameraMan::ActiveCount(), 3u) << "two bridge slots and one screen-space slot";
}

// The screen-space camera: a picture 720 high at a vertical 60 degrees, seen from (0, 0, -623.54) along
// +z, its field of view widened by the render aspect, in render world 1 through viewport 1, whose
// viewport is "PresentationFullScreen" with the copy-region flag.
TEST_F(PresentationTest, TheScreenSpaceCameraHasItsSlotAndViewport) {
    const u16 slot = Cam().m_FixedScreenSpaceCamera;
    ASSERT_LT(slot, CameraMan::kSlots);
    ASSERT_NE(CameraMan::mSelections[1].mpCamNew, nullptr);
    EXPECT_EQ(CameraMan::mSelections[1].mpCamNew - CameraMan::mCameras, slot);
    sCameraUpdate r{};
    ASSERT_TRUE(CameraMan::CameraBuild(&r, 1, Morwel::Clocks::m_GameClock[1]));
    EXPECT_NEAR(r.Pos.z, -623.5383f, 1e-2f);
    EXPECT_EQ(r.Dir.z, 1.0f);
    EXPECT_EQ(r.Up.y, 1.0f);
    const double fov = 2.0 * std::atan(std::tan(30.0 * 3.14159265358979 / 180.0) * 16.0 / 9.0) * 180.0 / 3.14159265358979;
    EXPECT_NEAR(r.FovV, fov, 1e-3);
    EXPECT_EQ(r.Near, 256.0f);
    EXPECT_EQ(r.Far, 32768.0f);
    EXPECT_EQ(r.Index, 1u);
    EXPECT_EQ(r.ProjectionType, PERSPECTIVE);
    const cRenderViewPort* viewport = Cam().m_FixedScreenSpaceViewPort;
    ASSERT_NE(viewport, nullptr);
    EXPECT_STREQ(viewport->mpRegionName, "PresentationFullScreen");
    EXPECT_EQ(viewport->mViewType, RENDERVIEW_PRESENTATIONFULL);
    EXPECT_EQ(viewport->mWorldIndex, 1u);
    EXPECT_EQ(viewport->mFlags, cRenderViewPort::kEnabled | cRenderViewPort::kCopyRegion);
    mManager->DeInit();
    EXPECT_EQ(CameraMan::ActiveCount(), 2u);
    EXPECT_EQ(viewport->mFlags, 0u) << "released";
    Cam().Init();
}

// Not activated, the camera takes the director's current camera every step, snapped (its field of view
// stays at its own target); activated, its smoothers glide towards the targets set on it.
TEST_F(PresentationTest, SmoothersSnapWhileInactiveAndTickWhenActive) {
    Step();
    EXPECT_NEAR(Cam().m_transform.wa.x, 1.0f, kEps);
    EXPECT_NEAR(Cam().m_transform.wa.z, 3.0f, kEps);
    EXPECT_NEAR(Cam().m_transform.za.z, 1.0f, kEps);
    EXPECT_EQ(Cam().m_FOV, 80.0f);
    EXPECT_NEAR(Cam().m_State.m_TargetPosition.z, 3.1f, kEps) << "0.1 along the view";
    EXPECT_TRUE(Cam().m_State.m_UseViewMatrix);
    mShot.m_State.m_Position = cVector(-5.0f, 0.0f, 0.0f, 1.0f);
    mShot.m_State.m_TargetPosition = cVector(-5.0f, 0.0f, 10.0f, 1.0f);
    mCameras->Process(false);
    Step();
    EXPECT_NEAR(Cam().m_transform.wa.x, -5.0f, kEps) << "snapped to the new camera at once";

    Cam().Activate(false);
    EXPECT_EQ(mCameras->m_pDirector->GetCurrentShot(), &Cam());
    cMatrix goal = Cam().m_transform;
    goal.wa = cVector(20.0f, 0.0f, 0.0f, 1.0f);
    Cam().SetTransform(goal, false);
    Cam().SetFOV(40.0f, false);
    Step();
    const float x = Cam().m_transform.wa.x;
    EXPECT_GT(x, -5.0f);
    EXPECT_LT(x, 20.0f) << "on its way, not there";
    EXPECT_LT(Cam().m_FOV, 80.0f);
    EXPECT_GT(Cam().m_FOV, 40.0f);
    Cam().SetFOV(30.0f, true);
    EXPECT_EQ(Cam().m_FOV, 30.0f) << "snap";
    Step();
    EXPECT_EQ(Cam().m_State.m_Fov, 30.0f);
    EXPECT_GT(Cam().m_transform.wa.x, x);
    Cam().Deactivate(false);
}

// Activations nest: twice on and once off leaves the shot on; the second off switches it off and takes
// it out of the table. Following the game camera switches it off while activated, and back on.
TEST_F(PresentationTest, ActivationsNest) {
    CameraDirector& director = *mCameras->m_pDirector;
    Cam().Activate(false);
    Cam().Activate(false);
    EXPECT_EQ(Cam().m_activateCounts, 2u);
    Cam().Deactivate(false);
    EXPECT_EQ(director.GetCurrentShot(), &Cam());
    EXPECT_TRUE(Cam().m_IsOn);
    Cam().SetFollowGameCamera(true);
    EXPECT_EQ(director.GetCurrentShot(), &mShot) << "the game camera again";
    Cam().SetFollowGameCamera(false);
    EXPECT_EQ(director.GetCurrentShot(), &Cam());
    Cam().Deactivate(false);
    EXPECT_EQ(director.GetCurrentShot(), &mShot);
    EXPECT_FALSE(Cam().m_IsOn);
    EXPECT_EQ(mCameras->GetShotByName("GlobalPresentationCamera"), nullptr);
    Cam().Deactivate(false);
    EXPECT_EQ(Cam().m_activateCounts, 0u) << "no wrap below zero";
}

// While views render the manager remembers the last camera of the world view and of the screen-space
// view; a view of another world changes neither.
TEST_F(PresentationTest, RemembersTheLastCameraOfEachWorld) {
    sRenderView view;
    view.mWorldIndex = 0;
    view.mCam.mNear = 7.0f;
    mManager->Render(view, cTime(0));
    view.mWorldIndex = 1;
    view.mCam.mNear = 9.0f;
    mManager->Render(view, cTime(0));
    view.mWorldIndex = 5;
    view.mCam.mNear = 11.0f;
    mManager->Render(view, cTime(0));
    EXPECT_EQ(mManager->m_LastWorldCamera.mNear, 7.0f);
    EXPECT_EQ(mManager->m_LastScreenSpaceCamera.mNear, 9.0f);
}

// The profile manager: settings of the active controller only; sign-in changes reach the GUI through
// the installed hook; closing the UI ends only a wait for sign-in.
TEST(PresentationProfileManager, FollowsTheActiveController) {
    Presentation::ProfileManager profiles;
    profiles.Init();
    EXPECT_EQ(profiles.mTimeline, Morwel::Clocks::eTIMELINE_CONTINUOUS);
    EXPECT_TRUE(profiles.mPresenceUpdateTimer.TimedOut()) << "timed out at once";
    const u8 before = InputManager::GetActiveControllerIndex();
    InputManager::SetActiveControllerIndex(2);
    Presentation::ProfileManager::ProfileSettings settings{true, 7};
    profiles.ProfileSettingsChanged(1, settings);
    EXPECT_FALSE(profiles.mSettings.mbGamerYAxisInversion) << "another controller";
    EXPECT_EQ(profiles.mSettings.miRumble, 0u);
    profiles.ProfileSettingsChanged(0x102, settings);
    EXPECT_TRUE(profiles.mSettings.mbGamerYAxisInversion) << "the low 8 bits name the active controller";
    EXPECT_EQ(profiles.mSettings.miRumble, 7u);
    InputManager::SetActiveControllerIndex(before);

    static u32 sController = 99;
    static int sSignedIn = -1;
    profiles.SigninStateChanged(1, Morwel::System::SystemUserProfile::E_USERSIGNINSTATE_SIGNEDIN);  // no hook
    Presentation::ProfileManager::ms_pSetGUIUserSignInState = [](u32 controller, bool signedIn) {
        sController = controller;
        sSignedIn = signedIn ? 1 : 0;
    };
    profiles.SigninStateChanged(3, Morwel::System::SystemUserProfile::E_USERSIGNINSTATE_SIGNEDIN);
    EXPECT_EQ(sController, 3u);
    EXPECT_EQ(sSignedIn, 1);
    profiles.SigninStateChanged(2, Morwel::System::SystemUserProfile::E_USERSIGNINSTATE_NOTSIGNEDIN);
    EXPECT_EQ(sSignedIn, 0);
    Presentation::ProfileManager::ms_pSetGUIUserSignInState = nullptr;

    profiles.UIClosed();
    EXPECT_EQ(profiles.meState, Presentation::ProfileManager::E_STATE_DEFAULT);
    profiles.meState = Presentation::ProfileManager::E_STATE_WAITINGFORSIGNIN;
    profiles.UIClosed();
    EXPECT_EQ(profiles.meState, Presentation::ProfileManager::E_STATE_DEFAULT);
}

// Debug colours by node state: grey inactive, red active, green focussed, blue selected, transitions at
// half brightness, and white for a value that is no state.
TEST(PresentationDebug, MapStateToColour) {
    const struct {
        u32 state;
        u32 colour;
    } cases[] = {
        {0, 0x80808080}, {1, 0x80400000}, {2, 0x80400000}, {3, 0x80800000}, {4, 0x80004000}, {5, 0x80004000},
        {6, 0x80008000}, {7, 0x80000040}, {8, 0x80000040}, {9, 0x80000080}, {10, 0xFFFFFFFF}, {0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Presentation::Debug::MapStateToColour(c.state), c.colour) << "state " << c.state;
    }
    ASSERT_NE(Presentation::Debug::GetInstance(), nullptr) << "built at start";
    EXPECT_EQ(Presentation::Debug::GetInstance()->m_HierarchyDisplayDepth, 1);
}

// Single stepping with a maximum of 3 lets every third ask through; with both counters 0 never.
TEST(DebugCam, SingleStepping) {
    DebugCam camera;
    camera.Initialise();
    EXPECT_FALSE(camera.CheckAndUpdateSingleStep());
    EXPECT_FALSE(camera.m_Active);
    EXPECT_FALSE(camera.m_Enabled);
    camera.m_SingleStepMax = 3;
    camera.m_SingleStepCount = 3;
    std::string answers;
    for (int i = 0; i < 6; ++i) {
        answers += camera.CheckAndUpdateSingleStep() ? 'T' : 'F';
    }
    EXPECT_EQ(answers, "FFTFFT");
    cVector position(1.0f, 2.0f, 3.0f, 1.0f);
    cMatrix matrix = camera.m_Matrix;
    float fov = 33.0f, distance = 4.0f, range = 5.0f;
    camera.Process(position, matrix, fov, distance, range);
    EXPECT_EQ(position.y, 2.0f);
    EXPECT_EQ(fov, 33.0f);
    EXPECT_EQ(distance, 4.0f);
    EXPECT_EQ(range, 5.0f);
}

// The game camera registry: the last registered camera takes the cut requests; triggers and drag resets
// go to the head of their lists, leave them from anywhere, are never linked twice, and Initialise
// empties both lists.
TEST(GameCameraRegistry, ListsAndCuts) {
    GameCameraManager registry;
    registry.Initialise();
    registry.RequestInstantCut();  // nothing registered: nothing happens
    cHybridGameCamera first;
    cHybridGameCamera second;
    registry.RegisterGameCamera(&first);
    registry.RegisterGameCamera(&second);
    registry.RequestInstantCut();
    EXPECT_EQ(second.m_GameCameraCut, 2);
    EXPECT_EQ(first.m_GameCameraCut, 0);
    registry.UnregisterGameCamera(&first);
    EXPECT_EQ(registry.GetGameCamera(), nullptr) << "drops whichever camera is stored";

    cHybridGameCameraTrigger a, b, c, stranger;
    registry.RegisterGameCameraTrigger(&a);
    registry.RegisterGameCameraTrigger(&b);
    registry.RegisterGameCameraTrigger(&c);
    registry.RegisterGameCameraTrigger(&b);  // already linked
    registry.RegisterGameCameraTrigger(nullptr);
    EXPECT_EQ(registry.m_GameCameraTriggerList, &c);
    EXPECT_EQ(c.m_pNext, &b);
    EXPECT_EQ(b.m_pNext, &a);
    EXPECT_EQ(a.m_pPrev, &b);
    registry.UnregisterGameCameraTrigger(&b);
    EXPECT_EQ(c.m_pNext, &a);
    EXPECT_EQ(a.m_pPrev, &c);
    EXPECT_EQ(b.m_pNext, nullptr);
    registry.UnregisterGameCameraTrigger(&c);
    EXPECT_EQ(registry.m_GameCameraTriggerList, &a);
    EXPECT_EQ(a.m_pPrev, nullptr);
    // An entity outside the list with stale links to a member: only its own links are reset.
    stranger.m_pNext = &a;
    stranger.m_pPrev = &a;
    registry.UnregisterGameCameraTrigger(&stranger);
    EXPECT_EQ(registry.m_GameCameraTriggerList, &a) << "the head is untouched";
    EXPECT_EQ(a.m_pNext, nullptr);
    EXPECT_EQ(a.m_pPrev, nullptr);
    EXPECT_EQ(stranger.m_pNext, nullptr);
    EXPECT_EQ(stranger.m_pPrev, nullptr);

    cHybridCameraDragReset x, y;
    registry.RegisterCameraDragReset(&x);
    registry.RegisterCameraDragReset(&y);
    registry.m_DisableNextOtherCamInterpolate = true;
    registry.Initialise();
    EXPECT_EQ(registry.m_GameCameraTriggerList, nullptr);
    EXPECT_EQ(registry.m_CameraDragResetList, nullptr);
    EXPECT_EQ(y.m_pNext, nullptr);
    EXPECT_EQ(x.m_pPrev, nullptr);
    EXPECT_EQ(a.m_pNext, nullptr);
    EXPECT_FALSE(registry.m_DisableNextOtherCamInterpolate);
}

}  // namespace
