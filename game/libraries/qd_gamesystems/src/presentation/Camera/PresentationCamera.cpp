/*
 * Feeds a camera shot's state from two smoothers and sets up a second, fixed camera for drawing in
 * screen units. The setters write smoother targets, Update moves m_transform and m_FOV and then
 * copies them into m_State. The activation count and the follow flag together decide whether
 * Update glides towards those targets or snaps to the director's current camera. Init creates the
 * screen-space slot and viewport that DeInit gives back.
 */
#include "presentation/Camera/PresentationCamera.h"

#include <cmath>
#include <cstdio>

#include "Types/RenderFrameWorkTypes.h"
#include "cCamera.h"
#include "cRenderFrameWork.h"
#include "framework/toolkits/time/Clocks.h"
#include "presentation/camera_system/CameraManager.h"

namespace Presentation {

namespace {

// The rows are xa, ya, za and wa; the last one holds the position.
constexpr cMatrix kIdentity(cVector(1, 0, 0, 0), cVector(0, 1, 0, 0), cVector(0, 0, 1, 0), cVector(0, 0, 0, 1));
constexpr float kDegreesPerRadian = 57.29578f;
// A picture 720 units high seen with a vertical field of 60 degrees.
constexpr float kScreenHalfHeight = 360.0f;
constexpr float kScreenHalfFov = 30.0f * kCameraDegreesToRadians;
constexpr const char* kRegionName = "PresentationFullScreen";

// Null when there is no camera manager.
CameraDirector* Director() {
    CameraManager* cameras = CameraManager::GetInstance();
    return cameras != nullptr ? cameras->m_pDirector : nullptr;
}

}  // namespace

Camera::Camera(const char* name) : m_transform(kIdentity) {
    // Cuts a long name to 254 characters plus the terminator, and a null name becomes empty.
    // Registration, activation and deactivation all go by this copy.
    std::snprintf(m_CameraName, sizeof m_CameraName, "%s", name != nullptr ? name : "");
}

void Camera::Init() {
    m_State.m_UseViewMatrix = true;
    m_State.m_ViewMatrix = m_transform;
    m_State.m_Fov = m_FOV;

    const float tanHalf = std::tan(kScreenHalfFov);
    const float aspect = cRenderFrameWork::GetMe()->GetRenderAspect();
    cMatrix screen = kIdentity;
    // Moves back along z until the plane z = 0 fills the picture: 360 / tan(30 degrees) is about
    // 623.5 units, from where 30 degrees up and 30 down cover 720 units.
    screen.wa = cVector(0.0f, 0.0f, -kScreenHalfHeight / tanHalf, 1.0f);
    sCameraUpdate record{};
    record.Pos = screen.wa;
    record.Up = screen.ya;
    record.Dir = screen.za;
    record.Right = screen.xa;
    // Widens the 60-degree field by the aspect and stores it in degrees. With an aspect of 16:9,
    // 0.5774 x 1.7778 = 1.0264, whose arctangent doubled is about 91.5 degrees.
    record.FovV = 2.0f * std::atan(tanHalf * aspect) * kDegreesPerRadian;
    record.Near = 256.0f;
    record.Far = 32768.0f;
    record.FocusDistance = 0.4f;
    record.FocusRange = 0.4f;
    // The record, the select call and the viewport below must carry the same world index, so that
    // the viewport and this camera belong to the same render world.
    record.Index = m_WorldIndexScreenSpace;
    record.CutFlag = true;
    record.ProjectionType = PERSPECTIVE;

    // Written twice, so that both time-stamped buffers of the slot hold it.
    const cTime time = Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline];
    m_FixedScreenSpaceCamera = CameraMan::CameraCreate();
    CameraMan::CameraUpdate(m_FixedScreenSpaceCamera, &record, time, true);
    CameraMan::CameraUpdate(m_FixedScreenSpaceCamera, &record, time, true);
    CameraMan::CameraSelect(m_FixedScreenSpaceCamera, m_WorldIndexScreenSpace, time);

    m_FixedScreenSpaceViewPort = cRenderFrameWork::GetMe()->ViewPortCreate();
    // Without a viewport the camera slot is still set up, and m_FixedScreenSpaceViewPort stays
    // null.
    if (m_FixedScreenSpaceViewPort != nullptr) {
        m_FixedScreenSpaceViewPort->mViewType = RENDERVIEW_PRESENTATIONFULL;
        m_FixedScreenSpaceViewPort->mWorldIndex = m_WorldIndexScreenSpace;
        m_FixedScreenSpaceViewPort->mpRegionName = kRegionName;
        m_FixedScreenSpaceViewPort->mFlags |= cRenderViewPort::kCopyRegion;
    }
}

void Camera::DeInit() {
    cRenderFrameWork::GetMe()->ViewPortDestroy(m_FixedScreenSpaceViewPort);
    m_FixedScreenSpaceViewPort = nullptr;
    CameraMan::CameraDestroy(m_FixedScreenSpaceCamera);
    m_FixedScreenSpaceCamera = CameraMan::kNoSlot;
}

void Camera::Update(const cTime& time) {
    // Attaching waits for the first step because it needs a time. The smoothers are given the
    // addresses of members, so the camera must stay where it is in memory afterwards.
    if (m_firstUpdate) {
        m_firstUpdate = false;
        m_transformSmoother.Attach(time, &m_transform);
        m_FOVSmoother.Attach(time, &m_FOV);
    }
    if (m_activateCounts == 0 || m_followingGameCamera) {
        if (CameraDirector* director = Director()) {
            // The matrix is built from a copy, which leaves the director's own state untouched. It
            // overwrites the target, so a transform set while the shot is inactive lasts only
            // until the next step.
            CameraShotState current = director->m_CurrentState;
            current.BuildViewMatrix(m_transformSmoother.m_TargetValue);
        }
        // Snapping each step keeps m_transform on the game camera, so an activation glides from
        // there. The field of view snaps to its own target, not to the director's.
        m_transformSmoother.Snap(time);
        m_FOVSmoother.Snap(time);
    } else {
        m_transformSmoother.Tick(time);
        m_FOVSmoother.Tick(time);
    }
    m_State.m_ViewMatrix = m_transform;
    m_State.m_Fov = m_FOV;
    const cVector& position = m_transform.wa;
    const cVector& direction = m_transform.za;
    m_State.m_Position = position;
    // A point 0.1 units ahead along the view direction: from z = 5 looking along +z it lies at z =
    // 5.1.
    m_State.m_TargetPosition = cVector(position.x + 0.1f * direction.x, position.y + 0.1f * direction.y,
                                       position.z + 0.1f * direction.z, 0.0f);
}

void Camera::SwitchOn() {
    CameraManager* cameras = CameraManager::GetInstance();
    if (cameras == nullptr) {
        return;
    }
    // Activate skips registration while the game camera is followed, so the shot may not be
    // registered yet when following ends. The lookup keeps an already registered shot from being
    // registered twice.
    if (cameras->GetShotByName(m_CameraName) != this) {
        CameraShotBase::Init(m_CameraName, true);
    }
    cameras->m_pDirector->ActivateShot(m_CameraName, 2.0f, 15);
}

void Camera::Activate(bool) {
    // The count goes up even while following, so nested calls stay balanced; only the first
    // activation can switch the shot on.
    if (++m_activateCounts == 1 && !m_followingGameCamera) {
        CameraShotBase::Init(m_CameraName, true);
        if (CameraDirector* director = Director()) {
            director->ActivateShot(m_CameraName, 2.0f, 15);
        }
    }
}

void Camera::Deactivate(bool) {
    // An unmatched call is ignored; otherwise the unsigned count would wrap from 0 to 4294967295.
    if (m_activateCounts == 0) {
        return;
    }
    if (--m_activateCounts == 0) {
        // The director drops the shot by name before the shot itself is taken down.
        if (CameraDirector* director = Director()) {
            director->DeactivateShot(m_CameraName);
        }
        CameraShotBase::DeInit();
    }
}

void Camera::SetFollowGameCamera(bool follow) {
    // Stored even when inactive, so that the next Activate and Update see it.
    m_followingGameCamera = follow;
    if (m_activateCounts == 0) {
        return;
    }
    if (follow) {
        if (CameraDirector* director = Director()) {
            // Only switched off, not removed: the activation count still stands and SwitchOn can
            // bring the shot back.
            director->DeactivateShot(m_CameraName);
        }
    } else {
        SwitchOn();
    }
}

void Camera::SetTransform(const cMatrix& transform, bool snap) {
    if (m_followingGameCamera) {
        return;
    }
    m_transformSmoother.m_TargetValue = transform;
    if (snap) {
        // No time is passed in, so the smoother's own last time stamp is used.
        m_transformSmoother.Snap(m_transformSmoother.m_LastTick);
    }
}

void Camera::SetFOV(float fov, bool snap) {
    if (m_followingGameCamera) {
        return;
    }
    m_FOVSmoother.m_TargetValue = fov;
    if (snap) {
        m_FOVSmoother.Snap(m_FOVSmoother.m_LastTick);
    }
}

}  // namespace Presentation
