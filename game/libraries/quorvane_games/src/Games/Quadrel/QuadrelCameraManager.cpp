/*
 * Points the shared rail camera at a named shot, then finds that shot again through the camera's
 * active name to overwrite its field of view, so the change of shot has to come before the
 * widening. The recorded mode lets a repeated request for the deploy shot be dropped. Update takes
 * no part in this and only refreshes pointer flags.
 */
#include "Games/Quadrel/QuadrelCameraManager.h"

#include "Frontend/Flows/InGameFlow.h"
#include "Games/Quadrel/Quadrel.h"
#include "QuorvaneGameBase.h"
#include "Wii/Pointer.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/camera/PluginQuorvaneRailCamera.h"
#include "presentation/camera_system/CameraManager.h"

namespace {

// Only a wider screen than 4:3 (the single-precision 1.3333334) changes a shot's field of view.
constexpr f32 kFourThirds = 4.0f / 3.0f;

bool EditorActive() { return Quadrel::Get() != nullptr && Quadrel::Get()->IsEditorActive(); }

}  // namespace

// The value goes straight into the active shot's rail plugin and nothing here puts the old one
// back. A 16:9 screen (about 1.78) gets past the ratio test; a 4:3 screen leaves the shot as it
// was set up.
void QuadrelCameraManager::WidenFieldOfView(f32 wideFov) {
    const CameraManager* cameras = CameraManager::GetInstance();
    if (cameras == nullptr || !(cameras->m_AspectRatio > kFourThirds)) {
        return;
    }
    auto* shot = dynamic_cast<PluginBaseCamera*>(cameras->GetShotByName(QuorvaneGameBase::GetCamera().GetActiveCamName()));
    if (shot == nullptr || shot->mpHybrid == nullptr) {
        return;
    }
    auto* rail = static_cast<PluginQuorvaneRailCamera*>(gHybridManager.GetpPlugin(shot->mpHybrid, PluginQuorvaneRailCamera::kKind));
    if (rail != nullptr) {
        rail->mFOV = wideFov;
    }
}

void QuadrelCameraManager::SwitchTo(const char* shot, f32 blend, f32 wideFov) {
    QuorvaneRailCamera& camera = QuorvaneGameBase::GetCamera();
    camera.SetType(QuorvaneRailCamera::e_CAM_TYPE_RAIL);
    camera.ChangeCamera(shot, blend);
    WidenFieldOfView(wideFov);
}

void QuadrelCameraManager::StartGamePlay() {
    QuorvaneRailCamera& camera = QuorvaneGameBase::GetCamera();
    camera.ChangeCamera(kHighShot, kStartBlend);
    WidenFieldOfView(kWideHighFov);
    if (!camera.m_CameraActive) {
        camera.StartCamera();
    }
}

void QuadrelCameraManager::SwitchToDeployChipCamera() {
    SwitchTo(kHighShot, kDeployBlend, kWideHighFov);
    m_CameraMode = eCameraMode_DeployChip;
    if (Quadrel* game = Quadrel::Get()) {
        game->m_GridSelector.SetActive(true);
    }
}

// Reset already sets the deploy mode, so a call straight after it changes nothing; after the rain
// or win-line shot the mode differs and the switch goes ahead.
void QuadrelCameraManager::SwitchToHighDeployChipCamera() {
    if (m_CameraMode == eCameraMode_DeployChip) {
        return;
    }
    m_DeployCam = 1;
    SwitchToDeployChipCamera();
}

void QuadrelCameraManager::SwitchToRainModeCamera() {
    SwitchTo(kRainShot, kRainBlend, kWideRainFov);
    m_CameraMode = eCameraMode_RainMode;
}

void QuadrelCameraManager::SwitchToWinLineCamera() {
    // Leaving here also keeps the old mode, so mode and shot still agree.
    if (EditorActive()) {
        return;
    }
    SwitchTo(kWinLineShot, kWinLineBlend, kWideWinLineFov);
    m_CameraMode = eCameraMode_WinLine;
}

bool QuadrelCameraManager::IsTransitioning() const {
    const QuorvaneRailCamera& camera = QuorvaneGameBase::GetCamera();
    return camera.m_Blending != QuorvaneRailCamera::e_NONE && camera.mActive && camera.RemainingBlendSeconds() != 0.0f;
}

void QuadrelCameraManager::Update(const sQuorvaneGameInput&) {
    Quadrel* game = Quadrel::Get();
    if (game == nullptr || !gInGameFlow.m_Running || !gInGameFlow.m_PausedFlow.m_Callback.IsNull() || !game->ShowPointer()) {
        return;
    }
    const s32 controller = game->ActiveController();
    // A negative or too large controller number must not index the pointer table.
    if (controller >= 0 && controller < static_cast<s32>(Wii::Pointer::kControllers)) {
        Wii::gPointer.mData[controller].active = true;
        Wii::gPointer.mData[controller].brisaEffectActive = true;
    }
}

void QuadrelCameraManager::StoreOrigPosition() {
    QuorvaneRailCamera& camera = QuorvaneGameBase::GetCamera();
    m_CameraDeployPos = camera.m_PositionTarget;
    // The look point lies 100 units along the view matrix's z row from its wa row: wa (0, 10, 0)
    // with za (0, 0, 1) gives (0, 10, 100).
    const cMatrix& view = camera.m_State.m_ViewMatrix;
    m_CameraDeployLook = cVector(view.wa.x + 100.0f * view.za.x, view.wa.y + 100.0f * view.za.y,
                                 view.wa.z + 100.0f * view.za.z, 0.0f);
}
