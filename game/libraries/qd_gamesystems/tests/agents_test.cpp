// Agents: the input-ignore modes, the controller read into camera-relative movement (stick bending under
// follow cameras, turned cameras, camera cuts), the agent manager's slots and controller hand-over.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "BrisaSmallAlloc.h"
#include "Vodez/VodezModule.h"
#include "cCamera.h"
#include "cRenderFrameWork.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_fixture.h"
#include "hybrids/presentation/HybridGameStart.h"
#include "hybrids/scripts/HybridScriptBase.h"
#include "input/InputManager.h"
#include "plugins/agent_manager/AgentManager.h"
#include "presentation/camera_system/CameraManager.h"
#include "streaming/QDZoneManager.h"
#include "testing/budget_allocator.h"
#include "testing/entity_file_writer.h"
#include "test_entity_type.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kEps = 1e-5f;

void ExpectVector(const cVector& v, float x, float y, float z, const char* what) {
    EXPECT_NEAR(v.x, x, kEps) << what;
    EXPECT_NEAR(v.y, y, kEps) << what;
    EXPECT_NEAR(v.z, z, kEps) << what;
}

// [SECTION] Ignore modes

// Every field of the record set: axes 1 to 8, both button words full, directions and flags on.
AgentInputData Full() {
    AgentInputData d;
    d.MoveUpDown = 1.0f;
    d.MoveLeftRight = 2.0f;
    d.FlightPitchUpDown = 3.0f;
    d.FlightYawLeftRight = 4.0f;
    d.WandUpDown = 5.0f;
    d.WandLeftRight = 6.0f;
    d.CameraUpDown = 7.0f;
    d.CameraLeftRight = 8.0f;
    d.mButtons[0] = 0xFFFFFFFFu;
    d.mButtons[1] = 0xFFFFFFFFu;
    d.MoveDirection = cVector(0.0f, 0.0f, 1.0f, 0.0f);
    d.MoveSpeed = 0.5f;
    d.WandDirection = cVector(1.0f, 0.0f, 0.0f, 0.0f);
    d.WandSpeed = 0.25f;
    d.FacingDir = cVector(0.0f, 0.0f, -1.0f, 0.0f);
    d.MoveUpDownGesture = 9.0f;
    d.MoveLeftRightGesture = 10.0f;
    d.ForceSprint = static_cast<AgentInputData::EForceSprint>(1);
    d.Strafe = d.Pivot = d.StepBack = d.Wave = d.WalkBackwards = true;
    return d;
}

// Each mode's button words after masking full words, worked out bit by bit with bit n of a word being
// its (31 - n)-th from the bottom, and which field groups it clears.
TEST(AgentIgnoreInput, ModesAsATable) {
    struct Row {
        u32 mode;
        u32 word0;
        u32 word1;
        bool move, wand, camera, rest;
    };
    const Row rows[] = {
        {PluginAgent::NONE, 0xFFFFFFFFu, 0xFFFFFFFFu, false, false, false, false},
        {PluginAgent::MOVEMENT, 0xFFFFFFFFu, 0xFFFFFFFFu, true, false, false, false},
        {PluginAgent::ALL, 0x0000C000u, 0x0000FFFFu, true, true, true, true},              // 16, 17 stay
        {PluginAgent::ACTION, 0xCFFFFFFFu, 0xFFFFFFFFu, false, false, false, false},       // 2, 3
        {PluginAgent::ALL_EXCEPT_WAND, 0x0003C030u, 0xFFFF7FFFu, true, false, true, false},  // 14-17, 26, 27 stay
        {PluginAgent::ALL_EXCEPT_WAND_IN_OUT, 0x00C3C030u, 0xF00F7FFFu, true, true, true, false},
        {PluginAgent::ALL_EXCEPT_SUMMON_HELPER, 0x0003C000u, 0x0000FFFFu, true, true, true, true},
        {PluginAgent::SUMMON_HELPER, 0xFFFCFFFFu, 0xFFFFFFFFu, false, false, false, false},
        {PluginAgent::ALL_FROM_DISCOVERY_VIEW, 0x0000C000u, 0x0000FFFFu, true, true, true, true},
        {PluginAgent::MOVEMENT_AND_BUTTONS, 0x8FC3C030u, 0xFFFFFFFFu, true, false, true, false},
        {11, 0xFFFFFFFFu, 0xFFFFFFFFu, false, false, false, false},
    };
    const AgentInputData full = Full();
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "mode " << row.mode);
        AgentInputData d = Full();
        PluginAgent::MaskInput(d, row.mode, cVector(0.0f, 0.0f, 1.0f, 0.0f));
        EXPECT_EQ(d.mButtons[0], row.word0);
        EXPECT_EQ(d.mButtons[1], row.word1);
        EXPECT_EQ(d.FlightPitchUpDown, 3.0f) << "the flight axes always pass";
        EXPECT_EQ(d.FlightYawLeftRight, 4.0f);
        EXPECT_EQ(d.MoveUpDown, row.move ? 0.0f : full.MoveUpDown);
        EXPECT_EQ(d.MoveLeftRight, row.move ? 0.0f : full.MoveLeftRight);
        EXPECT_EQ(d.MoveSpeed, row.move ? 0.0f : full.MoveSpeed);
        EXPECT_EQ(d.MoveDirection.z, row.move ? 0.0f : 1.0f);
        EXPECT_EQ(d.WandUpDown, row.wand ? 0.0f : full.WandUpDown);
        EXPECT_EQ(d.WandLeftRight, row.wand ? 0.0f : full.WandLeftRight);
        EXPECT_EQ(d.WandSpeed, row.wand ? 0.0f : full.WandSpeed);
        EXPECT_EQ(d.WandDirection.x, row.wand ? 0.0f : 1.0f);
        EXPECT_EQ(d.CameraUpDown, row.camera ? 0.0f : full.CameraUpDown);
        EXPECT_EQ(d.CameraLeftRight, row.camera ? 0.0f : full.CameraLeftRight);
        EXPECT_EQ(d.MoveUpDownGesture, row.rest ? 0.0f : full.MoveUpDownGesture);
        EXPECT_EQ(d.MoveLeftRightGesture, row.rest ? 0.0f : full.MoveLeftRightGesture);
        EXPECT_EQ(d.FacingDir.z, row.rest ? 0.0f : -1.0f);
        EXPECT_EQ(d.ForceSprint, row.rest ? AgentInputData::FORCE_SPRINT_OFF : full.ForceSprint);
        EXPECT_EQ(d.Strafe && d.Pivot && d.StepBack && d.Wave && d.WalkBackwards, !row.rest);
    }
}

// Riding in first person: cleared as ALL except the second stick, the movement stick's values become the
// camera axes and the agent goes straight along its facing at full speed.
TEST(AgentIgnoreInput, FirstPersonRide) {
    AgentInputData d = Full();
    PluginAgent::MaskInput(d, PluginAgent::FOR_FIRST_PERSON_RIDE, cVector(0.6f, 0.0f, 0.8f, 0.0f));
    EXPECT_EQ(d.mButtons[0], 0x00C0C000u);  // 8, 9, 16 and 17 stay
    EXPECT_EQ(d.mButtons[1], 0x0FFFFFFFu);  // 4 to 31 stay
    EXPECT_EQ(d.CameraUpDown, 1.0f);
    EXPECT_EQ(d.CameraLeftRight, 2.0f);
    EXPECT_EQ(d.MoveUpDown, 0.0f);
    EXPECT_EQ(d.MoveLeftRight, 0.0f);
    ExpectVector(d.MoveDirection, 0.6f, 0.0f, 0.8f, "along the facing");
    EXPECT_EQ(d.MoveSpeed, 1.0f);
    EXPECT_EQ(d.WandUpDown, 5.0f);
    EXPECT_EQ(d.WandLeftRight, 6.0f);
    EXPECT_EQ(d.WandSpeed, 0.25f);
    EXPECT_EQ(d.FlightPitchUpDown, 3.0f);
    EXPECT_FALSE(d.Strafe);
}

// [SECTION] Reading the controller

class FollowShot : public CameraShotBase {
public:
    explicit FollowShot(const char* name, bool follow) : mFollow(follow) { Init(name, true); }
    bool IsFollowCam() const override { return mFollow; }
    bool mFollow;
};

// An entity that is an agent.
class AgentEntity : public TestEntityType<AgentEntity> {
public:
    PluginAgent mAgent;
    static constexpr const char* kTypeName = "HybridAgentsTestAgent";
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(AgentEntity, mAgent), PluginAgent::kKind),
        };
    }
};

// A camera manager with its bridge slots, the level's agent manager and entities that are agents.
class AgentsTest : public HybridTest::HybridFixture {
protected:
    void SetUp() override {
        HybridFixture::SetUp();
        ASSERT_TRUE(BrisaSmallAlloc::Init(&mHeap, 0x10000, 0x1000));
        ASSERT_EQ(gVodezModule.PreInit(&mHeap), 0);
        CameraMan::Reset();
        mCameras = std::make_unique<CameraManager>();
        mCameras->Initialise();
        mAgents = std::make_unique<AgentManager>();
        InputManager::ResetForTests();
        AGENT_INTERFACE_CAMERA_HAS_CHANGED = false;
        AgentInterface::ms_PlayerSuspendedCount = 0;
    }
    void TearDown() override {
        for (Hybrid* entity : mLive) {
            gHybridManager.HybridDestroy(entity);
        }
        mAgents.reset();
        mShots.clear();
        mCameras.reset();
        QDZoneManager::ResetForTests();
        CameraMan::Reset();
        EXPECT_EQ(gVodezModule.PostDeInit(), 0);
        BrisaSmallAlloc::DeInit();
        InputManager::ResetForTests();
        HybridFixture::TearDown();
    }
    void RegisterTypes() override {
        HybridRegisterTypeList();
        AgentEntity::sInfo.Register();
    }

    AgentEntity* Agent(const char* name, bool controllable, u32 ignore = 0) {
        const std::vector<u8> bytes = Testing::EntityFileWriter("HybridAgentsTestAgent")
                                          .Name(name)
                                          .Plugin("PluginAgent", 0)
                                          .U32("PlayerControllable", controllable ? 1u : 0u)
                                          .U32("IgnoreInput", ignore)
                                          .Build();
        auto* data = static_cast<char*>(OSAllocFromMEM2ArenaLo(static_cast<u32>(bytes.size()), 4));
        std::memcpy(data, bytes.data(), bytes.size());
        if (!gHybridAssetHandler.Init(data, static_cast<u32>(bytes.size()), nullptr)) {
            return nullptr;
        }
        gHybridManager.StreamPrepareCallback(SAS::StreamBufferId(0));
        auto* entity = static_cast<AgentEntity*>(gHybridManager.GetpHybridFromEntityName(name, 0));
        if (entity != nullptr) {
            mLive.push_back(entity);
        }
        return entity;
    }
    // The current shot, looking along `look` (a follow camera or not).
    void Camera(const cVector& look, bool follow) {
        mShots.push_back(std::make_unique<FollowShot>(follow ? "Follow" : "Fixed", follow));
        mCameras->m_pDirector->ActivateShot(mShots.back()->GetName(), 0.0f, 0);
        mCameras->m_ViewMatrix.BuildIdentity();
        mCameras->m_ViewMatrix.za = look;
    }
    static void Stick(f32 leftRight, f32 upDown) {
        InputManager::mGameStruct[0].MoveLeftRight = leftRight;
        InputManager::mGameStruct[0].MoveUpDown = upDown;
    }
    static void Step(AgentEntity& entity) {
        Morwel::Clocks::m_GameClock[0] += cTime(120);
        entity.mAgent.SimUpdate(Morwel::Clocks::m_GameClock[0]);
    }

    Testing::BudgetAllocator mHeap;
    std::unique_ptr<CameraManager> mCameras;
    std::unique_ptr<AgentManager> mAgents;
    std::vector<std::unique_ptr<FollowShot>> mShots;
    std::vector<Hybrid*> mLive;
};

// The camera's yaw turns the stick: looking along +x the stick pushed up (MoveUpDown -1) walks along +x
// and pushed right walks along R = L x up = (0, 0, 1); looking along -x up walks along -x. Speed is the
// stick's length up to 1. The combat button is cleared while the agent is kept peaceful.
TEST_F(AgentsTest, CameraRelativeMovement) {
    AgentEntity* hero = Agent("Hero", true);
    ASSERT_NE(hero, nullptr);
    AgentInterface& agent = *hero->mAgent.m_pAgentInterface;
    ASSERT_TRUE(agent.AttachPlayerController(0));
    struct Row {
        cVector look;
        f32 leftRight, upDown;
        float x, z, speed, angle;
    };
    const Row rows[] = {
        {cVector(1.0f, 0.0f, 0.0f, 0.0f), 0.0f, -1.0f, 1.0f, 0.0f, 1.0f, kPi / 2.0f},
        {cVector(1.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, kPi / 2.0f},
        {cVector(-1.0f, 0.0f, 0.0f, 0.0f), 0.0f, -1.0f, -1.0f, 0.0f, 1.0f, 1.5f * kPi},
        {cVector(0.0f, 0.0f, 1.0f, 0.0f), 0.3f, -0.4f, -0.6f, 0.8f, 0.5f, 0.0f},
        {cVector(0.0f, 0.0f, 1.0f, 0.0f), 0.6f, -0.8f, -0.6f, 0.8f, 1.0f, 0.0f},
        {cVector(0.0f, 0.0f, 1.0f, 0.0f), 3.0f, -4.0f, -0.6f, 0.8f, 1.0f, 0.0f},
        // Looking almost straight down along the forward row, the heading comes from the up row.
        {cVector(0.0f, -0.95f, 0.3122f, 0.0f), 0.0f, -1.0f, 0.0f, 1.0f, 1.0f, 0.0f},
    };
    Camera(rows[0].look, false);
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "look " << row.look.x << " " << row.look.z << " stick " << row.leftRight);
        mCameras->m_ViewMatrix.BuildIdentity();
        mCameras->m_ViewMatrix.za = row.look;
        if (std::fabs(row.look.y) > 0.9f) {
            mCameras->m_ViewMatrix.ya = cVector(0.0f, 0.3122f, 0.95f, 0.0f);
        }
        EXPECT_NEAR(AgentInterface::CalculateCameraAngle(), row.angle, kEps);
        Stick(row.leftRight, row.upDown);
        InputManager::mGameStruct[0].mButtons[0] = 0xFFFFFFFFu;
        const AgentInputData* d = agent.PollForAgentInput();
        ExpectVector(d->MoveDirection, row.x, 0.0f, row.z, "movement");
        EXPECT_NEAR(d->MoveSpeed, row.speed, kEps);
        EXPECT_EQ(d->MoveUpDownGesture, row.upDown);
        EXPECT_EQ(d->mButtons[0], 0xFFFFFFFFu & ~(1u << 19)) << "bit 12 from the top: the combat button";
    }
    // Without a shot the yaw is 0; a released stick stands still.
    mShots.clear();
    ASSERT_EQ(mCameras->m_NumActiveShots, 0);
    EXPECT_EQ(AgentInterface::CalculateCameraAngle(), 0.0f);
    Stick(0.0f, 0.0f);
    const AgentInputData* still = agent.PollForAgentInput();
    ExpectVector(still->MoveDirection, 0.0f, 0.0f, 0.0f, "released");
    EXPECT_EQ(still->MoveSpeed, 0.0f);
}

// Under a follow camera a stick within acos 0.999 of straight up moves exactly straight up; one further
// round bends towards it: at 0.1 rad off, t = (0.1 - acos 0.999) / (pi/2 - acos 0.999) and the stick
// turns by t / (t + 1.5 (1 - t)) x pi/2 from straight up (its side kept). Not bent under a fixed camera.
TEST_F(AgentsTest, StickBendingUnderFollowCameras) {
    AgentEntity* hero = Agent("Hero", true);
    ASSERT_NE(hero, nullptr);
    AgentInterface& agent = *hero->mAgent.m_pAgentInterface;
    ASSERT_TRUE(agent.AttachPlayerController(0));
    Camera(cVector(0.0f, 0.0f, 1.0f, 0.0f), true);  // forward is +z: stick up walks along +z, right along -x

    Stick(std::sin(0.02f), -std::cos(0.02f));
    ExpectVector(agent.PollForAgentInput()->MoveDirection, 0.0f, 0.0f, 1.0f, "snapped");

    const float a0 = std::acos(0.999f);
    const float t = (0.1f - a0) / (kPi / 2.0f - a0);
    const float bent = t / (t + 1.5f * (1.0f - t)) * (kPi / 2.0f);
    Stick(std::sin(0.1f), -std::cos(0.1f));
    ExpectVector(agent.PollForAgentInput()->MoveDirection, -std::sin(bent), 0.0f, std::cos(bent), "bent right");
    Stick(-std::sin(0.1f), -std::cos(0.1f));
    ExpectVector(agent.PollForAgentInput()->MoveDirection, std::sin(bent), 0.0f, std::cos(bent), "bent left");

    Camera(cVector(0.0f, 0.0f, 1.0f, 0.0f), false);
    ExpectVector(agent.PollForAgentInput()->MoveDirection, std::sin(0.1f), 0.0f, std::cos(0.1f), "fixed camera");
}

// After a cut the agent keeps walking the old camera's way while the stick holds; turning the stick by
// more than about 26 degrees switches to the new camera, and so does releasing it.
TEST_F(AgentsTest, CameraCutKeepsTheOldDirectionWhileTheStickHolds) {
    AgentEntity* hero = Agent("Hero", true);
    ASSERT_NE(hero, nullptr);
    AgentInterface& agent = *hero->mAgent.m_pAgentInterface;
    ASSERT_TRUE(agent.AttachPlayerController(0));
    Camera(cVector(1.0f, 0.0f, 0.0f, 0.0f), false);
    Stick(0.0f, -1.0f);
    ExpectVector(agent.PollForAgentInput()->MoveDirection, 1.0f, 0.0f, 0.0f, "before the cut");

    mCameras->m_ViewMatrix.za = cVector(0.0f, 0.0f, 1.0f, 0.0f);
    AGENT_INTERFACE_CAMERA_HAS_CHANGED = true;
    ExpectVector(agent.PollForAgentInput()->MoveDirection, 1.0f, 0.0f, 0.0f, "held through the cut");
    EXPECT_FALSE(AGENT_INTERFACE_CAMERA_HAS_CHANGED) << "consumed";
    Stick(std::sin(0.3f), -std::cos(0.3f));  // 17 degrees: still held
    ExpectVector(agent.PollForAgentInput()->MoveDirection, std::cos(0.3f), 0.0f, std::sin(0.3f), "turned a little");
    Stick(1.0f, 0.0f);  // 90 degrees: the new camera
    ExpectVector(agent.PollForAgentInput()->MoveDirection, -1.0f, 0.0f, 0.0f, "turned away");
    Stick(0.0f, -1.0f);
    ExpectVector(agent.PollForAgentInput()->MoveDirection, 0.0f, 0.0f, 1.0f, "new camera");
}

// No controller, a suspended player or an agent that may not be controlled reads nothing.
TEST_F(AgentsTest, NothingIsReadWithoutAController) {
    AgentEntity* hero = Agent("Hero", true);
    AgentEntity* prop = Agent("Prop", false);
    ASSERT_NE(prop, nullptr);
    Camera(cVector(0.0f, 0.0f, 1.0f, 0.0f), false);
    Stick(0.0f, -1.0f);
    AgentInterface& agent = *hero->mAgent.m_pAgentInterface;
    EXPECT_EQ(agent.PollForAgentInput()->MoveSpeed, 0.0f);
    EXPECT_FALSE(prop->mAgent.m_pAgentInterface->AttachPlayerController(0));
    EXPECT_FALSE(prop->mAgent.m_pAgentInterface->m_PlayerControlled);
    EXPECT_EQ(prop->mAgent.m_pAgentInterface->m_JoypadId, -1);
    ASSERT_TRUE(agent.AttachPlayerController(0));
    AgentInterface::ms_PlayerSuspendedCount = 1;
    EXPECT_EQ(agent.PollForAgentInput()->MoveSpeed, 0.0f);
    AgentInterface::ms_PlayerSuspendedCount = 0;
    EXPECT_EQ(agent.PollForAgentInput()->MoveSpeed, 1.0f);
}

// A step masks by the entity's mode, and by ALL while the game start waits.
TEST_F(AgentsTest, GameStartWaitIgnoresAllInput) {
    AgentEntity* hero = Agent("Hero", true, PluginAgent::ACTION);
    ASSERT_NE(hero, nullptr);
    ASSERT_TRUE(hero->mAgent.m_pAgentInterface->AttachPlayerController(0));
    Camera(cVector(0.0f, 0.0f, 1.0f, 0.0f), false);
    Stick(0.0f, -1.0f);
    InputManager::mGameStruct[0].mButtons[0] = 0xFFFFFFFFu;
    Step(*hero);
    const AgentInputData& input = hero->mAgent.m_pAgentInterface->m_InputData;
    EXPECT_EQ(input.MoveSpeed, 1.0f);
    EXPECT_EQ(input.mButtons[0], 0xCFFFFFFFu & ~(1u << 19));

    void* memory = OSAllocFromMEM2ArenaLo(sizeof(cHybridGameStart), 16);
    auto* start = static_cast<cHybridGameStart*>(HybridConstruct<cHybridGameStart>(memory));
    gHybridGameStart = start;
    start->mWaitingToStart = true;
    Step(*hero);
    EXPECT_EQ(input.MoveSpeed, 0.0f);
    EXPECT_EQ(input.mButtons[0], 0x0000C000u);
    start->mWaitingToStart = false;
    Step(*hero);
    EXPECT_EQ(input.MoveSpeed, 1.0f);
    gHybridGameStart = nullptr;
    start->~cHybridGameStart();
}

// [SECTION] The manager

// Handing controller 0 to the second agent detaches both old owners: the agent that had controller 0
// and the second agent's own controller 1; a negative number means the active controller.
TEST_F(AgentsTest, ControllerHandOver) {
    AgentEntity* a = Agent("A", true);
    AgentEntity* b = Agent("B", true);
    AgentEntity* c = Agent("C", false);
    ASSERT_NE(c, nullptr);
    AgentInterface& first = *a->mAgent.m_pAgentInterface;
    AgentInterface& second = *b->mAgent.m_pAgentInterface;
    ASSERT_TRUE(first.AttachPlayerController(0));
    ASSERT_TRUE(second.AttachPlayerController(1));

    HybridRef toB;
    toB.Register(b);
    cHybridScriptBase::SwitchPlayerControlTo(toB, 0);
    EXPECT_FALSE(first.m_PlayerControlled);
    EXPECT_EQ(first.m_JoypadId, -1);
    EXPECT_TRUE(second.m_PlayerControlled);
    EXPECT_EQ(second.m_JoypadId, 0);
    EXPECT_EQ(mAgents->GetAgentFromContoller(0), &second);
    EXPECT_EQ(mAgents->GetAgentFromContoller(1), nullptr);

    InputManager::mActiveControllerIndex = 2;
    HybridRef toA;
    toA.Register(a);
    cHybridScriptBase::SwitchPlayerControlTo(toA, -1);
    EXPECT_EQ(first.m_JoypadId, 2);
    EXPECT_EQ(mAgents->GetAgentFromContoller(2), &first);
    EXPECT_EQ(mAgents->GetAgentFromContoller(0), &second) << "controller 0 is not involved";

    HybridRef toC;
    toC.Register(c);
    cHybridScriptBase::SwitchPlayerControlTo(toC, 0);
    EXPECT_EQ(mAgents->GetAgentFromContoller(0), &second) << "an agent that may not be controlled takes nothing";
}

// Controlled agents are numbered in slot order; past them, and far past the list, the null reference.
TEST_F(AgentsTest, PlayerControlledAgentsBySlot) {
    EXPECT_EQ(mAgents->GetPlayerControlledAgent(0).GetpHybrid(), nullptr);
    AgentEntity* a = Agent("A", true);
    AgentEntity* b = Agent("B", true);
    AgentEntity* c = Agent("C", true);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->mAgent.m_pAgentInterface->AttachPlayerController(1));
    ASSERT_TRUE(a->mAgent.m_pAgentInterface->AttachPlayerController(0));
    EXPECT_EQ(mAgents->GetPlayerControlledAgent(0).GetpHybrid(), a);
    EXPECT_EQ(mAgents->GetPlayerControlledAgent(1).GetpHybrid(), c);
    EXPECT_EQ(mAgents->GetPlayerControlledAgent(2).GetpHybrid(), nullptr);
    EXPECT_EQ(mAgents->GetPlayerControlledAgent(15).GetpHybrid(), nullptr);
    EXPECT_TRUE(mAgents->GetPlayerControlledAgent(15) == cHybridRef_Null);
    (void)b;

    // The going agent frees its slot and lets its controller go.
    gHybridManager.HybridDestroy(a);
    mLive.erase(mLive.begin());
    EXPECT_EQ(mAgents->m_pAgentList[0], nullptr);
    EXPECT_EQ(mAgents->GetAgentFromContoller(0), nullptr);
    EXPECT_EQ(mAgents->GetPlayerControlledAgent(0).GetpHybrid(), c);
}

// Fourteen agents fill the slots; the fifteenth is no agent and never steps.
TEST_F(AgentsTest, FourteenSlots) {
    char name[8];
    for (int i = 0; i < 14; ++i) {
        std::snprintf(name, sizeof name, "A%d", i);
        AgentEntity* agent = Agent(name, true);
        ASSERT_NE(agent, nullptr);
        EXPECT_EQ(mAgents->m_pAgentList[i], agent->mAgent.m_pAgentInterface);
    }
    AgentEntity* extra = Agent("Extra", true);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->mAgent.m_pAgentInterface, nullptr);
    Step(*extra);
}

}  // namespace
