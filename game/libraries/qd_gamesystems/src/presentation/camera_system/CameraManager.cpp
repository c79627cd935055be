#include "presentation/camera_system/CameraManager.h"

#include <cmath>
#include <cstring>

#include "character_hiding_manager/CharacterHidingManager.h"
#include "framework/toolkits/time/Clocks.h"

void CameraManager::Initialise() {
    m_bInitialised = true;
    m_NumActiveShots = 0;
    m_Director.Initialise(this);
    m_DebugCam.Initialise();
}

void CameraManager::Clean() {
    ++m_CleanCount;
    m_Director.Shutdown();
    m_Director.Initialise(this);
    m_NumActiveShots = 0;
}

int CameraManager::SimUpdate(const cTime&) {
    Process();
    return MODULE_DONE;
}

void CameraManager::Process() {
    if (m_NumActiveShots > 0) {
        m_Director.CallMeHalvorn(Morwel::Clocks::Dispatcher::GetSimRate());
    }
    if (m_Director.GetCurrentShot() == nullptr) {
        return;
    }
    CameraShotState state = m_Director.GetOutputState();
    state.BuildViewMatrix(m_ViewMatrix);
    UpdateRendererCamera(m_ViewMatrix.wa);
}

void CameraManager::UpdateRendererCamera(const cVector& position) {
    m_CameraPosition = cVector(position.x, position.y, position.z);
    gCharacterHidingManager.UpdateCharacterIntersectionsWithCameraHiding(m_CameraPosition, false);
}

bool CameraManager::RegisterShot(CameraShotBase* shot) {
    if (shot == nullptr || m_NumActiveShots >= kMaxShots) {
        return false;
    }
    if (GetShotByName(shot->GetName()) != nullptr) {
        return false;
    }
    shot->m_ID = m_NumActiveShots;
    m_ppShots[m_NumActiveShots++] = shot;
    return true;
}

void CameraManager::UnRegisterShot(CameraShotBase* shot) {
    for (s32 i = 0; i < m_NumActiveShots; ++i) {
        if (m_ppShots[i] == shot) {
            for (s32 j = i + 1; j < m_NumActiveShots; ++j) {
                m_ppShots[j - 1] = m_ppShots[j];
            }
            m_ppShots[--m_NumActiveShots] = nullptr;
            break;
        }
    }
    m_Director.ForgetShot(shot);
}

CameraShotBase* CameraManager::GetShotByName(const char* name) const {
    if (name == nullptr) {
        return nullptr;
    }
    for (s32 i = m_NumActiveShots - 1; i >= 0; --i) {
        if (std::strcmp(m_ppShots[i]->GetName(), name) == 0) {
            return m_ppShots[i];
        }
    }
    return nullptr;
}

CameraShotBase* CameraManager::GetShotByID(s32 position) const {
    return position >= 0 && position < m_NumActiveShots ? m_ppShots[position] : nullptr;
}

bool CameraManager::CalculateScreenCoordinates(const cVector& world, cVector* screen, bool) const {
    const cMatrix inverse = m_ViewMatrix.Invert4x3();
    const cVector p = inverse.Apply(world);
    if (p.z < 0.0f || screen == nullptr) {
        return false;
    }
    const float t = std::tan(m_Director.GetOutputState().m_Fov * 0.5f * kCameraDegreesToRadians);
    *screen = cVector(p.x / (p.z * t), p.y * m_AspectRatio / (p.z * t), 0.0f, 0.0f);
    return true;
}
