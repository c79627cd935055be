/*
 * Keeps one pose in two forms, local and model space, and converts between them only when a read
 * needs it. Local writes set dirty bits down the subtree, and model reads walk up to the nearest
 * clean ancestor and multiply back down. Model writes go the other way and derive the local matrix
 * at once. All of this rests on the hierarchy's depth-first order, so the parents must be added
 * and AllParentIndicesAdded run before a skeleton is built on it. The two-bone solve is written on
 * top of these same reads and writes.
 */
#include "presentation/AnimManager/Skeleton.h"

#include <cmath>
#include <initializer_list>

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;
// Turns whose cosine reaches this are too small to apply.
constexpr float kAlreadyAligned = 0.99999845f;
// A bend axis shorter than this (single-precision epsilon) has no direction.
constexpr float kNoDirection = 1.1920929e-07f;
// A target nearer the chain's root than this gives no direction to reach along.
constexpr float kMinReach = 1.0e-5f;

float Length(const cVector& v) { return std::sqrt(v % v); }

// A zero vector stays zero instead of dividing by zero; Turn then finds no cross product and
// leaves the bone alone.
cVector Unit(const cVector& v) {
    const float length = Length(v);
    return length > 0.0f ? v / length : cVector(0.0f, 0.0f, 0.0f);
}

// The arctangent as r (1 + 0.43157974 r^2) / (1 + 0.76443946 r^2 + 0.05831938 r^4) on [-1, 1].
float RationalAtan(float r) {
    const float r2 = r * r;
    return r * (1.0f + 0.43157974f * r2) / (1.0f + 0.76443946f * r2 + 0.05831938f * r2 * r2);
}

const cMatrix kIdentity(cVector(1, 0, 0, 0), cVector(0, 1, 0, 0), cVector(0, 0, 1, 0), cVector(0, 0, 0, 1));

}  // namespace

// [SECTION] Hierarchy

void SkeletonHierarchy::AddParentIndex(s32 parent) {
    if (m_NumBones >= kMaxSkeletonBones) {
        return;
    }
    // The parent may have a higher index than its child: whether it names a real bone is tested in
    // GetParentIndex, against the bone count at that time.
    m_ParentIndex[m_NumBones] = parent < 0 || parent >= kNoBone ? kNoBone : static_cast<u8>(parent);
    ++m_NumBones;
}

s32 SkeletonHierarchy::GetParentIndex(s32 bone) const {
    if (bone < 0 || bone >= m_NumBones) {
        return -1;
    }
    const s32 parent = m_ParentIndex[bone];
    // A bone that names itself as parent counts as a root, so walks up the tree end there.
    return parent == kNoBone || parent >= m_NumBones || parent == bone ? -1 : parent;
}

// Starts from empty tables, so it can be run again after more bones are added. Order -1 doubles as
// the "not placed yet" mark that AddMeAndAllChildren tests. Bones whose parents form a closed loop
// have no root to be reached from and keep -1.
void SkeletonHierarchy::AllParentIndicesAdded() {
    for (HierarchyBone& entry : m_BoneInfo) {
        entry = HierarchyBone();
    }
    for (s16& order : m_OrderOf) {
        order = -1;
    }
    s32 order = 0;
    for (s32 bone = 0; bone < m_NumBones; ++bone) {
        if (GetParentIndex(bone) < 0) {
            order = AddMeAndAllChildren(order, 0, bone);
        }
    }
}

// Pre-order keeps every subtree in one unbroken run right after its top bone. Parents {-1, 0, 0,
// 1} give the bones 0, 1, 3, 2 at depths 0, 1, 2, 1.
s32 SkeletonHierarchy::AddMeAndAllChildren(s32 order, s32 depth, s32 bone) {
    // A bone already placed belongs to a loop of parents; it is not entered twice.
    if (order >= kMaxSkeletonBones || bone < 0 || bone >= m_NumBones || m_OrderOf[bone] >= 0) {
        return order;
    }
    m_BoneInfo[order] = {static_cast<u8>(bone), static_cast<u8>(depth)};
    m_OrderOf[bone] = static_cast<s16>(order);
    ++order;
    for (s32 child = 0; child < m_NumBones; ++child) {
        if (GetParentIndex(child) == bone) {
            order = AddMeAndAllChildren(order, depth + 1, child);
        }
    }
    return order;
}

// [SECTION] Skeleton: lazy refresh

cMatrix Skeleton::RelativeTo(const cMatrix& model, const cMatrix& frame) {
    // The dot products with the frame's axes multiply by the transposed rotation, which is its
    // inverse only while those axes are orthonormal. Axes are directions and take w 0; the
    // position first has the frame's origin subtracted and takes w 1.
    const auto inFrame = [&frame](const cVector& v, float w) {
        return cVector(v % frame.xa, v % frame.ya, v % frame.za, w);
    };
    return cMatrix(inFrame(model.xa, 0.0f), inFrame(model.ya, 0.0f), inFrame(model.za, 0.0f),
                   inFrame(model.wa - frame.wa, 1.0f));
}

// The model array is the caller's own and is written in place, so it must outlive the skeleton
// too. Bones given in model space start clean, the others dirty.
Skeleton::Skeleton(cMatrix* modelBones, const cMatrix* localBones, s32 firstLocalBone, const SkeletonHierarchy& hierarchy,
                   AccuracyOption accuracy, float scale)
    : m_ModelBoneArray(modelBones), m_FastMatrices(accuracy == FAST), m_Hierarchy(hierarchy) {
    if (firstLocalBone < 0) {
        firstLocalBone = 0;
    }
    for (s32 bone = firstLocalBone; bone < GetNumBones(); ++bone) {
        // With `firstLocalBone` 3, bone 5 takes localBones[2].
        m_LocalBoneArray[bone] = localBones[bone - firstLocalBone];
        SetDirty(bone);
    }
    InitialiseBonesAndScale(scale, firstLocalBone);
}

void Skeleton::InitialiseBonesAndScale(float scale, s32 firstLocalBone) {
    if (std::fabs(1.0f - scale) >= 0.001f) {
        for (s32 bone = 0; bone < GetNumBones(); ++bone) {
            // Each translation is scaled in the space it was supplied in. Scaling every local
            // offset scales the resulting model positions by the same factor, so the two groups
            // still fit together.
            cVector& t = bone >= firstLocalBone ? m_LocalBoneArray[bone].wa : m_ModelBoneArray[bone].wa;
            t.x *= scale;
            t.y *= scale;
            t.z *= scale;
        }
    }
    for (s32 bone = 1; bone < firstLocalBone && bone < GetNumBones(); ++bone) {
        const s32 parent = m_Hierarchy.GetParentIndex(bone);
        if (parent < 0) {
            m_LocalBoneArray[bone] = m_ModelBoneArray[bone];
        } else {
            // The parent may itself be one of the bones given in local space, in which case its
            // model matrix does not exist until this call.
            ReevaluateBone(parent);
            m_LocalBoneArray[bone] = RelativeTo(m_ModelBoneArray[bone], m_ModelBoneArray[parent]);
        }
    }
}

// Trusts the parent's model matrix as it stands, so the parent must be refreshed first; both
// callers go from parent to child.
void Skeleton::EvaluateOne(s32 bone) {
    const s32 parent = m_Hierarchy.GetParentIndex(bone);
    if (parent < 0) {
        m_ModelBoneArray[bone] = m_LocalBoneArray[bone];
    } else {
        m_ModelBoneArray[bone].Mul(m_LocalBoneArray[bone], m_ModelBoneArray[parent]);
        m_ModelBoneArray[bone].Normalise();
    }
    ClearDirty(bone);
}

void Skeleton::ReevaluateBone(s32 bone) {
    if (!Valid(bone) || !IsDirty(bone)) {
        return;
    }
    // The bone and its dirty ancestors, nearest first; at most every bone once.
    s32 chain[kMaxSkeletonBones];
    s32 count = 0;
    // The walk ends at the first clean bone, whose matrix is taken as current. This holds because
    // writes mark the whole subtree: no clean bone may be left below a dirty one. With bones 1, 2
    // and 3 of a chain dirty, it collects 3, 2, 1 and evaluates 1, 2, 3.
    for (s32 at = bone; at >= 0 && IsDirty(at) && count < kMaxSkeletonBones; at = m_Hierarchy.GetParentIndex(at)) {
        chain[count++] = at;
    }
    while (count > 0) {
        EvaluateOne(chain[--count]);
    }
}

void Skeleton::ReevaluateAllBones() {
    // In hierarchy order a parent comes before its children, so one pass is enough.
    for (s32 i = 0; i < GetNumBones(); ++i) {
        const s32 bone = m_Hierarchy.m_BoneInfo[i].m_OriginalArrayIndex;
        if (bone != kNoBone && IsDirty(bone)) {
            EvaluateOne(bone);
        }
    }
}

void Skeleton::FlagAllChildrenAsDirty(s32 bone) {
    const s32 order = m_Hierarchy.GetOrderOf(bone);
    if (order < 0) {
        return;
    }
    const u8 depth = m_Hierarchy.m_BoneInfo[order].m_Depth;
    // The subtree ends at the first entry that is not deeper than the bone. With depths 0, 1, 2,
    // 1, starting at position 1 marks position 2 and stops at 3. The bone itself is not marked.
    for (s32 i = order + 1; i < GetNumBones() && m_Hierarchy.m_BoneInfo[i].m_OriginalArrayIndex != kNoBone &&
                            m_Hierarchy.m_BoneInfo[i].m_Depth > depth;
         ++i) {
        SetDirty(m_Hierarchy.m_BoneInfo[i].m_OriginalArrayIndex);
    }
}

// Calls `visit` with each direct child of the bone, in hierarchy order.
template <typename Visit>
static void ForEachChild(const SkeletonHierarchy& hierarchy, s32 bone, Visit visit) {
    const s32 order = hierarchy.GetOrderOf(bone);
    if (order < 0) {
        return;
    }
    const u8 depth = hierarchy.m_BoneInfo[order].m_Depth;
    for (s32 i = order + 1; i < hierarchy.GetNumBones(); ++i) {
        const SkeletonHierarchy::HierarchyBone& entry = hierarchy.m_BoneInfo[i];
        if (entry.m_OriginalArrayIndex == kNoBone || entry.m_Depth <= depth) {
            return;
        }
        // Deeper entries are grandchildren and beyond; they are passed over without ending the
        // walk.
        if (entry.m_Depth == depth + 1) {
            visit(static_cast<s32>(entry.m_OriginalArrayIndex));
        }
    }
}

void Skeleton::ReEvaluateParentAndChildModelSpaceBones(s32 bone) {
    // Fixes the current pose of the bone and its direct children in the model array, so that the
    // bone can then be overwritten without losing where the children were.
    ReevaluateBone(bone);
    ForEachChild(m_Hierarchy, bone, [this](s32 child) { ReevaluateBone(child); });
}

void Skeleton::ReEvaluateAllChildLocalMatrices(s32 bone) {
    ForEachChild(m_Hierarchy, bone, [this, bone](s32 child) {
        // Both model matrices must already be current here, as nothing is refreshed. Grandchildren
        // need no change, because their parents' model matrices stay as they were.
        m_LocalBoneArray[child] = RelativeTo(m_ModelBoneArray[child], m_ModelBoneArray[bone]);
    });
}

// Meant as the last step on a pose: only the model translations are scaled, so afterwards they no
// longer match the local matrices, and a second call would scale them again.
void Skeleton::FinaliseAndScale(float scale) {
    ReevaluateAllBones();
    if (std::fabs(1.0f - scale) >= 0.001f) {
        for (s32 bone = 0; bone < GetNumBones(); ++bone) {
            cVector& t = m_ModelBoneArray[bone].wa;
            t.x *= scale;
            t.y *= scale;
            t.z *= scale;
        }
    }
}

// [SECTION] Skeleton: reads and writes

const cMatrix& Skeleton::GetBoneModelSpace(s32 bone) {
    if (!Valid(bone)) {
        return kIdentity;
    }
    // The returned reference points into the live array, so a later write or refresh of the bone
    // shows through it.
    ReevaluateBone(bone);
    return m_ModelBoneArray[bone];
}

const cMatrix& Skeleton::GetBoneLocalSpace(s32 bone) const { return Valid(bone) ? m_LocalBoneArray[bone] : kIdentity; }

void Skeleton::SetBoneLocalSpace(s32 bone, const cMatrix& local) {
    if (!Valid(bone)) {
        return;
    }
    m_LocalBoneArray[bone] = local;
    // Nothing is computed yet; the next model-space read of the bone or of a descendant does the
    // work.
    SetDirty(bone);
    FlagAllChildrenAsDirty(bone);
}

void Skeleton::SetBoneModelSpace(s32 bone, const cMatrix& model, bool childrenFollow) {
    if (!Valid(bone)) {
        return;
    }
    if (!childrenFollow) {
        // Must come before the overwrite: a child still dirty would otherwise be evaluated against
        // the new matrix and move with the bone.
        ReEvaluateParentAndChildModelSpaceBones(bone);
    }
    cMatrix& m = m_ModelBoneArray[bone];
    m = model;
    for (cVector* axis : {&m.xa, &m.ya, &m.za}) {
        // The test is on the squared length, so an axis is rescaled once its length is off by
        // about 0.0005. A zero axis is left as it is.
        const float squared = *axis % *axis;
        if (std::fabs(squared - 1.0f) >= 0.001f && squared > 0.0f) {
            *axis = *axis / std::sqrt(squared);
        }
        axis->w = 0.0f;
    }
    const s32 parent = m_Hierarchy.GetParentIndex(bone);
    // Refreshing the parent climbs only towards the root, so it cannot overwrite the matrix just
    // stored in `m`.
    m_LocalBoneArray[bone] = parent < 0 ? m : RelativeTo(m, GetBoneModelSpace(parent));
    // Model and local now agree: the bone itself needs no refresh.
    ClearDirty(bone);
    if (childrenFollow) {
        FlagAllChildrenAsDirty(bone);
    } else {
        ReEvaluateAllChildLocalMatrices(bone);
    }
}

s32 Skeleton::GetFirstChildIndex(s32 bone) const {
    const s32 order = m_Hierarchy.GetOrderOf(bone);
    if (order < 0 || order + 1 >= GetNumBones()) {
        return -1;
    }
    // In pre-order a first child can only be the very next entry, one level deeper.
    const SkeletonHierarchy::HierarchyBone& next = m_Hierarchy.m_BoneInfo[order + 1];
    return next.m_OriginalArrayIndex != kNoBone && next.m_Depth == m_Hierarchy.m_BoneInfo[order].m_Depth + 1
               ? static_cast<s32>(next.m_OriginalArrayIndex)
               : -1;
}

// [SECTION] Two-bone inverse kinematics

float Skeleton::AngleFromCosine(float c) {
    // A zero cosine would divide by zero below.
    if (c == 0.0f) {
        return kHalfPi;
    }
    // The tangent of the angle, without its sign. A cosine that rounding has pushed past 1 counts
    // as exactly 1.
    const float r = std::fabs(c) >= 1.0f ? 0.0f : std::sqrt(1.0f - c * c) / std::fabs(c);
    float angle = 0.0f;
    if (std::fabs(r) <= 1.0f) {
        angle = RationalAtan(r);
    } else {
        // The approximation holds only up to 1, so steeper tangents use atan(r) = pi/2 -
        // atan(1/r). For c = -0.5, r is 1.732 and the angle 1.0472; the negative cosine then turns
        // it into 2.0944.
        angle = (r > 0.0f ? kHalfPi : -kHalfPi) - RationalAtan(1.0f / r);
    }
    return c < 0.0f ? kPi - angle : angle;
}

void Skeleton::Turn(s32 bone, const cVector& from, const cVector& to, const cVector& position) {
    const cVector cross = from * to;
    // The dot product is the cosine only for unit vectors, so callers pass both through Unit. The
    // alignment limit corresponds to a turn of about 0.0018 radians, a tenth of a degree.
    const float c = from % to;
    // Already there, or no single plane to turn in (a zero-length bone or an exact reversal).
    if (c >= kAlreadyAligned || Length(cross) < kNoDirection) {
        return;
    }
    cMatrix turn;
    turn.BuildAxisAngle(Unit(cross), AngleFromCosine(c));
    cMatrix moved;
    // The bone's model matrix is read directly, so it must be refreshed before the call. The turn
    // is about the model origin and would also swing the translation, which is why `position` is
    // put back next.
    moved.Mul(m_ModelBoneArray[bone], turn);
    moved.wa = cVector(position.x, position.y, position.z, 1.0f);
    SetBoneModelSpace(bone, moved, true);
}

bool Skeleton::TwoBoneIK(SkeletonIKSetup& setup) {
    const s32 fixed = setup.m_FixedBoneIndex;
    const s32 middle = setup.m_UnknownBoneIndex;
    const s32 placed = setup.m_PlacedBoneIndex;
    if (!Valid(fixed) || !Valid(middle) || !Valid(placed)) {
        return false;
    }
    // The positions are copied, because the turns below change the matrices they come from.
    const cVector pF = GetBoneModelSpace(fixed).wa;
    const cVector pU = GetBoneModelSpace(middle).wa;
    const cVector pP = GetBoneModelSpace(placed).wa;
    const cVector& target = setup.m_TargetPlacedBonePositionMS;
    const cVector d = cVector(target.x, target.y, target.z) - pF;
    const float reach = Length(d);
    if (reach < kMinReach) {
        return false;
    }
    const cVector t = d / reach;

    const cMatrix& um = GetBoneModelSpace(middle);
    const cVector& axisLS = setup.m_UnknownBendAxisLS;
    // Brings the bend axis from the middle bone's space into model space. Removing its part along
    // `t` then leaves a direction square to the reach.
    const cVector a = um.xa * axisLS.x + um.ya * axisLS.y + um.za * axisLS.z;
    cVector bend = a - t * (a % t);
    const float bendLength = Length(bend);
    bend = bendLength < kNoDirection ? cVector(0.0f, 1.0f, 0.0f) : bend / bendLength;
    const cVector side = bend * t;

    // Lengths and the target's distance in the frame (t, side, bend).
    const auto inFrame = [&](const cVector& v) { return cVector(v % t, v % side, v % bend); };
    const cVector upper = inFrame(pU - pF);
    const cVector lower = inFrame(pP - pF) - upper;
    const float l1 = Length(upper);
    const float l2 = Length(lower);
    const float distance = (d % t);

    // Law of cosines: `x` is how far along the line to the target the elbow lies, and `y` how far
    // to the side. Lengths 3 and 4 with a target at 5 give x = 1.8 and y = 2.4.
    float x = (l1 * l1 + distance * distance - l2 * l2) / (2.0f * distance);
    // A target beyond reach straightens the chain: at distance 10 the same lengths give 4.65, cut
    // to 3, and y = 0. The end then points at the target but stops short, and the result is still
    // true.
    x = x > l1 ? l1 : x;
    x = x < 0.0f ? 0.0f : x;
    const float h = l1 * l1 - x * x;
    const float y = std::sqrt(h > 0.0f ? h : 0.0f);
    const cVector elbow = pF + t * x + side * y;

    Turn(fixed, Unit(pU - pF), Unit(elbow - pF), pF);

    // The first turn carried the lower bones along, so both are read again before the middle bone
    // is aimed from the elbow at the target.
    const cVector nowU = GetBoneModelSpace(middle).wa;
    const cVector nowP = GetBoneModelSpace(placed).wa;
    Turn(middle, Unit(nowP - nowU), Unit(cVector(target.x, target.y, target.z) - elbow), elbow);
    return true;
}
