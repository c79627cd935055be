/*
 * Moves an animation view from one state to another and builds the pose while old and new states
 * blend. A change is chosen by a matching bank rule or a direct request, then runs in a fixed
 * order: evaluate the target's variables and count, push the current state onto a three-entry
 * ring, and overwrite the view. Pose evaluation walks that ring backwards from the newest entry,
 * so a change made during a blend blends from the earlier blend. Frame counts can change
 * mid-state, and the stored frames and timings are then rescaled to match.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <new>

#include "kettra_rt_cct/CCTRuntime.h"
#include "kettra_rt_cct/ChrCntlInstance.h"

namespace {

using Zeph::CCT::Character_GetStateNode;
using Zeph::CCT::Character_IsValidStateId;

constexpr f32 kDefaultBlendDuration = 10.0f;
constexpr f32 kEpsilon = 1.1920929e-07f;
constexpr f32 kFirstStep = 2.38418579e-07f;

f32 Wrap(f32 frame, f32 n) { return ChrCntl_AnimTree_WrapFrame(frame, n); }
// Keeps the sign of the input: 1.25 gives 0.25 and -1.25 gives -0.25.
f32 Frac(f32 x) { return x - std::trunc(x); }

// Guards the table call in Evaluate and the variable read in NodeCount; a null node gets slot -1
// and so fails.
bool ValidRoot(const ChrCntl_AnimNode_s* node) {
    const s32 slot = node != nullptr ? s32{node->numFramesInstVarIndex} : -1;
    return node != nullptr && node->animFnIndex < CHRCNTL_NODE_TYPE_COUNT && slot >= 0 && slot <= Zeph::CCT::kMaxInstVarSlot;
}

bool EmptyState(const ChrCntl_AnimNode_s* root) { return root->numChildren == 0 && (root->animFnIndex & 0x80) != 0; }

f32 NodeCount(ChrCntl_InstVars* vars, const ChrCntl_AnimNode_s* node) {
    return ChrCntl_InstVars_Get(vars, node->numFramesInstVarIndex);
}

// Leaves early if the resize fails, so the copy never writes past the target's storage.
void CopyVars(ChrCntl_InstVars* to, const ChrCntl_InstVars* from) {
    if (to == nullptr || from == nullptr || to == from) return;
    const u32 n = from->mStorage.Size();
    if (!to->mStorage.resize(n)) return;
    if (n != 0) std::memcpy(to->mStorage.m_arr, from->mStorage.m_arr, sizeof(float) * n);
}

// A variable block for a state about to be entered: its variables and its count.
struct TargetVars {
    // Kept apart from the view's own block, because the old state's variables must stay intact
    // until PushState has copied them.
    ChrCntl_InstVars vars{ManagedArray<float>(Zeph::CCT::GetInstVarsAllocator())};
    f32 count = 1.0f;

    TargetVars(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* tree) {
        ChrCntl_AnimTree_EvalVariables(view, tree, &vars);
        // The count is evaluated from the block that the line above fills, so the two calls cannot
        // be swapped.
        count = ChrCntl_AnimTree_EvalNumFrames(view, tree, &vars);
    }
};

// Must run before TakeState, which overwrites the tree, variables and frame saved here. The head
// index names the slot to write next, so the oldest of the three entries is replaced. An entry
// pushed with `valid` false ends the backward walk in TransitionFromPrev.
void PushState(ChrCntl_AnimViewInfo_s* view, const ChrCntl_TransitionInfo_s* params, bool valid, f32 startFrame) {
    ChrCntl_PrevStateInfo& entry = view->prevState[view->prevStateHeadIndex];
    entry.animTree = view->animTree;
    CopyVars(entry.instVars, view->instVars);
    entry.frameNum = view->frameNum;
    // After a wrap the frame from before it is stored, so the blend goes on from where the old
    // state was. The flag is cleared because it described the state being left.
    if (valid && (view->flags & CHRCNTL_VIEWFLAG_WRAPPED) != 0) {
        entry.frameNum = view->prevFrameNum;
        view->flags &= ~CHRCNTL_VIEWFLAG_WRAPPED;
    }
    entry.numFrames = view->numFrames;
    if (params != nullptr) {
        // Copied by value, so a rule built on the caller's stack may go away afterwards.
        entry.transitionInfo = *params;
    } else {
        entry.transitionInfo = ChrCntl_TransitionInfo_s{0.0f, 0.0f, CHRCNTL_LOOP, CHRCNTL_PLAY_LOOP, 0};
    }
    entry.flagValidTransition = valid ? 1 : 0;
    entry.startFrame = startFrame;
    view->prevStateHeadIndex = s16((view->prevStateHeadIndex + 1) % 3);
}

void TakeState(ChrCntl_AnimViewInfo_s* view, s32 stateId, ChrCntl_AnimNode_s* tree, TargetVars& target, f32 frame) {
    view->stateId = stateId;
    view->animTree = tree;
    CopyVars(view->instVars, &target.vars);
    view->flags &= ~CHRCNTL_VIEWFLAG_ENDED;
    // RECOUNT makes the call below evaluate the count instead of returning the old one.
    // JUST_CHANGED stops it from rescaling the entry just pushed, whose timing is already in the
    // target's frames.
    view->flags |= CHRCNTL_VIEWFLAG_JUST_CHANGED | CHRCNTL_VIEWFLAG_ENTERED | CHRCNTL_VIEWFLAG_RECOUNT;
    ChrCntl_Transition_EvaluateCurrentNumFrames(view, tree, view->instVars);
    view->lastSelectChild = -1;
    view->lastSelectFrameNum = -1.0f;
    // Set after the recount, which may shift frameNum using the old state's count.
    view->frameNum = frame;
    // Puts the previous frame a hair before the start, so a state entered at frame 0 has a first
    // step from just below 0 up to 0.
    view->prevFrameNum = frame - kFirstStep;
}

// Carries out a rule without checking its source state, trigger, condition or frame window; the
// callers decide those. A target without a tree leaves the view untouched.
void ExecuteTransition(ChrCntl_AnimViewInfo_s* view, const ChrCntl_StateTransition_s* rule, bool frameGiven, f32 frame) {
    const s32 to = rule->toStateId;
    ChrCntl_AnimNode_s* tree = Character_GetStateNode(view->character, to);
    if (tree == nullptr) return;
    TargetVars target(view, tree);
    // A blend as long as the target is shortened for this change only: the rule is shared bank data.
    ChrCntl_TransitionInfo_s params = rule->parameters;
    // A duration of 10 into an 8-frame target becomes 7, while into a 20-frame target it stays 10.
    // The negated test also catches a NaN duration.
    if (!(f32{params.duration} < target.count)) params.duration = target.count > 0.0f ? target.count - 1.0f : 0.0f;
    // Worked out while the view still holds the old state, since the rule may scale that state's
    // frame or phase.
    const f32 start = frameGiven ? frame : ChrCntl_TransitionStartFrame(view, rule, target.count);
    PushState(view, &params, true, start);
    TakeState(view, to, tree, target, start);
}

struct FramesOnlyContext {
    f32 wrapped;
};

// Both ends of the window count as inside, and the rule's condition and trigger are not looked at.
u32 GetTransitionToFramesOnly(ChrCntl_StateTransition_s* rule, void* user) {
    const f32 wrapped = static_cast<FramesOnlyContext*>(user)->wrapped;
    return f32{rule->startFrame} <= wrapped && wrapped <= f32{rule->endFrame} ? 1u : 0u;
}

ChrCntl_StateTransition_s MakeRule(s32 from, f32 endFrame, s32 trigger, s32 to, f32 toFrame, f32 delay, f32 duration,
                                   s32 out, s32 in, s32 flags) {
    ChrCntl_StateTransition_s rule{};
    rule.fromStateId = from;
    rule.startFrame = 0.0f;
    rule.endFrame = endFrame;
    rule.onEventIndex = trigger;
    rule.toStateId = to;
    rule.toFrame = toFrame;
    rule.parameters = ChrCntl_TransitionInfo_s{delay, duration, out, in, flags};
    return rule;
}

ChrCntl_AnimFrameRef* Evaluate(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars, f32 frame,
                               f32 prev, s32 flags) {
    return animFnTable[node->Type()](view, node, vars, frame, prev, flags, 1.0f);
}

// Poses `node` at `frame`, blended with the ring entry before `head` if that entry is a valid
// transition. Each recursion steps `head` back by one and stops at the slot due to be overwritten,
// so at most two older states take part. The caller owns the returned frame reference, which is
// null for an invalid root.
ChrCntl_AnimFrameRef* TransitionFromPrev(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars,
                                         f32 frame, f32 prev, f32 count, s32 flags, s32 head) {
    if (!ValidRoot(node)) return nullptr;
    const s32 slot = ChrCntl_Transition_PrevSlot(head);
    ChrCntl_PrevStateInfo& p = view->prevState[slot];
    if (slot == view->prevStateHeadIndex || p.animTree == nullptr || p.flagValidTransition == 0) {
        if (frame < 0.0f) return Evaluate(view, node, vars, 0.0f, prev, flags);
        const f32 wrapped = Wrap(frame, count);
        // Keeps the step length across a wrap: if frame 32 wraps to 2, a previous frame of 31
        // becomes 1.
        f32 wrappedPrev = wrapped - (frame - prev);
        // Subtracting and adding back can lose the last bits, so an unwrapped previous frame is
        // restored exactly.
        if (frame < count && std::fabs(wrappedPrev - prev) <= kEpsilon) wrappedPrev = prev;
        return Evaluate(view, node, vars, wrapped, wrappedPrev, flags);
    }
    // Frames since the change began, counted on the new state's clock. With start 5 and frame 7, e
    // is 2.
    const f32 e = frame - p.startFrame;
    const f32 d = frame - prev;
    const f32 delay = p.transitionInfo.delay;
    const f32 duration = p.transitionInfo.duration;
    const bool holdFirst = s32{p.transitionInfo.inType} == CHRCNTL_HOLD_FIRST;
    const f32 nodeCount = NodeCount(vars, node);
    // During the delay only the old state shows, carried on from its stored frame by the same
    // number of frames.
    if (e < delay) {
        return TransitionFromPrev(view, p.animTree, p.instVars, p.frameNum + e, p.frameNum + (prev - p.startFrame),
                                  p.numFrames, flags | CHRCNTL_EVAL_PREV_STATE, head - 1);
    }
    if (e >= delay + duration) {
        // The new state's own clock starts after the delay, or after the whole blend if its first
        // frame was held. With start 0, delay 2, duration 10 and frame 15, that gives 13 or 3.
        const f32 f = Wrap(holdFirst ? frame - (delay + duration) : frame - delay, nodeCount);
        return Evaluate(view, node, vars, f, f - d, flags);
    }
    const bool prevBlend = (view->flags & CHRCNTL_VIEWFLAG_NO_PREV_BLEND) == 0;
    f32 w = 1.0f;
    ChrCntl_AnimFrameRef* a = nullptr;
    if (prevBlend) {
        f32 elapsed = e;
        // With both bits set the old state runs at the new state's pace: 10 frames into a 40-frame
        // target move a 20-frame source by 5, a quarter of each.
        if ((s32{p.transitionInfo.flags} & 0x3) == 0x3) elapsed *= p.numFrames / nodeCount;
        f32 old = p.frameNum + elapsed;
        if (s32{p.transitionInfo.outType} == CHRCNTL_HOLD) {
            old = p.frameNum;
        } else if (s32{p.transitionInfo.outType} != CHRCNTL_LOOP) {
            // Last frame of the loop the old state was in: with 30 frames, a stored frame of 45
            // gives 30 * 2 - 1 = 59.
            const f32 last = p.numFrames * (std::trunc(p.frameNum / p.numFrames) + 1.0f) - 1.0f;
            if (last < old) old = last;
        }
        a = TransitionFromPrev(view, p.animTree, p.instVars, old, old - d, p.numFrames, flags | CHRCNTL_EVAL_PREV_STATE,
                               head - 1);
        // Rises from 0 to 1 over the blend: delay 2, duration 10 and e = 7 give 0.5.
        if (duration > 0.0f) w = (e - delay) / duration;
    }
    // EvaluateCurrentTransition clears this flag before coming here, so it has been raised since.
    // The entry is rescaled for later evaluations, as pose `a` is already built: frame 10 of 20
    // becomes 15 of 30.
    if ((view->flags & CHRCNTL_VIEWFLAG_COUNT_CHANGED) != 0 && p.animTree != nullptr) {
        const f32 recount = ChrCntl_AnimTree_EvalNumFrames(view, p.animTree, p.instVars);
        if (recount != p.numFrames) {
            p.frameNum *= recount / p.numFrames;
            p.numFrames = recount;
        }
    }
    s32 newFlags = flags;
    f32 f = frame - delay;
    if (holdFirst) {
        f = 0.0f;
        newFlags |= CHRCNTL_EVAL_NO_EVENTS;
    }
    f = Wrap(f, nodeCount);
    // Reset between the two evaluations, so that the new state starts from 1 and not from what the
    // old one left.
    view->scaleGMTranslation[0] = view->scaleGMTranslation[1] = view->scaleGMTranslation[2] = 1.0f;
    f32 fPrev = f - d;
    if (f < nodeCount && std::fabs(fPrev - prev) <= kEpsilon) fPrev = prev;
    ChrCntl_AnimFrameRef* b = Evaluate(view, node, vars, f, fPrev, newFlags);
    if (!prevBlend) return b;
    ChrCntl_AnimFrameRef* result = ChrCntl_AnimFrame_SlerpFrames(view, a, b, w, flags);
    // The blend result is a separate reference, so both inputs are released here; on the path
    // without a previous blend, `b` itself goes to the caller.
    ChrCntl_AnimFrame_ReleaseFrame(a);
    ChrCntl_AnimFrame_ReleaseFrame(b);
    return result;
}

// [SECTION] Condition trees

using ConditionFn = f32 (*)(const ChrCntl_ConditionNode_s* node, ChrCntl_AnimViewInfo_s* view);

const ChrCntl_ConditionNode_s* ConditionChild(const ChrCntl_ConditionNode_s* node, s32 i) {
    return node->child.Get()[i].Get();
}

// A missing child counts as 0, so a comparison lacking an operand compares with 0 and a NOT
// without a child gives 1.
f32 Child(const ChrCntl_ConditionNode_s* node, s32 i, ChrCntl_AnimViewInfo_s* view) {
    if (i >= node->numChildren || node->child.Address() == 0) return 0.0f;
    return ChrCntl_ConditionTree_Evaluate(ConditionChild(node, i), view);
}

// Any nonzero child passes, evaluation stops at the first 0, and a node without children gives 1.
f32 AndFn(const ChrCntl_ConditionNode_s* node, ChrCntl_AnimViewInfo_s* view) {
    for (s32 i = 0; i < node->numChildren; ++i) {
        if (Child(node, i, view) == 0.0f) return 0.0f;
    }
    return 1.0f;
}

// Unlike AND, a child must be exactly 1 to count: a variable holding 2 passes AND but not OR or
// XOR.
f32 OrFn(const ChrCntl_ConditionNode_s* node, ChrCntl_AnimViewInfo_s* view) {
    for (s32 i = 0; i < node->numChildren; ++i) {
        if (Child(node, i, view) == 1.0f) return 1.0f;
    }
    return 0.0f;
}

// Parity over all children, with no early exit: three true children give 1, two give 0.
f32 XorFn(const ChrCntl_ConditionNode_s* node, ChrCntl_AnimViewInfo_s* view) {
    s32 ones = 0;
    for (s32 i = 0; i < node->numChildren; ++i) ones += Child(node, i, view) == 1.0f ? 1 : 0;
    return (ones & 1) != 0 ? 1.0f : 0.0f;
}

f32 NotFn(const ChrCntl_ConditionNode_s* node, ChrCntl_AnimViewInfo_s* view) {
    return Child(node, 0, view) == 0.0f ? 1.0f : 0.0f;
}

// Comparisons evaluate child 1 first, then child 0.
template <typename Compare>
f32 CompareFn(const ChrCntl_ConditionNode_s* node, ChrCntl_AnimViewInfo_s* view) {
    const f32 b = Child(node, 1, view);
    const f32 a = Child(node, 0, view);
    return Compare{}(a, b) ? 1.0f : 0.0f;
}

f32 VariableFn(const ChrCntl_ConditionNode_s* node, ChrCntl_AnimViewInfo_s* view) {
    return ChrCntl_Variable_EvalValue(node->variableIndex, view);
}

f32 ConstantFn(const ChrCntl_ConditionNode_s* node, ChrCntl_AnimViewInfo_s*) { return node->constant; }

// The order is part of the data format, since nodes store an index into it: 0 is AND, 6 is
// greater-than, 11 is a constant. A new entry also needs the bound in
// ChrCntl_ConditionTree_Evaluate raised.
constexpr ConditionFn conditionFnTable[12] = {
    AndFn,
    OrFn,
    XorFn,
    NotFn,
    CompareFn<std::equal_to<f32>>,
    CompareFn<std::not_equal_to<f32>>,
    CompareFn<std::greater<f32>>,
    CompareFn<std::less<f32>>,
    CompareFn<std::greater_equal<f32>>,
    CompareFn<std::less_equal<f32>>,
    VariableFn,
    ConstantFn,
};

}  // namespace

// The second modulo is needed because % keeps the sign and the backward walk passes heads below 0:
// head 0 gives slot 2, and head -1 gives slot 1.
s32 ChrCntl_Transition_PrevSlot(s32 head) { return ((head - 1) % 3 + 3) % 3; }

f32 ChrCntl_ConditionTree_Evaluate(const ChrCntl_ConditionNode_s* node, ChrCntl_AnimViewInfo_s* view) {
    if (node == nullptr || node->conditionFnIndex >= 12) return 0.0f;
    return conditionFnTable[node->conditionFnIndex](node, view);
}

void ChrCntl_Transition_ClearPreviousAnims(ChrCntl_AnimViewInfo_s* view) {
    for (ChrCntl_PrevStateInfo& entry : view->prevState) {
        entry.animTree = nullptr;
        // The variable block stays with its entry and is only emptied, so PushState can fill it
        // again.
        if (entry.instVars != nullptr) entry.instVars->mStorage.resize(0);
        entry.frameNum = 0.0f;
        // One rather than zero, because blending divides by this count.
        entry.numFrames = 1.0f;
        entry.transitionInfo = ChrCntl_TransitionInfo_s{0.0f, 0.0f, CHRCNTL_LOOP, CHRCNTL_PLAY_LOOP, 0};
        entry.startFrame = 0.0f;
        entry.flagValidTransition = 0;
    }
    view->prevStateHeadIndex = 0;
}

// Bit 0x1 makes toFrame a fraction of the target's count `n`, and bit 0x2 makes it a factor on the
// current frame. With neither bit it is returned as it stands, even if negative.
f32 ChrCntl_TransitionStartFrame(ChrCntl_AnimViewInfo_s* view, const ChrCntl_StateTransition_s* rule, f32 n) {
    const s32 flags = rule->parameters.flags;
    const f32 toFrame = rule->toFrame;
    f32 s = toFrame;
    if ((flags & 0x1) != 0) {
        // With both bits the current phase carries over: frame 45 of 30 is phase 0.5, so a
        // 40-frame target and toFrame 1 start at 20. With 0x1 alone, toFrame 0.25 gives 10.
        s = (flags & 0x2) != 0 ? n * Frac(view->frameNum / view->numFrames) * toFrame : toFrame * n;
        // Negative values count back from the end: -0.25 of 40 frames is -10, which becomes 30.
        if (toFrame < 0.0f) s = n + s;
    } else if ((flags & 0x2) != 0) {
        s = view->frameNum * toFrame;
        if (s < 0.0f) s = n + s;
    }
    return s;
}

// Takes the first rule in order that passes and returns its index plus one, so that 0 can mean no
// change.
s32 ChrCntl_Transition_ConsiderTransitions(ChrCntl_AnimViewInfo_s* view, s32 trigger) {
    if ((view->flags & CHRCNTL_VIEWFLAG_NO_AUTO_TRANSITIONS) != 0 || view->character == nullptr) return 0;
    const f32 wrapped = Wrap(view->frameNum, view->numFrames);
    ChrCntl_StateTransition_s** rules = nullptr;
    const s32 count = Zeph::CCT::Character_GetOrderedTransitions(view->character, &rules);
    for (s32 i = 0; i < count; ++i) {
        const ChrCntl_StateTransition_s* rule = rules[i];
        const s32 from = rule->fromStateId;
        const s32 onEvent = rule->onEventIndex;
        // A source of -1 matches any state. The condition tree runs only once the cheaper state
        // and trigger tests have passed.
        if ((from != -1 && from != view->stateId) || !Character_IsValidStateId(view->character, rule->toStateId) ||
            (onEvent != kChrCntlTriggerEveryStep && onEvent != trigger) ||
            (rule->condition.Address() != 0 && ChrCntl_ConditionTree_Evaluate(rule->condition.Get(), view) == 0.0f) ||
            !(f32{rule->startFrame} <= wrapped && wrapped <= f32{rule->endFrame})) {
            continue;
        }
        ExecuteTransition(view, rule, false, 0.0f);
        // Stops at once, because the state and wrapped frame used for matching no longer describe
        // the view.
        return i + 1;
    }
    return 0;
}

// Uses a bank rule whose frame window fits, or else a default blend. A null result means that no
// rule was found, not that the state stayed the same.
ChrCntl_StateTransition_s* ChrCntl_Transition_TransitionToState(ChrCntl_AnimViewInfo_s* view, s32 to, bool frameGiven,
                                                                f32 frame) {
    FramesOnlyContext context{Wrap(view->frameNum, view->numFrames)};
    const s32 found =
        Zeph::CCT::Character_EnumerateTransitionsFromTo(view->character, view->stateId, to, GetTransitionToFramesOnly, &context);
    if (found >= 0) {
        ChrCntl_StateTransition_s** rules = nullptr;
        Zeph::CCT::Character_GetOrderedTransitions(view->character, &rules);
        ExecuteTransition(view, rules[found], frameGiven, frame);
        return rules[found];
    }
    // Source, window and trigger are fillers here, as ExecuteTransition reads only the target,
    // toFrame and the parameters.
    const ChrCntl_StateTransition_s st =
        MakeRule(0, 0.0f, 0, to, 0.0f, 0.0f, kDefaultBlendDuration, CHRCNTL_PLAY_TILL_LAST, CHRCNTL_PLAY_LOOP, 0);
    ExecuteTransition(view, &st, frameGiven, frame);
    return nullptr;
}

// With `sync`, toFrame multiplies the carried-over phase: 1 keeps the phase, while 0 starts the
// target at frame 0.
void ChrCntl_Transition_TransitionToStateDynamic(ChrCntl_AnimViewInfo_s* view, s32 to, f32 toFrame, f32 delay, f32 duration,
                                                 ChrCntl_MotionOut out, ChrCntl_MotionIn in, bool sync) {
    const ChrCntl_StateTransition_s rule = MakeRule(view->stateId, view->numFrames + 1.0f, kChrCntlTriggerDynamic, to,
                                                    toFrame, delay, duration, out, in, sync ? 0x3 : 0);
    ExecuteTransition(view, &rule, false, 0.0f);
}

void ChrCntl_Transition_ChangeStateWithoutTransition(ChrCntl_AnimViewInfo_s* view, s32 stateId, bool frameGiven, f32 frame) {
    ChrCntl_AnimNode_s* tree = Character_GetStateNode(view->character, stateId);
    if (tree == nullptr) return;
    TargetVars target(view, tree);
    // Pushed as invalid, so the new state appears at full weight and older blends are cut off.
    PushState(view, nullptr, false, 0.0f);
    TakeState(view, stateId, tree, target, frameGiven ? frame : 0.0f);
}

ChrCntl_AnimFrameRef* ChrCntl_Transition_EvaluateCurrentTransition(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* root,
                                                                   ChrCntl_InstVars* vars, f32 frame, f32 prev,
                                                                   s32 flags, s32 head) {
    if (EmptyState(root)) return nullptr;
    if ((view->flags & CHRCNTL_VIEWFLAG_COUNT_CHANGED) != 0) {
        view->flags = (view->flags & ~CHRCNTL_VIEWFLAG_COUNT_CHANGED) | CHRCNTL_VIEWFLAG_RECOUNT;
        // Saved first, because the recount overwrites view->numFrames while the frame still has to
        // be mapped from the old count.
        const f32 old = view->numFrames;
        const f32 recount = ChrCntl_Transition_EvaluateCurrentNumFrames(view, root, vars);
        frame = ChrCntl_AnimView_ChangeNumFrames(view, root, vars, recount, old, frame, flags);
    }
    return TransitionFromPrev(view, root, vars, frame, prev, view->numFrames, flags, head);
}

f32 ChrCntl_Transition_EvaluateCurrentNumFrames(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* root,
                                                ChrCntl_InstVars* vars) {
    if (EmptyState(root)) return 1.0f;
    if ((view->flags & CHRCNTL_VIEWFLAG_RECOUNT) == 0) return view->numFrames;
    const f32 n = ChrCntl_AnimTree_EvalNumFrames(view, root, vars);
    const f32 old = view->numFrames;
    if (n != old) {
        // Keeps the place within the loop: frame 10 of 21 is halfway, so 41 frames add 20 * 0.5
        // and give 20. A count of 1 is skipped, as it would divide by zero.
        if (old != 1.0f) view->frameNum += (n - old) * Frac(view->frameNum / (old - 1.0f));
        ChrCntl_PrevStateInfo& p = view->prevState[ChrCntl_Transition_PrevSlot(view->prevStateHeadIndex)];
        if ((view->flags & CHRCNTL_VIEWFLAG_JUST_CHANGED) == 0 && p.flagValidTransition != 0 && p.animTree != nullptr) {
            // The running blend is measured in this state's frames, so it stretches too: going
            // from 20 to 40 frames turns a delay of 2 into 4.
            const f32 scale = n / old;
            p.startFrame *= scale;
            p.transitionInfo.delay = f32{p.transitionInfo.delay} * scale;
            p.transitionInfo.duration = f32{p.transitionInfo.duration} * scale;
        }
    }
    // Only the first recount after a change leaves the previous transition's timing alone.
    view->flags &= ~(CHRCNTL_VIEWFLAG_JUST_CHANGED | CHRCNTL_VIEWFLAG_RECOUNT);
    view->numFrames = n;
    return n;
}

// The delay counts as transitioning too, and the end matches the point where TransitionFromPrev
// drops the old state.
bool ChrCntl_Transition_CurrentlyTransitioning(ChrCntl_AnimViewInfo_s* view, s32 head) {
    const s32 slot = ChrCntl_Transition_PrevSlot(head);
    const ChrCntl_PrevStateInfo& p = view->prevState[slot];
    if (slot == view->prevStateHeadIndex || p.animTree == nullptr || p.flagValidTransition == 0) return false;
    return view->frameNum - p.startFrame < f32{p.transitionInfo.delay} + f32{p.transitionInfo.duration};
}
