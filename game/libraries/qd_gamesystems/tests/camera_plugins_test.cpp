// The camera plugins from entity files: the rail camera's shot settings and curves, the generic orbit
// shot's enter and exit around the director's shot, and the camera-common lens.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Common/ELFHASH.h"
#include "hybrid_fixture.h"
#include "hybrids/presentation/HybridCameras.h"
#include "presentation/camera_system/CameraManager.h"
#include "testing/entity_file_writer.h"

namespace {

using namespace HybridTest;
using Testing::EntityFileWriter;

constexpr float kPluginEps = 1e-4f;

void ExpectPluginNear(const cVector& v, float x, float y, float z, const char* what) {
    EXPECT_NEAR(v.x, x, kPluginEps) << what;
    EXPECT_NEAR(v.y, y, kPluginEps) << what;
    EXPECT_NEAR(v.z, z, kPluginEps) << what;
}

// A straight curve from a to b, its handles a third of the way in from each end, so that the point at t
// is a + t (b - a).
std::vector<float> Straight(const cVector& a, const cVector& b) {
    const cVector d = b - a;
    return {a.x,
            a.y,
            a.z,
            0.0f,
            a.x + d.x / 3.0f,
            a.y + d.y / 3.0f,
            a.z + d.z / 3.0f,
            0.0f,
            a.x + 2.0f * d.x / 3.0f,
            a.y + 2.0f * d.y / 3.0f,
            a.z + 2.0f * d.z / 3.0f,
            0.0f,
            b.x,
            b.y,
            b.z,
            0.0f};
}

std::vector<std::uint32_t> CurveId(const char* entity) { return {ELFHASH::BuildHash(entity), 0, 0, 0}; }

// The entity world with the program's kinds and a camera manager with its director.
class CameraPluginsTest : public HybridFixture {
protected:
    void SetUp() override {
        HybridFixture::SetUp();
        Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
        Morwel::Clocks::m_GameClock[0] = cTime::FromMilliseconds(1000);
        mCameras = std::make_unique<CameraManager>();
        mCameras->Initialise();
    }
    void TearDown() override {
        mCameras.reset();
        Morwel::Clocks::m_GameClock[0] = cTime(0);
        HybridFixture::TearDown();
    }
    CameraDirector& Director() { return *mCameras->m_pDirector; }

    Hybrid* Load(EntityFileWriter& writer, const char* name) {
        const std::vector<u8> bytes = writer.Name(name).Build();
        auto* data = static_cast<char*>(OSAllocFromMEM2ArenaLo(static_cast<u32>(bytes.size()), 4));
        std::memcpy(data, bytes.data(), bytes.size());
        if (!gHybridAssetHandler.Init(data, static_cast<u32>(bytes.size()), nullptr)) {
            return nullptr;
        }
        gHybridManager.StreamPrepareCallback(SAS::StreamBufferId(0));
        return gHybridManager.GetpHybridFromEntityName(name, 0);
    }
    Hybrid* Curve(const char* name, const cVector& a, const cVector& b) {
        EntityFileWriter writer("HybridBezier");
        writer.Vectors("Bezier", Straight(a, b));
        return Load(writer, name);
    }
    // A shot entity; fields given after Rail(writer) go to its rail-camera plugin.
    static EntityFileWriter& Rail(EntityFileWriter& writer) { return writer.Plugin("PluginQuorvaneRailCamera", 0); }
    PluginQuorvaneRailCamera* RailShot(EntityFileWriter& writer, const char* name) {
        auto* entity = static_cast<cHybridQuorvaneRailCamera*>(Load(writer, name));
        return entity != nullptr ? &entity->mQuorvaneRailCamera : nullptr;
    }

    std::unique_ptr<CameraManager> mCameras;
};

// [SECTION] Rail camera

// Without fields the shot has the plugin's defaults; each field of the file reaches its value, the clip
// distances the shot state. The shot is registered under its entity's name.
TEST_F(CameraPluginsTest, RailShotSettingsAndDefaults) {
    EntityFileWriter plain("HybridQuorvaneRailCamera");
    PluginQuorvaneRailCamera* defaults = RailShot(plain, "Plain");
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(defaults->mFOV, 60.0f);
    EXPECT_EQ(defaults->m_State.m_NearClipDistance, 0.1f);
    EXPECT_EQ(defaults->m_State.m_FarClipDistance, 1000.0f);
    EXPECT_EQ(defaults->mLookSpringStiffness, 100.0f);
    EXPECT_EQ(defaults->mPositionSpringStiffness, 100.0f);
    EXPECT_EQ(defaults->mForwardWanderLimit, 0.0f);
    EXPECT_EQ(defaults->mForwardWanderGuide, 0.0f);
    ExpectPluginNear(defaults->mOffset, 0.0f, 0.0f, 0.0f, "look offset");
    EXPECT_TRUE(defaults->mRailID.IsNull());
    EXPECT_TRUE(defaults->mGuideID.IsNull());
    EXPECT_EQ(defaults->mpRailBezier, nullptr);
    EXPECT_EQ(mCameras->GetShotByName("Plain"), defaults);

    EntityFileWriter set("HybridQuorvaneRailCamera");
    Rail(set).Float("FOV", 35.0f)
        .Float("NearClip", 0.5f)
        .Float("FarClip", 250.0f)
        .Float("ForwardWanderLimit", 2.0f)
        .Float("ForwardWanderGuide", 4.0f)
        .Float("LookSpringStiffness", 12.0f)
        .Float("PositionSpringStiffness", 34.0f)
        .Floats("LookOffset", {1.0f, 2.0f, 3.0f, 0.0f})
        .Words("RailPath", CurveId("Rail"))
        .Words("GuidePath", CurveId("Guide"));
    PluginQuorvaneRailCamera* shot = RailShot(set, "Set");
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->mFOV, 35.0f);
    EXPECT_EQ(shot->m_State.m_NearClipDistance, 0.5f);
    EXPECT_EQ(shot->m_State.m_FarClipDistance, 250.0f);
    EXPECT_EQ(shot->mForwardWanderLimit, 2.0f);
    EXPECT_EQ(shot->mForwardWanderGuide, 4.0f);
    EXPECT_EQ(shot->mLookSpringStiffness, 12.0f);
    EXPECT_EQ(shot->mPositionSpringStiffness, 34.0f);
    ExpectPluginNear(shot->mOffset, 1.0f, 2.0f, 3.0f, "look offset");
    EXPECT_EQ(shot->mRailID.m_Data[0], ELFHASH::BuildHash("Rail"));
    EXPECT_EQ(shot->mGuideID.m_Data[0], ELFHASH::BuildHash("Guide"));
    EXPECT_EQ(mCameras->GetShotByName("Set"), shot);

    gHybridManager.HybridDestroy(shot->mpHybrid);
    EXPECT_EQ(mCameras->GetShotByName("Set"), nullptr) << "the shot leaves with its entity";
}

// Curves loaded after the shot are found when the rail data is set up again; the guide position is the
// rail at the point's share along the guide, moved sideways by the wander; a curve unloaded since is
// missed, not kept.
TEST_F(CameraPluginsTest, RailShotCurvesAndGuidePosition) {
    EntityFileWriter writer("HybridQuorvaneRailCamera");
    Rail(writer).Float("ForwardWanderLimit", 2.0f).Words("RailPath", CurveId("Rail")).Words("GuidePath", CurveId("Guide"));
    PluginQuorvaneRailCamera* shot = RailShot(writer, "Shot");
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->mpRailBezier, nullptr);
    const cVector p(2.5f, 7.0f, 3.0f, 1.0f);
    ExpectPluginNear(shot->SpecifyGuidePosition(p), 2.5f, 7.0f, 3.0f, "no curves yet: the point itself");

    // Guide along x from the origin to (10, 0, 0); rail from (0, 5, 20) to (10, 5, 20).
    Hybrid* guide = Curve("Guide", cVector(0.0f, 0.0f, 0.0f, 0.0f), cVector(10.0f, 0.0f, 0.0f, 0.0f));
    Hybrid* rail = Curve("Rail", cVector(0.0f, 5.0f, 20.0f, 0.0f), cVector(10.0f, 5.0f, 20.0f, 0.0f));
    ASSERT_NE(guide, nullptr);
    ASSERT_NE(rail, nullptr);
    shot->SetupRailData();
    EXPECT_EQ(shot->mpGuideBezier, guide);
    EXPECT_EQ(shot->mpRailBezier, rail);

    // t = (2.5 * 10) / 100 = 0.25: the rail at (2.5, 5, 20); no wander guide, no sideways move.
    ExpectPluginNear(shot->SpecifyGuidePosition(p), 2.5f, 5.0f, 20.0f, "wander guide 0");
    // c = up x -(1, 0, 0) = (0, 0, 1); s = 3 of a guide of 4: 3/4 of the limit 2 along c.
    shot->mForwardWanderGuide = 4.0f;
    ExpectPluginNear(shot->SpecifyGuidePosition(p), 2.5f, 5.0f, 21.5f, "wander 1.5");
    EXPECT_EQ(shot->SpecifyGuidePosition(p).w, 0.0f);
    // Past the guide's end and beyond the wander guide: t 1 and s 4; behind the guide line s is 0.
    ExpectPluginNear(shot->SpecifyGuidePosition(cVector(15.0f, 0.0f, 9.0f, 0.0f)), 10.0f, 5.0f, 22.0f, "past the end");
    ExpectPluginNear(shot->SpecifyGuidePosition(cVector(-3.0f, 0.0f, -1.0f, 0.0f)), 0.0f, 5.0f, 20.0f, "before the start");

    gHybridManager.HybridDestroy(rail);
    ExpectPluginNear(shot->SpecifyGuidePosition(p), 2.5f, 7.0f, 3.0f, "rail unloaded: the point itself");
    EXPECT_EQ(shot->mpRailBezier, nullptr);

    // A guide named by an entity that is no curve is not used.
    EntityFileWriter notCurve("HybridQuorvaneRailCamera");
    Rail(notCurve).Words("RailPath", CurveId("Guide")).Words("GuidePath", CurveId("Plain"));
    EntityFileWriter plain("HybridQuorvaneRailCamera");
    ASSERT_NE(RailShot(plain, "Plain"), nullptr);
    PluginQuorvaneRailCamera* odd = RailShot(notCurve, "Odd");
    ASSERT_NE(odd, nullptr);
    ExpectPluginNear(odd->SpecifyGuidePosition(p), 2.5f, 7.0f, 3.0f, "a guide that is no curve");
}

// A guide that starts where it ends has no direction: the rail's start, never a division by zero.
TEST_F(CameraPluginsTest, RailShotWithAPointGuideTakesTheRailsStart) {
    ASSERT_NE(Curve("Guide", cVector(1.0f, 1.0f, 1.0f, 0.0f), cVector(1.0f, 1.0f, 1.0f, 0.0f)), nullptr);
    ASSERT_NE(Curve("Rail", cVector(0.0f, 5.0f, 20.0f, 0.0f), cVector(10.0f, 5.0f, 20.0f, 0.0f)), nullptr);
    EntityFileWriter writer("HybridQuorvaneRailCamera");
    Rail(writer).Float("ForwardWanderLimit", 2.0f)
        .Float("ForwardWanderGuide", 4.0f)
        .Words("RailPath", CurveId("Rail"))
        .Words("GuidePath", CurveId("Guide"));
    PluginQuorvaneRailCamera* shot = RailShot(writer, "Shot");
    ASSERT_NE(shot, nullptr);
    const cVector at = shot->SpecifyGuidePosition(cVector(4.0f, 0.0f, 3.0f, 0.0f));
    ExpectPluginNear(at, 0.0f, 5.0f, 20.0f, "the rail's start");
    EXPECT_FALSE(std::isnan(at.x));
}

// [SECTION] Generic camera

// A plain registered shot, for the director to hold before the generic shot.
class PlainShot : public CameraShotBase {};

class GenericCameraTest : public CameraPluginsTest {
protected:
    void SetUp() override {
        CameraPluginsTest::SetUp();
        PluginGenericCamera::ms_Counters = {};
        mBefore.Init("Before", true);
        Director().ActivateShot("Before", 0.0f, 0);
    }
    void TearDown() override {
        mBefore.DeInit();
        PluginGenericCamera::ms_Counters = {};
        CameraPluginsTest::TearDown();
    }
    cHybridGenericCamera* Generic(EntityFileWriter& writer, const char* name) {
        return static_cast<cHybridGenericCamera*>(Load(writer, name));
    }
    static void Advance() { Morwel::Clocks::m_GameClock[0] += cTime::FromMilliseconds(40); }

    PlainShot mBefore;
};

// Init: the fixed shot name, view and lens, the limits from the file (or the defaults) and the angles in
// the middle of them. A second generic camera's shot is refused: the first keeps the name.
TEST_F(GenericCameraTest, InitLimitsAndTheSharedName) {
    EntityFileWriter plain("HybridGenericCamera");
    cHybridGenericCamera* first = Generic(plain, "First");
    ASSERT_NE(first, nullptr);
    const PluginGenericCamera& shot = first->mGenericCamera;
    EXPECT_STREQ(shot.GetName(), "Generic");
    EXPECT_EQ(mCameras->GetShotByName("Generic"), &shot);
    ExpectPluginNear(shot.mFrom, 10.0f, 6.0f, 4.0f, "from");
    ExpectPluginNear(shot.mTo, 12.0f, 10.0f, 10.0f, "to");
    EXPECT_EQ(shot.mFOV, 90.0f);
    EXPECT_EQ(shot.m_Radius, 5.0f);
    EXPECT_EQ(shot.m_MinYaw, -60.0f);
    EXPECT_EQ(shot.m_MaxYaw, 60.0f);
    EXPECT_EQ(shot.m_Yaw, 0.0f);
    EXPECT_EQ(shot.m_Pitch, 37.5f);
    EXPECT_EQ(shot.m_pOldCamShot, nullptr);

    EntityFileWriter limits("HybridGenericCamera");
    limits.Plugin("PluginGenericCamera", 0)
        .Float("Radius", 8.0f)
        .Float("MinYaw", -20.0f)
        .Float("MaxYaw", 40.0f)
        .Float("MinPitch", 10.0f)
        .Float("MaxPitch", 30.0f);
    cHybridGenericCamera* second = Generic(limits, "Second");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->mGenericCamera.m_Radius, 8.0f);
    EXPECT_EQ(second->mGenericCamera.m_Yaw, 10.0f);
    EXPECT_EQ(second->mGenericCamera.m_Pitch, 20.0f);
    EXPECT_EQ(mCameras->GetShotByName("Generic"), &shot) << "the first registration keeps the name";
}

// Entered directly, the shot saves the director's shot once and takes its place; the exit gives it
// back. It writes its view and lens only while switched on.
TEST_F(GenericCameraTest, EnterAndExitRestoreTheDirectorsShot) {
    EntityFileWriter writer("HybridGenericCamera");
    cHybridGenericCamera* entity = Generic(writer, "Orbit");
    ASSERT_NE(entity, nullptr);
    PluginGenericCamera& shot = entity->mGenericCamera;
    ASSERT_EQ(Director().GetCurrentShot(), &mBefore);

    shot.EnterShot();
    EXPECT_EQ(Director().GetCurrentShot(), &shot);
    EXPECT_EQ(shot.m_pOldCamShot, &mBefore);
    shot.EnterShot();
    EXPECT_EQ(shot.m_pOldCamShot, &mBefore) << "a second entry keeps the first saved shot";
    shot.SimUpdate(Morwel::Clocks::m_GameClock[0]);
    EXPECT_EQ(shot.m_State.m_Fov, CameraShotState().m_Fov);
    ExpectPluginNear(shot.m_State.m_Position, 0.0f, 0.0f, 0.0f, "not on: the state is not written");
    shot.ExitShot();
    EXPECT_EQ(Director().GetCurrentShot(), &mBefore);
    EXPECT_EQ(shot.m_pOldCamShot, nullptr);
    EXPECT_EQ(PluginGenericCamera::ms_Counters.mEntered, 1u);
    EXPECT_EQ(PluginGenericCamera::ms_Counters.mExited, 1u);

    // Switched on and off through the director: the shot it was entered from comes back, and the state
    // is written only in between.
    Director().ActivateShot("Generic", 0.0f, 0);
    EXPECT_EQ(Director().GetCurrentShot(), &shot);
    EXPECT_EQ(shot.m_pOldCamShot, nullptr) << "entered by the director: nothing of its own to give back";
    shot.m_State.m_Fov = 1.0f;
    shot.SimUpdate(Morwel::Clocks::m_GameClock[0]);
    ExpectPluginNear(shot.m_State.m_Position, 10.0f, 6.0f, 4.0f, "on: position");
    ExpectPluginNear(shot.m_State.m_TargetPosition, 12.0f, 10.0f, 10.0f, "on: target");
    EXPECT_EQ(shot.m_State.m_Fov, 90.0f);
    Director().DeactivateShot("Generic");
    EXPECT_EQ(Director().GetCurrentShot(), &mBefore) << "switched off, the generic shot never stays current";
    shot.m_State.m_Fov = 1.0f;
    shot.SimUpdate(Morwel::Clocks::m_GameClock[0]);
    EXPECT_EQ(shot.m_State.m_Fov, 1.0f);
    EXPECT_EQ(PluginGenericCamera::ms_Counters.mStepsWritten, 1u);

    // A saved shot that left the table is not given back: the director takes the shot still on.
    PlainShot other;
    other.Init("Other", true);
    shot.EnterShot();
    EXPECT_EQ(shot.m_pOldCamShot, &mBefore);
    mBefore.DeInit();
    shot.ExitShot();
    EXPECT_EQ(Director().GetCurrentShot(), nullptr);
    Director().ActivateShot("Other", 0.0f, 0);
    EXPECT_EQ(Director().GetCurrentShot(), &other);
    other.DeInit();
}

// The entity shows its shot for "ShotSeconds" of game time from its first step, then the director goes
// back: 0.4 s is ten steps of 40 ms, each written.
TEST_F(GenericCameraTest, TheEntityShowsItsShotForItsSeconds) {
    EntityFileWriter writer("HybridGenericCamera");
    writer.Float("ShotSeconds", 0.4f);
    cHybridGenericCamera* entity = Generic(writer, "Orbit");
    ASSERT_NE(entity, nullptr);
    gHybridManager.SimUpdate(Morwel::Clocks::m_GameClock[0]);
    EXPECT_EQ(Director().GetCurrentShot(), &entity->mGenericCamera);
    int steps = 0;
    while (Director().GetCurrentShot() == &entity->mGenericCamera && steps < 100) {
        Advance();
        gHybridManager.SimUpdate(Morwel::Clocks::m_GameClock[0]);
        ++steps;
    }
    EXPECT_EQ(steps, 10);
    EXPECT_EQ(Director().GetCurrentShot(), &mBefore);
    EXPECT_FALSE(entity->mGenericCamera.m_IsOn);
    EXPECT_EQ(PluginGenericCamera::ms_Counters.mStepsWritten, 10u);
    EXPECT_EQ(PluginGenericCamera::ms_Counters.mEntered, 1u);
    EXPECT_EQ(PluginGenericCamera::ms_Counters.mExited, 1u);
    for (int i = 0; i < 5; ++i) {
        Advance();
        gHybridManager.SimUpdate(Morwel::Clocks::m_GameClock[0]);
    }
    EXPECT_EQ(Director().GetCurrentShot(), &mBefore) << "shown once only";
}

TEST(GenericCameraDeadZone, RescalesOutsideTheDeadZone) {
    const struct {
        float in, out;
    } cases[] = {{0.6f, 0.5f},  {-0.6f, -0.5f}, {-0.1f, 0.0f}, {0.19f, 0.0f}, {0.2f, 0.0f}, {-0.2f, 0.0f},
                 {1.0f, 1.0f},  {-1.0f, -1.0f}, {1.5f, 1.0f},  {-1.5f, -1.0f}, {0.0f, 0.0f}};
    for (const auto& c : cases) {
        EXPECT_NEAR(PluginGenericCamera::DeadZone(c.in), c.out, 1e-6f) << c.in;
    }
}

// [SECTION] Camera common

// The lens from the file (field of view 80 and no focus by default), tweaked by field number, and the
// presentation node that finds the plugin by its type.
TEST_F(CameraPluginsTest, CameraCommonFieldOfViewAndFocus) {
    EntityFileWriter plain("HybridGenericCamera");
    auto* defaults = static_cast<cHybridGenericCamera*>(Load(plain, "Plain"));
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(defaults->mCameraCommon.m_Fov, 80.0f);
    EXPECT_EQ(defaults->mCameraCommon.m_FocusDistance, 0.0f);
    EXPECT_EQ(defaults->mCameraCommon.m_FocusRange, 0.0f);

    EntityFileWriter writer("HybridGenericCamera");
    writer.Plugin("PluginCameraCommon", 0).Float("FOV", 35.0f).Float("FocusDistance", 2.5f).Float("FocusRange", 1.5f);
    auto* entity = static_cast<cHybridGenericCamera*>(Load(writer, "Lens"));
    ASSERT_NE(entity, nullptr);
    PluginCameraCommon& lens = entity->mCameraCommon;
    EXPECT_EQ(lens.m_Fov, 35.0f);
    EXPECT_EQ(lens.m_FocusDistance, 2.5f);
    EXPECT_EQ(lens.m_FocusRange, 1.5f);
    EXPECT_EQ(gHybridManager.GetpPlugin(entity, ePLUGIN_CAMERA_COMMON), &lens);

    const float values[] = {45.0f, 7.0f, 3.0f};
    for (u32 field = 0; field < 3; ++field) {
        lens.Tweak(field, &values[field]);
    }
    const float ignored = 99.0f;
    lens.Tweak(3, &ignored);
    EXPECT_EQ(lens.m_Fov, 45.0f);
    EXPECT_EQ(lens.m_FocusDistance, 7.0f);
    EXPECT_EQ(lens.m_FocusRange, 3.0f);

    PresentationBase& node = lens.m_Interface;
    EXPECT_STREQ(node.GetName(), "PluginCameraCommon");
    EXPECT_EQ(node.GetHybrid(), nullptr);
    EXPECT_EQ(node.GetPlugin(PluginCameraCommon::mBaseID), &lens);
    EXPECT_EQ(node.GetPlugin(PluginGenericCamera::mBaseID), nullptr);
    EXPECT_EQ(node.m_Parent, nullptr);
    EXPECT_EQ(node.m_State, PresentationBase::INACTIVE);
}

}  // namespace
