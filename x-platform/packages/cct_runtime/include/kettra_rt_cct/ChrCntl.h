#pragma once
// Character and motion-bank blobs: self-relocating, big-endian records that stay where they were
// loaded. Every pointer field is stored as a 32-bit offset from the start of its blob (0 for none);
// the word at offset 0 of a blob is the offset of its fix-up list, 32-bit offsets of the pointer
// words ending with 0. The fix-up turns each listed word into a console address (Ptr32) once, then
// checks everything the runtime reaches from the header: a blob that would make the runtime read or
// write outside itself is refused whole. Records are read only after a successful fix-up.
// Main thread only.
#include <cstddef>

#include "Allocator/IAllocator.h"
#include "Common/Endian.h"
#include "platform/console_memory.h"
#include "platform/types.h"

using ChrCntl_BigS32 = Zeph::Endian::BigS32;
using ChrCntl_BigU32 = Zeph::Endian::BigU32;
using ChrCntl_BigF32 = Zeph::Endian::BigF32;

namespace Zeph::CCT {

// Bone bits, one per bone, least significant first in big-endian words ((m_boneCount + 31) / 32 of
// them). Both the blob's filters and every frame's presence bits use this record.
class SkeletonFilter {
public:
    SkeletonFilter() = default;
    SkeletonFilter(ChrCntl_BigU32* buffer, s32 boneCount) : m_buffer(buffer), m_boneCount(boneCount) {}

    s32 NumWords() const { return (s32{m_boneCount} + 31) / 32; }
    bool Test(s32 bit) const;
    void Set(s32 bit);
    void Clear(s32 bit);
    void DisconnectAll();
    bool operator==(const SkeletonFilter& other) const;

    Ptr32<ChrCntl_BigU32> m_buffer;
    ChrCntl_BigS32 m_boneCount;
};
static_assert(sizeof(SkeletonFilter) == 8 && offsetof(SkeletonFilter, m_boneCount) == 4);

struct SkeletonFilterRef {
    ChrCntl_BigS32 m_ID;
    Ptr32<SkeletonFilter> m_filter;
};
static_assert(sizeof(SkeletonFilterRef) == 8);

class SkeletonFilterMap;
class ChrCntl_NameNodeHash;
class ChrCntl_TransitionRulesList;

// Largest bone count of a skeleton and of a frame; a filter may also carry the game-movement bit.
constexpr s32 kMaxBones = 130;
constexpr s32 kMaxFilterBones = kMaxBones + 1;
constexpr s32 kMaxBlendShapes = 64;
// Instance-variable slots named by tree nodes lie in 0..255.
constexpr s32 kMaxInstVarSlot = 255;

}  // namespace Zeph::CCT

struct ChrCntl_Bone_s {
    ChrCntl_BigS32 parent;  // negative for a root; otherwise an earlier bone
    ChrCntl_BigS32 bindTableIdx;
    ChrCntl_BigS32 bindSourceIdx;
    ChrCntl_BigS32 bindType;  // 1 animated, 2 fixed, 3 attached, other: identity
    ChrCntl_BigU32 flags;
};
static_assert(sizeof(ChrCntl_Bone_s) == 20);

struct ChrCntl_IndexLookupEntry_s {
    ChrCntl_BigU32 resourceID[4];  // [0]: name hash; tables ascend by it (unsigned)
    ChrCntl_BigS32 index;
};
static_assert(sizeof(ChrCntl_IndexLookupEntry_s) == 20 && offsetof(ChrCntl_IndexLookupEntry_s, index) == 16);

struct ChrCntl_Skeleton_s {
    ChrCntl_BigU32 nameID;
    ChrCntl_BigS32 numBones;  // 0..130
    Ptr32<ChrCntl_Bone_s> bones;
    Ptr32<ChrCntl_BigF32> invBindMats;  // 16 floats per bone
    Ptr32<ChrCntl_IndexLookupEntry_s> boneIndexLookupTable;
    // One table per model (numSkeletons of them): numBones frame indices, then the frame's bone count.
    Ptr32<Ptr32<ChrCntl_BigS32>> mappingTables;
};
static_assert(sizeof(ChrCntl_Skeleton_s) == 24 && offsetof(ChrCntl_Skeleton_s, mappingTables) == 20);

struct ChrCntl_Locator_s {
    ChrCntl_BigU32 id[4];  // [0]: name hash
    ChrCntl_BigF32 rotation[4];
    ChrCntl_BigF32 translation[3];
    ChrCntl_BigS32 boneIndex;
};
static_assert(sizeof(ChrCntl_Locator_s) == 48 && offsetof(ChrCntl_Locator_s, boneIndex) == 44);

struct ChrCntl_LocatorHeader_s {
    ChrCntl_BigS32 numLocators;
    Ptr32<ChrCntl_Locator_s> locators;
};
static_assert(sizeof(ChrCntl_LocatorHeader_s) == 8);

struct ChrCntl_PoseDelta_s {
    ChrCntl_BigF32 rotation[4];
    ChrCntl_BigF32 translation[3];
    ChrCntl_BigS32 boneIdx;  // frame index 0..129
};
static_assert(sizeof(ChrCntl_PoseDelta_s) == 32 && offsetof(ChrCntl_PoseDelta_s, boneIdx) == 28);

struct ChrCntl_PoseAdjustment_s {
    ChrCntl_BigS32 adjustmentId;
    ChrCntl_BigS32 numPoseDeltas;
    Ptr32<ChrCntl_PoseDelta_s> poseDeltas;
};
static_assert(sizeof(ChrCntl_PoseAdjustment_s) == 12);

// A transform as stored in a blob (the character's bindings); frames use ChrCntl_Transform.
struct ChrCntl_StoredTransform_s {
    ChrCntl_BigF32 rotation[4];
    ChrCntl_BigF32 translation[4];
};
static_assert(sizeof(ChrCntl_StoredTransform_s) == 32);

struct ChrCntl_UVAnim_s {
    ChrCntl_BigS32 numUVAnims;
    Ptr32<Ptr32<const char>> uvAnimNames;
};
static_assert(sizeof(ChrCntl_UVAnim_s) == 8);

// Character blob header.
struct ChrCntl_ChrInfo_s {
    ChrCntl_BigS32 offsetToRelocationTable;
    ChrCntl_BigS32 version;  // 25 or 26
    // [0] character name id, [1] unique id of this loaded instance, [2] bit set of the shared banks
    // already linked, [3] timestamps: low 16 bits banks registered, high 16 bits banks unloaded.
    ChrCntl_BigU32 nameID[4];
    ChrCntl_BigS32 numSkeletons;
    Ptr32<ChrCntl_Skeleton_s> skeletons;
    ChrCntl_BigS32 numSkeletonFilters;
    Ptr32<Zeph::CCT::SkeletonFilterRef> skeletonFilterArr;
    Ptr32<Zeph::CCT::SkeletonFilterMap> skeletonFilterMap;              // built by Character_Init
    Ptr32<Zeph::CCT::ChrCntl_TransitionRulesList> transitionRulesList;  // built by Character_Init
    Ptr32<Zeph::CCT::ChrCntl_NameNodeHash> m_nameNodeHash;              // built by Character_Init
    ChrCntl_BigU32 motionRefMap;  // carried, never read
    ChrCntl_BigF32 baseScale;
    ChrCntl_BigU32 stateFrameCount;  // carried, never read
    Ptr32<ChrCntl_LocatorHeader_s> locatorTable;  // one list per skeleton
    ChrCntl_BigS32 numReferencedContainers;
    Ptr32<ChrCntl_BigU32> referencedContainerIds;  // shared banks' sourceCharNameId
    ChrCntl_BigS32 numPoseAdjustments;
    Ptr32<ChrCntl_PoseAdjustment_s> poseAdjustments;
    ChrCntl_BigS32 numSkeletonBindings;
    Ptr32<ChrCntl_StoredTransform_s> skeletonBindings;
    Ptr32<ChrCntl_UVAnim_s> uvAnimTable;
    ChrCntl_BigS32 numAnimatedUVFilters;
    Ptr32<Zeph::CCT::SkeletonFilterRef> animatedUVFilterArr;
    Ptr32<Zeph::CCT::SkeletonFilterMap> animatedUVFilterMap;  // built by Character_Init
    ChrCntl_BigS32 mNumBlendShapes;  // 0..64
    Ptr32<Ptr32<const char>> mBlendShapeNames;
    Ptr32<ChrCntl_BigU32> mBlendShapeHashes;
};
static_assert(sizeof(ChrCntl_ChrInfo_s) == 120 && offsetof(ChrCntl_ChrInfo_s, nameID) == 8 &&
              offsetof(ChrCntl_ChrInfo_s, numSkeletons) == 24 && offsetof(ChrCntl_ChrInfo_s, skeletonFilterMap) == 40 &&
              offsetof(ChrCntl_ChrInfo_s, transitionRulesList) == 44 && offsetof(ChrCntl_ChrInfo_s, m_nameNodeHash) == 48 &&
              offsetof(ChrCntl_ChrInfo_s, baseScale) == 56 && offsetof(ChrCntl_ChrInfo_s, locatorTable) == 64 &&
              offsetof(ChrCntl_ChrInfo_s, numReferencedContainers) == 68 &&
              offsetof(ChrCntl_ChrInfo_s, referencedContainerIds) == 72 &&
              offsetof(ChrCntl_ChrInfo_s, poseAdjustments) == 80 && offsetof(ChrCntl_ChrInfo_s, skeletonBindings) == 88 &&
              offsetof(ChrCntl_ChrInfo_s, uvAnimTable) == 92 && offsetof(ChrCntl_ChrInfo_s, animatedUVFilterMap) == 104 &&
              offsetof(ChrCntl_ChrInfo_s, mNumBlendShapes) == 108 && offsetof(ChrCntl_ChrInfo_s, mBlendShapeHashes) == 116);

// [SECTION] Motion banks

enum ChrCntl_EventParamTypes : s32 {
    CHRCNTL_EVENT_PARAM_INT = 0,
    CHRCNTL_EVENT_PARAM_FLOAT = 1,
    CHRCNTL_EVENT_PARAM_STRING = 2,
    CHRCNTL_EVENT_PARAM_ENUM = 3,
};

struct ChrCntl_EventParam {
    ChrCntl_BigS32 type;  // ChrCntl_EventParamTypes
    // The integer, float or enumerator (big-endian), or for a string the text's console address.
    alignas(4) unsigned char paramVal[4];

    s32 IntValue() const { return s32(Zeph::Endian::big_get(paramVal, 4)); }
    f32 FloatValue() const;
    const char* Text() const;
};
static_assert(sizeof(ChrCntl_EventParam) == 8 && offsetof(ChrCntl_EventParam, paramVal) == 4);

struct ChrCntl_EventParamBlock {
    u8 numParams;
    s8 exclusionTimeIdx;     // parameter holding the exclusion time; negative for none
    s8 exclusionHistoryIdx;  // 0..3; negative for none
    s8 pad;
    Ptr32<ChrCntl_EventParam> params;
};
static_assert(sizeof(ChrCntl_EventParamBlock) == 8 && offsetof(ChrCntl_EventParamBlock, params) == 4);

struct ChrCntl_EventInfo_s {
    ChrCntl_BigF32 frameNum;
    Ptr32<const char> eventName;
    ChrCntl_EventParamBlock paramBlock;
};
static_assert(sizeof(ChrCntl_EventInfo_s) == 16 && offsetof(ChrCntl_EventInfo_s, paramBlock) == 8);

// Codec selector: the low 16 bits of `compression`.
enum ChrCntl_Compression : s32 {
    CHRCNTL_COMPRESSION_SKA = 0,
    CHRCNTL_COMPRESSION_TRICKY = 1,
    CHRCNTL_COMPRESSION_NONE = 3,
    CHRCNTL_COMPRESSION_STANNOCK = 4,
};

struct ChrCntl_Motion_s {
    ChrCntl_BigS32 numFrames;
    ChrCntl_BigS32 modelIndex;
    ChrCntl_BigS32 compression;
    Ptr32<const u8> compressedData;  // 0 in the file; the record + 64 while registered
};
static_assert(sizeof(ChrCntl_Motion_s) == 16);

struct ChrCntl_MotionRef_s {
    ChrCntl_BigS32 id;
    ChrCntl_BigS32 version;
    ChrCntl_BigS32 isLooping;
    ChrCntl_BigS32 gameMovementFlags;
    ChrCntl_BigS32 gameMovementBone;  // frame index 0..129; negative for none
    ChrCntl_BigS32 skeletonFilterId;
    ChrCntl_BigS32 animatedUVFilterId;
    ChrCntl_Motion_s motion;
    ChrCntl_BigS32 numEvents;
    Ptr32<ChrCntl_EventInfo_s> events;
};
static_assert(sizeof(ChrCntl_MotionRef_s) == 52 && offsetof(ChrCntl_MotionRef_s, motion) == 28 &&
              offsetof(ChrCntl_MotionRef_s, events) == 48);
// A motion's data starts at the first 16-byte boundary after its record. The fix-up writes the
// number of bytes from there to the end of the bank into the padding word at the record + 52;
// registration narrows it to an SKA block's end, or to 0 for a block that does not fit.
constexpr u32 kChrCntlMotionDataOffset = 64;
constexpr u32 kChrCntlMotionDataSizeOffset = 52;
// The motion's data (null while unregistered) and how many bytes of it a decoder may read.
const u8* ChrCntl_Motion_Data(const ChrCntl_MotionRef_s* motion);
u32 ChrCntl_Motion_DataSize(const ChrCntl_MotionRef_s* motion);

struct ChrCntl_ConditionNode_s {
    u8 conditionFnIndex;
    s8 numChildren;
    Zeph::Endian::BigS16 variableIndex;
    ChrCntl_BigF32 constant;
    Ptr32<Ptr32<ChrCntl_ConditionNode_s>> child;
};
static_assert(sizeof(ChrCntl_ConditionNode_s) == 12 && offsetof(ChrCntl_ConditionNode_s, constant) == 4);

enum ChrCntl_MotionOut : s32 { CHRCNTL_PLAY_TILL_LAST = 0, CHRCNTL_LOOP = 1, CHRCNTL_HOLD = 2 };
enum ChrCntl_MotionIn : s32 { CHRCNTL_PLAY_LOOP = 0, CHRCNTL_HOLD_FIRST = 1 };

struct ChrCntl_TransitionInfo_s {
    ChrCntl_BigF32 delay;
    ChrCntl_BigF32 duration;
    ChrCntl_BigS32 outType;  // ChrCntl_MotionOut
    ChrCntl_BigS32 inType;   // ChrCntl_MotionIn
    ChrCntl_BigS32 flags;
};
static_assert(sizeof(ChrCntl_TransitionInfo_s) == 20);

struct ChrCntl_StateTransition_s {
    ChrCntl_BigS32 fromStateId;  // -1: any state
    ChrCntl_BigF32 startFrame;
    ChrCntl_BigF32 endFrame;
    ChrCntl_BigS32 onEventIndex;
    Ptr32<ChrCntl_ConditionNode_s> condition;
    ChrCntl_BigS32 toStateId;
    ChrCntl_BigF32 toFrame;
    ChrCntl_TransitionInfo_s parameters;
    ChrCntl_BigS32 numEvents;
    Ptr32<ChrCntl_EventInfo_s> events;
};
static_assert(sizeof(ChrCntl_StateTransition_s) == 56 && offsetof(ChrCntl_StateTransition_s, toStateId) == 20 &&
              offsetof(ChrCntl_StateTransition_s, parameters) == 28 && offsetof(ChrCntl_StateTransition_s, events) == 52);

// Tree node types (the low 6 bits of animFnIndex).
enum ChrCntl_AnimNodeType : u8 {
    CHRCNTL_NODE_MOTION = 0,
    CHRCNTL_NODE_TRANSITION = 1,
    CHRCNTL_NODE_SEQUENCE = 2,
    CHRCNTL_NODE_RANDOM_SELECT = 3,
    CHRCNTL_NODE_REVERSE = 4,
    CHRCNTL_NODE_VARIABLE_BLEND = 5,
    CHRCNTL_NODE_VARIABLE_SELECT = 6,
    CHRCNTL_NODE_BLEND = 7,
    CHRCNTL_NODE_FRAME_RATE = 8,
    CHRCNTL_NODE_FRAME_RANGE = 9,
    CHRCNTL_NODE_SCALE_GM_TRANS = 10,
    CHRCNTL_NODE_EVENT_CHECK = 11,
    CHRCNTL_NODE_STITCH = 12,
    CHRCNTL_NODE_ADD = 13,
    CHRCNTL_NODE_SUBTRACT = 14,
    CHRCNTL_NODE_SCALE = 15,
    CHRCNTL_NODE_VARIABLE_SCALE = 16,
    CHRCNTL_NODE_REPEAT = 17,
    CHRCNTL_NODE_OVERLAY = 18,
    CHRCNTL_NODE_VARIABLE_FRAME_RATE = 19,
    CHRCNTL_NODE_FRAME_RATE_INT = 20,
    CHRCNTL_NODE_VARIABLE_BLEND_POSE = 21,
    CHRCNTL_NODE_PRIMARY = 22,
    CHRCNTL_NODE_VARIABLE_SELECT_FRAME = 23,
    CHRCNTL_NODE_RAGDOLL = 24,
    CHRCNTL_NODE_ADJUST_POSE = 25,
    CHRCNTL_NODE_TYPE_COUNT = 26,
};

// One tree node: 16 bytes, and 4 more for each child beyond the first.
struct ChrCntl_AnimNode_s {
    u8 animFnIndex;  // type in the low 6 bits
    s8 numChildren;
    Zeph::Endian::BigS16 numFramesInstVarIndex;
    Ptr32<const void> info;
    Ptr32<const void> childInfo;
    Ptr32<const void> descendants;  // child 0, or the motion of a Motion or Primary node

    u8 Type() const { return animFnIndex & 0x3F; }
    ChrCntl_AnimNode_s* Child(s32 i) const;
    ChrCntl_MotionRef_s* MotionRef() const;
};
static_assert(sizeof(ChrCntl_AnimNode_s) == 16 && offsetof(ChrCntl_AnimNode_s, descendants) == 12);

// Node parameter records: 32-bit big-endian fields.
struct ChrCntl_FrameRateInfo {
    ChrCntl_BigF32 factor;
};
struct ChrCntl_FrameRangeInfo {
    ChrCntl_BigF32 startFrame;
    ChrCntl_BigF32 endFrame;
};
struct ChrCntl_PrimaryInfo {
    ChrCntl_FrameRangeInfo rangeInfo;
    ChrCntl_FrameRateInfo rateInfo;
};
struct ChrCntl_GameMovementTranslationScaleInfo {
    ChrCntl_BigF32 x, y, z;
};
struct ChrCntl_ScaleInfo {
    ChrCntl_BigF32 factor;
};
struct ChrCntl_VariableScaleInfo {
    ChrCntl_BigS32 varIndex;
    ChrCntl_BigF32 startVal;
    ChrCntl_BigF32 range;
};
struct ChrCntl_RepeatInfo {
    ChrCntl_BigS32 repeatCountInstVarIndex;
    ChrCntl_BigS32 numRepeatsInstVarIndex;
    ChrCntl_BigF32 minNumRepeats;
    ChrCntl_BigF32 maxNumRepeats;
};
struct ChrCntl_VariableFrameRateInfo {
    ChrCntl_BigS32 scaleFactorInstVarIndex;
    ChrCntl_BigS32 varIndex;
    ChrCntl_BigS32 continuous;
};
struct ChrCntl_VariableSelectFrameInfo {
    ChrCntl_BigS32 varIndex;
    ChrCntl_BigF32 startVal;
    ChrCntl_BigF32 range;
    ChrCntl_BigS32 framePositionVarIndex;
};
struct ChrCntl_AdjustPoseInfo {
    ChrCntl_BigS32 adjustmentId;
};
struct ChrCntl_SelectNodeInfo {
    ChrCntl_BigS32 selectedChildInstVarIndex;
};
struct ChrCntl_SelectRandomInfo {
    ChrCntl_SelectNodeInfo selectInfo;
    ChrCntl_BigS32 selectFlags;
    ChrCntl_BigF32 duration;
};
struct ChrCntl_VariableRangeInfo {
    ChrCntl_BigS32 selectedChildInstVarIndex;
    ChrCntl_BigS32 varIndex;
    ChrCntl_BigS32 continuous;
    ChrCntl_BigF32 duration;
};
struct ChrCntl_VariableSelectRangeInfo {
    ChrCntl_BigF32 min;
    ChrCntl_BigF32 max;
};
struct ChrCntl_VariableBlendInfo {
    ChrCntl_BigS32 varIndex;
    ChrCntl_BigF32 startVal;
    ChrCntl_BigF32 range;
    ChrCntl_BigS32 interpInstVarIndex;
};
static_assert(sizeof(ChrCntl_PrimaryInfo) == 12 && sizeof(ChrCntl_GameMovementTranslationScaleInfo) == 12 &&
              sizeof(ChrCntl_VariableScaleInfo) == 12 && sizeof(ChrCntl_RepeatInfo) == 16 &&
              sizeof(ChrCntl_VariableFrameRateInfo) == 12 && sizeof(ChrCntl_VariableSelectFrameInfo) == 16 &&
              sizeof(ChrCntl_SelectRandomInfo) == 12 && sizeof(ChrCntl_VariableRangeInfo) == 16 &&
              sizeof(ChrCntl_VariableSelectRangeInfo) == 8 && sizeof(ChrCntl_VariableBlendInfo) == 16 &&
              offsetof(ChrCntl_VariableBlendInfo, interpInstVarIndex) == 12 &&
              offsetof(ChrCntl_VariableSelectFrameInfo, framePositionVarIndex) == 12);

struct ChrCntl_StateRef_s {
    Ptr32<const char> stateName;
    Ptr32<ChrCntl_AnimNode_s> stateTree;
};
static_assert(sizeof(ChrCntl_StateRef_s) == 8);

// Motion-bank header.
struct ChrCntl_MotionBankHeader_s {
    ChrCntl_BigS32 offsetToRelocationTable;
    ChrCntl_BigS32 version;  // 11
    ChrCntl_BigU32 sourceCharNameId;
    // [0] name id of the character the bank belongs to, [1] unique id of the instance it is registered with.
    ChrCntl_BigU32 chrInfoNameID[4];
    ChrCntl_BigS32 flags;
    ChrCntl_BigU32 maxInstVars;
    ChrCntl_BigS32 numStates;
    Ptr32<Ptr32<ChrCntl_StateRef_s>> states;
    ChrCntl_BigS32 numMotions;
    Ptr32<Ptr32<ChrCntl_MotionRef_s>> motions;
    ChrCntl_BigS32 numTransitions;
    Ptr32<Ptr32<ChrCntl_StateTransition_s>> transitions;
    ChrCntl_BigS32 numBytesShared;
    Ptr32<u8> sharedBuffer;
};
static_assert(sizeof(ChrCntl_MotionBankHeader_s) == 68 && offsetof(ChrCntl_MotionBankHeader_s, chrInfoNameID) == 12 &&
              offsetof(ChrCntl_MotionBankHeader_s, flags) == 28 && offsetof(ChrCntl_MotionBankHeader_s, numStates) == 36 &&
              offsetof(ChrCntl_MotionBankHeader_s, states) == 40 && offsetof(ChrCntl_MotionBankHeader_s, motions) == 48 &&
              offsetof(ChrCntl_MotionBankHeader_s, transitions) == 56 &&
              offsetof(ChrCntl_MotionBankHeader_s, sharedBuffer) == 64);

// [SECTION] Fix-up, set-up, registration and lookups

// Fixes a character blob of `size` bytes (without the loader's header) up in place and checks it;
// 0 when the blob would make the runtime reach outside itself (the loader reports why, by name).
s32 Character_HookUpPointers(void* chrInfo, u32 size);
// The same for a motion bank.
s32 ChrCntl_Motion_HookUpBankPointers(void* bankHeader, u32 size);
// Why the last fix-up refused its blob; null after a fix-up that succeeded.
const char* ChrCntl_HookUpProblem();
// Makes a bank's states, motions and transitions available to a character; false (nothing changed,
// one diagnostic) when the pairing is unusable or the character was not initialised.
bool Character_RegisterMotionBank(ChrCntl_MotionBankHeader_s* bank, ChrCntl_ChrInfo_s* character);
// Withdraws them; the motions keep their data while another character still has the bank. Returns 0.
s32 Character_UnregisterMotionBank(ChrCntl_MotionBankHeader_s* bank, ChrCntl_ChrInfo_s* character);

// The name of state `index` of a bank that passed its fix-up, or null.
const char* ChrCntl_Motion_GetStateName(const ChrCntl_MotionBankHeader_s* bank, s32 index);
// Index of the entry whose first resourceID word is the name's hash; -1 when none.
s32 ChrCntl_IndexLookup_IndexFromName(const char* name, const ChrCntl_IndexLookupEntry_s* table, s32 count);
f32 ChrCntl_Motion_NumDataFrames(const ChrCntl_MotionRef_s* motion);
s32 ChrCntl_Motion_ModelIndex(const ChrCntl_MotionRef_s* motion);
ChrCntl_Motion_s* ChrCntl_Motion_FromRef(ChrCntl_MotionRef_s* motion);

struct ChrCntl_AnimViewInfo_s;
// 1 with the id when the view's character has the state; 0 otherwise.
s32 Character_StateIdFromName(const char* name, ChrCntl_AnimViewInfo_s* view, s32* outId);

namespace Zeph::CCT {

// Builds the character's run-time tables in one block from `allocator` (console memory); false, with
// the table words left 0, when it has no memory.
bool Character_Init(ChrCntl_ChrInfo_s* character, Zeph::Allocator::IAllocator* allocator);
void Character_DeInit(ChrCntl_ChrInfo_s* character, Zeph::Allocator::IAllocator* allocator);
// Name hash: h = h x 65599 + byte (unsigned, A-Z folded to lower case); 0 for null.
s32 Character_MakeStateId(const char* name);
u32 Character_HashName(const char* name);
bool Character_IsValidStateId(ChrCntl_ChrInfo_s* character, int id);
ChrCntl_AnimNode_s* Character_GetStateNode(ChrCntl_ChrInfo_s* character, int id);
SkeletonFilterRef* Character_GetSkeletonFilterById(ChrCntl_ChrInfo_s* character, s32 id);
SkeletonFilterRef* Character_GetSkeletonFilterByIndex(ChrCntl_ChrInfo_s* character, s32 index);
SkeletonFilterRef* Character_GetAnimatedUVFilterById(ChrCntl_ChrInfo_s* character, s32 id);
SkeletonFilterRef* Character_GetAnimatedUVFilterByIndex(ChrCntl_ChrInfo_s* character, s32 index);
// Bit 0 of the result accepts the transition.
using TransitionCallback = u32 (*)(ChrCntl_StateTransition_s* transition, void* user);
// The character's rules ordered by target state (ties by record address) and their count; 0 when none.
s32 Character_GetOrderedTransitions(ChrCntl_ChrInfo_s* character, ChrCntl_StateTransition_s*** out);
// Position in the ordered rule list of the first accepted rule from `from` (or any state) to `to`; -1 when none.
s32 Character_EnumerateTransitionsFromTo(ChrCntl_ChrInfo_s* character, s32 fromStateId, s32 toStateId,
                                         TransitionCallback callback, void* user);

}  // namespace Zeph::CCT
