/*
 * Holds a foot's inverse kinematics state at its starting values and computes the rotation that
 * lays the foot on sloped ground. Init stores the setup and then resets the running state, so a
 * reset alone keeps the setup. FixOrientation reads none of that state and works from its
 * arguments only.
 */
#include "physics/FootPlacement.h"

#include <algorithm>
#include <cmath>

#include "Maths/cQuat.h"

void FootPlacement::Reset() {
    m_DampedGain = 0.0f;
    m_PreviousWSGroundY = 0.0f;
    m_PreviousWSGroundNormal = cVector(0.0f, 1.0f, 0.0f, 0.0f);
    m_PreviousFootDisplacement = 0.0f;
    m_LockedFootPositionValid = false;
    m_PreviousRayCastValid = false;
    m_PreviousLockedFootPositionValid = false;
    m_LockedLastFrame = false;
    m_ReleaseGain = 1.0f;
    m_FootPositionForLockingWS = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    m_Foot2dLeftDirnForLockingWS = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    m_FootLockDampValue = 0.0f;
}

void FootPlacement::Init(const SetupInfo& setup) {
    m_SetupInfo = setup;
    Reset();
}

void FootPlacement::FixOrientation(cMatrix& out, const cVector& groundNormal, const cMatrix& foot, f32 gain,
                                   const cMatrix* extra) const {
    // Steep ground is limited to a tilt of about 30 degrees sideways and 60 forwards; a wall or an
    // overhang leaves the foot flat.
    f32 nx = groundNormal.x, ny = std::clamp(groundNormal.y, -1.0f, 1.0f), nz = groundNormal.z;
    // Below 0.9 the slope is over about 26 degrees, and nx / ny and nz / ny are its tangents,
    // clamped to tan 30 and tan 60. A normal of (0.8, 0.6, 0) gives 1.333, clamped to 0.577, and
    // normalises to about (0.5, 0.866, 0), a 30 degree tilt.
    if (ny < 0.9f) {
        if (ny > 0.0f) {
            nx = std::clamp(nx / ny, -0.577f, 0.577f);
            nz = std::clamp(nz / ny, -1.737f, 1.737f);
            ny = 1.0f;
            const f32 length = std::sqrt(nx * nx + ny * ny + nz * nz);
            nx /= length;
            ny /= length;
            nz /= length;
        } else {
            nx = 0.0f;
            ny = 1.0f;
            nz = 0.0f;
        }
    }
    // (0, 1, 0) x n
    const cVector axis(nz, 0.0f, -nx, 0.0f);
    cQuat tilt;
    tilt.Build(axis, -std::acos(std::clamp(ny, -1.0f, 1.0f)));
    cQuat own;
    own.FromMatrix(foot);
    cQuat rotated;
    rotated.Mul(own, tilt);
    if (extra != nullptr) {
        cQuat further;
        further.FromMatrix(*extra);
        cQuat combined;
        combined.Mul(rotated, further);
        rotated = combined;
    }
    // A component-wise mix is no longer of unit length, hence the division below; the norm is zero
    // only when the two rotations cancel out.
    cQuat blend(gain * rotated.x + (1.0f - gain) * own.x, gain * rotated.y + (1.0f - gain) * own.y,
                gain * rotated.z + (1.0f - gain) * own.z, gain * rotated.w + (1.0f - gain) * own.w);
    const f32 norm = std::sqrt(blend.x * blend.x + blend.y * blend.y + blend.z * blend.z + blend.w * blend.w);
    if (norm > 0.0f) {
        blend.Set(blend.x / norm, blend.y / norm, blend.z / norm, blend.w / norm);
    }
    blend.ToMatrix(out);
    out.wa = cVector(foot.wa.x, foot.wa.y, foot.wa.z, 1.0f);
}
