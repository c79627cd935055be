/*
 * Runs an animation instance: sets it up and tears it down, accepts state requests, steps it by a
 * time and answers queries about bones, clips and locators. A step moves the clocks of the view
 * and of the secondary views linked through next, evaluates their trees, layers the frames into
 * one and turns that into bone matrices. The view's flags carry state between these phases. Set-up
 * has to come first, and Character_DeInitAnimViewInfo gives its allocations back. Bone modifiers
 * stay sorted by bone index because the matrix builder walks them once alongside the bones.
 */
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "kettra_rt_cct/CCTRuntime.h"
#include "kettra_rt_cct/ChrCntlInstance.h"
#include "kettra_rt_cct/ChrCntlMotion.h"
#include "kettra_rt_math.h"

namespace {

using Zeph::CCT::Character_GetStateNode;
using Matrix = f32[4][4];

// Chooses how a modifier works: with it, the modifier is applied on top of the finished bone
// matrix; without it, it replaces parts of the local transform before the parent is applied.
constexpr u16 kModAfterParent = 0x1;
constexpr u16 kModRotation = 0x4;
constexpr u16 kModTranslation = 0x8;
constexpr u16 kModEnabled = 0x10;

// Gives null when there is no allocator or no memory. The object is built in place in raw memory,
// hence FreeVars calls the destructor by hand.
ChrCntl_InstVars* NewVars() {
    Zeph::Allocator::IAllocator* allocator = Zeph::CCT::GetInstVarsAllocator();
    if (allocator == nullptr) return nullptr;
    const Zeph::TagValuePair name(Zeph::kTagAllocationName, "CCT::ChrCntl_AnimView_InitInstVars");
    void* memory = allocator->Alloc(sizeof(ChrCntl_InstVars), name);
    if (memory == nullptr) return nullptr;
    const Zeph::TagValuePair arrayName(Zeph::kTagAllocationName, "CCT::ChrCntl_InstVars_ManagedArray");
    auto* vars = new (memory) ChrCntl_InstVars{ManagedArray<float>(allocator, arrayName)};
    return vars;
}

// Nulls the caller's pointer through the reference, so a second call does nothing. The destructor
// runs first, as the object must be ended before its block is given back.
void FreeVars(ChrCntl_InstVars*& vars) {
    if (vars == nullptr) return;
    vars->~ChrCntl_InstVars();
    Zeph::CCT::GetInstVarsAllocator()->Free(vars, 0);
    vars = nullptr;
}

// An ended view would make ChrCntl_AnimView_NextFrame return early, so state requests clear these
// flags to let the new state run.
void ClearEndFlags(ChrCntl_AnimViewInfo_s* view) {
    view->flags &= ~(CHRCNTL_VIEWFLAG_ENDED | CHRCNTL_VIEWFLAG_FORCE_END | CHRCNTL_VIEWFLAG_SECONDARY_RESET);
}

// The local matrix of a transform: its rotation, row 3 its translation.
void LocalMatrix(const f32* rotation, const f32* translation, Matrix& out) {
    Quat_ToMatrix34(rotation, out);
    out[0][3] = out[1][3] = out[2][3] = 0.0f;
    out[3][0] = translation[0];
    out[3][1] = translation[1];
    out[3][2] = translation[2];
    out[3][3] = 1.0f;
}

// out = a x b (each row of a times b); out may be a.
void Multiply(const Matrix& a, const Matrix& b, Matrix& out) {
    // The product goes to a local first, which is what lets out be the same matrix as an input.
    Matrix result;
    vec4flt_mat44fltMultiplyList44(b, a, result, 4);
    std::memcpy(out, result, sizeof result);
}

ChrCntl_Transform StoredTransform(const ChrCntl_StoredTransform_s& stored) {
    ChrCntl_Transform t;
    for (int c = 0; c < 4; ++c) {
        t.rotation[c] = stored.rotation[c];
        t.translation[c] = stored.translation[c];
    }
    return t;
}

// Maps a skeleton bone to its frame transform. A negative model counts as 0, as in
// ChrCntl_AnimView_NumFrameBones, so both read the same table.
const ChrCntl_BigS32* MappingTable(const ChrCntl_AnimViewInfo_s* view, const ChrCntl_Skeleton_s* skeleton) {
    const s32 model = view->modelIndex < 0 ? 0 : view->modelIndex;
    if (skeleton->mappingTables.Address() == 0 || model >= s32{view->character->numSkeletons}) return nullptr;
    return skeleton->mappingTables.Get()[model].Get();
}

// Bind pose: every bone matrix the inverse of its inverse bind matrix.
void BindPose(ChrCntl_AnimViewInfo_s* view) {
    const ChrCntl_Skeleton_s* skeleton = ChrCntl_AnimView_Skeleton(view);
    if (skeleton == nullptr || view->boneMatrices == nullptr || skeleton->invBindMats.Address() == 0) return;
    const ChrCntl_BigF32* inverse = skeleton->invBindMats.Get();
    for (s32 b = 0; b < s32{skeleton->numBones}; ++b) {
        Matrix m;
        for (int r = 0; r < 4; ++r) {
            // Sixteen values per bone, row by row: bone 2, row 3, column 1 is entry 2 * 16 + 3 * 4
            // + 1 = 45.
            for (int c = 0; c < 4; ++c) m[r][c] = inverse[b * 16 + r * 4 + c];
        }
        mat44flt_InvertNormalized44(m, view->boneMatrices[b]);
    }
}

// Replaces the translations of the frame and keeps its rotations, so the pose takes on other bone
// lengths. keepBone retains its own translation, and overrides needs an entry for each bone up to
// the smaller of numBones and kMaxBones.
void OverrideFrameTransforms(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimFrameRef* frame, f32 (*overrides)[4], s32 keepBone,
                             const RootBoneScaleCalc* rootCalc) {
    const ChrCntl_Skeleton_s* skeleton = ChrCntl_AnimView_Skeleton(view);
    if (skeleton == nullptr) return;
    const s32 bones = s32{skeleton->numBones} < Zeph::CCT::kMaxBones ? s32{skeleton->numBones} : Zeph::CCT::kMaxBones;
    s32 first = 0;
    if (rootCalc != nullptr && rootCalc->m_ThighBoneIx != -1 && rootCalc->m_ShinBoneIx != -1 &&
        rootCalc->m_ThighBoneIx >= 0 && rootCalc->m_ThighBoneIx < bones && rootCalc->m_ShinBoneIx >= 0 &&
        rootCalc->m_ShinBoneIx < bones) {
        const auto length = [](const f32* t) {
            f32 squared = t[0] * t[0] + t[1] * t[1] + t[2] * t[2];
            // Written as a negated test so that a NaN is caught as well as an infinity.
            if (!(squared <= FLT_MAX)) squared = FLT_MAX;
            return std::sqrt(squared);
        };
        const f32 leg = length(frame->frame.transform[rootCalc->m_ShinBoneIx].translation) +
                        length(frame->frame.transform[rootCalc->m_ThighBoneIx].translation);
        if (leg > 0.001f) {
            // The leg is measured before the loop below overwrites its translations. With a leg of
            // 0.9 and a desired length of 0.45 the root moves to half its offset; first then skips
            // bone 0 so that this value stays.
            for (int c = 0; c < 3; ++c) frame->frame.transform[0].translation[c] *= rootCalc->m_DesiredLegLength / leg;
            first = 1;
        }
    }
    for (s32 b = first; b < bones; ++b) {
        if (b == keepBone) continue;
        for (int c = 0; c < 3; ++c) frame->frame.transform[b].translation[c] = overrides[b][c];
        frame->frame.transform[b].translation[3] = 1.0f;
    }
}

// The frame of the instance and of every secondary instance layered on it.
ChrCntl_AnimFrameRef* CalcChain(ChrCntl_AnimViewInfo_s* view);

bool AdvanceFrame(ChrCntl_AnimViewInfo_s* view, f32 dt) {
    bool clamped = false;
    for (ChrCntl_AnimViewInfo_s* v = view; v != nullptr; v = v->next) {
        if (dt < 0.0f) {
            v->flags |= CHRCNTL_VIEWFLAG_BACKWARDS;
        } else {
            v->flags &= ~CHRCNTL_VIEWFLAG_BACKWARDS;
        }
        // A secondary view that has ended starts its fade-out here. Its reset flag is cleared at
        // once, since a repeated reset would set the elapsed time back to 0 on the next step and
        // the fade would not finish.
        if (v != view && v->loopFlag == 0 && (v->flags & CHRCNTL_VIEWFLAG_ENDED) != 0 &&
            (v->flags & CHRCNTL_VIEWFLAG_SECONDARY_RESET) != 0) {
            v->flags &= ~CHRCNTL_VIEWFLAG_SECONDARY_RESET;
            ChrCntl_Secondary_Reset(v);
        }
        const f32 rate = kChrCntlFramesPerSecond * (v->m_AnimSpeed == 0.0f ? 1.0f : v->m_AnimSpeed);
        const f32 frames = rate * dt;
        // The step is cut to land on the last frame: with 20 frames, frame 18.5 and a step of 2,
        // the view moves 0.5 to 19.
        if ((v->flags & CHRCNTL_VIEWFLAG_CLAMP_AT_END) != 0 && v->frameNum + frames >= v->numFrames - 1.0f) {
            ChrCntl_AnimView_NextFrame(v, v->numFrames - 1.0f - v->frameNum);
            clamped = true;
        } else {
            ChrCntl_AnimView_NextFrame(v, frames);
        }
        if (v->frameNum > 0.0f && v->frameNum + frames >= v->numFrames - 1.0f && v->numFrames == 1.0f) {
            v->flags |= CHRCNTL_VIEWFLAG_CLAMP_AT_END;
        }
        if (v->secBlendDirection != 0) v->secBlendTimeElapsed += dt;
        v->curTime += dt;
    }
    // The comparison with view itself avoids endless recursion.
    if (view->m_AnimatedUVViewInfo != nullptr && view->m_AnimatedUVViewInfo != view) {
        AdvanceFrame(view->m_AnimatedUVViewInfo, dt);
    }
    return clamped;
}

}  // namespace

// Gives the weight of a secondary view and also moves its fade state along: a positive direction
// fades in, a negative one out, and 0 returns 0 without a change. The sine eases the ramp: 0.1 s
// of a 0.2 s fade is t 0.5 and weight 0.707.
f32 ChrCntl_Secondary_CalcBlendInfo(ChrCntl_AnimViewInfo_s* view, f32) {
    if (view->secBlendDirection == 0) return 0.0f;
    f32 weight = 0.0f;
    if (view->secBlendDirection > 0) {
        const f32 t = view->secBlendDuration == 0.0f ? 1.0f : view->secBlendTimeElapsed / view->secBlendDuration;
        weight = t < 1.0f ? std::sin(3.14159265f * t * 0.5f) : t;
        // With direction 0 CalcChain switches from the weighted blend to a full overlay, already
        // in this step.
        if (weight >= 1.0f) view->secBlendDirection = 0;
        return weight;
    }
    if (view->secBlendDuration > 0.0f) {
        const f32 t = 1.0f - view->secBlendTimeElapsed / view->secBlendDuration;
        if (t > 0.0f) weight = std::sin(3.14159265f * t * 0.5f);
    }
    // A finished fade-out detaches the tree, which is why CalcChain tests animTree again after
    // this call. A duration of 0 ends at once.
    if (weight <= 0.0f) ChrCntl_Secondary_ForceReset(view);
    return weight;
}

// Starts the fade-out and leaves the tree attached until ChrCntl_Secondary_CalcBlendInfo reaches
// weight 0.
void ChrCntl_Secondary_Reset(ChrCntl_AnimViewInfo_s* view) {
    view->secBlendTimeElapsed = 0.0f;
    view->secBlendDirection = -1;
}

void ChrCntl_Secondary_ForceReset(ChrCntl_AnimViewInfo_s* view) {
    view->secBlendDirection = 0;
    view->stateId = -1;
    view->animTree = nullptr;
}

namespace {

ChrCntl_AnimFrameRef* CalcChain(ChrCntl_AnimViewInfo_s* view) {
    if (view->animTree == nullptr) return nullptr;
    // Done once per chain and not per layer, as result must stay usable while the layers are
    // evaluated.
    ChrCntl_AnimFrame_ResetBlendStack();
    ChrCntl_Transform gm = kChrCntlIdentityTransform;
    view->loopFlag = 0;
    ChrCntl_AnimFrameRef* result = ChrCntl_AnimView_CalcFrame(view, &gm);
    for (ChrCntl_AnimViewInfo_s* v = view->next; v != nullptr && result != nullptr; v = v->next) {
        if (v->animTree == nullptr) continue;
        v->loopFlag = 0;
        // Pins the layer to its first frame while it fades in, undoing the advance of this step.
        if (v->secBlendInType == CHRCNTL_HOLD_FIRST && v->secBlendDirection > 0) v->frameNum = 0.0f;
        ChrCntl_AnimFrameRef* layer = ChrCntl_AnimView_CalcFrame(v, nullptr);
        if (layer == nullptr) continue;
        // Called before the skip below because it also updates the fade state, even for a view
        // that adds no frames.
        const f32 weight = ChrCntl_Secondary_CalcBlendInfo(v, 0.0f);
        if (v->secNoFrames || v->animTree == nullptr) continue;
        ChrCntl_AnimFrameRef* combined = nullptr;
        const ChrCntl_AnimNode_s* root = v->animTree;
        // A root whose first child is a subtraction yields a difference, so the layer is added to
        // the base instead of replacing it. Motion and Primary roots are ruled out before Child(0)
        // is read.
        if (root->numChildren > 0 && root->Type() != CHRCNTL_NODE_MOTION && root->Type() != CHRCNTL_NODE_PRIMARY &&
            root->Child(0)->Type() == CHRCNTL_NODE_SUBTRACT) {
            combined = ChrCntl_AnimFrame_AddFrames(view, result, layer, 0);
        } else if (v->secBlendDirection != 0) {
            combined = ChrCntl_AnimFrame_BlendedOverlayFrames(view, result, layer, weight);
        } else {
            combined = ChrCntl_AnimFrame_OverlayFrames(view, result, layer, 0);
        }
        ChrCntl_AnimFrame_ReleaseFrame(layer);
        // A failed combination costs just this layer: result stays as it was and the loop goes on.
        if (combined != nullptr) {
            ChrCntl_AnimFrame_ReleaseFrame(result);
            result = combined;
        }
    }
    if (result != nullptr && (view->flags & CHRCNTL_VIEWFLAG_NO_GAME_MOVEMENT) == 0) {
        // Overlaying may have put a layer's movement into the result. The movement gathered from
        // the first view is written back, so that layers do not move the character.
        for (int c = 0; c < 4; ++c) result->frame.gameMovement.rotation[c] = gm.rotation[c];
        for (int c = 0; c < 3; ++c) result->frame.gameMovement.translation[c] = gm.translation[c];
    }
    return result;
}

// The first Motion or Primary node down the first-child path; null when a node on the way has no child.
ChrCntl_AnimNode_s* FirstMotionNode(ChrCntl_AnimNode_s* node) {
    // The depth limit ends the walk on a tree whose links form a loop.
    for (s32 depth = 0; node != nullptr && depth < 256; ++depth) {
        const u8 type = node->Type();
        if (type == CHRCNTL_NODE_MOTION || type == CHRCNTL_NODE_PRIMARY) return node;
        if (node->numChildren < 1) return nullptr;
        node = node->Child(0);
    }
    return nullptr;
}

}  // namespace

// [SECTION] Set-up and state requests

s32 Character_InitAnimViewInfo(ChrCntl_AnimViewInfo_s* view, void* parentObject, ChrCntl_ChrInfo_s* character) {
    *view = ChrCntl_AnimViewInfo_s{};
    // The assignment above drops old pointers without freeing them, so a view in use needs
    // Character_DeInitAnimViewInfo first.
    for (ChrCntl_GMCacheEntry_s& entry : view->m_GMCache) {
        entry.m_FrameNum = -1;
        entry.m_TimeOfLastUse = 0.0f;
    }
    view->flags = CHRCNTL_VIEWFLAG_FRESH;
    view->character = character;
    view->parentObject = parentObject;
    // The indexes stay at -1 until the allocations below have worked, so after a failure
    // ChrCntl_AnimView_Skeleton gives null.
    view->modelIndex = -1;
    view->skeletonIndex = -1;
    view->stateId = -1;
    view->frameNum = 0.0f;
    view->prevFrameNum = -1.0f;
    view->numFrames = 1.0f;
    view->lastSelectChild = -1;
    view->lastSelectFrameNum = -1.0f;
    view->scaleGMTranslation[0] = view->scaleGMTranslation[1] = view->scaleGMTranslation[2] = 1.0f;
    view->m_AnimSpeed = 1.0f;
    view->m_WorldBone = -1;
    mat44flt_Identify44(view->m_WorldTransform);
    view->gameMovement = kChrCntlIdentityTransform;
    view->absoluteGM = kChrCntlIdentityTransform;
    view->instVars = NewVars();
    bool ok = view->instVars != nullptr;
    for (ChrCntl_PrevStateInfo& entry : view->prevState) {
        entry.instVars = NewVars();
        ok = ok && entry.instVars != nullptr;
    }
    ChrCntl_Transition_ClearPreviousAnims(view);
    // Nothing is freed on failure. The caller can hand the view to Character_DeInitAnimViewInfo,
    // which copes with pointers that are still null.
    if (!ok) return 0;
    Zeph::Allocator::IAllocator* allocator = Zeph::CCT::Character_GetAllocator();
    const Zeph::TagValuePair name(Zeph::kTagAllocationName, "CCT::Character_Alloc");
    constexpr u32 kModBytes = sizeof(ChrCntl_BoneMod_s) * (kChrCntlMaxBoneMods + 1);
    view->boneMods = allocator != nullptr ? static_cast<ChrCntl_BoneMod_s*>(allocator->Alloc(kModBytes, name)) : nullptr;
    if (view->boneMods == nullptr) return 0;
    std::memset(static_cast<void*>(view->boneMods), 0, kModBytes);
    view->modelIndex = 0;
    view->skeletonIndex = 0;
    s32 maxBones = 0;
    if (character != nullptr && character->skeletons.Address() != 0) {
        for (s32 s = 0; s < s32{character->numSkeletons}; ++s) {
            const s32 n = character->skeletons.Get()[s].numBones;
            if (n > maxBones) maxBones = n;
        }
    }
    view->maxBones = s16(maxBones);
    const f32 scale = character != nullptr ? f32{character->baseScale} : 1.0f;
    view->uniformScale = scale;
    // A scale of 0 has no inverse; 1 is used in its place to avoid a division by zero.
    view->invUniformScale = scale != 0.0f ? 1.0f / scale : 1.0f;
    view->flags |= CHRCNTL_VIEWFLAG_NO_AUTO_TRANSITIONS;
    ChrCntl_EventsOut_ClearEventHistory(view);
    return 1;
}

void Character_DeInitAnimViewInfo(ChrCntl_AnimViewInfo_s* view) {
    FreeVars(view->instVars);
    for (ChrCntl_PrevStateInfo& entry : view->prevState) FreeVars(entry.instVars);
    if (view->boneMods != nullptr) {
        Zeph::CCT::Character_GetAllocator()->Free(view->boneMods, 0);
        view->boneMods = nullptr;
    }
    view->numBoneMods = 0;
    // Dropped and not freed, as the set-up did not allocate it.
    view->pBlendVariables = nullptr;
}

// Returns whether the request was accepted. The take-new flag is set or cleared, and the end flags
// are cleared, even for a state that is refused.
bool ChrCntl_Extensions_TransitionToStateById(ChrCntl_AnimViewInfo_s* view, s32 stateId, bool blend, bool takeNewGM) {
    if (view == nullptr) return false;
    if (takeNewGM) {
        view->flags |= CHRCNTL_VIEWFLAG_TAKE_NEW_GM;
    } else {
        view->flags &= ~CHRCNTL_VIEWFLAG_TAKE_NEW_GM;
    }
    bool result = false;
    const ChrCntl_AnimNode_s* root = Character_GetStateNode(view->character, stateId);
    // A state root needs a known type, 1 to 15 children and an instance variable slot from 0 to
    // 127; other roots are refused before the transition code sees them.
    if (root != nullptr && root->animFnIndex < CHRCNTL_NODE_TYPE_COUNT && root->numChildren >= 1 &&
        root->numChildren <= 15 && root->numFramesInstVarIndex >= 0 && root->numFramesInstVarIndex < 128) {
        if (blend) {
            ChrCntl_Transition_TransitionToState(view, stateId, false, 0.0f);
        } else {
            ChrCntl_Transition_ChangeStateWithoutTransition(view, stateId, false, 0.0f);
        }
        // Left set, this flag would make AdvanceFrame stop the new state at its last frame too.
        view->flags &= ~CHRCNTL_VIEWFLAG_CLAMP_AT_END;
        result = true;
    }
    ClearEndFlags(view);
    return result;
}

bool ChrCntl_Extensions_TransitionToStateByIdDynamic(ChrCntl_AnimViewInfo_s* view, s32 stateId, f32 toFrame,
                                                     f32 duration, ChrCntl_MotionOut out, ChrCntl_MotionIn in, bool sync) {
    if (view == nullptr) return false;
    bool result = false;
    // -1 is the one id refused here; others go to the transition code unchecked.
    if (stateId != -1) {
        ChrCntl_Transition_TransitionToStateDynamic(view, stateId, toFrame, 0.0f, duration, out, in, sync);
        view->flags &= ~CHRCNTL_VIEWFLAG_CLAMP_AT_END;
        result = true;
    }
    ClearEndFlags(view);
    return result;
}

bool ChrCntl_Extensions_SetToStateById(ChrCntl_AnimViewInfo_s* view, s32 stateId) {
    if (view == nullptr) return false;
    bool result = false;
    if (stateId != -1) {
        ChrCntl_Transition_ChangeStateWithoutTransition(view, stateId, false, 0.0f);
        view->flags &= ~CHRCNTL_VIEWFLAG_CLAMP_AT_END;
        result = true;
    }
    ClearEndFlags(view);
    return result;
}

void ChrCntl_AnimView_SetOptFlags(ChrCntl_AnimViewInfo_s* view, s32 optFlags) {
    constexpr s32 kOptional = CHRCNTL_VIEWFLAG_NO_MATRICES | CHRCNTL_VIEWFLAG_COARSE_FRAMES |
                              CHRCNTL_VIEWFLAG_NO_GAME_MOVEMENT | CHRCNTL_VIEWFLAG_NO_PREV_BLEND;
    // Old options are cleared first, so this call replaces the set instead of adding to it. Bits
    // of optFlags outside the four options are also set, and a later call does not clear those.
    for (ChrCntl_AnimViewInfo_s* v = view; v != nullptr; v = v->next) v->flags = (v->flags & ~kOptional) | optFlags;
}

// [SECTION] One step

s32 ChrCntl_AnimView_NextFrame(ChrCntl_AnimViewInfo_s* view, f32 frames) {
    // In a looping state the flag lasts until the next step. Without a loop it stays, and the test
    // below keeps the clock at the end.
    if (view->loopFlag != 0) view->flags &= ~CHRCNTL_VIEWFLAG_ENDED;
    if ((view->flags & (CHRCNTL_VIEWFLAG_ENDED | CHRCNTL_VIEWFLAG_PAUSED)) != 0) return 0;
    if (view->animTree == nullptr) {
        view->frameNum += frames;
        return 0;
    }
    view->flags &= ~CHRCNTL_VIEWFLAG_WRAPPED;
    // The first step stays on the start frame: frames is dropped and just the transitions are
    // considered.
    if ((view->flags & CHRCNTL_VIEWFLAG_FRESH) != 0) {
        view->flags &= ~CHRCNTL_VIEWFLAG_FRESH;
        return ChrCntl_Transition_ConsiderTransitions(view, kChrCntlTriggerEveryStep);
    }
    const f32 previous = view->frameNum;
    view->frameNum += frames;
    const ChrCntl_PrevStateInfo& newest = view->prevState[ChrCntl_Transition_PrevSlot(view->prevStateHeadIndex)];
    const bool holdFirst = s32{newest.transitionInfo.inType} == CHRCNTL_HOLD_FIRST;
    // While the newest transition holds the first frame, the clip counts as longer: 30 frames and
    // a duration of 10 give a length of 40 and, without a loop, an end frame of 39.
    const f32 extra = holdFirst ? f32{newest.transitionInfo.duration} : 0.0f;
    const f32 length = view->numFrames + extra;
    const f32 wrappedNew = ChrCntl_AnimTree_WrapFrame(view->frameNum, length);
    const f32 wrappedPrev = ChrCntl_AnimTree_WrapFrame(previous, length);
    const bool firstFrame = previous == -1.0f && view->frameNum >= view->numFrames - 1.0f;
    bool ended = false;
    if ((view->flags & CHRCNTL_VIEWFLAG_BACKWARDS) == 0) {
        // Playing past the end shows as a wrapped number that drops: with length 30, 29 plus 2
        // wraps to 1. A step of 62 from frame 5 would wrap to 7 and look like no end, so steps of
        // numFrames or more are tested apart.
        ended = wrappedPrev > wrappedNew || frames >= view->numFrames || firstFrame;
    } else {
        // Negative frames do not wrap: passing below frame 0 is the start as well.
        ended = wrappedPrev < wrappedNew || -frames >= view->numFrames || firstFrame ||
                (view->frameNum < 0.0f && previous >= 0.0f);
    }
    if (!ended) return ChrCntl_Transition_ConsiderTransitions(view, kChrCntlTriggerEveryStep);
    const bool backwards = (view->flags & CHRCNTL_VIEWFLAG_BACKWARDS) != 0;
    if (view->loopFlag == 0) {
        view->flags |= CHRCNTL_VIEWFLAG_ENDED;
        view->frameNum = backwards ? 1.0f : view->numFrames - 1.0f + extra;
    } else {
        // Playing forwards, frameNum keeps its value past the end here; ChrCntl_AnimView_CalcFrame
        // subtracts gNumFramesAdjust after the evaluation.
        view->flags |= CHRCNTL_VIEWFLAG_ENDED | CHRCNTL_VIEWFLAG_WRAPPED | CHRCNTL_VIEWFLAG_COUNT_CHANGED;
        if (backwards) view->frameNum = view->numFrames - 1.0f;
    }
    return ChrCntl_Transition_ConsiderTransitions(view, kChrCntlTriggerEnd);
}

ChrCntl_AnimFrameRef* ChrCntl_AnimView_CalcFrame(ChrCntl_AnimViewInfo_s* view, ChrCntl_Transform* gmOut) {
    ChrCntl_AnimNode_s* root = view->animTree;
    if (root == nullptr || root->Type() >= CHRCNTL_NODE_TYPE_COUNT || root->numFramesInstVarIndex < 0 ||
        root->numFramesInstVarIndex > Zeph::CCT::kMaxInstVarSlot) {
        return nullptr;
    }
    // Zeroed before the evaluation, because the values found in these globals afterwards are
    // applied to the view's clock below.
    gNumFramesAdjust = 0.0f;
    gNumFramesFrameRateAdjust = 0.0f;
    s32 evalFlags = 0;
    const s32 f = view->flags;
    if ((f & CHRCNTL_VIEWFLAG_EVAL_BACKWARDS) != 0) evalFlags |= CHRCNTL_EVAL_BACKWARDS;
    if ((f & CHRCNTL_VIEWFLAG_TAKE_NEW_GM) != 0) evalFlags |= CHRCNTL_EVAL_TAKE_NEW_GM;
    if ((f & CHRCNTL_VIEWFLAG_NO_MATRICES) != 0) evalFlags |= CHRCNTL_EVAL_GM_ONLY;
    if ((f & CHRCNTL_VIEWFLAG_NO_GAME_MOVEMENT) != 0) evalFlags |= CHRCNTL_EVAL_NO_GM;
    if ((f & CHRCNTL_VIEWFLAG_ENTERED) != 0) evalFlags |= CHRCNTL_EVAL_INITIAL_GM;
    if ((f & CHRCNTL_VIEWFLAG_UV_ONLY) != 0) evalFlags |= CHRCNTL_EVAL_NO_EVENTS | CHRCNTL_EVAL_UV_ONLY;
    // -1 stands for no choice yet: if the evaluation leaves it, model 0 is used afterwards.
    view->modelIndex = -1;
    view->scaleGMTranslation[0] = view->scaleGMTranslation[1] = view->scaleGMTranslation[2] = 1.0f;
    ChrCntl_AnimFrameRef* frame = ChrCntl_Transition_EvaluateCurrentTransition(
        view, root, view->instVars, view->frameNum, view->prevFrameNum, evalFlags, view->prevStateHeadIndex);
    if (view->modelIndex == -1) view->modelIndex = 0;
    if (frame != nullptr && gmOut != nullptr) ChrCntl_GameMovement_SetFromFrame(*gmOut, frame->frame);
    ChrCntl_Transition_EvaluateCurrentNumFrames(view, root, view->instVars);
    // The correction is applied just when the clock has moved since the last evaluation; repeating
    // an evaluation with dt 0 would otherwise risk shifting it twice.
    if (view->frameNum != view->prevFrameNum) {
        view->frameNum -= gNumFramesAdjust;
        view->frameNum += gNumFramesFrameRateAdjust;
        view->prevFrameNum = view->frameNum;
    }
    view->flags &= ~CHRCNTL_VIEWFLAG_ENTERED;
    return frame;
}

// Steps by dt seconds and leaves the pose in boneMatrices unless matrices are switched off. With a
// dt other than 0 it returns false when no frame came out, and falls back to the bind pose.
bool ChrCntl_Extensions_AdvanceAnimAndBuildMatrices(ChrCntl_AnimViewInfo_s* view, f32 dt, f32 (*overrides)[4],
                                                    s32 keepBone, const RootBoneScaleCalc* rootCalc) {
    view->flags &= ~CHRCNTL_VIEWFLAG_STEP_MARK;
    const bool buildMatrices = (view->flags & CHRCNTL_VIEWFLAG_NO_MATRICES) == 0;
    if (dt == 0.0f) {
        if (view->animTree != nullptr) {
            // ChrCntl_AnimView_CalcFrame clears the entered flag. It is kept aside and restored,
            // so that a refresh with dt 0 does not use it up before the first real step.
            const s32 entered = view->flags & CHRCNTL_VIEWFLAG_ENTERED;
            view->flags |= CHRCNTL_VIEWFLAG_EVENTS_OFF;
            ChrCntl_AnimFrameRef* frame = CalcChain(view);
            view->flags = (view->flags & ~(CHRCNTL_VIEWFLAG_EVENTS_OFF | CHRCNTL_VIEWFLAG_ENTERED)) | entered;
            if (frame != nullptr) {
                // No time has passed, so the character must not move again by the last step's
                // amount.
                view->gameMovement = kChrCntlIdentityTransform;
                if (buildMatrices && ChrCntl_AnimView_Skeleton(view) != nullptr) {
                    ChrCntl_BuildMatrices_BuildAnimationFrameMatrices(view, frame);
                }
            }
        }
        view->flags &= ~CHRCNTL_VIEWFLAG_FRESH;
        return true;
    }
    AdvanceFrame(view, dt);
    ChrCntl_AnimFrameRef* frame = CalcChain(view);
    if (frame == nullptr) {
        BindPose(view);
        return false;
    }
    if ((view->flags & CHRCNTL_VIEWFLAG_NO_GAME_MOVEMENT) == 0) {
        view->gameMovement = frame->frame.gameMovement;
        view->absoluteGM = frame->frame.absoluteGM;
    } else {
        view->gameMovement = kChrCntlIdentityTransform;
        view->absoluteGM = kChrCntlIdentityTransform;
    }
    // Has to come before the matrices are built, as the builder reads the frame's translations.
    if (overrides != nullptr) OverrideFrameTransforms(view, frame, overrides, keepBone, rootCalc);
    if (buildMatrices && ChrCntl_AnimView_Skeleton(view) != nullptr) {
        ChrCntl_BuildMatrices_BuildAnimationFrameMatrices(view, frame);
    }
    return true;
}

void ChrCntl_BuildMatrices_BuildAnimationFrameMatrices(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimFrameRef* frame) {
    const ChrCntl_Skeleton_s* skeleton = ChrCntl_AnimView_Skeleton(view);
    if (skeleton == nullptr || frame == nullptr || view->boneMatrices == nullptr) return;
    const ChrCntl_BigS32* mapping = MappingTable(view, skeleton);
    if (mapping == nullptr) return;
    const ChrCntl_ChrInfo_s& character = *view->character;
    const ChrCntl_Bone_s* bones = skeleton->bones.Get();
    const s32 n = s32{skeleton->numBones} < Zeph::CCT::kMaxBones ? s32{skeleton->numBones} : Zeph::CCT::kMaxBones;
    Matrix root;
    mat44flt_Identify44(root);
    // Bones without a usable parent hang from this matrix, which is how the uniform scale reaches
    // them and their children.
    root[0][0] = root[1][1] = root[2][2] = view->uniformScale;
    f32 (*out)[4][4] = view->boneMatrices;
    const auto binding = [&](s32 index) {
        return index >= 0 && index < s32{character.numSkeletonBindings} && character.skeletonBindings.Address() != 0
                   ? StoredTransform(character.skeletonBindings.Get()[index])
                   : kChrCntlIdentityTransform;
    };
    // Source transforms: the frame's for animated bones, the binding for fixed ones, else the identity.
    const auto source = [&](s32 i) -> ChrCntl_Transform& {
        // Returns a reference into the frame and writes to it: for bones that are not animated,
        // the transform their mapping points to is replaced.
        ChrCntl_Transform& t = frame->frame.transform[s32{mapping[i]}];
        const s32 type = bones[i].bindType;
        if (type == 2) {
            t = binding(bones[i].bindTableIdx);
        } else if (type != 1) {
            t = kChrCntlIdentityTransform;
        }
        return t;
    };
    const auto parentOf = [&](s32 i) -> const Matrix& {
        const s32 parent = bones[i].parent;
        // A parent must come before its child, as its matrix has to be finished; other indexes
        // fall back to the root matrix.
        return parent >= 0 && parent < i ? out[parent] : root;
    };
    const auto build = [&](s32 i) {
        const ChrCntl_Transform& t = source(i);
        Matrix local;
        LocalMatrix(t.rotation, t.translation, local);
        Multiply(local, parentOf(i), out[i]);
    };
    if (n > 0) std::memcpy(out[0], root, sizeof root);
    if (view->numBoneMods == 0) {
        s32 world = -1;
        if (view->m_WorldBone != -1) {
            // m_WorldBone is an index into the frame's transforms, so the skeleton bone mapped to
            // it is looked up first.
            for (s32 i = 0; i < n && world < 0; ++i) world = s32{mapping[i]} == view->m_WorldBone ? i : -1;
        }
        s32 next = 0;
        if (world >= 0) {
            for (; next <= world; ++next) build(next);
            std::memcpy(view->m_WorldTransform, out[world], sizeof(Matrix));
            // Once its matrix is saved, the world bone and its ancestors become the identity, so
            // descendants built afterwards come out relative to it.
            for (s32 b = world; b >= 0 && b < n; b = bones[b].parent < b ? s32{bones[b].parent} : -1) mat44flt_Identify44(out[b]);
        }
        for (; next < n; ++next) build(next);
    } else {
        s32 mod = 0;
        for (s32 i = 0; i < n; ++i) {
            const ChrCntl_BoneMod_s* m = mod < view->numBoneMods ? &view->boneMods[mod] : nullptr;
            // One cursor is enough because the modifiers are sorted by bone index, as long as the
            // mapping rises along with the bones.
            if (m == nullptr || (m->flags & kModEnabled) == 0 || m->boneIndex != s32{mapping[i]}) {
                build(i);
                continue;
            }
            ++mod;
            const ChrCntl_Transform& t = *m->transform;
            if ((m->flags & kModAfterParent) != 0) {
                build(i);
                if (m->preModMatrix != nullptr) std::memcpy(*m->preModMatrix, out[i], sizeof(Matrix));
                if ((m->flags & kModRotation) != 0) {
                    const f32 zero[3] = {0.0f, 0.0f, 0.0f};
                    Matrix r;
                    LocalMatrix(t.rotation, (m->flags & kModTranslation) != 0 ? t.translation : zero, r);
                    // The modifier goes on the left, so its rotation and translation act in the
                    // bone's own space. A translation alone is instead added in the space of the
                    // finished matrices.
                    Multiply(r, out[i], out[i]);
                } else if ((m->flags & kModTranslation) != 0) {
                    for (int c = 0; c < 3; ++c) out[i][3][c] += t.translation[c];
                }
                continue;
            }
            if (m->preModMatrix != nullptr) {
                // Built just to hand out the unmodified matrix; out[i] is overwritten below.
                build(i);
                std::memcpy(*m->preModMatrix, out[i], sizeof(Matrix));
            }
            const ChrCntl_Transform& s = source(i);
            Matrix parent;
            std::memcpy(parent, parentOf(i), sizeof parent);
            const bool translate = (m->flags & kModTranslation) != 0;
            // Done on a copy, so the parent keeps its place. The modifier's translation then
            // counts from the origin and not from the parent's position, while still turned and
            // scaled by the parent.
            if (translate) parent[3][0] = parent[3][1] = parent[3][2] = 0.0f;
            Matrix local;
            LocalMatrix((m->flags & kModRotation) != 0 ? t.rotation : s.rotation, translate ? t.translation : s.translation,
                        local);
            Multiply(local, parent, out[i]);
        }
    }
    // Attached bones come in a second pass, since the bone they follow may have a higher index
    // than they do.
    bool attached = false;
    for (s32 i = 0; i < n; ++i) attached = attached || s32{bones[i].bindType} == 3;
    for (s32 i = 0; attached && i < n; ++i) {
        const s32 from = bones[i].bindSourceIdx;
        if (s32{bones[i].bindType} != 3 || from < 0 || from >= n) continue;
        const ChrCntl_Transform t = binding(bones[i].bindTableIdx);
        Matrix local;
        LocalMatrix(t.rotation, t.translation, local);
        Multiply(local, out[from], out[i]);
    }
    const s32 shapes = view->numBlendShapes < 0 ? 0 : (view->numBlendShapes > 64 ? 64 : view->numBlendShapes);
    std::memcpy(view->aMorphTargetCtrl, frame->frame.blendShapeWeight, sizeof(f32) * u32(shapes));
}

// [SECTION] Bone modifiers

void ChrCntl_BoneMod_Register(ChrCntl_AnimViewInfo_s* view, ChrCntl_Transform* t, f32 (*preMod)[4][4], s32 boneIndex,
                              s32 flags) {
    if (view->boneMods == nullptr || view->numBoneMods >= kChrCntlMaxBoneMods) return;
    s32 i = view->numBoneMods++;
    // Keeps the pointer and copies nothing from t, so the transform has to outlive the
    // registration; later changes to it show in the next build.
    view->boneMods[i] = ChrCntl_BoneMod_s{t, preMod, s16(boneIndex), u16(flags | kModEnabled)};
    // Moves the new entry down past higher indexes: 4 added to 2, 5, 9 ends up second. A modifier
    // goes behind those already there with the same index.
    for (; i > 0 && view->boneMods[i - 1].boneIndex > view->boneMods[i].boneIndex; --i) {
        std::swap(view->boneMods[i - 1], view->boneMods[i]);
    }
}

void ChrCntl_BoneMod_Unregister(ChrCntl_AnimViewInfo_s* view, ChrCntl_Transform* t) {
    for (s32 i = 0; i < view->numBoneMods; ++i) {
        if (view->boneMods[i].transform != t) continue;
        // The last entry fills the gap and the sort repairs the order: taking 4 out of 2, 4, 5, 9
        // gives 2, 9, 5 and then 2, 5, 9.
        view->boneMods[i] = view->boneMods[--view->numBoneMods];
        for (s32 j = 1; j < view->numBoneMods; ++j) {
            for (s32 k = j; k > 0 && view->boneMods[k - 1].boneIndex > view->boneMods[k].boneIndex; --k) {
                std::swap(view->boneMods[k - 1], view->boneMods[k]);
            }
        }
        return;
    }
}

void ChrCntl_BoneMod_SetEnable(ChrCntl_AnimViewInfo_s* view, s32 boneIndex, bool enable) {
    for (s32 i = 0; i < view->numBoneMods; ++i) {
        // Acts on the first modifier of that bone; others on the same bone keep their state.
        if (view->boneMods[i].boneIndex != boneIndex) continue;
        view->boneMods[i].flags = u16(enable ? view->boneMods[i].flags | kModEnabled : view->boneMods[i].flags & ~kModEnabled);
        return;
    }
}

// [SECTION] Queries

bool ChrCntl_Extensions_AnimEnd(ChrCntl_AnimViewInfo_s* view) {
    // A clip of one frame has nothing left to play, so it counts as ended from the start.
    return (view->flags & (CHRCNTL_VIEWFLAG_ENDED | CHRCNTL_VIEWFLAG_FORCE_END)) != 0 || view->numFrames <= 1.0f;
}

s32 ChrCntl_Extensions_BoneIndexFromHashedName(ChrCntl_AnimViewInfo_s* view, u32 hash) {
    if (view == nullptr || view->character == nullptr) return -1;
    const s32 model = view->modelIndex;
    const ChrCntl_ChrInfo_s& character = *view->character;
    if (model < 0 || model >= s32{character.numSkeletons} || character.skeletons.Address() == 0) return -1;
    const ChrCntl_Skeleton_s& skeleton = character.skeletons.Get()[model];
    const ChrCntl_IndexLookupEntry_s* table = skeleton.boneIndexLookupTable.Get();
    if (table == nullptr) return -1;
    s32 low = 0;
    s32 high = skeleton.numBones;
    // Finds the first entry not below hash, which needs the table sorted by resourceID[0] in
    // rising order. A missing hash leaves low at a different entry or behind the last one, hence
    // both tests in the return.
    while (low < high) {
        const s32 mid = low + (high - low) / 2;
        if (u32{table[mid].resourceID[0]} < hash) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low < s32{skeleton.numBones} && u32{table[low].resourceID[0]} == hash ? s32{table[low].index} : -1;
}

s32 ChrCntl_Extensions_BoneIndexFromName(ChrCntl_AnimViewInfo_s* view, const char* name) {
    return ChrCntl_Extensions_BoneIndexFromHashedName(view, Zeph::CCT::Character_HashName(name));
}

u32 ChrCntl_Extensions_HashedNameFromBoneIndex(ChrCntl_AnimViewInfo_s* view, s32 bone) {
    if (view == nullptr || view->character == nullptr) return 0;
    const s32 model = view->modelIndex;
    const ChrCntl_ChrInfo_s& character = *view->character;
    if (model < 0 || model >= s32{character.numSkeletons} || character.skeletons.Address() == 0) return 0;
    const ChrCntl_Skeleton_s& skeleton = character.skeletons.Get()[model];
    const ChrCntl_IndexLookupEntry_s* table = skeleton.boneIndexLookupTable.Get();
    // Scanned one by one because the table is ordered by hash and not by bone index. 0 means not
    // found.
    for (s32 i = 0; table != nullptr && i < s32{skeleton.numBones}; ++i) {
        if (s32{table[i].index} == bone) return table[i].resourceID[0];
    }
    return 0;
}

f32 ChrCntl_FindFirstMotionInTree(ChrCntl_AnimViewInfo_s* view, ChrCntl_MotionRef_s** out) {
    *out = nullptr;
    // A side effect callers have to expect: the view no longer counts as ended.
    view->flags &= ~CHRCNTL_VIEWFLAG_ENDED;
    ChrCntl_AnimNode_s* node = FirstMotionNode(Character_GetStateNode(view->character, view->stateId));
    if (node == nullptr) return 0.0f;
    *out = node->MotionRef();
    return ChrCntl_InstVars_Get(view->instVars, node->numFramesInstVarIndex);
}

f32 ChrCntl_LengthOfFirstMotionInState(ChrCntl_AnimViewInfo_s* view, s32 stateId) {
    if (view == nullptr) return 0.0f;
    const ChrCntl_AnimNode_s* node = FirstMotionNode(Character_GetStateNode(view->character, stateId));
    const ChrCntl_MotionRef_s* motion = node != nullptr ? node->MotionRef() : nullptr;
    // Read from the motion data, so it works for a state that is not running;
    // ChrCntl_FindFirstMotionInTree takes the length from the instance variables instead.
    return motion != nullptr ? f32(s32{motion->motion.numFrames}) : 0.0f;
}

// [SECTION] Locators and frame grabbing

s32 ChrCntl_Locator_IndexFromHashedName(const ChrCntl_AnimViewInfo_s* view, u32 hash) {
    const ChrCntl_ChrInfo_s* character = view->character;
    const s32 model = view->modelIndex;
    if (character == nullptr || character->locatorTable.Address() == 0 || model < 0 || model >= s32{character->numSkeletons}) {
        return -1;
    }
    const ChrCntl_LocatorHeader_s& list = character->locatorTable.Get()[model];
    // The index found is tied to the current model, as the locator list is chosen by modelIndex.
    for (s32 i = 0; i < s32{list.numLocators}; ++i) {
        if (u32{list.locators.Get()[i].id[0]} == hash) return i;
    }
    return -1;
}

bool ChrCntl_Locator_GetMatrix(const ChrCntl_AnimViewInfo_s* view, s32 index, f32 out[4][4]) {
    const ChrCntl_ChrInfo_s* character = view->character;
    const s32 model = view->modelIndex;
    if (character == nullptr || character->locatorTable.Address() == 0 || model < 0 || model >= s32{character->numSkeletons}) {
        return false;
    }
    const ChrCntl_LocatorHeader_s& list = character->locatorTable.Get()[model];
    if (index < 0 || index >= s32{list.numLocators}) return false;
    const ChrCntl_Locator_s& locator = list.locators.Get()[index];
    const f32 rotation[4] = {locator.rotation[0], locator.rotation[1], locator.rotation[2], locator.rotation[3]};
    const f32 translation[3] = {locator.translation[0], locator.translation[1], locator.translation[2]};
    Matrix local;
    LocalMatrix(rotation, translation, local);
    Matrix bone;
    mat44flt_Identify44(bone);
    const s32 b = locator.boneIndex;
    const ChrCntl_Skeleton_s* skeleton = ChrCntl_AnimView_Skeleton(view);
    // A fresh view has not been stepped, so its matrices are not used and the locator is given
    // relative to its bone.
    if ((view->flags & CHRCNTL_VIEWFLAG_FRESH) == 0 && view->boneMatrices != nullptr && skeleton != nullptr && b >= 0 &&
        b < s32{skeleton->numBones}) {
        std::memcpy(bone, view->boneMatrices[b], sizeof bone);
    }
    Matrix result;
    Multiply(local, bone, result);
    std::memcpy(out, result, sizeof result);
    return true;
}

// Decodes one frame of the first clip of a state into boneMatrices, without evaluating the tree or
// the transitions. The view's flags are all cleared, even when the call then fails.
bool ChrCntl_Extensions_GrabFrame(ChrCntl_AnimViewInfo_s* view, f32 frame, u32 stateId, ChrCntl_ExtensionGrabStyle style) {
    view->flags = 0;
    const ChrCntl_AnimNode_s* node = FirstMotionNode(Character_GetStateNode(view->character, s32(stateId)));
    ChrCntl_MotionRef_s* motion = node != nullptr ? node->MotionRef() : nullptr;
    if (motion == nullptr) return false;
    const Zeph::CCT::SkeletonFilterRef* filterRef = Zeph::CCT::Character_GetSkeletonFilterById(view->character, motion->skeletonFilterId);
    if (filterRef == nullptr || filterRef->m_filter.Address() == 0) return false;
    const Zeph::CCT::SkeletonFilter& filter = *filterRef->m_filter.Get();
    const f32 length = f32(s32{motion->motion.numFrames});
    f32 start = 0.0f;
    f32 end = length - 1.0f;
    if (node->Type() == CHRCNTL_NODE_PRIMARY) {
        const ChrCntl_PrimaryInfo& info = *static_cast<const ChrCntl_PrimaryInfo*>(node->info.Get());
        // Turns the frame into one of the clip: with factor 2, frame 30 becomes 15.
        if (f32{info.rateInfo.factor} > 0.0f) frame /= f32{info.rateInfo.factor};
        start = info.rangeInfo.startFrame;
        end = info.rangeInfo.endFrame;
    }
    // With length 30, frame 45 becomes 15 and 30 becomes 0. The range is applied after that, so a
    // frame outside it sticks to the nearer bound.
    if (length > 0.0f) frame = std::fmod(frame, length);
    if (frame <= start) frame = start;
    if (frame >= end) frame = end;
    bool decoded[Zeph::CCT::kMaxBones];
    ChrCntl_AnimFrame& grabbed = Zeph::CCT::s_AnimFrame;
    if (!ChrCntl_AnimFrame_ExpandFilterBones(view, motion, filter, frame, &grabbed, decoded)) return false;
    // The host's matrices are sized for the instance's skeleton: never past it, nor past a frame.
    const ChrCntl_Skeleton_s* skeleton = ChrCntl_AnimView_Skeleton(view);
    // The decoding has worked, so the call reports success though there is nowhere to write
    // matrices.
    if (skeleton == nullptr || view->boneMatrices == nullptr) return true;
    s32 bones = filter.m_boneCount;
    if (bones > s32{skeleton->numBones}) bones = skeleton->numBones;
    if (bones > Zeph::CCT::kMaxBones) bones = Zeph::CCT::kMaxBones;
    const ChrCntl_Bone_s* records = skeleton->bones.Get();
    for (s32 b = 0; b < bones; ++b) {
        const ChrCntl_Transform& t = decoded[b] ? grabbed.transform[b] : kChrCntlIdentityTransform;
        f32 (&m)[4][4] = view->boneMatrices[b];
        // The matrix serves as plain storage here: row 0 holds the quaternion, row 3 the
        // translation, and rows 1 and 2 keep their old contents.
        if (style == CHRCNTL_EXTENSIONS_GRAB_QUAT) {
            for (int c = 0; c < 4; ++c) m[0][c] = t.rotation[c];
            for (int c = 0; c < 3; ++c) m[3][c] = t.translation[c];
            m[3][3] = 0.0f;
            continue;
        }
        LocalMatrix(t.rotation, t.translation, m);
        const s32 parent = records[b].parent;
        // Parents come first in the loop, so their matrices are already in model space. Without
        // this product a bone stays relative to its parent.
        if (style == CHRCNTL_EXTENSIONS_GRAB_MODEL && parent >= 0 && parent < b) Multiply(m, view->boneMatrices[parent], m);
    }
    return true;
}
