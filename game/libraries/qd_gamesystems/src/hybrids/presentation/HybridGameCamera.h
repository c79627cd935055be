#pragma once
// The third-person game camera entity ("HybridGameCamera") and the two kinds that steer it: camera
// trigger volumes ("HybridGameCameraTrigger") and drag-reset markers ("HybridCameraDragReset").
//  - The camera is a camera shot. Up to five behaviours live in a ring; a new one starts when the
//    trigger that applies changes, and the picture blends from the older ones to it over its time to
//    reset. Times are milliseconds of game time (cTime ticks / 3, truncated).
//  - The target player is emptied at the start of every step; only a target-player source (none in
//    the program) can give one, so without it no trigger ever contains the player.
//  - Triggers and drag resets link into the game camera registry's lists from Init to DeInit.
// Main thread only.
#include "Common/Endian.h"
#include "Maths/cMatrix.h"
#include "Maths/cTime.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrid_system/Hybrid.h"
#include "platform/console_memory.h"
#include "platform/types.h"
#include "plugins/agent_manager/AgentManager.h"
#include "plugins/region/PluginRegion.h"
#include "presentation/camera_system/shots/CameraShotBase.h"

// A comment of a trigger or behaviour: at most 31 characters and the terminator.
inline constexpr u32 kGameCameraCommentSize = 32;
void CopyGameCameraComment(char (&out)[kGameCameraCommentSize], const char* text);

// [SECTION] Trigger attributes and the trigger kinds

enum eGameCameraTriggerFlags : u32 {
    eGCT_OVERRIDE_TIME_TO_RESET = 1u << 31,
    eGCT_OVERRIDE_FOV = 1u << 30,
    eGCT_DRAGGED_IGNORE_NAV = 1u << 29,
    eGCT_RAIL_LOCK_ON_Y = 1u << 28,
    eGCT_RAIL_Y_PLAYER_RELATIVE = 1u << 27,
    eGCT_USE_TARGET_RAIL_PLAYER = 1u << 26,
};

// A complete description of one camera behaviour. Camera types: 0 a cut volume, 1 dragged, 2 static,
// 3 rail, 4 orbit, 5 first person. Target override types: 0 the camera's default offset, 1 an offset,
// 2 a fixed position, 3 a target rail.
struct sGameCameraTriggerAttributes {
    static constexpr u32 kMaxCameraType = 5;
    static constexpr u32 kMaxTargetOverrideType = 3;

    bool Flag(u32 flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(u32 flag, bool on) { m_Flags = on ? (m_Flags | flag) : (m_Flags & ~flag); }

    char m_Comment[kGameCameraCommentSize] = {};
    cVector m_CameraLookOffset = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_TargetOverride = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_TargetRailStart = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_TargetRailEnd = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_TargetRailPlayerStart = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_TargetRailPlayerEnd = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_StaticPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_RailStart = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_RailEnd = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_RailPlayerStart = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_RailPlayerEnd = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    s32 m_Priority = 0;
    u32 m_CameraType = 0;
    f32 m_TimeToReset = 0.0f;  // seconds
    f32 m_FOV = 0.0f;          // degrees
    u32 m_TargetOverrideType = 0;
    f32 m_DraggedTilt = 0.0f;
    f32 m_DraggedDistance = 0.0f;
    f32 m_DraggedMinDistance = 0.0f;
    f32 m_DraggedUpYLimit = 0.0f;
    f32 m_DraggedDownYLimit = 0.0f;
    f32 m_RailMaxDistance = 0.0f;
    f32 m_OrbitDistance = 0.0f;
    f32 m_OrbitRotation = 0.0f;  // degrees
    f32 m_OrbitTilt = 0.0f;      // degrees
    u32 m_Flags = 0;             // eGameCameraTriggerFlags, from the top bit
};

// The trigger's seed fields in attribute (and tweak) order.
struct HybridSeedGameCameraTrigger : HybridSeed {
    Ptr32<const char> mComment;
    Zeph::Endian::BigS32 mPriority;
    Zeph::Endian::BigU32 mCameraType;
    Zeph::Endian::BigU32 mOverrideTimeToReset;
    Zeph::Endian::BigF32 mTimeToReset;
    Zeph::Endian::BigU32 mOverrideFOV;
    Zeph::Endian::BigF32 mFOV;
    Zeph::Endian::BigF32 mCameraLookOffset[4];
    Zeph::Endian::BigU32 mTargetOverrideType;
    Zeph::Endian::BigF32 mTargetOverride[4];
    Zeph::Endian::BigF32 mTargetRailStart[4];
    Zeph::Endian::BigF32 mTargetRailEnd[4];
    Zeph::Endian::BigU32 mUseTargetRailPlayer;
    Zeph::Endian::BigF32 mTargetRailPlayerStart[4];
    Zeph::Endian::BigF32 mTargetRailPlayerEnd[4];
    Zeph::Endian::BigF32 mDraggedTilt;
    Zeph::Endian::BigF32 mDraggedDistance;
    Zeph::Endian::BigF32 mDraggedMinDistance;
    Zeph::Endian::BigF32 mDraggedUpYLimit;
    Zeph::Endian::BigF32 mDraggedDownYLimit;
    Zeph::Endian::BigU32 mDraggedIgnoreNav;
    Zeph::Endian::BigF32 mStaticPosition[4];
    Zeph::Endian::BigF32 mRailStart[4];
    Zeph::Endian::BigF32 mRailEnd[4];
    Zeph::Endian::BigF32 mRailPlayerStart[4];
    Zeph::Endian::BigF32 mRailPlayerEnd[4];
    Zeph::Endian::BigF32 mRailMaxDistance;
    Zeph::Endian::BigU32 mRailLockOnY;
    Zeph::Endian::BigU32 mRailYPlayerRelative;
    Zeph::Endian::BigF32 mOrbitDistance;
    Zeph::Endian::BigF32 mOrbitRotation;
    Zeph::Endian::BigF32 mOrbitTilt;
};
void HybridSeedGameCameraTrigger_Init(HybridSeed* seed);

class cHybridGameCameraTrigger : public Hybrid {
public:
    static constexpr u32 kTweakFields = 32;

    // Fills the attributes from the seed (a camera or target-override type out of range becomes 0,
    // with one line), joins the registry's list.
    void Init(HybridSeed* seed) override;
    void DeInit() override;
    // Fields 0 to 31 as the seed's; any field makes the trigger a cut volume for two steps.
    void Tweak(u32 field, const void* value) override;
    void SimUpdate(const cTime& time) override;
    // 0 means no limit: the largest float is stored.
    void SetRailMaxDistance(f32 distance);

    cHybridGameCameraTrigger* m_pNext = nullptr;  // links of the registry's list
    cHybridGameCameraTrigger* m_pPrev = nullptr;
    PluginRegion mTriggerRegion;
    sGameCameraTriggerAttributes m_GameCameraTriggerAttributes;
    s32 m_IsTweaked = 0;  // steps it still acts as a cut volume after an edit

    static inline u32 mBaseID = 0;
};

// A place a dragged camera may start from; its entity position is all it holds.
class cHybridCameraDragReset : public Hybrid {
public:
    void Init(HybridSeed* seed) override;
    void DeInit() override;

    cHybridCameraDragReset* m_pNext = nullptr;  // links of the registry's list
    cHybridCameraDragReset* m_pPrev = nullptr;

    static inline u32 mBaseID = 0;
};

// [SECTION] The game camera

// A value that glides from its previous request to its current one along the camera's blend curve.
// Times are milliseconds of game time, blend times seconds.
template <typename T>
class cGameCameraLerpingVariable {
public:
    struct sRequest {
        T m_Value{};
        u32 m_TimeRequested = 0;
        f32 m_TimeToReset = 0.0f;
        bool m_Finished = true;
    };

    virtual ~cGameCameraLerpingVariable() = default;
    virtual T LerpingVariableLerp(const T& a, const T& b, f32 t) const;

    // Both requests hold the value, finished; the current value is it.
    void Settle(const T& value, u32 now);
    // A new target: an unfinished previous request is frozen at its blended value first.
    void Request(const T& value, u32 now, f32 timeToReset);
    void Update(u32 now);
    const T& Get() const { return m_Current; }

    sRequest m_Requests[2];
    s32 m_CurrentRequest = 0;
    T m_Current{};

private:
    // The blended value of request `index` from the other one at `now`.
    T BlendedValue(s32 index, u32 now) const;
};

// Every blend of the game camera: an ease in and out from 0 at x = 0 to 1 at x = 1.
f32 GameCameraBlendCurve(f32 x);

struct GameCameraCameraFocus {
    HybridRef m_HybridRef;
    cVector m_Position = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    bool m_Player = false;
    bool m_Current = false;
    cVector m_LookAtOffset = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_CentreOffset = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_Size = cVector(0.0f, 0.0f, 0.0f, 0.0f);
};

class cHybridGameCamera;

class GameCameraBehaviour {
public:
    enum BehaviourType : u32 { INVALID = 0, STATIC = 1, ORBIT = 2, RAIL = 3, DRAGGED = 4, FIRST_PERSON = 5 };
    enum TargetOverrideType : u32 { TARGET_OFFSET = 0, TARGET_POSITION = 1, TARGET_RAIL = 2 };

    // A fresh start at `now` with that blend time (seconds): not finished, positions and pad values zero.
    void Reset(u32 now, f32 timeToReset);
    void InitialiseDefault(u32 now, const char* comment, f32 fov, const cVector& targetOffset, f32 tilt, f32 distance,
                           f32 minDistance, f32 upYLimit, f32 downYLimit);
    void InitialiseFromAttributes(u32 now, const sGameCameraTriggerAttributes& attributes, const cHybridGameCamera& camera);
    // Retargets a dragged behaviour in place: its slot, type and positions stay.
    void DraggedToDragged(u32 now, f32 timeToReset, const sGameCameraTriggerAttributes& attributes, f32 defaultFov,
                          const cVector& defaultTargetOffset);
    void ProcessBehaviour(u32 now, const cVector& targetPoint, bool cut, Hybrid* targetPlayer, bool isCurrent,
                          cHybridGameCamera& camera);
    bool IsValid() const { return m_Behaviour != INVALID; }

    char m_Comment[kGameCameraCommentSize] = {};
    BehaviourType m_Behaviour = INVALID;
    cGameCameraLerpingVariable<f32> m_FOV;
    TargetOverrideType m_TargetOverrideType = TARGET_OFFSET;
    cGameCameraLerpingVariable<cVector> m_TargetOverride;
    cGameCameraLerpingVariable<cVector> m_CameraLookOffset;
    cVector m_TargetRailStart = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_TargetRailEnd = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_TargetRailPlayerStart = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_TargetRailPlayerEnd = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_StaticPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    f32 m_OrbitDistance = 0.0f;
    f32 m_OrbitRotation = 0.0f;  // degrees
    f32 m_OrbitTilt = 0.0f;      // degrees
    cVector m_RailStart = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_RailEnd = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_RailPlayerStart = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_RailPlayerEnd = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_RailPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    f32 m_RailMaxDistance = 0.0f;
    cGameCameraLerpingVariable<f32> m_DraggedTilt;
    cGameCameraLerpingVariable<f32> m_DraggedDistance;
    cGameCameraLerpingVariable<f32> m_DraggedMinDistance;
    cGameCameraLerpingVariable<f32> m_DraggedUpYLimit;
    cGameCameraLerpingVariable<f32> m_DraggedDownYLimit;
    cVector m_DraggedPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_DraggedLastTarget = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_DraggedReorientBehindEndVector = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_DraggedReorientBehindStartPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    f32 m_DraggedLerpedTilt = 0.0f;
    f32 m_DraggedLerpedMinDistance = 0.0f;
    f32 m_DraggedNavCheckRight = 0.0f;
    f32 m_FirstPersonRotate = 0.0f;
    f32 m_FirstPersonTilt = 0.0f;
    cVector m_CameraPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);  // the behaviour's result
    cVector m_TargetPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    u32 m_TimeRequested = 0;    // ms
    f32 m_TimeToReset = 0.0f;   // s, of its blend in
    f32 m_PadRotate = 0.0f;
    f32 m_PadTilt = 0.0f;
    f32 m_WiiPointerX = 0.0f;
    f32 m_WiiPointerY = 0.0f;
    bool m_UseTargetRailPlayer = false;
    bool m_RailLockOnY = false;
    bool m_RailYPlayerRelative = false;
    bool m_DraggedIgnoreNav = false;
    bool m_DraggedReorientBehind = false;
    bool m_Finished = false;
    bool m_UseCameraBlur = false;

private:
    void SettleAll(u32 now, f32 fov, const cVector& targetOverride, const cVector& lookOffset, f32 tilt, f32 distance,
                   f32 minDistance, f32 upYLimit, f32 downYLimit);
    void ProcessDragged(u32 now, bool cut, Hybrid* targetPlayer, bool isCurrent, const cVector& lookAt);
};

// The game camera's seed fields in attribute (and tweak) order.
struct HybridSeedGameCamera : HybridSeed {
    Ptr32<const char> mCameraName;
    Zeph::Endian::BigF32 mTimeToReset;
    Zeph::Endian::BigF32 mFOV;
    Zeph::Endian::BigF32 mTargetOffset[4];
    Zeph::Endian::BigF32 mDraggedTilt;
    Zeph::Endian::BigF32 mDraggedDistance;
    Zeph::Endian::BigF32 mDraggedMinDistance;
    Zeph::Endian::BigF32 mDraggedUpYLimit;
    Zeph::Endian::BigF32 mDraggedDownYLimit;
    Zeph::Endian::BigF32 mNearClipDistance;
    Zeph::Endian::BigF32 mFarClipDistance;
    Zeph::Endian::BigF32 mFocusDistance;
    Zeph::Endian::BigF32 mFocusRange;
};
void HybridSeedGameCamera_Init(HybridSeed* seed);

// The plain camera entity: an entity without plugins that tells its lens.
class cHybridCamera : public Hybrid {
public:
    virtual f32 GetFov() const = 0;
    virtual f32 GetFocusDistance() const = 0;
    virtual f32 GetFocusRange() const = 0;
};

class cHybridGameCamera : public cHybridCamera, public CameraShotBase {
public:
    static constexpr s32 kBehaviours = 5;
    static constexpr s32 kFocusEntries = 3;
    // The values the first step puts back whatever the seed or a tweak said.
    static constexpr f32 kResetFOV = 90.0f;
    static constexpr f32 kResetTargetOffsetY = 0.1f;
    static constexpr f32 kResetDraggedTilt = 7.0f;
    static constexpr f32 kResetDraggedDistance = 2.7f;
    static constexpr f32 kResetDraggedMinDistance = 1.5f;

    // Where the target player comes from: nothing in the program gives one. A source answers the
    // player entity (or null) at every step.
    using TargetPlayerSource = Hybrid* (*)();
    static inline TargetPlayerSource msTargetPlayerSource = nullptr;
    // The world casts of the dragged behaviour, replaceable by tests.
    using CastSphereFn = bool (*)(f32 radius, const cVector& start, const cVector& end, u32 filter, u32 ignoreMask,
                                  f32& fraction, cVector* position, cVector* normal, Hybrid** entity);
    using CastRayFn = bool (*)(const cVector& start, const cVector& end, const bool& option, u32 filter, f32& fraction,
                               cVector& normal, u32* tag, Hybrid** entity);
    using CastRayOnWorldFn = bool (*)(const cVector& start, const cVector& end, f32& fraction, cVector& normal);
    static CastSphereFn msCastSphere;
    static CastRayFn msCastRay;
    static CastRayOnWorldFn msCastRayOnWorldOnly;

    // The shot named by "CameraName" (registered, on, made current without EnterShot), the director's
    // output at the entity's position, the registry's game camera.
    void Init(HybridSeed* seed) override;
    void DeInit() override;
    // Fields 1 to 12 set the defaults and lens values; every tweak asks for a default restart.
    void Tweak(u32 field, const void* value) override;
    void SimUpdate(const cTime& time) override;
    f32 GetFov() const override { return m_State.m_Fov; }
    f32 GetFocusDistance() const override { return m_State.m_FocusDistance; }
    f32 GetFocusRange() const override { return m_State.m_FocusRange; }

    // The next two steps are cuts.
    void ForceInstantCut() override { m_GameCameraCut = 2; }
    bool IsFollowCam() const override { return NewestIs(GameCameraBehaviour::DRAGGED); }
    bool IsFirstPersonCam() const override { return NewestIs(GameCameraBehaviour::FIRST_PERSON); }

    // The ring.
    void ResetBehaviours();
    void AddNewDefaultBehaviour(u32 now);
    void AddNewBehaviour(u32 now, f32 timeToReset, const sGameCameraTriggerAttributes& attributes, bool cut);
    bool IsValidDraggedTransition() const { return NewestIs(GameCameraBehaviour::DRAGGED); }
    void FinishBehaviour(s32 index);
    // The trigger choice of the step; true when the step is a cut.
    bool ProcessTriggers(u32 now, bool cutRequested);
    // Up to three entities whose positions the target point follows; false when full.
    bool RegisterGameCameraCameraFocus(Hybrid* entity, bool player);
    void UpdateCameraFocusPositions(u32 now);

    Hybrid* GetTargetPlayer() const { return m_TargetPlayerHybridRef.GetpHybrid(); }

    f32 m_DefaultTimeToReset = 5.0f;
    f32 m_DefaultFOV = 90.0f;
    cVector m_DefaultTargetOffset = cVector(0.0f, 0.1f, 0.0f, 0.0f);
    f32 m_DefaultDraggedTilt = 7.0f;
    f32 m_DefaultDraggedDistance = 2.7f;
    f32 m_DefaultDraggedMinDistance = 1.5f;
    f32 m_DefaultDraggedUpYLimit = 0.5f;
    f32 m_DefaultDraggedDownYLimit = 0.5f;
    u32 m_TargetLerpStartTime = 0;  // ms; 0 when no glide
    cVector m_TargetLerpStartPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    GameCameraCameraFocus m_GameCameraCameraFocusList[kFocusEntries];
    GameCameraBehaviour m_Behaviours[kBehaviours];
    s32 m_CurrentBehaviour = -1;  // ring index of the newest; -1 when empty
    bool m_AddNewDefaultBehaviourAtStartOfNextUpdate = false;
    cVector m_TargetPlayerPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_LastCamera = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    HybridRef m_TargetPlayerHybridRef;
    HybridRef m_LastCameraTypeTriggerHybridRef;
    s32 m_GameCameraCut = 0;  // remaining steps of a requested cut
    s32 m_NumFocus = 0;
    HybridRef m_CameraBlurBrisaEffect;
    bool m_Reset = false;

    static inline u32 mBaseID = 0;

private:
    bool NewestIs(GameCameraBehaviour::BehaviourType type) const {
        return m_CurrentBehaviour >= 0 && m_Behaviours[m_CurrentBehaviour].m_Behaviour == type;
    }
    // Advances the ring; the slot's behaviour starts afresh (Reset) for the caller to initialise.
    GameCameraBehaviour& StartNewBehaviour(u32 now, f32 timeToReset);
    void SetCameraBlur(bool on);
};

extern constinit HybridInfo gHybridGameCameraInfo;
extern constinit HybridInfo gHybridGameCameraTriggerInfo;
extern constinit HybridInfo gHybridCameraDragResetInfo;
