// The tower cameras: the orbit camera zooming in on the pointed block and out again, the placement
// camera above the tower, the topple, bomb and catapult shots on the rail camera, and the player's own
// steering with the camera button and the direction pad. Run once per game-play update.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Common/PlatformTrace.h"
#include "Games/Torrel/Torrel.h"
#include "OrbitCamera.h"
#include "QuorvaneRailCamera.h"
#include "Wii/Pointer.h"
#include "plugins/physics/PluginPhysics.h"
#include "presentation/camera_system/CameraManager.h"
#include "random_number_manager/RandomNumber.h"

namespace {

// Share of the remaining distance that is left after one ZoomStep.
constexpr float kZoomKeep = 0.94f;
constexpr float kPi = 3.14159265358979f;

float Length(const cVector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

cVector Horizontal(const cVector& v) { return cVector(v.x, 0.0f, v.z, 0.0f); }

// A zero vector comes back as zero, so a block at rest yields no direction instead of a division
// by zero.
cVector Unit(const cVector& v) {
    const float length = Length(v);
    return length > 0.0f ? cVector(v.x / length, v.y / length, v.z / length, 0.0f) : cVector(0.0f, 0.0f, 0.0f, 0.0f);
}

// (d, 0, 0) turned down by `pitch` about z, then by `yaw` about the vertical axis.
cVector OrbitOffset(float distance, float pitch, float yaw) {
    // A positive pitch raises the point above the centre. For distance 40, pitch 15 degrees and
    // yaw -30 degrees, x is 38.6 before the yaw and the result is about (33.5, 10.4, 19.3).
    const float x = distance * std::cos(pitch);
    const float y = distance * std::sin(pitch);
    return cVector(x * std::cos(yaw), y, -x * std::sin(yaw), 0.0f);
}

// Where the scene's camera stands: the translation of the camera manager's view matrix.
cVector SceneCameraPosition() {
    const CameraManager* cameras = CameraManager::GetInstance();
    return cameras != nullptr ? cameras->m_ViewMatrix.wa : cVector(0.0f, 0.0f, 0.0f, 1.0f);
}

// With no current player both buttons read as released.
bool Held(TorrelPlayer* player, bool camera) {
    return player != nullptr && (camera ? player->CameraButtonHeld() : player->PrimaryButtonHeld());
}

}  // namespace

// Moves back three units for each level above 18: height 18 gives 40, height 20 gives 46.
float Torrel::GetDefaultCameraDistance() const { return 3.0f * static_cast<float>(m_TowerHeight - 18) + 40.0f; }

// Keeps the previous target and starts a two-second blend from it. Each call restarts the blend,
// so callers that run every update must first check that the target has changed.
void Torrel::RetargetOrbitCamera(Hybrid* entity) {
    gOrbitCamera.m_OldTarget = gOrbitCamera.m_Target;
    gOrbitCamera.m_Target = entity;
    gOrbitCamera.m_TimeToBlend = 2.0f;
    gOrbitCamera.m_BlendTimer.CountDownSeconds(2.0f);
}

// Closes 6% of the gap per update, so the zoom slows as it nears its goal. From 40 towards 20 the
// first step gives 20 + 0.94 * 20 = 38.8. The goal is never quite met, which is why UpdateCamera
// accepts a gap below 1.
void Torrel::ZoomStep() {
    const float d = m_TargetCameraDistance - gOrbitCamera.m_OrbitDistance;
    gOrbitCamera.SetOrbitDistance(m_TargetCameraDistance - kZoomKeep * d);
}

// Turns the orbit camera back to the tower and zooms out, but leaves the camera type as it is.
void Torrel::ResetCamera() {
    m_TargetCameraDistance = GetDefaultCameraDistance();
    RetargetOrbitCamera(m_TorrelTower.GetpHybrid());
    m_CameraState = eZoomingOut;
}

// Brings back the orbit camera after a rail shot; unlike ResetCamera it keeps the current orbit
// target.
void Torrel::SwitchToDefaultCamera() {
    GetCamera().SetType(QuorvaneRailCamera::e_CAM_TYPE_ORBIT);
    m_CameraState = eZoomingOut;
    m_TargetCameraDistance = GetDefaultCameraDistance();
}

// Zooming in needs both the block flag clear and the m_DontZoomInTimer pause over.
bool Torrel::MayZoomIn() const { return !m_bCameraZoominBlocked && m_DontZoomInTimer.m_State == GameTimer::STATE_STOPPED; }

void Torrel::ZoomInOn(Hybrid* focus) {
    RetargetOrbitCamera(focus);
    m_TargetCameraDistance = m_ZoomedInCameraDistance;
    m_CameraState = eZoomingIn;
}

// Advances the camera by one state step. The gap d and the buttons are read once at the top, so a
// state that changes the target distance is judged by the new gap only on the next update.
void Torrel::UpdateCamera() {
    const float d = m_TargetCameraDistance - gOrbitCamera.m_OrbitDistance;
    // A block being handled takes precedence over the one merely pointed at.
    TorrelBlock* focusBlock = m_pBlockUnderControl != nullptr ? m_pBlockUnderControl : m_pCurrentBlock;
    Hybrid* focus = focusBlock != nullptr ? focusBlock->GetHybrid() : nullptr;
    Hybrid* current = m_pCurrentBlock != nullptr ? m_pCurrentBlock->GetHybrid() : nullptr;
    TorrelPlayer* player = CurrentPlayer();
    const bool primary = Held(player, false);
    const bool camera = Held(player, true);
    if (m_DontZoomInTimer.m_State != GameTimer::STATE_STOPPED) {
        m_DontZoomInTimer.Update();
    }
    // Follows the pointer to another block, but only on a change, since each retarget restarts the
    // blend.
    const auto retargetOnCurrent = [&] {
        if (current != nullptr && current != gOrbitCamera.m_Target) {
            RetargetOrbitCamera(current);
        }
    };
    switch (m_CameraState) {
        case eNormal:
            if (m_HighlightTimer.m_State != GameTimer::STATE_STOPPED) {
                m_HighlightTimer.Update();
            }
            // Zooms in at once on a press of the primary button, or without one when the highlight
            // timer has timed out.
            if (m_pCurrentBlock != nullptr && (primary || m_HighlightTimer.m_TimedOut) && MayZoomIn()) {
                ZoomInOn(focus);
            }
            break;
        case eZoomingIn:
            if (m_bCameraZoominBlocked) {
                ResetCamera();
                break;
            }
            // The state changes at a gap below 1, yet this update still takes its step.
            if (std::fabs(d) < 1.0f) {
                m_CameraState = eZoomedIn;
            }
            ZoomStep();
            retargetOnCurrent();
            break;
        case eZoomedIn:
            if (m_bCameraZoominBlocked) {
                ResetCamera();
                break;
            }
            // Losing the block starts a quarter-second wait instead of zooming out, so a pointer
            // slipping between blocks does not make the camera jump.
            if (!primary && !camera && m_pCurrentBlock == nullptr) {
                m_CameraTimer.CountDownSeconds(0.25f);
                m_CameraState = eZoomedInWaiting;
            }
            retargetOnCurrent();
            break;
        case eZoomedInWaiting:
            if (m_bCameraZoominBlocked) {
                ResetCamera();
                break;
            }
            m_CameraTimer.Update();
            if (!primary && !camera && m_pCurrentBlock == nullptr) {
                if (m_CameraTimer.m_State == GameTimer::STATE_STOPPED) {
                    ResetCamera();
                    break;
                }
            } else {
                // Pointing at a block or holding a button in time cancels the wait, and the next
                // loss gets the full quarter second again.
                m_CameraTimer.Reset();
                m_CameraState = eZoomedIn;
            }
            retargetOnCurrent();
            break;
        case eZoomingOut:
            // While zooming out only the primary button can turn the zoom round; the highlight
            // timer counts again once eNormal is reached.
            if (primary && m_pCurrentBlock != nullptr && MayZoomIn()) {
                ZoomInOn(focus);
                break;
            }
            if (std::fabs(d) < 1.0f) {
                m_CameraState = eNormal;
            }
            ZoomStep();
            break;
        case eBlockPlacement:
            // The placement states are left by clearing m_bBlockPlacementCamera, and each of them
            // checks it before anything else.
            if (!m_bBlockPlacementCamera) {
                LeaveBlockPlacementCamera();
            } else if (camera) {
                // Holding the camera button backs away to 40 for a wider view; releasing it goes
                // back to 20. The button is tested before the gap, so either move can be reversed
                // halfway.
                m_TargetCameraDistance = 40.0f;
                m_CameraState = eBlockPlacementZoomingOut;
            } else if (std::fabs(d) >= 1.0f) {
                ZoomStep();
            } else {
                m_CameraState = eBlockPlacementWaiting;
            }
            break;
        case eBlockPlacementZoomingOut:
            if (!m_bBlockPlacementCamera) {
                LeaveBlockPlacementCamera();
            } else if (!camera) {
                m_TargetCameraDistance = 20.0f;
                m_CameraState = eBlockPlacement;
            } else if (std::fabs(d) >= 1.0f) {
                ZoomStep();
            } else {
                m_CameraState = eBlockPlacementZoomedOut;
            }
            break;
        case eBlockPlacementZoomedOut:
            if (!m_bBlockPlacementCamera) {
                LeaveBlockPlacementCamera();
            } else if (!camera) {
                m_TargetCameraDistance = 20.0f;
                m_CameraState = eBlockPlacement;
            }
            break;
        case eBlockPlacementWaiting:
            if (!m_bBlockPlacementCamera) {
                LeaveBlockPlacementCamera();
            } else if (camera) {
                m_TargetCameraDistance = 40.0f;
                m_CameraState = eBlockPlacementZoomingOut;
            }
            break;
        case eToppleCam:
            // Copies the position on every update to follow the falling block. Once that block is
            // below y = 0, another one still above it is looked for.
            if (m_pFallingBlock != nullptr && m_ToppleCamTargetHybrid != nullptr) {
                m_ToppleCamTarget = m_ToppleCamTargetHybrid->mPosition.wa;
                if (m_ToppleCamTargetHybrid->mPosition.wa.y < 0.0f) {
                    FindNewCameraFallingTarget();
                }
            }
            break;
        case eKRPToppleCam:
            if (m_pFallingBlock != nullptr) {
                QuorvaneRailCamera& rail = GetCamera();
                // Without a body to follow, the shot stays where the scene's camera stands.
                if (m_pFallingBlock->GetPhysics() == nullptr) {
                    rail.SetPositionTarget(SceneCameraPosition());
                } else {
                    const cVector from = rail.m_PositionActual;
                    // Direction from the look target to the camera, so moving in keeps the viewing
                    // angle and changes only the distance.
                    const cVector v = Unit(from - m_ToppleCamTarget);
                    // Keeps 90% of what exceeds 30 on each update: 80 becomes 75, then 70.5. The
                    // lower bound keeps the camera from coming closer than 30.
                    m_ToppleCamTargetDistance = std::max(30.0f, 30.0f + 0.9f * (m_ToppleCamTargetDistance - 30.0f));
                    const cVector at = m_ToppleCamTarget + v * m_ToppleCamTargetDistance;
                    rail.SetPositionTarget(cVector(at.x, at.y, at.z, 1.0f));
                    // Narrows towards 30 in the same way but faster: 60 becomes 54, then 49.2.
                    m_ToppleCamTargetFOV = 30.0f + 0.8f * (m_ToppleCamTargetFOV - 30.0f);
                }
            }
            break;
        // The bomb and catapult shots have no case here: they stay as they were set when switched
        // on.
        default:
            break;
    }
    if (m_CameraState == eToppleCam || m_CameraState == eKRPToppleCam) {
        // Set again on every update, because the target may have moved above.
        GetCamera().SetLookTarget(m_ToppleCamTarget);
    }
}

// Aims at the given entity from 15 degrees above it, with the yaw taken from the x axis of the
// middle block on level m_TowerHeight - 1.
void Torrel::GotoBlockPlacementCamera(Hybrid* entity) {
    m_TargetCameraDistance = 20.0f;
    RetargetOrbitCamera(entity);
    float angle = 0.0f;
    if (TorrelBlock* middle = GetTorrelBlock(GetBlockId(m_TowerHeight - 1, 1)); middle != nullptr && middle->GetHybrid() != nullptr) {
        const cVector x = middle->GetHybrid()->mPosition.xa;
        // Avoids dividing by zero; without a middle block, or with its x axis at right angles to
        // z, the yaw stays 0.
        if (std::fabs(x.z) >= FLT_EPSILON) {
            angle = std::atan(-x.x / x.z);
        }
    }
    const cVector at = entity != nullptr ? entity->mPosition.wa : cVector(0.0f, 0.0f, 0.0f, 1.0f);
    // Uses the present orbit distance, not the new goal of 20; ZoomStep closes the difference
    // during the next updates.
    const cVector target = at + OrbitOffset(gOrbitCamera.m_OrbitDistance, kPi / 12.0f, angle);
    gOrbitCamera.m_PositionTarget = cVector(target.x, target.y, target.z, 1.0f);
    gOrbitCamera.m_bBlendToTargetPosition = true;
    PlatformTrace("Camera target position %.3f, %.3f, %.3f\n\n", static_cast<double>(target.x), static_cast<double>(target.y),
                  static_cast<double>(target.z));
    // The flag has to be set with the state, or the next UpdateCamera would leave placement at
    // once.
    m_bBlockPlacementCamera = true;
    m_CameraState = eBlockPlacement;
}

// Returns to the tower from a fixed angle, 15 degrees up and -30 degrees round, whatever the yaw
// was during placement. Zooming out then covers the distance.
void Torrel::LeaveBlockPlacementCamera() {
    m_TargetCameraDistance = GetDefaultCameraDistance();
    Hybrid* tower = m_TorrelTower.GetpHybrid();
    RetargetOrbitCamera(tower);
    const cVector at = tower != nullptr ? tower->mPosition.wa : cVector(0.0f, 0.0f, 0.0f, 1.0f);
    const cVector target = at + OrbitOffset(gOrbitCamera.m_OrbitDistance, kPi / 12.0f, -kPi / 6.0f);
    gOrbitCamera.m_PositionTarget = cVector(target.x, target.y, target.z, 1.0f);
    gOrbitCamera.m_bBlendToTargetPosition = true;
    PlatformTrace("Camera target position %.3f, %.3f, %.3f\n\n", static_cast<double>(target.x), static_cast<double>(target.y),
                  static_cast<double>(target.z));
    m_CameraState = eZoomingOut;
}

// Picks the shot for a collapse. A bomb outranks everything; without a falling block the rail
// camera takes over; fewer than three falling blocks keep the orbit camera; a larger fall gets the
// mascot shot if it heads towards the mascot.
void Torrel::DetermineToppleCam() {
    if (m_bBombExploding) {
        SwitchToBombCam();
        return;
    }
    if (m_pFallingBlock == nullptr) {
        SwitchToToppleCam(false);
        return;
    }
    if (m_FallingBlockCount < 3) {
        SwitchToSmallToppleCam();
        return;
    }
    PluginPhysics* physics = m_pFallingBlock->GetPhysics();
    Hybrid* mascot = m_Krumple.MascotEntity();
    if (physics == nullptr || mascot == nullptr) {
        SwitchToToppleCam(false);
        return;
    }
    // The mascot's direction is measured from the world origin and, like the velocity, flattened
    // so that height plays no part.
    const cVector m = Unit(Horizontal(mascot->mPosition.wa));
    cVector v(0.0f, 0.0f, 0.0f, 0.0f);
    physics->GetLinearVelocity(v);
    v = Unit(Horizontal(v));
    // 0.866 is the cosine of 30 degrees, so the fall must head within 30 degrees of the mascot. A
    // block without horizontal speed gives 0 and gets the ordinary shot.
    if (m.x * v.x + m.z * v.z <= 0.866f) {
        SwitchToToppleCam(false);
    } else {
        SwitchToKRPToppleCam();
    }
}

void Torrel::SwitchToSmallToppleCam() {
    Hybrid* entity = m_pFallingBlock != nullptr ? m_pFallingBlock->GetHybrid() : nullptr;
    if (entity != nullptr) {
        GetCamera().SetLookTarget(entity->mPosition.wa);
    }
    m_ToppleCamTargetHybrid = entity;
    m_CameraState = eZoomingOut;
    m_TargetCameraDistance = GetDefaultCameraDistance();
    RetargetOrbitCamera(entity);
    // Zooming out could otherwise be interrupted by the primary button, and the player could steer
    // away from the fall.
    m_bCameraZoominBlocked = true;
    m_CameraInputLocked = true;
}

void Torrel::SwitchToToppleCam(bool keepSide) {
    QuorvaneRailCamera& rail = GetCamera();
    rail.SetType(QuorvaneRailCamera::e_CAM_TYPE_RAIL);
    Hybrid* entity = m_pFallingBlock != nullptr ? m_pFallingBlock->GetHybrid() : nullptr;
    PluginPhysics* physics = m_pFallingBlock != nullptr ? m_pFallingBlock->GetPhysics() : nullptr;
    if (physics == nullptr || entity == nullptr) {
        rail.SetPositionTarget(SceneCameraPosition());
    } else {
        cVector v(0.0f, 0.0f, 0.0f, 0.0f);
        physics->GetLinearVelocity(v);
        const cVector flat = Horizontal(v);
        cVector position = SceneCameraPosition();
        // Below this horizontal speed the direction means little, so the scene camera's position
        // is kept.
        if (Length(flat) >= 0.1f) {
            const cVector h = Unit(flat);
            // Stands 45 units from the origin on the side the block is heading for, at height 4,
            // so the fall comes towards the camera.
            position = cVector(45.0f * h.x, 4.0f, 45.0f * h.z, 1.0f);
            // One time in five x and z are swapped for a different side: (45, 4, 0) becomes (0, 4,
            // 45). With keepSide set, no random number is drawn.
            if (!keepSide && CriticalRandom().Rand(0, 5) == 0) {
                std::swap(position.x, position.z);
            }
        }
        // Target and actual position are set together, so the rail camera has no way to travel and
        // the shot starts as a cut.
        rail.m_PositionTarget = rail.m_PositionActual = position;
        rail.m_LookAtActual = entity->mPosition.wa;
    }
    if (entity != nullptr) {
        m_ToppleCamTarget = entity->mPosition.wa;
        rail.SetLookTarget(m_ToppleCamTarget);
    }
    m_ToppleCamTargetHybrid = entity;
    m_CameraState = eToppleCam;
}

void Torrel::SwitchToKRPToppleCam() {
    m_Krumple.m_bAlwaysOn = true;
    QuorvaneRailCamera& rail = GetCamera();
    rail.SetType(QuorvaneRailCamera::e_CAM_TYPE_RAIL);
    Hybrid* entity = m_pFallingBlock != nullptr ? m_pFallingBlock->GetHybrid() : nullptr;
    PluginPhysics* physics = m_pFallingBlock != nullptr ? m_pFallingBlock->GetPhysics() : nullptr;
    Hybrid* mascot = m_Krumple.MascotEntity();
    const cVector lift(0.0f, 4.0f, 0.0f, 0.0f);
    if (physics == nullptr || entity == nullptr || mascot == nullptr) {
        rail.SetPositionTarget(SceneCameraPosition());
        if (entity != nullptr) {
            rail.SetLookTarget(entity->mPosition.wa);
        }
    } else {
        cVector v(0.0f, 0.0f, 0.0f, 0.0f);
        physics->GetLinearVelocity(v);
        const cVector h = Unit(Horizontal(v));
        // Points back against the fall and upwards. For a unit h its length before scaling is
        // about 22.7, so 80 units along it means about 60 back and 53 up from the mascot.
        const cVector w = Unit(cVector(-17.0f * h.x, 15.0f, -17.0f * h.z, 0.0f));
        // Has to match the 80 used for the position below, as UpdateCamera shrinks the distance
        // from this value.
        m_ToppleCamTargetDistance = 80.0f;
        const cVector m = mascot->mPosition.wa;
        const cVector position = m + w * 80.0f;
        rail.m_PositionTarget = rail.m_PositionActual = cVector(position.x, position.y, position.z, 1.0f);
        rail.m_LookAtActual = entity->mPosition.wa + lift;
        // The shot opens on the falling block, but UpdateCamera looks at this point from then on,
        // so the view swings over to the mascot.
        m_ToppleCamTarget = m + lift;
        m_ToppleCamTargetFOV = 60.0f;
        rail.SetLookTarget(entity->mPosition.wa + lift);
    }
    m_CameraState = eKRPToppleCam;
    m_ToppleCamTargetHybrid = entity;
    m_Krumple.PlayScared();
}

void Torrel::SwitchToBombCam() {
    QuorvaneRailCamera& rail = GetCamera();
    rail.SetType(QuorvaneRailCamera::e_CAM_TYPE_RAIL);
    // A fixed shot from low down at one corner, looking up at a point 30 units above the origin.
    rail.m_LookAtTarget = rail.m_LookAtActual = cVector(0.0f, 30.0f, 0.0f, 1.0f);
    rail.m_PositionTarget = rail.m_PositionActual = cVector(60.0f, 0.0f, 60.0f, 1.0f);
    m_CameraState = eBombCam;
}

void Torrel::SwitchToCatapultCam() {
    QuorvaneRailCamera& rail = GetCamera();
    rail.SetType(QuorvaneRailCamera::e_CAM_TYPE_RAIL);
    // Without an arrow the previous look target stays; the position is set either way.
    if (Hybrid* arrow = m_TorrelArrow.GetpHybrid()) {
        rail.m_LookAtTarget = rail.m_LookAtActual = arrow->mPosition.wa;
    }
    rail.m_PositionTarget = rail.m_PositionActual = m_CatapultCameraPosition;
    m_CameraState = eCatapultCam;
}

// Searches from the top level down and takes the first block above y = 0, making it the falling
// block as well. Level 0 is not searched, and with nothing found the old target stays.
void Torrel::FindNewCameraFallingTarget() {
    for (s32 level = m_TowerHeight; level >= 1; --level) {
        for (s32 slot = 0; slot < kSlots; ++slot) {
            TorrelBlock* block = GetTorrelBlock(GetBlockId(level, slot));
            Hybrid* entity = block != nullptr ? block->GetHybrid() : nullptr;
            if (entity != nullptr && entity->mPosition.wa.y > 0.0f) {
                m_pFallingBlock = block;
                m_ToppleCamTargetHybrid = entity;
                return;
            }
        }
    }
}

// Cuts a margin of 5 off both ends and gives -1 there: for size 800, 6 to 794 pass while 5 and 795
// do not.
s32 Torrel::CameraCursorCoordinate(s32 value, s32 size) { return value > 5 && value < size - 5 ? value : -1; }

void Torrel::UpdateWiiInput(s32 controller) {
    TorrelPlayer* player = CurrentPlayer();
    s32 x = -1;
    s32 y = -1;
    // Checked first because the controller number indexes the pointer data.
    const bool valid = controller >= 0 && controller < static_cast<s32>(Wii::Pointer::kControllers);
    if (player != nullptr && player->CameraButtonHeld() && !m_CameraInputLocked && !m_bExitGame) {
        if (valid && Wii::gPointer.mData[controller].active) {
            s32 px = 0;
            s32 py = 0;
            Wii::gPointer.GetCursorPosition(controller, &px, &py);
            x = CameraCursorCoordinate(px, 800);
            y = CameraCursorCoordinate(py, 450);
            // One coordinate in the margin invalidates both, so the camera never gets half a
            // position.
            if (x < 0 || y < 0) {
                x = y = -1;
            }
        }
        SetPointerMode(WII_POINTER_CAMERA);
    } else if (Wii::gPointer.mPointerMode == WII_POINTER_CAMERA) {
        // Runs only when the pointer is still in camera mode, so a mode set elsewhere is not
        // overwritten. The mode to return to follows from the current game state.
        SetPointerMode(m_CurrentState == &m_BlockControlState ? WII_POINTER_GRAB
                       : m_CurrentState == &m_BlockTapState    ? WII_POINTER_TAP
                                                               : WII_POINTER_FINGER);
    }
    if (!m_CameraInputLocked && player != nullptr) {
        // Builds speed up by 0.1 per update, reaching full speed from rest in about ten, and lets
        // it fade by a fifth per update on release. From 1.0 it drops below 0.05 after 14 updates
        // and is set to 0, which ends the drift. With both directions held, the first one wins.
        const auto steer = [](float& v, bool less, bool more) {
            if (less) {
                v = std::max(v - 0.1f, -1.0f);
            } else if (more) {
                v = std::min(v + 0.1f, 1.0f);
            } else {
                v *= 0.8f;
                if (std::fabs(v) < 0.05f) {
                    v = 0.0f;
                }
            }
        };
        // Logical inputs 6 to 9: up, down, left and right on the direction pad.
        steer(m_PadCameraVelocity.y, player->LogicalButtonHeld(6), player->LogicalButtonHeld(7));
        steer(m_PadCameraVelocity.x, player->LogicalButtonHeld(8), player->LogicalButtonHeld(9));
        // Written only while the pad has speed, so an idle pad does not overwrite the orbit
        // camera's input with zeros.
        if (m_PadCameraVelocity.x != 0.0f || m_PadCameraVelocity.y != 0.0f) {
            gOrbitCamera.m_InputX = m_PadCameraVelocity.x;
            gOrbitCamera.m_InputY = m_PadCameraVelocity.y;
        }
    }
    // Called on every update, with -1, -1 when the camera button gives no usable cursor position.
    gOrbitCamera.UpdateWiiInput(x, y);
}
