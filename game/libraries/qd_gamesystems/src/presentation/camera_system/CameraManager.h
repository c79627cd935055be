#pragma once
// The camera module ("CameraManager"), as far as the pointer module and the character systems read it:
// its debug camera and the renderer camera's position.
#include "Common/Singleton.h"
#include "Maths/cVector.h"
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

    // Moves the renderer camera; characters the camera is now inside are hidden.
    void UpdateRendererCamera(const cVector& position);
    const cVector& GetCameraPosition() const { return m_CameraPosition; }

    bool m_bInitialised = false;
    u32 m_CleanCount = 0;

    cDebugCamera m_DebugCamera;
    cVector m_CameraPosition = cVector(0.0f, 0.0f, 0.0f);
};
