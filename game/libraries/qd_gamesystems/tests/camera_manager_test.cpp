// The camera system: the shot table, the director's stack of shots, the shot state's matrix, the camera
// manager's records in the renderer's bridge slots over the real render data channel, and the screen
// projection.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "BrisaSmallAlloc.h"
#include "Common/PlatformTraceCapture.h"
#include "ModuleSystem/cModuleManager.h"
#include "Types/RenderFrameWorkTypes.h"
#include "Vodez/Vodez.h"
#include "Vodez/VodezModule.h"
#include "cCamera.h"
#include "cRenderFrameWork.h"
#include "framework/core/EventHandler/FrameworkMessages.h"
#include "framework/toolkits/time/Clocks.h"
#include "physics/PhysicsHelper.h"
#include "presentation/camera_system/CameraManager.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"
#include "streaming/QDZoneManager.h"
#include "testing/budget_allocator.h"

namespace {

class Shot : public CameraShotBase {
public:
    explicit Shot(const char* name = nullptr, bool registered = true) {
        if (name != nullptr) {
            Init(name, registered);
        }
    }
    void EnterShot() override { ++mEntered; }
    void ExitShot() override { ++mExited; }
    void ForceInstantCut() override { m_SkipRenderInterpolation = true; }
    int mEntered = 0;
    int mExited = 0;
};

constexpr float kManagerEps = 1e-5f;

void ExpectVector(const cVector& v, float x, float y, float z, float w, const char* what) {
    EXPECT_NEAR(v.x, x, kManagerEps) << what;
    EXPECT_NEAR(v.y, y, kManagerEps) << what;
    EXPECT_NEAR(v.z, z, kManagerEps) << what;
    EXPECT_NEAR(v.w, w, kManagerEps) << what;
}

// A camera manager built with its two bridge slots on a live render data channel, the in-game clock
// stepped by hand (40 ms a logic step).
class CameraManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(BrisaSmallAlloc::Init(&mHeap, 0x10000, 0x1000));
        ASSERT_EQ(gVodezModule.PreInit(&mHeap), 0);
        CameraMan::Reset();
        Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
        Morwel::Clocks::m_GameClock[0] = cTime::FromMilliseconds(1000);
        KVS::CEventHandler::RegisterMsg(KVS::iMsg_SetEnableDirectorsCamera, "iMsg_SetEnableDirectorsCamera", nullptr);
        KVS::CEventHandler::RegisterMsg(KVS::iMsg_SetDisableDirectorsCamera, "iMsg_SetDisableDirectorsCamera", nullptr);
        cRenderFrameWork::GetMe()->SetRenderAspect(1.5f);
        mCameras = std::make_unique<CameraManager>();
        mCameras->Initialise();
        mStart = Now();
        Advance();
    }
    void TearDown() override {
        mCameras.reset();
        EXPECT_EQ(CameraMan::ActiveCount(), 0u) << "the bridge slots go with the manager";
        KVS::CEventHandler::UnRegisterMsg(KVS::iMsg_SetEnableDirectorsCamera);
        KVS::CEventHandler::UnRegisterMsg(KVS::iMsg_SetDisableDirectorsCamera);
        cRenderFrameWork::GetMe()->SetRenderAspect(cCamera::default_aspect);
        QDZoneManager::ResetForTests();
        CameraMan::Reset();
        EXPECT_EQ(gVodezModule.PostDeInit(), 0);
        BrisaSmallAlloc::DeInit();
        Morwel::Clocks::m_GameClock[0] = cTime(0);
    }

    void Advance(s32 ms = 40) { Morwel::Clocks::m_GameClock[0] += cTime::FromMilliseconds(ms); }
    static cTime Now() { return Morwel::Clocks::m_GameClock[0]; }
    CameraDirector& Director() { return *mCameras->m_pDirector; }
    u16 Bridge(s32 index) const { return mCameras->m_BridgeCamArray[index]; }
    // The record a slot gives at a render time.
    static sCameraUpdate Read(u16 slot, const cTime& time) {
        sCameraUpdate out{};
        CameraMan::CameraSelect(slot, 15, time);
        EXPECT_TRUE(CameraMan::CameraBuild(&out, 15, time)) << "slot " << slot;
        return out;
    }
    // The slot viewport 0 shows, 0xFFFF when none.
    static u16 ViewportZeroSlot() {
        const CameraMan::sCam* cam = CameraMan::mSelections[0].mpCamNew;
        return cam != nullptr ? static_cast<u16>(cam - CameraMan::mCameras) : 0xFFFF;
    }
    // A shot at (x, 0, 0) looking along +z.
    static void Place(Shot& shot, float x) {
        shot.m_State.m_Position = cVector(x, 0.0f, 0.0f, 1.0f);
        shot.m_State.m_TargetPosition = cVector(x, 0.0f, 10.0f, 1.0f);
    }

    Testing::BudgetAllocator mHeap;
    std::unique_ptr<CameraManager> mCameras;
    cTime mStart{0};  // the manager's construction
};

// [SECTION] Shot table

// The physics helper's close-down empties the running camera manager's shot table.
TEST_F(CameraManagerTest, ThePhysicsHelpersDeInitialiseCleansTheShotTable) {
    Shot a("Near"), b("Far");
    ASSERT_EQ(mCameras->m_NumActiveShots, 2);
    PhysicsHelper::DeInitialise();
    EXPECT_EQ(mCameras->m_NumActiveShots, 0);
    EXPECT_EQ(mCameras->GetShotByName("Near"), nullptr);
    Shot c("Again");
    EXPECT_EQ(c.m_ID, 0) << "the table starts over";
}

// Between two chapters, once the old one has gone (step 10 of a level load), the physics helper closes
// down with the level services, so the old chapter's shots leave the table.
TEST_F(CameraManagerTest, ALevelLoadBetweenChaptersCleansTheShotTable) {
    Shot a("OldChapter");
    GameFlowStateController flow;
    flow.Initialise();
    ASSERT_TRUE(flow.SetState(GAMESTATE_LOAD_LEVEL, nullptr));
    flow.m_LoadLevelState.m_Step = 10;
    flow.m_LoadLevelState.m_IsChapterLoaded = true;
    flow.m_GameFlowStateMachine.GetState(GAMESTATE_LOAD_LEVEL)->Process();
    EXPECT_EQ(mCameras->m_NumActiveShots, 1) << "the old chapter is still there";
    flow.m_LoadLevelState.m_IsChapterLoaded = false;
    flow.m_GameFlowStateMachine.GetState(GAMESTATE_LOAD_LEVEL)->Process();
    EXPECT_EQ(flow.m_LoadLevelState.m_Step, 11u);
    EXPECT_EQ(mCameras->m_NumActiveShots, 0);
    EXPECT_EQ(mCameras->GetShotByName("OldChapter"), nullptr);
    GameState::SetPausedONLYCallFromGameFlowStateController(false);
}

// Capacity 128: the 129th registration is refused, as is a second shot of a registered name, also after
// removals made room. Ids are table positions at registration and are not renumbered by removals;
// lookups by a position outside the table and by a null or differently cased name give null.
TEST_F(CameraManagerTest, ShotTableRefusesTheFullTableAndDuplicateNames) {
    std::vector<std::unique_ptr<Shot>> shots;
    for (s32 i = 0; i < 128; ++i) {
        shots.push_back(std::make_unique<Shot>(("Shot" + std::to_string(i)).c_str()));
        EXPECT_EQ(shots.back()->m_ID, i);
    }
    EXPECT_EQ(mCameras->m_NumActiveShots, 128);
    Shot extra;
    extra.Init("Extra", false);
    EXPECT_FALSE(mCameras->RegisterShot(&extra)) << "129th";
    Shot fullTwin;
    fullTwin.Init("Shot3", false);
    EXPECT_FALSE(mCameras->RegisterShot(&fullTwin));

    shots[1]->DeInit();
    shots[5]->DeInit();
    EXPECT_EQ(mCameras->m_NumActiveShots, 126);
    EXPECT_EQ(mCameras->GetShotByID(1), shots[2].get()) << "later entries move down";
    EXPECT_EQ(shots[2]->m_ID, 2) << "ids are not renumbered";
    EXPECT_EQ(mCameras->GetShotByID(125), shots[127].get());
    EXPECT_EQ(mCameras->GetShotByID(126), nullptr);
    EXPECT_EQ(mCameras->GetShotByID(-1), nullptr);

    Shot twin;
    twin.Init("Shot7", false);
    EXPECT_FALSE(mCameras->RegisterShot(&twin)) << "a registered name, with room in the table";
    // Its removal takes nothing away: the table holds the first shot of that name.
    twin.DeInit();
    EXPECT_EQ(mCameras->GetShotByName("Shot7"), shots[7].get());
    EXPECT_TRUE(mCameras->RegisterShot(&extra));
    EXPECT_EQ(extra.m_ID, 126) << "the id is the position it took";
    EXPECT_EQ(mCameras->GetShotByName("shot7"), nullptr);
    EXPECT_EQ(mCameras->GetShotByName(nullptr), nullptr);
    EXPECT_EQ(mCameras->GetShotByName("Shot1"), nullptr);
}

// Removing the current shot leaves the director without a shot (and without ExitShot) until its next
// step, which enters the most recently switched-on shot still on; so does the shot's destruction.
TEST_F(CameraManagerTest, RemovingTheCurrentShotFallsBackAtTheNextStep) {
    Shot a("A");
    Shot b("B");
    Director().ActivateShot("A", 2.0f, 15);
    Advance();
    Director().ActivateShot("B", 2.0f, 15);
    {
        Shot c("C");
        Advance();
        Director().ActivateShot("C", 2.0f, 15);
        mCameras->Process(false);
    }
    EXPECT_EQ(Director().GetCurrentShot(), nullptr);
    b.DeInit();
    EXPECT_EQ(b.mExited, 1) << "only the switch to C";
    mCameras->Process(false);
    EXPECT_EQ(Director().GetCurrentShot(), &a);
    EXPECT_EQ(a.mEntered, 2);
}

// [SECTION] Director

// A on, B on, B off: A is current again and entered again (it was exited when B came). A on, B on, A
// off: B stays current and A is still exited.
TEST_F(CameraManagerTest, DirectorSwitchesLikeAStack) {
    Shot a("A");
    Shot b("B");
    Director().ActivateShot("A", 2.0f, 15);
    Advance();
    Director().ActivateShot("B", 2.0f, 15);
    EXPECT_EQ(a.mExited, 1);
    EXPECT_EQ(b.mEntered, 1);
    EXPECT_TRUE(a.m_IsOn) << "the previous shot stays on";
    Director().DeactivateShot("B");
    EXPECT_FALSE(b.m_IsOn);
    EXPECT_EQ(b.mExited, 1);
    EXPECT_EQ(Director().GetCurrentShot(), &a);
    EXPECT_EQ(a.mEntered, 2);

    Advance();
    Director().ActivateShot("B", 2.0f, 15);
    Director().DeactivateShot("A");
    EXPECT_EQ(Director().GetCurrentShot(), &b);
    EXPECT_EQ(a.mExited, 3) << "exited when B came, and when switched off";
    Director().DeactivateShot("Nobody");
    Director().ActivateShot("Nobody", 0.0f, 0);
    EXPECT_EQ(Director().GetCurrentShot(), &b);
}

// Switching on the current shot again changes nothing: no exit, no enter, no new switch-on time.
TEST_F(CameraManagerTest, SwitchingOnTheCurrentShotDoesNothing) {
    Shot a("A");
    Director().ActivateShot("A", 2.0f, 15);
    const cTime on = a.m_OnTime;
    EXPECT_EQ(on, Now());
    Advance(500);
    Director().ActivateShot("A", 2.0f, 15);
    EXPECT_EQ(a.m_OnTime, on);
    EXPECT_EQ(a.mEntered, 1);
    EXPECT_EQ(a.mExited, 0);
}

// Shots switched on within the same millisecond: the later table position wins; a millisecond earlier
// loses whatever its position.
TEST_F(CameraManagerTest, TheMostRecentShotWinsAndTiesGoToTheLaterPosition) {
    Shot a("A");
    Shot b("B");
    Shot c("C");
    for (Shot* shot : {&a, &b, &c}) {
        shot->m_IsOn = true;
    }
    a.m_OnTime = cTime(302);  // 100 ms and 2 ticks
    b.m_OnTime = cTime(300);
    c.m_OnTime = cTime(297);  // 99 ms
    EXPECT_EQ(Director().FindMostRecentlyActivatedShotThatIsOn(), &b);
    c.m_OnTime = cTime(301);
    EXPECT_EQ(Director().FindMostRecentlyActivatedShotThatIsOn(), &c);
    a.m_OnTime = cTime(304);
    EXPECT_EQ(Director().FindMostRecentlyActivatedShotThatIsOn(), &a);
    mCameras->Process(false);
    EXPECT_EQ(Director().GetCurrentShot(), &a);
    EXPECT_EQ(Director().FindMostRecentlyActivatedShotThatIsOn(), nullptr) << "nothing while a shot is current";
}

// With no shot ever current the output keeps the constructed defaults: 90 degrees, 0.1 and 5000.
TEST_F(CameraManagerTest, OutputKeepsItsDefaultsWithoutAShot) {
    Shot a("A");
    mCameras->Process(false);
    const CameraShotState& out = Director().GetOutputState();
    EXPECT_EQ(out.m_Fov, 90.0f);
    EXPECT_EQ(out.m_NearClipDistance, 0.1f);
    EXPECT_EQ(out.m_FarClipDistance, 5000.0f);
}

// [SECTION] Shot state

// Look-at: row 2 towards the target, row 0 = up x row 2, position in row 3; the measured distance. A
// target on the position is moved one unit along +z and the camera looks along +z.
TEST(CameraShotState, LookAtAndTheNudge) {
    CameraShotState state;
    state.m_Position = cVector(1.0f, 2.0f, 3.0f, 1.0f);
    state.m_TargetPosition = cVector(4.0f, 2.0f, 3.0f, 1.0f);
    cMatrix m;
    EXPECT_NEAR(state.SetOrientFromTarget(m, true, true), 3.0f, kManagerEps);
    ExpectVector(m.za, 1, 0, 0, 0, "looks along +x");
    ExpectVector(m.xa, 0, 0, -1, 0, "right = up x dir");
    ExpectVector(m.ya, 0, 1, 0, 0, "up");
    EXPECT_EQ(state.SetOrientFromTarget(m, false, true), 0.0f) << "not measured";

    state.m_TargetPosition = state.m_Position;
    EXPECT_EQ(state.SetOrientFromTarget(m, true, false), 0.0f) << "measured without the nudge";
    ExpectVector(state.m_TargetPosition, 1, 2, 3, 1, "unmoved");
    state.BuildViewMatrix(m);
    ExpectVector(state.m_TargetPosition, 1, 2, 4, 1, "nudged along +z, w of the position");
    ExpectVector(m.za, 0, 0, 1, 0, "looks along +z");
    ExpectVector(m.wa, 1, 2, 3, 1, "position row");
}

// A roll of 90 degrees turns the camera about its viewing axis: its old right vector becomes its up
// vector (and its old up its left); a given matrix is used as it is.
TEST(CameraShotState, RollAndGivenMatrix) {
    CameraShotState state;
    state.m_Position = cVector(0.0f, 0.0f, 0.0f, 1.0f);
    state.m_TargetPosition = cVector(0.0f, 0.0f, 5.0f, 1.0f);
    cMatrix level;
    state.BuildViewMatrix(level);
    state.m_Roll = 90.0f;
    cMatrix rolled;
    state.BuildViewMatrix(rolled);
    ExpectVector(rolled.ya, level.xa.x, level.xa.y, level.xa.z, 0, "right onto up");
    ExpectVector(rolled.xa, -level.ya.x, -level.ya.y, -level.ya.z, 0, "up onto left");
    ExpectVector(rolled.za, 0, 0, 1, 0, "the viewing axis stays");

    state.m_UseViewMatrix = true;
    state.m_ViewMatrix = cMatrix(cVector(0, 0, 1, 0), cVector(0, 1, 0, 0), cVector(-1, 0, 0, 0), cVector(7, 8, 9, 1));
    cMatrix given;
    state.BuildViewMatrix(given);
    ExpectVector(given.za, -1, 0, 0, 0, "as given");
    ExpectVector(given.wa, 7, 8, 9, 1, "as given");
}

// [SECTION] Renderer records

// The constructor writes the default record into both bridge slots and shows bridge slot 0.
TEST_F(CameraManagerTest, StartsWithTheDefaultRecordInBothSlots) {
    EXPECT_EQ(CameraMan::ActiveCount(), 2u);
    EXPECT_NE(Bridge(0), Bridge(1));
    EXPECT_EQ(ViewportZeroSlot(), Bridge(0));
    for (s32 i = 0; i < 2; ++i) {
        const sCameraUpdate r = Read(Bridge(i), mStart);
        ExpectVector(r.Dir, 0, 0, -1, 0, "default direction");
        ExpectVector(r.Up, 0, 1, 0, 0, "default up");
        EXPECT_EQ(r.FovV, 45.0f);
        EXPECT_EQ(r.Near, 1.0f);
        EXPECT_EQ(r.Far, 100.0f);
        EXPECT_EQ(r.FocusDistance, 20.0f);
        EXPECT_EQ(r.ProjectionType, PERSPECTIVE);
    }
    EXPECT_TRUE(mCameras->m_EnableZoneTracking);
}

// The first shot after start-up is not a cut, and steps within a shot blend. A later change of shot
// flips the shown slot, writes the new record there as a teleport at the step's time (a render time
// before it reads the new record, not a blend), keeps the previous record in the hidden slot and
// selects the shown slot for viewport 0 at that time.
TEST_F(CameraManagerTest, AChangeOfShotCutsToTheOtherBridgeSlot) {
    Shot a("A");
    Shot b("B");
    Place(a, 2.0f);
    Place(b, 50.0f);
    a.m_State.m_Fov = 40.0f;
    Director().ActivateShot("A", 2.0f, 15);
    mCameras->Process(false);
    EXPECT_EQ(mCameras->m_BridgeRenderCam, 0) << "the first shot is not a cut";
    EXPECT_EQ(mCameras->m_CutCount, 0u);
    const cTime first = Now();
    sCameraUpdate r = Read(Bridge(0), first);
    ExpectVector(r.Pos, 2, 0, 0, 0, "shot A's camera");
    ExpectVector(r.Dir, 0, 0, 1, 0, "towards A's target");
    EXPECT_EQ(r.FovV, 40.0f);
    EXPECT_EQ(mCameras->m_LastUpdateTime, first);

    Advance();
    Place(a, 3.0f);
    mCameras->Process(false);
    EXPECT_EQ(mCameras->m_BridgeRenderCam, 0) << "the same shot again";
    ExpectVector(Read(Bridge(0), Now() - cTime::FromMilliseconds(20)).Pos, 2.5f, 0, 0, 0, "blended within a shot");

    Advance();
    Director().ActivateShot("B", 2.0f, 15);
    Morwel::PlatformTraceCapture trace;
    mCameras->Process(false);
    EXPECT_EQ(trace.Lines(), std::vector<std::string>{"CameraManager: cut from \"A\" to \"B\"\n"});
    const cTime cut = Now();
    EXPECT_EQ(mCameras->m_BridgeRenderCam, 1);
    EXPECT_EQ(mCameras->m_CutCount, 1u);
    EXPECT_EQ(ViewportZeroSlot(), Bridge(1));
    EXPECT_EQ(CameraMan::mSelections[0].mSelectionTime, cut);
    // Half-way between the last write to this slot and the cut: a teleport reads the new record whole.
    r = Read(Bridge(1), cut - cTime::FromMilliseconds(40));
    ExpectVector(r.Pos, 50, 0, 0, 0, "no blend into the cut");
    r = Read(Bridge(0), cut);
    ExpectVector(r.Pos, 3, 0, 0, 0, "the hidden slot holds the last picture");
    // Each step the hidden slot gets the record sent the step before: now shot B's.
    Advance();
    mCameras->Process(false);
    ExpectVector(Read(Bridge(0), Now()).Pos, 50, 0, 0, 0, "the previous step's record");
}

// A cut survives steps without a current shot: they write nothing, track no zone, and leave the last
// shot shown, so the next shot is still a cut.
TEST_F(CameraManagerTest, StepsWithoutAShotWriteNothingAndKeepTheCut) {
    Shot a("A");
    Shot b("B");
    Place(a, 2.0f);
    Place(b, 50.0f);
    Director().ActivateShot("A", 2.0f, 15);
    mCameras->Process(false);
    Director().DeactivateShot("A");
    ASSERT_EQ(Director().GetCurrentShot(), nullptr);
    const cTime last = mCameras->m_LastUpdateTime;
    Visibility::Zone* const marker = reinterpret_cast<Visibility::Zone*>(&mHeap);
    QDZoneManager::It().mNextTrackedZone = marker;
    for (int i = 0; i < 3; ++i) {
        Advance();
        mCameras->Process(false);
    }
    EXPECT_EQ(QDZoneManager::It().mNextTrackedZone, nullptr) << "no zone tracked";
    EXPECT_EQ(mCameras->m_LastUpdateTime, last) << "nothing written";
    const sCameraUpdate r = Read(Bridge(0), Now());
    ExpectVector(r.Pos, 2, 0, 0, 0, "the renderer keeps the last record");

    Director().ActivateShot("B", 2.0f, 15);
    mCameras->Process(false);
    EXPECT_EQ(mCameras->m_CutCount, 1u);
    EXPECT_EQ(mCameras->m_BridgeRenderCam, 1);
}

// A removed shot's successor built at the same address is a new shot: the change is still a cut.
TEST_F(CameraManagerTest, AShotBuiltWhereARemovedOneWasIsStillACut) {
    alignas(Shot) unsigned char place[sizeof(Shot)];
    Shot* first = new (static_cast<void*>(place)) Shot("First");
    Director().ActivateShot("First", 2.0f, 15);
    mCameras->Process(false);
    first->~Shot();
    Shot* second = new (static_cast<void*>(place)) Shot("Second");
    Director().ActivateShot("Second", 2.0f, 15);
    Advance();
    mCameras->Process(false);
    EXPECT_EQ(mCameras->m_CutCount, 1u);
    EXPECT_EQ(mCameras->m_BridgeRenderCam, 1);
    second->~Shot();
}

// A shot's cut request cuts once, and is cleared by the cut.
TEST_F(CameraManagerTest, ACutRequestCutsOnce) {
    Shot a("A");
    Director().ActivateShot("A", 2.0f, 15);
    mCameras->Process(false);
    a.ForceInstantCut();
    Advance();
    mCameras->Process(false);
    EXPECT_FALSE(a.m_SkipRenderInterpolation);
    EXPECT_EQ(mCameras->m_CutCount, 1u);
    EXPECT_EQ(mCameras->m_BridgeRenderCam, 1);
    Advance();
    mCameras->Process(false);
    EXPECT_EQ(mCameras->m_CutCount, 1u);
    EXPECT_EQ(mCameras->m_BridgeRenderCam, 1);
}

// Clip distances: near raised to 0.1, far lowered to 100000; projection and world index from the shot;
// without a shot, the state defaults.
TEST_F(CameraManagerTest, RecordsClampTheClipDistances) {
    Shot a("A");
    Place(a, 0.0f);
    a.m_State.m_NearClipDistance = 0.05f;
    a.m_State.m_FarClipDistance = 200000.0f;
    a.m_State.m_WorldIndex = 3;
    a.m_State.m_ProjectionType = ORTHOGRAPHIC;
    a.m_State.m_FocusDistance = 6.0f;
    a.m_State.m_FocusRange = 7.0f;
    Director().ActivateShot("A", 2.0f, 15);
    // Two steps: the channel blends floats, and takes the index and projection from the older record.
    mCameras->Process(false);
    Advance();
    mCameras->Process(false);
    sCameraUpdate r = Read(Bridge(0), Now());
    EXPECT_FLOAT_EQ(r.Near, 0.1f);
    EXPECT_FLOAT_EQ(r.Far, 100000.0f);
    EXPECT_EQ(r.Index, 3u);
    EXPECT_EQ(r.ProjectionType, ORTHOGRAPHIC);
    EXPECT_EQ(r.FocusDistance, 6.0f);
    EXPECT_EQ(r.FocusRange, 7.0f);
    EXPECT_FALSE(r.CutFlag);

    a.m_State.m_NearClipDistance = 2.0f;
    a.m_State.m_FarClipDistance = 900.0f;
    Advance();
    mCameras->Process(false);
    r = Read(Bridge(0), Now());
    EXPECT_EQ(r.Near, 2.0f);
    EXPECT_EQ(r.Far, 900.0f);

    sCameraUpdate none{};
    mCameras->BuildCameraUpdate(mCameras->m_ViewMatrix, nullptr, 60.0f, 1.0f, 2.0f, none);
    EXPECT_FLOAT_EQ(none.Near, 0.1f);
    EXPECT_EQ(none.Far, 5000.0f);
    EXPECT_EQ(none.Index, 0u);
    EXPECT_EQ(none.ProjectionType, PERSPECTIVE);
}

// While the render framework's director camera owns viewport 0 the records are still written but the
// viewport is not reselected; after the disable message it is again.
TEST_F(CameraManagerTest, TheDirectorCameraKeepsViewportZero) {
    Shot a("A");
    Shot b("B");
    Place(b, 9.0f);
    Director().ActivateShot("A", 2.0f, 15);
    mCameras->Process(false);
    KVS::SendIfRegistered(KVS::iMsg_SetEnableDirectorsCamera, nullptr);
    EXPECT_TRUE(mCameras->m_KVSDirectorCameraEnabled);
    Advance();
    Director().ActivateShot("B", 2.0f, 15);
    mCameras->Process(false);
    EXPECT_EQ(mCameras->m_BridgeRenderCam, 1);
    EXPECT_EQ(ViewportZeroSlot(), Bridge(0)) << "not reselected";
    ExpectVector(Read(Bridge(1), Now()).Pos, 9, 0, 0, 0, "still written");
    KVS::SendIfRegistered(KVS::iMsg_SetDisableDirectorsCamera, nullptr);
    EXPECT_FALSE(mCameras->m_KVSDirectorCameraEnabled);
    Advance();
    mCameras->Process(false);
    EXPECT_EQ(ViewportZeroSlot(), Bridge(1));
}

// Zone streaming follows the point looked at, or the state's streaming position when it asks for it.
TEST_F(CameraManagerTest, StreamingFollowsTheTarget) {
    Shot a("A");
    Place(a, 3.0f);
    Director().ActivateShot("A", 2.0f, 15);
    mCameras->Process(false);
    ExpectVector(QDZoneManager::It().GetTrackedPosition(), 3, 0, 10, 1, "the target");
    a.m_State.m_UseStreamingPosition = true;
    a.m_State.m_StreamingPosition = cVector(-4.0f, 5.0f, 6.0f, 0.0f);
    mCameras->Process(false);
    ExpectVector(QDZoneManager::It().GetTrackedPosition(), -4, 5, 6, 0, "the streaming position");
}

// [SECTION] Module step

// On a render step the camera steps only while the game is paused with the screenshot mode on.
TEST_F(CameraManagerTest, RenderStepsOnlyForPausedScreenshots) {
    Shot a("A");
    Place(a, 4.0f);
    Director().ActivateShot("A", 2.0f, 15);
    GameFlowStateController flow;
    sRenderScene scene;
    mCameras->m_DebugCam.m_ScreenshotMode = true;
    EXPECT_EQ(mCameras->RenderUpdate(scene, Now()), MODULE_DONE);
    EXPECT_EQ(mCameras->m_LastUpdateTime, cTime(0)) << "running: no step";
    ASSERT_TRUE(flow.SetState(GAMESTATE_GUI_CONTROL_GAME_PAUSED, nullptr));
    mCameras->m_DebugCam.m_ScreenshotMode = false;
    mCameras->RenderUpdate(scene, Now());
    EXPECT_EQ(mCameras->m_LastUpdateTime, cTime(0)) << "paused without the screenshot mode: no step";
    mCameras->m_DebugCam.m_ScreenshotMode = true;
    mCameras->RenderUpdate(scene, Now());
    EXPECT_EQ(mCameras->m_LastUpdateTime, Now());
    GameState::SetPausedONLYCallFromGameFlowStateController(false);
}

// The camera step waits, within one broadcast, for the entity and dialogue modules: it asks to be moved
// to the end until both have run, so it runs after them in the same broadcast; without the dialogue
// module it never runs (and the broadcast still ends).
TEST_F(CameraManagerTest, TheStepWaitsForTheEntityAndDialogueModules) {
    struct Named : iModule {
        explicit Named(const char* name, std::string* log) : mName(name), mLog(log) {}
        const char* GetpModuleName() const override { return mName; }
        int SimUpdate(const cTime&) override {
            *mLog += std::string(mName) + " ";
            return MODULE_DONE;
        }
        const char* mName;
        std::string* mLog;
    };
    // The test binary's own static modules stay out of these broadcasts.
    cModuleManager& modules = *cModuleManager::GetMe();
    modules.UnRegister(mCameras.get());
    const cModuleManager saved = modules;
    modules.ResetForTests();

    Shot a("A");
    Place(a, 1.0f);
    Director().ActivateShot("A", 2.0f, 15);
    std::string log;
    auto entities = std::make_unique<Named>("HybridClassManagerInGameProxy", &log);
    modules.Register(mCameras.get());  // at the front: called first
    modules.SimUpdate(Now());
    EXPECT_EQ(log, "HybridClassManagerInGameProxy ");
    EXPECT_EQ(mCameras->m_LastUpdateTime, cTime(0)) << "no dialogue module: the camera never ran";
    EXPECT_EQ(mCameras->SimUpdate(Now()), MODULE_MOVE_TO_END);

    auto dialogue = std::make_unique<Named>("GameBabbleInterface", &log);
    modules.UnRegister(mCameras.get());
    modules.Register(mCameras.get());
    log.clear();
    Advance();
    modules.SimUpdate(Now());
    EXPECT_EQ(log, "GameBabbleInterface HybridClassManagerInGameProxy ");
    EXPECT_EQ(mCameras->m_LastUpdateTime, Now()) << "ran after both";
    ExpectVector(Read(Bridge(0), Now()).Pos, 1, 0, 0, 0, "shot A");

    modules.UnRegister(mCameras.get());
    dialogue.reset();
    entities.reset();
    modules = saved;
    modules.Register(mCameras.get());
}

// [SECTION] Projection

// A point on the view axis maps to (0, 0, 0, 0); a point on the view cone's edge (field of view taken
// as the horizontal angle, y scaled by the aspect) to +-1; a point behind the camera, or in its plane,
// gives false and leaves the output as it was.
TEST_F(CameraManagerTest, ScreenCoordinates) {
    Shot eye("Eye");
    eye.m_State.m_Position = cVector(0.0f, 0.0f, 0.0f, 1.0f);
    eye.m_State.m_TargetPosition = cVector(0.0f, 0.0f, 10.0f, 1.0f);
    eye.m_State.m_Fov = 90.0f;
    Director().ActivateShot("Eye", 0.0f, 0);
    mCameras->Process(false);
    EXPECT_EQ(mCameras->m_AspectRatio, 1.5f) << "the render aspect, refreshed each step";
    cVector screen(9.0f, 9.0f, 9.0f, 9.0f);
    ASSERT_TRUE(mCameras->CalculateScreenCoordinates(cVector(0.0f, 0.0f, 4.0f), screen, false));
    ExpectVector(screen, 0, 0, 0, 0, "on the axis");
    // tan(45 degrees) = 1: at depth 2 the edge is 2 to the side; looking along +z with y up, right is +x.
    ASSERT_TRUE(mCameras->CalculateScreenCoordinates(cVector(2.0f, 2.0f / 1.5f, 2.0f), screen, false));
    ExpectVector(screen, 1, 1, 0, 0, "a corner");
    ASSERT_TRUE(mCameras->CalculateScreenCoordinates(cVector(-2.0f, -2.0f / 1.5f, 2.0f), screen, false));
    ExpectVector(screen, -1, -1, 0, 0, "the opposite corner");
    screen = cVector(5.0f, 6.0f, 7.0f, 8.0f);
    EXPECT_FALSE(mCameras->CalculateScreenCoordinates(cVector(0.0f, 0.0f, -1.0f), screen, false)) << "behind";
    EXPECT_FALSE(mCameras->CalculateScreenCoordinates(cVector(3.0f, 1.0f, 0.0f), screen, false)) << "in the plane";
    ExpectVector(screen, 5, 6, 7, 8, "unchanged");
}

}  // namespace
