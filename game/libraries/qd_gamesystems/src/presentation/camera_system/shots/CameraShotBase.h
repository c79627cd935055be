#pragma once
// The camera state every shot fills, and the base of every camera shot: a name by which the director
// switches to it, its switch-on record and its state. An entity type that is a shot puts this part after
// its entity part. Main thread only.
#include "Maths/cMatrix.h"
#include "Maths/cTime.h"
#include "NGC/RenderRegion.h"
#include "platform/types.h"

// Lens and roll angles are kept in degrees.
inline constexpr float kCameraDegreesToRadians = 0.017453292f;

class CameraShotState {
public:
    static constexpr float ms_DefaultNearClipDistance = 0.1f;
    static constexpr float ms_DefaultFarClipDistance = 5000.0f;

    // Faces the target from the position (row 2 towards the target, y up). With `measure` the
    // distance is returned; with `nudge` as well a target on the position moves one unit along +z.
    float SetOrientFromTarget(cMatrix& out, bool measure, bool nudge);
    // The camera's world matrix: m_ViewMatrix when m_UseViewMatrix is set, else the look-at with the
    // position in row 3, turned by the roll about the viewing axis.
    void BuildViewMatrix(cMatrix& out);

    cVector m_Position = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_TargetPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cMatrix m_ViewMatrix = cMatrix(cVector(1, 0, 0, 0), cVector(0, 1, 0, 0), cVector(0, 0, 1, 0), cVector(0, 0, 0, 1));
    cVector m_StreamingPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    float m_Fov = 90.0f;
    float m_FocusDistance = 0.0f;
    float m_FocusRange = 0.0f;
    float m_Roll = 0.0f;
    float m_NearClipDistance = ms_DefaultNearClipDistance;
    float m_FarClipDistance = ms_DefaultFarClipDistance;
    bool m_UseStreamingPosition = false;
    bool m_UseViewMatrix = false;
    eProjectionType m_ProjectionType = PERSPECTIVE;
    u32 m_WorldIndex = 0;
};

class CameraShotBase {
public:
    static constexpr u32 kMaxName = 64;

    CameraShotBase() = default;
    // Leaves the camera manager's table (as DeInit) before the name goes.
    virtual ~CameraShotBase();
    CameraShotBase(const CameraShotBase&) = delete;
    CameraShotBase& operator=(const CameraShotBase&) = delete;

    // The shot became current.
    virtual void EnterShot() {}
    // The shot stopped being current, or was switched off.
    virtual void ExitShot() {}
    // Derived shots set m_SkipRenderInterpolation, so that the next renderer update cuts.
    virtual void ForceInstantCut() {}
    virtual bool IsFollowCam() const { return false; }
    // Characters between a first-person camera and its view are not hidden.
    virtual bool IsFirstPersonCam() const { return false; }

    // Names the shot (cut to kMaxName - 1 characters) and clears its switch-on record; with `registered`
    // the shot joins the camera manager's table (a refusal is not reported).
    void Init(const char* name, bool registered);
    // Leaves the camera manager's table when this shot is the one registered under its name.
    void DeInit();

    const char* GetName() const { return m_Name; }

    char m_Name[kMaxName] = {};
    s32 m_ID = -1;  // table position at registration; not renumbered by later removals
    bool m_IsOn = false;
    cTime m_OnTime = cTime(0);  // game clock of the active timeline at the last switch-on
    bool m_SkipRenderInterpolation = false;  // cut at the next renderer update; the camera manager clears it
    CameraShotState m_State;
};
