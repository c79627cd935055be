#pragma once
// Pose frames and the blend stack they all come from, game movement, and the animated instance.
// - A frame holds flags, the game movement, 64 blend-shape weights, 130 bone transforms and the
//   absolute game movement; its presence bits say which entries hold data: bit i for bone i, bit 130
//   for the game movement. An entry whose bit is clear reads as the identity.
// - The blend stack is a ring of 12 frames emptied at the start of every instance's evaluation; a
//   frame lives until then. A full stack hands out no frame (null: "no pose").
// Main thread only; one instance is evaluated at a time.
#include <cstddef>

#include "Allocator/IAllocator.h"
#include "Kettra/Common/ManagedArray.h"
#include "kettra_rt_cct/ChrCntl.h"
#include "platform/types.h"

// A bone or game-movement transform: unit quaternion (x, y, z, w), translation (x, y, z, 1).
struct alignas(8) ChrCntl_Transform {
    f32 rotation[4];
    f32 translation[4];
};
static_assert(sizeof(ChrCntl_Transform) == 32);

constexpr ChrCntl_Transform kChrCntlIdentityTransform = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}};

struct ChrCntl_AnimFrame {
    u32 flags;  // upper 16 bits of the motion's compression word
    ChrCntl_Transform gameMovement;
    f32 blendShapeWeight[Zeph::CCT::kMaxBlendShapes];
    ChrCntl_Transform transform[Zeph::CCT::kMaxBones];
    ChrCntl_Transform absoluteGM;
};
static_assert(sizeof(ChrCntl_AnimFrame) == 4488 && offsetof(ChrCntl_AnimFrame, transform) == 296);

// Bytes of a frame that keeps only its first `numBones` bone transforms (a cached, packed frame).
constexpr u32 ChrCntl_AnimFrame_PackedSize(s32 numBones) {
    return u32(sizeof(ChrCntl_AnimFrame) - sizeof(ChrCntl_Transform) * u32(Zeph::CCT::kMaxBones - numBones));
}
static_assert(ChrCntl_AnimFrame_PackedSize(0) == 328);

// The game-movement presence bit.
constexpr s32 kChrCntlGameMovementBit = 130;

// Presence bits of a frame: five words of its own and a filter over them.
template <typename Word>
struct StaticSkeletonFilterRef {
    static constexpr s32 kWords = 5;
    ChrCntl_BigU32 m_buffer[kWords];
    Zeph::CCT::SkeletonFilter m_filter;

    // Points the filter at the own words with `boneCount` bones, all bits clear.
    void Reset(s32 boneCount) {
        for (ChrCntl_BigU32& word : m_buffer) {
            word = 0;
        }
        m_filter = Zeph::CCT::SkeletonFilter(m_buffer, boneCount);
    }
};
using ChrCntl_AnimFrameSFRef = StaticSkeletonFilterRef<s32>;
static_assert(sizeof(ChrCntl_AnimFrameSFRef) == 28);

struct ChrCntl_AnimFrameRef {
    ChrCntl_AnimFrame frame;
    ChrCntl_AnimFrameSFRef sfRef;
    s32 id;  // slot index while in use; -1 while free
};

// One entry of a frame and its presence bit. A frame's filter always has its five words, so the
// game-movement bit is reached whatever the filter's bone count.
struct ChrCntl_AnimFrameCursor {
    ChrCntl_Transform* transform;
    Zeph::CCT::SkeletonFilter* filter;
    s32 bone;  // bone index 0..129, or 130 for the game movement

    bool IsSet() const;
    void Set();
    void Clear();
    ChrCntl_BigU32& Word() const;
    // The next bone entry.
    void Advance() {
        ++transform;
        ++bone;
    }
};
// A cursor at bone `bone` of the frame, or at its game movement for bone 130.
ChrCntl_AnimFrameCursor ChrCntl_AnimFrame_Cursor(ChrCntl_AnimFrameRef* frame, s32 bone);

struct ChrCntl_AnimFrameBlendStack {
    s32 m_index;  // slot at which the next search starts
    s32 m_CurAnimFrameCount;
    s32 m_MaxAnimFrameCount;
    s32 m_maxBlendFrames;
    Zeph::Allocator::IAllocator* m_pAllocator;
    ChrCntl_AnimFrameRef* m_frames;
    u32 m_NumExhausted;  // allocations refused because every slot was in use
};

// Creates the process-wide stack; false (no stack) when the allocator has no memory.
bool ChrCntl_AnimFrame_CreateBlendStack(s32 numFrames, Zeph::Allocator::IAllocator* allocator);
void ChrCntl_AnimFrame_DestroyBlendStack(Zeph::Allocator::IAllocator* allocator);
ChrCntl_AnimFrameBlendStack* ChrCntl_AnimFrame_GetBlendStack();
// A frame marked in use with its contents as the slot held them; null when every slot is in use or
// there is no stack.
ChrCntl_AnimFrameRef* ChrCntl_AnimFrame_AllocateFrame();
void ChrCntl_AnimFrame_ReleaseFrame(ChrCntl_AnimFrameRef* frame);
// Frees every frame at once (the start of an instance's evaluation).
void ChrCntl_AnimFrame_ResetBlendStack();
// Tests only: forgets the stack without freeing it (its memory goes with the reset console memory).
void ChrCntl_AnimFrame_ForgetBlendStack();

// [SECTION] Game movement

enum ChrCntl_GameMovementFlags : u32 {
    CHRCNTL_GM_TRANS_X = 0x0001,
    CHRCNTL_GM_TRANS_Y = 0x0002,
    CHRCNTL_GM_TRANS_Z = 0x0004,
    CHRCNTL_GM_ROT_SECOND = 0x0008,
    CHRCNTL_GM_ROT_FIRST = 0x0010,
    CHRCNTL_GM_ROT_THIRD = 0x0020,
    CHRCNTL_GM_IGNORE_TRANS_X = 0x0200,
    CHRCNTL_GM_IGNORE_TRANS_Y = 0x0400,
    CHRCNTL_GM_IGNORE_TRANS_Z = 0x0800,
    CHRCNTL_GM_IGNORE_ROT_SECOND = 0x1000,
    CHRCNTL_GM_IGNORE_ROT_FIRST = 0x2000,
    CHRCNTL_GM_IGNORE_ROT_THIRD = 0x4000,
};

// Splits the bone's transform into movement (gm) and what stays on the bone; `first` is the bone at
// the motion's first frame.
void ChrCntl_GameMovement_Extract(ChrCntl_Transform* gm, ChrCntl_Transform* bone, const ChrCntl_Transform* first,
                                  s32 flags);
// The movement from b to a (on top of c with useBase), in a's frame.
void ChrCntl_GameMovement_Apply(ChrCntl_Transform* out, const ChrCntl_Transform* a, const ChrCntl_Transform* b,
                                const ChrCntl_Transform* c, bool useBase);
void ChrCntl_GameMovement_ScaleTranslation(ChrCntl_Transform* transform, f32 x, f32 y, f32 z);
void ChrCntl_GameMovement_SetFromFrame(ChrCntl_Transform& out, const ChrCntl_AnimFrame& frame);

// [SECTION] The animated instance (its behaviour comes with the per-step interface)

enum ChrCntl_ViewFlags : s32 {
    CHRCNTL_VIEWFLAG_UV_ONLY = 0x10000,  // frame construction decodes animated texture coordinates only
    CHRCNTL_VIEWFLAG_ENDED = 0x1,
    CHRCNTL_VIEWFLAG_WRAPPED = 0x2,
    CHRCNTL_VIEWFLAG_COUNT_CHANGED = 0x4,
    CHRCNTL_VIEWFLAG_FRESH = 0x8,
    CHRCNTL_VIEWFLAG_RECOUNT = 0x10,
    CHRCNTL_VIEWFLAG_ENTERED = 0x20,
    CHRCNTL_VIEWFLAG_EVAL_BACKWARDS = 0x40,
    CHRCNTL_VIEWFLAG_PAUSED = 0x80,
    CHRCNTL_VIEWFLAG_NO_AUTO_TRANSITIONS = 0x200,
    CHRCNTL_VIEWFLAG_JUST_CHANGED = 0x400,
    CHRCNTL_VIEWFLAG_TAKE_NEW_GM = 0x800,
    CHRCNTL_VIEWFLAG_NO_MATRICES = 0x1000,
    CHRCNTL_VIEWFLAG_SELECT_FADE = 0x2000,
    CHRCNTL_VIEWFLAG_COARSE_FRAMES = 0x4000,
    CHRCNTL_VIEWFLAG_NO_GAME_MOVEMENT = 0x8000,
    CHRCNTL_VIEWFLAG_BACKWARDS = 0x40000,
    CHRCNTL_VIEWFLAG_EVENTS_OFF = 0x800000,
    CHRCNTL_VIEWFLAG_SNAP_SLERP = 0x1000000,
    CHRCNTL_VIEWFLAG_NO_PREV_BLEND = 0x100000,
    CHRCNTL_VIEWFLAG_CLAMP_AT_END = 0x200000,
    CHRCNTL_VIEWFLAG_FORCE_END = 0x2000000,
    CHRCNTL_VIEWFLAG_STEP_MARK = 0x4000000,
    CHRCNTL_VIEWFLAG_SECONDARY_RESET = 0x10000000,
};

struct ChrCntl_BoneMod_s;
// A bone filter the host switches at run time: entry m_filterIndex of its list (none when negative or null).
struct DynamicSkeletonFilterRef {
    s32 m_filterIndex;
    s32 m_numFilters;
    Zeph::CCT::SkeletonFilter** m_filterList;
};
class ICCTEventHandler;

struct ChrCntl_InstVars {
    ManagedArray<float> mStorage;
};

struct ChrCntl_EventRecord_s {
    f32 excludeUntil;  // seconds of the instance's curTime
};

struct ChrCntl_PrevStateInfo {
    ChrCntl_AnimNode_s* animTree;
    ChrCntl_InstVars* instVars;  // a copy of the variables at the change
    f32 frameNum;
    f32 numFrames;
    ChrCntl_TransitionInfo_s transitionInfo;
    f32 startFrame;
    s16 flagValidTransition;
};

struct ChrCntl_BlendVariable_s {
    f32 setTime;
    f32 actual;
};

struct ChrCntl_GMCacheEntry_s {
    f32 m_TimeOfLastUse;
    s32 m_FrameNum;  // -1: empty
    ChrCntl_Transform m_GameMovement;
};

struct ChrCntl_AnimViewInfo_s;
struct ChrCntl_AnimFrameRef;
using ChrCntl_RagdollAnimFn = ChrCntl_AnimFrameRef* (*)(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node,
                                                        ChrCntl_InstVars* vars, f32 frame, f32 prevFrame, s32 flags,
                                                        f32 timeScale);
using ChrCntl_RagdollAnimFramesFn = f32 (*)(ChrCntl_AnimViewInfo_s* view, ChrCntl_AnimNode_s* node,
                                            ChrCntl_InstVars* vars);

struct ChrCntl_AnimViewInfo_s {
    s32 flags;  // ChrCntl_ViewFlags
    ChrCntl_ChrInfo_s* character;
    s16 modelIndex;
    s16 skeletonIndex;
    ChrCntl_AnimNode_s* animTree;
    s32 stateId;  // -1: none
    f32 frameNum;
    f32 prevFrameNum;
    f32 numFrames;
    f32 curTime;
    ChrCntl_Transform gameMovement;
    ChrCntl_Transform absoluteGM;
    f32 scaleGMTranslation[4];
    ChrCntl_BoneMod_s* boneMods;
    s16 numBoneMods;  // 0..16
    s16 maxBones;
    f32 uniformScale;
    f32 invUniformScale;
    f32 (*boneMatrices)[4][4];
    s16 numBlendShapes;
    s16 dummy;
    f32 aMorphTargetCtrl[Zeph::CCT::kMaxBlendShapes];
    ICCTEventHandler* pCCTEventHandler;
    ChrCntl_EventRecord_s eventHistory[4];
    void* parentObject;
    ChrCntl_PrevStateInfo prevState[3];
    s16 prevStateHeadIndex;
    ChrCntl_MotionRef_s* curMotion;
    ChrCntl_InstVars* instVars;
    DynamicSkeletonFilterRef* dynSkelFilt;
    s32 loopFlag;
    s32 secBlendDirection;  // 1 blending in, -1 blending out, 0 steady
    f32 secBlendTimeElapsed;
    f32 secBlendDuration;
    ChrCntl_MotionIn secBlendInType;
    bool secNoFrames;
    ChrCntl_AnimViewInfo_s* next;
    ChrCntl_BlendVariable_s* pBlendVariables;
    s32 lastSelectChild;
    f32 lastSelectFrameNum;
    void* m_Ragdoll;
    ChrCntl_RagdollAnimFn m_RagdollAnimFnCallback;
    ChrCntl_RagdollAnimFramesFn m_RagdollAnimFramesFnCallback;
    f32 m_AnimSpeed;  // 0 counts as 1
    s32 m_NumRelocatedBanks;
    u32 m_RelocationFlags;
    ChrCntl_GMCacheEntry_s m_GMCache[8];
    ChrCntl_MotionRef_s* m_MotionRef0;
    ChrCntl_MotionRef_s* m_MotionRef1;
    ChrCntl_MotionRef_s* m_LastMotionRef;
    s32 m_NumGMCacheHits;
    s32 m_NumGMCacheRequests;
    bool bLogFlag;
    s32 m_NumAnimatedUVs;
    f32 (*pAnimatedUVData)[2];
    ChrCntl_AnimViewInfo_s* m_AnimatedUVViewInfo;
    s32 m_WorldBone;  // -1: none
    f32 m_WorldTransform[4][4];
};
