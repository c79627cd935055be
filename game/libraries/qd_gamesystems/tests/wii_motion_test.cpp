// The motion module over a scripted remote with nunchuk: gravity estimate, damping switch, velocity and
// pad values, history bounds and the controller lookups.
#include <gtest/gtest.h>

#include <cmath>

#include "Revolution/PlatformPadManager.h"
#include "Wii_Motion/WiiMotion.h"
#include "hybrid_fixture.h"
#include "plugins/agent_manager/AgentManager.h"
#include "testing/scripted_remote.h"
#include "test_entity_type.h"

namespace {

using Testing::RemoteFrame;

class WiiMotionTest : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::ResetRemotes();
        PlatformPadManager::ResetForTests();
        ASSERT_TRUE(PlatformPadManager::Init());
        mMotion.Init();
    }
    void TearDown() override {
        PlatformPadManager::ResetForTests();
        Platform::ResetRemotes();
    }

    // One step: the remotes' next frame, a pad read, the module's update.
    void Step() {
        mRemote.Step();
        PlatformPadManager::Update();
        mMotion.SimUpdate(cTime(0));
    }

    static RemoteFrame Held(s16 x, s16 y, s16 z, u32 samples = 1) {
        RemoteFrame frame = RemoteFrame{}.Kind(WPAD_DEV_FREESTYLE).Accel(x, y, z);
        frame.samples = samples;
        return frame;
    }

    Testing::ScriptedRemote mRemote;
    WiiMotion mMotion;
};

// A remote without nunchuk leaves its histories cleared and its velocities unchanged.
TEST_F(WiiMotionTest, RemoteAloneIsIgnored) {
    mRemote.Add(0, RemoteFrame{}.Accel(100, 200, 300));
    cWiiMotionController& control = mMotion.GetControl(0);
    control.mWandHistory[3] = cVector(1.0f, 1.0f, 1.0f, 0.0f);
    control.mWiimoteVelocity = cVector(0.25f, 0.0f, 0.0f, 0.0f);
    Step();
    EXPECT_EQ(control.mWandHistory[3].x, 0.0f);
    EXPECT_EQ(control.mWiimoteVelocity.x, 0.25f);
    EXPECT_EQ(control.mNewDataCount, 0u);
}

// A remote held still under a small reading: the gravity estimate follows at 5 % per sample, and the
// history keeps the reading as (x, z, y) / 512.
TEST_F(WiiMotionTest, StillRemoteConvergesAtFivePercent) {
    mRemote.Add(1, Held(0, 256, 0), 20);
    cWiiMotionController& control = mMotion.GetControl(1);
    for (int step = 1; step <= 20; ++step) {
        Step();
        EXPECT_NEAR(control.mDampedValue.z, 0.5f * (1.0f - std::pow(0.95f, static_cast<float>(step))), 1e-5f) << step;
    }
    EXPECT_EQ(control.mNewDataCount, 1u);
    EXPECT_FLOAT_EQ(control.mWandHistoryUndamped[0].z, 0.5f);
    EXPECT_FLOAT_EQ(control.mWandHistoryUndamped[0].y, 0.0f);
    // The newest entry lost the estimate; its velocity contribution shrinks step by step.
    EXPECT_NEAR(control.mWandHistory[0].z, 0.5f - control.mDampedValue.z, 1e-6f);
    EXPECT_LT(control.mWandHistory[0].z, control.mWandHistory[1].z);
}

// A squared magnitude above 0.5 in the window switches the estimate to the slow factor 0.005.
TEST_F(WiiMotionTest, SwingSwitchesToSlowDamping) {
    mRemote.Add(0, Held(512, 0, 0));
    mRemote.Add(0, Held(0, 0, 0));
    cWiiMotionController& control = mMotion.GetControl(0);
    Step();
    EXPECT_FLOAT_EQ(control.mCurrentMagnitude, 1.0f);
    EXPECT_NEAR(control.mDampedValue.x, 0.005f, 1e-7f);
    // The swing stays in the 50-entry window, so the next sample is damped slowly too.
    Step();
    EXPECT_FLOAT_EQ(control.mCurrentMagnitude, (1.0f - 0.005f) * (1.0f - 0.005f));
    EXPECT_NEAR(control.mDampedValue.x, 0.005f * 0.995f, 1e-7f);
}

// Velocity: new samples add up, are scaled by the magnitude (at most 0.5) and limited to -1..1; the pad
// value is its negation.
TEST_F(WiiMotionTest, VelocityAndPad) {
    mRemote.Add(0, Held(0, 0, 400));
    cWiiMotionController& control = mMotion.GetControl(0);
    Step();
    const f32 y = 400.0f / 512.0f;
    const f32 damped = 0.005f * y;  // y^2 is above 0.5
    const f32 expected = (y - damped) * 0.5f;
    EXPECT_NEAR(control.mWiimoteVelocity.y, expected, 1e-6f);
    EXPECT_NEAR(control.mWiimotePad.y, -expected, 1e-6f);
    EXPECT_EQ(control.mWiimotePad.w, 0.0f);
    EXPECT_EQ(control.mNunchuckPad.x, 0.0f);  // the pad layer clears the nunchuk's accelerations
    EXPECT_NEAR(control.mRemoteNonDampedGravity.y, y, 1e-6f);
}

// A step of 16 samples fills the newest 16 entries and every read stays inside the history.
TEST_F(WiiMotionTest, FullBatchStaysInBounds) {
    mRemote.Add(2, Held(64, 0, 0, 16), 5);
    cWiiMotionController& control = mMotion.GetControl(2);
    for (int step = 0; step < 5; ++step) {
        Step();
        EXPECT_EQ(control.mNewDataCount, 16u);
    }
    EXPECT_FLOAT_EQ(control.mWandHistoryUndamped[49].x, 0.125f);
    EXPECT_FLOAT_EQ(control.mCurrentMagnitude, 0.125f * 0.125f);
}

// Spell markers go into the wand history for a non-negative kind, and into unmarked nunchuk entries
// for a negative one; indices past the history are ignored.
TEST_F(WiiMotionTest, SpellMarkers) {
    cWiiMotionController& control = mMotion.GetControl(0);
    control.DebugSpellRecognised(2, 2, 7);
    EXPECT_EQ(control.mWandHistory[2].w, 1.0f);
    EXPECT_EQ(control.mWandHistory[3].w, 1.0f);
    EXPECT_EQ(control.mWandHistory[4].w, 0.0f);
    control.DebugSpellRecognised(0, 1, 3);
    EXPECT_EQ(control.mWandHistory[0].w, -1.0f);
    control.mNunChuckHistory[6].w = 1.0f;
    control.DebugSpellRecognised(5, 2, -5);
    EXPECT_EQ(control.mNunChuckHistory[5].w, -2.0f);
    EXPECT_EQ(control.mNunChuckHistory[6].w, 1.0f);
    control.DebugSpellRecognised(48, 100, 1);
    EXPECT_EQ(control.mWandHistory[49].w, -1.0f);
    control.DrawDebugInfo();
}

// An entity whose agent plugin holds a controller number.
class AgentEntity : public TestEntityType<AgentEntity> {
public:
    PluginAgent mAgent;

    static constexpr const char* kTypeName = "HybridMotionTestAgent";
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(AgentEntity, mAgent), PluginAgent::kKind),
        };
    }
};

// Controllers: out-of-range pads and entities without an agent plugin give controller 0.
TEST_F(WiiMotionTest, ControllerLookups) {
    EXPECT_EQ(&mMotion.GetControl(7), &mMotion.GetControl(0));
    EXPECT_EQ(&mMotion.GetControl(-1), &mMotion.GetControl(0));
    EXPECT_EQ(&mMotion.GetControl(nullptr), &mMotion.GetControl(0));

    HybridTest::ResetEntities();
    HybridTest::UseStreamBuffers(1, 64 * 1024);
    HybridRegisterTypeList();
    AgentEntity::sInfo.Register();
    gHybridManager.PreInit(Morwel::GlobalAllocator::GetSingleton());
    AgentEntity* created = HybridTest::MakeLiveEntity<AgentEntity>("Agent");
    ASSERT_NE(created, nullptr);
    AgentEntity& entity = *created;
    entity.mAgent.m_AgentInterface.m_JoypadId = 3;
    EXPECT_EQ(&mMotion.GetControl(&entity), &mMotion.GetControl(3));
    entity.mAgent.m_AgentInterface.m_JoypadId = 9;
    EXPECT_EQ(&mMotion.GetControl(&entity), &mMotion.GetControl(0));
    gHybridManager.HybridDestroy(&entity);
    HybridTest::ResetEntities();
    SAS::Stream::msSingleton.ResetForTests();
    EXPECT_STREQ(mMotion.GetpModuleName(), "WiiMotion");
    EXPECT_EQ(mMotion.GetPriority(), 0);
}

}  // namespace
