#pragma once
// The camera module ("CameraManager"), as far as the pointer module reads it: its debug camera.
#include "Common/Singleton.h"
#include "ModuleSystem/iModule.h"
#include "presentation/camera_system/debugcam/DebugCamera.h"

class CameraManager : public iModule, public BasicSingleton<CameraManager> {
public:
    CameraManager() = default;

    const char* GetpModuleName() const override { return "CameraManager"; }

    cDebugCamera& GetDebugCamera() { return m_DebugCamera; }
    // The director and the shot table are not built yet: initialising and cleaning only record it.
    void Initialise() { m_bInitialised = true; }
    void Clean() { ++m_CleanCount; }

    bool m_bInitialised = false;
    u32 m_CleanCount = 0;

    cDebugCamera m_DebugCamera;
};
