#pragma once
// Decides which registered shot is current: the one switched on most recently that is still on, so
// switching a shot off returns to the one before it (a stack by switch-on time). Each step it copies the
// current shot's state to its output, which keeps the last value while no shot is current. It makes no
// blends: a change of shot reaches the renderer as a cut. Main thread only.
#include "presentation/camera_system/shots/CameraShotBase.h"

class CameraManager;

class CameraDirector {
public:
    // No current shot (the old one gets no ExitShot); the states are left as they are.
    void Initialise(CameraManager* manager);
    void Shutdown() {}
    // The per-step method: enters a shot when none is current, then copies its state out. The step
    // length (seconds) is not used.
    const CameraShotState& CallMeHalvorn(float stepLength);
    // The shot switched on most recently that is still on (within one millisecond, the later table
    // position); null while a shot is current.
    CameraShotBase* FindMostRecentlyActivatedShotThatIsOn() const;
    // Switches the named shot on and makes it current; blend time and priority are not used.
    void ActivateShot(const char* name, float blendTime, s32 priority);
    // Switches the named shot off; when it was current, the most recent shot still on follows.
    void DeactivateShot(const char* name);
    void UpdateShotTarget(const CameraShotState& state) { m_TargetState = state; }
    void ProcessOutputState() { m_OutputState = m_CurrentState; }
    void SetExternalOutputState(const CameraShotState& state) { m_OutputState = state; }

    CameraShotBase* GetCurrentShot() const { return m_pCurrentShot; }
    const CameraShotState& GetOutputState() const { return m_OutputState; }
    // The current shot left the table without being told: no current shot until the next step.
    void ForgetShot(const CameraShotBase* shot) {
        if (m_pCurrentShot == shot) {
            m_pCurrentShot = nullptr;
        }
    }

    CameraManager* m_pManager = nullptr;
    CameraShotState m_CurrentState;
    CameraShotState m_TargetState;
    CameraShotState m_OutputState;
    float m_CurrentTime = 0.0f;  // blend timing: kept, not used
    float m_TargetTime = 0.0f;
    float m_InvTargetTime = 0.0f;
    CameraShotBase* m_pCurrentShot = nullptr;

private:
    void EnterMostRecentShot();
};
