/*
 * Evaluates animation trees by dispatching on node type through three parallel tables: one gives a
 * pose, one a frame count and one refreshes variables. Variables have to be evaluated before
 * counts, and counts before poses, because each stage reads what the earlier one left in the
 * instance variable slots. A parent maps its frame into its children's time, evaluates them
 * recursively and combines their poses. Poses are blend-stack frames: a node that combines
 * children releases theirs and passes its own result up. Null stands for no pose throughout.
 */
#include <cmath>

#include "kettra_rt_cct/ChrCntlAnimTree.h"
#include "kettra_rt_cct/ChrCntlMotion.h"

namespace {

using Zeph::CCT::Character_GetAnimatedUVFilterById;
using Zeph::CCT::Character_GetSkeletonFilterById;

// Nothing checks the type: T must be the record that belongs to the node's type, and the node must
// have a record.
template <typename T>
const T& Info(const ChrCntl_AnimNode_s* node) {
    return *static_cast<const T*>(node->info.Get());
}

// Reads the count stored by the last count pass or count change; a slot never written gives 0.
f32 NF(ChrCntl_InstVars* vars, const ChrCntl_AnimNode_s* node) {
    return ChrCntl_InstVars_Get(vars, node->numFramesInstVarIndex);
}

f32 Trunc(f32 x) { return std::trunc(x); }

s32 NumChildren(const ChrCntl_AnimNode_s* node) { return node->numChildren; }

// The first int of a child's record for a rate parent; 0 (whole frames) when it has none.
s32 WholeFramesFlag(const ChrCntl_AnimNode_s* child) {
    return child->childInfo.Address() != 0 ? s32{*static_cast<const ChrCntl_BigS32*>(child->childInfo.Get())} : 0;
}

// Two reversals cancel, so a Reverse node under backwards play runs its children forwards.
bool PlaysBackwards(s32 flags) {
    return ((flags & CHRCNTL_EVAL_BACKWARDS) != 0) != ((flags & CHRCNTL_EVAL_REVERSED) != 0);
}

// True when play has looped or just begun. Going forwards, a step from 28 to 1 or from -1 to 0
// counts; going backwards, a frame that rises does.
bool Restarted(f32 frame, f32 prevFrame, s32 flags) {
    if (PlaysBackwards(flags)) return prevFrame < frame;
    return prevFrame > frame || (prevFrame < 0.0f && frame >= 0.0f);
}

ChrCntl_AnimFrameRef* Eval(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars, f32 frame,
                           f32 prevFrame, s32 flags, f32 timeScale) {
    return AnimTree_Evaluate(view, node, vars, frame, prevFrame, flags, timeScale);
}

// Lays the children end to end. With counts 10 and 20, frame 12 is frame 2 of the second child. On
// a step from 9 to 10 that child gets 0 and -1, which Restarted takes as a fresh start.
ChrCntl_AnimFrameRef* SequenceWalk(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars,
                                   f32 frame, f32 prevFrame, s32 flags, f32 timeScale) {
    const s32 n = NumChildren(node);
    if (n <= 0) return nullptr;
    f32 start = 0.0f;
    for (s32 i = 0; i < n; ++i) {
        ChrCntl_AnimNode_s* child = node->Child(i);
        const f32 count = NF(vars, child);
        // The comparison is strict, so a frame equal to a child's end belongs to the next child.
        if (start + count > frame) return Eval(view, child, vars, frame - start, prevFrame - start, flags, timeScale);
        start += count;
    }
    return Eval(view, node->Child(n - 1), vars, frame - start, prevFrame - start, flags, timeScale);
}

// The motion leaf's builder; the instance takes its model from the first motion it evaluates.
ChrCntl_FrameBuilder MotionBuilder(ChrCntl_AnimViewInfo_s* view, ChrCntl_MotionRef_s* motion) {
    if (view->modelIndex == -1) view->modelIndex = s16(ChrCntl_Motion_ModelIndex(motion));
    return ChrCntl_FrameBuilder(view, motion, Character_GetSkeletonFilterById(view->character, motion->skeletonFilterId),
                                Character_GetAnimatedUVFilterById(view->character, motion->animatedUVFilterId));
}

ChrCntl_AnimFrameRef* Build(ChrCntl_AnimViewInfo_s* view, ChrCntl_FrameBuilder& builder, ChrCntl_MotionRef_s* motion,
                            f32 frame, f32 prevFrame, f32 length, f32 rate, s32 flags) {
    // Set before the length check, so a motion without frames still becomes the current one, and
    // SelectFn no longer sees a null current motion.
    view->loopFlag |= s32{motion->isLooping};
    view->curMotion = motion;
    const s32 dataFrames = motion->motion.numFrames;
    if (dataFrames <= 0) return nullptr;
    // This flag asks for the game movement alone, so no bones are built.
    if ((flags & CHRCNTL_EVAL_GM_ONLY) != 0) {
        return builder.ConstructGameMovementFrame(frame, prevFrame, length, dataFrames, rate, flags);
    }
    return builder.ConstructFullAnimationFrame(frame, prevFrame, length, dataFrames, rate, flags);
}

// [SECTION] Nodes that play motions, map time or change one child's frame

ChrCntl_AnimFrameRef* MotionFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars, f32 frame,
                               f32 prevFrame, s32 flags, f32) {
    ChrCntl_MotionRef_s* motion = node->MotionRef();
    if (motion == nullptr) return nullptr;
    ChrCntl_FrameBuilder builder = MotionBuilder(view, motion);
    const f32 n = NF(vars, node);
    // The rate is the stored count over the motion's own length: 60 over 30 data frames gives 2.
    // With no data frames Build returns before the rate is used.
    return Build(view, builder, motion, frame, prevFrame, n, n / f32(s32{motion->motion.numFrames}), flags);
}

ChrCntl_AnimFrameRef* PrimaryFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars, f32 frame,
                                f32 prevFrame, s32 flags, f32) {
    ChrCntl_MotionRef_s* motion = node->MotionRef();
    if (motion == nullptr) return nullptr;
    ChrCntl_FrameBuilder builder = MotionBuilder(view, motion);
    // Comes after the builder is made, so even a pre-pass lets the instance take its model, but it
    // fires no events and uses no frame slot.
    if ((flags & CHRCNTL_EVAL_PREPASS) != 0) return nullptr;
    const f32 n = NF(vars, node);
    // A state being blended out must stay silent, and events are tested on the frame before the
    // range clamp below.
    if ((flags & CHRCNTL_EVAL_PREV_STATE) == 0) ChrCntl_Motion_ProcessEvents(motion, view, frame, prevFrame, n, flags);
    const ChrCntl_PrimaryInfo& info = Info<ChrCntl_PrimaryInfo>(node);
    const f32 start = info.rangeInfo.startFrame;
    const f32 end = info.rangeInfo.endFrame;
    // With an end frame of 40, a range that starts at 0 stops at 40 and other ranges stop at 39.
    if (start == 0.0f) {
        if (frame > end) frame = end;
    } else if (frame > end - 1.0f) {
        frame = end - 1.0f;
    }
    return Build(view, builder, motion, frame, prevFrame, n, info.rateInfo.factor, flags);
}

// The host supplies the pose. It must be a blend-stack frame, because parent nodes release it like
// any child's frame.
ChrCntl_AnimFrameRef* RagdollFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars, f32 frame,
                                f32 prevFrame, s32 flags, f32 timeScale) {
    if (view->m_RagdollAnimFnCallback == nullptr) return nullptr;
    return view->m_RagdollAnimFnCallback(view, node, vars, frame, prevFrame, flags, timeScale);
}

ChrCntl_AnimFrameRef* StitchFn(ChrCntl_AnimViewInfo_s*, ChrCntl_AnimNode_s*, ChrCntl_InstVars*, f32, f32, s32, f32) {
    return nullptr;
}

ChrCntl_AnimFrameRef* SequenceFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars,
                                 f32 frame, f32 prevFrame, s32 flags, f32 timeScale) {
    return SequenceWalk(view, node, vars, frame, prevFrame, flags, timeScale);
}

ChrCntl_AnimFrameRef* ReverseFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars, f32 frame,
                                f32 prevFrame, s32 flags, f32 timeScale) {
    if (NumChildren(node) <= 0) return nullptr;
    // Mirrors time about the last frame: with 30 frames, a step from 3 to 4 becomes one from 26 to
    // 25. Toggling the flag tells nodes below that their time now runs the other way.
    const f32 last = NF(vars, node) - 1.0f;
    return SequenceWalk(view, node, vars, last - frame, last - prevFrame, flags ^ CHRCNTL_EVAL_REVERSED, timeScale);
}

ChrCntl_AnimFrameRef* AdjustPoseFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars,
                                   f32 frame, f32 prevFrame, s32 flags, f32 timeScale) {
    // The walked frame is not released here; what the adjustment returns is the frame the parent
    // then owns.
    return ChrCntl_AnimFrame_AdjustPose(view, SequenceWalk(view, node, vars, frame, prevFrame, flags, timeScale), node);
}

ChrCntl_AnimFrameRef* RepeatFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars, f32 frame,
                               f32 prevFrame, s32 flags, f32 timeScale) {
    const ChrCntl_RepeatInfo& info = Info<ChrCntl_RepeatInfo>(node);
    const s32 slot = info.numRepeatsInstVarIndex;
    // The number of repeats changes only when play starts over, so a running loop keeps its
    // length.
    if (Restarted(frame, prevFrame, flags)) {
        const f32 old = ChrCntl_InstVars_Get(vars, slot);
        const f32 minimum = info.minNumRepeats;
        const f32 maximum = info.maxNumRepeats;
        // The value counts extra plays and is not rounded. Limits of 1 and 3 give 1 to 4, so 2.5
        // means three and a half plays; when the maximum is not above the minimum, no random
        // number is drawn.
        const f32 repeats =
            maximum > minimum ? minimum + ChrCntl_RandFloatZeroToOne() * (1.0f + (maximum - minimum)) : minimum;
        ChrCntl_InstVars_Set(vars, slot, repeats);
        if (repeats != old) {
            const f32 n = NF(vars, node);
            // Dividing by the old plays gives one cycle: 30 frames with 2 repeats is a cycle of
            // 10, so 1 repeat makes 20.
            const f32 count = n / (1.0f + old) * (1.0f + repeats);
            frame = ChrCntl_AnimView_ChangeNumFrames(view, node, vars, count, n, frame, flags);
            ChrCntl_InstVars_Set(vars, node->numFramesInstVarIndex, count);
        }
    }
    // With a cycle of 10, frame 9 stays 9 and frame 10 becomes 1, as the end of one cycle is also
    // the start of the next.
    const f32 cycle = NF(vars, node) / (1.0f + ChrCntl_InstVars_Get(vars, slot));
    return SequenceWalk(view, node, vars, ChrCntl_AnimTree_WrapFrame(frame, cycle),
                        ChrCntl_AnimTree_WrapFrame(prevFrame, cycle), flags, timeScale);
}

ChrCntl_AnimFrameRef* FrameRangeFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars,
                                   f32 frame, f32 prevFrame, s32 flags, f32 timeScale) {
    if (NumChildren(node) < 1) return nullptr;
    const ChrCntl_FrameRangeInfo& info = Info<ChrCntl_FrameRangeInfo>(node);
    f32 shifted = frame + f32{info.startFrame};
    // Holds the end of the range: from 10 to 25, frame 20 would be 30 and becomes 25.
    if (shifted > f32{info.endFrame}) shifted = info.endFrame;
    return Eval(view, node->Child(0), vars, shifted, prevFrame, flags, timeScale);
}

ChrCntl_AnimFrameRef* FrameRateFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars,
                                  f32 frame, f32 prevFrame, s32 flags, f32 timeScale) {
    if (NumChildren(node) < 1) return nullptr;
    // The child is evaluated inside this call, which also maps the frame by the factor.
    return ChrCntl_AnimFrame_AdjustFrameRate(view, node->Child(0), vars, frame, prevFrame, flags,
                                             Info<ChrCntl_FrameRateInfo>(node).factor, timeScale);
}

ChrCntl_AnimFrameRef* FrameRateIntFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars,
                                     f32 frame, f32 prevFrame, s32 flags, f32 timeScale) {
    if (NumChildren(node) < 1) return nullptr;
    return ChrCntl_AnimFrame_AdjustFrameRateInt(view, node->Child(0), vars, frame, prevFrame, flags,
                                                Info<ChrCntl_FrameRateInfo>(node).factor, timeScale);
}

// Declared early because the two nodes below refresh their variable while being evaluated, ahead
// of the definitions.
void VariablesFrameRateFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars);
void VariablesSelectFrameFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars);

// The count of a rate node over a child of count c: whole frames when the child's flag is 0.
f32 RateCount(const ChrCntl_AnimNode_s* child, f32 c, f32 factor, bool rounded) {
    f32 count = 0.0f;
    if (WholeFramesFlag(child) == 0) {
        // Scales the gaps between frames, not the frames: 11 frames at 0.5 have 10 gaps, which
        // become 5, hence 6 frames.
        const f32 v = (c - 1.0f) * factor + 1.0f;
        count = Trunc(v);
        // 10 frames at 0.75 give 7.75, so 7 when truncated and 8 when rounded.
        if (rounded && v - count >= 0.5f) count += 1.0f;
    } else {
        count = c * factor;
    }
    // Counts are used as divisors, so zero becomes one frame.
    return count == 0.0f ? 1.0f : count;
}

ChrCntl_AnimFrameRef* VariableFrameRateFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars,
                                          f32 frame, f32 prevFrame, s32 flags, f32 timeScale) {
    if (NumChildren(node) < 1) return nullptr;
    const ChrCntl_VariableFrameRateInfo& info = Info<ChrCntl_VariableFrameRateInfo>(node);
    // A node that is not continuous keeps its scale until play starts over, so the speed stays
    // fixed within a loop.
    if (s32{info.continuous} != 0 || Restarted(frame, prevFrame, flags)) VariablesFrameRateFn(view, node, vars);
    const f32 s = ChrCntl_InstVars_Get(vars, info.scaleFactorInstVarIndex);
    ChrCntl_AnimNode_s* child = node->Child(0);
    const f32 count = RateCount(child, NF(vars, child), s, false);
    const f32 n = NF(vars, node);
    f32 rescaled = frame;
    // Previous states, pre-passes and overlays keep the given frame and add nothing to the shared
    // total.
    if ((flags & (CHRCNTL_EVAL_PREV_STATE | CHRCNTL_EVAL_PREPASS | CHRCNTL_EVAL_OVERLAY)) == 0) {
        // Keeps the relative position when the length changes: frame 10 of 20 becomes 15 of 30,
        // and the shift of 5, divided by the time scale, is reported.
        rescaled = count * frame / n;
        ChrCntl_AnimView_AddNumFramesFrameRateAdjust((rescaled - frame) / timeScale);
    }
    ChrCntl_AnimFrameRef* result =
        ChrCntl_AnimFrame_AdjustFrameRate(view, child, vars, rescaled, prevFrame, flags, s, timeScale);
    // Done last because the rescaling above needs the old count. The returned frame is not needed,
    // as the child has already been evaluated.
    ChrCntl_AnimView_ChangeNumFrames(view, node, vars, count, NF(vars, node), rescaled, flags);
    return result;
}

ChrCntl_AnimFrameRef* VariableSelectFrameFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node,
                                            ChrCntl_InstVars* vars, f32, f32, s32 flags, f32 timeScale) {
    if (NumChildren(node) < 1) return nullptr;
    // The frame passed in is ignored; the host variable alone picks the position.
    VariablesSelectFrameFn(view, node, vars);
    const f32 position = ChrCntl_InstVars_Get(vars, Info<ChrCntl_VariableSelectFrameInfo>(node).framePositionVarIndex);
    ChrCntl_AnimNode_s* child = node->Child(0);
    // The position runs from 0 to 1 over the gaps: 0.5 of a 31-frame child is frame 15.
    const f32 f = (NF(vars, child) - 1.0f) * position;
    // Equal current and previous frames mean a step of zero, so a Primary child fires no events.
    return Eval(view, child, vars, f, f, flags, timeScale);
}

ChrCntl_AnimFrameRef* ScaleGMTransFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars,
                                     f32 frame, f32 prevFrame, s32 flags, f32 timeScale) {
    if (NumChildren(node) < 1) return nullptr;
    const ChrCntl_GameMovementTranslationScaleInfo& info = Info<ChrCntl_GameMovementTranslationScaleInfo>(node);
    // The view holds the scale before the child runs and keeps it afterwards; the child's own game
    // movement is scaled once it has returned.
    view->scaleGMTranslation[0] = info.x;
    view->scaleGMTranslation[1] = info.y;
    view->scaleGMTranslation[2] = info.z;
    ChrCntl_AnimFrameRef* result = Eval(view, node->Child(0), vars, frame, prevFrame, flags, timeScale);
    if (result != nullptr) ChrCntl_GameMovement_ScaleTranslation(&result->frame.gameMovement, info.x, info.y, info.z);
    return result;
}

// The motion whose events an EventCheck node fires: three levels down the first-child path, through
// nodes that have children, ending at a node that plays a motion; null otherwise.
ChrCntl_MotionRef_s* EventCheckMotion(ChrCntl_AnimNode_s* node) {
    ChrCntl_AnimNode_s* at = node;
    for (int level = 0; level < 3; ++level) {
        const u8 type = at->Type();
        // These types are refused before Child(0) is read, as their motion sits where other nodes
        // hold children. A motion fewer than three levels down therefore gives null.
        if (type == CHRCNTL_NODE_MOTION || type == CHRCNTL_NODE_PRIMARY || at->numChildren < 1) return nullptr;
        at = at->Child(0);
        if (at == nullptr) return nullptr;
    }
    const u8 type = at->Type();
    return type == CHRCNTL_NODE_MOTION || type == CHRCNTL_NODE_PRIMARY ? at->MotionRef() : nullptr;
}

ChrCntl_AnimFrameRef* EventCheckFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars,
                                   f32 frame, f32 prevFrame, s32 flags, f32 timeScale) {
    // The child is not visited in a pre-pass, so selections below this node do not settle there.
    if ((flags & CHRCNTL_EVAL_PREPASS) != 0 || NumChildren(node) < 1) return nullptr;
    if ((flags & CHRCNTL_EVAL_PREV_STATE) == 0) {
        if (ChrCntl_MotionRef_s* motion = EventCheckMotion(node)) {
            // Events are matched against this node's frame and count, not against the time the
            // motion gets after the nodes between have mapped it.
            ChrCntl_Motion_ProcessEvents(motion, view, frame, prevFrame, NF(vars, node), flags);
        }
    }
    return Eval(view, node->Child(0), vars, frame, prevFrame, flags, timeScale);
}

// Scaling yields a frame of its own, so the child's is released here. Release accepts the null of
// a child without a pose.
ChrCntl_AnimFrameRef* ScaleBy(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars, f32 frame,
                              f32 prevFrame, s32 flags, f32 timeScale, f32 factor) {
    ChrCntl_AnimFrameRef* child = Eval(view, node->Child(0), vars, frame, prevFrame, flags, timeScale);
    ChrCntl_AnimFrameRef* result = ChrCntl_AnimFrame_ScaleFrame(view, child, factor, flags);
    ChrCntl_AnimFrame_ReleaseFrame(child);
    return result;
}

ChrCntl_AnimFrameRef* ScaleFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars, f32 frame,
                              f32 prevFrame, s32 flags, f32 timeScale) {
    if (NumChildren(node) < 1) return nullptr;
    return ScaleBy(view, node, vars, frame, prevFrame, flags, timeScale, Info<ChrCntl_ScaleInfo>(node).factor);
}

ChrCntl_AnimFrameRef* VariableScaleFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars,
                                      f32 frame, f32 prevFrame, s32 flags, f32 timeScale) {
    if (NumChildren(node) < 1) return nullptr;
    const ChrCntl_VariableScaleInfo& info = Info<ChrCntl_VariableScaleInfo>(node);
    // With start 2 and range 4, a value of 3 gives 0.25; results outside 0 to 1 are clamped.
    f32 factor = (ChrCntl_Variable_EvalValue(info.varIndex, view) - f32{info.startVal}) / f32{info.range};
    if (factor <= 0.0f) factor = 0.0f;
    if (factor > 1.0f) factor = 1.0f;
    return ScaleBy(view, node, vars, frame, prevFrame, flags, timeScale, factor);
}

// [SECTION] Selection, blending and layering

ChrCntl_AnimFrameRef* TransitionFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars,
                                   f32 frame, f32 prevFrame, s32 flags, f32 timeScale) {
    if (NumChildren(node) < 2) return nullptr;
    const ChrCntl_TransitionInfo_s& info = Info<ChrCntl_TransitionInfo_s>(node);
    const f32 delay = info.delay;
    const f32 duration = info.duration;
    const bool holdFirst = s32{info.inType} == CHRCNTL_HOLD_FIRST;
    const f32 d = frame - prevFrame;
    // With delay 5 and duration 10, frames below 5 show the first child, 5 up to 15 blend, and
    // from 15 on only the second child is evaluated.
    if (frame < delay) return Eval(view, node->Child(0), vars, frame, prevFrame, flags, timeScale);
    if (frame >= delay + duration) {
        // At frame 15 a held child is only starting, at 0, while one that ran through the blend is
        // already at 10.
        const f32 t = holdFirst ? frame - delay - duration : frame - delay;
        return Eval(view, node->Child(1), vars, t, t - d, flags, timeScale);
    }
    const f32 n = NF(vars, node);
    f32 outgoing = ChrCntl_Transition_PrevNodeFrameNum(&info, delay, n, frame);
    // The looping case comes back unbounded, so it is wrapped here before the child sees it.
    if (s32{info.outType} == CHRCNTL_LOOP) outgoing = ChrCntl_AnimTree_WrapFrame(outgoing, n);
    // Passing the frame minus d gives the child the same step size as this node, whatever its
    // frame was mapped to.
    ChrCntl_AnimFrameRef* a = Eval(view, node->Child(0), vars, outgoing, outgoing - d, flags, timeScale);
    // The second child stands still on its first frame for the whole blend when holding.
    const f32 t = holdFirst ? 0.0f : frame - delay;
    ChrCntl_AnimFrameRef* b = Eval(view, node->Child(1), vars, t, t - d, flags, timeScale);
    ChrCntl_AnimFrameRef* result =
        ChrCntl_AnimFrame_SlerpFrames(view, a, b, (1.0f + (frame - delay)) / (1.0f + duration), flags);
    ChrCntl_AnimFrame_ReleaseFrame(a);
    ChrCntl_AnimFrame_ReleaseFrame(b);
    return result;
}

using Chooser = s32 (*)(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars);

// Random and variable selection records are both read through this one type, so the slot has to
// sit at the same place in both.
s32 SelectedSlot(const ChrCntl_AnimNode_s* node) { return Info<ChrCntl_SelectNodeInfo>(node).selectedChildInstVarIndex; }

// A child without a record weighs 0 and cannot win the draw.
f32 ChildWeight(const ChrCntl_AnimNode_s* child) {
    return child->childInfo.Address() != 0 ? f32{*static_cast<const ChrCntl_BigF32*>(child->childInfo.Get())} : 0.0f;
}

s32 SelectRandomChild(ChrCntl_AnimViewInfo_s*, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars) {
    const ChrCntl_SelectRandomInfo& info = Info<ChrCntl_SelectRandomInfo>(node);
    const s32 cur = ChrCntl_TruncToS32(ChrCntl_InstVars_Get(vars, SelectedSlot(node)));
    const bool avoidCurrent = s32{info.selectFlags} != 0;
    const s32 n = NumChildren(node);
    // Sums the weights that can win, leaving out the current child if it may not repeat. The
    // second loop must skip the same child, or its sum would not match.
    f32 total = 0.0f;
    for (s32 i = 0; i < n; ++i) {
        if (!(avoidCurrent && i == cur)) total += ChildWeight(node->Child(i));
    }
    const f32 r = ChrCntl_RandFloatZeroToOne() * total;
    f32 sum = 0.0f;
    for (s32 i = 0; i < n; ++i) {
        if (!(avoidCurrent && i == cur)) sum += ChildWeight(node->Child(i));
        // Weights 1, 2, 1 with the middle child left out total 2. A draw of 0.5 gives r = 1; the
        // sum is 1 at the first child and 2 at the third, which is chosen.
        if (sum > r) return i;
    }
    // Reached when the draw is exactly 1, since the sum never exceeds the total, or when all
    // weights are 0.
    return 0;
}

s32 SelectVariableChild(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars*) {
    const f32 v = ChrCntl_Variable_EvalValue(Info<ChrCntl_VariableRangeInfo>(node).varIndex, view);
    // Both ends of a range are included and the first match wins, so at a boundary shared by two
    // ranges the earlier child is taken. Without a match the first child is.
    for (s32 i = 0; i < NumChildren(node); ++i) {
        const ChrCntl_AnimNode_s* child = node->Child(i);
        if (child->childInfo.Address() == 0) continue;
        const auto& range = *static_cast<const ChrCntl_VariableSelectRangeInfo*>(child->childInfo.Get());
        if (f32{range.min} <= v && v <= f32{range.max}) return i;
    }
    return 0;
}

ChrCntl_AnimFrameRef* SelectFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars, f32 frame,
                               f32 prevFrame, s32 flags, Chooser chooser, bool continuous, f32 timeScale, f32 duration) {
    const s32 n = NumChildren(node);
    const s32 slot = SelectedSlot(node);
    const s32 cur = ChrCntl_TruncToS32(ChrCntl_InstVars_Get(vars, slot));
    // Also catches a node with no children, since no index is below zero children.
    if (cur < 0 || cur >= n) return nullptr;
    bool choose = continuous || Restarted(frame, prevFrame, flags);
    // The instance did not move, so evaluating it again must not draw a new child. A state of one
    // frame is exempt, as its frame number may stand still.
    if (view->numFrames > 1.0f && view->frameNum == view->prevFrameNum) choose = false;
    // Nothing has played yet, so there is no choice worth keeping.
    if (view->curMotion == nullptr) choose = true;
    if (choose) {
        if (duration > 0.0f) {
            // On the first choice there is no child to fade from; the flag then blocks the fade
            // below until another choice is made.
            if (view->lastSelectChild < 0) {
                view->flags |= CHRCNTL_VIEWFLAG_SELECT_FADE;
            } else {
                view->flags &= ~CHRCNTL_VIEWFLAG_SELECT_FADE;
            }
            view->lastSelectChild = cur;
            // Remembers where the outgoing child stood. A negative previous frame is counted from
            // the end: -1 of 30 frames gives 28.
            view->lastSelectFrameNum = prevFrame >= 0.0f ? prevFrame : view->numFrames + prevFrame - 1.0f;
        }
        s32 chosen = chooser(view, node, vars);
        if (chosen < 0 || chosen >= n) chosen = 0;
        // The node takes on the chosen child's length, and backwards play restarts from that
        // length's last frame.
        frame = ChrCntl_AnimView_ChangeNumFrames(view, node, vars, NF(vars, node->Child(chosen)), NF(vars, node), frame,
                                                 flags);
        ChrCntl_InstVars_Set(vars, slot, f32(chosen));
    }
    const s32 selected = ChrCntl_TruncToS32(ChrCntl_InstVars_Get(vars, slot));
    ChrCntl_AnimFrameRef* result = Eval(view, node->Child(selected), vars, frame, prevFrame, flags, timeScale);
    // Fades while this node's frame is below the duration, from the child remembered at the last
    // choice.
    if (duration > 0.0f && (view->flags & CHRCNTL_VIEWFLAG_SELECT_FADE) == 0 && view->lastSelectChild >= 0 &&
        view->lastSelectChild != selected) {
        // The remembered child lives on the view, which other selection nodes also write, so its
        // index may be too large for this node.
        if (view->lastSelectChild >= n) view->lastSelectChild = 0;
        // At frame 3 with a duration of 10, the new child has a weight of 0.3.
        const f32 t = frame / duration;
        if (t < 1.0f) {
            const f32 held = view->lastSelectFrameNum;
            // The outgoing child is frozen at the remembered frame: passing it twice makes the
            // step zero.
            ChrCntl_AnimFrameRef* old = Eval(view, node->Child(view->lastSelectChild), vars, held, held, flags, timeScale);
            ChrCntl_AnimFrameRef* faded = ChrCntl_AnimFrame_SlerpFrames(view, old, result, t, flags);
            ChrCntl_AnimFrame_ReleaseFrame(old);
            ChrCntl_AnimFrame_ReleaseFrame(result);
            result = faded;
        }
    }
    return result;
}

ChrCntl_AnimFrameRef* RandomSelectFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars,
                                     f32 frame, f32 prevFrame, s32 flags, f32 timeScale) {
    // Never continuous: redrawing at each step would flicker between children.
    return SelectFn(view, node, vars, frame, prevFrame, flags, SelectRandomChild, false, timeScale,
                    Info<ChrCntl_SelectRandomInfo>(node).duration);
}

ChrCntl_AnimFrameRef* VariableSelectFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars,
                                       f32 frame, f32 prevFrame, s32 flags, f32 timeScale) {
    const ChrCntl_VariableRangeInfo& info = Info<ChrCntl_VariableRangeInfo>(node);
    return SelectFn(view, node, vars, frame, prevFrame, flags, SelectVariableChild, s32{info.continuous} != 0, timeScale,
                    info.duration);
}

ChrCntl_AnimFrameRef* BlendChildren(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars,
                                    f32 frame, f32 prevFrame, s32 flags, f32 b, f32 timeScale, s32 mode) {
    if (NumChildren(node) < 2) return nullptr;
    ChrCntl_AnimNode_s* c0 = node->Child(0);
    ChrCntl_AnimNode_s* c1 = node->Child(1);
    // Keeps the count from before this step, since the children's evaluation can change the stored
    // one.
    const f32 n = NF(vars, node);
    f32 rescaled = frame;
    f32 rescaledPrev = prevFrame;
    const auto rescale = [&](f32 m) {
        if ((flags & CHRCNTL_EVAL_PREV_STATE) != 0) {
            // A previous state is rescaled too but does not add its shift to the shared total.
            rescaled = frame / n * m;
        } else if ((flags & (CHRCNTL_EVAL_PREPASS | CHRCNTL_EVAL_OVERLAY)) == 0) {
            rescaled = frame / n * m;
            // Frame 10 of 20 in a new count of 30 becomes 15, and the shift of 5 over the time
            // scale is reported.
            ChrCntl_AnimView_AddNumFramesFrameRateAdjust((rescaled - frame) / timeScale);
        }
        rescaledPrev = prevFrame / n * m;
    };
    // A weight at or beyond an end evaluates one child only, so blending does not extrapolate.
    if (b <= 0.0f || b >= 1.0f) {
        ChrCntl_AnimNode_s* c = b <= 0.0f ? c0 : c1;
        rescale(NF(vars, c));
        ChrCntl_AnimFrameRef* result = Eval(view, c, vars, rescaled, rescaledPrev, flags, timeScale);
        // The child may have changed its own count while it ran, so the count is read again here.
        if (NF(vars, node) != NF(vars, c)) ChrCntl_AnimView_ChangeNumFrames(view, node, vars, NF(vars, c), n, rescaled, flags);
        return result;
    }
    ChrCntl_AnimFrameRef* a = nullptr;
    ChrCntl_AnimFrameRef* bFrame = nullptr;
    // Equal lengths need neither a rate change nor a pre-pass.
    if (NF(vars, c0) == NF(vars, c1)) {
        a = Eval(view, c0, vars, frame, prevFrame, flags, timeScale);
        bFrame = Eval(view, c1, vars, frame, prevFrame, flags, timeScale);
    } else {
        // With counts 20 and 40 and weight 0.25, mode 1 gives 25 and mode 0 gives the longer, 40.
        // The counts are read inside, so a second call sees what the pre-pass changed.
        const auto blended = [&] {
            const f32 n0 = NF(vars, c0);
            const f32 n1 = NF(vars, c1);
            if (mode == 1) return n0 + b * (n1 - n0);
            return n0 > n1 ? n0 : n1;
        };
        f32 nb = blended();
        // A pre-pass lets selections and repeat counts below settle for this step.
        for (ChrCntl_AnimNode_s* c : {c0, c1}) {
            // Only the effects on the instance variables are wanted, so a frame it may give is
            // released at once.
            ChrCntl_AnimFrame_ReleaseFrame(ChrCntl_AnimFrame_AdjustFrameRate(
                view, c, vars, frame, prevFrame, flags | CHRCNTL_EVAL_PREPASS, nb / NF(vars, c), timeScale));
        }
        nb = blended();
        rescale(nb);
        // Playing 20 frames at 25/20 and 40 frames at 25/40 makes both children last 25, so they
        // stay in phase.
        a = ChrCntl_AnimFrame_AdjustFrameRate(view, c0, vars, rescaled, rescaledPrev, flags, nb / NF(vars, c0), timeScale);
        bFrame =
            ChrCntl_AnimFrame_AdjustFrameRate(view, c1, vars, rescaled, rescaledPrev, flags, nb / NF(vars, c1), timeScale);
        // Compares with the stored count instead of n, and passes n as the old length.
        if (nb != NF(vars, node)) ChrCntl_AnimView_ChangeNumFrames(view, node, vars, nb, n, rescaled, flags);
    }
    ChrCntl_AnimFrameRef* result = ChrCntl_AnimFrame_SlerpFrames(view, a, bFrame, b, flags);
    ChrCntl_AnimFrame_ReleaseFrame(a);
    ChrCntl_AnimFrame_ReleaseFrame(bFrame);
    return result;
}

void VariablesBlendFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars) {
    const ChrCntl_VariableBlendInfo& info = Info<ChrCntl_VariableBlendInfo>(node);
    const f32 v = ChrCntl_Variable_EvalValue(info.varIndex, view);
    // Not clamped: start 10, range 20 and value 15 give 0.25, and users of the slot treat a result
    // outside 0 to 1 as the nearer end.
    ChrCntl_InstVars_Set(vars, info.interpInstVarIndex, (v - f32{info.startVal}) / f32{info.range});
}

ChrCntl_AnimFrameRef* BlendFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars, f32 frame,
                              f32 prevFrame, s32 flags, f32 timeScale) {
    // The fixed weight is the first float of the node's record.
    return BlendChildren(view, node, vars, frame, prevFrame, flags, *static_cast<const ChrCntl_BigF32*>(node->info.Get()),
                         timeScale, 1);
}

ChrCntl_AnimFrameRef* VariableBlendFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars,
                                      f32 frame, f32 prevFrame, s32 flags, f32 timeScale) {
    // Read again at evaluation, so the weight can differ from the one the counts were made with;
    // BlendChildren then corrects the count.
    VariablesBlendFn(view, node, vars);
    const f32 b = ChrCntl_InstVars_Get(vars, Info<ChrCntl_VariableBlendInfo>(node).interpInstVarIndex);
    return BlendChildren(view, node, vars, frame, prevFrame, flags, b, timeScale, 1);
}

ChrCntl_AnimFrameRef* VariableBlendPoseFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars,
                                          f32 frame, f32 prevFrame, s32 flags, f32 timeScale) {
    VariablesBlendFn(view, node, vars);
    const f32 b = ChrCntl_InstVars_Get(vars, Info<ChrCntl_VariableBlendInfo>(node).interpInstVarIndex);
    // Mode 0 keeps the longer child's length, so the weight changes the pose but not the duration
    // while both children are blended.
    return BlendChildren(view, node, vars, frame, prevFrame, flags, b, timeScale, 0);
}

// Add and Subtract: each child loops in its own count; with three children the second and third
// form a difference first.
template <bool kAdd>
ChrCntl_AnimFrameRef* AdditiveFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars,
                                 f32 frame, f32 prevFrame, s32 flags, f32 timeScale) {
    // Children after the third are not evaluated.
    const s32 used = NumChildren(node) > 3 ? 3 : NumChildren(node);
    if (used < 2) return nullptr;
    const f32 d = frame - prevFrame;
    ChrCntl_AnimFrameRef* frames[3] = {};
    for (s32 i = 0; i < used; ++i) {
        ChrCntl_AnimNode_s* child = node->Child(i);
        const f32 count = NF(vars, child);
        const f32 f = ChrCntl_AnimTree_WrapFrame(frame, count);
        // Applies the node's step to the wrapped frame, so a child that loops earlier than the
        // node still moves by the same amount.
        f32 p = f - d;
        // Before the first loop, p should equal prevFrame but may be off by rounding; the exact
        // value is used.
        if (frame < count && std::fabs(p - prevFrame) <= 1.1920929e-07f) p = prevFrame;
        frames[i] = Eval(view, child, vars, f, p, flags, timeScale);
    }
    const auto combine = kAdd ? ChrCntl_AnimFrame_AddFrames : ChrCntl_AnimFrame_SubtractFrames;
    ChrCntl_AnimFrameRef* result = nullptr;
    if (used == 3) {
        ChrCntl_AnimFrameRef* difference = ChrCntl_AnimFrame_SubtractFrames(view, frames[1], frames[2], flags);
        // With three children this gives a + (b - c) for Add and a - (b - c) for Subtract.
        result = combine(view, frames[0], difference, flags);
        ChrCntl_AnimFrame_ReleaseFrame(difference);
    } else {
        result = combine(view, frames[0], frames[1], flags);
    }
    // With two children the third entry is still null, which release ignores.
    for (ChrCntl_AnimFrameRef* f : frames) ChrCntl_AnimFrame_ReleaseFrame(f);
    return result;
}

ChrCntl_AnimFrameRef* OverlayFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars,
                                f32 frame, f32 prevFrame, s32 flags, f32 timeScale) {
    if (NumChildren(node) < 2) return nullptr;
    ChrCntl_AnimNode_s* over = node->Child(1);
    // The overlay loops in its own length while the base follows the node's frame.
    const f32 overFrame = ChrCntl_AnimTree_WrapFrame(frame, NF(vars, over));
    ChrCntl_AnimFrameRef* base = Eval(view, node->Child(0), vars, frame, prevFrame, flags, timeScale);
    // The flag goes to the overlay branch alone. It keeps variable rate and blend nodes there from
    // rescaling the frame or adding to the shared total, which the base drives.
    ChrCntl_AnimFrameRef* top = Eval(view, over, vars, overFrame, prevFrame, flags | CHRCNTL_EVAL_OVERLAY, timeScale);
    ChrCntl_AnimFrameRef* result = ChrCntl_AnimFrame_OverlayFrames(view, base, top, flags);
    ChrCntl_AnimFrame_ReleaseFrame(base);
    ChrCntl_AnimFrame_ReleaseFrame(top);
    return result;
}

// [SECTION] Variables

void VariablesFrameRateFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars) {
    const ChrCntl_VariableFrameRateInfo& info = Info<ChrCntl_VariableFrameRateInfo>(node);
    const f32 v = ChrCntl_Variable_EvalValue(info.varIndex, view);
    // The factor stretches the length, so a value of 2 gives 0.5 and half the frames. Zero would
    // divide by zero and gives 1000 instead; tiny values are capped at 10000.
    f32 factor = 1000.0f;
    if (v != 0.0f) {
        factor = 1.0f / v;
        if (factor > 10000.0f) factor = 10000.0f;
    }
    ChrCntl_InstVars_Set(vars, info.scaleFactorInstVarIndex, factor);
}

void VariablesSelectFrameFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars) {
    const ChrCntl_VariableSelectFrameInfo& info = Info<ChrCntl_VariableSelectFrameInfo>(node);
    f32 position = (ChrCntl_Variable_EvalValue(info.varIndex, view) - f32{info.startVal}) / f32{info.range};
    // Keeps the chosen frame inside the child: start 0, range 50 and value 60 give 1.2, which
    // becomes 1.
    if (position < 0.0f) position = 0.0f;
    if (position > 1.0f) position = 1.0f;
    ChrCntl_InstVars_Set(vars, info.framePositionVarIndex, position);
}

// [SECTION] Frame counts

f32 C(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars) {
    // Also stores the count in the node's slot, which is why some callers below ignore the result.
    return ChrCntl_AnimTree_EvalNumFrames(view, node, vars);
}

f32 NumFramesMotionFn(ChrCntl_AnimViewInfo_s*, ChrCntl_AnimNode_s* node, ChrCntl_InstVars*) {
    const ChrCntl_MotionRef_s* motion = node->MotionRef();
    return motion != nullptr ? ChrCntl_Motion_NumDataFrames(motion) : 1.0f;
}

f32 NumFramesTransitionFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars) {
    if (NumChildren(node) < 2) return 1.0f;
    // Run so that the first child's slots are filled; the length itself comes from the second
    // child with the delay and duration.
    C(view, node->Child(0), vars);
    return ChrCntl_Transition_numFramesTransitionDo(view, node->Child(1), vars, &Info<ChrCntl_TransitionInfo_s>(node));
}

// Children play one after another, so counts of 10 and 20 make 30.
f32 NumFramesSumChildrenFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars) {
    if (NumChildren(node) <= 0) return 1.0f;
    f32 sum = 0.0f;
    for (s32 i = 0; i < NumChildren(node); ++i) sum += C(view, node->Child(i), vars);
    return sum;
}

f32 NumFramesSelectFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars) {
    const s32 n = NumChildren(node);
    if (n <= 0) return 1.0f;
    // All children are counted, not just the selected one, because a later choice takes its length
    // straight from the stored slot.
    for (s32 i = 0; i < n; ++i) C(view, node->Child(i), vars);
    const s32 selected = ChrCntl_TruncToS32(ChrCntl_InstVars_Get(vars, SelectedSlot(node)));
    return selected >= 0 && selected < n ? NF(vars, node->Child(selected)) : 1.0f;
}

// Follows the same rule as the blended length in BlendChildren, so evaluation need not change the
// count unless the weight or a child's length has moved: 20 and 40 at 0.25 give 25.
f32 BlendCount(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars, f32 b, s32 mode) {
    if (NumChildren(node) < 2) return 1.0f;
    const f32 p = C(view, node->Child(0), vars);
    const f32 q = C(view, node->Child(1), vars);
    if (mode == 0) return p > q ? p : q;
    if (b <= 0.0f || p == q) return p;
    if (b >= 1.0f) return q;
    return p + b * (q - p);
}

// Uses the weight already in the slot and does not ask the host, so the variables must be
// evaluated first.
f32 NumFramesVariableBlendFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars) {
    return BlendCount(view, node, vars,
                      ChrCntl_InstVars_Get(vars, Info<ChrCntl_VariableBlendInfo>(node).interpInstVarIndex), 1);
}

f32 NumFramesVariableBlendPoseFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars) {
    return BlendCount(view, node, vars,
                      ChrCntl_InstVars_Get(vars, Info<ChrCntl_VariableBlendInfo>(node).interpInstVarIndex), 0);
}

f32 NumFramesBlendFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars) {
    return BlendCount(view, node, vars, *static_cast<const ChrCntl_BigF32*>(node->info.Get()), 1);
}

// The fixed rate rounds to the nearest whole frame, whereas the variable rate truncates.
f32 NumFramesFrameRateFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars) {
    if (NumChildren(node) < 1) return 1.0f;
    ChrCntl_AnimNode_s* child = node->Child(0);
    return RateCount(child, C(view, child, vars), Info<ChrCntl_FrameRateInfo>(node).factor, true);
}

f32 NumFramesVariableFrameRateFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars) {
    if (NumChildren(node) < 1) return 1.0f;
    ChrCntl_AnimNode_s* child = node->Child(0);
    const f32 s = ChrCntl_InstVars_Get(vars, Info<ChrCntl_VariableFrameRateInfo>(node).scaleFactorInstVarIndex);
    // Truncates just as VariableFrameRateFn does; if the two differed, that node would change its
    // count on each evaluation.
    return RateCount(child, C(view, child, vars), s, false);
}

f32 NumFramesFrameRangeFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars) {
    if (NumChildren(node) < 1) return 1.0f;
    const ChrCntl_FrameRangeInfo& info = Info<ChrCntl_FrameRangeInfo>(node);
    // Both ends belong to the range: 10 to 25 is 16 frames. A shorter child limits the count.
    const f32 range = 1.0f + (f32{info.endFrame} - f32{info.startFrame});
    const f32 child = C(view, node->Child(0), vars);
    return child < range ? child : range;
}

f32 NumFramesFirstChildFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars) {
    return NumChildren(node) < 1 ? 1.0f : C(view, node->Child(0), vars);
}

f32 NumFramesStitchFn(ChrCntl_AnimViewInfo_s*, ChrCntl_AnimNode_s*, ChrCntl_InstVars*) { return 1.0f; }

// Adding and subtracting last as long as the longest child, and shorter ones loop meanwhile.
f32 NumFramesMaxChildFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars) {
    if (NumChildren(node) <= 0) return 1.0f;
    f32 largest = 0.0f;
    for (s32 i = 0; i < NumChildren(node); ++i) {
        const f32 c = C(view, node->Child(i), vars);
        if (c > largest) largest = c;
    }
    return largest;
}

f32 NumFramesRepeatFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars) {
    const f32 repeats = ChrCntl_InstVars_Get(vars, Info<ChrCntl_RepeatInfo>(node).numRepeatsInstVarIndex);
    // Repeats are extra plays, so 10 frames with 2 repeats make 30; RepeatFn divides by the same
    // term to get the cycle back.
    return NumFramesSumChildrenFn(view, node, vars) * (1.0f + repeats);
}

f32 NumFramesOverlayFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars) {
    const s32 n = NumChildren(node);
    if (n <= 0) return 1.0f;
    const f32 base = C(view, node->Child(0), vars);
    if (n == 1) return base;
    const f32 over = C(view, node->Child(1), vars);
    // The shorter of the two ends the node, so a long overlay is cut off with its base.
    return base < over ? base : over;
}

f32 NumFramesPrimaryFn(ChrCntl_AnimViewInfo_s*, ChrCntl_AnimNode_s* node, ChrCntl_InstVars*) {
    if (node->MotionRef() == nullptr) return 1.0f;
    const ChrCntl_PrimaryInfo& info = Info<ChrCntl_PrimaryInfo>(node);
    // Both ends count, so 0 to 29 is 30 frames.
    return 1.0f + (f32{info.rangeInfo.endFrame} - f32{info.rangeInfo.startFrame});
}

f32 NumFramesVariableSelectFrameFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars) {
    // The node lasts one frame whatever the child's length, but VariableSelectFrameFn needs that
    // length in the child's slot.
    if (NumChildren(node) >= 1) C(view, node->Child(0), vars);
    return 1.0f;
}

f32 NumFramesRagdollFn(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars) {
    return view->m_RagdollAnimFramesFnCallback != nullptr ? view->m_RagdollAnimFramesFnCallback(view, node, vars) : 0.0f;
}

}  // namespace

// Indexed by node type, so the order must follow the type enumeration. The two tables below use
// the same index: a new type needs an entry at the same place in all three.
constinit const ChrCntl_AnimNodeFn animFnTable[CHRCNTL_NODE_TYPE_COUNT] = {
    MotionFn,        TransitionFn,         SequenceFn,   RandomSelectFn, ReverseFn,          VariableBlendFn,
    VariableSelectFn, BlendFn,             FrameRateFn,  FrameRangeFn,   ScaleGMTransFn,     EventCheckFn,
    StitchFn,        AdditiveFn<true>,     AdditiveFn<false>, ScaleFn,   VariableScaleFn,    RepeatFn,
    OverlayFn,       VariableFrameRateFn,  FrameRateIntFn, VariableBlendPoseFn, PrimaryFn,   VariableSelectFrameFn,
    RagdollFn,       AdjustPoseFn,
};

// Node types with the same timing share an entry: Sequence and Reverse both sum their children,
// and Add and Subtract both take the longest.
constinit const ChrCntl_AnimNodeFramesFn animFnTableFrames[CHRCNTL_NODE_TYPE_COUNT] = {
    NumFramesMotionFn,        NumFramesTransitionFn,   NumFramesSumChildrenFn,   NumFramesSelectFn,
    NumFramesSumChildrenFn,   NumFramesVariableBlendFn, NumFramesSelectFn,       NumFramesBlendFn,
    NumFramesFrameRateFn,     NumFramesFrameRangeFn,   NumFramesFirstChildFn,    NumFramesFirstChildFn,
    NumFramesStitchFn,        NumFramesMaxChildFn,     NumFramesMaxChildFn,      NumFramesFirstChildFn,
    NumFramesFirstChildFn,    NumFramesRepeatFn,       NumFramesOverlayFn,       NumFramesVariableFrameRateFn,
    NumFramesFrameRateFn,     NumFramesVariableBlendPoseFn, NumFramesPrimaryFn,  NumFramesVariableSelectFrameFn,
    NumFramesRagdollFn,       NumFramesFirstChildFn,
};

// Filled for the nodes that keep a value derived from a host variable in a slot. VariableSelectFn
// and VariableScaleFn ask the host directly while evaluating, so their entries are null.
constinit const ChrCntl_AnimNodeVariablesFn animFnTableVariables[CHRCNTL_NODE_TYPE_COUNT] = {
    nullptr, nullptr, nullptr, nullptr, nullptr, VariablesBlendFn,     nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,              nullptr, nullptr,
    nullptr, nullptr, nullptr, VariablesFrameRateFn, nullptr, VariablesBlendFn, nullptr, VariablesSelectFrameFn,
    nullptr, nullptr,
};

// Wraps over n - 1 because the last frame doubles as the first: for n = 30, 29 stays, 31 becomes 2
// and 58 becomes 0. One frame has no gap to divide by, so the fraction is kept. For longer counts
// a negative x passes unchanged.
f32 ChrCntl_AnimTree_WrapFrame(f32 x, f32 n) {
    if (n == 1.0f) return x - Trunc(x);
    if (x > n - 1.0f) return x - (n - 1.0f) * Trunc(x / (n - 1.0f));
    return x;
}

// The caller owns the returned frame and must release it. A missing node or an unknown type gives
// null.
ChrCntl_AnimFrameRef* AnimTree_Evaluate(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars,
                                        f32 frame, f32 prevFrame, s32 flags, f32 timeScale) {
    if (node == nullptr) return nullptr;
    const u8 type = node->Type();
    if (type >= CHRCNTL_NODE_TYPE_COUNT) return nullptr;
    return animFnTable[type](view, node, vars, frame, prevFrame, flags, timeScale);
}

ChrCntl_AnimFrameRef* AnimTree_EvaluateSlerped(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node,
                                               ChrCntl_InstVars* vars, const ChrCntl_FrameSlerp* slerp, f32 prevFrame,
                                               s32 flags, f32 timeScale) {
    f32 t = slerp->m_factor;
    // Snapping shows one whole data frame; a factor of exactly 0.5 goes to the left one.
    if ((view->flags & CHRCNTL_VIEWFLAG_SNAP_SLERP) != 0) t = t > 0.5f ? 1.0f : 0.0f;
    // Close to the left frame, one evaluation is enough, which saves two frame slots and the
    // blend.
    if (std::fabs(t) < 0.001f) return AnimTree_Evaluate(view, node, vars, f32(slerp->m_left), prevFrame, flags, timeScale);
    ChrCntl_AnimFrameRef* left = AnimTree_Evaluate(view, node, vars, f32(slerp->m_left), prevFrame, flags, timeScale);
    ChrCntl_AnimFrameRef* right = AnimTree_Evaluate(view, node, vars, f32(slerp->m_right), prevFrame, flags, timeScale);
    ChrCntl_AnimFrameRef* result = ChrCntl_AnimFrame_SlerpFrames(view, left, right, t, flags);
    // The blend is a frame of its own, so both inputs go back to the pool.
    ChrCntl_AnimFrame_ReleaseFrame(left);
    ChrCntl_AnimFrame_ReleaseFrame(right);
    return result;
}

// The node must not be null. Storing the result here is what later lets evaluation read counts
// without walking the tree again; an unknown type counts as one frame.
f32 ChrCntl_AnimTree_EvalNumFrames(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars) {
    const u8 type = node->Type();
    const f32 count = type < CHRCNTL_NODE_TYPE_COUNT ? animFnTableFrames[type](view, node, vars) : 1.0f;
    ChrCntl_InstVars_Set(vars, node->numFramesInstVarIndex, count);
    return count;
}

void ChrCntl_AnimTree_EvalVariables(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars) {
    const u8 type = node->Type();
    // An unknown type ends the descent, so nothing below it is refreshed.
    if (type >= CHRCNTL_NODE_TYPE_COUNT) return;
    if (animFnTableVariables[type] != nullptr) animFnTableVariables[type](view, node, vars);
    // A Primary node holds its motion where others hold children, and is stored with none.
    if (type == CHRCNTL_NODE_MOTION || type == CHRCNTL_NODE_PRIMARY) return;
    for (s32 i = 0; i < NumChildren(node); ++i) ChrCntl_AnimTree_EvalVariables(view, node->Child(i), vars);
}
