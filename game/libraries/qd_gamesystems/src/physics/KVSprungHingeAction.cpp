/*
 * Pulls a hinged part back to its rest orientation with a torque worked out afresh on each run.
 * Run forms the rotation from rest to the present, QueryRotate splits it into a unit axis and an
 * angle, and the torque acts along that axis against the angle.
 */
#include "physics/KVSprungHingeAction.h"

#include <cmath>

using kv::physics::Matrix33;
using kv::physics::Matrix44Affine;
using kv::physics::Vector3;

namespace {

// Below this |s| the rotation is none or a half turn.
constexpr float kDegenerate = 2.938736e-39f;


Vector3 Apply(const Matrix33& m, const Vector3& v) {
    return {kv::math::fpu::Dot(m.xAxis, v), kv::math::fpu::Dot(m.yAxis, v), kv::math::fpu::Dot(m.zAxis, v)};
}

// The unit axis of a half turn: M = 2 a aT - I, so the column of the largest diagonal of M + I is a
// multiple of a.
Vector3 QueryRotateDegenerateUnitAxis(const Matrix33& m) {
    // A half turn about y has the diagonal (-1, 1, -1), so d is (0, 2, 0), k is 1 and a becomes
    // (0, 1, 0). The largest entry is used because the column of a zero axis component would be
    // all zeros.
    const float d[3] = {m.xAxis.x + 1.0f, m.yAxis.y + 1.0f, m.zAxis.z + 1.0f};
    const u32 k = d[0] >= d[1] && d[0] >= d[2] ? 0 : (d[1] >= d[2] ? 1 : 2);
    Vector3 a{0.5f * (m[0][k] + (k == 0 ? 1.0f : 0.0f)), 0.5f * (m[1][k] + (k == 1 ? 1.0f : 0.0f)),
              0.5f * (m[2][k] + (k == 2 ? 1.0f : 0.0f))};
    const float length = std::sqrt(kv::math::fpu::Dot(a, a));
    return length > 0.0f ? a * (1.0f / length) : Vector3{};
}

}  // namespace

void KVSprungHingeAction::QueryRotate(const Matrix33& m, Vector3& axis, float& angle) {
    const Vector3 s{m.yAxis.z - m.zAxis.y, m.zAxis.x - m.xAxis.z, m.xAxis.y - m.yAxis.x};
    const float length = std::sqrt(kv::math::fpu::Dot(s, s));
    const float traceTerm = m.xAxis.x + m.yAxis.y + m.zAxis.z - 1.0f;
    // length is twice the sine and traceTerm twice the cosine, so atan2 needs no scaling. The
    // angle lies between 0 and pi; the sense of the turn is carried by the axis.
    angle = std::atan2(length, traceTerm);
    if (length < kDegenerate && traceTerm < 0.0f) {
        axis = QueryRotateDegenerateUnitAxis(m);
    } else {
        axis = length > 0.0f ? s * (1.0f / length) : Vector3{};
    }
}

void KVSprungHingeAction::Run(const KVPWorld::ActionCallbackInfo&) {
    kv::physics::Part* part = m_hinge != nullptr ? m_hinge->m_child : nullptr;
    kv::physics::RigidBody* body = part != nullptr ? part->m_body : nullptr;
    if (body == nullptr || (body->GetState() & (kv::physics::FROZEN_BODY | kv::physics::ACTIVE_BODY)) == 0) {
        return;
    }
    // Q = M R0T: the turn from rest to the part's present orientation.
    const Matrix44Affine rest44 = kv::math::fpu::Matrix44AffineFromQuatPos(m_hinge->m_jointFrames.mQuatB, {});
    const Matrix33 rest{rest44.xAxis, rest44.yAxis, rest44.zAxis};
    const kv::physics::Matrix44Affine now = part->GetTransform();
    Matrix33 q;
    for (u32 i = 0; i < 3; ++i) {
        const Vector3 row = i == 0 ? now.xAxis : (i == 1 ? now.yAxis : now.zAxis);
        q[i] = Apply(rest, row);
    }
    Vector3 axis;
    float theta = 0.0f;
    QueryRotate(q, axis, theta);
    m_axis[0] = axis.x;
    m_axis[1] = axis.y;
    m_axis[2] = axis.z;
    if (std::fabs(theta) < kMinAngle) {
        return;
    }
    const float phi = -theta;
    const float omega = kv::math::fpu::Dot(axis, body->GetAngularVelocity());
    // With theta 0.5, strength 10, damping 2 and omega -1 the factor below is -5 + 2 = -3; with
    // omega +1, moving away from rest, it stays -5.
    const float damping = omega * phi >= 0.0f ? omega * m_damping : 0.0f;
    const Vector3 torque = axis * (phi * m_strength - damping);
    if (body->GetState() == kv::physics::FROZEN_BODY && body->GetSimulation() != nullptr) {
        body->GetSimulation()->ActivateRigidBody(body);
    }
    body->mCooldown = 0;
    // mTorque takes the torque already multiplied by the world inverse inertia, and is added to so
    // that earlier contributions survive.
    body->mTorque.SetVector3(body->mTorque.GetVector3() + Apply(body->GetWorldSpaceInverseInertia(), torque));
}
