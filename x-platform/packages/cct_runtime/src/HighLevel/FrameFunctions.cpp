/*
 * Combines decoded animation frames by interpolating, adding, subtracting, overlaying or scaling
 * them, corrects poses in place, and evaluates tree nodes at a scaled frame rate. A combining
 * function takes a fresh frame with cleared presence bits, fills the game movement, the bones and
 * then the blend shape weights, and leaves its inputs to the caller. The presence bits decide
 * whether an entry is blended, copied or set to the identity. A null input frame or a failed
 * allocation gives null.
 */
#include <cmath>
#include <cstring>

#include "kettra_rt_cct/ChrCntlAnimTree.h"
#include "kettra_rt_math.h"

using Zeph::CCT::kMaxBlendShapes;
using Zeph::CCT::kMaxBones;
using Zeph::CCT::kMaxFilterBones;

namespace {

f32 identityQuat[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// A result frame with every presence bit clear.
ChrCntl_AnimFrameRef* NewResult() {
    ChrCntl_AnimFrameRef* r = ChrCntl_AnimFrame_AllocateFrame();
    if (r != nullptr) r->sfRef.Reset(kMaxFilterBones);
    return r;
}

// Clamped to 0..kMaxBlendShapes, since the result bounds loops over blendShapeWeight: a null view
// or a count of -3 gives 0 and skips them.
s32 NumBlendShapes(const ChrCntl_AnimViewInfo_s* view) {
    const s32 n = view != nullptr ? view->numBlendShapes : 0;
    return n < 0 ? 0 : (n > kMaxBlendShapes ? kMaxBlendShapes : n);
}

// Writes the identity although the presence bit is cleared, because some readers take the
// transform without testing the bit, such as the matrix builder in Instance.cpp.
void SetIdentity(ChrCntl_AnimFrameCursor& r) {
    r.Clear();
    *r.transform = kChrCntlIdentityTransform;
}

void Copy(ChrCntl_AnimFrameCursor& r, const ChrCntl_AnimFrameCursor& from) {
    r.Set();
    *r.transform = *from.transform;
}

void SlerpEntry(ChrCntl_Transform* r, const ChrCntl_Transform* a, const ChrCntl_Transform* b, f32 t) {
    Quat_Slerp(t, a->rotation, b->rotation, r->rotation);
    vec4flt_Interpolate3(a->translation, b->translation, t, r->translation);
    r->translation[3] = 1.0f;
}

// One entry of a two-frame combination: `both` where both inputs have it, else a copy of the one
// that has it, else the identity.
template <typename Both>
void CombineEntry(ChrCntl_AnimFrameRef* R, ChrCntl_AnimFrameRef* A, ChrCntl_AnimFrameRef* B, s32 bone, Both both) {
    // A cursor pairs a transform with its presence bit. With kChrCntlGameMovementBit as the index
    // it reaches frame.gameMovement instead of a bone, which lets one function serve both.
    ChrCntl_AnimFrameCursor r = ChrCntl_AnimFrame_Cursor(R, bone);
    const ChrCntl_AnimFrameCursor a = ChrCntl_AnimFrame_Cursor(A, bone);
    const ChrCntl_AnimFrameCursor b = ChrCntl_AnimFrame_Cursor(B, bone);
    const bool hasA = a.IsSet();
    const bool hasB = b.IsSet();
    if (hasA && hasB) {
        r.Set();
        both(r.transform, a.transform, b.transform);
    } else if (hasA) {
        Copy(r, a);
    } else if (hasB) {
        Copy(r, b);
    } else {
        SetIdentity(r);
    }
}

// The shared frame of add, subtract and overlay: game movement, bones, then `weights` per blend shape.
template <typename Both, typename Weight>
ChrCntl_AnimFrameRef* Combine(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimFrameRef* A, ChrCntl_AnimFrameRef* B, s32 flags,
                              Both both, Weight weight) {
    // Neither input is released or changed here, so the caller still has to deal with both after
    // the call, also when null comes back.
    if (A == nullptr || B == nullptr) return nullptr;
    ChrCntl_AnimFrameRef* R = NewResult();
    if (R == nullptr) return nullptr;
    if ((flags & CHRCNTL_EVAL_NO_GM) == 0) CombineEntry(R, A, B, kChrCntlGameMovementBit, both);
    if ((flags & CHRCNTL_EVAL_GM_ONLY) == 0) {
        // The count is -1 without a usable skeleton or mapping table. The loop then does nothing,
        // and the result still carries movement and weights.
        const s32 bones = ChrCntl_AnimView_NumFrameBones(view);
        for (s32 i = 0; i < bones; ++i) CombineEntry(R, A, B, i, both);
        const s32 shapes = NumBlendShapes(view);
        for (s32 w = 0; w < shapes; ++w) {
            R->frame.blendShapeWeight[w] = weight(A->frame.blendShapeWeight[w], B->frame.blendShapeWeight[w]);
        }
    }
    R->frame.flags = A->frame.flags & B->frame.flags;
    return R;
}

// Scales by slerping from no rotation towards the full one: with s 0.5 a turn of 90 degrees
// becomes 45 and a translation of 10 becomes 5. An absent entry stays absent, while s 0 on a
// present one gives an identity that still counts as present.
void ScaleEntry(ChrCntl_AnimFrameCursor& r, const ChrCntl_AnimFrameCursor& a, f32 s) {
    if (!a.IsSet()) {
        SetIdentity(r);
        return;
    }
    r.Set();
    Quat_Slerp(s, identityQuat, a.transform->rotation, r.transform->rotation);
    for (int c = 0; c < 3; ++c) r.transform->translation[c] = s * a.transform->translation[c];
    r.transform->translation[3] = 1.0f;
}

}  // namespace

// Gives null for a missing character, an empty skeleton list or an index outside it, including the
// -1 that a view holds early in its set-up. Callers take null as no skeleton.
ChrCntl_Skeleton_s* ChrCntl_AnimView_Skeleton(const ChrCntl_AnimViewInfo_s* view) {
    if (view == nullptr || view->character == nullptr) return nullptr;
    const ChrCntl_ChrInfo_s& character = *view->character;
    const s32 index = view->skeletonIndex;
    if (s32{character.numSkeletons} < 1 || character.skeletons.Address() == 0 || index < 0 ||
        index >= s32{character.numSkeletons}) {
        return nullptr;
    }
    return &character.skeletons.Get()[index];
}

s32 ChrCntl_AnimView_NumFrameBones(const ChrCntl_AnimViewInfo_s* view) {
    const ChrCntl_Skeleton_s* skeleton = ChrCntl_AnimView_Skeleton(view);
    if (skeleton == nullptr) return -1;
    // ChrCntl_AnimView_CalcFrame sets the model to -1 before it evaluates a tree, so a negative
    // index has to count as model 0 here.
    const s32 model = view->modelIndex < 0 ? 0 : view->modelIndex;
    if (skeleton->mappingTables.Address() == 0 || model >= s32{view->character->numSkeletons}) return -1;
    // The table has one entry per skeleton bone and one more behind them, which holds the number
    // of frame transforms. With 40 bones, entries 0 to 39 map bones and entry 40 is the count.
    const s32 count = skeleton->mappingTables.Get()[model].Get()[s32{skeleton->numBones}];
    return count > kMaxBones ? kMaxBones : count;
}

ChrCntl_AnimFrameRef* ChrCntl_AnimFrame_SlerpFrames(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimFrameRef* A,
                                                    ChrCntl_AnimFrameRef* B, f32 t, s32 flags) {
    if (A == nullptr || B == nullptr) return nullptr;
    ChrCntl_AnimFrameRef* R = NewResult();
    if (R == nullptr) return nullptr;
    const auto slerp = [t](ChrCntl_Transform* r, const ChrCntl_Transform* a, const ChrCntl_Transform* b) {
        SlerpEntry(r, a, b, t);
    };
    if ((flags & CHRCNTL_EVAL_NO_GM) == 0) {
        // Takes the movement of B whole, whatever t is, instead of mixing in that of A. The
        // transform is copied either way, but it counts as present just when B has it.
        if ((flags & CHRCNTL_EVAL_TAKE_NEW_GM) != 0) {
            ChrCntl_AnimFrameCursor r = ChrCntl_AnimFrame_Cursor(R, kChrCntlGameMovementBit);
            const ChrCntl_AnimFrameCursor b = ChrCntl_AnimFrame_Cursor(B, kChrCntlGameMovementBit);
            *r.transform = *b.transform;
            if (b.IsSet()) r.Set();
        } else {
            CombineEntry(R, A, B, kChrCntlGameMovementBit, slerp);
            R->frame.gameMovement.translation[3] = 0.0f;
        }
    }
    if ((flags & CHRCNTL_EVAL_GM_ONLY) == 0) {
        const s32 bones = ChrCntl_AnimView_NumFrameBones(view);
        if (A->sfRef.m_filter == B->sfRef.m_filter) {
            // Both cover the same bones: no per-bone bit tests of B.
            const bool gm = ChrCntl_AnimFrame_Cursor(R, kChrCntlGameMovementBit).IsSet();
            // The copy overwrites the presence bits of R, the game movement's among them. That bit
            // was therefore read first and is put back below; without this, R would take over A's
            // movement bit even under CHRCNTL_EVAL_NO_GM.
            std::memcpy(R->sfRef.m_buffer, A->sfRef.m_buffer, sizeof R->sfRef.m_buffer);
            R->sfRef.m_filter = Zeph::CCT::SkeletonFilter(R->sfRef.m_buffer, A->sfRef.m_filter.m_boneCount);
            ChrCntl_AnimFrameCursor r = ChrCntl_AnimFrame_Cursor(R, kChrCntlGameMovementBit);
            if (gm) r.Set(); else r.Clear();
            for (s32 i = 0; i < bones; ++i) {
                ChrCntl_Transform& out = R->frame.transform[i];
                if (ChrCntl_AnimFrame_Cursor(A, i).IsSet()) {
                    SlerpEntry(&out, &A->frame.transform[i], &B->frame.transform[i], t);
                } else {
                    out = kChrCntlIdentityTransform;
                    out.translation[3] = 0.0f;
                }
            }
        } else {
            for (s32 i = 0; i < bones; ++i) {
                // A bone that one input lacks is copied from the other and not faded: if B alone
                // has it, it shows in full even at t 0.1.
                CombineEntry(R, A, B, i, slerp);
                R->frame.transform[i].translation[3] = 0.0f;
            }
        }
        const s32 shapes = NumBlendShapes(view);
        for (s32 w = 0; w < shapes; ++w) {
            const f32 a = A->frame.blendShapeWeight[w];
            // No clamping: weights 0.2 and 0.6 at t 0.25 give 0.3, and a t outside 0..1
            // extrapolates.
            R->frame.blendShapeWeight[w] = a + t * (B->frame.blendShapeWeight[w] - a);
        }
    }
    R->frame.flags = A->frame.flags & B->frame.flags;
    return R;
}

ChrCntl_AnimFrameRef* ChrCntl_AnimFrame_AddFrames(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimFrameRef* A,
                                                  ChrCntl_AnimFrameRef* B, s32 flags) {
    return Combine(
        view, A, B, flags,
        [](ChrCntl_Transform* r, const ChrCntl_Transform* a, const ChrCntl_Transform* b) {
            // The order counts, as quaternion products do not commute: the base belongs in a and a
            // difference from ChrCntl_AnimFrame_SubtractFrames in b.
            Quat_Multiply(a->rotation, b->rotation, r->rotation);
            for (int c = 0; c < 3; ++c) r->translation[c] = a->translation[c] + b->translation[c];
            r->translation[3] = 1.0f;
        },
        [](f32 a, f32 b) { return a + b > 1.0f ? 1.0f : a + b; });
}

ChrCntl_AnimFrameRef* ChrCntl_AnimFrame_SubtractFrames(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimFrameRef* A,
                                                       ChrCntl_AnimFrameRef* B, s32 flags) {
    return Combine(
        view, A, B, flags,
        [](ChrCntl_Transform* r, const ChrCntl_Transform* a, const ChrCntl_Transform* b) {
            f32 inverse[4];
            Quat_Invert(b->rotation, inverse);
            // The inverse goes on the left so that adding the difference to B gives A's rotation
            // back: b x (inverse b x a) is a.
            Quat_Multiply(inverse, a->rotation, r->rotation);
            for (int c = 0; c < 3; ++c) r->translation[c] = a->translation[c] - b->translation[c];
            r->translation[3] = 1.0f;
        },
        [](f32 a, f32 b) { return a - b < 0.0f ? 0.0f : a - b; });
}

ChrCntl_AnimFrameRef* ChrCntl_AnimFrame_OverlayFrames(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimFrameRef* base,
                                                      ChrCntl_AnimFrameRef* overlay, s32 flags) {
    // An entry the overlay has replaces the base's, and the base shows through elsewhere. Weights
    // do not follow presence bits: the larger wins, so 0.4 and 0.7 give 0.7.
    return Combine(
        view, base, overlay, flags,
        [](ChrCntl_Transform* r, const ChrCntl_Transform*, const ChrCntl_Transform* b) { *r = *b; },
        [](f32 a, f32 b) { return a > b ? a : b; });
}

ChrCntl_AnimFrameRef* ChrCntl_AnimFrame_ScaleFrame(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimFrameRef* A, f32 s,
                                                   s32 flags) {
    if (A == nullptr) return nullptr;
    ChrCntl_AnimFrameRef* R = NewResult();
    if (R == nullptr) return nullptr;
    if ((flags & CHRCNTL_EVAL_NO_GM) == 0) {
        ChrCntl_AnimFrameCursor r = ChrCntl_AnimFrame_Cursor(R, kChrCntlGameMovementBit);
        ScaleEntry(r, ChrCntl_AnimFrame_Cursor(A, kChrCntlGameMovementBit), s);
    }
    if ((flags & CHRCNTL_EVAL_GM_ONLY) == 0) {
        const s32 bones = ChrCntl_AnimView_NumFrameBones(view);
        for (s32 i = 0; i < bones; ++i) {
            ChrCntl_AnimFrameCursor r = ChrCntl_AnimFrame_Cursor(R, i);
            ScaleEntry(r, ChrCntl_AnimFrame_Cursor(A, i), s);
        }
        const s32 shapes = NumBlendShapes(view);
        for (s32 w = 0; w < shapes; ++w) {
            // Capped from above: a weight of 0.7 with s 2 gives 1.4 and is stored as 1. A negative
            // s passes through as a negative weight.
            const f32 v = s * A->frame.blendShapeWeight[w];
            R->frame.blendShapeWeight[w] = v > 1.0f ? 1.0f : v;
        }
    }
    R->frame.flags = A->frame.flags;
    return R;
}

ChrCntl_AnimFrameRef* ChrCntl_AnimFrame_BlendedOverlayFrames(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimFrameRef* A,
                                                             ChrCntl_AnimFrameRef* B, f32 w) {
    if (A == nullptr || B == nullptr) return nullptr;
    ChrCntl_AnimFrameRef* R = NewResult();
    if (R == nullptr) return nullptr;
    // The overlay moves no character: the base frame's game movement carries on.
    ChrCntl_AnimFrameCursor rgm = ChrCntl_AnimFrame_Cursor(R, kChrCntlGameMovementBit);
    const ChrCntl_AnimFrameCursor agm = ChrCntl_AnimFrame_Cursor(A, kChrCntlGameMovementBit);
    *rgm.transform = *agm.transform;
    if (agm.IsSet()) rgm.Set();
    const s32 bones = ChrCntl_AnimView_NumFrameBones(view);
    for (s32 i = 0; i < bones; ++i) {
        CombineEntry(R, A, B, i, [w](ChrCntl_Transform* r, const ChrCntl_Transform* a, const ChrCntl_Transform* b) {
            Quat_Slerp(w, a->rotation, b->rotation, r->rotation);
            for (int c = 0; c < 3; ++c) r->translation[c] = a->translation[c] + w * (b->translation[c] - a->translation[c]);
        });
        // The blend above leaves the fourth component unwritten, while copies and identities bring
        // their own, so it is set here for all three cases.
        R->frame.transform[i].translation[3] = 0.0f;
    }
    const s32 shapes = NumBlendShapes(view);
    for (s32 k = 0; k < shapes; ++k) {
        const f32 a = A->frame.blendShapeWeight[k];
        R->frame.blendShapeWeight[k] = a + w * (B->frame.blendShapeWeight[k] - a);
    }
    R->frame.flags = A->frame.flags & B->frame.flags;
    return R;
}

// Changes the frame in place and returns the same pointer, also when there is nothing to adjust.
// With a character present, node must not be null, as its info is read without a test.
ChrCntl_AnimFrameRef* ChrCntl_AnimFrame_AdjustPose(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimFrameRef* frame,
                                                   ChrCntl_AnimNode_s* node) {
    if (frame == nullptr) return nullptr;
    const ChrCntl_ChrInfo_s* character = view != nullptr ? view->character : nullptr;
    if (character == nullptr || node->info.Address() == 0 || character->poseAdjustments.Address() == 0) return frame;
    const s32 id = static_cast<const ChrCntl_AdjustPoseInfo*>(node->info.Get())->adjustmentId;
    const ChrCntl_PoseAdjustment_s* adjustments = character->poseAdjustments.Get();
    for (s32 a = 0; a < s32{character->numPoseAdjustments}; ++a) {
        if (s32{adjustments[a].adjustmentId} != id) continue;
        const ChrCntl_PoseDelta_s* deltas = adjustments[a].poseDeltas.Get();
        for (s32 d = 0; d < s32{adjustments[a].numPoseDeltas}; ++d) {
            const s32 k = deltas[d].boneIdx;
            // An index outside the frame is skipped and the remaining deltas still apply. Presence
            // bits are neither tested nor set.
            if (k < 0 || k >= kMaxBones) continue;
            ChrCntl_Transform& bone = frame->frame.transform[k];
            const f32 rotation[4] = {deltas[d].rotation[0], deltas[d].rotation[1], deltas[d].rotation[2],
                                     deltas[d].rotation[3]};
            // An exact w of 1 means no rotation and saves the product. The output is also the
            // second input, so Quat_Multiply has to cope with that.
            if (rotation[3] != 1.0f) Quat_Multiply(rotation, bone.rotation, bone.rotation);
            for (int c = 0; c < 3; ++c) bone.translation[c] += f32{deltas[d].translation[c]};
        }
        break;
    }
    return frame;
}

ChrCntl_AnimFrameRef* ChrCntl_AnimFrame_AdjustFrameRate(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node,
                                                        ChrCntl_InstVars* vars, f32 frameNum, f32 prevFrameNum,
                                                        s32 flags, f32 factor, f32 w) {
    if (node == nullptr || node->Type() >= CHRCNTL_NODE_TYPE_COUNT) return nullptr;
    // Both frame numbers and w are divided alike, so factor 2 turns frame 30 into 15. The factor
    // must not be 0.
    return animFnTable[node->Type()](view, node, vars, frameNum / factor, prevFrameNum / factor, flags, w / factor);
}

// Evaluates the node twice, as bones and game movement get their interpolation from different
// calculations: the first pass gives the pose, the second just the movement, which then replaces
// the one in the first result.
ChrCntl_AnimFrameRef* ChrCntl_AnimFrame_AdjustFrameRateInt(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node,
                                                           ChrCntl_InstVars* vars, f32 frameNum, f32 prevFrameNum,
                                                           s32 flags, f32 factor, f32 w) {
    if (node == nullptr) return nullptr;
    const f32 nf = ChrCntl_InstVars_Get(vars, node->numFramesInstVarIndex);
    const s32 n = ChrCntl_TruncToS32(nf);
    const f32 t = frameNum / factor;
    // For a clock that moved this equals prevFrameNum / factor: with factor 2 and frames 7 to 9, t
    // is 4.5 and prev is (7 + 2) / 2 - 1 = 3.5. For a clock that stood still at 9, prev is the
    // whole frame 4.
    const f32 prev = frameNum == prevFrameNum ? std::floor(t) : (prevFrameNum + factor) / factor - 1.0f;
    ChrCntl_FrameSlerp bones;
    bones.CalcForRegularBones(t, nf, n, 1.0f);
    ChrCntl_AnimFrameRef* result = AnimTree_EvaluateSlerped(view, node, vars, &bones, prev, flags, w / factor);
    if (result == nullptr) return nullptr;
    ChrCntl_FrameSlerp movement;
    movement.CalcForGameMovement(t, n, 1.0f);
    ChrCntl_AnimFrameRef* gm =
        AnimTree_EvaluateSlerped(view, node, vars, &movement, prev, flags | CHRCNTL_EVAL_GM_ONLY, w / factor);
    if (gm == nullptr) return nullptr;
    // Just the transform is taken over; the presence bit stays as the first pass left it.
    result->frame.gameMovement = gm->frame.gameMovement;
    return result;
}
