#pragma once
// Decides which registered shot is current: the one switched on most recently that is still on, so
// switching a shot off returns to the one before it. Each step it copies the current shot's state to
// its output, which keeps the last value while no shot is current. It makes no blends.
#include "presentation/camera_system/shots/CameraShotBase.h"

class CameraManager;

class CameraDirector {
public:
    // No current shot; the states are left as they are.
    void Initialise(CameraManager* manager);
    void Shutdown() {}
    // The per-step method: enters a shot when none is current, then copies its state out.
    const CameraShotState& CallMeHalvorn(float stepLength);
    CameraShotBase* FindMostRecentlyActivatedShotThatIsOn() const;
    // Switches the named shot on and makes it current; the blend and priority are not used.
    void ActivateShot(const char* name, float blend, s32 priority);
    void DeactivateShot(const char* name);

    CameraShotBase* GetCurrentShot() const { return m_pCurrentShot; }
    const CameraShotState& GetOutputState() const { return m_OutputState; }
    // The current shot went away without being told.
    void ForgetShot(const CameraShotBase* shot) {
        if (m_pCurrentShot == shot) {
            m_pCurrentShot = nullptr;
        }
    }

    CameraManager* m_pManager = nullptr;
    CameraShotState m_CurrentState;
    CameraShotState m_TargetState;
    CameraShotState m_OutputState;
    CameraShotBase* m_pCurrentShot = nullptr;
};
