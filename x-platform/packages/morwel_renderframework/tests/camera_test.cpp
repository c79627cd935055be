#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Types/RenderFrameWorkTypes.h"
#include "cCamera.h"
#include "framework/toolkits/time/Clocks.h"
#include "vodez_fixture.h"

namespace {

sCameraUpdate Record(float x, float fov = 90.0f) {
    sCameraUpdate r{};
    r.Pos = cVector(x, 2.0f, 3.0f, 1.0f);
    r.Up = cVector(0.0f, 1.0f, 0.0f, 0.0f);
    r.Dir = cVector(0.0f, 0.0f, 1.0f, 0.0f);
    r.Right = cVector(1.0f, 0.0f, 0.0f, 0.0f);
    r.FovV = fov;
    r.Near = 0.5f;
    r.Far = 1000.0f;
    r.Index = 3;
    r.ProjectionType = PERSPECTIVE;
    return r;
}

// Every field of two records equal (the bytes after the cut flag are padding).
void ExpectSameRecord(const sCameraUpdate& a, const sCameraUpdate& b) {
    for (const auto member : {&sCameraUpdate::Pos, &sCameraUpdate::Up, &sCameraUpdate::Dir, &sCameraUpdate::Right}) {
        EXPECT_EQ((a.*member).x, (b.*member).x);
        EXPECT_EQ((a.*member).y, (b.*member).y);
        EXPECT_EQ((a.*member).z, (b.*member).z);
        EXPECT_EQ((a.*member).w, (b.*member).w);
    }
    EXPECT_EQ(a.FovV, b.FovV);
    EXPECT_EQ(a.Near, b.Near);
    EXPECT_EQ(a.Far, b.Far);
    EXPECT_EQ(a.FocusDistance, b.FocusDistance);
    EXPECT_EQ(a.FocusRange, b.FocusRange);
    EXPECT_EQ(a.Index, b.Index);
    EXPECT_EQ(a.CutFlag, b.CutFlag);
    EXPECT_EQ(a.ProjectionType, b.ProjectionType);
}

// Camera slots over the real render data channel, the game clock at 300 ticks.
class CameraManTest : public VodezTest {
protected:
    void SetUp() override {
        VodezTest::SetUp();
        Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
        Morwel::Clocks::m_GameClock[0] = cTime(300);
        CameraMan::Reset();
    }
    void TearDown() override {
        for (u16 slot = 0; slot < CameraMan::kSlots; ++slot) {
            CameraMan::CameraDestroy(slot);
        }
        CameraMan::Reset();
        Morwel::Clocks::m_GameClock[0] = cTime(0);
        VodezTest::TearDown();
    }
};

// Sixteen slots; the seventeenth is refused; a freed slot is the next one handed out; out-of-range
// indices are ignored everywhere.
TEST_F(CameraManTest, SlotsAreHandedOutLowestFirst) {
    for (u16 i = 0; i < 16; ++i) {
        ASSERT_EQ(CameraMan::CameraCreate(), i);
        EXPECT_NE(CameraMan::mCameras[i].mpReader, nullptr);
        EXPECT_NE(CameraMan::mCameras[i].mpWriter, nullptr);
    }
    EXPECT_EQ(CameraMan::CameraCreate(), 0xFFFF);
    EXPECT_EQ(CameraMan::ActiveCount(), 16u);
    CameraMan::CameraDestroy(9);
    CameraMan::CameraDestroy(4);
    EXPECT_EQ(CameraMan::mCameras[4].mpReader, nullptr);
    EXPECT_EQ(CameraMan::mCameras[4].mActiveFlag, 0);
    EXPECT_EQ(CameraMan::CameraCreate(), 4);
    EXPECT_EQ(CameraMan::CameraCreate(), 9);
    CameraMan::CameraDestroy(16);
    CameraMan::CameraDestroy(0xFFFF);
    const sCameraUpdate r = Record(1.0f);
    CameraMan::CameraUpdate(16, &r, cTime(300), false);
    CameraMan::CameraUpdate(0, nullptr, cTime(300), false);
    CameraMan::CameraSelect(16, 0, cTime(300));
    CameraMan::CameraSelect(0, 16, cTime(300));
    EXPECT_EQ(CameraMan::mSelections[0].mpCamNew, nullptr);
    CameraMan::CameraFlush(16);
}

// A slot's variable is "RFW_Cameras/Camera<slot>": a reader made elsewhere sees what the slot writes.
TEST_F(CameraManTest, SlotsAreChannelVariablesNamedBySlot) {
    CameraMan::CameraCreate();
    const u16 slot = CameraMan::CameraCreate();
    ASSERT_EQ(slot, 1);
    cVodezReader* reader = VODEZ::ReaderCreate(VODEZ::mpRoot, "rfw_cameras", "Camera1", "sCameraUpdate", T(300), 96);
    const sCameraUpdate r = Record(7.0f);
    CameraMan::CameraUpdate(slot, &r, T(300), false);
    sCameraUpdate read{};
    ASSERT_TRUE(VODEZ::ReaderUpdate(reader, &read, T(300)));
    EXPECT_EQ(read.Pos.x, 7.0f);
    VODEZ::ReaderDestroy(reader, T(300));
}

// The first selection makes the slot both old and new; a later one keeps the previous as old.
TEST_F(CameraManTest, SelectionsRecordTheirPreviousCamera) {
    const u16 a = CameraMan::CameraCreate();
    const u16 b = CameraMan::CameraCreate();
    CameraMan::CameraSelect(a, 5, T(400));
    EXPECT_EQ(CameraMan::mSelections[5].mpCamOld, &CameraMan::mCameras[a]);
    EXPECT_EQ(CameraMan::mSelections[5].mpCamNew, &CameraMan::mCameras[a]);
    EXPECT_EQ(CameraMan::mSelections[5].mSelectionTime.mTicks, 400);
    CameraMan::CameraSelect(b, 5, T(500));
    EXPECT_EQ(CameraMan::mSelections[5].mpCamOld, &CameraMan::mCameras[a]);
    EXPECT_EQ(CameraMan::mSelections[5].mpCamNew, &CameraMan::mCameras[b]);
}

// Records written at two steps are read blended at render time; a teleport shows the new record at once.
TEST_F(CameraManTest, BuildsInterpolateAndTeleportsJump) {
    const u16 slot = CameraMan::CameraCreate();
    CameraMan::CameraSelect(slot, 0, T(300));
    sCameraUpdate out{};
    EXPECT_FALSE(CameraMan::CameraBuild(&out, 0, T(300))) << "nothing written yet";
    sCameraUpdate r = Record(0.0f);
    CameraMan::CameraUpdate(slot, &r, T(300), false);
    r = Record(10.0f, 60.0f);
    CameraMan::CameraUpdate(slot, &r, T(400), false);
    ASSERT_TRUE(CameraMan::CameraBuild(&out, 0, T(325)));
    EXPECT_FLOAT_EQ(out.Pos.x, 2.5f);
    EXPECT_FLOAT_EQ(out.FovV, 82.5f);
    EXPECT_EQ(out.Index, 3u);

    r = Record(100.0f);
    CameraMan::CameraUpdate(slot, &r, T(500), true);
    ASSERT_TRUE(CameraMan::CameraBuild(&out, 0, T(450)));
    EXPECT_FLOAT_EQ(out.Pos.x, 100.0f) << "no blend from the record before the teleport";

    EXPECT_FALSE(CameraMan::CameraBuild(&out, 1, T(450))) << "a selection never made";
    EXPECT_FALSE(CameraMan::CameraBuild(&out, 16, T(450)));
    CameraMan::CameraDestroy(slot);
    EXPECT_FALSE(CameraMan::CameraBuild(&out, 0, T(450))) << "the selection's slot was freed";
}

// A shake set once turns and shifts exactly the next build; without shake the build is the record.
TEST_F(CameraManTest, ShakeAffectsOneBuild) {
    const u16 slot = CameraMan::CameraCreate();
    CameraMan::CameraSelect(slot, 0, T(300));
    const sCameraUpdate r = Record(1.0f);
    CameraMan::CameraUpdate(slot, &r, T(300), false);
    // The record as the channel gives it back at render time, read beside the slot's own reader.
    cVodezReader* reader = VODEZ::ReaderCreate(VODEZ::mpRoot, "RFW_Cameras", "Camera0", "sCameraUpdate", T(300), 96);
    sCameraUpdate interpolated{};
    ASSERT_TRUE(VODEZ::ReaderUpdate(reader, &interpolated, T(300)));
    VODEZ::ReaderDestroy(reader, T(300));
    sCameraUpdate plain{};
    ASSERT_TRUE(CameraMan::CameraBuild(&plain, 0, T(300)));
    ExpectSameRecord(plain, interpolated);

    CameraMan::mCameraShakePos = cVector(0.5f, 0.25f, -1.0f, 0.0f);
    CameraMan::mCameraShakeRot = cVector(0.0f, 0.0f, 0.1f, 0.0f);  // a roll about the view direction (z)
    sCameraUpdate shaken{};
    ASSERT_TRUE(CameraMan::CameraBuild(&shaken, 0, T(300)));
    EXPECT_NEAR(shaken.Pos.x, 1.5f, 1e-6f);
    EXPECT_NEAR(shaken.Pos.y, 2.25f, 1e-6f);
    EXPECT_NEAR(shaken.Pos.z, 2.0f, 1e-6f);
    // The axes times the rotation about z by 0.1 (rows (c, -s, 0), (s, c, 0)).
    EXPECT_NEAR(shaken.Right.x, std::cos(0.1f), 1e-5f);
    EXPECT_NEAR(shaken.Right.y, -std::sin(0.1f), 1e-5f);
    EXPECT_NEAR(shaken.Up.x, std::sin(0.1f), 1e-5f);
    EXPECT_NEAR(shaken.Dir.z, 1.0f, 1e-5f);
    EXPECT_EQ(CameraMan::mCameraShakePos.x, 0.0f);

    sCameraUpdate after{};
    ASSERT_TRUE(CameraMan::CameraBuild(&after, 0, T(300)));
    SCOPED_TRACE("the shake was consumed");
    ExpectSameRecord(after, interpolated);
}

// The frustum of a camera at (1, 2, 3) looking down +z with a 90-degree field: inward planes, the view
// matrix taking the camera to the origin, the near plane in front.
TEST(Camera, UpdateBuildsPlanesAndViewMatrix) {
    cCamera cam;
    cam.mPos = cVector(1.0f, 2.0f, 3.0f, 1.0f);
    cam.mDir = cVector(0.0f, 0.0f, 2.0f, 0.0f);
    cam.mSide = cVector(1.0f, 0.0f, 0.0f, 0.0f);
    cam.mUp = cVector(0.0f, 1.0f, 0.0f, 0.0f);
    cam.mHfov = std::atan(1.0f);
    cam.mVfov = std::atan(0.75f);
    cam.mTanFov2 = 0.5625f;
    cam.mNear = 0.5f;
    cam.Update();
    EXPECT_FLOAT_EQ(cam.mDir.z, 1.0f);
    const cVector inside(1.0f, 2.0f, 13.0f, 1.0f);
    for (const cPlane* plane : {&cam.mLeft, &cam.mRight, &cam.mTop, &cam.mBottom, &cam.mFront}) {
        EXPECT_GT(plane->Distance(inside), 0.0f);
    }
    // A point on each side edge lies on its plane.
    EXPECT_NEAR(cam.mRight.Distance(cVector(11.0f, 2.0f, 13.0f)), 0.0f, 1e-5f);
    EXPECT_NEAR(cam.mLeft.Distance(cVector(-9.0f, 2.0f, 13.0f)), 0.0f, 1e-5f);
    EXPECT_NEAR(cam.mTop.Distance(cVector(1.0f, 9.5f, 13.0f)), 0.0f, 1e-5f);
    EXPECT_NEAR(cam.mBottom.Distance(cVector(1.0f, -5.5f, 13.0f)), 0.0f, 1e-5f);
    EXPECT_NEAR(cam.mFront.Distance(cVector(0.0f, 0.0f, 3.5f)), 0.0f, 1e-6f);
    EXPECT_LT(cam.mRight.Distance(cVector(12.0f, 2.0f, 13.0f)), 0.0f);
    const cVector eye = cam.mView.Apply(cam.mPos);
    EXPECT_NEAR(eye.x, 0.0f, 1e-6f);
    EXPECT_NEAR(eye.z, 0.0f, 1e-6f);
    const cVector ahead = cam.mView.Apply(cVector(1.0f, 2.0f, 8.0f));
    EXPECT_NEAR(ahead.z, 5.0f, 1e-5f);
    EXPECT_NEAR(cam.mView.Apply(cVector(2.0f, 2.0f, 3.0f)).x, -1.0f, 1e-6f) << "the view's x column is -side";
    EXPECT_EQ(cam.mViewTransposed3x3.xa.y, cam.mView.ya.x);
    EXPECT_EQ(cam.mViewTransposed3x3.wa.x, cam.mView.wa.x);
    EXPECT_FLOAT_EQ(cam.mLodScale2, 1.0f / 0.5625f);
    cVector pos, a, b, c, d;
    cam.GetViewcone(pos, a, b, c, d);
    EXPECT_EQ(pos.x, 1.0f);
    EXPECT_NEAR(std::fabs(a.x), std::fabs(a.z), 1e-5f);
}

// The projection maps near to -1 and far to +1; a 1 x 1 tile has the x scale and the negated y scale;
// each tile of a 2 x 2 grid maps its own corners onto -1..1 (x from the left, y from +1 at the bottom).
TEST(Camera, ProjectionAndTiles) {
    cCamera cam;
    cam.mVfov = std::atan(0.75f);
    cam.mAspect = 4.0f / 3.0f;
    cam.mNear = 1.0f;
    cam.mFar = 101.0f;
    const cMatrix p = cam.BuildProjMat(1.0f, 1.0f);
    EXPECT_NEAR(p.ya.y, 1.0f / 0.75f, 1e-5f);
    EXPECT_NEAR(p.xa.x, 1.0f, 1e-5f);
    const auto depth = [&](float z) { return (z * p.za.z + p.wa.z) / (z * p.za.w + p.wa.w); };
    EXPECT_NEAR(depth(1.0f), -1.0f, 1e-5f);
    EXPECT_NEAR(depth(101.0f), 1.0f, 1e-5f);
    cMatrix one;
    cam.BuildTiledProjMat(1.0f, 1.0f, 1, 1, &one);
    EXPECT_NEAR(one.xa.x, p.xa.x, 1e-5f);
    EXPECT_NEAR(one.ya.y, -p.ya.y, 1e-5f);
    EXPECT_EQ(one.za.z, p.za.z);
    EXPECT_EQ(one.wa.z, p.wa.z);

    cMatrix tiles[4];
    cam.BuildTiledProjMat(1.0f, 1.0f, 2, 2, tiles);
    // At distance 1 the view spans x in [-1, 1] and y in [-0.75, 0.75]; tile (col, row) covers its quarter,
    // row 0 the upper y half, as the frame's tiles are drawn (the first at the top of the picture).
    const auto clip = [](const cMatrix& m, float x, float y) {
        const cVector v(x * m.xa.x + m.za.x, y * m.ya.y + m.za.y, 0.0f);
        return v;
    };
    for (s32 row = 0; row < 2; ++row) {
        for (s32 col = 0; col < 2; ++col) {
            const cMatrix& m = tiles[row * 2 + col];
            const float x0 = -1.0f + col * 1.0f;
            const float y0 = -0.75f * static_cast<float>(row);  // the tile's lower edge
            SCOPED_TRACE(testing::Message() << "tile " << col << "," << row);
            EXPECT_NEAR(clip(m, x0, y0).x, -1.0f, 1e-5f);
            EXPECT_NEAR(clip(m, x0 + 1.0f, y0).x, 1.0f, 1e-5f);
            EXPECT_NEAR(clip(m, x0, y0).y, 1.0f, 1e-5f);
            EXPECT_NEAR(clip(m, x0, y0 + 0.75f).y, -1.0f, 1e-5f);
            EXPECT_NEAR(clip(m, x0 + 0.5f, y0 + 0.375f).x, 0.0f, 1e-5f);
            EXPECT_NEAR(clip(m, x0 + 0.5f, y0 + 0.375f).y, 0.0f, 1e-5f);
        }
    }
}

TEST(Camera, DefaultsAndZoom) {
    const cCamera cam;
    EXPECT_FLOAT_EQ(cCamera::default_hfov, std::atan(1.0f));
    EXPECT_FLOAT_EQ(cCamera::default_vfov, std::atan(std::tan(std::atan(1.0f)) / 1.3333334f));
    EXPECT_EQ(cam.mLodScale, 1.0f);
    EXPECT_EQ(cam.mNear, 0.25f);
    EXPECT_EQ(cam.mFar, 16383.0f);
    EXPECT_EQ(cam.mAspect, 1.3333334f);
    EXPECT_EQ(cam.mFocusDistance, 0.0f);
    EXPECT_EQ(cam.mBlurFactor, 0.0f);
    EXPECT_NEAR(cam.GetZoom(2.0f * std::atan(0.5f)), 0.5f, 1e-6f);
}

}  // namespace
