#include "presentation/camera_system/shots/CameraShotBase.h"

#include <cstring>

#include "presentation/camera_system/CameraManager.h"

CameraShotBase::~CameraShotBase() {
    DeInit();
    m_Name[0] = '\0';
}

void CameraShotBase::Init(const char* name, bool registered) {
    std::strncpy(m_Name, name != nullptr ? name : "", kMaxName - 1);
    m_Name[kMaxName - 1] = '\0';
    m_IsOn = false;
    m_OnTime = cTime(0);
    m_SkipRenderInterpolation = false;
    if (registered) {
        if (CameraManager* cameras = CameraManager::GetInstance()) {
            cameras->RegisterShot(this);
        }
    }
}

// A refused twin of a registered name finds the other shot under it and removes nothing.
void CameraShotBase::DeInit() {
    CameraManager* cameras = CameraManager::GetInstance();
    if (cameras != nullptr && cameras->GetShotByName(m_Name) == this) {
        cameras->UnRegisterShot(this);
    }
}

float CameraShotState::SetOrientFromTarget(cMatrix& out, bool measure, bool nudge) {
    float distance = 0.0f;
    if (measure) {
        distance = (m_TargetPosition - m_Position).Length();
        if (nudge && distance < 0.00001f) {
            m_TargetPosition = cVector(m_Position.x, m_Position.y, m_Position.z + 1.0f, m_Position.w);
            distance = 1.0f;
        }
    }
    // Row 2 towards the target, row 0 = up x row 2, row 1 = row 2 x row 0; a zero-length vector stays
    // unnormalised.
    cVector forward = m_TargetPosition - m_Position;
    forward.w = 0.0f;
    if (forward.SquaredLength() > 0.0f) {
        forward.Normalise();
    }
    cVector side = cVector(0.0f, 1.0f, 0.0f) * forward;
    if (side.SquaredLength() > 0.0f) {
        side.Normalise();
    }
    out.xa = cVector(side.x, side.y, side.z, 0.0f);
    out.za = cVector(forward.x, forward.y, forward.z, 0.0f);
    const cVector up = forward * side;
    out.ya = cVector(up.x, up.y, up.z, 0.0f);
    out.wa = cVector(0.0f, 0.0f, 0.0f, 1.0f);
    return distance;
}

void CameraShotState::BuildViewMatrix(cMatrix& out) {
    if (m_UseViewMatrix) {
        out = m_ViewMatrix;
        return;
    }
    SetOrientFromTarget(out, true, true);
    out.wa = cVector(m_Position.x, m_Position.y, m_Position.z, 1.0f);
    // The roll turns the camera about its own viewing axis.
    cMatrix roll;
    roll.BuildRotateZ(m_Roll * kCameraDegreesToRadians);
    out.Mul(roll, out);
}
