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

    cDebugCamera m_DebugCamera;
};
