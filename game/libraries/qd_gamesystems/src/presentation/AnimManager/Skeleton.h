#pragma once
// A posed skeleton that game code reads and overwrites bone by bone, in local space (relative to the
// parent's model matrix) or in model space (relative to the character), the other space kept in step
// lazily: a local write marks the bone's subtree dirty and a model-space read refreshes exactly the
// chain of dirty ancestors it needs. TwoBoneIK bends a root-middle-end chain so that its end reaches a
// target. Matrices are rows (three axes, then the translation with w 1); Mul(a, b) applies a, then b.
// At most 104 bones; 8-bit bone indices with 255 for "none". Main thread only.
#include "Maths/cMatrix.h"
#include "Maths/cQuatTrans.h"
#include "Maths/cVector.h"
#include "platform/types.h"

constexpr s32 kMaxSkeletonBones = 104;
constexpr u8 kNoBone = 255;

// The bone tree in one flat depth-first pre-order that every tree walk uses.
class SkeletonHierarchy {
public:
    struct HierarchyBone {
        u8 m_OriginalArrayIndex = kNoBone;  // bone index, 255 for an empty entry
        u8 m_Depth = 0;                     // roots 0
    };

    // Appends the next bone (in bone-index order); a negative parent makes it a root. Ignored once 104
    // bones exist.
    void AddParentIndex(s32 parent);
    // Builds the depth-first order: every root in ascending index order with its subtree.
    void AllParentIndicesAdded();
    // Writes (bone, depth) at `order` and then the bone's children, ascending, one level deeper; returns
    // the next free position. Nothing is written past 104 entries.
    s32 AddMeAndAllChildren(s32 order, s32 depth, s32 bone);

    s32 GetNumBones() const { return m_NumBones; }
    // The parent's bone index, or -1 for a root (or a parent that names no bone of the tree).
    s32 GetParentIndex(s32 bone) const;
    // Where the bone sits in the depth-first order, -1 when it is not in the tree.
    s32 GetOrderOf(s32 bone) const { return bone >= 0 && bone < m_NumBones ? m_OrderOf[bone] : -1; }

    HierarchyBone m_BoneInfo[kMaxSkeletonBones];
    u8 m_ParentIndex[kMaxSkeletonBones] = {};
    s32 m_NumBones = 0;

private:
    s16 m_OrderOf[kMaxSkeletonBones] = {};
};

// One two-bone solve: the chain's root (shoulder, hip), middle (elbow, knee) and end (wrist, ankle).
struct SkeletonIKSetup {
    cVector m_UnknownBendAxisLS{0.0f, 0.0f, 1.0f, 0.0f};            // preferred bend axis, middle bone's space
    cVector m_TargetPlacedBonePositionMS{0.0f, 0.0f, 0.0f, 0.0f};   // where the end bone goes, model space
    s16 m_FixedBoneIndex = -1;
    s16 m_UnknownBoneIndex = -1;
    s16 m_PlacedBoneIndex = -1;
    s16 m_Pad = 0;
    float m_Gain = 1.0f;                // carried, not read by the solve
    float m_MaximumStraightness = 1.0f;  // carried, not read by the solve
};

class Skeleton {
public:
    enum AccuracyOption : u32 { FAST = 0, ACCURATE = 1 };  // both compute the same results

    // Bones below `firstLocalBone` are given in model space in `modelBones`; the rest come from
    // consecutive entries of `localBones` (its first entry is bone `firstLocalBone`). Translations are
    // scaled by `scale` unless it is within 0.001 of 1. The hierarchy must outlive the skeleton.
    Skeleton(cMatrix* modelBones, const cMatrix* localBones, s32 firstLocalBone, const SkeletonHierarchy& hierarchy,
             AccuracyOption accuracy, float scale);

    // Refreshes the bone's chain; a bone outside the skeleton answers the identity.
    const cMatrix& GetBoneModelSpace(s32 bone);
    const cMatrix& GetBoneLocalSpace(s32 bone) const;
    // Ignored outside the skeleton; the bone's subtree follows.
    void SetBoneLocalSpace(s32 bone, const cMatrix& local);
    // Ignored outside the skeleton. Axes off unit length by 0.001 or more are made unit. With
    // `childrenFollow` the subtree moves with the bone; without, the children keep their model matrices.
    void SetBoneModelSpace(s32 bone, const cMatrix& model, bool childrenFollow);
    // The first child in hierarchy order, -1 for a leaf or a bone outside the skeleton.
    s32 GetFirstChildIndex(s32 bone) const;

    void ReevaluateBone(s32 bone);
    void ReevaluateAllBones();
    void FlagAllChildrenAsDirty(s32 bone);
    void ReEvaluateAllChildLocalMatrices(s32 bone);
    void ReEvaluateParentAndChildModelSpaceBones(s32 bone);
    void FinaliseAndScale(float scale);

    // Places the end bone at the target by turning the root and middle bones. False, changing nothing,
    // for a bone index outside the skeleton or a target (almost) at the root.
    bool TwoBoneIK(SkeletonIKSetup& setup);

    bool UsesFastMatrices() const { return m_FastMatrices; }
    bool IsDirty(s32 bone) const { return (m_DirtyBones[bone >> 5] >> (bone & 31) & 1u) != 0; }
    s32 GetNumBones() const { return m_Hierarchy.GetNumBones(); }

    // The angle (radians, 0 to pi) of a cosine by the rational arctangent the solve uses.
    static float AngleFromCosine(float c);
    // `model` expressed in the frame of `frame` (a rigid inverse: the frame's axes must be orthonormal).
    static cMatrix RelativeTo(const cMatrix& model, const cMatrix& frame);

private:
    void InitialiseBonesAndScale(float scale, s32 firstLocalBone);
    bool Valid(s32 bone) const { return bone >= 0 && bone < m_Hierarchy.GetNumBones(); }
    void SetDirty(s32 bone) { m_DirtyBones[bone >> 5] |= 1u << (bone & 31); }
    void ClearDirty(s32 bone) { m_DirtyBones[bone >> 5] &= ~(1u << (bone & 31)); }
    void EvaluateOne(s32 bone);
    // Turns a bone's model matrix by `from` onto `to` about their common normal, keeping `position`.
    void Turn(s32 bone, const cVector& from, const cVector& to, const cVector& position);

    cMatrix* m_ModelBoneArray;
    bool m_FastMatrices;
    u32 m_DirtyBones[4] = {};
    cMatrix m_LocalBoneArray[kMaxSkeletonBones];
    const SkeletonHierarchy& m_Hierarchy;
};
