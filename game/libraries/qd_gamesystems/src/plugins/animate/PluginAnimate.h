#pragma once
// The animation plugin (kind 0), as far as the character systems, the script layer and the shell's
// staging read it: the bone cache's world positions, the skeleton's bones by name, the refresh of the
// animation resource and one named animation at a time. The animated instance behind it is not attached
// yet, so the cache and the skeleton hold what was last stored into them, and an animation ends when
// the animation side says so (AnimationEnded).
#include <cstring>

#include "Common/Callback.h"
#include "Maths/cMatrix.h"
#include "Maths/cVector.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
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
    // Starts the named animation, replacing the current one; onDone runs when it ends. False for a null
    // name.
    bool StartAnimationByName(const char* name, bool loop, bool blend, const Callback0<void>& onDone) {
        if (name == nullptr) {
            return false;
        }
        mpAnimationName = name;
        mbLooping = loop;
        mbBlendIn = blend;
        mbAnimationComplete = false;
        mOnDone = onDone;
        return true;
    }
    bool IsAnimationComplete() const { return mbAnimationComplete; }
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
    const char* mpAnimationName = nullptr;
    bool mbLooping = false;
    bool mbBlendIn = false;
    bool mbAnimationComplete = true;
    Callback0<void> mOnDone;

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridPluginInfo gPluginAnimateInfo;
