#pragma once
// The animation plugin (kind 0), as far as the character systems, the script layer, the shell's staging
// and the mascot read it: the bone cache's world positions, the skeleton's bones by name, the refresh of
// the animation resource, one animation state at a time (by id or by name), its frames and speed,
// direct motion, one entity hung on a bone, and the "game:callback" event. The animated instance behind
// it is not attached yet, so the cache and the skeleton hold what was last stored into them, the frame
// numbers what was set, an animation ends when the animation side says so (AnimationEnded) and the
// event fires when it is reached (GameCallbackEventReached).
//  - State ids are the name hashed as h * 65599 + byte over the unsigned bytes, A to Z lower-cased.
//  - The states are the names given with AddAnimationState (at most kMaxStates); a plugin given none
//    takes every name. The plugin lives in console memory, so it holds no host allocation.
#include <cstring>

#include "Common/Callback.h"
#include "Maths/cMatrix.h"
#include "Maths/cVector.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "kettra_rt_cct/ChrCntl.h"
#include "plugins/animate/PluginAnimateBrisaModule.h"

class PluginAnimate : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_ANIMATE;
    static constexpr u32 kBoneCacheSize = 32;
    static constexpr u32 kMaxNamedBones = 32;

    // A bone of the skeleton: its index, or -1 for none.
    struct BoneIdentifier {
        s32 mIndex = -1;
    };

    // The world position of a bone by its bone-cache index; false (position unchanged) outside the cache.
    bool GetBoneWorldPositionByBoneCache(u32 index, cVector& position) const {
        if (index >= kBoneCacheSize) {
            return false;
        }
        position = mBoneCache[index];
        return true;
    }
    void SetBoneWorldPosition(u32 index, const cVector& position) {
        if (index < kBoneCacheSize) {
            mBoneCache[index] = position;
        }
    }
    // False (id unchanged) when the skeleton has no bone of that name (compared exactly).
    bool GetBoneIdFromName(const char* name, BoneIdentifier& id) const {
        for (u32 i = 0; name != nullptr && i < mNamedBoneCount; ++i) {
            if (std::strcmp(mBoneNames[i], name) == 0) {
                id.mIndex = static_cast<s32>(i);
                return true;
            }
        }
        return false;
    }
    // The bone's matrix relative to the entity; false (matrix unchanged) for an unknown id.
    bool GetRootToBoneMatrixById(const BoneIdentifier& id, cMatrix& matrix) const {
        if (id.mIndex < 0 || static_cast<u32>(id.mIndex) >= mNamedBoneCount) {
            return false;
        }
        matrix = mRootToBone[id.mIndex];
        return true;
    }
    // Adds a bone to the skeleton (the name is kept, not copied); false when the skeleton is full.
    bool AddBone(const char* name, const cMatrix& rootToBone) {
        if (name == nullptr || mNamedBoneCount >= kMaxNamedBones) {
            return false;
        }
        mBoneNames[mNamedBoneCount] = name;
        mRootToBone[mNamedBoneCount++] = rootToBone;
        return true;
    }
    // Takes up a changed mesh or skeleton.
    void RefreshRcbResource() { ++mRefreshCount; }
    static constexpr u32 kDirectMotionFlag = 0x10000000;
    static constexpr u32 kMaxStates = 16;

    // The name hash of states, bones and locators: h * 65599 + byte over the unsigned bytes, A to Z
    // lower-cased; 0 for null.
    static u32 HashName(const char* name) { return Zeph::CCT::Character_HashName(name); }
    // The state id of a name; 0 for null.
    static s32 StateIdFromName(const char* name) { return static_cast<s32>(HashName(name)); }
    // The bone that clips the skin, by its name hash; no skeleton is attached yet, so no bone index.
    void SetClipNode(u32 hash) {
        m_ClipNodeHash = hash;
        m_ClipNodeBoneIdx = -1;
    }
    u32 m_ClipNodeHash = 0;
    s32 m_ClipNodeBoneIdx = -1;
    // Names a state of the character's animation data; false when the
    // table is full.
    bool AddAnimationState(const char* name) {
        if (name == nullptr || mStateCount >= kMaxStates) {
            return false;
        }
        mStates[mStateCount++] = StateIdFromName(name);
        return true;
    }
    // The state id of the name, -1 when the character has no such state.
    s32 GetAnimationIdFromName(const char* name) const {
        if (name == nullptr) {
            return -1;
        }
        const s32 id = StateIdFromName(name);
        return mStateCount == 0 || FindState(id) ? id : -1;
    }
    // Starts the state (cutting to it, or with `transition` blending from a running one; with
    // `holdFirstFrame` the first frame is kept once), replacing the current one and its callback, which is
    // not called; `completed` runs once when it ends. False, changing nothing, for an unknown id.
    bool StartAnimationById(s32 id, bool transition, bool holdFirstFrame, const Callback0<void>& completed) {
        if (id == -1 || (mStateCount != 0 && !FindState(id))) {
            return false;
        }
        mbTransitioned = transition && m_Running;
        m_Running = true;
        m_CurrentAnimation = id;
        mpAnimationName = nullptr;
        mbHoldFirstFrame = holdFirstFrame;
        mbAnimationComplete = false;
        mFrame = 0.0f;
        mOnDone = completed;
        ++mStartCount;
        return true;
    }
    // As StartAnimationById; false for a name the character has no state of.
    bool StartAnimationByName(const char* name, bool transition, bool holdFirstFrame, const Callback0<void>& completed) {
        ++mStartRequests;
        const s32 id = GetAnimationIdFromName(name);
        if (id == -1) {
            return false;
        }
        if (!StartAnimationById(id, transition, holdFirstFrame, completed)) {
            return false;
        }
        mpAnimationName = name;
        return true;
    }
    // Starts the state as a transition that begins at `startFrame` (a reversing move continues from the
    // mirrored pose), after `delay` and blending over `duration` seconds with the given out- and in-types.
    bool StartTransitionByName(const char* name, f32 startFrame, f32 delay, f32 duration, u32 outType, u32 inType,
                               const Callback0<void>& completed) {
        const bool running = m_Running;
        if (!StartAnimationByName(name, true, false, completed)) {
            return false;
        }
        mbTransitioned = running;
        mFrame = startFrame;
        mTransitionDelay = delay;
        mTransitionDuration = duration;
        mTransitionOutType = outType;
        mTransitionInType = inType;
        return true;
    }
    // The current animation shows its last frame at once (and so is complete); its callback is not called.
    void MoveToLastFrame() {
        mFrame = mNumFrames > 0.0f ? mNumFrames - 1.0f : 0.0f;
        mbAnimationComplete = true;
        mOnDone = Callback0<void>();
        ++mForcedUpdates;
    }
    // True without a running animation.
    bool IsAnimationComplete() const { return !m_Running || m_CurrentAnimation == -1 || mbAnimationComplete; }
    // The current animation has reached its end: complete, and its callback runs once.
    void AnimationEnded() {
        if (mbAnimationComplete) {
            return;
        }
        mbAnimationComplete = true;
        const Callback0<void> onDone = mOnDone;
        mOnDone = Callback0<void>();
        onDone();
    }
    f32 GetCurrentFrameNumber() const { return mFrame; }
    f32 GetNumFrames() const { return mNumFrames; }
    void SetAnimSpeed(f32 speed) { m_AnimSpeed = speed; }
    // Motion comes from the animation from now on; the motion deltas start again.
    void EnableDirectMotion() {
        mFlags |= kDirectMotionFlag;
        mMotionDelta = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    }
    // The animation data's "game:callback" event is reached: the event callback is emptied, then called.
    void GameCallbackEventReached() {
        const Callback0<void> event = mEventCallback;
        mEventCallback = Callback0<void>();
        event();
    }

    // One entity carried at a bone.
    struct AttachedModel {
        bool m_IsActive = false;
        bool m_MoveBones = false;
        s16 m_BoneId = -1;
        cMatrix m_BoneOffsetLS = cMatrix(cVector(1.0f, 0.0f, 0.0f, 0.0f), cVector(0.0f, 1.0f, 0.0f, 0.0f),
                                         cVector(0.0f, 0.0f, 1.0f, 0.0f), cVector(0.0f, 0.0f, 0.0f, 1.0f));
        Hybrid* m_pHybrid = nullptr;
    };
    // Hangs `other` on the named bone: with an offset, placed by it (w forced to 1); without, where it
    // is now (until the pose is attached, taken as no offset). Answers whether the bone was found; a
    // null `other` with a known bone attaches nothing and answers true.
    bool AttachHybrid(Hybrid* other, const char* boneName, bool moveBones, const cMatrix* offset) {
        DetachHybrid();
        m_AttachedModel.m_BoneId = -1;
        BoneIdentifier bone;
        if (boneName != nullptr && GetBoneIdFromName(boneName, bone)) {
            m_AttachedModel.m_BoneId = static_cast<s16>(bone.mIndex);
            m_AttachedModel.m_MoveBones = moveBones;
        }
        if (other == nullptr || m_AttachedModel.m_BoneId == -1) {
            return m_AttachedModel.m_BoneId != -1;
        }
        m_AttachedModel.m_IsActive = true;
        m_AttachedModel.m_pHybrid = other;
        m_AttachedModel.m_BoneOffsetLS = AttachedModel().m_BoneOffsetLS;
        if (offset != nullptr) {
            m_AttachedModel.m_BoneOffsetLS = *offset;
            cVector w = offset->GetAxisW();
            w.w = 1.0f;
            m_AttachedModel.m_BoneOffsetLS.SetAxisW(w);
        }
        return true;
    }
    void DetachHybrid() {
        m_AttachedModel.m_IsActive = false;
        m_AttachedModel.m_MoveBones = false;
        m_AttachedModel.m_pHybrid = nullptr;
    }

    // Feet: the left (first value) or the right one.
    enum FootPlacementReturn : u32 { eFOOT_LEFT = 0, eFOOT_RIGHT = 1 };

    // Marks feet clamping active and that side clamped or released; a clamp lands the character. Only
    // foot placement, not built yet, reads the marks.
    void SetFootClamp(FootPlacementReturn side, bool clamp) {
        m_FeetClampActive = true;
        (side != eFOOT_LEFT ? m_ClampRight : m_ClampLeft) = clamp;
        if (clamp) {
            m_IsCharacterInAir = false;
        }
    }
    // That side's arm IK stays off until the next animation starts.
    void ArmIkOffUntilAnimEnd(bool left) { (left ? m_ArmIkOffLeft : m_ArmIkOffRight) = true; }
    // What the character last stood on: no entity records it in this program.
    Hybrid* GetHybridLastStoodOn() const { return nullptr; }

    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }

    // Marks set by animation events.
    bool m_IsInterruptable = false;
    bool m_IsCharacterInAir = false;
    bool m_FeetClampActive = false;
    bool m_ClampLeft = false;
    bool m_ClampRight = false;
    bool m_ArmIkOffLeft = false;
    bool m_ArmIkOffRight = false;
    PluginAnimateBrisaModule m_BrisaModule;

    cVector mBoneCache[kBoneCacheSize] = {};
    u32 mRefreshCount = 0;
    const char* mBoneNames[kMaxNamedBones] = {};
    cMatrix mRootToBone[kMaxNamedBones] = {};
    u32 mNamedBoneCount = 0;
    const char* mpAnimationName = nullptr;  // the name the current animation was started by, if any
    bool m_Running = false;
    s32 m_CurrentAnimation = -1;
    bool mbTransitioned = false;   // the last start blended from a running animation
    bool mbHoldFirstFrame = false;
    bool mbAnimationComplete = false;
    u32 mStartCount = 0;
    u32 mStartRequests = 0;  // StartAnimationByName calls, started or not
    f32 mFrame = -1.0f;
    f32 mNumFrames = -1.0f;
    f32 m_AnimSpeed = 1.0f;
    u32 mFlags = 0;
    cVector mMotionDelta = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    Callback0<void> mOnDone;
    f32 mTransitionDelay = 0.0f;
    f32 mTransitionDuration = 0.0f;
    u32 mTransitionOutType = 0;
    u32 mTransitionInType = 0;
    u32 mForcedUpdates = 0;  // MoveToLastFrame calls: the pose was brought up to date at once
    // Fired once, emptied first, at the "game:callback" event.
    Callback0<void> mEventCallback;
    AttachedModel m_AttachedModel;

    // A move the animated instance must not blend across: the change of the entity's matrix, kept for
    // the instance's next frame.
    void TeleportalCut(const cMatrix& delta) {
        mTeleportalDelta = delta;
        mbTeleportalCut = true;
    }
    // The feet's placement starts again from the animation at the next frame.
    void ResetFootIk() { mbFootIkReset = true; }
    cMatrix mTeleportalDelta;
    bool mbTeleportalCut = false;
    bool mbFootIkReset = false;

    static inline u32 mBaseID = kHybridNoTypeIndex;

private:
    bool FindState(s32 id) const {
        for (u32 i = 0; i < mStateCount; ++i) {
            if (mStates[i] == id) {
                return true;
            }
        }
        return false;
    }
    s32 mStates[kMaxStates] = {};
    u32 mStateCount = 0;
};

extern constinit HybridPluginInfo gPluginAnimateInfo;
