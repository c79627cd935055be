#pragma once
// Animation trees: the 26 node types, their frame counts and variables, the frame functions that
// combine pose frames, and the frame builder that turns a motion node's frame number into a pose.
// - Every evaluation returns a blend-stack frame the caller owns (release it, or leave it for the
//   next reset), or null for "no pose"; a missing frame makes every combination above it missing.
// - All per-instance tree state lives in the instance-variable slots (frame counts, choices, repeat
//   numbers, blend values, rates, positions); the array grows on first use of a slot.
// Main thread only; the root-frame corrections, the random position and the event function are
// process-wide, so two instances are never evaluated at the same time.
#include <array>

#include "kettra_rt_cct/ChrCntlFrame.h"

// Evaluation flags, built by the frame calculation and passed down the tree.
enum ChrCntl_EvalFlags : s32 {
    CHRCNTL_EVAL_BACKWARDS = 0x001,
    CHRCNTL_EVAL_REVERSED = 0x002,
    CHRCNTL_EVAL_GM_ONLY = 0x004,
    CHRCNTL_EVAL_PREV_STATE = 0x008,
    CHRCNTL_EVAL_INITIAL_GM = 0x010,
    CHRCNTL_EVAL_PREPASS = 0x020,
    CHRCNTL_EVAL_OVERLAY = 0x040,
    CHRCNTL_EVAL_TAKE_NEW_GM = 0x080,
    CHRCNTL_EVAL_NO_EVENTS = 0x100,
    CHRCNTL_EVAL_NO_GM = 0x200,
    CHRCNTL_EVAL_UV_ONLY = 0x400,
};

// Conversion toward zero to a 32-bit integer, saturated at its ends; NaN gives 0. Frame numbers and
// counts come from data and may be far outside the integer's range.
s32 ChrCntl_TruncToS32(f32 value);

// [SECTION] Instance variables

// Slot `index` (grown with zeros on first use). Slots lie in 0..255: outside that a read gives 0 and
// a write is dropped, as it is when the array cannot grow.
f32 ChrCntl_InstVars_Get(ChrCntl_InstVars* vars, s32 index);
void ChrCntl_InstVars_Set(ChrCntl_InstVars* vars, s32 index, f32 value);

// [SECTION] Tree evaluation

using ChrCntl_AnimNodeFn = ChrCntl_AnimFrameRef* (*)(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node,
                                                     ChrCntl_InstVars* vars, f32 frame, f32 prevFrame, s32 flags,
                                                     f32 timeScale);
using ChrCntl_AnimNodeFramesFn = f32 (*)(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars);
using ChrCntl_AnimNodeVariablesFn = void (*)(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node,
                                             ChrCntl_InstVars* vars);

extern const ChrCntl_AnimNodeFn animFnTable[CHRCNTL_NODE_TYPE_COUNT];
extern const ChrCntl_AnimNodeFramesFn animFnTableFrames[CHRCNTL_NODE_TYPE_COUNT];
extern const ChrCntl_AnimNodeVariablesFn animFnTableVariables[CHRCNTL_NODE_TYPE_COUNT];

struct ChrCntl_FrameSlerp;

ChrCntl_AnimFrameRef* AnimTree_Evaluate(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars,
                                        f32 frame, f32 prevFrame, s32 flags, f32 timeScale);
ChrCntl_AnimFrameRef* AnimTree_EvaluateSlerped(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node,
                                               ChrCntl_InstVars* vars, const ChrCntl_FrameSlerp* slerp, f32 prevFrame,
                                               s32 flags, f32 timeScale);
// The node's frame count, stored in its slot; the counts of its subtree are refreshed on the way.
f32 ChrCntl_AnimTree_EvalNumFrames(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars);
// Refreshes the slots of every variable-driven node below `node`.
void ChrCntl_AnimTree_EvalVariables(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars);
// Wrap of a frame into a cycle of n frames: frames at or below n - 1 stay.
f32 ChrCntl_AnimTree_WrapFrame(f32 frame, f32 n);

// Root-frame corrections that evaluation accumulates; the frame calculation zeroes them before and
// applies them after each evaluation.
extern f32 gNumFramesAdjust;
extern f32 gNumFramesFrameRateAdjust;
f32 ChrCntl_AnimView_ChangeNumFrames(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node, ChrCntl_InstVars* vars,
                                     f32 newCount, f32 oldCount, f32 frame, s32 flags);
void ChrCntl_AnimView_AddNumFramesFrameRateAdjust(f32 delta);

// Transition-node timing shared with the state transitions.
f32 ChrCntl_Transition_numFramesTransitionDo(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node,
                                             ChrCntl_InstVars* vars, const ChrCntl_TransitionInfo_s* info);
f32 ChrCntl_Transition_PrevNodeFrameNum(const ChrCntl_TransitionInfo_s* info, f32 frameAtChange, f32 count, f32 elapsed);

// [SECTION] Variables, random values and events

struct ChrCntl_VariableFnTableEntry {
    const char* name;
    f32 (*evalFn)(ChrCntl_AnimViewInfo_s* view, s32 index);
};
void ChrCntl_RegisterVariableFnTable(ChrCntl_VariableFnTableEntry* table, s32 count);
// 0 for an index outside the registered table or an entry without function.
f32 ChrCntl_Variable_EvalValue(s32 index, ChrCntl_AnimViewInfo_s* view);

extern const std::array<f32, 1024> Rand01Table;
extern u32 RandTablePos;
constexpr u32 RandTableMask = 1023;
// The next value of the fixed table, 0 to 1 inclusive; the sequence is the same on every run.
f32 ChrCntl_RandFloatZeroToOne();

// Fires the motion's events between prevFrame and frame (see the exclusion slots of the instance).
void ChrCntl_Motion_ProcessEvents(ChrCntl_MotionRef_s* motion, ChrCntl_AnimViewInfo_s* view, f32 frame, f32 prevFrame,
                                  f32 frameCount, s32 flags);
// Dispatches one event: the exclusion slot, then the global function and the instance's handler.
void ChrCntl_EventsOut_Fire(ChrCntl_AnimViewInfo_s* view, ChrCntl_EventInfo_s* event);
void ChrCntl_EventsOut_RegisterEventHandler(void (*handler)(ChrCntl_AnimViewInfo_s*, ChrCntl_EventInfo_s*));
void ChrCntl_EventsOut_ClearEventHistory(ChrCntl_AnimViewInfo_s* view);

// [SECTION] Frame functions

ChrCntl_AnimFrameRef* ChrCntl_AnimFrame_SlerpFrames(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimFrameRef* a,
                                                    ChrCntl_AnimFrameRef* b, f32 t, s32 flags);
ChrCntl_AnimFrameRef* ChrCntl_AnimFrame_AddFrames(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimFrameRef* a,
                                                  ChrCntl_AnimFrameRef* b, s32 flags);
ChrCntl_AnimFrameRef* ChrCntl_AnimFrame_SubtractFrames(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimFrameRef* a,
                                                       ChrCntl_AnimFrameRef* b, s32 flags);
ChrCntl_AnimFrameRef* ChrCntl_AnimFrame_ScaleFrame(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimFrameRef* a, f32 s,
                                                   s32 flags);
ChrCntl_AnimFrameRef* ChrCntl_AnimFrame_OverlayFrames(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimFrameRef* base,
                                                      ChrCntl_AnimFrameRef* overlay, s32 flags);
// The overlay laid over the base with weight w; the result's game movement is the base frame's.
ChrCntl_AnimFrameRef* ChrCntl_AnimFrame_BlendedOverlayFrames(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimFrameRef* base,
                                                             ChrCntl_AnimFrameRef* overlay, f32 w);
// Offsets the frame in place by the character's pose adjustment named by the node's record.
ChrCntl_AnimFrameRef* ChrCntl_AnimFrame_AdjustPose(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimFrameRef* frame,
                                                   ChrCntl_AnimNode_s* node);
// The node evaluated at (frame / factor, prevFrame / factor) with time scale w / factor.
ChrCntl_AnimFrameRef* ChrCntl_AnimFrame_AdjustFrameRate(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node,
                                                        ChrCntl_InstVars* vars, f32 frameNum, f32 prevFrameNum,
                                                        s32 flags, f32 factor, f32 w);
// The same at whole frames of the changed rate, interpolated between them.
ChrCntl_AnimFrameRef* ChrCntl_AnimFrame_AdjustFrameRateInt(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node,
                                                           ChrCntl_InstVars* vars, f32 frameNum, f32 prevFrameNum,
                                                           s32 flags, f32 factor, f32 w);
// The instance's skeleton (null when it has none) and the bone count of its model's frames (-1 without skeleton).
ChrCntl_Skeleton_s* ChrCntl_AnimView_Skeleton(const ChrCntl_AnimViewInfo_s* view);
s32 ChrCntl_AnimView_NumFrameBones(const ChrCntl_AnimViewInfo_s* view);

// [SECTION] Frame builder

struct ChrCntl_FrameSlerp {
    s32 m_left = 0;
    s32 m_right = 0;
    f32 m_factor = 0.0f;
    bool m_wrapped = false;

    void CalcForRegularBones(f32 frameNum, f32 length, s32 numDataFrames, f32 rate);
    // Never wraps: positions beyond either end extrapolate from the two end frames.
    void CalcForGameMovement(f32 frameNum, s32 numDataFrames, f32 rate);
};

class ChrCntl_FrameBuilder {
public:
    ChrCntl_FrameBuilder(ChrCntl_AnimViewInfo_s* view, ChrCntl_MotionRef_s* motionRef,
                         Zeph::CCT::SkeletonFilterRef* filterRef, Zeph::CCT::SkeletonFilterRef* animatedUVFilterRef);

    ChrCntl_AnimFrameRef* ConstructFullAnimationFrame(f32 frameNum, f32 prevFrameNum, f32 length, s32 numDataFrames,
                                                      f32 rate, s32 flags);
    ChrCntl_AnimFrameRef* ConstructGameMovementFrame(f32 frameNum, f32 prevFrameNum, f32 length, s32 numDataFrames,
                                                     f32 rate, s32 flags);
    ChrCntl_Transform* ConstructGameMovement(ChrCntl_Transform* out, f32 frameNum, f32 prevFrameNum, f32 length,
                                             s32 numDataFrames, f32 rate, s32 flags);

    ChrCntl_AnimViewInfo_s* m_viewInfo;
    ChrCntl_MotionRef_s* m_motionRef;
    Zeph::CCT::SkeletonFilterRef* m_filterRef;
    void* m_modelRef = nullptr;
    ChrCntl_Skeleton_s* m_skeleton;
    Zeph::CCT::SkeletonFilterRef* m_animatedUVFilterRef;

private:
    // The initial transform, the game-movement base and the slerped transforms at both frame numbers.
    struct GameMovementEnds {
        ChrCntl_Transform initial;
        ChrCntl_Transform base;
        ChrCntl_Transform prev;
        ChrCntl_Transform cur;
        bool useBase;
    };
    bool _GameMovementEnds(GameMovementEnds& ends, f32 frameNum, f32 prevFrameNum, s32 n, f32 rate, s32 flags);
    ChrCntl_AnimFrameRef* _AllocateSingleFrame();
    void _SetGameMovementBit(ChrCntl_AnimFrameRef* frame);
    ChrCntl_Transform* _DecompressSingleGM(ChrCntl_Transform* out, s32 dataFrame);
    ChrCntl_Transform* _ConstructSingleGM(ChrCntl_Transform* out, const ChrCntl_Transform* gm,
                                          const ChrCntl_Transform* initial);
    ChrCntl_AnimFrameRef* _ConstructSlerpedFrame(const ChrCntl_Transform* initial, const ChrCntl_FrameSlerp* slerp,
                                                 s32 flags);
    ChrCntl_AnimFrameRef* _ConstructDataFrame(const ChrCntl_Transform* initial, s32 dataFrame);
    ChrCntl_Transform* _ConstructSlerpedGM(ChrCntl_Transform* out, const ChrCntl_Transform* initial,
                                           const ChrCntl_FrameSlerp* slerp);
    void _ApplyUniformScale(ChrCntl_Transform* t);
};
