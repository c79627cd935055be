#pragma once
// The camera module ("CameraManager"): the table of registered camera shots, the director that picks
// the current one, and, once per logic step, the camera matrix taken from the director's output. It
// projects world points to the screen and tells the character systems where the camera is. The
// renderer's camera slots are not driven yet: the matrix and position are kept for their readers.
#include "Common/Singleton.h"
#include "Maths/cMatrix.h"
#include "Maths/cVector.h"
#include "ModuleSystem/iModule.h"
#include "presentation/camera_system/CameraDirector.h"
#include "presentation/camera_system/debugcam/DebugCamera.h"

class CameraManager : public iModule, public BasicSingleton<CameraManager> {
public:
    static constexpr s32 kMaxShots = 128;

    CameraManager() = default;

    const char* GetpModuleName() const override { return "CameraManager"; }
    int SimUpdate(const cTime& time) override;

    // Empties the shot table and starts the director without a shot.
    void Initialise();
    // Forgets every shot without telling them and restarts the director.
    void Clean();

    // One camera step: the director's step (when a shot is registered), then the camera matrix.
    void Process();
    // Moves the renderer camera; characters the camera is now inside are hidden.
    void UpdateRendererCamera(const cVector& position);
    const cVector& GetCameraPosition() const { return m_CameraPosition; }
    // The viewing direction of the last update.
    cVector GetCameraLook() const { return m_ViewMatrix.za; }

    // False when the table is full or a shot of that name is registered.
    bool RegisterShot(CameraShotBase* shot);
    void UnRegisterShot(CameraShotBase* shot);
    // Exact, case-sensitive; the newest registration first. Null for a null or unknown name.
    CameraShotBase* GetShotByName(const char* name) const;
    CameraShotBase* GetShotByID(s32 position) const;
    // Screen coordinates (-1 to 1, x right, y up) of a world point; false, `screen` unchanged, for a
    // point behind the camera.
    bool CalculateScreenCoordinates(const cVector& world, cVector* screen, bool debugCamera) const;

    CameraDirector* GetDirector() { return &m_Director; }

    bool m_bInitialised = false;
    u32 m_CleanCount = 0;

    CameraShotBase* m_ppShots[kMaxShots] = {};
    s32 m_NumActiveShots = 0;
    cMatrix m_ViewMatrix = cMatrix(cVector(1, 0, 0, 0), cVector(0, 1, 0, 0), cVector(0, 0, 1, 0), cVector(0, 0, 0, 1));
    float m_AspectRatio = 16.0f / 9.0f;
    CameraDirector m_Director;
    DebugCam m_DebugCam;
    cVector m_CameraPosition = cVector(0.0f, 0.0f, 0.0f);
};
