#pragma once
// The animated instance's per-step interface: set-up, state requests (blended, dynamic or cut), one
// step that advances, evaluates the state through the ring of previous states and builds the bone
// matrices, automatic transitions by rule, condition trees, and the instance queries.
// Main thread only.
#include "kettra_rt_cct/ChrCntlAnimTree.h"

// Triggers of automatic transitions.
constexpr s32 kChrCntlTriggerEveryStep = -4;
constexpr s32 kChrCntlTriggerEnd = -2;
constexpr s32 kChrCntlTriggerDynamic = -3;
constexpr f32 kChrCntlFramesPerSecond = 59.94f;

struct ChrCntl_BoneMod_s {
    ChrCntl_Transform* transform;  // the host's; also the modifier's identity
    f32 (*preModMatrix)[4][4];     // optional: receives the bone's matrix before the modifier
    s16 boneIndex;                 // frame bone index
    u16 flags;                     // 0x1 after the parent, 0x4 rotation, 0x8 translation, 0x10 enabled
};
constexpr s32 kChrCntlMaxBoneMods = 16;

struct RootBoneScaleCalc {
    s32 m_ThighBoneIx;
    s32 m_ShinBoneIx;
    f32 m_DesiredLegLength;
};

// [SECTION] Set-up and state requests

s32 Character_InitAnimViewInfo(ChrCntl_AnimViewInfo_s* view, void* parentObject, ChrCntl_ChrInfo_s* character);
void Character_DeInitAnimViewInfo(ChrCntl_AnimViewInfo_s* view);
bool ChrCntl_Extensions_TransitionToStateById(ChrCntl_AnimViewInfo_s* view, s32 stateId, bool blend, bool takeNewGM);
bool ChrCntl_Extensions_TransitionToStateByIdDynamic(ChrCntl_AnimViewInfo_s* view, s32 stateId, f32 toFrame,
                                                     f32 duration, ChrCntl_MotionOut out, ChrCntl_MotionIn in, bool sync);
bool ChrCntl_Extensions_SetToStateById(ChrCntl_AnimViewInfo_s* view, s32 stateId);
void ChrCntl_AnimView_SetOptFlags(ChrCntl_AnimViewInfo_s* view, s32 optFlags);

// [SECTION] One step

// False when no frame could be evaluated (the skeleton is then in its bind pose).
bool ChrCntl_Extensions_AdvanceAnimAndBuildMatrices(ChrCntl_AnimViewInfo_s* view, f32 dt, f32 (*overrides)[4],
                                                    s32 keepBone, const RootBoneScaleCalc* rootCalc);
s32 ChrCntl_AnimView_NextFrame(ChrCntl_AnimViewInfo_s* view, f32 frames);
ChrCntl_AnimFrameRef* ChrCntl_AnimView_CalcFrame(ChrCntl_AnimViewInfo_s* view, ChrCntl_Transform* gmOut);
void ChrCntl_BuildMatrices_BuildAnimationFrameMatrices(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimFrameRef* frame);

// [SECTION] Transitions and condition trees

s32 ChrCntl_Transition_ConsiderTransitions(ChrCntl_AnimViewInfo_s* view, s32 trigger);
ChrCntl_StateTransition_s* ChrCntl_Transition_TransitionToState(ChrCntl_AnimViewInfo_s* view, s32 toStateId,
                                                                bool frameGiven, f32 frame);
void ChrCntl_Transition_TransitionToStateDynamic(ChrCntl_AnimViewInfo_s* view, s32 toStateId, f32 toFrame, f32 delay,
                                                 f32 duration, ChrCntl_MotionOut out, ChrCntl_MotionIn in, bool sync);
void ChrCntl_Transition_ChangeStateWithoutTransition(ChrCntl_AnimViewInfo_s* view, s32 stateId, bool frameGiven,
                                                     f32 frame);
void ChrCntl_Transition_ClearPreviousAnims(ChrCntl_AnimViewInfo_s* view);
f32 ChrCntl_TransitionStartFrame(ChrCntl_AnimViewInfo_s* view, const ChrCntl_StateTransition_s* rule, f32 targetCount);
ChrCntl_AnimFrameRef* ChrCntl_Transition_EvaluateCurrentTransition(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* root,
                                                                   ChrCntl_InstVars* vars, f32 frame, f32 prevFrame,
                                                                   s32 evalFlags, s32 head);
f32 ChrCntl_Transition_EvaluateCurrentNumFrames(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* root,
                                                ChrCntl_InstVars* vars);
bool ChrCntl_Transition_CurrentlyTransitioning(ChrCntl_AnimViewInfo_s* view, s32 head);
// The ring slot before `head`, as a true modulo of 3.
s32 ChrCntl_Transition_PrevSlot(s32 head);
f32 ChrCntl_ConditionTree_Evaluate(const ChrCntl_ConditionNode_s* node, ChrCntl_AnimViewInfo_s* view);

// [SECTION] Bone modifiers

void ChrCntl_BoneMod_Register(ChrCntl_AnimViewInfo_s* view, ChrCntl_Transform* t, f32 (*preMod)[4][4], s32 boneIndex,
                              s32 flags);
void ChrCntl_BoneMod_Unregister(ChrCntl_AnimViewInfo_s* view, ChrCntl_Transform* t);
void ChrCntl_BoneMod_SetEnable(ChrCntl_AnimViewInfo_s* view, s32 boneIndex, bool enable);

// [SECTION] Locators and the secondary overlay

s32 ChrCntl_Locator_IndexFromHashedName(const ChrCntl_AnimViewInfo_s* view, u32 hash);
bool ChrCntl_Locator_GetMatrix(const ChrCntl_AnimViewInfo_s* view, s32 index, f32 out[4][4]);
f32 ChrCntl_Secondary_CalcBlendInfo(ChrCntl_AnimViewInfo_s* view, f32 unused);
void ChrCntl_Secondary_Reset(ChrCntl_AnimViewInfo_s* view);
void ChrCntl_Secondary_ForceReset(ChrCntl_AnimViewInfo_s* view);

// [SECTION] Queries

enum ChrCntl_ExtensionGrabStyle : s32 {
    CHRCNTL_EXTENSIONS_GRAB_LOCAL = 0,
    CHRCNTL_EXTENSIONS_GRAB_MODEL = 1,
    CHRCNTL_EXTENSIONS_GRAB_QUAT = 2,
};
// One frame of the state's first motion straight into the bone matrices (no tree, no events). A
// Primary node gives range and rate; a plain Motion node plays its whole motion at rate 1. Bones stop
// at the smallest of the filter's count, the instance skeleton's bone count and 130.
bool ChrCntl_Extensions_GrabFrame(ChrCntl_AnimViewInfo_s* view, f32 frame, u32 stateId, ChrCntl_ExtensionGrabStyle style);

bool ChrCntl_Extensions_AnimEnd(ChrCntl_AnimViewInfo_s* view);
s32 ChrCntl_Extensions_BoneIndexFromName(ChrCntl_AnimViewInfo_s* view, const char* name);
s32 ChrCntl_Extensions_BoneIndexFromHashedName(ChrCntl_AnimViewInfo_s* view, u32 hash);
u32 ChrCntl_Extensions_HashedNameFromBoneIndex(ChrCntl_AnimViewInfo_s* view, s32 bone);
f32 ChrCntl_FindFirstMotionInTree(ChrCntl_AnimViewInfo_s* view, ChrCntl_MotionRef_s** out);
f32 ChrCntl_LengthOfFirstMotionInState(ChrCntl_AnimViewInfo_s* view, s32 stateId);
