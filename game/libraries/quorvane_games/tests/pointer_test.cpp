// The pointer cursors: clamping and the border flag, the screen-rectangle mapping, the widget's HIDE and
// FADEOUT, the saved states, the pointer camera's switching, and the cursor ray through the cursor's
// point on the screen.
#include <gtest/gtest.h>

#include <cmath>

#include "Frontend/quorvane_screen_implementation/CommonHud/cFeWiiPointer.h"
#include "Revolution/PlatformPadManager.h"
#include "Wii/Pointer.h"
#include "cCamera.h"
#include "presentation/frontend2D/WiiHomeMenuController.h"

namespace {

class PointerTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlatformPadManager::ResetForTests();
        // The pad layer's update leaves the test's pointer records alone.
        PlatformPadManager::m_EnablePadReads = false;
        FE::gWiiHomeMenuController = FE::WiiHomeMenuController();
        pointer.Init();
        // Init leaves the flows' own settings alone; the tests start without them.
        pointer.RestoreOverridePositionState(0);
        for (u32 c = 0; c < 4; ++c) {
            pointer.mData[c].fengPointer = &widgets[c];
            pointer.mData[c].overridePosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
            pointer.mData[c].cursorDistance = 0.0f;
        }
    }
    void TearDown() override {
        pointer.Init();
        PlatformPadManager::ResetForTests();
        FE::gWiiHomeMenuController = FE::WiiHomeMenuController();
    }
    // The remote sees `emitters` emitters and points at (x, y) in the 800 x 450 space.
    static void Aim(s32 c, f32 x, f32 y, s32 emitters = 2, f32 distance = 1.5f) {
        PointerInfo& info = PlatformPadManager::m_PointerInfo[c];
        info.m_NumberOfEmitters = emitters;
        info.m_CursorPositionX = x;
        info.m_CursorPositionY = y;
        info.m_CursorRotation = 0.25f;
        info.m_CursorDistance = distance;
    }
    Wii::Pointer& pointer = Wii::gPointer;
    cFeWiiPointer widgets[4];
};

TEST_F(PointerTest, PositionsAreClampedInsideTheBorderAndRememberedWhenTheRemoteSeesNothing) {
    pointer.SetActivePointer(1);
    Aim(1, 810.0f, 200.0f);
    pointer.RenderUpdate();
    EXPECT_TRUE(pointer.mData[1].onBorder);
    EXPECT_FLOAT_EQ(pointer.mData[1].cursorPositionX, 795.0f);
    EXPECT_FLOAT_EQ(pointer.mData[1].cursorPositionY, 200.0f);
    EXPECT_FLOAT_EQ(pointer.mData[1].lastCursorRotation, 0.25f);
    EXPECT_FLOAT_EQ(pointer.mData[1].cursorDistance, 1.5f);
    EXPECT_STREQ(pointer.mLastWidgetMessage[1], "FADEOUT");

    // One emitter: the position, roll and border flag stay; off the border, the cursor gets nothing.
    pointer.mWidgetMessages[1] = 0;
    Aim(1, 100.0f, 100.0f, 1, 9.0f);
    pointer.RenderUpdate();
    EXPECT_FLOAT_EQ(pointer.mData[1].cursorPositionX, 795.0f);
    EXPECT_FLOAT_EQ(pointer.mData[1].cursorDistance, 1.5f);
    EXPECT_EQ(pointer.mWidgetMessages[1], 0u);

    Aim(1, -3.0f, 460.0f);
    pointer.RenderUpdate();
    EXPECT_FLOAT_EQ(pointer.mData[1].cursorPositionX, 5.0f);
    EXPECT_FLOAT_EQ(pointer.mData[1].cursorPositionY, 445.0f);
    Aim(1, 400.0f, 225.0f);
    pointer.RenderUpdate();
    EXPECT_FALSE(pointer.mData[1].onBorder);
    s32 x = 0;
    s32 y = 0;
    pointer.GetCursorPosition(1, &x, &y);
    EXPECT_EQ(x, 400);
    EXPECT_EQ(y, 225);
    // Lost inside the border: HIDE.
    Aim(1, 0.0f, 0.0f, 0);
    pointer.RenderUpdate();
    EXPECT_STREQ(pointer.mLastWidgetMessage[1], "HIDE");
    // An override position shows the cursor there whatever the remote sees.
    pointer.mData[1].bOverridePosition = true;
    pointer.mData[1].overridePosition = cVector(600.0f, 45.0f, 0.0f, 0.0f);
    pointer.RenderUpdate();
    EXPECT_STREQ(pointer.mLastWidgetMessage[1], "FADEOUT");
    EXPECT_FLOAT_EQ(pointer.mWidgetPosition[1].x, 0.5f);
    EXPECT_FLOAT_EQ(pointer.mWidgetPosition[1].y, -0.8f);
    // A hidden or switched-off cursor is not updated.
    pointer.mWidgetMessages[0] = 0;
    Aim(0, 10.0f, 10.0f);
    pointer.RenderUpdate();
    EXPECT_EQ(pointer.mWidgetMessages[0], 0u);
}

TEST_F(PointerTest, TheCursorMapsIntoItsScreenRectangle) {
    pointer.SetActivePointer(2);
    pointer.SetDefaultScreenRect(-1);
    Aim(2, 795.0f, 445.0f);
    pointer.RenderUpdate();
    f32 x = 0.0f;
    f32 y = 0.0f;
    pointer.GetScreenRectCursorPosition(2, x, y);
    EXPECT_NEAR(x, 795.0f / 800.0f * 805.0f, 1e-3f);  // about 799.97
    EXPECT_NEAR(y, 445.0f / 450.0f * 455.0f, 1e-3f);  // about 449.94
    pointer.SetScreenRect(2, 100.0f, 50.0f, 400.0f, 225.0f);
    Aim(2, 400.0f, 225.0f);
    pointer.RenderUpdate();
    pointer.GetScreenRectCursorPosition(2, x, y);
    EXPECT_FLOAT_EQ(x, 300.0f);
    EXPECT_FLOAT_EQ(y, 162.5f);
    EXPECT_FLOAT_EQ(pointer.mWidgetPosition[2].x, 300.0f / 400.0f - 1.0f);
    EXPECT_FLOAT_EQ(pointer.mWidgetPosition[2].y, 162.5f / 225.0f - 1.0f);
    EXPECT_FLOAT_EQ(pointer.mData[2].lastCursorRotation, 0.25f);
}

TEST_F(PointerTest, SavedStatesComeBackAsTheyWere) {
    pointer.mData[0].active = true;
    pointer.mData[2].bOverridePosition = true;
    pointer.RestoreActiveState(0);
    EXPECT_EQ(pointer.SaveActiveState(), 1u);
    pointer.RestoreActiveState(0b1010);
    EXPECT_EQ(pointer.SaveActiveState(), 0b1011u);
    EXPECT_TRUE(pointer.mData[3].brisaEffectActive);
    pointer.RestoreOverridePositionState(0);
    EXPECT_EQ(pointer.SaveOverridePositionState(), 0u);
    pointer.RestoreHiddenState(0b0100);
    EXPECT_TRUE(pointer.mData[2].hidden);
    EXPECT_FALSE(widgets[2].IsVisible());
    EXPECT_EQ(pointer.SaveHiddenState(), 0b0100u);
    pointer.TurnOffAllPointers();
    EXPECT_EQ(pointer.SaveActiveState(), 0u);
    EXPECT_FALSE(pointer.mData[1].brisaEffectActive);

    for (s32 c = 0; c < 4; ++c) {
        pointer.SetScreenRect(c, static_cast<f32>(c), 1.0f, 2.0f, 3.0f);
    }
    pointer.SaveScreenRect(-1);
    pointer.SetScreenRect(1, 9.0f, 9.0f, 9.0f, 9.0f);
    pointer.SetDefaultScreenRect(3);
    pointer.RestoreScreenRect(-1);
    for (s32 c = 0; c < 4; ++c) {
        EXPECT_EQ(pointer.mData[c].screenRect, (Wii::Pointer::ScreenRect{static_cast<f32>(c), 1.0f, 2.0f, 3.0f})) << c;
    }
}

// The running tick switches each remote's pointer camera with its pointer, but leaves it alone while the
// HOME-button menu is in use; the widgets follow whether they may be shown.
TEST_F(PointerTest, TheRunningTickSwitchesThePointerCameras) {
    pointer.SetActivePointer(0);
    pointer.mData[3].active = true;
    pointer.mData[3].hidden = true;
    pointer.SimUpdate();
    EXPECT_TRUE(PlatformPadManager::m_PointerInfo[0].m_IsActive);
    EXPECT_TRUE(PlatformPadManager::m_PointerInfo[3].m_IsActive);
    EXPECT_FALSE(PlatformPadManager::m_PointerInfo[1].m_IsActive);
    EXPECT_TRUE(widgets[0].IsVisible());
    EXPECT_FALSE(widgets[3].IsVisible()) << "hidden";
    pointer.TurnOffAllPointers();
    FE::gWiiHomeMenuController.m_State = FE::WiiHomeMenuController::eState_HomeMenuActive;
    pointer.SimUpdate();
    EXPECT_TRUE(PlatformPadManager::m_PointerInfo[0].m_IsActive) << "the HOME menu keeps the camera as it was";
    EXPECT_FALSE(widgets[0].IsVisible());
    FE::gWiiHomeMenuController.m_State = FE::WiiHomeMenuController::eState_Inactive;
    pointer.SimUpdate();
    EXPECT_FALSE(PlatformPadManager::m_PointerInfo[0].m_IsActive);
    EXPECT_FALSE(pointer.IsPointerOnScreen(0, 2));
    pointer.SetActivePointer(0);
    Aim(0, 1.0f, 1.0f, 2);
    EXPECT_TRUE(pointer.IsPointerOnScreen(0, 2));
    EXPECT_FALSE(pointer.IsPointerOnScreen(0, 3));
}

f32 Dot(const cVector& a, const cVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
f32 Length(const cVector& a) { return std::sqrt(Dot(a, a)); }

// The ray leaves the camera through the cursor's point on the screen: at the screen's corners it runs
// along the frustum's edges (in both of that corner's planes), at its centre along the view direction.
TEST_F(PointerTest, TheCursorRayPassesThroughTheCursorsPointOnTheScreen) {
    cCamera& camera = pointer.m_LastView.mCam;
    camera = cCamera();
    camera.mPos = cVector(3.0f, 1.0f, -2.0f, 1.0f);
    camera.mDir = cVector(0.6f, 0.0f, 0.8f, 0.0f);
    camera.mUp = cVector(0.0f, 1.0f, 0.0f, 0.0f);
    camera.mSide = cVector(0.8f, 0.0f, -0.6f, 0.0f);
    camera.Update();
    const struct {
        f32 x, y;
        const cPlane* across;
        const cPlane* down;
    } corners[] = {{0.0f, 0.0f, &camera.mLeft, &camera.mTop},
                   {800.0f, 0.0f, &camera.mRight, &camera.mTop},
                   {0.0f, 450.0f, &camera.mLeft, &camera.mBottom},
                   {800.0f, 450.0f, &camera.mRight, &camera.mBottom}};
    for (const auto& corner : corners) {
        pointer.mData[0].cursorPositionX = corner.x;
        pointer.mData[0].cursorPositionY = corner.y;
        cVector ray;
        pointer.GetCursorForwardVector(0, ray);
        EXPECT_EQ(ray.w, 0.0f);
        EXPECT_NEAR(Dot(ray, corner.across->normal) / Length(ray), 0.0f, 1e-4f) << corner.x << ", " << corner.y;
        EXPECT_NEAR(Dot(ray, corner.down->normal) / Length(ray), 0.0f, 1e-4f) << corner.x << ", " << corner.y;
        EXPECT_GT(Dot(ray, camera.mDir), 0.0f);
    }
    pointer.mData[0].cursorPositionX = 400.0f;
    pointer.mData[0].cursorPositionY = 225.0f;
    cVector ray;
    pointer.GetCursorForwardVector(0, ray);
    EXPECT_NEAR(Dot(ray, camera.mDir) / Length(ray), 1.0f, 1e-4f);
    // A cursor right of centre leans towards the right plane, away from the left.
    pointer.mData[0].cursorPositionX = 600.0f;
    pointer.GetCursorForwardVector(0, ray);
    const f32 toLeft = Dot(ray, camera.mLeft.normal);
    const f32 toRight = Dot(ray, camera.mRight.normal);
    EXPECT_GT(toLeft, toRight) << "both normals point inwards: the ray is deeper inside the left plane";
}

}  // namespace
