// The camera entity kinds from entity files: the game camera's trigger volumes and drag resets as the
// registry sees them.
#include <bit>
#include <cmath>
#include <cfloat>
#include <memory>

#include "BrisaSmallAlloc.h"
#include "Common/PlatformTraceCapture.h"
#include "Vodez/VodezModule.h"
#include "cCamera.h"
#include "cRenderFrameWork.h"
#include "framework/core/EventHandler/FrameworkMessages.h"
#include "hybrid_fixture.h"
#include "hybrids/presentation/HybridCameras.h"
#include "hybrids/presentation/HybridGameCamera.h"
#include "physics/PhysicsHelper.h"
#include "presentation/camera_system/CameraManager.h"
#include "streaming/QDZoneManager.h"
#include "testing/budget_allocator.h"
#include "presentation/game_camera_manager/GameCameraManager.h"
#include "testing/entity_file_writer.h"

namespace {

using namespace HybridTest;
using Testing::EntityFileWriter;

constexpr float kEps = 1e-4f;

// The blend curve from its definition: c(k, x) = x / (x + k (1 - x)); from c(2, x) to c(0.2, x) by
// c(1, x) = x.
float Curve(float k, float x) { return x / (x + k * (1.0f - x)); }
float Blend(float x) { return Curve(2.0f, x) + x * (Curve(0.2f, x) - Curve(2.0f, x)); }

void ExpectNear(const cVector& v, float x, float y, float z, const char* what) {
    EXPECT_NEAR(v.x, x, kEps) << what;
    EXPECT_NEAR(v.y, y, kEps) << what;
    EXPECT_NEAR(v.z, z, kEps) << what;
}

u32 Count(const Morwel::PlatformTraceCapture& trace, const std::string& fragment) {
    u32 n = 0;
    for (const std::string& line : trace.Lines()) {
        n += line.find(fragment) != std::string::npos ? 1u : 0u;
    }
    return n;
}

// The entity world, the game camera registry and a camera manager with its director, on the in-game
// clock stepped by hand.
class CameraKindsTest : public HybridFixture {
protected:
    void SetUp() override {
        HybridFixture::SetUp();
        mRegistry = std::make_unique<GameCameraManager>();
        mRegistry->Initialise();
        ASSERT_TRUE(BrisaSmallAlloc::Init(&mHeap, 0x10000, 0x1000));
        ASSERT_EQ(gVodezModule.PreInit(&mHeap), 0);
        CameraMan::Reset();
        Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
        Morwel::Clocks::m_GameClock[0] = cTime::FromMilliseconds(1000);
        mCameras = std::make_unique<CameraManager>();
        mCameras->Initialise();
    }
    void TearDown() override {
        cHybridGameCamera::msTargetPlayerSource = nullptr;
        cHybridGameCamera::msCastSphere = &PhysicsHelper::CastSphere;
        mCameras.reset();
        QDZoneManager::ResetForTests();
        CameraMan::Reset();
        EXPECT_EQ(gVodezModule.PostDeInit(), 0);
        BrisaSmallAlloc::DeInit();
        Morwel::Clocks::m_GameClock[0] = cTime(0);
        HybridFixture::TearDown();
        mRegistry.reset();
    }
    static cTime Now() { return Morwel::Clocks::m_GameClock[0]; }
    static void Advance(s32 ms = 40) { Morwel::Clocks::m_GameClock[0] += cTime::FromMilliseconds(ms); }
    CameraDirector& Director() { return *mCameras->m_pDirector; }
    // One step of the camera at the next 40 ms.
    static void Step(Hybrid* entity) {
        Advance();
        entity->SimUpdate(Now());
    }
    void RegisterTypes() override { HybridRegisterTypeList(); }

    char* Place(const std::vector<u8>& bytes) {
        auto* data = static_cast<char*>(OSAllocFromMEM2ArenaLo(static_cast<u32>(bytes.size()), 4));
        std::memcpy(data, bytes.data(), bytes.size());
        return data;
    }
    template <typename T>
    T* Load(EntityFileWriter& writer, const char* name) {
        const std::vector<u8> bytes = writer.Name(name).Build();
        if (!gHybridAssetHandler.Init(Place(bytes), static_cast<u32>(bytes.size()), nullptr)) {
            return nullptr;
        }
        gHybridManager.StreamPrepareCallback(SAS::StreamBufferId(0));
        return static_cast<T*>(gHybridManager.GetpHybridFromEntityName(name, 0));
    }

    std::unique_ptr<GameCameraManager> mRegistry;
    Testing::BudgetAllocator mHeap;
    std::unique_ptr<CameraManager> mCameras;
};

// [SECTION] Triggers and drag resets

// A trigger placed with no fields of its own has the table's defaults; a rail maximum of 0 is stored as
// the largest float, a negative one as it is.
TEST_F(CameraKindsTest, TriggerDefaultsAndRailMaximum) {
    EntityFileWriter plain("HybridGameCameraTrigger");
    auto* trigger = Load<cHybridGameCameraTrigger>(plain, "Plain");
    ASSERT_NE(trigger, nullptr);
    const sGameCameraTriggerAttributes& a = trigger->m_GameCameraTriggerAttributes;
    EXPECT_STREQ(a.m_Comment, "S");
    EXPECT_EQ(a.m_Priority, 0);
    EXPECT_EQ(a.m_CameraType, 1u);
    EXPECT_EQ(a.m_TimeToReset, 5.0f);
    EXPECT_EQ(a.m_FOV, 60.0f);
    EXPECT_EQ(a.m_DraggedTilt, 10.0f);
    EXPECT_EQ(a.m_DraggedDistance, 3.0f);
    EXPECT_EQ(a.m_DraggedMinDistance, 1.2f);
    EXPECT_EQ(a.m_DraggedUpYLimit, 0.5f);
    EXPECT_EQ(a.m_DraggedDownYLimit, 0.5f);
    EXPECT_EQ(a.m_OrbitDistance, 1.0f);
    EXPECT_EQ(std::bit_cast<u32>(a.m_RailMaxDistance), 0x7F7FFFFFu) << "0 means no limit";
    EXPECT_EQ(a.m_Flags, 0u);
    EXPECT_EQ(trigger->m_IsTweaked, 0);

    const f32 negative = -2.0f;
    trigger->Tweak(26, &negative);
    EXPECT_EQ(a.m_RailMaxDistance, -2.0f);
    const f32 zero = 0.0f;
    trigger->Tweak(26, &zero);
    EXPECT_EQ(a.m_RailMaxDistance, FLT_MAX);
}

// Each field reaches its attribute; the flags are bits from the top of the flag word.
TEST_F(CameraKindsTest, TriggerFieldsAndFlags) {
    EntityFileWriter writer("HybridGameCameraTrigger");
    writer.Text("Comment", "A comment much longer than thirty-one characters")
        .U32("Priority", static_cast<u32>(-3))
        .U32("CameraType", 4)
        .U32("OverrideTimeToReset", 7)
        .Float("TimeToReset", 0.5f)
        .U32("OverrideFOV", 1)
        .Floats("CameraLookOffset", {1.0f, 2.0f, 3.0f, 0.0f})
        .U32("TargetOverrideType", 3)
        .Floats("TargetRailEnd", {4.0f, 5.0f, 6.0f, 0.0f})
        .U32("UseTargetRailPlayer", 1)
        .U32("DraggedIgnoreNav", 1)
        .Float("RailMaxDistance", 12.0f)
        .U32("RailLockOnY", 1)
        .U32("RailYPlayerRelative", 0)
        .Float("OrbitTilt", 30.0f);
    auto* trigger = Load<cHybridGameCameraTrigger>(writer, "Full");
    ASSERT_NE(trigger, nullptr);
    const sGameCameraTriggerAttributes& a = trigger->m_GameCameraTriggerAttributes;
    EXPECT_STREQ(a.m_Comment, "A comment much longer than thir") << "31 characters and the terminator";
    EXPECT_EQ(a.m_Priority, -3);
    EXPECT_EQ(a.m_CameraType, 4u);
    EXPECT_EQ(a.m_TimeToReset, 0.5f);
    EXPECT_EQ(a.m_CameraLookOffset.y, 2.0f);
    EXPECT_EQ(a.m_TargetOverrideType, 3u);
    EXPECT_EQ(a.m_TargetRailEnd.z, 6.0f);
    EXPECT_EQ(a.m_RailMaxDistance, 12.0f);
    EXPECT_EQ(a.m_OrbitTilt, 30.0f);
    // From the top bit: time override, field of view, ignore navigation, lock on y, y player relative,
    // use target rail player.
    EXPECT_EQ(a.m_Flags, 0x80000000u | 0x40000000u | 0x20000000u | 0x10000000u | 0x04000000u);

    const char longer[] = "0123456789012345678901234567890123456789";
    trigger->Tweak(0, longer);
    EXPECT_STREQ(a.m_Comment, "0123456789012345678901234567890");
    const u32 off = 0;
    trigger->Tweak(5, &off);
    EXPECT_FALSE(a.Flag(eGCT_OVERRIDE_FOV));
    const cVector position(7.0f, 8.0f, 9.0f, 0.0f);
    trigger->Tweak(21, &position);
    EXPECT_EQ(a.m_StaticPosition.y, 8.0f);
}

// A camera type above 5 or a target override type above 3 from the file is taken as 0 (a cut volume,
// the default target), with one line.
TEST_F(CameraKindsTest, TypesOutOfRangeBecomeACutVolume) {
    Morwel::PlatformTraceCapture trace;
    EntityFileWriter writer("HybridGameCameraTrigger");
    writer.U32("CameraType", 9).U32("TargetOverrideType", 4);
    auto* trigger = Load<cHybridGameCameraTrigger>(writer, "Odd");
    ASSERT_NE(trigger, nullptr);
    EXPECT_EQ(trigger->m_GameCameraTriggerAttributes.m_CameraType, 0u);
    EXPECT_EQ(trigger->m_GameCameraTriggerAttributes.m_TargetOverrideType, 0u);
    EXPECT_EQ(Count(trace, "cHybridGameCameraTrigger: Odd"), 1u);

    EntityFileWriter good("HybridGameCameraTrigger");
    good.U32("CameraType", 5).U32("TargetOverrideType", 3);
    auto* fine = Load<cHybridGameCameraTrigger>(good, "Fine");
    ASSERT_NE(fine, nullptr);
    EXPECT_EQ(fine->m_GameCameraTriggerAttributes.m_CameraType, 5u);
    EXPECT_EQ(fine->m_GameCameraTriggerAttributes.m_TargetOverrideType, 3u);
    EXPECT_EQ(Count(trace, "cHybridGameCameraTrigger: Fine"), 0u);

    const u32 seven = 7;
    fine->Tweak(2, &seven);
    EXPECT_EQ(fine->m_GameCameraTriggerAttributes.m_CameraType, 0u) << "a tweak is limited the same way";
}

// Triggers and drag resets join the registry's lists at Init (the newest at the head) and leave them
// at DeInit; a tweak makes a trigger a cut volume for the two steps that follow.
TEST_F(CameraKindsTest, TriggersAndDragResetsFollowTheirEntities) {
    EntityFileWriter first("HybridGameCameraTrigger");
    EntityFileWriter second("HybridGameCameraTrigger");
    EntityFileWriter reset("HybridCameraDragReset");
    reset.Translation(1.0f, 0.0f, 2.0f);
    auto* a = Load<cHybridGameCameraTrigger>(first, "First");
    auto* b = Load<cHybridGameCameraTrigger>(second, "Second");
    auto* r = Load<cHybridCameraDragReset>(reset, "Reset");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(mRegistry->m_GameCameraTriggerList, b);
    EXPECT_EQ(b->m_pNext, a);
    EXPECT_EQ(mRegistry->m_CameraDragResetList, r);

    const f32 priority = 1.0f;
    b->Tweak(40, &priority);
    EXPECT_EQ(b->m_IsTweaked, 2) << "any field counts as an edit";
    b->SimUpdate(cTime(0));
    b->SimUpdate(cTime(0));
    b->SimUpdate(cTime(0));
    EXPECT_EQ(b->m_IsTweaked, 0);

    gHybridManager.HybridDestroy(b);
    gHybridManager.HybridDestroy(r);
    EXPECT_EQ(mRegistry->m_GameCameraTriggerList, a);
    EXPECT_EQ(a->m_pPrev, nullptr);
    EXPECT_EQ(mRegistry->m_CameraDragResetList, nullptr);
}

// [SECTION] Lerping variables and the ring

// A request in the middle of a blend freezes the one before at its blended value and blends on from
// there; a blend time of 0 is taken whole.
TEST(GameCameraLerpingVariable, RequestsBlendAndFreeze) {
    cGameCameraLerpingVariable<f32> fov;
    fov.Settle(0.0f, 1000);
    fov.Request(10.0f, 1000, 1.0f);
    fov.Update(1500);
    const float halfway = 10.0f * Blend(0.5f);
    EXPECT_NEAR(fov.Get(), halfway, kEps);
    fov.Request(20.0f, 1500, 1.0f);
    fov.Update(1500);
    EXPECT_NEAR(fov.Get(), halfway, kEps) << "starts from the frozen value";
    fov.Update(1750);
    EXPECT_NEAR(fov.Get(), halfway + (20.0f - halfway) * Blend(0.25f), kEps);
    fov.Update(2500);
    EXPECT_EQ(fov.Get(), 20.0f);

    cGameCameraLerpingVariable<cVector> offset;
    offset.Settle(cVector(1.0f, 1.0f, 1.0f, 0.0f), 0);
    offset.Request(cVector(4.0f, 5.0f, 6.0f, 0.0f), 3000, 0.0f);
    offset.Update(3000);
    ExpectNear(offset.Get(), 4.0f, 5.0f, 6.0f, "blend time 0");
}

sGameCameraTriggerAttributes StaticAttributes(float x) {
    sGameCameraTriggerAttributes a;
    a.m_CameraType = 2;
    a.m_StaticPosition = cVector(x, 0.0f, 0.0f, 0.0f);
    return a;
}

// After ResetBehaviours the default restart fills slot 0; a sixth behaviour takes the oldest's place
// and finishes the one after it; a dragged trigger retargets a dragged newest in place.
TEST(GameCameraRing, SlotsAndDraggedRetargeting) {
    cHybridGameCamera camera;
    camera.ResetBehaviours();
    EXPECT_EQ(camera.m_CurrentBehaviour, -1);
    camera.AddNewDefaultBehaviour(100);
    EXPECT_EQ(camera.m_CurrentBehaviour, 0);
    EXPECT_EQ(camera.m_Behaviours[0].m_Behaviour, GameCameraBehaviour::DRAGGED);
    EXPECT_STREQ(camera.m_Behaviours[0].m_Comment, "Default");

    camera.m_Behaviours[0].m_DraggedPosition = cVector(1.0f, 2.0f, 3.0f, 0.0f);
    sGameCameraTriggerAttributes dragged;
    dragged.m_CameraType = 1;
    dragged.m_DraggedDistance = 6.0f;
    CopyGameCameraComment(dragged.m_Comment, "Corridor");
    camera.AddNewBehaviour(200, 1.0f, dragged, false);
    EXPECT_EQ(camera.m_CurrentBehaviour, 0) << "same slot";
    EXPECT_STREQ(camera.m_Behaviours[0].m_Comment, "Corridor");
    ExpectNear(camera.m_Behaviours[0].m_DraggedPosition, 1.0f, 2.0f, 3.0f, "positions kept");
    const auto& distance = camera.m_Behaviours[0].m_DraggedDistance;
    EXPECT_EQ(distance.m_Requests[distance.m_CurrentRequest].m_Value, 6.0f);
    EXPECT_EQ(distance.m_Requests[distance.m_CurrentRequest].m_TimeRequested, 200u);

    camera.AddNewBehaviour(300, 1.0f, dragged, true);
    EXPECT_EQ(camera.m_CurrentBehaviour, 1) << "a cut starts a new one";
    for (int i = 2; i <= 4; ++i) {
        camera.AddNewBehaviour(300 + i, 1.0f, StaticAttributes(static_cast<float>(i)), false);
    }
    EXPECT_EQ(camera.m_CurrentBehaviour, 4);
    EXPECT_TRUE(camera.m_Behaviours[0].m_Finished) << "a full ring finishes its oldest";
    EXPECT_FALSE(camera.m_Behaviours[1].m_Finished);
    camera.AddNewBehaviour(400, 1.0f, StaticAttributes(5.0f), false);
    EXPECT_EQ(camera.m_CurrentBehaviour, 0);
    EXPECT_EQ(camera.m_Behaviours[0].m_Behaviour, GameCameraBehaviour::STATIC);
    EXPECT_TRUE(camera.m_Behaviours[1].m_Finished) << "the oldest left is finished";
    EXPECT_FALSE(camera.m_Behaviours[2].m_Finished);

    camera.FinishBehaviour(3);
    EXPECT_TRUE(camera.m_Behaviours[3].m_Finished);
    EXPECT_FALSE(camera.m_Behaviours[1].IsValid());
    EXPECT_FALSE(camera.m_Behaviours[2].IsValid());
    EXPECT_TRUE(camera.m_Behaviours[4].IsValid());
    EXPECT_TRUE(camera.m_Behaviours[0].IsValid());
}

// [SECTION] Behaviours

struct BehaviourCase {
    const char* name;
    sGameCameraTriggerAttributes attributes;
    cVector target;       // the target point
    cVector camera;       // expected camera position
    cVector lookAt;       // expected look-at point
};

sGameCameraTriggerAttributes Attributes(u32 type, u32 targetType = 0) {
    sGameCameraTriggerAttributes a;
    a.m_CameraType = type;
    a.m_TargetOverrideType = targetType;
    a.m_RailMaxDistance = FLT_MAX;
    return a;
}

// Each behaviour type's camera and look-at from its attributes (a camera whose target offset is zero).
TEST(GameCameraBehaviours, PlaceTheCamera) {
    std::vector<BehaviourCase> cases;
    {
        auto a = Attributes(2);
        a.m_StaticPosition = cVector(1.0f, 2.0f, 3.0f, 0.0f);
        cases.push_back({"static", a, cVector(0.0f, 0.0f, 5.0f), cVector(1.0f, 2.0f, 3.0f), cVector(0.0f, 0.0f, 5.0f)});
    }
    {
        auto a = Attributes(4);
        a.m_OrbitDistance = 2.0f;
        cases.push_back({"orbit straight", a, cVector(1.0f, 0.0f, 0.0f), cVector(1.0f, 0.0f, 2.0f), cVector(1.0f, 0.0f, 0.0f)});
        // Turned by -90 degrees about y in the foundation's sense of a y turn.
        a.m_OrbitRotation = 90.0f;
        cMatrix turn;
        turn.BuildRotateY(-1.5707964f);
        const cVector side = turn.ApplyAxes(cVector(0.0f, 0.0f, 2.0f, 0.0f));
        cases.push_back({"orbit turned", a, cVector(1.0f, 0.0f, 0.0f), cVector(1.0f + side.x, 0.0f, side.z),
                         cVector(1.0f, 0.0f, 0.0f)});
    }
    {
        // The player rail runs x 0..10, the camera rail z 0..20: halfway along one is halfway on the other.
        auto a = Attributes(3);
        a.m_RailStart = cVector(0.0f, 1.0f, 0.0f);
        a.m_RailEnd = cVector(0.0f, 1.0f, 20.0f);
        a.m_RailPlayerStart = cVector(0.0f, 0.0f, 0.0f);
        a.m_RailPlayerEnd = cVector(10.0f, 0.0f, 0.0f);
        cases.push_back({"rail", a, cVector(5.0f, 0.0f, 3.0f), cVector(0.0f, 1.0f, 10.0f), cVector(5.0f, 0.0f, 3.0f)});
        // At 0.7 along, the rail point (0, 1, 14) is sqrt(245) from the look-at (7, 1, 0): pulled in to 2.
        a.m_RailMaxDistance = 2.0f;
        const float away = 2.0f / std::sqrt(245.0f);
        cases.push_back({"rail pulled in", a, cVector(7.0f, 1.0f, 0.0f), cVector(7.0f - 7.0f * away, 1.0f, 14.0f * away),
                         cVector(7.0f, 1.0f, 0.0f)});
        auto shortRail = Attributes(3);
        shortRail.m_RailStart = shortRail.m_RailEnd = cVector(3.0f, 3.0f, 3.0f);
        cases.push_back({"short rail", shortRail, cVector(1.0f, 0.0f, 0.0f), cVector(3.0f, 3.0f, 3.0f), cVector(1.0f, 0.0f, 0.0f)});
        auto shortPlayer = Attributes(3);
        shortPlayer.m_RailEnd = cVector(0.0f, 0.0f, 8.0f);
        cases.push_back({"short player rail", shortPlayer, cVector(1.0f, 0.0f, 0.0f), cVector(0.0f, 0.0f, 4.0f),
                         cVector(1.0f, 0.0f, 0.0f)});
    }
    {
        auto a = Attributes(2, 3);
        a.m_StaticPosition = cVector(0.0f, 5.0f, 0.0f);
        a.m_TargetRailStart = cVector(0.0f, 0.0f, 0.0f);
        a.m_TargetRailEnd = cVector(0.0f, 4.0f, 0.0f);
        a.m_RailPlayerStart = cVector(0.0f, 0.0f, 0.0f);
        a.m_RailPlayerEnd = cVector(8.0f, 0.0f, 0.0f);
        cases.push_back({"target rail", a, cVector(2.0f, 0.0f, 1.0f), cVector(0.0f, 5.0f, 0.0f), cVector(0.0f, 1.0f, 0.0f)});
        a.m_RailPlayerEnd = a.m_RailPlayerStart;
        cases.push_back({"target rail midpoint", a, cVector(2.0f, 0.0f, 1.0f), cVector(0.0f, 5.0f, 0.0f), cVector(0.0f, 2.0f, 0.0f)});
    }
    {
        auto a = Attributes(2, 2);
        a.m_StaticPosition = cVector(0.0f, 0.0f, 4.0f);
        a.m_TargetOverride = cVector(9.0f, 9.0f, 9.0f);
        cases.push_back({"target position", a, cVector(0.0f, 0.0f, 0.0f), cVector(0.0f, 0.0f, 4.0f), cVector(9.0f, 9.0f, 9.0f)});
        auto offset = Attributes(2, 1);
        offset.m_StaticPosition = cVector(0.0f, 0.0f, 4.0f);
        offset.m_TargetOverride = cVector(0.0f, 1.0f, 0.0f);
        cases.push_back({"target offset", offset, cVector(2.0f, 0.0f, 0.0f), cVector(0.0f, 0.0f, 4.0f), cVector(2.0f, 1.0f, 0.0f)});
    }
    {
        // Looking from +z at the origin: forward (0, 0, 1), right = y x forward = (1, 0, 0), up = forward x
        // right = (0, 1, 0).
        auto a = Attributes(2);
        a.m_StaticPosition = cVector(0.0f, 0.0f, 4.0f);
        a.m_CameraLookOffset = cVector(1.0f, 2.0f, 3.0f);
        cases.push_back({"look offset", a, cVector(0.0f, 0.0f, 0.0f), cVector(1.0f, 2.0f, 7.0f), cVector(0.0f, 0.0f, 0.0f)});
        a.m_StaticPosition = cVector(0.0f, 4.0f, 0.0f);
        cases.push_back({"look offset straight down: no right axis", a, cVector(0.0f, 0.0f, 0.0f), cVector(0.0f, 7.0f, 0.0f),
                         cVector(0.0f, 0.0f, 0.0f)});
        a.m_StaticPosition = cVector(0.0f, 0.0f, 0.0f);
        cases.push_back({"look offset on the target: no axis", a, cVector(0.0f, 0.0f, 0.0f), cVector(0.0f, 0.0f, 0.0f),
                         cVector(0.0f, 0.0f, 0.0f)});
    }
    for (const BehaviourCase& c : cases) {
        SCOPED_TRACE(c.name);
        cHybridGameCamera camera;
        camera.m_DefaultTargetOffset = cVector(0.0f, 0.0f, 0.0f, 0.0f);
        GameCameraBehaviour behaviour;
        behaviour.Reset(0, 0.0f);
        behaviour.InitialiseFromAttributes(0, c.attributes, camera);
        behaviour.ProcessBehaviour(40, c.target, false, nullptr, true, camera);
        ExpectNear(behaviour.m_CameraPosition, c.camera.x, c.camera.y, c.camera.z, "camera");
        ExpectNear(behaviour.m_TargetPosition, c.lookAt.x, c.lookAt.y, c.lookAt.z, "look-at");
    }
}

float gSphereFraction = 1.0f;
int gSphereCasts = 0;
bool FakeSphere(f32, const cVector&, const cVector&, u32, u32, f32& fraction, cVector*, cVector*, Hybrid**) {
    ++gSphereCasts;
    if (gSphereFraction >= 1.0f) {
        return false;
    }
    fraction = gSphereFraction;
    return true;
}

// The dragged camera hangs behind the look-at at its distance; a sphere hit on the way pulls it in to
// the hit, keeping its height.
TEST(GameCameraBehaviours, DraggedShortensOnASphereHit) {
    cHybridGameCamera::msCastSphere = &FakeSphere;
    for (const float hit : {1.0f, 0.5f}) {
        SCOPED_TRACE(hit);
        gSphereFraction = hit;
        gSphereCasts = 0;
        cHybridGameCamera camera;
        camera.m_DefaultTargetOffset = cVector(0.0f, 0.0f, 0.0f, 0.0f);
        camera.m_LastCamera = cVector(0.0f, 0.0f, 5.0f, 0.0f);
        auto a = Attributes(1);
        a.m_DraggedTilt = 0.0f;
        a.m_DraggedDistance = 3.0f;
        a.m_DraggedMinDistance = 1.0f;
        a.m_DraggedUpYLimit = 1.0f;
        a.m_DraggedDownYLimit = 1.0f;
        GameCameraBehaviour behaviour;
        behaviour.Reset(0, 0.0f);
        behaviour.InitialiseFromAttributes(0, a, camera);
        behaviour.ProcessBehaviour(40, cVector(0.0f, 0.0f, 0.0f), false, nullptr, true, camera);
        EXPECT_EQ(gSphereCasts, 1);
        ExpectNear(behaviour.m_CameraPosition, 0.0f, 0.0f, 3.0f * hit, "camera");
        ExpectNear(behaviour.m_DraggedPosition, 0.0f, 0.0f, 3.0f * hit, "dragged position");
    }
    cHybridGameCamera::msCastSphere = &PhysicsHelper::CastSphere;
}

// [SECTION] The game camera's step

// The game camera becomes the current shot and the registry's camera at Init; a seed's or a tweak's
// field of view is put back to 90 at the next step, with a default behaviour started again.
TEST_F(CameraKindsTest, GameCameraInitAndTheFirstStepReset) {
    EntityFileWriter writer("HybridGameCamera");
    writer.Text("CameraName", "GameCam").Float("FOV", 60.0f).Float("NearClipDistance", 0.5f).Translation(1.0f, 2.0f, 3.0f);
    auto* camera = Load<cHybridGameCamera>(writer, "TheCamera");
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(mRegistry->GetGameCamera(), camera);
    EXPECT_EQ(Director().GetCurrentShot(), camera);
    EXPECT_EQ(mCameras->GetShotByName("GameCam"), camera);
    EXPECT_TRUE(camera->m_IsOn);
    EXPECT_EQ(camera->m_State.m_NearClipDistance, 0.5f);
    ExpectNear(Director().GetOutputState().m_TargetPosition, 2.0f, 2.0f, 3.0f, "looks along +x from the entity");
    EXPECT_EQ(camera->m_DefaultFOV, 60.0f);

    Step(camera);
    EXPECT_EQ(camera->m_DefaultFOV, 90.0f);
    EXPECT_EQ(camera->m_State.m_Fov, 90.0f);
    EXPECT_EQ(camera->m_CurrentBehaviour, 0);
    EXPECT_EQ(camera->m_Behaviours[0].m_Behaviour, GameCameraBehaviour::DRAGGED);

    const f32 sixty = 60.0f;
    camera->Tweak(2, &sixty);
    EXPECT_EQ(camera->m_DefaultFOV, 60.0f);
    Step(camera);
    EXPECT_EQ(camera->m_DefaultFOV, 90.0f);
    EXPECT_EQ(camera->m_State.m_Fov, 90.0f);

    gHybridManager.HybridDestroy(camera);
    EXPECT_EQ(mRegistry->GetGameCamera(), nullptr);
    EXPECT_EQ(mCameras->GetShotByName("GameCam"), nullptr);
}

// A requested cut makes the next two steps cuts: the camera takes the blended place at once; after
// them it moves half-way each step. A camera that is not the current shot cuts every step.
TEST_F(CameraKindsTest, CutsLastTwoStepsAndSkipSmoothing) {
    EntityFileWriter writer("HybridGameCamera");
    writer.Text("CameraName", "GameCam");
    auto* camera = Load<cHybridGameCamera>(writer, "TheCamera");
    ASSERT_NE(camera, nullptr);
    const auto stepIsCut = [&] {
        camera->m_SkipRenderInterpolation = false;
        AGENT_INTERFACE_CAMERA_HAS_CHANGED = false;
        const cVector last = camera->m_LastCamera;
        Step(camera);
        const cVector blended = camera->m_Behaviours[camera->m_CurrentBehaviour].m_CameraPosition;
        const bool cut = camera->m_SkipRenderInterpolation;
        EXPECT_EQ(AGENT_INTERFACE_CAMERA_HAS_CHANGED, cut);
        const cVector expected = cut ? blended : (last + blended) * 0.5f;
        ExpectNear(camera->m_State.m_Position, expected.x, expected.y, expected.z, cut ? "cut" : "smoothed");
        return cut;
    };
    // Init asks for a reset, which is an instant cut.
    EXPECT_TRUE(stepIsCut());
    EXPECT_TRUE(stepIsCut());
    EXPECT_FALSE(stepIsCut());
    camera->ForceInstantCut();
    EXPECT_TRUE(stepIsCut());
    EXPECT_TRUE(stepIsCut());
    EXPECT_FALSE(stepIsCut());
    EXPECT_FALSE(stepIsCut());
    Director().m_pCurrentShot = nullptr;
    EXPECT_TRUE(stepIsCut()) << "not the current shot";
}

// A player the test supplies, standing at `at`.
Hybrid* gPlayer = nullptr;

// Which trigger chooses the camera's behaviour, with a player the test moves about.
TEST_F(CameraKindsTest, TriggerChoiceFollowsThePlayer) {
    EntityFileWriter player("HybridLocator");
    gPlayer = Load<Hybrid>(player, "Player");
    ASSERT_NE(gPlayer, nullptr);
    cHybridGameCamera::msTargetPlayerSource = [] { return gPlayer; };
    const auto moveTo = [](float x) { gPlayer->mPosition.SetAxisW(cVector(x, 0.0f, 0.0f, 1.0f)); };
    moveTo(0.0f);
    // A box trigger four units wide centred at (x, 0, 0), choosing a static camera at `at`.
    int made = 0;
    const auto trigger = [&](float x, s32 priority, u32 type, float at) -> EntityFileWriter {
        EntityFileWriter w("HybridGameCameraTrigger");
        const float rows[16] = {4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 4, 0, x, 0, 0, 1};
        w.Matrix(rows).U32("Priority", static_cast<u32>(priority)).U32("CameraType", type);
        w.Floats("StaticPosition", {at, 0.0f, 0.0f, 0.0f});
        ++made;
        return w;
    };
    auto a = trigger(0.0f, 1, 2, 10.0f);
    auto b = trigger(1.0f, 1, 2, 20.0f);
    auto* A = Load<cHybridGameCameraTrigger>(a, "A");
    auto* B = Load<cHybridGameCameraTrigger>(b, "B");
    ASSERT_NE(A, nullptr);
    ASSERT_NE(B, nullptr);
    EntityFileWriter cameraFile("HybridGameCamera");
    cameraFile.Text("CameraName", "GameCam");
    auto* camera = Load<cHybridGameCamera>(cameraFile, "TheCamera");
    ASSERT_NE(camera, nullptr);
    const auto newest = [&]() -> const GameCameraBehaviour& { return camera->m_Behaviours[camera->m_CurrentBehaviour]; };
    const auto step = [&] {
        camera->m_SkipRenderInterpolation = false;
        Step(camera);
        return camera->m_SkipRenderInterpolation;
    };

    EXPECT_TRUE(step());
    EXPECT_TRUE(step());
    EXPECT_EQ(newest().m_StaticPosition.x, 20.0f) << "equal priority: the most recently registered";
    EXPECT_EQ(camera->m_LastCameraTypeTriggerHybridRef.GetpHybrid(), B);

    moveTo(-1.5f);
    EXPECT_FALSE(step());
    EXPECT_EQ(newest().m_StaticPosition.x, 10.0f);
    EXPECT_EQ(newest().m_TimeToReset, 5.0f) << "the camera's default time";
    const s32 slot = camera->m_CurrentBehaviour;
    moveTo(0.0f);
    EXPECT_FALSE(step());
    EXPECT_EQ(camera->m_CurrentBehaviour, slot) << "equal priority keeps the camera's trigger";

    // C overrides the time with 0 (a cut) at priority 0, D with 2 s at priority 2; D comes first in the
    // list, and the lower priority does not change the time.
    auto c = trigger(0.5f, 0, 2, 30.0f);
    c.U32("OverrideTimeToReset", 1).Float("TimeToReset", 0.0f);
    auto d = trigger(0.5f, 2, 2, 40.0f);
    d.U32("OverrideTimeToReset", 1).Float("TimeToReset", 2.0f);
    ASSERT_NE(Load<cHybridGameCameraTrigger>(c, "C"), nullptr);
    auto* D = Load<cHybridGameCameraTrigger>(d, "D");
    ASSERT_NE(D, nullptr);
    EXPECT_FALSE(step());
    EXPECT_EQ(newest().m_StaticPosition.x, 40.0f);
    EXPECT_EQ(newest().m_TimeToReset, 2.0f);

    // A cut volume where only A also holds the player: the change is a cut.
    auto e = trigger(-2.0f, 0, 0, 0.0f);
    ASSERT_NE(Load<cHybridGameCameraTrigger>(e, "E"), nullptr);
    moveTo(-1.8f);
    EXPECT_TRUE(step());
    EXPECT_EQ(camera->m_CurrentBehaviour, 0) << "a cut drops the ring";
    EXPECT_EQ(newest().m_StaticPosition.x, 10.0f);
    EXPECT_EQ(newest().m_TimeToReset, 0.0f);

    // An edited trigger is a cut volume until two of its own steps have passed.
    const u32 one = 1;
    B->Tweak(1, &one);
    EXPECT_TRUE(step());
    B->SimUpdate(Now());
    EXPECT_TRUE(step());
    B->SimUpdate(Now());
    EXPECT_FALSE(step());

    // Out of every trigger: the default behaviour, then nothing changes from step to step.
    moveTo(100.0f);
    EXPECT_FALSE(step());
    EXPECT_EQ(newest().m_Behaviour, GameCameraBehaviour::DRAGGED);
    EXPECT_STREQ(newest().m_Comment, "Default");
    const s32 defaultSlot = camera->m_CurrentBehaviour;
    const u32 started = newest().m_TimeRequested;
    EXPECT_FALSE(step());
    EXPECT_FALSE(step());
    EXPECT_EQ(camera->m_CurrentBehaviour, defaultSlot);
    EXPECT_EQ(newest().m_TimeRequested, started);
    EXPECT_EQ(camera->m_LastCameraTypeTriggerHybridRef.GetpHybrid(), nullptr);
    gPlayer = nullptr;
}

// [SECTION] Static and spline cameras

// A static camera placed without fields: 75 degrees, no focus, not switched on. A turned entity looks
// along its own -z; "StartInShot" makes the shot current at once.
TEST_F(CameraKindsTest, StaticCameraLooksAlongItsMinusZ) {
    EntityFileWriter plain("HybridStaticCamera");
    auto* still = Load<cHybridStaticCamera>(plain, "Still");
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->GetFov(), 75.0f);
    EXPECT_EQ(still->GetFocusDistance(), 0.0f);
    EXPECT_EQ(still->GetFocusRange(), 0.0f);
    EXPECT_FALSE(still->m_IsOn);
    EXPECT_EQ(mCameras->GetShotByName("Still"), still);

    // A quarter turn about y: the z row is (1, 0, 0), so the camera looks along -x.
    EntityFileWriter turned("HybridStaticCamera");
    const float rows[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 2, 3, 4, 1};
    turned.Matrix(rows).U32("StartInShot", 1).Float("FOV", 50.0f);
    auto* shot = Load<cHybridStaticCamera>(turned, "Turned");
    ASSERT_NE(shot, nullptr);
    ExpectNear(shot->m_State.m_Position, 2.0f, 3.0f, 4.0f, "position");
    ExpectNear(shot->m_State.m_TargetPosition, 1.0f, 3.0f, 4.0f, "target");
    EXPECT_EQ(shot->GetFov(), 50.0f);
    EXPECT_TRUE(shot->m_IsOn);
    EXPECT_EQ(Director().GetCurrentShot(), shot);
    shot->StopCamera();
    EXPECT_FALSE(shot->m_IsOn);
    EXPECT_NE(Director().GetCurrentShot(), shot);
}

class SplineCameraTest : public CameraKindsTest {
protected:
    // A straight curve from the origin to (10, 0, 0), its handles a third of the way in from each end.
    cHybridSplineCamera* Spline() {
        EntityFileWriter writer("HybridSplineCamera");
        writer.Vectors("Bezier", {0, 0, 0, 0, 10.0f / 3.0f, 0, 0, 0, 20.0f / 3.0f, 0, 0, 0, 10, 0, 0, 0});
        return Load<cHybridSplineCamera>(writer, "Dolly");
    }
    // Switches the shot on now and steps it at `seconds` after that.
    void At(cHybridSplineCamera* spline, float seconds) {
        Morwel::Clocks::m_GameClock[0] = mOn + cTime(static_cast<s32>(seconds * 3000.0f + 0.5f));
        spline->SimUpdate(Now());
    }
    void SwitchOn() {
        mOn = Now();
        Director().ActivateShot("Dolly", 0.0f, 0);
    }
    cTime mOn{0};
};

// Hold at the start, travel with the S curve, hold at the end up to and including its last moment, then
// switch off and go back to the curve's start. An animation time of 0 leaves only the holds.
TEST_F(SplineCameraTest, RunsThroughItsHoldsAndStops) {
    cHybridSplineCamera* spline = Spline();
    ASSERT_NE(spline, nullptr);
    EXPECT_NEAR(spline->mBezierLength, 10.0f, 1e-3f);
    spline->StartCamera(cVector(5.0f, 5.0f, 0.0f, 0.0f), 1.0f, 0.5f, 0.5f, 0.0f, 1.0f);
    SwitchOn();
    At(spline, 0.25f);
    EXPECT_NEAR(spline->m_State.m_Position.x, 0.0f, 1e-3f);
    ExpectNear(spline->m_State.m_TargetPosition, 5.0f, 5.0f, 0.0f, "looks at the point");
    At(spline, 0.75f);
    EXPECT_NEAR(spline->m_State.m_Position.x, 10.0f * (0.0625f * 3.0f - 2.0f * 0.015625f), 1e-3f) << "SCurve(0.25)";
    At(spline, 1.5f);
    EXPECT_NEAR(spline->m_State.m_Position.x, 10.0f, 1e-3f);
    At(spline, 2.0f);
    EXPECT_TRUE(spline->m_IsOn) << "the end hold's last moment";
    EXPECT_NEAR(spline->m_State.m_Position.x, 10.0f, 1e-3f);
    At(spline, 2.04f);
    EXPECT_FALSE(spline->m_IsOn);
    EXPECT_NEAR(spline->m_State.m_Position.x, 0.0f, 1e-3f);

    spline->StartCamera(cVector(0.0f, 0.0f, 0.0f, 0.0f), 0.0f, 0.5f, 0.5f, 0.2f, 0.8f);
    SwitchOn();
    At(spline, 0.25f);
    EXPECT_NEAR(spline->m_State.m_Position.x, 2.0f, 1e-3f);
    At(spline, 0.75f);
    EXPECT_NEAR(spline->m_State.m_Position.x, 8.0f, 1e-3f) << "no animation phase";
    At(spline, 1.04f);
    EXPECT_FALSE(spline->m_IsOn);
}

// With every duration 0 the camera stays where StartCamera put it; without a point or an entity it
// looks one tangent along the curve (back along it when the run goes backwards). The clip distances
// are the game camera's once one is registered.
TEST_F(SplineCameraTest, StaysPutAndLooksAlongTheCurve) {
    cHybridSplineCamera* spline = Spline();
    ASSERT_NE(spline, nullptr);
    spline->StartCamera(HybridRef(), 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    SwitchOn();
    for (float t : {0.04f, 1.0f, 10.0f}) {
        At(spline, t);
        EXPECT_TRUE(spline->m_IsOn);
        ExpectNear(spline->m_State.m_Position, 10.0f, 0.0f, 0.0f, "stays at the start value");
        ExpectNear(spline->m_State.m_TargetPosition, 9.0f, 0.0f, 0.0f, "looks back along the curve");
    }
    EXPECT_EQ(spline->m_State.m_NearClipDistance, CameraShotState::ms_DefaultNearClipDistance);
    EXPECT_EQ(spline->m_State.m_FarClipDistance, CameraShotState::ms_DefaultFarClipDistance);

    EntityFileWriter cameraFile("HybridGameCamera");
    cameraFile.Text("CameraName", "GameCam").Float("NearClipDistance", 0.5f).Float("FarClipDistance", 80.0f);
    ASSERT_NE(Load<cHybridGameCamera>(cameraFile, "TheCamera"), nullptr);
    spline->StartCamera(HybridRef(), 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    ExpectNear(spline->m_State.m_TargetPosition, 1.0f, 0.0f, 0.0f, "looks ahead along the curve");
    EXPECT_EQ(spline->m_State.m_NearClipDistance, 0.5f);
    EXPECT_EQ(spline->m_State.m_FarClipDistance, 80.0f);
}

}  // namespace
