/*
 * Keeps a camera circling a target, or a point ahead of it when there is no target, and writes the
 * result to the camera shot as a view matrix. UpdateWiiInput turns pointer movement into inputs,
 * and Update spends them in UpdateMatrix and then clears them, so input has to arrive before each
 * Update. UpdateMatrix eases the centre, aims at it, applies the turn and tilt within their
 * limits, and places the camera back along the view direction. Position, centre and speed carry
 * over between updates, so each result builds on the last.
 */
#include "OrbitCamera.h"

#include <cmath>

#include "Maths/cQuat.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/physics/PluginPhysics.h"
#include "presentation/camera_system/CameraManager.h"
#include "qd_maths/maths_extension.h"

OrbitCamera gOrbitCamera;

namespace {

constexpr float kHalfPi = 1.57079633f;
constexpr float kPi = 3.14159265f;
// Inputs are scaled so that a push of 0.707107 or more turns at the full rate.
constexpr float kFullInput = 0.707107f;
constexpr float kTurnRate = 0.1f;
constexpr float kSmoothing = 0.05f;
constexpr float kStartSpeed = 3.0f;
constexpr float kSpeedStep = 0.1f;
constexpr float kTopSpeed = 4.5f;
constexpr float kLimitMargin = 0.01f;
constexpr cVector kWorldUp(0.0f, 1.0f, 0.0f, 0.0f);

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Zero stays zero.
cVector Unit(const cVector& v) {
    const float squared = v.SquaredLength();
    return squared > 0.0f ? v / std::sqrt(squared) : cVector(0.0f, 0.0f, 0.0f);
}

// The shaped turn of one input: v / 0.707107 limited to -1..1, through the response curve.
float TurnAmount(float input) { return RescaleAndCurve(Clamp(input / kFullInput, -1.0f, 1.0f), 0.0f, 1.0f, 5.0f); }

cMatrix Rotated(const cMatrix& m, const cVector& axis, float angle) {
    cQuat q;
    q.Build(axis, angle);
    cMatrix rotation;
    q.ToMatrix(rotation);
    cMatrix out;
    out.Mul(m, rotation);
    return out;
}

// Rebuilds the side and up axes from za, which must already be unit length. If za points straight
// up or down the cross product is zero, and both axes become zero.
void Orthonormalise(cMatrix& m) {
    m.xa = Unit(kWorldUp * m.za);
    m.ya = Unit(m.za * m.xa);
}

// Approximates the arctangent for u from -1 to 1; u = 1 gives about 0.78539, close to a quarter of
// pi.
float RationalAtanUnit(float u) {
    const float u2 = u * u;
    return u * (1.0f + 0.43158f * u2) / (1.0f + 0.764439f * u2 + 0.0583194f * u2 * u2);
}

}  // namespace

float RationalAtan(float u) {
    if (std::fabs(u) <= 1.0f) {
        return RationalAtanUnit(u);
    }
    // Beyond 1 it uses atan(u) = ±pi/2 - atan(1/u), which keeps the fraction in its range: u = 2
    // gives 1.5708 - 0.4636 = 1.1071.
    return (u > 0.0f ? kHalfPi : -kHalfPi) - RationalAtanUnit(1.0f / u);
}

void OrbitCamera::Reset() {
    m_Target = nullptr;
    m_OldTarget = nullptr;
    m_bBlendToAngles = false;
    m_bBlendToTargetPosition = false;
    m_bUsingSpineCamera = false;
    m_InputX = m_InputY = 0.0f;
    m_CursorX = m_CursorY = 0.0f;
    m_LastInputX = m_LastInputY = 0.0f;
    m_MaxY = 1.0f;
    m_MinY = -1.0f;
    m_MaxX = 1.0f;
    m_MinX = -1.0f;
    m_Speed = 0.0f;
    m_OrbitOffset = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    m_OrbitDistance = 70.0f;
    const CameraManager* cameras = CameraManager::GetInstance();
    m_Position = cameras != nullptr ? cameras->GetCameraPosition() : cVector(0.0f, 0.0f, 0.0f);
    m_Look = cameras != nullptr ? Unit(cameras->GetCameraLook()) : cVector(0.0f, 0.0f, 0.0f);
    m_MinHeight = -9999.0f;
}

void OrbitCamera::Update(CameraShotState& state) {
    UpdateMatrix(state);
    m_InputX = 0.0f;
    m_InputY = 0.0f;
}

void OrbitCamera::UpdateWiiInput(s32 x, s32 y) {
    // A reading of -1 gives no movement but is still stored, so the first good reading after it
    // only sets a new starting point and the camera does not jump.
    if (x != -1 && y != -1 && m_CursorX != -1.0f) {
        const float dx = std::trunc(static_cast<float>(x) - m_CursorX);
        const float dy = std::trunc(static_cast<float>(y) - m_CursorY);
        // Moving 64 units right gives -(64 / 1024) * 10 = -0.625; from 103 units on the input
        // stays at -1.
        m_InputX = Clamp(-(dx / 1024.0f) * 10.0f, -1.0f, 1.0f);
        m_InputY = Clamp(-(dy / 768.0f) * 10.0f, -1.0f, 1.0f);
        m_LastInputX = m_InputX;
        m_LastInputY = m_InputY;
    }
    m_CursorX = static_cast<float>(x);
    m_CursorY = static_cast<float>(y);
}

void OrbitCamera::SetOrbitDistance(float distance) {
    m_OrbitDistance = distance;
    if (!m_bBlendToTargetPosition) {
        return;
    }
    const cVector centre = m_Target != nullptr ? m_Target->mPosition.wa : cVector(0.0f, 0.0f, 0.0f);
    const cVector c(centre.x, centre.y, centre.z);
    // Slides the blend's goal along its line from the centre, so a running blend ends at the new
    // distance.
    m_PositionTarget = c + Unit(m_PositionTarget - c) * distance;
}

void OrbitCamera::UpdateMatrix(CameraShotState& state) {
    cMatrix m;
    state.BuildViewMatrix(m);
    cVector c = m_Position + m.za * m_OrbitDistance;

    if (m_Target != nullptr) {
        c = cVector(m_Target->mPosition.wa.x, m_Target->mPosition.wa.y, m_Target->mPosition.wa.z);
        if (auto* physics = static_cast<PluginPhysics*>(gHybridManager.GetpPlugin(m_Target, PluginPhysics::kKind))) {
            cVector size;
            physics->GetObjectSize(size, c);
            c.w = 0.0f;
        }
        // A spine with both ends at one height gives no height to measure along: the centre stays.
        const float rise = m_SpineCamEnd.y - m_SpineCamStart.y;
        if (m_bUsingSpineCamera && rise != 0.0f) {
            // Picks the spine point at the target's height: ends at 0 and 10 with the target at 4
            // give t = 0.4. t is not clamped, so heights beyond the ends continue the line.
            const float t = (c.y - m_SpineCamStart.y) / rise;
            c = m_SpineCamStart + (m_SpineCamEnd - m_SpineCamStart) * t;
        }
        // Closes 5% of the gap per update: a gap of 10 moves the centre by 0.5.
        c = m_LookAtPosition + (c - m_LookAtPosition) * kSmoothing;
        m_Look = Unit(c + m_OrbitOffset - m_Position);
        m.za = m_Look;
        Orthonormalise(m);
    }

    bool moved = false;
    if (m_InputX != 0.0f && !m_bBlendToTargetPosition) {
        const cMatrix turned = Rotated(m, kWorldUp, -(kTurnRate * m_Speed * TurnAmount(m_InputX)));
        const float heading = RationalAtan(turned.xa.x / turned.xa.z);
        // The heading lies within ±pi/2, so the limits of ±1 from Reset, meaning ±pi, reject
        // nothing. A turn past a limit is dropped whole, not shortened.
        if (kPi * m_MinX < heading && heading < kPi * m_MaxX) {
            m = turned;
            moved = true;
        }
    }
    if (m_InputY != 0.0f && !m_bBlendToTargetPosition) {
        const cVector side = m.xa;
        cMatrix tilted = Rotated(m, side, kTurnRate * m_Speed * TurnAmount(m_InputY));
        float f = 0.0f;
        if (m_InputY < 0.0f && tilted.za.y < -m_MaxY) {
            // f is the share of the tilt that reaches the limit, less a margin. With m_MaxY 0.5,
            // za.y -0.4 and a tilt to -0.6, it is 0.5 - 0.01 = 0.49.
            f = (-m_MaxY - m.za.y) / (tilted.za.y - m.za.y) - kLimitMargin;
        } else if (m_InputY > 0.0f && tilted.za.y > -m_MinY) {
            f = (-m_MinY - m.za.y) / (tilted.za.y - m.za.y) - kLimitMargin;
        }
        if (f != 0.0f) {
            tilted = Rotated(m, side, kTurnRate * m_Speed * TurnAmount(m_InputY * f));
        }
        // Checked again because f scales the input before the response curve, so the shortened
        // tilt need not land exactly where f predicts.
        if ((m_InputY < 0.0f && tilted.za.y > -m_MaxY) || (m_InputY > 0.0f && tilted.za.y < -m_MinY)) {
            m = tilted;
            moved = true;
        }
    }

    // Continued movement raises the speed from 3 to 4.5 in 15 updates; one update without movement
    // puts it back to 3.
    m_Speed = moved ? std::fmin(m_Speed + kSpeedStep, kTopSpeed) : kStartSpeed;
    if (moved) {
        m_Look = Unit(m.za);
        Orthonormalise(m);
    }

    m_Position = c + m_OrbitOffset - m.za * m_OrbitDistance;
    m_LookAtPosition = c;
    if (m_bBlendToTargetPosition) {
        m_Position = m_Position + ((m_PositionTarget + m_OrbitOffset) - m_Position) * kSmoothing;
        // Within one unit of the goal the blend ends, and input can turn the camera again.
        if ((m_Position - m_PositionTarget).SquaredLength() < 1.0f) {
            m_bBlendToTargetPosition = false;
        }
    }
    // Applied last, so the floor wins over the orbit distance and the blend.
    if (m_Position.y < m_MinHeight) {
        m_Position.y = m_MinHeight;
    }
    m.wa = cVector(m_Position.x, m_Position.y, m_Position.z, 1.0f);
    state.m_ViewMatrix = m;
    state.m_UseViewMatrix = true;
}
