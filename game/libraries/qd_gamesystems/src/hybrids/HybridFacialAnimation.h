#pragma once
// The shared face rig ("HybridFacialAnimation"): an animation plugin loaded with a face character whose
// animation "Expressions" holds one frame per emotion pose and "Phonemes" one per mouth shape. Speaking
// characters keep four-layer bone buffers (bind pose, idle, emotion, viseme) that this entity moves
// toward poses and then writes, bone by bone by name hash, onto the character's own skeleton.
//  - The active bones are the first 24 descendants of the rig's "head"; a mouth subset follows visemes.
//  - Rig poses are read as quaternion (x, y, z, -w) and translation; skeleton writes are local matrices.
//  - The inverse reference pose ("base") is shared by every instance and can be reset for tests.
// Main thread only.
#include "Maths/cMatrix.h"
#include "hybrid_system/Hybrid.h"
#include "plugins/animate/PluginAnimate.h"
#include "hybrids/FacialPoses.h"

#include <string>

class Skeleton;

// What the program's report says of the face rigs over a run: rigs made, faces that became ready, and
// the face and mouth bones they set up.
struct FacialAnimationRunReport {
    u32 rigs = 0;
    u32 ready = 0;
    u32 bonesSetUp = 0;
    u32 visemeBones = 0;
    u32 sharedPoseLoads = 0;
};

// What the entity reads of its rig: the production form reads the animation plugin's character.
class FacialRig {
public:
    virtual ~FacialRig() = default;
    virtual bool HasView() const = 0;
    virtual s32 GetAnimationId(const char* name) const = 0;  // -1 when unknown
    virtual s32 GetNumBones() const = 0;
    virtual s32 GetParent(s32 bone) const = 0;  // -1 for a root
    virtual u32 GetBoneHash(s32 bone) const = 0;
    virtual s32 GetBoneIndex(const char* name) const = 0;  // -1 when unknown
    // Samples frame `frame` of animation `id`; false when it cannot be taken. Then Pose gives each bone's
    // rotation as stored (x, y, z, w) and translation, and Local its local matrix.
    virtual bool Grab(s32 id, f32 frame, bool quaternions) = 0;
    virtual void Pose(s32 bone, cQuat& rotation, cVector& translation) const = 0;
    virtual void Local(s32 bone, cMatrix& local) const = 0;
};

// A character whose skeleton receives the face: its bones by name hash and its scale.
class FacialTarget {
public:
    virtual ~FacialTarget() = default;
    virtual s32 BoneIndex(u32 hash) const = 0;  // -1 when the character lacks the bone
    virtual f32 Scale() const = 0;
};

// The face rig read through an animation plugin's character.
class AnimateFacialRig : public FacialRig {
public:
    explicit AnimateFacialRig(PluginAnimate& animate) : mAnimate(animate) {}
    bool HasView() const override { return mAnimate.GetView() != nullptr; }
    s32 GetAnimationId(const char* name) const override;
    s32 GetNumBones() const override { return mAnimate.GetNumBones(); }
    s32 GetParent(s32 bone) const override;
    u32 GetBoneHash(s32 bone) const override { return mAnimate.GetHashFromBoneIndex(bone); }
    s32 GetBoneIndex(const char* name) const override;
    bool Grab(s32 id, f32 frame, bool quaternions) override;
    void Pose(s32 bone, cQuat& rotation, cVector& translation) const override;
    void Local(s32 bone, cMatrix& local) const override;

private:
    PluginAnimate& mAnimate;
};

// A character's animation plugin as the face's target.
class AnimateFacialTarget : public FacialTarget {
public:
    explicit AnimateFacialTarget(const PluginAnimate& animate) : mAnimate(animate) {}
    s32 BoneIndex(u32 hash) const override;
    f32 Scale() const override { return mAnimate.m_Scale; }

private:
    const PluginAnimate& mAnimate;
};

class cHybridFacialAnimation : public Hybrid {
public:
    static constexpr u32 kMaxBones = FacialAnimationBoneBuffer::kMaxBones;
    static constexpr s32 ms_EmotionPoseFrame[EP_NUM_POSES] = {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28};
    static constexpr const char* ms_FacialEmotionPoseStr[EP_NUM_POSES] = {
        "BINDPOSE", "NEUTRAL",       "AGGRESSIVE",    "HAPPY",     "SAD",         "SCARED",      "ARROGANT",    "SHY",
        "GRUMPY",   "THOUGHTFULL",   "EYEBROWS_UP",   "EYEBROWS_DOWN", "EYES_WIDE", "EYES_NARROW", "EYES_CLOSED"};
    // Frame in "Phonemes" (neutral uses the bind pose), intensity scale, blend rate and emphasis.
    static constexpr s32 ms_VisemePoseFrame[FP_NUM_POSES] = {-1, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20};
    static constexpr f32 ms_VisemePoseTweak[FP_NUM_POSES][2] = {{1.0f, 0.5f},   {200.0f, 0.7f}, {200.0f, 0.5f}, {1.0f, 0.5f},
                                                               {1.0f, 0.5f},   {1.0f, 0.7f},   {1.0f, 0.5f},   {1.0f, 0.5f},
                                                               {200.0f, 0.7f}, {1.0f, 0.5f},   {200.0f, 0.7f}, {1.0f, 0.5f}};
    static constexpr u8 ms_VisemePoseEmphasis[FP_NUM_POSES] = {1, 2, 100, 1, 2, 1, 1, 2, 100, 1, 100, 2};

    cHybridFacialAnimation();
    void Init(HybridSeed* seed) override;
    void SimUpdate(const cTime& time) override;

    // The rig read by the entity; null restores its own animation plugin.
    void UseRig(FacialRig* rig);

    bool IsLoaded() const;
    bool IsReady() const { return m_NumActiveBones != 0 && IsLoaded(); }
    // True for a known name and for null (no idle).
    bool SetIdleAnimation(const char* name);

    // Each false, leaving the layers it had not reached, when an animation or frame is missing or the
    // pose lies outside its table.
    bool ResetToPose(FacialAnimationBoneBuffer& buffer, FacialEmotionPose pose);
    bool SlerpToEmotion(FacialAnimationBoneBuffer& buffer, FacialEmotionPose pose, f32 weight, f32 rate);
    bool SlerpToViseme(FacialAnimationBoneBuffer& buffer, FacialVisemePose viseme, f32 intensity);
    bool RetargetFacialIdle(FacialAnimationBoneBuffer& buffer);

    void PushBoneBufferToAnimation(const FacialAnimationBoneBuffer& buffer, const FacialTarget& target, Skeleton& skeleton) const;
    bool PushEmotionPoseToAnimation(FacialEmotionPose pose, f32 weight, const FacialTarget& target, Skeleton& skeleton);
    bool PushLipSyncPoseToAnimation(FacialVisemePose viseme, f32 weight, const FacialTarget& target, Skeleton& skeleton);

    bool SetupFacialBones();
    bool ActivateChildrenByName(const char* name);
    void SetVisemeBoneFlag(const char* name, bool flag);
    void SetVisemeBoneFlag(u8 position, bool flag);
    bool GetVisemeBoneFlag(u8 position) const { return position < kMaxBones && (m_IsVisemeBone >> position & 1u) != 0; }
    bool SetupRetargetPose();

    bool SnapLayerToBoneBuffer(FacialAnimationBoneBuffer& buffer, u32 layer, s32 anim, f32 frame);
    bool SlerpLayerToBoneBuffer(FacialAnimationBoneBuffer& buffer, u32 layer, s32 anim, f32 frame, f32 weight, f32 rate);
    bool SnapPoseToAnimation(s32 anim, f32 frame, const FacialTarget& target, Skeleton& skeleton);
    bool SlerpPosesToAnimation(s32 animA, f32 frameA, s32 animB, f32 frameB, f32 weight, const FacialTarget& target,
                               Skeleton& skeleton);
    // Sum of squared differences of the first three columns of the four rows.
    static f32 BoneDistance(const cMatrix& a, const cMatrix& b);

    // The shared inverse reference pose is loaded once for all instances; tests start afresh.
    static void ResetSharedPose();

    PluginAnimate m_Animate;
    f32 m_VisemeEmphasis = 1.0f;
    u8 m_NumActiveBones = 0;
    u8 m_ActiveBonesId[kMaxBones] = {};
    u32 m_ActiveBonesHash[kMaxBones] = {};
    u32 m_IsVisemeBone = 0;  // bit per active position
    s32 m_IdleAnimID = -1;
    f32 m_IdleAnimTimeOffset = 0.0f;  // seconds, so that faces do not idle in step

    static inline bool ms_SharedPoseLoaded = false;
    static inline cQuatTrans ms_SharedInvBindPose[kMaxBones] = {};
    static inline u32 mBaseID = 0;
    static inline FacialAnimationRunReport sReport{};

private:
    FacialRig& Rig() const;
    s32 Anim(const char* name) const { return Rig().GetAnimationId(name); }

    AnimateFacialRig mOwnRig{m_Animate};
    FacialRig* mpRig = nullptr;
};

namespace Quorvane { class ReportFacts; }
// "quorvane: faces: ..." for the program's report.
void FacialAnimationReportLine(Quorvane::ReportFacts& report);

extern constinit HybridInfo gHybridFacialAnimationInfo;
