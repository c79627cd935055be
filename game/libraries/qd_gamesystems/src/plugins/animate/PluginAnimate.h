#pragma once
// The animation plugin (kind 0): the entity's character ("RCB" asset) as one animated instance of the
// character-animation runtime (the view), bound to the bones of the entity's skin.
//  - The view exists from the character's load until its unload; every query answers a fixed value
//    without it, and a start without it answers false.
//  - Each step pushes the pose built in the step before to the skin, then advances the view by one logic
//    step: the pose an entity shows in step N was built at the end of step N-1.
//  - Out of the camera's view cone the view still advances (time, events, movement) without building
//    bone matrices.
//  - States, bones and locators are named by one hash (h * 65599 + unsigned byte, A to Z folded).
//  - No entity of the program hands the plugin character IK or animation variables: foot and arm IK,
//    bone caches, extra bones and blend-shape callbacks never run.
// Main thread only.
#include "Common/Callback.h"
#include "Common/Endian.h"
#include "Maths/cMatrix.h"
#include "Maths/cVector.h"
#include "Rill/RillAssetManager.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "hybrid_reference/HybridRef.h"
#include "kettra_rt_cct/ChrCntl.h"
#include "kettra_rt_cct/ChrCntlInstance.h"
#include "platform/console_memory.h"
#include "plugins/animate/PluginAnimateBrisaModule.h"
#include "plugins/shared/ResourceIdentifier.h"
#include "presentation/AnimManager/CCTEventHandler.h"

class PluginAnimate;
class PluginPhysics;
class cModelSkin;
class PluginRenderSkinned;
class PluginRenderSkinnedSubordinate;
struct ChrCntl_AnimViewInfo_s;
struct ChrCntl_ChrInfo_s;

struct PluginSeedAnimate : HybridPluginSeed {
    ResourceIdentifierBE mRcbFile;                    // "RcbFileName": the character asset
    Zeph::Endian::BigS32 mAdditionalBlends;           // "AdditionalBlends": not used
    Ptr32<const char> mPlayPuppetAnimEvent;           // "PuppetEventName": not used
    Zeph::Endian::BigU32 mAccurateMotion;             // "AccurateMotion": recorded only
    Zeph::Endian::BigU32 mEnableMotion;               // "EnableMotion": direct motion
    Zeph::Endian::BigU32 mEnablePhysicsMotion;        // "PhysicsMotion": horizontal physical motion
    Zeph::Endian::BigU32 mEnableViewCull;             // "EnableViewCull": 1 by default
    Zeph::Endian::BigU32 mDebugging;                  // "DebuggingOutput": not used
    Zeph::Endian::BigU32 mLogCCT;                     // "LogCCT": not used
    Zeph::Endian::BigU32 mUseFootIk;                  // "UseFootIK": needs IK variables (none)
    Zeph::Endian::BigU32 mDisableAnimTranslations;    // "DisableAnimTranslations": needs IK variables
    Ptr32<const char> mPuppetAnimState;               // "PuppetAnimState": not used
    Zeph::Endian::BigF32 mScale;                      // "Scale": 1.0 by default
    Zeph::Endian::BigS32 mCCTLogChannels;             // "CCTLogChannels": not used
};
static_assert(sizeof(PluginSeedAnimate) == 84 && offsetof(PluginSeedAnimate, mScale) == 76);

// The character asset's client: tells the plugin when the character arrives and goes.
class cPluginAnimateRCBAssetClient : public cRillAssetClient {
public:
    void OnLoad(void* data, u32 size, const cRillFileIdentifier* id) override;
    void OnUnLoad(void* data, u32 size, const cRillFileIdentifier* id) override;
    void OnRelocate(void* data, u32 size, const cRillFileIdentifier* id) override { OnLoad(data, size, id); }

    PluginAnimate* mpPlugAnim = nullptr;  // null while the plugin wants no character
};

// What the program's report counts of every animation plugin.
struct PluginAnimateCounters {
    u32 mViewsMade = 0;
    u32 mAnimationsStarted = 0;
    u32 mAnimationsCompleted = 0;
    u32 mStepsAdvanced = 0;
    u32 mStepsCulled = 0;
    u32 mBonesPushed = 0;
};

class PluginAnimate : public HybridPlugin {
public:
    // What a head blend-shape callback hands the character: the jaw opening, 0 shut.
    struct HeadBlendshapeValues {
        f32 m_JawOpen = 0.0f;
    };
    // Left and right eye closing, 0 open to 1 shut.
    struct SimpleEyeBlendshapeValues {
        f32 m_Left = 0.0f;
        f32 m_Right = 0.0f;
    };

    static constexpr u32 kKind = ePLUGIN_ANIMATE;
    // Bones the mesh binding table names; bones past it are never bound.
    static constexpr s32 kMaxBoundBones = 104;
    static constexpr u32 kBoneNameLength = 31;
    static constexpr u32 kMaxBlendShapeNames = 128;
    static constexpr s32 kVariableCount = 43;
    // Below this dot product of the camera's forward axis and the direction to the entity, it is out of view.
    static constexpr f32 sCullingViewConeCosAngle = 0.7f;
    // Option flag of the view: advance without building bone matrices.
    static constexpr s32 kOptFlagNoMatrices = 0x1000;
    // View flag: the next frame step keeps the current frame once.
    static constexpr s32 kViewFlagHoldFrame = 8;
    static constexpr f32 kMaxImpulse = 500.0f;

    // A bone or, with m_IsLocator, a locator of the character; index -1 for none.
    struct BoneIdentifier {
        bool m_IsLocator = false;
        s32 m_Index = -1;
    };

    // The blended-transition request of StartAnimationById.
    struct TransitionData {
        s32 m_Id = -1;
        f32 m_StartFrame = 0.0f;
        f32 m_Delay = 0.0f;  // not used
        f32 m_Duration = 0.0f;
        ChrCntl_MotionOut m_OutType = CHRCNTL_PLAY_TILL_LAST;
        ChrCntl_MotionIn m_InType = CHRCNTL_PLAY_LOOP;
        bool m_UsePercentBlend = false;
    };

    // The entity hung on one of this entity's bones.
    struct AttachedModel {
        bool m_IsActive = false;
        bool m_MoveBones = false;  // carry it by writing its bone matrices, not by moving it
        s16 m_BoneId = -1;
        cMatrix m_BoneOffsetLS = cMatrix(cVector(1.0f, 0.0f, 0.0f, 0.0f), cVector(0.0f, 1.0f, 0.0f, 0.0f),
                                         cVector(0.0f, 0.0f, 1.0f, 0.0f), cVector(0.0f, 0.0f, 0.0f, 1.0f));
        HybridRef m_Hybrid;
    };

    // Feet: the left (first value) or the right one.
    enum FootPlacementReturn : u32 { eFOOT_LEFT = 0, eFOOT_RIGHT = 1 };

    using VariableHandler = f32 (*)(ChrCntl_AnimViewInfo_s* view, s32 index);
    using VariableSetter = void (PluginAnimate::*)(f32 value);

    PluginAnimate();
    ~PluginAnimate() override;

    void Init(HybridPluginSeed* seed) override;
    void DeInit() override;
    void SimUpdate(const cTime& time) override;
    void HybridTurnedOn() override;
    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    // [SECTION] Character asset and view
    void SetRcbResource(const ResourceIdentifier& id);
    void RefreshRcbResource();
    void LoadRCB(ChrCntl_ChrInfo_s* info);
    s32 SetupSkeletonAndBindToMesh(ChrCntl_ChrInfo_s* info);
    void RemoveResources();
    void SetClipNode(u32 hash);
    const char* GetModelName() const;
    ChrCntl_AnimViewInfo_s* GetView() const { return m_pCCTData; }

    // [SECTION] Movement and visibility
    bool IsInView();
    void UpdateMotion();
    void EnableDirectMotion();
    void EnablePhysicalMotion(bool vertical);
    void DisableMotion();
    void ClearMotionDeltas() { m_TranslationDelta = cVector(0.0f, 0.0f, 0.0f, 0.0f); }
    // The posed skin follows a cut move of the entity by M (the physics plugin's teleport with cut).
    void TeleportalCut(const cMatrix& M);
    void SetFreezeAnims(bool freeze) { m_FreezeAnims = freeze; }
    void SetUseRotationData(bool use) { m_UseRotationData = use; }

    // [SECTION] Animation control
    bool StartAnimationById(s32 id, bool transition, bool holdFirstFrame, const Callback0<void>& completed);
    bool StartAnimationById(const TransitionData& data, const Callback0<void>& completed);
    bool StartAnimationByName(const char* name, bool transition, bool holdFirstFrame, const Callback0<void>& completed);
    void Stop() { m_Running = false; }
    bool MoveToLastFrame();
    void ForceAnimationUpdate();
    s32 GetAnimationIdFromName(const char* name) const;
    // The same look-up for callers that expect unknown names; -1 for them.
    s32 GetAnimationIdFromNameNoAssert(const char* name) const { return GetAnimationIdFromName(name); }
    // Samples a frame of an animation into the view's bone matrices (local, model or quaternion style);
    // false without a view, for an unknown id, or when the frame cannot be taken.
    bool GrabAnimFrameById(f32 frame, s32 id, ChrCntl_ExtensionGrabStyle style);
    bool IsValidStateId(s32 id) const;
    bool IsAnimationComplete() const;
    bool IsTransitionComplete() const;
    f32 GetCurrentFrameNumber() const;
    f32 GetNumFrames() const;
    // The frame did not move in the last advance; true without a view.
    bool IsStaticAnimation() const;
    // Frames of the first motion the state plays; 0 without a view or for a state not registered.
    f32 GetNumFramesInAnimationById(s32 id) const;
    // Fires the events of the current state's first motion lying between the two fractions (0 to 1) of
    // its length; nothing unless from < to.
    void ProcessEventsForFirstMotion(f32 from, f32 to);
    void SetAnimSpeed(f32 speed);
    void CloneAnimationsFrom(PluginAnimate* source);
    void CheckAnimTreeAndFixup();

    // [SECTION] Runtime variables
    // Program-wide; false for an index outside 0 to 42.
    static bool RegisterVariableHandlerCallback(s32 index, VariableHandler handler, const char* name, VariableSetter setter);
    void SetHitFactor(f32 v) { m_HitFactor = v; }
    void SetWalkFrameRate(f32 v) { m_WalkFrameRate = v; }
    void SetJogFrameRate(f32 v) { m_JogFrameRate = v; }
    void SetStrafeFwdRight(f32 v) { m_StrafeFwdRight = v; }
    void SetStrafeBwdRight(f32 v) { m_StrafeBwdRight = v; }
    void SetStrafeBwdLeft(f32 v) { m_StrafeBwdLeft = v; }
    void SetStrafeFwdLeft(f32 v) { m_StrafeFwdLeft = v; }
    void SetLeftStickUD(f32 v) { m_LeftStickUD = v; }
    void SetLeftStickLR(f32 v) { m_LeftStickLR = v; }
    void SetLeftStickAngle(f32 v) { m_LeftStickAngle = v; }
    void SetLeftStickMag(f32 v) { m_LeftStickMag = v; }
    void SetRightStickUD(f32 v) { m_RightStickUD = v; }
    void SetRightStickLR(f32 v) { m_RightStickLR = v; }
    void SetRightStickAngle(f32 v) { m_RightStickAngle = v; }
    void SetRightStickMag(f32 v) { m_RightStickMag = v; }
    void SetBentArmRatio(f32 v) { m_BentArmRatio = v; }
    void SetVariantRatio(f32 v) { m_VariantRatio = v; }
    void SetVariablePreemptTurn(f32 v) { m_PreemptTurn = v; }
    void SetVariablePitchRatio(f32 v) { m_PitchRatio = v; }
    void SetVariableLocomotionLeanRatio(f32 v) { m_LocomotionLeanRatio = v; }
    void SetVariableWalkSpeed(f32 v) { m_WalkSpeed = v; }
    void SetVariableWalkToRunRatio(f32 v) { m_WalkToRunRatio = v; }
    // Stored clamped to 0 .. 1.
    void SetVariableRunSpeed(f32 v);
    // The variables these set belong to features the program has not got.
    void SetBlowDartRatio(f32) {}
    void SetVariableSwimRatio(f32) {}
    void SetVariableCharmPitchRatio(f32) {}
    void SetVariableBoostBankRatio(f32) {}
    void SetVariableBankRatio(f32) {}
    void SetVariableMotionSpeed(f32) {}
    f32 GetVariableThreatLevel() const { return 0.0f; }

    // [SECTION] Bones, locators and attached entities
    static u32 HashName(const char* name) { return Zeph::CCT::Character_HashName(name); }
    bool GetBoneIdFromName(const char* name, BoneIdentifier& id) const { return GetBoneIdFromHash(HashName(name), id); }
    bool GetBoneIdFromHash(u32 hash, BoneIdentifier& id) const;
    // The bone's matrix in the entity's root space, translation scaled by m_Scale; identity when unknown.
    void GetRootToBoneMatrixById(const BoneIdentifier& id, cMatrix& M) const;
    void GetRootToBoneMatrixByName(const char* name, cMatrix& M) const;
    // Without bone caches every cached bone stands at the entity's origin.
    void GetBoneWorldPositionByBoneCache(u32 bone, cVector& out) const;
    u32 GetHashFromBoneIndex(s32 index) const;
    s32 GetNumBones() const;
    // The view's own matrix of the bone, unscaled and unchecked: the caller has a view and a bone index.
    using BoneMatrix = f32[4][4];
    BoneMatrix* GetRootToBoneMatrixRaw(s32 index) const { return &m_pCCTData->boneMatrices[index]; }
    // Without bone caches a cached bone has the identity and there is no camera bone; the camera bone
    // stands at the entity's position.
    void GetRootToBoneMatrixByBoneCache(u32, cMatrix& M) const { M.BuildIdentity(); }
    bool HasACameraBone() const { return false; }
    void GetCameraBonePositionWS(cVector& out) const { out = mpHybrid->mPosition.GetAxisW(); }
    // The bone's parent in the character's first skeleton (-1 for a root, and without a view); the
    // caller passes a bone of that skeleton.
    s32 GetParentBoneIndex(s32 index) const;
    // The bind pose of skeleton bone `index` relative to its parent, from the first bone of the skin (then
    // of the subordinate part) that the skeleton names so; false when none does, or without a view.
    bool GetLocalBindPoseByIndex(s32 index, cMatrix& M) const;
    // The skin's (or the subordinate part's) bind pose of one of its bones relative to its parent bone,
    // from the model's inverse bind matrices; M is left as it is when the model has no such bone.
    void GetBoneLocalSpaceFromModel(s32 meshBone, bool fromSubordinate, cMatrix& M) const;
    // Answers whether the bone was found; a null `other` with a known bone attaches nothing.
    bool AttachHybrid(Hybrid* other, const char* boneName, bool moveBones, const cMatrix* offset);
    void DetachHybrid();

    // [SECTION] Marks of animation events, read only by IK (which no entity has)
    void SetFootClamp(FootPlacementReturn side, bool clamp);
    void ArmIkOffUntilAnimEnd(bool left) { (left ? m_ArmIkOffLeft : m_ArmIkOffRight) = true; }
    Hybrid* GetHybridLastStoodOn() const { return nullptr; }
    void ResetFootIk() {}
    // Arm IK needs character variables, which no entity has: these ask for nothing.
    void EnableWandArmIk(bool) {}
    void EnableSimpleArmIk(bool, bool, bool) {}
    void SetSimpleArmIkTarget(const cVector&, bool) {}

    // Tests only: the variable table is filled again by the next Init.
    static void ResetForTests();

    ResourceIdentifier m_ResourceIdentifierRcb;
    ChrCntl_AnimViewInfo_s* m_pCCTData = nullptr;
    s32 m_CurrentAnimation = -1;
    // First flag word.
    bool m_UpdateMotion = false;
    bool m_CalculateVelocities = false;
    bool m_UseVerticalVelocities = false;
    bool m_DirectMotion = false;
    bool m_UseAccurateGM = false;
    bool m_Running = false;
    bool m_AnimWillEnd = false;
    bool m_EnableViewConeCulling = true;
    bool m_InViewCone = true;
    bool m_InViewConeCached = false;
    bool m_UseRotationData = false;
    bool m_UseFootIk = false;
    bool m_IsInterruptable = false;
    bool m_IsCharacterInAir = false;
    bool m_CharacterInAirLastFrame = false;
    // Second flag word.
    bool m_ResetGmRotScale = true;
    bool m_AssetClientAdded = false;
    bool m_AssetJustRemoved = false;
    bool m_FirstCCTTickDone = false;
    bool m_CCTTickedLastFrame = false;
    bool m_ClonedAnimations = false;
    bool m_AttachedToHybrid = false;
    bool m_FreezeAnims = false;
    bool m_FeetClampActive = false;
    bool m_ClampLeft = false;
    bool m_ClampRight = false;
    bool m_ArmIkOffLeft = false;
    bool m_ArmIkOffRight = false;

    cVector m_TranslationDelta = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_TranslationVelocity = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_GameMovementScale = cVector(1.0f, 1.0f, 1.0f, 1.0f);
    f32 m_GMRotationYScale = 1.0f;
    f32 m_WalkToRunRatio = 1.0f;
    f32 m_WalkSpeed = 1.0f;
    f32 m_RunSpeed = 1.0f;
    f32 m_JogFrameRate = 1.0f;
    f32 m_WalkFrameRate = 1.0f;
    f32 m_HitFactor = 0.0f;
    f32 m_LocomotionLeanRatio = 0.0f;
    f32 m_PitchRatio = 0.0f;
    f32 m_PreemptTurn = 0.0f;
    f32 m_VariantRatio = 0.0f;
    f32 m_BentArmRatio = 0.0f;
    f32 m_RightStickMag = 0.0f;
    f32 m_RightStickAngle = 0.0f;
    f32 m_RightStickLR = 0.0f;
    f32 m_RightStickUD = 0.0f;
    f32 m_LeftStickMag = 0.0f;
    f32 m_LeftStickAngle = 0.0f;
    f32 m_LeftStickLR = 0.0f;
    f32 m_LeftStickUD = 0.0f;
    f32 m_StrafeFwdLeft = 0.0f;
    f32 m_StrafeBwdLeft = 0.0f;
    f32 m_StrafeBwdRight = 0.0f;
    f32 m_StrafeFwdRight = 0.0f;
    CCTEventHandler m_CCTEventHandler;
    s32 m_ClipNodeBoneIdx = -1;
    cPluginAnimateRCBAssetClient mRCBClient;
    PluginPhysics* m_pPhysics = nullptr;
    PluginRenderSkinned* m_pRenderSkinned = nullptr;
    PluginRenderSkinnedSubordinate* m_pRenderSkinnedSubordinate = nullptr;
    f32 m_Scale = 1.0f;
    AttachedModel m_AttachedModel;
    PluginAnimateBrisaModule m_BrisaModule;
    u32 m_ClipNodeHash = 0;
    cModelSkin* mpSkin = nullptr;
    u32 m_CharacterDataTimestamp = 0;
    Callback0<void> mCompletedCallback;

    static inline u32 mBaseID = kHybridNoTypeIndex;
    // Program-wide switches; the program never changes them.
    static inline bool ms_GlobalEnableViewCull = true;
    static inline bool ms_EnableTransitions = true;
    static inline bool ms_VariableCallbacksRegistered = false;
    static ChrCntl_VariableFnTableEntry ms_VariableCallbackFuncs[kVariableCount];
    static VariableSetter ms_VariableSetFuncs[kVariableCount];

    // What the program's report counts.
    static inline PluginAnimateCounters ms_Counters{};

private:
    void ReleaseView();
    void PutViewInBindPose();
    void PushPose();
    void Advance(f32 seconds);
    void PlaceAttachedModel();
    static void RegisterVariables();
};

extern constinit HybridPluginInfo gPluginAnimateInfo;
