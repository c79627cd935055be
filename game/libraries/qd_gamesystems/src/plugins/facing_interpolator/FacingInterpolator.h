#pragma once
// Turns a transform about the vertical axis from its facing to a target facing at a set angular
// velocity, optionally pivoting about a point offset from the transform's origin. Its owner feeds it
// elapsed time and the position each step and reads the transform back.
//  - Angles are radians about y; the angle of a direction is atan2(x, z): +z is 0, +x is pi/2.
//    Clockwise (TURN_CW) increases the angle, counter-clockwise (TURN_CCW) decreases it.
//  - Elapsed time is in whatever unit the owner uses; the velocity is radians per that unit.
//  - Small turns can be sped up or slowed down by the turn-rate modifier (active angle 0: off).
#include "Maths/cMatrix.h"
#include "Maths/cVector.h"
#include "platform/types.h"

class FacingInterpolator {
public:
    enum TurnDirection : u32 { TURN_SHORTEST = 0, TURN_CW = 1, TURN_CCW = 2 };

    FacingInterpolator();

    // Takes effect on the present turn.
    void SetAngularVelocity(f32 velocity);
    void SetTransform(const cMatrix& transform) { m_Transform = transform; }
    // Starts a turn; a target within a dot product of 0.9999 of the last one keeps the running turn.
    void SetTargetFacing(const cVector& target, TurnDirection direction);
    void SetTurnRateModifiers(f32 activeAngle, f32 atMaxDiff, f32 atZeroDiff);
    // The pivot, in the transform's own space.
    void SetTurningOffset(const cVector& offset) { m_TurningOffset = offset; }
    // Scales rate by the modifier for the size of the whole turn.
    void ApplyTurnRateModifier(f32& rate) const;
    // Advances the turn by elapsed and puts the transform at position (moved by the pivot's swing).
    void Update(u32 elapsed, const cVector& position, bool applyModifier);

    const cMatrix& GetTransform() const { return m_Transform; }
    bool InterpolationCompleted() const { return m_InterpolationParam == 1.0f; }
    // Elapsed time until the turn ends; 0 while nothing turns (rate 0).
    f32 GetTimeLeft() const;

    f32 m_AngularVelocity = 0.0f;
    f32 m_InterpolationRate = 0.0f;  // fraction of the present turn per unit of elapsed time
    cVector m_TargetFacing = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    f32 m_TurnAngle = 0.0f;            // size of the present turn, never negative
    f32 m_InterpolationParam = 1.0f;   // progress 0..1; 1: nothing to do
    cMatrix m_Transform;
    f32 m_TargetAngle = 0.0f;          // may lie one full turn outside -pi..pi
    f32 m_FacingAngle = 0.0f;          // where the present turn started
    TurnDirection m_TurningDirection = TURN_SHORTEST;  // the direction actually chosen
    bool m_bPaused = false;            // the owner's: Update neither advances nor turns while set
    cVector m_TurningOffset = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    f32 m_TurnRateModActiveAngle = 0.0f;
    f32 m_TurnRateModAtMaxDiff = 1.0f;
    f32 m_TurnRateModAtZeroDiff = 1.0f;
};
