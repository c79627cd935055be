// The head tracker: its enabled state under animation, culling and dialogue switches, the lazy goal,
// the view limits, target choice over a stepped clock, glances, and the chest, neck, head and eye solve
// on a small skeleton that the "animation" re-poses to its rest pose before every step.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "framework/toolkits/time/Clocks.h"
#include "plugins/head_tracking/PluginHeadTracking.h"
#include "presentation/AnimManager/Skeleton.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

using HT = PluginHeadTracking;
constexpr float kDeg = 0.017453292f;

cMatrix Translation(float x, float y, float z) {
    cMatrix m;
    m.BuildTranslation(cVector(x, y, z));
    return m;
}

float YawOf(const cVector& v) { return std::atan2(v.x, v.z) / kDeg; }
// Yaw of `v` on a frame's own axes.
float YawIn(const cMatrix& frame, const cVector& v) { return std::atan2(v % frame.xa, v % frame.za) / kDeg; }
float PitchOf(const cVector& v) { return std::asin(v.y / std::sqrt(v % v)) / kDeg; }
bool Finite(const cMatrix& m) {
    for (const cVector* row : {&m.xa, &m.ya, &m.za, &m.wa}) {
        if (!std::isfinite(row->x) || !std::isfinite(row->y) || !std::isfinite(row->z) || !std::isfinite(row->w)) {
            return false;
        }
    }
    return true;
}

// 0 root; 1 chest ("spine_03") 1 up; 2 neck; 3 head at 1.4; 4, 5 the eyes in front of the head.
class HeadTrackingTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (s32 parent : {-1, 0, 1, 2, 3, 3}) {
            mHierarchy.AddParentIndex(parent);
        }
        mHierarchy.AllParentIndicesAdded();
        mRest = {Translation(0, 0, 0),       Translation(0, 1, 0),        Translation(0, 0.3f, 0),
                 Translation(0, 0.1f, 0),    Translation(0.03f, 0.08f, 0.08f), Translation(-0.03f, 0.08f, 0.08f)};
        mModel.assign(6, Translation(0, 0, 0));
        Morwel::Clocks::Dispatcher::SetSimRate(1.0f / 60.0f);
        Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
        mMs = 1000;
        SetClock();
        HT::sCurrentSpeed = 0.0f;
        Fresh();
        for (s32 n = 0; n < 6; ++n) {
            mHead.m_BoneData[n].m_Index = n;
        }
    }
    void TearDown() override {
        Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime(0);
        HT::sCurrentSpeed = 0.0f;
    }
    void SetClock() {
        Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime::FromMilliseconds(mMs);
        mHead.m_GlobalData.CurrentTime = static_cast<u32>(mMs);
    }
    // One skeleton pass: the animation poses the rest pose, the tracker turns it. 60 steps a second
    // (ms 16 or 17).
    void Step() {
        mMs += (mSteps++ % 3 == 2) ? 16 : 17;
        SetClock();
        mSkeleton = std::make_unique<Skeleton>(mModel.data(), mRest.data(), 0, mHierarchy, Skeleton::FAST, 1.0f);
        mHead.Update(*mSkeleton);
    }
    void Steps(s32 count) {
        for (s32 n = 0; n < count; ++n) {
            Step();
        }
    }
    // A tracker as created.
    void Fresh() {
        mHead.m_GlobalData = PaGlobalData{};
        mHead.Init(nullptr);
    }
    cMatrix Bone(s32 bone) { return mSkeleton->GetBoneModelSpace(bone); }
    // A user's primary target `distance` away from the head, at yaw and pitch (degrees) from straight on.
    void LookAt(float yaw, float pitch, float distance = 100.0f) {
        cVector direction;
        PaHIKSphericalToCartesian_HP(cVector(distance, pitch * kDeg, yaw * kDeg, 0.0f), direction);
        LookAtPoint(cVector(0.0f, 1.4f, 0.0f) + direction);
    }
    void LookAtPoint(const cVector& point) {
        mHead.m_UserPrimaryTarget = true;
        mHead.m_PrimaryTargetIsPersistent = true;
        mHead.m_AllowGlanceAwayFromPrimary = false;
        mHead.m_PrimaryTarget.m_Position = point;
        mHead.m_PrimaryTarget.m_Active = true;
        mHead.m_PrimaryTarget.m_UniqueTargetIdentifier = 9000 + mSteps;
    }

    RandomNumberManager mRandom;
    SkeletonHierarchy mHierarchy;
    std::vector<cMatrix> mRest;
    std::vector<cMatrix> mModel;
    std::unique_ptr<Skeleton> mSkeleton;
    HT mHead;
    s32 mMs = 0;
    s32 mSteps = 0;
};

TEST(HeadTrackingGoal, ChooseBestTargetDirMovesOnlyFarEnoughToBringTheTargetInside) {
    struct Case {
        float target, previous, want;
    };
    // Tolerance 8; expected values worked by hand from the rules.
    const Case cases[] = {
        {5, 0, 0},     // within tolerance of the target: stay
        {12, 0, 8},    // beyond it but under twice it: the tolerance itself
        {20, 0, 12},   // far: target less tolerance
        {-20, 0, -12},
        {5, 10, 8},    // previous outside: of -3 and 8, the nearer to 5
        {0, -10, -8},  // a tie between 8 and -8 goes to the previous side
        {2, -5, -5},   // both inside and within 8 of each other: stay
        {6, -4, -2},   // both inside, 10 apart: move to within 8
        {-6, 4, 2},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(HT::ChooseBestTargetDir(c.target * kDeg, c.previous * kDeg, 8.0f * kDeg), c.want * kDeg, 1e-6f)
            << c.target << " from " << c.previous;
    }
}

TEST_F(HeadTrackingTest, EnableSwitchesFollowAnimationCullingAndDialogue) {
    struct Op {
        const char* what;
        void (*apply)(HT&);
        HT::EnabledState state;
        bool pending, byAnim, byCulling;
    };
    const Op ops[] = {
        {"off", [](HT& h) { h.Enable(false, HT::DISABLE_SPEED_NORMAL); }, HT::TRACKING_SWITCH_OFF, false, false, false},
        {"on while switching off", [](HT& h) { h.Enable(true, HT::DISABLE_SPEED_NORMAL); }, HT::TRACKING_ENABLED, true, false, false},
        {"off fast", [](HT& h) { h.Enable(false, HT::DISABLE_SPEED_FAST); }, HT::TRACKING_SWITCH_OFF_FAST, false, false, false},
        {"instant while switching off", [](HT& h) { h.Enable(false, HT::DISABLE_SPEED_INSTANT); }, HT::TRACKING_SWITCH_OFF_FAST, false, false, false},
        {"on", [](HT& h) { h.Enable(true, HT::DISABLE_SPEED_NORMAL); }, HT::TRACKING_ENABLED, true, false, false},
        {"instant", [](HT& h) { h.Enable(false, HT::DISABLE_SPEED_INSTANT); }, HT::TRACKING_DISABLED, false, false, false},
        {"on from disabled", [](HT& h) { h.Enable(true, HT::DISABLE_SPEED_NORMAL); }, HT::TRACKING_SWITCH_ON, true, false, false},
        {"dialogue on", [](HT& h) { h.m_Enabled = HT::TRACKING_ENABLED; }, HT::TRACKING_ENABLED, true, false, false},
        {"culled", [](HT& h) { h.DisabledByCulling(); }, HT::TRACKING_SWITCH_OFF, true, false, true},
        {"anim off while culled", [](HT& h) { h.DisabledByAnim(HT::DISABLE_SPEED_FAST); }, HT::TRACKING_SWITCH_OFF, true, true, false},
        {"culled again: held by the animation", [](HT& h) { h.DisabledByCulling(); }, HT::TRACKING_SWITCH_OFF, true, true, false},
        {"dialogue off, held", [](HT& h) { h.Enable(false, HT::DISABLE_SPEED_NORMAL); }, HT::TRACKING_SWITCH_OFF, false, true, false},
        {"dialogue on, held", [](HT& h) { h.Enable(true, HT::DISABLE_SPEED_NORMAL); }, HT::TRACKING_SWITCH_OFF, true, true, false},
        {"anim on applies the request", [](HT& h) { h.EnabledByAnim(); }, HT::TRACKING_ENABLED, true, false, false},
        {"anim off fast", [](HT& h) { h.DisabledByAnim(HT::DISABLE_SPEED_FAST); }, HT::TRACKING_SWITCH_OFF_FAST, true, true, false},
        {"anim on", [](HT& h) { h.EnabledByAnim(); }, HT::TRACKING_ENABLED, true, false, false},
    };
    const s32 randomId = mHead.m_RandomTarget.m_UniqueTargetIdentifier;
    for (const Op& op : ops) {
        op.apply(mHead);
        EXPECT_EQ(mHead.m_Enabled, op.state) << op.what;
        EXPECT_EQ(mHead.m_PendingEnabled, op.pending) << op.what;
        EXPECT_EQ(mHead.m_DisabledByAnim, op.byAnim) << op.what;
        EXPECT_EQ(mHead.m_DisabledByCulling, op.byCulling) << op.what;
    }
    EXPECT_EQ(mHead.m_RandomTarget.m_UniqueTargetIdentifier, randomId) << "no switch resets the tracker";
}

TEST_F(HeadTrackingTest, ViewLimitsNarrowWithSpeed) {
    struct Case {
        float speed;
        bool wide;
        float yaw, pitch;
    };
    const Case cases[] = {{0, false, 90, 55}, {2.5f, false, 60, 42.5f}, {5, false, 30, 30},
                          {9, false, 30, 30}, {5, true, 90, 90},        {0, true, 150, 115}};
    for (const Case& c : cases) {
        HT::sCurrentSpeed = c.speed;
        mHead.m_WideFieldOfView = c.wide;
        float yaw = 0;
        float pitch = 0;
        mHead.CalcMaxAngles(yaw, pitch);
        EXPECT_NEAR(yaw / kDeg, c.yaw, 1e-3f) << c.speed;
        EXPECT_NEAR(pitch / kDeg, c.pitch, 1e-3f) << c.speed;
    }
}

TEST_F(HeadTrackingTest, FastCharacterDropsTargetsOutsideItsNarrowView) {
    struct Case {
        float speed;
        bool kept;
        u32 pause;  // ms without targets
    };
    // A random target 100 degrees to the side: inside 90 + 20 standing, outside 78 + 20 at 1 unit a
    // second and 30 + 20 at 5 or more.
    const Case cases[] = {{0.0f, true, 0}, {1.0f, false, 0}, {5.0f, false, 2500}, {6.0f, false, 3000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        Fresh();
        mHead.m_GlobalData.CurrentTime = 1000;
        mHead.SetRandomTarget(cVector(std::sin(100 * kDeg), 0.0f, std::cos(100 * kDeg)) * 10.0f);
        mHead.SwitchToThisTarget(&mHead.m_RandomTarget, false);
        mHead.m_GlobalData.TargetTimeOut = 1500;
        const s32 id = mHead.m_RandomTarget.m_UniqueTargetIdentifier;
        HT::sCurrentSpeed = c.speed;
        const bool switched = mHead.ProcessTarget();
        EXPECT_EQ(mHead.m_GlobalData.MsToEndNoTargets, c.pause);
        if (c.kept) {
            EXPECT_FALSE(switched);
            EXPECT_EQ(mHead.GetCurrentTarget()->m_UniqueTargetIdentifier, id);
        } else if (c.pause == 0) {
            EXPECT_TRUE(switched) << "slow: a new target at once";
            EXPECT_NE(mHead.GetCurrentTarget()->m_UniqueTargetIdentifier, id);
        } else {
            EXPECT_EQ(mHead.GetCurrentTarget(), nullptr);
            mHead.m_GlobalData.CurrentTime = 1000 + c.pause - 1;
            EXPECT_FALSE(mHead.ProcessTarget()) << "still pausing";
            mHead.m_GlobalData.CurrentTime = 1000 + c.pause;
            EXPECT_TRUE(mHead.ProcessTarget()) << "the pause is over";
        }
    }
}

TEST_F(HeadTrackingTest, StandingStillPicksRandomPointsAroundTheLook) {
    // The first point of a fresh tracker spreads around straight on, within 25 up and 10 down.
    for (s32 seed = 1; seed <= 40; ++seed) {
        mRandom.SetCriticalSeed(seed);
        Fresh();
        Step();
        const PaTargetData* target = mHead.GetCurrentTarget();
        ASSERT_EQ(target, &mHead.m_RandomTarget);
        const cVector d = target->m_Position - Bone(HT::BONE_HEAD).wa;
        EXPECT_NEAR(std::sqrt(d % d), 5.0f, 1e-3f);
        EXPECT_GE(PitchOf(d), -10.0f - 1e-3f);
        EXPECT_LE(PitchOf(d), 25.0f + 1e-3f);
        EXPECT_LE(std::fabs(YawOf(d)), 60.0f);
        const u32 hold = mHead.m_GlobalData.TargetTimeOut - mHead.m_GlobalData.CurrentTime;
        EXPECT_GE(hold, 400u + 200u);
        EXPECT_LE(hold, 400u + 2000u);
    }
    // Over ten seconds the tracker keeps choosing: a new point after each hold.
    s32 changes = 0;
    s32 last = mHead.m_GlobalData.CurrentTargetUniqueIdentifier;
    for (s32 n = 0; n < 600; ++n) {
        const u32 timeout = mHead.m_GlobalData.TargetTimeOut;
        Step();
        if (mHead.m_GlobalData.CurrentTargetUniqueIdentifier != last) {
            EXPECT_GT(mHead.m_GlobalData.CurrentTime, timeout) << "never before the hold has run out";
            last = mHead.m_GlobalData.CurrentTargetUniqueIdentifier;
            ++changes;
        }
    }
    EXPECT_GE(changes, 10 / 3);
    EXPECT_LE(changes, 10 / 0.6);
}

TEST_F(HeadTrackingTest, EyeGlancesAreSmallAndMostlyDownward) {
    s32 glances = 0;
    s32 upward = 0;
    for (s32 n = 0; n < 2000; ++n) {
        PaGlobalData& g = mHead.m_GlobalData;
        g.CurrentTime = g.LastEyeGlanceTime + g.MsToNextEyeGlance + 1;
        mHead.ProcessEyeGlance();
        if (g.EyePitchOffset == 0.0f) {
            EXPECT_EQ(g.EyeYawOffset, 0.0f);
            EXPECT_GE(g.MsToNextEyeGlance, 500u);
            EXPECT_LT(g.MsToNextEyeGlance, 2000u);
            continue;
        }
        ++glances;
        upward += g.EyePitchOffset > 0.0f;
        EXPECT_GE(std::fabs(g.EyePitchOffset), 1.0f * kDeg - 1e-6f);
        EXPECT_LE(std::fabs(g.EyePitchOffset), 3.0f * kDeg + 1e-6f);
        EXPECT_GE(std::fabs(g.EyeYawOffset), 1.0f * kDeg - 1e-6f);
        EXPECT_LE(std::fabs(g.EyeYawOffset), 5.0f * kDeg + 1e-6f);
        EXPECT_GE(g.MsToNextEyeGlance, 300u);
        EXPECT_LT(g.MsToNextEyeGlance, 750u);
    }
    ASSERT_GT(glances, 500);
    EXPECT_NEAR(static_cast<float>(upward) / glances, 0.2f, 0.05f);
}

TEST_F(HeadTrackingTest, HeadGlancesAwayFromAPrimaryTargetBriefly) {
    // Outside a skeleton pass the head's frame is the model's origin.
    mHead.m_GlobalData.CurrentTime = 5000;
    LookAtPoint(cVector(0.0f, 0.0f, 100.0f));
    mHead.m_AllowGlanceAwayFromPrimary = true;
    mHead.ProcessTarget();
    s32 glances = 0;
    for (s32 n = 0; n < 300; ++n) {
        PaGlobalData& g = mHead.m_GlobalData;
        g.CurrentTime = g.LastGlanceTime + g.MsToNextGlance + 1;
        g.IsMoving = false;
        const bool held = g.GlanceTargetUniqueIdentifier != -1;
        mHead.ChooseGlanceAwayTarget();
        if (g.GlanceTargetUniqueIdentifier == -1) {
            EXPECT_GE(g.MsToNextGlance, 500u);
            EXPECT_LT(g.MsToNextGlance, 2000u);
            continue;
        }
        if (held) {
            continue;
        }
        ++glances;
        EXPECT_EQ(mHead.GetCurrentTarget(), &mHead.m_RandomTarget);
        EXPECT_GE(g.MsToNextGlance, 300u);
        EXPECT_LT(g.MsToNextGlance, 750u);
        // One unit from the head, 3 to 7 degrees off the look on each axis.
        const cVector d = mHead.m_RandomTarget.m_Position;
        EXPECT_GE(std::fabs(YawOf(d)), 3.0f - 0.05f);
        EXPECT_LE(std::fabs(YawOf(d)), 7.0f + 0.05f);
        EXPECT_GE(std::fabs(PitchOf(d)), 3.0f - 0.05f);
        EXPECT_LE(std::fabs(PitchOf(d)), 7.0f + 0.05f);
        EXPECT_FLOAT_EQ(mHead.m_RandomTarget.m_HeadToleranceOverride, 15.0f * kDeg);
        g.GlanceTargetUniqueIdentifier = -1;
    }
    EXPECT_GT(glances, 30);
}

TEST_F(HeadTrackingTest, HeadStaysWithinItsTolerance) {
    struct Case {
        float yaw, pitch;
        float headYaw, headPitch;  // where the head settles, degrees
    };
    // Tolerances 8 yaw and 3 pitch: beyond them (under twice them) the head turns by the tolerance.
    const Case cases[] = {{7, 2, 0, 0}, {-7.5f, -2.5f, 0, 0}, {9, 0, 8, 0}, {0, 4, 0, 3}, {-14, -5, -8, -3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yaw);
        Fresh();
        LookAt(c.yaw, c.pitch);
        Steps(180);
        const cVector look = Bone(HT::BONE_HEAD).za;
        EXPECT_NEAR(YawOf(look), c.headYaw, 0.05f);
        EXPECT_NEAR(PitchOf(look), c.headPitch, 0.05f);
        EXPECT_NEAR(YawOf(Bone(HT::BONE_CHEST).za), 0.0f, 1e-3f) << "the chest has 15 degrees of slack";
        EXPECT_FALSE(mHead.m_GlobalData.IsMoving);
    }
    // Past the chest's 15 degrees the chest turns by its tolerance and the head ends within its own.
    Fresh();
    LookAt(20, 0);
    Steps(180);
    EXPECT_NEAR(YawOf(Bone(HT::BONE_CHEST).za), 15.0f, 0.05f);
    EXPECT_LE(std::fabs(YawOf(Bone(HT::BONE_HEAD).za) - 20.0f), 8.0f + 0.05f);
}

TEST_F(HeadTrackingTest, FarTargetTurnsChestHeadAndEyesToTheirLimits) {
    struct Case {
        float yaw;
        float chest, head, eye;  // settled yaws relative to root, chest and head
    };
    // 90 to the side: chest 25 (limit), head 65 - 8 = 57 short of its limit, eyes the last 8.
    // 150 behind: chest 25, head 65 (limit), eyes 18 (limit).
    const Case cases[] = {{90, 25, 57, 8}, {150, 25, 65, 18}, {-150, -25, -65, -18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yaw);
        Fresh();
        LookAt(c.yaw, 0, 1000.0f);
        Steps(300);
        mHead.m_GlobalData.EyeYawOffset = mHead.m_GlobalData.EyePitchOffset = 0.0f;
        mHead.m_GlobalData.MsToNextEyeGlance = 100000;
        Step();
        const float chest = YawOf(Bone(HT::BONE_CHEST).za);
        const float head = YawIn(Bone(HT::BONE_CHEST), Bone(HT::BONE_HEAD).za);
        const float eye = YawIn(Bone(HT::BONE_HEAD), Bone(HT::BONE_LT_EYE).za);
        EXPECT_NEAR(chest, c.chest, 0.05f);
        EXPECT_NEAR(head, c.head, 0.1f);
        EXPECT_NEAR(eye, c.eye, 0.1f);
        EXPECT_LE(std::fabs(chest), 25.0f + 1e-3f);
        EXPECT_LE(std::fabs(head), 65.0f + 1e-3f);
        EXPECT_LE(std::fabs(eye), 18.0f + 1e-3f);
        // The right eye's bone faces the other way: same look, x and y reversed.
        EXPECT_NEAR(YawIn(Bone(HT::BONE_HEAD), Bone(HT::BONE_RT_EYE).za), eye, 0.1f);
        EXPECT_NEAR(Bone(HT::BONE_RT_EYE).xa % Bone(HT::BONE_LT_EYE).xa, -1.0f, 1e-3f);
    }
}

TEST_F(HeadTrackingTest, SpeedLimitEasesInAfterAChangeOfTarget) {
    LookAt(60, 0);
    Step();
    const PaGlobalData& g = mHead.m_GlobalData;
    const float speed = g.BetweenTargetsSpeed;
    EXPECT_NEAR(speed, 0.9f * (60.0f / 90.0f) + 0.1f, 2e-3f);
    // 600 degrees a second, reached in 0.3 s scaled by the change's speed factor; the chest 80 in 0.5 s.
    EXPECT_NEAR(g.AnimatedHeadMaxYawClamp, 600.0f / 18.0f * speed, 1e-2f);
    EXPECT_NEAR(g.AnimatedSpineMaxYawClamp, 80.0f / 30.0f * speed, 1e-2f);
    Steps(60);
    EXPECT_FLOAT_EQ(g.AnimatedHeadMaxYawClamp, 600.0f);
    EXPECT_FLOAT_EQ(g.AnimatedSpineMaxYawClamp, 80.0f);
}

TEST_F(HeadTrackingTest, SpeedLeavesTheChestNoYaw) {
    HT::sCurrentSpeed = 5.0f;
    // The tracker reads the speed from the entity's physics each pass; drive the solve directly.
    mSkeleton = std::make_unique<Skeleton>(mModel.data(), mRest.data(), 0, mHierarchy, Skeleton::FAST, 1.0f);
    cMatrix root = mSkeleton->GetBoneModelSpace(0);
    mHead.m_BoneData[HT::BONE_ROOT].m_pMatrix = &root;
    cVector direction;
    PaHIKSphericalToCartesian_HP(cVector(100.0f, 0.0f, 40.0f * kDeg, 0.0f), direction);
    mHead.m_GlobalData.NextTargetPosMS = direction;
    for (s32 n = 0; n < 120; ++n) {
        cMatrix chest = mSkeleton->GetBoneModelSpace(1);
        cMatrix head = mSkeleton->GetBoneModelSpace(3);
        mHead.ProcessHeadTracking(1.0f / 60.0f, &chest, &head);
        EXPECT_NEAR(YawOf(chest.za), 0.0f, 1e-3f);
        if (n == 119) {
            EXPECT_GT(YawOf(head.za), 20.0f) << "the head still turns";
        }
    }
    mHead.m_BoneData[HT::BONE_ROOT].m_pMatrix = nullptr;
}

TEST_F(HeadTrackingTest, SwitchingOffReturnsToThePoseThenStops) {
    struct Case {
        HT::DisableSpeed speed;
        s32 maxSteps;  // to the animation's pose
    };
    // Fast: a 100 ms wait and a 0.5 s ramp at four and a half times the speed.
    const Case cases[] = {{HT::DISABLE_SPEED_NORMAL, 240}, {HT::DISABLE_SPEED_FAST, 36}};
    s32 taken[2] = {};
    for (s32 i = 0; i < 2; ++i) {
        Fresh();
        LookAt(60, 10);
        Steps(120);
        ASSERT_GT(YawOf(Bone(HT::BONE_HEAD).za), 40.0f);
        mHead.Enable(false, cases[i].speed);
        s32 n = 0;
        while (mHead.m_Enabled != HT::TRACKING_DISABLED && n < 600) {
            Step();
            ++n;
        }
        taken[i] = n;
        EXPECT_EQ(mHead.m_Enabled, HT::TRACKING_DISABLED);
        EXPECT_LE(n, cases[i].maxSteps);
        EXPECT_FALSE(mHead.m_GlobalData.IsMoving);
        EXPECT_LT(std::fabs(YawOf(Bone(HT::BONE_HEAD).za)), 0.05f / kDeg) << "within the settling margin of the pose";
        // Disabled: the pose is the animation's.
        Step();
        EXPECT_NEAR(YawOf(Bone(HT::BONE_HEAD).za), 0.0f, 1e-4f);
        mHead.Enable(true, HT::DISABLE_SPEED_NORMAL);
        EXPECT_EQ(mHead.m_Enabled, HT::TRACKING_SWITCH_ON);
        Step();
        EXPECT_EQ(mHead.m_Enabled, HT::TRACKING_ENABLED);
    }
    EXPECT_LT(taken[1], taken[0]);
}

TEST_F(HeadTrackingTest, TargetsAtTheEyeGiveNoNaNAndKeepTheLook) {
    LookAt(30, 5);
    Steps(120);
    const cVector before = Bone(HT::BONE_HEAD).za;
    // The target sits exactly where the head is.
    LookAtPoint(Bone(HT::BONE_HEAD).wa);
    for (s32 n = 0; n < 60; ++n) {
        Step();
        for (s32 bone = 0; bone < 6; ++bone) {
            ASSERT_TRUE(Finite(Bone(bone))) << "bone " << bone << " step " << n;
        }
    }
    EXPECT_NEAR(YawOf(Bone(HT::BONE_HEAD).za), YawOf(before), 0.05f);
    EXPECT_NEAR(PitchOf(Bone(HT::BONE_HEAD).za), PitchOf(before), 0.05f);

    float angle = -1.0f;
    const cMatrix frame = Translation(1, 2, 3);
    EXPECT_TRUE(HT::TargetInclusionTest(cVector(1, 2, 3), frame, 0.1f, 0.1f, 0.1f, &angle));
    EXPECT_EQ(angle, 0.0f);
    cMatrix look;
    PaMatrixLookDir(cVector(1, 2, 3), cVector(0, 0, 0), cVector(0, 1, 0), look);
    EXPECT_TRUE(Finite(look));
    PaMatrixLookDir(cVector(1, 2, 3), cVector(0, 5, 0), cVector(0, 1, 0), look);
    EXPECT_TRUE(Finite(look)) << "a look straight along the up axis";
    EXPECT_NEAR(look.za.y, 1.0f, 1e-6f);
    EXPECT_NEAR(look.xa % look.za, 0.0f, 1e-6f);
}

}  // namespace
