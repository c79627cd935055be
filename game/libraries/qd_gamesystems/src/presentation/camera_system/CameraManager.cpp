/*
 * Turns the shot chosen by the director into renderer camera records and keeps the table in which
 * shots register. A step in Process runs the director, then UpdateRendererCamera builds a world
 * matrix from the output state, passes it through the debug hook and writes it out. Two renderer
 * slots hold the shown and the previous record; m_BridgeRenderCam picks the shown one and
 * m_LastCameraUpdate carries the old record between steps. The constructor makes the slots and the
 * director, but shots can register only after Initialise has made the table.
 */
#include "presentation/camera_system/CameraManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cCamera.h"
#include "cRenderFrameWork.h"
#include "character_hiding_manager/CharacterHidingManager.h"
#include "framework/core/EventHandler/FrameworkMessages.h"
#include "framework/core/MemoryHandler/NewOperators.h"
#include "framework/toolkits/time/Clocks.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"
#include "Common/PlatformTrace.h"
#include "streaming/QDZoneManager.h"

namespace {

constexpr u16 kMessagePriority = 0x8000;
constexpr cMatrix kIdentity(cVector(1, 0, 0, 0), cVector(0, 1, 0, 0), cVector(0, 0, 1, 0), cVector(0, 0, 0, 1));

const cTime& ActiveGameClock() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline]; }

cVector Direction(const cVector& v) { return cVector(v.x, v.y, v.z, 0.0f); }

}  // namespace

// [SECTION] Lifetime

CameraManager::CameraManager() : m_ViewMatrix(kIdentity), m_InvViewMatrix(kIdentity) {
    m_pDirector = new ("Manager::CameraManager::Director") CameraDirector();
    m_BridgeCamArray[0] = CameraMan::CameraCreate();
    m_BridgeCamArray[1] = CameraMan::CameraCreate();
    SetDefaultRenderCamValues();
}

CameraManager::~CameraManager() {
    UnLinkMsg(KVS::iMsg_SetEnableDirectorsCamera);
    UnLinkMsg(KVS::iMsg_SetDisableDirectorsCamera);
    CameraMan::CameraDestroy(m_BridgeCamArray[1]);
    CameraMan::CameraDestroy(m_BridgeCamArray[0]);
    delete m_pDirector;
    m_pDirector = nullptr;
    // Only the pointer array is freed here; the manager does not own the shots in it.
    delete[] m_ppShots;
    m_ppShots = nullptr;
}

void CameraManager::Initialise() {
    LinkMsg(KVS::iMsg_SetEnableDirectorsCamera, nullptr, kMessagePriority);
    LinkMsg(KVS::iMsg_SetDisableDirectorsCamera, nullptr, kMessagePriority);
    m_NumAvailableShots = kMaxShots;
    m_NumActiveShots = 0;
    if (m_ppShots == nullptr) {
        m_ppShots = new ("Manager::CameraManager::Initialise::Shots") CameraShotBase*[kMaxShots]();
    }
    m_pDirector->Initialise(this);
    m_DebugCam.Initialise();
}

// m_bShotShown stays set, so the first shot shown after a clean differs from the null
// m_pLastRenderedShot and is a cut.
void CameraManager::Clean() {
    m_pDirector->Shutdown();
    m_pDirector->Initialise(this);
    m_NumAvailableShots = kMaxShots;
    m_NumActiveShots = 0;
    // The forgotten shots may be freed from now on.
    m_pLastRenderedShot = nullptr;
}

void CameraManager::HandleEvents(KVS::CMsg& msg) {
    if (KVS::iMsg_SetEnableDirectorsCamera == msg.Id) {
        m_KVSDirectorCameraEnabled = true;
    } else if (KVS::iMsg_SetDisableDirectorsCamera == msg.Id) {
        m_KVSDirectorCameraEnabled = false;
    }
}

// [SECTION] Steps

int CameraManager::SimUpdate(const cTime&) {
    // The camera follows the entity and dialogue updates of the same step.
    if (!CheckPrerequisite("HybridClassManagerInGameProxy") || !CheckPrerequisite("GameBabbleInterface")) {
        return MODULE_MOVE_TO_END;
    }
    Process(GameState::IsPaused());
    return MODULE_DONE;
}

int CameraManager::RenderUpdate(sRenderScene&, const cTime&) {
    const GameFlowStateController* flow = GameFlowStateController::GetInstance();
    if (flow != nullptr && flow->GetState() == GAMESTATE_GUI_CONTROL_GAME_PAUSED && m_DebugCam.m_ScreenshotMode) {
        Process(true);
    }
    return MODULE_DONE;
}

// The flag is not read, so a paused step does the same work. With an empty table the director is
// not stepped, but the renderer update still runs and can clear the tracked zone.
void CameraManager::Process(bool) {
    m_AspectRatio = cRenderFrameWork::GetMe()->GetRenderAspect();
    if (m_NumActiveShots > 0) {
        m_pDirector->CallMeHalvorn(Morwel::Clocks::Dispatcher::GetSimRate());
    }
    UpdateRendererCamera(false);
}

void CameraManager::UpdateRendererCamera(bool force) {
    CameraShotBase* shot = m_pDirector->GetCurrentShot();
    // This return leaves m_pLastRenderedShot alone, so a registered shot that goes away and comes
    // back with nothing shown between is not a cut.
    if (shot == nullptr && !force) {
        QDZoneManager::It().SetTrackedZone(nullptr);
        return;
    }
    bool cut = false;
    // A request on a shot that is not current waits until that shot is.
    if (shot != nullptr && shot->m_SkipRenderInterpolation) {
        shot->m_SkipRenderInterpolation = false;
        cut = true;
    }
    if (m_bShotShown && shot != m_pLastRenderedShot) {
        cut = true;
    }
    // One flag serves both reasons: a request and a change of shot in the same step must flip the
    // slot once, as two flips would bring back the old slot.
    if (cut) {
        // With slot 0 shown, a cut shows slot 1: it gets the new record, while slot 0 keeps the
        // last picture for frames before the cut's time stamp.
        m_BridgeRenderCam ^= 1;
        ++m_CutCount;
        PlatformTrace("CameraManager: cut from \"%s\" to \"%s\"\n", m_LastRenderedShotName,
                      shot != nullptr ? shot->GetName() : "");
    }

    // A copy, because BuildViewMatrix moves a target that lies on the camera position. The
    // director's output keeps its value, and the streaming point below is read before that move.
    CameraShotState state = m_pDirector->GetOutputState();
    float fov = state.m_Fov;
    float focusDistance = state.m_FocusDistance;
    float focusRange = state.m_FocusRange;
    // Streaming follows the point looked at, not the camera.
    const cVector streaming = state.m_UseStreamingPosition ? state.m_StreamingPosition : state.m_TargetPosition;

    cMatrix matrix;
    state.BuildViewMatrix(matrix);
    // Camera to world, with the camera position in row 3; the inverse maps world to camera. Both
    // are stored before the debug hook, so they describe the director's camera.
    m_ViewMatrix = matrix;
    m_InvViewMatrix = matrix.Invert4x3();

    cVector position = matrix.wa;
    gCharacterHidingManager.UpdateCharacterIntersectionsWithCameraHiding(position, shot != nullptr && shot->IsFirstPersonCam());
    m_LastNonDebugCamCameraPosition = position;
    m_DebugCam.Process(position, matrix, fov, focusDistance, focusRange);
    matrix.wa = cVector(position.x, position.y, position.z, 1.0f);

    if (m_EnableZoneTracking) {
        QDZoneManager::It().SetTrackedPosition(streaming);
    }

    sCameraUpdate record;
    BuildCameraUpdate(matrix, shot, fov, focusDistance, focusRange, record);
    const cTime time = ActiveGameClock();
    const u16 shown = m_BridgeCamArray[m_BridgeRenderCam];
    const u16 hidden = m_BridgeCamArray[m_BridgeRenderCam ^ 1];
    CameraMan::CameraUpdate(shown, &record, time, cut);
    // The hidden slot holds the last picture.
    CameraMan::CameraUpdate(hidden, &m_LastCameraUpdate, time, false);

    m_LastUpdateTime = time;
    // Saved only after both writes; earlier, the hidden slot would receive the new record instead
    // of the previous one.
    m_LastCameraUpdate = record;
    m_pLastRenderedShot = shot;
    if (shot != nullptr) {
        m_bShotShown = true;
        std::snprintf(m_LastRenderedShotName, sizeof m_LastRenderedShotName, "%s", shot->GetName());
    } else {
        m_LastRenderedShotName[0] = '\0';
    }
    // On a cut the viewport switches slots at the cut's time stamp: earlier render frames still
    // interpolate the old camera.
    if (!m_KVSDirectorCameraEnabled) {
        CameraMan::CameraSelect(shown, 0, time);
    }
}

// Lens values come from the arguments, which have passed the debug hook, while clip distances,
// projection and world are read from the shot itself, not from the director's output.
void CameraManager::BuildCameraUpdate(const cMatrix& matrix, CameraShotBase* shot, float fov, float focusDistance,
                                      float focusRange, sCameraUpdate& out) {
    out.Pos = Direction(matrix.wa);
    out.Up = Direction(matrix.ya);
    out.Dir = Direction(matrix.za);
    out.Right = Direction(matrix.xa);
    out.FovV = fov;
    out.FocusDistance = focusDistance;
    out.FocusRange = focusRange;
    out.CutFlag = false;  // the cut travels as the teleport argument
    if (shot != nullptr) {
        const CameraShotState& state = shot->m_State;
        // A near distance of 0.05 becomes 0.1, and with the default limit a far distance of 200000
        // becomes 100000.
        out.Near = std::max(state.m_NearClipDistance, CameraShotState::ms_DefaultNearClipDistance);
        out.Far = std::min(state.m_FarClipDistance, m_FarClipPlaneMax);
        out.ProjectionType = state.m_ProjectionType;
        out.Index = state.m_WorldIndex;
    } else {
        out.Near = CameraShotState::ms_DefaultNearClipDistance;
        out.Far = CameraShotState::ms_DefaultFarClipDistance;
        out.ProjectionType = PERSPECTIVE;
        out.Index = 0;
    }
}

void CameraManager::SetDefaultRenderCamValues() {
    sCameraUpdate record{};
    record.Pos = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    record.Up = cVector(0.0f, 1.0f, 0.0f, 0.0f);
    record.Dir = cVector(0.0f, 0.0f, -1.0f, 0.0f);
    record.Right = cVector(1.0f, 0.0f, 0.0f, 0.0f);
    record.FovV = 45.0f;
    record.Near = 1.0f;
    record.Far = 100.0f;
    record.FocusDistance = 20.0f;
    record.FocusRange = 20.0f;
    record.Index = 0;
    record.CutFlag = false;
    record.ProjectionType = PERSPECTIVE;
    // Gives the hidden slot something to hold at the first renderer update, when no earlier record
    // exists.
    m_LastCameraUpdate = record;
    m_EnableZoneTracking = true;
    // Twice into each slot: both time-stamped buffers of a slot hold it.
    const cTime time = ActiveGameClock();
    for (const u16 slot : m_BridgeCamArray) {
        CameraMan::CameraUpdate(slot, &record, time, false);
        CameraMan::CameraUpdate(slot, &record, time, false);
    }
    CameraMan::CameraSelect(m_BridgeCamArray[0], 0, time);
}

// [SECTION] Shot table

bool CameraManager::RegisterShot(CameraShotBase* shot) {
    if (shot == nullptr || m_ppShots == nullptr || m_NumActiveShots >= m_NumAvailableShots) {
        return false;
    }
    if (GetShotByName(shot->GetName()) != nullptr) {
        return false;
    }
    shot->m_ID = m_NumActiveShots;
    m_ppShots[m_NumActiveShots++] = shot;
    return true;
}

void CameraManager::UnRegisterShot(CameraShotBase* shot) {
    for (s32 i = 0; i < m_NumActiveShots; ++i) {
        if (m_ppShots[i] == shot) {
            // Closing the gap keeps registration order, on which the newest-first name search
            // depends.
            for (s32 j = i + 1; j < m_NumActiveShots; ++j) {
                m_ppShots[j - 1] = m_ppShots[j];
            }
            m_ppShots[--m_NumActiveShots] = nullptr;
            break;
        }
    }
    // Without ExitShot: the next director step picks a new shot.
    m_pDirector->ForgetShot(shot);
    if (m_pLastRenderedShot == shot) {
        m_pLastRenderedShot = nullptr;
    }
}

CameraShotBase* CameraManager::GetShotByName(const char* name) const {
    if (name == nullptr) {
        return nullptr;
    }
    for (s32 i = m_NumActiveShots - 1; i >= 0; --i) {
        if (std::strcmp(m_ppShots[i]->GetName(), name) == 0) {
            return m_ppShots[i];
        }
    }
    return nullptr;
}

// Takes the present place, not m_ID: after the first of three shots is removed, the second sits at
// place 0 but keeps id 1.
CameraShotBase* CameraManager::GetShotByID(s32 position) const {
    return position >= 0 && position < m_NumActiveShots ? m_ppShots[position] : nullptr;
}

// [SECTION] Projection

bool CameraManager::CalculateScreenCoordinates(const cVector& world, cVector& screen, bool debugCamera) {
    const cMatrix& camera = debugCamera && m_DebugCam.m_Active ? m_DebugCam.m_Matrix : m_ViewMatrix;
    // Brings the point into camera space, where z is the depth. The negated test below also
    // refuses a NaN depth.
    const cVector p = camera.Invert4x3().Apply(world);
    // A point in the camera plane would divide by zero: it is not in front, like a point behind.
    if (!(p.z > 0.0f)) {
        return false;
    }
    // The field of view spans the width. At 90 degrees t is 1, so a point 10 ahead and 5 to the
    // right gives x 0.5; at 16:9 a point 10 ahead and 5.625 up gives y 1, the upper edge.
    const float t = std::tan(m_pDirector->GetOutputState().m_Fov * 0.5f * kCameraDegreesToRadians);
    screen = cVector(p.x / (p.z * t), p.y * m_AspectRatio / (p.z * t), 0.0f, 0.0f);
    return true;
}
