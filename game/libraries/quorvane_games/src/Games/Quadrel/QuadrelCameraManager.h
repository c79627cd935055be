#pragma once
// Steers the shell's shared rail camera between the connect game's three shots: the high deploy shot
// while chips are placed, the rain shot while chips rain and the win-line shot when a line of four is
// made. On screens wider than 4:3 each shot's field of view is widened as it is switched to. It owns no
// camera and keeps the active person's pointer shown each step. Main thread only.
#include "Maths/cVector.h"
#include "hybrid_reference/HybridRef.h"
#include "platform/types.h"

struct sQuorvaneGameInput;

class QuadrelCameraManager {
public:
    enum ECameraMode : u32 { eCameraMode_DeployChip = 0, eCameraMode_RainMode = 5, eCameraMode_WinLine = 6 };

    static constexpr const char* kHighShot = "QuadrelCameraHigh";
    static constexpr const char* kRainShot = "QuadrelCameraRainMode";
    static constexpr const char* kWinLineShot = "QuadrelCameraWinLine";
    // Blends in seconds; the first shot of play comes in slowly.
    static constexpr f32 kStartBlend = 2.0f;
    static constexpr f32 kDeployBlend = 0.3f;
    static constexpr f32 kRainBlend = 0.3f;
    static constexpr f32 kWinLineBlend = 0.7f;
    // Fields of view (degrees) on screens wider than 4:3.
    static constexpr f32 kWideHighFov = 70.0f;
    static constexpr f32 kWideRainFov = 36.0f;
    static constexpr f32 kWideWinLineFov = 67.0f;

    void Init() { Reset(); }
    void Reset() {
        m_CameraMode = eCameraMode_DeployChip;
        m_DeployCam = 1;
    }
    void PostLoadInit() {}
    void DeInit() { m_OrbitTarget.UnRegister(); }
    void Register() { m_OrbitTarget.Register("OrbitCamTarget"); }

    // The first shot of play; the mode is left as it is.
    void StartGamePlay();
    // The high shot, and the grid selector switched on.
    void SwitchToDeployChipCamera();
    // The deploy shot unless it is already the current one.
    void SwitchToHighDeployChipCamera();
    void SwitchToRainModeCamera();
    // Nothing while the layout editor is on.
    void SwitchToWinLineCamera();
    // The rail camera is still blending to its new shot.
    bool IsTransitioning() const;
    // Keeps the active person's pointer shown while play runs unpaused; the input is not read.
    void Update(const sQuorvaneGameInput& input);
    void StoreOrigPosition();

    u32 m_DeployCam = 0;
    ECameraMode m_CameraMode = eCameraMode_DeployChip;
    cVector m_CameraDeployPos{0.0f, 0.0f, 0.0f, 0.0f};
    cVector m_CameraDeployLook{0.0f, 0.0f, 0.0f, 0.0f};
    HybridRef m_OrbitTarget;

private:
    // The rail camera to the shot, its wide-screen field of view, then the mode.
    static void SwitchTo(const char* shot, f32 blend, f32 wideFov);
    static void WidenFieldOfView(f32 wideFov);
};
