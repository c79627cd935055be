/*
 * Moves attached values towards their targets with a step that carries on part of the last
 * movement and then closes part of the remaining distance. Attach captures the value as its own
 * target, so nothing moves until the owner writes a new one; Tick steps at most once for a given
 * time and reports the distance left. Each step stores its whole displacement as the velocity for
 * the next, which is why Attach, Snap and Stop clear it and restamp the time.
 */
#include "presentation/AnimManager/channel_modifiers/ChannelModifiers.h"

#include <cmath>

namespace AnimPlayer::SimpleSmoother {

namespace {

// Below this target magnitude the float smoother reports the absolute distance: a relative one would
// divide by (nearly) zero.
constexpr float kSmallTarget = 1.0e-6f;

// Seconds between two ticks.
float StepSeconds(const cTime& time, const cTime& last) {
    // The ticks are subtracted before the conversion to float, so a large clock value does not
    // cost precision. 120 ticks give 0.04 s.
    return static_cast<float>((time - last).mTicks) / static_cast<float>(cTime::kTicksPerSecond);
}

// The share of the remaining distance followed in one step: 5 a second. Steps longer than 0.2 s
// would overshoot and grow without bound, so the follow stops at the target.
float Follow(float dt) {
    // A step of 0.04 s gives 0.2, the fixed share the float smoother uses per tick.
    const float share = 5.0f * dt;
    return share < 1.0f ? share : 1.0f;
}

float Distance(const cVector& a, const cVector& b) {
    return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z);
}

float Distance(const cQuat& a, const cQuat& b) {
    return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z) + std::fabs(a.w - b.w);
}

cQuat RotationOf(const cMatrix& m) {
    cQuat q;
    q.FromMatrix(m);
    return q;
}

}  // namespace

// [SECTION] Float

void FloatModifier::Attach(const cTime& time, float* value) {
    m_ModifiedValue = value;
    if (value != nullptr) {
        // With a null value the previous target is kept.
        m_TargetValue = *value;
    }
    m_Velocity = 0.0f;
    m_LastTick = time;
}

float FloatModifier::Tick(const cTime& time) {
    if (m_ModifiedValue == nullptr) {
        return 0.0f;
    }
    if (time != m_LastTick) {
        const float x = *m_ModifiedValue;
        // From value 0 at rest with target 10, the first step reaches 2 and stores velocity 2. The
        // second carries on to 2.8, then closes a fifth of the remaining 7.2 and lands on 4.24,
        // which leaves a reported distance of 0.576.
        const float x1 = x + 0.4f * m_Velocity;
        const float x2 = x1 + 0.2f * (m_TargetValue - x1);
        *m_ModifiedValue = x2;
        m_Velocity = x2 - x;
        m_LastTick = time;
    }
    const float distance = std::fabs(*m_ModifiedValue - m_TargetValue);
    const float target = std::fabs(m_TargetValue);
    return target < kSmallTarget ? distance : distance / target;
}

void FloatModifier::Snap(const cTime& time) {
    if (m_ModifiedValue != nullptr) {
        *m_ModifiedValue = m_TargetValue;
    }
    m_Velocity = 0.0f;
    // A Tick with this same time then takes no further step.
    m_LastTick = time;
}

// [SECTION] Vector

void VectorModifier::Attach(const cTime& time, cVector* value) {
    m_ModifiedValue = value;
    if (value != nullptr) {
        m_TargetValue = *value;
    }
    m_Velocity = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    m_LastTick = time;
}

float VectorModifier::Tick(const cTime& time) {
    if (m_ModifiedValue == nullptr) {
        return 0.0f;
    }
    if (time != m_LastTick) {
        // Not 0 here, because the time differs from the last one; the velocity below divides by
        // it.
        const float dt = StepSeconds(time, m_LastTick);
        const cVector p = *m_ModifiedValue;
        // The velocity is per second, so it is scaled by the step. At 0.04 s per tick this gives
        // the same positions as the float smoother: 0 towards 10 goes to 2, then 4.24.
        const cVector q = p + m_Velocity * (0.4f * dt);
        const cVector n = q + (m_TargetValue - q) * Follow(dt);
        m_ModifiedValue->x = n.x;
        m_ModifiedValue->y = n.y;
        m_ModifiedValue->z = n.z;
        m_Velocity = (n - p) / dt;
        m_LastTick = time;
    }
    return Distance(*m_ModifiedValue, m_TargetValue);
}

void VectorModifier::Snap(const cTime& time) {
    // Copies the whole vector, w included, whereas Tick leaves w alone.
    if (m_ModifiedValue != nullptr) {
        *m_ModifiedValue = m_TargetValue;
    }
    m_Velocity = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    m_LastTick = time;
}

void VectorModifier::Stop(const cTime& time) {
    m_Velocity = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    // Restamped so that the next step is measured from the stop and not from the last tick.
    m_LastTick = time;
}

// [SECTION] Matrix

void TransformModifier::Attach(const cTime& time, cMatrix* value) {
    m_ModifiedValue = value;
    if (value != nullptr) {
        m_TargetValue = *value;
    }
    m_TranslationVelocity = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    m_RotationVelocity = cQuat(0.0f, 0.0f, 0.0f, 0.0f);
    m_LastTick = time;
}

float TransformModifier::Tick(const cTime& time) {
    if (m_ModifiedValue == nullptr) {
        return 0.0f;
    }
    cMatrix& m = *m_ModifiedValue;
    if (time != m_LastTick) {
        const float dt = StepSeconds(time, m_LastTick);
        const float follow = Follow(dt);
        const cVector p = m.wa;
        const cVector q = p + m_TranslationVelocity * (0.4f * dt);
        const cVector n = q + (m_TargetValue.wa - q) * follow;

        const cQuat qc = RotationOf(m);
        const cQuat qg = RotationOf(m_TargetValue);
        // Where the rotation would be if it kept turning for the whole step. The sum is taken
        // component by component, so it is generally not of unit length; the Slerp below goes 0.4
        // of the way there, matching the 0.4 of the translation.
        const cQuat qp(qc.x + dt * m_RotationVelocity.x, qc.y + dt * m_RotationVelocity.y, qc.z + dt * m_RotationVelocity.z,
                       qc.w + dt * m_RotationVelocity.w);
        cQuat q1;
        q1.Slerp(qc, qp, 0.4f);
        cQuat q2;
        q2.Slerp(q1, qg, follow);

        m_TranslationVelocity = (n - p) / dt;
        m_RotationVelocity = cQuat((q2.x - qc.x) / dt, (q2.y - qc.y) / dt, (q2.z - qc.z) / dt, (q2.w - qc.w) / dt);
        q2.ToMatrix(m);
        // Written after ToMatrix, so the translation row holds the new position whatever the
        // conversion puts there.
        m.wa = cVector(n.x, n.y, n.z, 1.0f);
        m_LastTick = time;
    }
    // Adds position units to quaternion component differences, so a threshold on the result covers
    // both at once.
    return Distance(m.wa, m_TargetValue.wa) + Distance(RotationOf(m), RotationOf(m_TargetValue));
}

void TransformModifier::Snap(const cTime& time) {
    if (m_ModifiedValue != nullptr) {
        *m_ModifiedValue = m_TargetValue;
    }
    m_TranslationVelocity = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    m_RotationVelocity = cQuat(0.0f, 0.0f, 0.0f, 0.0f);
    m_LastTick = time;
}

}  // namespace AnimPlayer::SimpleSmoother
