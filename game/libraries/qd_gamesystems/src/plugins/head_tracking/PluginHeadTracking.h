#pragma once
// Plugin kind 106: where a character looks. It keeps a look-at target (a primary one set by a user, one
// taken from the candidate list, or a random point around the character), glances away with the head
// and with the eyes, and each skeleton update turns the chest, neck, head and eyes toward the target
// within limits: lazily (nothing moves while the target is within a tolerance), at eased-in speeds after
// every change of target, and damped. Switching off returns the bones to the animation's pose.
// Angles are radians unless a name says degrees; times are milliseconds of the game clock (ticks / 3).
// The skeleton update runs only for an animation plugin that hands it a skeleton; without one the
// plugin only keeps the enabled state that animations and dialogue switch. Main thread only.
#include "Maths/cMatrix.h"
#include "Maths/cTime.h"
#include "Maths/cVector.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"

class PluginAnimate;
class Skeleton;

// Tuning of the turn; angles in degrees, speeds in degrees per second, times in seconds.
struct PaAttitudeData {
    f32 HeadPitchOffset = 0.0f;
    f32 HeadPitchOnYaw = 0.0f;
    f32 HeadRollOnYaw = 4.0f;
    f32 HeadRollMaxSpeed = 200.0f;
    f32 HeadMaxSpeed = 600.0f;
    f32 HeadRollEaseInTime = 0.5f;
    f32 HeadEaseInTime = 0.3f;
    f32 ChestRollOnYaw = 0.0f;
    f32 SpineMaxSpeed = 80.0f;
    f32 SpineEaseInTime = 0.5f;
    f32 HeadLag = 0.2f;
    f32 SpineLag = 0.1f;
    f32 LookatLength = 3.0f;
    f32 VerticalUpperAngle = 55.0f;
    f32 VerticalLowerAngle = 55.0f;
    f32 HorizontalAngle = 90.0f;
    f32 SpinePitchOffset = 0.0f;
};

// The running state of the tracker.
struct PaGlobalData {
    u32 CurrentTime = 0;  // ms
    cVector NextTargetPosMS{0.0f, 0.0f, 0.0f, 0.0f};
    cVector PrevTargetPos{0.0f, 0.0f, 0.0f, 0.0f};
    cVector PrevTargetPosMS{0.0f, 0.0f, 0.0f, 0.0f};
    cVector NextTargetPos{0.0f, 0.0f, 0.0f, 0.0f};
    s32 CurrentTargetUniqueIdentifier = -1;
    s32 GlanceTargetUniqueIdentifier = -1;
    f32 TargetIntervalStart = 0.0f;
    u32 TargetTimeOut = 0;  // ms: when the current target may be replaced
    f32 TargetBreakFrequency = 0.0f;
    // The eased-in speed limits, degrees per second.
    f32 AnimatedHeadMaxYawClamp = 0.0f;
    f32 AnimatedSpineMaxYawClamp = 0.0f;
    f32 AnimatedHeadMaxRollClamp = 0.0f;
    f32 AnimatedSpineMaxRollClamp = 0.0f;
    u32 LastGlanceTime = 0;
    u32 MsToNextGlance = 0;
    u32 LastEyeGlanceTime = 0;
    u32 MsToNextEyeGlance = 0;
    u32 LastNoTargetsTime = 0;
    u32 MsToEndNoTargets = 0;
    f32 EyePitchOffset = 0.0f;  // the current eye glance
    f32 EyeYawOffset = 0.0f;
    f32 BetweenTargetsSpeed = 1.0f;  // speed factor of the current change of target
    bool IsMoving = false;           // the chest or head has not settled
};

// One look-at target.
struct PaTargetData {
    HybridRef m_Hybrid;  // the entity looked at, or none
    cVector m_Position{0.0f, 0.0f, 0.0f, 0.0f};  // the world point looked at without an entity
    f32 m_Interest = 0.0f;
    f32 m_LookatTime = 0.0f;  // seconds to hold it, 0 for the default
    f32 m_TransitionSpeed = 0.0f;  // factor on the turning speed, 0 for none
    f32 m_ReachOverride = 0.0f;
    f32 m_HeadLagOverride = 0.0f;
    f32 m_Dreamyness = 0.0f;
    f32 m_HeadToleranceOverride = 0.0f;   // radians
    f32 m_ChestToleranceOverride = 0.0f;  // radians
    s32 m_UniqueTargetIdentifier = -1;
    bool m_Active = false;
};

// Input of one chest or head solve.
struct ClampTrackingInput {
    cMatrix* rootAxis = nullptr;  // the frame the angles are measured in
    cMatrix* axis = nullptr;      // the bone as animated
    cVector* targetPos = nullptr;  // model space
    cVector* prevTargetPos = nullptr;
    cVector* prevDirWS = nullptr;  // updated by the solve; both null: no previous look
    cVector* prevDirMS = nullptr;
    f32 deltaTime = 0.0f;  // seconds
    f32* maxPitchAngle = nullptr;  // minimum and maximum, radians
    f32* maxYawAngle = nullptr;
    f32 reach = 1.0f;       // 0 to 1
    f32 dampAmount = 1.0f;  // share of the remaining turn taken per step
    cVector* inUpAxis = nullptr;
    cMatrix* outLookAt = nullptr;
    f32 maxPitchDeltaDegrees = 0.0f;  // degrees per second
    f32 maxYawDeltaDegrees = 0.0f;
    f32* maxRollDeltaDegrees = nullptr;  // the eased roll speed, or null
    f32 pitchOffset = 0.0f;  // radians of the animation's movement to keep
    f32 yawOffset = 0.0f;
    f32 rollOffset = 0.0f;
    f32 pitchTolerance = 0.0f;  // radians
    f32 yawTolerance = 0.0f;
    f32 rollOnYaw = 0.0f;    // degrees of roll at a full-limit yaw
    f32 dreamyness = 0.0f;   // -1 to 1
    f32* previousRoll = nullptr;  // degrees, or null
    bool plotGraph = false;
    u32 switchOff = 0;  // PluginHeadTracking::EnabledState
};

// Spherical (r, pitch, yaw) to a vector: (r cos p sin y, r sin p, r cos p cos y).
void PaHIKSphericalToCartesian_HP(const cVector& spherical, cVector& out);
// A frame at `position` looking along `direction` with `up` as its rough y axis. A zero direction keeps
// z forward; an up parallel to the direction is replaced by the x axis.
void PaMatrixLookDir(const cVector& position, const cVector& direction, const cVector& up, cMatrix& out);

class PluginHeadTracking : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_HEAD_TRACKING;
    static constexpr s32 kMaxCandidates = 10;

    enum DisableSpeed : u32 { DISABLE_SPEED_NORMAL = 0, DISABLE_SPEED_FAST = 1, DISABLE_SPEED_INSTANT = 2 };
    enum EnabledState : u32 {
        TRACKING_ENABLED = 0,
        TRACKING_SWITCH_OFF = 1,
        TRACKING_SWITCH_OFF_FAST = 2,
        TRACKING_SWITCH_ON = 3,
        TRACKING_DISABLED = 4,
        TRACKING_NO_TARGETS = 5,
    };
    enum HeadGlanceAttitude : u32 { ATT_NORMAL = 0 };
    enum Bone : s32 { BONE_ROOT = 0, BONE_CHEST = 1, BONE_NECK = 2, BONE_HEAD = 3, BONE_LT_EYE = 4, BONE_RT_EYE = 5 };

    struct BoneData {
        s32 m_Index = -1;
        cMatrix* m_pMatrix = nullptr;  // the bone's model-space copy during Update
    };
    struct LookedAtThing {
        u32 m_EntityNameHash = 0;
        s32 m_LastLookAtTime = 0;  // ms
    };

    // Fixed limits of the solve.
    static constexpr f32 kMaxChestYawDeg = 25.0f;
    static constexpr f32 kMaxChestPitchDeg = 0.0f;
    static constexpr f32 kChestPitchTolerance = 0.5235988f;  // degrees, as the rig was tuned
    static constexpr f32 kChestYawTolerance = 0.2617994f;
    static constexpr f32 kMaxHeadPitch[2] = {-0.4363323f, 0.6981317f};
    static constexpr f32 kMaxHeadYaw[2] = {-1.1344640f, 1.1344640f};
    static constexpr f32 kHeadPitchTolerance = 0.05235988f;
    static constexpr f32 kHeadYawTolerance = 0.1396263f;
    static constexpr f32 kMaxEyeYaw = 0.3141593f;
    static constexpr f32 kMaxEyePitch = 0.2617994f;
    static constexpr f32 kNeckShare = 0.9f;
    static constexpr f32 kUrgencyTable[4][3] = {{0.8f, 0.1f, 8.0f}, {1.0f, 0.2f, 8.0f}, {1.5f, 0.4f, 3.0f}, {2.5f, 0.6f, 3.0f}};

    void Init(HybridPluginSeed* seed) override;
    void DeInit() override {}
    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }

    // The animation plugin's skeleton pass: choose targets and turn the bones.
    void Update(Skeleton& skeleton);

    void Enable(bool enable, DisableSpeed speed);
    static bool IsSwitchingOff(EnabledState state) {
        return state == TRACKING_SWITCH_OFF || state == TRACKING_SWITCH_OFF_FAST;
    }
    // Animation events (and an animation starting) stop and allow tracking; the request made
    // meanwhile is kept and applied once neither animation nor culling holds it off.
    void DisabledByAnim(DisableSpeed speed);
    void EnabledByAnim();
    void DisabledByCulling();
    void EnabledByCulling();
    void UpdateInput() {}

    PaTargetData* GetCurrentTarget();
    void ClearTargets();
    void SetRandomTarget(const cVector& position);
    void SwitchToThisTarget(PaTargetData* target, bool glance);
    void SwitchToNoTarget();
    void Reset();
    void SetUpHeadTracker();
    void LookAlongStickDirection();
    void UpdateStickDirectionTarget();
    bool ProcessTarget();
    void GenerateNewRandomTarget();
    void ChooseGlanceAwayTarget();
    void ProcessEyeGlance();
    f32 CalculateInterest(Hybrid* entity, s32& urgency, bool fast, f32 threshold);
    void UpdateTargetInterest(PaTargetData& target);
    // Whether `point` lies within the yaw and pitch limits (radians) of the frame; `angle` gets the
    // larger of its |yaw| and |pitch|. A point at the frame's origin lies straight ahead.
    static bool TargetInclusionTest(const cVector& point, const cMatrix& matrix, f32 maxYaw, f32 maxPitchUp,
                                    f32 maxPitchDown, f32* angle);
    void ChooseBestLookAtPosition(Hybrid* entity, const cVector& from, cVector& out) const;
    // The head's look frame toward the current target; `angles` gets (distance, pitch, yaw).
    void CalcCurrentHeadLook(cMatrix& M, cVector* angles);
    // The view limits (radians): narrower the faster the character moves.
    void CalcMaxAngles(f32& maxYaw, f32& maxPitch) const;
    static f32 GetEyeGlanceValue(HeadGlanceAttitude attitude, s32 index);
    static f32 GetHeadGlanceValue(HeadGlanceAttitude attitude, s32 index);

    // [SECTION] The solve
    void ProcessHeadTracking(f32 dt, cMatrix* chest, cMatrix* head);
    bool ClampTracking(ClampTrackingInput& in);
    // The lazy goal on one axis: a look within `tolerance` of the target stays put, any other moves just
    // far enough to bring the target inside the tolerance.
    static f32 ChooseBestTargetDir(f32 target, f32 previous, f32 tolerance);
    f32 ClampEye(const cVector* target, f32 maxYaw, f32 maxPitch, cMatrix* eye, const cMatrix* head) const;
    static f32 ClampEye(cMatrix* eye, const cMatrix* head, f32 yaw, f32 pitch);

    cVector m_StickInput{0.0f, 0.0f, 0.0f, 0.0f};
    cVector m_PrevDirWSChest{0.0f, 0.0f, 1.0f, 0.0f};
    cVector m_PrevDirMSChest{0.0f, 0.0f, 1.0f, 0.0f};
    cVector m_PrevDirWSHead{0.0f, 0.0f, 1.0f, 0.0f};
    cVector m_PrevDirMSHead{0.0f, 0.0f, 1.0f, 0.0f};
    PaAttitudeData m_AttitudeData;
    PaGlobalData m_GlobalData;
    BoneData m_BoneData[6];
    s32 m_LHandIndex = -1;
    s32 m_RHandIndex = -1;
    f32 m_PreviousHeadRoll = 0.0f;
    PaTargetData m_Target;
    PaTargetData m_PrimaryTarget;
    PaTargetData m_RandomTarget;
    HeadGlanceAttitude m_CurrentAttitude = ATT_NORMAL;
    LookedAtThing m_ThingsLookedAt[3];
    s32 m_ThingsLookedAtIndex = -1;
    EnabledState m_Enabled = TRACKING_ENABLED;
    PluginAnimate* m_pAnimate = nullptr;
    HybridPlugin* m_pAgent = nullptr;
    u32 m_ReleasePrimaryTargetTime = 0;
    f32 m_UserEyeYawOffset = 0.0f;
    f32 m_UserEyePitchOffset = 0.0f;
    cTime m_UserEyeEndTime = cTime(0);
    HybridRef m_EyeTarget;
    cTime m_EyeTargetEndTime = cTime(0);
    bool m_RandomTargetIsStickDirection = false;
    bool m_ChestEnabled = true;
    bool m_ChestDisabledByUser = false;
    bool m_UserPrimaryTarget = false;
    bool m_PrimaryTargetIsPersistent = false;
    bool m_DisabledByAnim = false;
    bool m_DisabledByCulling = false;
    bool m_PendingEnabled = true;
    bool m_AllowGlanceAwayFromPrimary = true;
    bool m_RandomTargetsEnabled = true;
    bool m_WideFieldOfView = false;
    bool m_Excited = false;
    bool m_AllowAnimMovement = false;
    f32 m_AnimHeadMovementBlend = 0.0f;
    f32 m_AnimChestMovementBlend = 0.0f;
    // Candidate targets; nothing in the program supplies any yet.
    PaTargetData m_Candidates[kMaxCandidates];
    s32 m_NumCandidates = 0;

    static inline s32 sTargetId = 0;
    static inline f32 sCurrentSpeed = 0.0f;
    static inline f32 sSwitchTargetAngle = 0.0f;
    static inline u32 mBaseID = kHybridNoTypeIndex;

private:
    const cMatrix& EntityMatrix() const;
    cVector TargetPoint(const PaTargetData& target) const;
    cVector ToModelSpace(const cVector& world) const;
    bool ViewTest(const PaTargetData& target, const cMatrix& frame, f32 bonus, f32* angle) const;
    bool IsCurrent(const PaTargetData* target) const;
    u32 HoldTimeMs(const PaTargetData& pick) const;
    void WriteBack(Skeleton& skeleton, bool targetChanged);
};

extern constinit HybridPluginInfo gPluginHeadTrackingInfo;
