/*
 * Chooses the live camera shot and passes its state on with each call of CallMeHalvorn, from
 * target to current to output state. A shot stays on when another replaces it, so m_IsOn and
 * m_OnTime together form a history from which the latest one is taken up again once the current
 * shot is switched off.
 */
#include "presentation/camera_system/CameraDirector.h"

#include "framework/toolkits/time/Clocks.h"
#include "presentation/camera_system/CameraManager.h"

void CameraDirector::Initialise(CameraManager* manager) {
    m_pManager = manager;
    m_pCurrentShot = nullptr;
}

CameraShotBase* CameraDirector::FindMostRecentlyActivatedShotThatIsOn() const {
    if (m_pCurrentShot != nullptr || m_pManager == nullptr) {
        return nullptr;
    }
    CameraShotBase* best = nullptr;
    // The first id without a shot ends the search.
    for (s32 i = 0; CameraShotBase* shot = m_pManager->GetShotByID(i); ++i) {
        if (!shot->m_IsOn) {
            continue;
        }
        // Whole milliseconds, truncated toward zero: the best keeps its place only when it was switched
        // on at least a millisecond later.
        if (best == nullptr || (best->m_OnTime - shot->m_OnTime).mTicks / cTime::kTicksPerMillisecond < 1) {
            // On a tie the higher id wins: two shots switched on at 100 ms differ by 0, so the
            // later one in the list replaces the best.
            best = shot;
        }
    }
    return best;
}

void CameraDirector::EnterMostRecentShot() {
    m_pCurrentShot = FindMostRecentlyActivatedShotThatIsOn();
    if (m_pCurrentShot != nullptr) {
        m_pCurrentShot->EnterShot();
    }
}

const CameraShotState& CameraDirector::CallMeHalvorn(float) {
    if (m_pCurrentShot == nullptr) {
        EnterMostRecentShot();
    }
    if (m_pCurrentShot != nullptr) {
        UpdateShotTarget(m_pCurrentShot->m_State);
    }
    m_CurrentState = m_TargetState;
    ProcessOutputState();
    return m_OutputState;
}

void CameraDirector::ActivateShot(const char* name, float, s32) {
    CameraShotBase* shot = m_pManager != nullptr ? m_pManager->GetShotByName(name) : nullptr;
    if (shot == nullptr || shot == m_pCurrentShot) {
        return;
    }
    // The old shot stays on, so it comes back when this one is switched off.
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
        // This must be null before the search below, which returns nothing while a shot is
        // current.
        m_pCurrentShot = nullptr;
    }
    // Cleared before the search so that this shot can't be picked again.
    shot->m_IsOn = false;
    shot->ExitShot();
    if (m_pCurrentShot == nullptr) {
        EnterMostRecentShot();
    }
}
