// The sprung hinge: the push back towards rest, its damping, the axis and angle it reads from a turn,
// and a run from the world's action table.
#include <gtest/gtest.h>

#include <cmath>

#include "physics/KVPhysicsManager.h"
#include "physics/KVSprungHingeAction.h"
#include "physics_manager_fixture.h"

namespace {

using kv::physics::Vector3;

kv::physics::Quaternion TurnAbout(const Vector3& axis, float angle) {
    const float s = std::sin(0.5f * angle);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(0.5f * angle)};
}

TEST(PhysicsSprungHinge, AxisAndAngleOfATurn) {
    struct Case {
        Vector3 axis;
        float angle;
    } cases[] = {{{0, 1, 0}, 0.1f}, {{1, 0, 0}, -0.5f}, {{0, 0.6f, 0.8f}, 2.0f}, {{0, 0, 1}, 3.14159265f}};
    for (const Case& c : cases) {
        const kv::physics::Matrix44Affine m = kv::math::fpu::Matrix44AffineFromQuatPos(TurnAbout(c.axis, c.angle), {});
        Vector3 axis;
        float angle = 0;
        KVSprungHingeAction::QueryRotate({m.xAxis, m.yAxis, m.zAxis}, axis, angle);
        // The same turn: (axis, angle) or (-axis, -angle); angles come back in [0, pi].
        const float sign = c.angle < 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(angle, std::fabs(c.angle), 1e-3f) << c.angle;
        EXPECT_NEAR(std::fabs(axis.x), std::fabs(c.axis.x), 1e-3f) << c.angle;
        EXPECT_NEAR(std::fabs(axis.y), std::fabs(c.axis.y), 1e-3f) << c.angle;
        EXPECT_NEAR(std::fabs(axis.z), std::fabs(c.axis.z), 1e-3f) << c.angle;
        if (c.angle < 3.0f) {
            EXPECT_NEAR(axis.x, sign * c.axis.x, 1e-3f);
            EXPECT_NEAR(axis.y, sign * c.axis.y, 1e-3f);
            EXPECT_NEAR(axis.z, sign * c.axis.z, 1e-3f);
        }
    }
    // No turn: a zero axis and angle.
    Vector3 axis{9, 9, 9};
    float angle = 9;
    KVSprungHingeAction::QueryRotate({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, axis, angle);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(axis.x + axis.y + axis.z, 0.0f);
}

class PhysicsHingeTest : public PhysicsTest::ManagerFixture {
protected:
    void SetUp() override {
        ManagerFixture::SetUp();
        if (HasFatalFailure()) return;
        // A 10 kg ball of radius 1 far from everything: inverse moment 1 / (2 x 4) after doubling.
        PhysicsHelper::CreateKVSphere(ball, cVector(0, 50, 0, 1), 1.0f, RigidBodyParameters());
        body = ball.GetPart()->m_body;
        ASSERT_NE(body, nullptr);
        hinge.m_child = ball.GetPart();
        hinge.m_jointFrames.mQuatB = {0, 0, 0, 1};
        action.m_hinge = &hinge;
        action.m_strength = 20.0f;
        action.m_damping = 4.0f;
    }
    void Turn(float angle) { body->SetTransform(TurnAbout({0, 1, 0}, angle), body->GetPosition()); }
    float PushAfterRun(float omegaY) {
        body->SetAngularVelocity({0, omegaY, 0});
        body->mTorque.SetVector3({0, 0, 0});
        action.Run(KVPWorld::ActionCallbackInfo{});
        return body->mTorque.GetVector3().y;
    }
    static constexpr float kInverseMoment = 0.125f;
    KVEntity ball;
    kv::physics::RigidBody* body = nullptr;
    KVJointToWorld hinge;
    KVSprungHingeAction action;
};

TEST_F(PhysicsHingeTest, PushesBackTowardsRestDampedOnlyWhileTurningBack) {
    Turn(0.1f);
    // At rest: -0.1 x strength through the inverse inertia.
    EXPECT_NEAR(PushAfterRun(0.0f), -0.1f * 20.0f * kInverseMoment, 1e-4f);
    EXPECT_NEAR(action.m_axis[1], 1.0f, 1e-4f);
    // Turning back (omega and phi of one sign): the damping term omega x damping takes off the push.
    EXPECT_NEAR(PushAfterRun(-0.5f), (-0.1f * 20.0f - (-0.5f * 4.0f)) * kInverseMoment, 1e-4f);
    // Turning away: no damping term.
    EXPECT_NEAR(PushAfterRun(0.5f), -0.1f * 20.0f * kInverseMoment, 1e-4f);
    // The other way round.
    Turn(-0.2f);
    EXPECT_NEAR(PushAfterRun(0.0f), 0.2f * 20.0f * kInverseMoment, 1e-4f);
    // Under a thousandth of a radian: nothing.
    Turn(0.0005f);
    EXPECT_EQ(PushAfterRun(0.0f), 0.0f);
    // A frozen body is woken; a body that is neither frozen nor active is left alone.
    Turn(0.1f);
    ASSERT_TRUE(body->GetSimulation()->FreezeRigidBody(body));
    body->mCooldown = 7;
    EXPECT_NE(PushAfterRun(0.0f), 0.0f);
    EXPECT_EQ(body->GetState(), kv::physics::ACTIVE_BODY);
    EXPECT_EQ(body->mCooldown, 0u);
    hinge.m_child = nullptr;
    EXPECT_EQ(PushAfterRun(0.0f), 0.0f);
}

TEST_F(PhysicsHingeTest, RunsFromTheWorldsActionTable) {
    Turn(0.3f);
    body->SetAngularVelocity({0, 0, 0});
    KVPWorld* world = manager->GetWorld();
    world->m_actions[0] = &action;
    manager->StepWorld(0.0f);
    world->m_actions[0] = nullptr;
    // Pushed back: it turns towards rest.
    EXPECT_LT(body->GetAngularVelocity().y, -0.01f);
}

}  // namespace
