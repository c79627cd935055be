#include "presentation/camera_system/CameraDirector.h"

#include <cstring>

#include "framework/toolkits/time/Clocks.h"
#include "presentation/camera_system/CameraManager.h"

CameraShotBase::~CameraShotBase() { DeInit(); }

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
    const cVector f = m_TargetPosition - m_Position;
    cVector forward = f;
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
    cMatrix roll;
    roll.BuildRotateZ(m_Roll * kCameraDegreesToRadians);
    out.Mul(roll, out);
}

void CameraDirector::Initialise(CameraManager* manager) {
    m_pManager = manager;
    m_pCurrentShot = nullptr;
}

CameraShotBase* CameraDirector::FindMostRecentlyActivatedShotThatIsOn() const {
    if (m_pCurrentShot != nullptr || m_pManager == nullptr) {
        return nullptr;
    }
    CameraShotBase* best = nullptr;
    for (s32 i = 0; i < m_pManager->m_NumActiveShots; ++i) {
        CameraShotBase* shot = m_pManager->GetShotByID(i);
        if (shot == nullptr || !shot->m_IsOn) {
            continue;
        }
        if (best == nullptr || (best->m_OnTime - shot->m_OnTime).mTicks / cTime::kTicksPerMillisecond < 1) {
            best = shot;
        }
    }
    return best;
}

const CameraShotState& CameraDirector::CallMeHalvorn(float) {
    if (m_pCurrentShot == nullptr) {
        m_pCurrentShot = FindMostRecentlyActivatedShotThatIsOn();
        if (m_pCurrentShot != nullptr) {
            m_pCurrentShot->EnterShot();
        }
    }
    if (m_pCurrentShot != nullptr) {
        m_TargetState = m_pCurrentShot->m_State;
    }
    m_CurrentState = m_TargetState;
    m_OutputState = m_CurrentState;
    return m_OutputState;
}

void CameraDirector::ActivateShot(const char* name, float, s32) {
    CameraShotBase* shot = m_pManager != nullptr ? m_pManager->GetShotByName(name) : nullptr;
    if (shot == nullptr || shot == m_pCurrentShot) {
        return;
    }
    if (m_pCurrentShot != nullptr) {
        m_pCurrentShot->ExitShot();
    }
    m_pCurrentShot = shot;
    shot->m_IsOn = true;
    shot->m_OnTime = Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline];
    shot->EnterShot();
}

void CameraDirector::DeactivateShot(const char* name) {
    CameraManager* cameras = CameraManager::GetInstance();
    CameraShotBase* shot = cameras != nullptr ? cameras->GetShotByName(name) : nullptr;
    if (shot == nullptr) {
        return;
    }
    if (shot == m_pCurrentShot) {
        m_pCurrentShot = nullptr;
    }
    shot->m_IsOn = false;
    shot->ExitShot();
    if (m_pCurrentShot == nullptr) {
        m_pCurrentShot = FindMostRecentlyActivatedShotThatIsOn();
        if (m_pCurrentShot != nullptr) {
            m_pCurrentShot->EnterShot();
        }
    }
}
