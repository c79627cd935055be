/*
 * Turns a facing by blending between two angles. SetTargetFacing fixes the start angle, the end
 * angle and the direction, and turns the angular velocity into a rate, the fraction of the turn
 * done per unit of time. Update adds that rate to the progress and rebuilds the transform's axes
 * from the blended angle. The transform is both output and input, since the next turn reads its
 * start angle from it.
 */
#include "plugins/facing_interpolator/FacingInterpolator.h"

#include <cmath>
#include <numbers>

namespace {

constexpr f32 kPi = std::numbers::pi_v<f32>;
constexpr f32 kTwoPi = 2.0f * kPi;
// Targets closer than this to the last one keep the running turn.
constexpr f32 kSameTargetDot = 0.9999f;

f32 AngleOf(const cVector& v) { return std::atan2(v.x, v.z); }

}  // namespace

FacingInterpolator::FacingInterpolator() { m_Transform.BuildIdentity(); }

// Changes the rate and leaves the progress alone, so a running turn goes on from where it is. At
// 0.5 radians per unit, a turn of 2 radians gets rate 0.25 and takes 4 units. A turn of size 0
// gets rate 0 instead of a division by zero.
void FacingInterpolator::SetAngularVelocity(f32 velocity) {
    m_AngularVelocity = velocity;
    m_InterpolationRate = m_TurnAngle > 0.0f ? velocity / m_TurnAngle : 0.0f;
}

void FacingInterpolator::SetTurnRateModifiers(f32 activeAngle, f32 atMaxDiff, f32 atZeroDiff) {
    m_TurnRateModActiveAngle = activeAngle;
    m_TurnRateModAtMaxDiff = atMaxDiff;
    m_TurnRateModAtZeroDiff = atZeroDiff;
}

void FacingInterpolator::SetTargetFacing(const cVector& target, TurnDirection direction) {
    // Compares with the last requested target, not with the present facing. The dot product
    // measures closeness only between unit vectors. The stored target starts as the zero vector,
    // so the first target starts a turn.
    if (target % m_TargetFacing < kSameTargetDot) {
        // The start is read from the transform, so a turn interrupted halfway goes on from the
        // angle it had reached.
        m_FacingAngle = AngleOf(m_Transform.GetAxisZ());
        m_TargetAngle = AngleOf(target);
        m_TargetFacing = target;
        const f32 r = m_TargetAngle - m_FacingAngle;
        switch (direction) {
            case TURN_CW:
                // Clockwise must end at a larger angle, so a smaller target is raised by a full
                // turn: from 1.0 to 0.5 the target becomes 6.783 and the turn 5.783.
                if (r < 0.0f) {
                    m_TargetAngle += kTwoPi;
                    m_TurnAngle = m_TargetAngle - m_FacingAngle;
                } else {
                    m_TurnAngle = r;
                }
                m_TurningDirection = TURN_CW;
                break;
            case TURN_CCW:
                if (r > 0.0f) {
                    m_TargetAngle -= kTwoPi;
                    m_TurnAngle = m_FacingAngle - m_TargetAngle;
                } else {
                    m_TurnAngle = -r;
                }
                m_TurningDirection = TURN_CCW;
                break;
            default:
                // A difference of half a turn or more is shorter the other way round. From 3.0 to
                // -3.0, r is -6.0, so the target becomes 3.283 and the turn 0.283 clockwise.
                // Exactly half a turn also takes these branches.
                if (r >= kPi) {
                    m_TurningDirection = TURN_CCW;
                    m_TargetAngle -= kTwoPi;
                    m_TurnAngle = m_FacingAngle - m_TargetAngle;
                } else if (r <= -kPi) {
                    m_TurningDirection = TURN_CW;
                    m_TargetAngle += kTwoPi;
                    m_TurnAngle = m_TargetAngle - m_FacingAngle;
                } else {
                    m_TurnAngle = std::fabs(r);
                    m_TurningDirection = r < 0.0f ? TURN_CCW : TURN_CW;
                }
                break;
        }
        m_InterpolationParam = 0.0f;
        m_InterpolationRate = m_TurnAngle != 0.0f ? m_AngularVelocity / m_TurnAngle : 0.0f;
    }
    // Outside the test on purpose of order: asking for the same target again still resumes a
    // paused turn.
    m_bPaused = false;
}

void FacingInterpolator::ApplyTurnRateModifier(f32& rate) const {
    const f32 active = m_TurnRateModActiveAngle;
    // This is the size of the whole turn, not what remains, so the factor is constant during a
    // turn. With active angle 1, zero-diff 2 and max-diff 1, a turn of 0.25 gives 2 + 0.25 * (1 -
    // 2) = 1.75.
    const f32 turn = std::fabs(m_TargetAngle - m_FacingAngle);
    if (active > 0.0f && turn < active) {
        rate *= m_TurnRateModAtZeroDiff + (1.0f - (active - turn) / active) * (m_TurnRateModAtMaxDiff - m_TurnRateModAtZeroDiff);
    }
}

void FacingInterpolator::Update(u32 elapsed, const cVector& position, bool applyModifier) {
    cVector swing(0.0f, 0.0f, 0.0f, 0.0f);
    if (m_InterpolationRate > 0.0f && !m_bPaused) {
        f32 rate = m_InterpolationRate;
        if (applyModifier) {
            ApplyTurnRateModifier(rate);
        }
        m_InterpolationParam += rate * static_cast<f32>(elapsed);
        // The clamp stops the blend at the target angle and makes progress exactly 1, which
        // InterpolationCompleted tests for by equality.
        if (m_InterpolationParam >= 1.0f) {
            m_InterpolationParam = 1.0f;
        }
        const f32 p = m_InterpolationParam;
        const f32 angle = m_FacingAngle * (1.0f - p) + m_TargetAngle * p;
        const cVector& offset = m_TurningOffset;
        const cVector pivot = m_Transform.GetAxisX() * offset.x + m_Transform.GetAxisY() * offset.y +
                              m_Transform.GetAxisZ() * offset.z + m_Transform.GetAxisW();
        const f32 c = std::cos(angle);
        const f32 s = std::sin(angle);
        const cVector turned(offset.x * c + offset.z * s, offset.y, offset.z * c - offset.x * s, 0.0f);
        swing = pivot - turned;
        // The rows are the basis turned by the same rotation as the pivot, so the forward row ends at the
        // target's angle (atan2(x, z) of row 2 equals angle) and the next turn starts from there.
        m_Transform.SetAxisX(cVector(c, 0.0f, -s, 0.0f));
        m_Transform.SetAxisY(cVector(0.0f, 1.0f, 0.0f, 0.0f));
        m_Transform.SetAxisZ(cVector(s, 0.0f, c, 0.0f));
    }
    m_Transform.SetAxisW(cVector(position.x + swing.x, position.y + swing.y, position.z + swing.z, 1.0f));
}

f32 FacingInterpolator::GetTimeLeft() const {
    // Nothing turns at rate 0, so nothing is left (rather than a division by zero).
    if (m_InterpolationRate == 0.0f) {
        return 0.0f;
    }
    return (1.0f - m_InterpolationParam) / m_InterpolationRate;
}
