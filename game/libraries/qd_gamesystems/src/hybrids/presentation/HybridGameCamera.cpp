/*
 * Computes the game camera's position, target and field of view at each simulation step. SimUpdate
 * finds the player, refreshes the focus positions, lets ProcessTriggers choose a trigger volume
 * and then runs the behaviours, which sit in a ring of slots so that an older one can fade into a
 * newer one. A behaviour drags the camera behind its target or places it on a rail, on an orbit,
 * at a fixed point or in first person. Behaviours have to be processed before they are blended,
 * and the blended position is kept to smooth the next step.
 */
#include "hybrids/presentation/HybridGameCamera.h"

#include <cfloat>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "hybrid_system/HybridManager.h"
#include "hybrids/HybridKind.h"
#include "physics/PhysicsHelper.h"
#include "plugins/rfw/PluginBrisa.h"
#include "presentation/camera_system/CameraManager.h"
#include "presentation/game_camera_manager/GameCameraManager.h"
#include "qd_maths/maths_extension.h"

cHybridGameCamera::CastSphereFn cHybridGameCamera::msCastSphere = &PhysicsHelper::CastSphere;
cHybridGameCamera::CastRayFn cHybridGameCamera::msCastRay = &PhysicsHelper::CastRay;
cHybridGameCamera::CastRayOnWorldFn cHybridGameCamera::msCastRayOnWorldOnly = &PhysicsHelper::CastRayOnWorldOnly;

namespace {

constexpr f32 kDegreesToRadians = 0.017453292f;
constexpr f32 kShortest = 1.0f / 65536.0f;
constexpr f32 kGlideSeconds = 2.0f;
constexpr f32 kDragLerp = 0.2f;
constexpr f32 kCastRadius = 0.1f;
// Compared with squared distances, so a reset has to be less than 10 units from the player.
constexpr f32 kDragResetReachSquared = 100.0f;
constexpr f32 kBehindPlayer = 3.0f;

const cVector kZero(0.0f, 0.0f, 0.0f, 0.0f);

u32 Milliseconds(const cTime& time) { return static_cast<u32>(time.mTicks) / static_cast<u32>(cTime::kTicksPerMillisecond); }

// Seconds from `then` to `now` (milliseconds).
f32 Elapsed(u32 now, u32 then) { return static_cast<f32>(now - then) / 1000.0f; }

cVector SeedVector(const Zeph::Endian::BigF32 (&v)[4]) { return cVector(v[0], v[1], v[2], v[3]); }

cVector LerpVector(const cVector& a, const cVector& b, f32 t) { return cVector(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t); }

// t of the nearest point of the segment to p, as a share of the segment's length; -1 for a segment
// shorter than the shortest length.
f32 ShareAlong(const cVector& start, const cVector& end, const cVector& p) {
    const f32 length = (end - start).Length();
    if (length < kShortest) {
        return -1.0f;
    }
    return (NearestPointOnLineSegment(start, end, p) - start).Length() / length;
}

}  // namespace

f32 GameCameraBlendCurve(f32 x) { return BlendCurve(x, 2.0f, 0.2f, 1.0f); }

// [SECTION] Lerping variables

template <typename T>
T cGameCameraLerpingVariable<T>::LerpingVariableLerp(const T& a, const T& b, f32 t) const {
    if constexpr (std::is_same_v<T, cVector>) {
        return LerpVector(a, b, t);
    } else {
        return a + (b - a) * t;
    }
}

template <typename T>
void cGameCameraLerpingVariable<T>::Settle(const T& value, u32 now) {
    // Both requests get the value and count as finished, so the variable holds it at once and a
    // later request blends from it.
    for (sRequest& request : m_Requests) {
        request = sRequest{value, now, 0.0f, true};
    }
    m_CurrentRequest = 0;
    m_Current = value;
}

template <typename T>
T cGameCameraLerpingVariable<T>::BlendedValue(s32 index, u32 now) const {
    // The other slot holds the value to blend from. The test on m_TimeToReset keeps a zero time
    // out of the division and gives that old value instead.
    const sRequest& request = m_Requests[index];
    const f32 t = request.m_TimeToReset > 0.0f ? GameCameraBlendCurve(Elapsed(now, request.m_TimeRequested) / request.m_TimeToReset) : 0.0f;
    return LerpingVariableLerp(m_Requests[1 - index].m_Value, request.m_Value, t);
}

template <typename T>
void cGameCameraLerpingVariable<T>::Request(const T& value, u32 now, f32 timeToReset) {
    // The two slots swap roles. A blend still running is frozen at its present value, which
    // becomes the start of the new one, so a change in mid-blend does not jump: if 10 to 20 has
    // reached 15 when 40 is requested, the next blend runs from 15 to 40.
    const s32 previous = m_CurrentRequest;
    m_CurrentRequest = 1 - m_CurrentRequest;
    sRequest& left = m_Requests[previous];
    if (!left.m_Finished) {
        if (Elapsed(now, left.m_TimeRequested) < left.m_TimeToReset) {
            // Has to happen before the new request is stored, since BlendedValue still reads the
            // old starting value from that slot.
            left.m_Value = BlendedValue(previous, now);
        }
        left.m_Finished = true;
    }
    m_Requests[m_CurrentRequest] = sRequest{value, now, timeToReset, false};
}

template <typename T>
void cGameCameraLerpingVariable<T>::Update(u32 now) {
    sRequest& current = m_Requests[m_CurrentRequest];
    m_Current = m_Requests[1 - m_CurrentRequest].m_Value;
    if (!current.m_Finished) {
        if (Elapsed(now, current.m_TimeRequested) >= current.m_TimeToReset) {
            current.m_Finished = true;
        } else {
            m_Current = BlendedValue(m_CurrentRequest, now);
        }
    }
    if (current.m_Finished) {
        m_Current = current.m_Value;
    }
}

template class cGameCameraLerpingVariable<f32>;
template class cGameCameraLerpingVariable<cVector>;

// [SECTION] Behaviours

void GameCameraBehaviour::Reset(u32 now, f32 timeToReset) {
    // Makes the slot ready for reuse and starts its blend time at `now`. The kind of behaviour and
    // the lerping variables keep their old contents, so an Initialise call has to follow.
    m_Finished = false;
    m_UseCameraBlur = false;
    m_TargetRailStart = m_TargetRailEnd = m_TargetRailPlayerStart = m_TargetRailPlayerEnd = kZero;
    m_StaticPosition = m_RailStart = m_RailEnd = m_RailPlayerStart = m_RailPlayerEnd = m_RailPosition = kZero;
    m_DraggedPosition = m_DraggedLastTarget = m_DraggedReorientBehindEndVector = m_DraggedReorientBehindStartPosition = kZero;
    m_CameraPosition = m_TargetPosition = kZero;
    m_TimeRequested = now;
    m_TimeToReset = timeToReset;
    m_PadRotate = m_PadTilt = m_WiiPointerX = m_WiiPointerY = 0.0f;
}

void GameCameraBehaviour::SettleAll(u32 now, f32 fov, const cVector& targetOverride, const cVector& lookOffset, f32 tilt,
                                    f32 distance, f32 minDistance, f32 upYLimit, f32 downYLimit) {
    m_FOV.Settle(fov, now);
    m_TargetOverride.Settle(targetOverride, now);
    m_CameraLookOffset.Settle(lookOffset, now);
    m_DraggedTilt.Settle(tilt, now);
    m_DraggedDistance.Settle(distance, now);
    m_DraggedMinDistance.Settle(minDistance, now);
    m_DraggedUpYLimit.Settle(upYLimit, now);
    m_DraggedDownYLimit.Settle(downYLimit, now);
}

void GameCameraBehaviour::InitialiseDefault(u32 now, const char* comment, f32 fov, const cVector& targetOffset, f32 tilt,
                                            f32 distance, f32 minDistance, f32 upYLimit, f32 downYLimit) {
    CopyGameCameraComment(m_Comment, comment);
    m_Behaviour = DRAGGED;
    m_TargetOverrideType = TARGET_OFFSET;
    SettleAll(now, fov, targetOffset, kZero, tilt, distance, minDistance, upYLimit, downYLimit);
    m_DraggedIgnoreNav = false;
    m_DraggedReorientBehind = false;
    m_DraggedPosition = m_DraggedLastTarget = m_DraggedReorientBehindEndVector = m_DraggedReorientBehindStartPosition = kZero;
    m_DraggedLerpedTilt = tilt;
    m_DraggedLerpedMinDistance = minDistance;
    m_DraggedNavCheckRight = 0.0f;
}

void GameCameraBehaviour::InitialiseFromAttributes(u32 now, const sGameCameraTriggerAttributes& a, const cHybridGameCamera& camera) {
    CopyGameCameraComment(m_Comment, a.m_Comment);
    const f32 fov = a.Flag(eGCT_OVERRIDE_FOV) ? a.m_FOV : camera.m_DefaultFOV;
    cVector targetOverride = camera.m_DefaultTargetOffset;
    m_TargetOverrideType = TARGET_OFFSET;
    switch (a.m_TargetOverrideType) {
        case 1: targetOverride = a.m_TargetOverride; break;
        case 2:
            m_TargetOverrideType = TARGET_POSITION;
            targetOverride = a.m_TargetOverride;
            break;
        case 3: {
            m_TargetOverrideType = TARGET_RAIL;
            m_TargetRailStart = a.m_TargetRailStart;
            m_TargetRailEnd = a.m_TargetRailEnd;
            // Without a player segment of its own the target rail uses that of the camera rail, so
            // one walk of the player moves camera and target together.
            const bool own = a.Flag(eGCT_USE_TARGET_RAIL_PLAYER);
            m_TargetRailPlayerStart = own ? a.m_TargetRailPlayerStart : a.m_RailPlayerStart;
            m_TargetRailPlayerEnd = own ? a.m_TargetRailPlayerEnd : a.m_RailPlayerEnd;
            break;
        }
        default: break;
    }
    m_UseTargetRailPlayer = a.Flag(eGCT_USE_TARGET_RAIL_PLAYER);
    SettleAll(now, fov, targetOverride, a.m_CameraLookOffset, a.m_DraggedTilt, a.m_DraggedDistance, a.m_DraggedMinDistance,
              a.m_DraggedUpYLimit, a.m_DraggedDownYLimit);
    switch (a.m_CameraType) {
        case 1:
            m_Behaviour = DRAGGED;
            m_DraggedIgnoreNav = a.Flag(eGCT_DRAGGED_IGNORE_NAV);
            // The drag starts from the last blended camera position, so the new behaviour begins
            // near the present view. Tilt and minimum distance start at their final values instead
            // of easing in.
            m_DraggedPosition = camera.m_LastCamera;
            m_DraggedLastTarget = camera.m_LastCamera;
            m_DraggedReorientBehind = false;
            m_DraggedLerpedTilt = a.m_DraggedTilt;
            m_DraggedLerpedMinDistance = a.m_DraggedMinDistance;
            break;
        case 2:
            m_Behaviour = STATIC;
            m_StaticPosition = a.m_StaticPosition;
            break;
        case 3:
            m_Behaviour = RAIL;
            m_RailStart = a.m_RailStart;
            m_RailEnd = a.m_RailEnd;
            m_RailPlayerStart = a.m_RailPlayerStart;
            m_RailPlayerEnd = a.m_RailPlayerEnd;
            m_RailMaxDistance = a.m_RailMaxDistance;
            m_RailLockOnY = a.Flag(eGCT_RAIL_LOCK_ON_Y);
            m_RailYPlayerRelative = a.Flag(eGCT_RAIL_Y_PLAYER_RELATIVE);
            break;
        case 4:
            m_Behaviour = ORBIT;
            m_OrbitDistance = a.m_OrbitDistance;
            m_OrbitRotation = a.m_OrbitRotation;
            m_OrbitTilt = a.m_OrbitTilt;
            break;
        case 5:
            m_Behaviour = FIRST_PERSON;
            m_FirstPersonRotate = 0.0f;
            m_FirstPersonTilt = 0.0f;
            break;
        default: break;  // cut volumes start no behaviour; the trigger limits its types
    }
}

// Changes a running dragged behaviour in place rather than taking a new slot. The dragged position
// and the eased tilt stay, so the camera glides to the new settings over timeToReset without being
// placed afresh.
void GameCameraBehaviour::DraggedToDragged(u32 now, f32 timeToReset, const sGameCameraTriggerAttributes& a, f32 defaultFov,
                                           const cVector& defaultTargetOffset) {
    CopyGameCameraComment(m_Comment, a.m_Comment);
    m_FOV.Request(a.Flag(eGCT_OVERRIDE_FOV) ? a.m_FOV : defaultFov, now, timeToReset);
    m_TargetOverride.Request(defaultTargetOffset, now, timeToReset);
    m_CameraLookOffset.Request(a.m_CameraLookOffset, now, timeToReset);
    m_DraggedTilt.Request(a.m_DraggedTilt, now, timeToReset);
    m_DraggedDistance.Request(a.m_DraggedDistance, now, timeToReset);
    m_DraggedMinDistance.Request(a.m_DraggedMinDistance, now, timeToReset);
    m_DraggedUpYLimit.Request(a.m_DraggedUpYLimit, now, timeToReset);
    m_DraggedDownYLimit.Request(a.m_DraggedDownYLimit, now, timeToReset);
    m_DraggedIgnoreNav = a.Flag(eGCT_DRAGGED_IGNORE_NAV);
}

// The target is found first, the kind of behaviour places the camera relative to it, the look
// offset shifts the camera, and a fixed target point replaces the aim last. The five dragged
// settings are updated in ProcessDragged, so they stand still in the other kinds.
void GameCameraBehaviour::ProcessBehaviour(u32 now, const cVector& targetPoint, bool cut, Hybrid* targetPlayer,
                                           bool isCurrent, cHybridGameCamera& camera) {
    m_FOV.Update(now);
    m_TargetOverride.Update(now);
    m_CameraLookOffset.Update(now);
    m_UseCameraBlur = false;

    cVector lookAt = targetPoint;
    if (m_TargetOverrideType == TARGET_OFFSET) {
        lookAt = targetPoint + m_TargetOverride.Get();
    } else if (m_TargetOverrideType == TARGET_RAIL) {
        const f32 f = ShareAlong(m_TargetRailPlayerStart, m_TargetRailPlayerEnd, targetPoint);
        // The target moves along its rail by the same share as the player along the player
        // segment. A player segment of no length gives -1, and the middle of the rail is used.
        lookAt = f < 0.0f ? LerpVector(m_TargetRailStart, m_TargetRailEnd, 0.5f) : LerpVector(m_TargetRailStart, m_TargetRailEnd, f);
    }

    switch (m_Behaviour) {
        case STATIC: m_CameraPosition = m_StaticPosition; break;
        case ORBIT: {
            cVector direction = VectorZAxis;
            // The y axis crossed with the starting +z axis is the x axis, so the tilt has to come
            // before the turn about y. With both angles 0 and a distance of 4 the camera stands 4
            // units along +z from the target.
            RotateAroundAxis(direction, VectorYAxis * direction, m_OrbitTilt * kDegreesToRadians);
            RotateAroundAxis(direction, VectorYAxis, -m_OrbitRotation * kDegreesToRadians);
            m_CameraPosition = lookAt + direction * m_OrbitDistance;
            break;
        }
        case RAIL: {
            cVector start = m_RailStart;
            cVector end = m_RailEnd;
            if (m_RailYPlayerRelative) {
                start.y += targetPoint.y;
                end.y += targetPoint.y;
            }
            if ((end - start).Length() < kShortest) {
                m_RailPosition = start;
            } else {
                const f32 f = ShareAlong(m_RailPlayerStart, m_RailPlayerEnd, targetPoint);
                m_RailPosition = f < 0.0f ? LerpVector(start, end, 0.5f) : LerpVector(start, end, f);
            }
            m_CameraPosition = m_RailPosition;
            // FLT_MAX means no limit. Otherwise the camera is pulled straight towards the target:
            // a rail point 12 away with a limit of 8 ends up 8 away and may leave the rail.
            if (m_RailMaxDistance < FLT_MAX) {
                cVector away = m_CameraPosition - lookAt;
                const f32 distance = away.Length();
                if (distance > m_RailMaxDistance && SafeNormalise(away)) {
                    m_CameraPosition = lookAt + away * m_RailMaxDistance;
                }
            }
            break;
        }
        case DRAGGED: ProcessDragged(now, cut, targetPlayer, isCurrent, lookAt); break;
        case FIRST_PERSON:
            // Without a player the blended camera stays where it is; with one it looks out from the
            // player along the player's facing.
            if (targetPlayer != nullptr) {
                m_CameraPosition = targetPlayer->mPosition.GetAxisW();
                cVector facing = targetPlayer->mPosition.GetAxisZ();
                RotateAroundAxis(facing, VectorYAxis, m_FirstPersonRotate);
                lookAt = m_CameraPosition + facing;
            } else {
                m_CameraPosition = camera.m_LastCamera;
                lookAt = camera.m_State.m_TargetPosition;
            }
            break;
        default: break;
    }

    // The look offset, along the view, then right, then up; an axis that cannot be normalised ends it.
    const cVector offset = m_CameraLookOffset.Get();
    // Points from the target to the camera, so a positive z offset moves the camera back. In a
    // vertical view there is no right axis, and the x and y offsets are left out.
    cVector forward = m_CameraPosition - lookAt;
    if (SafeNormalise(forward)) {
        m_CameraPosition = m_CameraPosition + forward * offset.z;
        cVector right = VectorYAxis * forward;
        if (SafeNormalise(right)) {
            m_CameraPosition = m_CameraPosition + right * offset.x;
            cVector up = forward * right;
            if (SafeNormalise(up)) {
                m_CameraPosition = m_CameraPosition + up * offset.y;
            }
        }
    }
    // Done last, so the camera is still placed around the player's target point while it looks at
    // the fixed one.
    if (m_TargetOverrideType == TARGET_POSITION) {
        lookAt = m_TargetOverride.Get();
    }
    m_TargetPosition = lookAt;
}

// Pulls the camera after the target as if on a string. m_DraggedPosition carries the untilted
// place from step to step; distance, height limit, tilt and collision are worked out from it in
// that order, and the tilted result goes to m_CameraPosition.
void GameCameraBehaviour::ProcessDragged(u32 now, bool cut, Hybrid* targetPlayer, bool isCurrent, const cVector& lookAt) {
    m_DraggedTilt.Update(now);
    m_DraggedDistance.Update(now);
    m_DraggedMinDistance.Update(now);
    m_DraggedUpYLimit.Update(now);
    m_DraggedDownYLimit.Update(now);
    // When another shot is showing, the drag takes up from that view. This start matters without a
    // player, since the block below places the camera anew when there is one.
    if (cut && !isCurrent) {
        if (const CameraManager* cameras = CameraManager::GetInstance()) {
            m_DraggedPosition = cameras->GetCameraPosition();
        }
    }
    if (cut && targetPlayer != nullptr) {
        // A camera placed afresh starts at the nearest drag reset near the player, else behind the player
        // short of the world.
        const cVector player = targetPlayer->mPosition.GetAxisW();
        const cHybridCameraDragReset* nearest = nullptr;
        f32 best = kDragResetReachSquared;
        const GameCameraManager* registry = GameCameraManager::GetInstance();
        for (const cHybridCameraDragReset* reset = registry != nullptr ? registry->m_CameraDragResetList : nullptr;
             reset != nullptr; reset = reset->m_pNext) {
            const f32 squared = (reset->mPosition.GetAxisW() - player).SquaredLength();
            if (squared < best) {
                best = squared;
                nearest = reset;
            }
        }
        if (nearest != nullptr) {
            m_DraggedPosition = nearest->mPosition.GetAxisW();
        } else {
            const cVector behind = player - targetPlayer->mPosition.GetAxisZ() * kBehindPlayer;
            f32 fraction = 1.0f;
            cVector normal;
            if (cHybridGameCamera::msCastRayOnWorldOnly(player, behind, fraction, normal)) {
                m_DraggedPosition = LerpVector(player, behind, fraction);
            } else {
                m_DraggedPosition = behind;
            }
        }
    }

    const f32 distance = m_DraggedDistance.Get();
    cVector direction = m_DraggedPosition - lookAt;
    f32 d = direction.Length();
    if (d > distance) {
        d = distance;
    }
    SafeNormalise(direction);
    // Covers a fifth of the remaining gap per call, not per second: a tilt going from 0 to 10 is
    // at 2, then at 3.6. The pace therefore depends on the step rate.
    m_DraggedLerpedTilt += kDragLerp * (m_DraggedTilt.Get() - m_DraggedLerpedTilt);
    m_DraggedLerpedMinDistance += kDragLerp * (m_DraggedMinDistance.Get() - m_DraggedLerpedMinDistance);

    // The direction has length 1, so its y is the sine of the camera's elevation, and a limit of
    // 0.5 stands for 30 degrees.
    f32 limit = direction.y > 0.0f ? m_DraggedUpYLimit.Get() : m_DraggedDownYLimit.Get();
    f32 rate = 0.9f;
    if (d < distance) {
        const f32 span = distance - m_DraggedLerpedMinDistance;
        // Closer than the full distance the limit shrinks, down to 0 at the minimum distance, so
        // that a near camera comes level. With distance 2.7, minimum 1.5 and d 2.1 the scale is
        // 0.6 / 1.2 = 0.5.
        f32 scale = span > 0.0f ? (d - m_DraggedLerpedMinDistance) / span : 0.0f;
        scale = scale < 0.0f ? 0.0f : (scale > 1.0f ? 1.0f : scale);
        limit *= scale;
        rate = kDragLerp;
    }
    if (direction.y > limit) {
        // Eases towards the limit instead of clamping to it. With y 0.8, limit 0.5 and rate 0.9
        // the new y is 0.53, before the vector is normalised again.
        direction.y += rate * (limit - direction.y);
    } else if (direction.y < -limit) {
        direction.y += rate * (-limit - direction.y);
    }
    SafeNormalise(direction);
    // Kept without tilt, because the next step starts from a position built on it. Storing the
    // tilted direction would add the tilt again at each step.
    const cVector base = direction;
    m_DraggedPosition = lookAt + base * d;
    m_DraggedLastTarget = lookAt;

    cVector turned = base;
    cVector axis = VectorYAxis * base;
    if (SafeNormalise(axis)) {
        RotateAroundAxis(turned, axis, m_DraggedLerpedTilt * kDegreesToRadians);
    }
    cVector cameraPosition = lookAt + turned * d;
    // The height is taken at the full distance, so a shorter d changes the camera's horizontal
    // place but not how high it stands.
    cameraPosition.y = (lookAt + turned * distance).y;

    f32 fraction = 1.0f;
    const u32 filter = PhysicsHelper::GetCollisionFilter(3, 0, 0, 0);
    const u32 ignore = PhysicsHelper::GetDontCollideGroupValue(4);
    // The sphere is swept from the target to the camera. On a hit the camera moves in and keeps
    // its height, and d shrinks by the same share, so the next step begins from the nearer place.
    if (cHybridGameCamera::msCastSphere(kCastRadius, lookAt, cameraPosition, filter, ignore, fraction, nullptr, nullptr,
                                        nullptr) &&
        fraction < 1.0f) {
        const f32 height = cameraPosition.y;
        cameraPosition = LerpVector(lookAt, cameraPosition, fraction);
        cameraPosition.y = height;
        d *= fraction;
    } else if (d < m_DraggedLerpedMinDistance) {
        // With nothing in the way, a camera closer than the minimum backs off by a fifth of the
        // gap: 1.0 becomes 1.1 for a minimum of 1.5. The ray shortens this move at an obstacle. It
        // shows from the next step on, since cameraPosition is already set.
        d += kDragLerp * (m_DraggedLerpedMinDistance - d);
        cVector normal;
        const bool option = false;
        f32 hit = 1.0f;
        if (cHybridGameCamera::msCastRay(lookAt, lookAt + base * d, option, filter, hit, normal, nullptr, nullptr) && hit < 1.0f) {
            d *= hit;
        }
    }
    m_DraggedPosition = lookAt + base * d;
    m_CameraPosition = cameraPosition;
}

// [SECTION] The camera

void HybridSeedGameCamera_Init(HybridSeed* seed) {
    auto* own = static_cast<HybridSeedGameCamera*>(seed);
    own->mCameraName = nullptr;
    own->mTimeToReset = 5.0f;
    own->mFOV = 90.0f;
    own->mTargetOffset[0] = 0.0f;
    own->mTargetOffset[1] = 0.1f;
    own->mTargetOffset[2] = 0.0f;
    own->mTargetOffset[3] = 0.0f;
    own->mDraggedTilt = 7.0f;
    own->mDraggedDistance = 2.7f;
    own->mDraggedMinDistance = 1.5f;
    own->mDraggedUpYLimit = 0.5f;
    own->mDraggedDownYLimit = 0.5f;
    own->mNearClipDistance = 0.01f;
    own->mFarClipDistance = 1000.0f;
    own->mFocusDistance = 0.0f;
    own->mFocusRange = 0.0f;
}

void cHybridGameCamera::Init(HybridSeed* seed) {
    alignas(16) HybridSeedGameCamera defaults{};
    if (seed == nullptr) {
        HybridSeedGameCamera_Init(&defaults);
    }
    const auto& own = seed != nullptr ? *static_cast<const HybridSeedGameCamera*>(seed) : defaults;
    SetPriority(2);
    m_CameraBlurBrisaEffect.Register("CameraBlur");
    for (GameCameraCameraFocus& focus : m_GameCameraCameraFocusList) {
        focus.m_HybridRef.UnRegister();
    }
    m_TargetPlayerHybridRef.UnRegister();
    m_LastCameraTypeTriggerHybridRef.UnRegister();
    // The first SimUpdate sees this flag and forces a cut, so the camera does not slide in from
    // the zero positions set below.
    m_Reset = true;
    m_TargetPlayerPosition = kZero;
    m_LastCamera = kZero;
    m_GameCameraCut = 0;
    m_NumFocus = 0;
    m_TargetLerpStartPosition = kZero;
    CameraShotBase::Init(own.mCameraName.Get(), true);
    m_IsOn = true;
    m_DefaultTimeToReset = own.mTimeToReset;
    m_DefaultFOV = own.mFOV;
    m_DefaultTargetOffset = SeedVector(own.mTargetOffset);
    m_DefaultDraggedTilt = own.mDraggedTilt;
    m_DefaultDraggedDistance = own.mDraggedDistance;
    m_DefaultDraggedMinDistance = own.mDraggedMinDistance;
    m_DefaultDraggedUpYLimit = own.mDraggedUpYLimit;
    m_DefaultDraggedDownYLimit = own.mDraggedDownYLimit;
    m_AddNewDefaultBehaviourAtStartOfNextUpdate = true;
    ResetBehaviours();

    // Gives the director a view before the first SimUpdate: at the entity, looking along +x. The
    // camera makes itself the current shot directly instead of being activated by name.
    CameraShotState start;
    start.m_Position = mPosition.GetAxisW();
    start.m_TargetPosition = start.m_Position + cVector(1.0f, 0.0f, 0.0f, 0.0f);
    if (CameraManager* cameras = CameraManager::GetInstance(); cameras != nullptr && cameras->m_pDirector != nullptr) {
        cameras->m_pDirector->SetExternalOutputState(start);
        cameras->m_pDirector->m_pCurrentShot = this;
    }
    if (GameCameraManager* registry = GameCameraManager::GetInstance()) {
        registry->RegisterGameCamera(this);
    }
    PlatformTrace("cHybridGameCamera: \"%s\" is the game camera and the current shot\n", GetName());
    m_State.m_NearClipDistance = own.mNearClipDistance;
    m_State.m_FarClipDistance = own.mFarClipDistance;
    m_State.m_FocusDistance = own.mFocusDistance;
    m_State.m_FocusRange = own.mFocusRange;
}

void cHybridGameCamera::DeInit() {
    // If another camera has been registered in the meantime, it keeps its place.
    if (GameCameraManager* registry = GameCameraManager::GetInstance(); registry != nullptr && registry->GetGameCamera() == this) {
        registry->UnregisterGameCamera(this);
    }
    PlatformTrace("cHybridGameCamera: \"%s\" leaves the registry and the shot table\n", GetName());
    CameraShotBase::DeInit();
}

// The flag is set before the value is looked at, so a null value or an unknown field also restarts
// the default behaviour at the next SimUpdate. The camera's name, field 0, cannot be changed here.
void cHybridGameCamera::Tweak(u32 field, const void* value) {
    m_AddNewDefaultBehaviourAtStartOfNextUpdate = true;
    if (value == nullptr) {
        return;
    }
    switch (field) {
        case 1: m_DefaultTimeToReset = HybridTweakValue<f32>(value); break;
        case 2: m_DefaultFOV = HybridTweakValue<f32>(value); break;
        case 3: m_DefaultTargetOffset = HybridTweakValue<cVector>(value); break;
        case 4: m_DefaultDraggedTilt = HybridTweakValue<f32>(value); break;
        case 5: m_DefaultDraggedDistance = HybridTweakValue<f32>(value); break;
        case 6: m_DefaultDraggedMinDistance = HybridTweakValue<f32>(value); break;
        case 7: m_DefaultDraggedUpYLimit = HybridTweakValue<f32>(value); break;
        case 8: m_DefaultDraggedDownYLimit = HybridTweakValue<f32>(value); break;
        case 9: m_State.m_NearClipDistance = HybridTweakValue<f32>(value); break;
        case 10: m_State.m_FarClipDistance = HybridTweakValue<f32>(value); break;
        case 11: m_State.m_FocusDistance = HybridTweakValue<f32>(value); break;
        case 12: m_State.m_FocusRange = HybridTweakValue<f32>(value); break;
        default: break;
    }
}

void cHybridGameCamera::ResetBehaviours() {
    for (GameCameraBehaviour& behaviour : m_Behaviours) {
        behaviour.m_Behaviour = GameCameraBehaviour::INVALID;
    }
    // -1 stands for no behaviour; the next StartNewBehaviour then takes slot 0.
    m_CurrentBehaviour = -1;
}

// The slots form a ring: the newest moves on by one, and the slot after it is the oldest. In a
// ring of 4, going from 3 to 0 makes 1 the oldest; if it is still blending it is marked finished,
// as its slot is the next to be reused.
GameCameraBehaviour& cHybridGameCamera::StartNewBehaviour(u32 now, f32 timeToReset) {
    m_CurrentBehaviour = (m_CurrentBehaviour + 1) % kBehaviours;
    GameCameraBehaviour& oldest = m_Behaviours[(m_CurrentBehaviour + 1) % kBehaviours];
    if (oldest.IsValid() && !oldest.m_Finished) {
        oldest.m_Finished = true;
    }
    GameCameraBehaviour& fresh = m_Behaviours[m_CurrentBehaviour];
    fresh.Reset(now, timeToReset);
    return fresh;
}

void cHybridGameCamera::AddNewDefaultBehaviour(u32 now) {
    if (IsValidDraggedTransition()) {
        sGameCameraTriggerAttributes defaults;
        CopyGameCameraComment(defaults.m_Comment, "Default");
        defaults.m_DraggedTilt = m_DefaultDraggedTilt;
        defaults.m_DraggedDistance = m_DefaultDraggedDistance;
        defaults.m_DraggedMinDistance = m_DefaultDraggedMinDistance;
        defaults.m_DraggedUpYLimit = m_DefaultDraggedUpYLimit;
        defaults.m_DraggedDownYLimit = m_DefaultDraggedDownYLimit;
        m_Behaviours[m_CurrentBehaviour].DraggedToDragged(now, m_DefaultTimeToReset, defaults, m_DefaultFOV, m_DefaultTargetOffset);
        return;
    }
    StartNewBehaviour(now, m_DefaultTimeToReset)
        .InitialiseDefault(now, "Default", m_DefaultFOV, m_DefaultTargetOffset, m_DefaultDraggedTilt, m_DefaultDraggedDistance,
                           m_DefaultDraggedMinDistance, m_DefaultDraggedUpYLimit, m_DefaultDraggedDownYLimit);
}

// Going from dragged to dragged can change the running behaviour in place. A cut needs a fresh
// slot instead, because ProcessTriggers has emptied the ring by then.
void cHybridGameCamera::AddNewBehaviour(u32 now, f32 timeToReset, const sGameCameraTriggerAttributes& attributes, bool cut) {
    if (!cut && attributes.m_CameraType == 1 && IsValidDraggedTransition()) {
        m_Behaviours[m_CurrentBehaviour].DraggedToDragged(now, timeToReset, attributes, m_DefaultFOV, m_DefaultTargetOffset);
        return;
    }
    StartNewBehaviour(now, timeToReset).InitialiseFromAttributes(now, attributes, *this);
}

// A finished behaviour covers the older ones completely, so they are dropped, back to the oldest
// slot. In a ring of 4 with the newest at 1, finishing 0 drops 3 and 2.
void cHybridGameCamera::FinishBehaviour(s32 index) {
    m_Behaviours[index].m_Finished = true;
    if (m_CurrentBehaviour < 0) {
        return;
    }
    const s32 oldest = (m_CurrentBehaviour + 1) % kBehaviours;
    for (s32 at = index; at != oldest;) {
        at = (at + kBehaviours - 1) % kBehaviours;
        m_Behaviours[at].m_Behaviour = GameCameraBehaviour::INVALID;
    }
}

// Among the triggers that are on and hold the player, picks the one with the highest priority, and
// starts a behaviour when that choice differs from the last one or a cut is asked for. With no
// trigger chosen the default behaviour takes over. Returns whether the change was a cut.
bool cHybridGameCamera::ProcessTriggers(u32 now, bool cutRequested) {
    f32 timeToReset = m_DefaultTimeToReset;
    cHybridGameCameraTrigger* chosen = nullptr;
    s32 bestTimePriority = -999;
    s32 bestPriority = -999;
    bool cutVolume = false;
    Hybrid* player = GetTargetPlayer();
    const GameCameraManager* registry = GameCameraManager::GetInstance();
    for (cHybridGameCameraTrigger* trigger = registry != nullptr ? registry->m_GameCameraTriggerList : nullptr; trigger != nullptr;
         trigger = trigger->m_pNext) {
        if (trigger->IsOff() || (trigger->IsDeferred() && trigger->IsStartingOff())) {
            continue;
        }
        // A tweaked trigger counts even when the player is outside its region. Forgetting the last
        // trigger makes a chosen one count as new, so its settings are taken up again, by a cut.
        if (trigger->m_IsTweaked > 0) {
            m_LastCameraTypeTriggerHybridRef.UnRegister();
            cutVolume = true;
        }
        if (player == nullptr || !trigger->mTriggerRegion.Contains(player->mPosition.GetAxisW())) {
            continue;
        }
        const sGameCameraTriggerAttributes& a = trigger->m_GameCameraTriggerAttributes;
        // The blend time comes from the strongest trigger that sets one, which need not be the
        // trigger chosen for the camera.
        if (a.Flag(eGCT_OVERRIDE_TIME_TO_RESET) && a.m_Priority > bestTimePriority) {
            bestTimePriority = a.m_Priority;
            timeToReset = a.m_TimeToReset;
        }
        // Type 0 chooses no camera; it turns a change of camera into a cut. Among equal priorities
        // the first in the list wins unless the last chosen one is among them, which keeps the
        // camera from flipping between overlapping regions.
        if (a.m_CameraType == 0) {
            cutVolume = true;
        } else if (a.m_Priority > bestPriority ||
                   (a.m_Priority == bestPriority && m_LastCameraTypeTriggerHybridRef.GetpHybrid() == trigger)) {
            bestPriority = a.m_Priority;
            chosen = trigger;
        }
    }
    bool cut = false;
    if (chosen != m_LastCameraTypeTriggerHybridRef.GetpHybrid() || cutRequested) {
        // For a cut the ring is emptied, so there is nothing to blend from and the new behaviour
        // counts in full at once.
        if (timeToReset < kShortest || cutVolume || cutRequested) {
            cut = true;
            ResetBehaviours();
            timeToReset = 0.0f;
        }
        if (chosen == nullptr) {
            AddNewDefaultBehaviour(now);
        } else {
            AddNewBehaviour(now, timeToReset, chosen->m_GameCameraTriggerAttributes, cut);
        }
    }
    m_LastCameraTypeTriggerHybridRef.Register(chosen);
    return cut;
}

// The copied position lets a focus keep its last place once its entity is gone. A null entity or a
// full list is refused with false.
bool cHybridGameCamera::RegisterGameCameraCameraFocus(Hybrid* entity, bool player) {
    if (entity == nullptr || m_NumFocus >= kFocusEntries) {
        return false;
    }
    GameCameraCameraFocus& focus = m_GameCameraCameraFocusList[m_NumFocus++];
    focus.m_HybridRef.Register(entity);
    focus.m_Position = entity->mPosition.GetAxisW();
    focus.m_Player = player;
    focus.m_Current = true;
    return true;
}

// The first focus sets the target; the others just have their positions refreshed. With no focus
// registered the target is the origin.
void cHybridGameCamera::UpdateCameraFocusPositions(u32 now) {
    cVector target = kZero;
    bool found = false;
    for (s32 i = 0; i < m_NumFocus; ++i) {
        GameCameraCameraFocus& focus = m_GameCameraCameraFocusList[i];
        if (const Hybrid* entity = focus.m_HybridRef.GetpHybrid()) {
            focus.m_Position = entity->mPosition.GetAxisW();
        }
        if (!found) {
            target = focus.m_Position;
            found = true;
        }
    }
    if (m_GameCameraCut > 0) {
        m_TargetPlayerPosition = target;
        m_TargetLerpStartPosition = target;
        m_TargetLerpStartTime = 0;
    } else if (m_TargetLerpStartTime == 0 || Elapsed(now, m_TargetLerpStartTime) > kGlideSeconds) {
        // Sideways the target is followed exactly, in height by half the gap per step, which
        // softens sudden rises: from 2 towards 4 it goes to 3, then 3.5.
        m_TargetPlayerPosition = cVector(target.x, m_TargetPlayerPosition.y + (target.y - m_TargetPlayerPosition.y) * 0.5f, target.z);
    } else {
        // The factor 0.5 maps the two seconds of kGlideSeconds to 0 to 1, so the two have to
        // change together.
        m_TargetPlayerPosition = LerpVector(m_TargetLerpStartPosition, target,
                                            GameCameraBlendCurve(Elapsed(now, m_TargetLerpStartTime) * 0.5f));
    }
}

void cHybridGameCamera::SetCameraBlur(bool on) {
    Hybrid* effect = m_CameraBlurBrisaEffect.GetpHybrid();
    auto* plugin = effect != nullptr ? static_cast<PluginBrisa*>(gHybridManager.GetpPlugin(effect, ePLUGIN_BRISA)) : nullptr;
    if (plugin == nullptr || plugin->IsOn() == on) {
        return;
    }
    if (on) {
        plugin->TurnOn();
    } else {
        plugin->TurnOff();
    }
}

void cHybridGameCamera::SimUpdate(const cTime& time) {
    const u32 now = Milliseconds(time);
    if (m_AddNewDefaultBehaviourAtStartOfNextUpdate) {
        ResetBehaviours();
        AddNewDefaultBehaviour(now);
        m_AddNewDefaultBehaviourAtStartOfNextUpdate = false;
    }
    // Five of the defaults are held at the kReset values. Where the seed or Tweak has set another,
    // it is put back here and the default behaviour is asked for again with the constants; once
    // they match, the block is skipped.
    if (m_DefaultFOV != kResetFOV || m_DefaultTargetOffset.y != kResetTargetOffsetY || m_DefaultDraggedTilt != kResetDraggedTilt ||
        m_DefaultDraggedDistance != kResetDraggedDistance || m_DefaultDraggedMinDistance != kResetDraggedMinDistance) {
        m_DefaultFOV = kResetFOV;
        m_DefaultTargetOffset.y = kResetTargetOffsetY;
        m_DefaultDraggedTilt = kResetDraggedTilt;
        m_DefaultDraggedDistance = kResetDraggedDistance;
        m_DefaultDraggedMinDistance = kResetDraggedMinDistance;
        AddNewDefaultBehaviour(now);
    }
    CameraManager* cameras = CameraManager::GetInstance();
    const bool isCurrent = cameras != nullptr && cameras->m_pDirector != nullptr && cameras->m_pDirector->GetCurrentShot() == this;
    m_TargetPlayerHybridRef.UnRegister();
    if (msTargetPlayerSource != nullptr) {
        m_TargetPlayerHybridRef.Register(msTargetPlayerSource());
    }
    // Stands before the focus update and the triggers, so that the forced cut and the emptied
    // focus list count in this same step. Focuses registered earlier are dropped.
    if (m_Reset) {
        m_LastCameraTypeTriggerHybridRef.UnRegister();
        ForceInstantCut();
        m_NumFocus = 0;
        m_TargetLerpStartTime = 0;
        m_TargetLerpStartPosition = kZero;
        m_Reset = false;
    }
    UpdateCameraFocusPositions(now);

    bool cut = ProcessTriggers(now, m_GameCameraCut > 0);
    // While another shot is showing, each step counts as a cut, so the camera keeps to its target
    // without smoothing and is in place when it becomes current again.
    cut = cut || !isCurrent;
    if (cut) {
        m_SkipRenderInterpolation = true;
        AGENT_INTERFACE_CAMERA_HAS_CHANGED = true;
    }
    Hybrid* player = GetTargetPlayer();
    // Older behaviours are run as well, because the blend needs their positions for this step, not
    // those from when they were replaced.
    for (GameCameraBehaviour& behaviour : m_Behaviours) {
        if (behaviour.IsValid()) {
            behaviour.ProcessBehaviour(now, m_TargetPlayerPosition, cut, player, isCurrent, *this);
        }
    }

    // The blend, from the second oldest slot to the newest; the first valid one drops those before it.
    cVector position(0.0f, 0.0f, 1.0f, 0.0f);
    cVector lookAt = kZero;
    f32 fov = m_DefaultFOV;
    bool first = true;
    if (m_CurrentBehaviour >= 0) {
        for (s32 step = 2; step <= kBehaviours; ++step) {
            const s32 index = (m_CurrentBehaviour + step) % kBehaviours;
            GameCameraBehaviour& behaviour = m_Behaviours[index];
            if (!behaviour.IsValid()) {
                continue;
            }
            if (first) {
                // Finishing the first valid behaviour gives it full weight, so the starting values
                // above do not show through in the blend.
                FinishBehaviour(index);
                first = false;
            }
            f32 t = 1.0f;
            if (!behaviour.m_Finished) {
                const f32 elapsed = Elapsed(now, behaviour.m_TimeRequested);
                if (elapsed < behaviour.m_TimeToReset) {
                    t = GameCameraBlendCurve(elapsed / behaviour.m_TimeToReset);
                } else {
                    FinishBehaviour(index);
                }
            }
            position = LerpVector(position, behaviour.m_CameraPosition, t);
            lookAt = LerpVector(lookAt, behaviour.m_TargetPosition, t);
            fov += (behaviour.m_FOV.Get() - fov) * t;
        }
    }

    SetCameraBlur(isCurrent && m_CurrentBehaviour >= 0 && m_Behaviours[m_CurrentBehaviour].m_UseCameraBlur);
    // Covers half the way from the last position: from x 0 towards 8 it goes to 4, then 6. After a
    // cut this would pull the camera back towards the old place, so it is left out there and in
    // first person.
    if (!cut && !IsFirstPersonCam()) {
        position = LerpVector(m_LastCamera, position, 0.5f);
    }
    m_LastCamera = position;
    m_State.m_Position = position;
    m_State.m_TargetPosition = lookAt;
    m_State.m_Fov = fov;
    if (player != nullptr) {
        m_State.m_StreamingPosition = player->mPosition.GetAxisW();
    }
    if (m_GameCameraCut > 0) {
        --m_GameCameraCut;
    }
}

namespace {

constinit auto gHybridGameCameraOffsetEntries = HybridPluginTable<0>({});

// The field numbers match the cases in Tweak, apart from CameraName at 0, which has none.
// TargetOffset takes 16 bytes for its four floats; the other fields take 4.
constexpr HybridAttributeEntry gHybridGameCameraMetaTags[] = {
    {4, 1, offsetof(HybridSeedGameCamera, mCameraName), 0, "CameraName"},
    {4, 0, offsetof(HybridSeedGameCamera, mTimeToReset), 1, "TimeToReset"},
    {4, 0, offsetof(HybridSeedGameCamera, mFOV), 2, "FOV"},
    {16, 0, offsetof(HybridSeedGameCamera, mTargetOffset), 3, "TargetOffset"},
    {4, 0, offsetof(HybridSeedGameCamera, mDraggedTilt), 4, "DraggedTilt"},
    {4, 0, offsetof(HybridSeedGameCamera, mDraggedDistance), 5, "DraggedDistance"},
    {4, 0, offsetof(HybridSeedGameCamera, mDraggedMinDistance), 6, "DraggedMinDistance"},
    {4, 0, offsetof(HybridSeedGameCamera, mDraggedUpYLimit), 7, "DraggedUpYLimit"},
    {4, 0, offsetof(HybridSeedGameCamera, mDraggedDownYLimit), 8, "DraggedDownYLimit"},
    {4, 0, offsetof(HybridSeedGameCamera, mNearClipDistance), 9, "NearClipDistance"},
    {4, 0, offsetof(HybridSeedGameCamera, mFarClipDistance), 10, "FarClipDistance"},
    {4, 0, offsetof(HybridSeedGameCamera, mFocusDistance), 11, "FocusDistance"},
    {4, 0, offsetof(HybridSeedGameCamera, mFocusRange), 12, "FocusRange"},
    {},
};
constexpr HybridAttributeTable gHybridGameCameraAttributeTable(gHybridGameCameraMetaTags);

}  // namespace

constinit HybridInfo gHybridGameCameraInfo("HybridGameCamera", HybridConstruct<cHybridGameCamera>,
                                           gHybridGameCameraOffsetEntries.data(), &cHybridGameCamera::mBaseID,
                                           sizeof(cHybridGameCamera), sizeof(HybridSeedGameCamera),
                                           &gHybridGameCameraAttributeTable, HybridSeedGameCamera_Init);
