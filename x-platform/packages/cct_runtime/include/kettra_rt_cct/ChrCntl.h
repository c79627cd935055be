#pragma once
// Character and motion-bank blobs as the character-animation runtime receives them: self-relocating,
// big-endian records whose pointer fields hold 32-bit offsets from the start of their blob (0 for
// none). The word at offset 0 of a blob is the offset of its fix-up list: 32-bit offsets of the
// pointer words, ending with 0. Here the offsets stay as stored and are resolved against the blob;
// a bank is accepted only when its fix-up list and its state table lie inside it.
#include <cstddef>

#include "Allocator/IAllocator.h"
#include "Common/Endian.h"
#include "platform/types.h"

using ChrCntl_Offset = Zeph::Endian::BigU32;  // blob-relative offset of a pointer field

// Character blob header (120 bytes).
struct ChrCntl_ChrInfo_s {
    Zeph::Endian::BigS32 offsetToRelocationTable;
    Zeph::Endian::BigS32 version;  // 25 or 26
    // [0] character name id, [1] unique id of this loaded instance, [2] bit set of the shared banks
    // already linked, [3] timestamps: low 16 bits banks registered, high 16 bits banks unloaded.
    Zeph::Endian::BigU32 nameID[4];
    Zeph::Endian::BigS32 numSkeletons;
    ChrCntl_Offset skeletons;
    Zeph::Endian::BigS32 numSkeletonFilters;
    ChrCntl_Offset skeletonFilterArr;
    ChrCntl_Offset skeletonFilterMap;
    ChrCntl_Offset transitionRulesList;
    ChrCntl_Offset m_nameNodeHash;
    ChrCntl_Offset motionRefMap;
    Zeph::Endian::BigF32 baseScale;
    ChrCntl_Offset stateFrameCount;
    ChrCntl_Offset locatorTable;
    Zeph::Endian::BigS32 numReferencedContainers;
    ChrCntl_Offset referencedContainerIds;  // u32[numReferencedContainers]: shared banks' sourceCharNameId
    Zeph::Endian::BigS32 numPoseAdjustments;
    ChrCntl_Offset poseAdjustments;
    Zeph::Endian::BigS32 numSkeletonBindings;
    ChrCntl_Offset skeletonBindings;
    ChrCntl_Offset uvAnimTable;
    Zeph::Endian::BigS32 numAnimatedUVFilters;
    ChrCntl_Offset animatedUVFilterArr;
    ChrCntl_Offset animatedUVFilterMap;
    Zeph::Endian::BigS32 mNumBlendShapes;
    ChrCntl_Offset mBlendShapeNames;
    ChrCntl_Offset mBlendShapeHashes;
};
static_assert(sizeof(ChrCntl_ChrInfo_s) == 120 && offsetof(ChrCntl_ChrInfo_s, nameID) == 8 &&
              offsetof(ChrCntl_ChrInfo_s, numReferencedContainers) == 68 &&
              offsetof(ChrCntl_ChrInfo_s, referencedContainerIds) == 72 &&
              offsetof(ChrCntl_ChrInfo_s, mBlendShapeHashes) == 116);

// Motion-bank header (68 bytes).
struct ChrCntl_MotionBankHeader_s {
    Zeph::Endian::BigS32 offsetToRelocationTable;
    Zeph::Endian::BigS32 version;  // 11
    Zeph::Endian::BigU32 sourceCharNameId;
    // [0] name id of the character the bank belongs to, [1] unique id of the instance it is registered with.
    Zeph::Endian::BigU32 chrInfoNameID[4];
    Zeph::Endian::BigS32 flags;
    Zeph::Endian::BigU32 maxInstVars;
    Zeph::Endian::BigS32 numStates;
    ChrCntl_Offset states;  // offsets of ChrCntl_StateRef_s [numStates]
    Zeph::Endian::BigS32 numMotions;
    ChrCntl_Offset motions;
    Zeph::Endian::BigS32 numTransitions;
    ChrCntl_Offset transitions;
    Zeph::Endian::BigS32 numBytesShared;
    ChrCntl_Offset sharedBuffer;
};
static_assert(sizeof(ChrCntl_MotionBankHeader_s) == 68 && offsetof(ChrCntl_MotionBankHeader_s, chrInfoNameID) == 12 &&
              offsetof(ChrCntl_MotionBankHeader_s, numStates) == 36 && offsetof(ChrCntl_MotionBankHeader_s, states) == 40);

struct ChrCntl_StateRef_s {
    ChrCntl_Offset stateName;  // 0-terminated text
    ChrCntl_Offset stateTree;
};
static_assert(sizeof(ChrCntl_StateRef_s) == 8);

// Fixes a character blob up; returns 1.
s32 Character_HookUpPointers(void* chrInfo);
// Fixes a motion bank of `size` bytes (without the loader's header) up; 0 when the bank is unusable:
// a listed offset, or its state table, lies outside it.
s32 ChrCntl_Motion_HookUpBankPointers(void* bankHeader, u32 size);
// Make a bank's states available to a character, or withdraw them (returns 0).
void Character_RegisterMotionBank(ChrCntl_MotionBankHeader_s* bank, ChrCntl_ChrInfo_s* character);
s32 Character_UnregisterMotionBank(ChrCntl_MotionBankHeader_s* bank, ChrCntl_ChrInfo_s* character);

// The name of state `index` of a bank accepted by ChrCntl_Motion_HookUpBankPointers, or null.
const char* ChrCntl_Motion_GetStateName(const ChrCntl_MotionBankHeader_s* bank, s32 index);

namespace Zeph::CCT {

void Character_Init(ChrCntl_ChrInfo_s* character, Zeph::Allocator::IAllocator* allocator);
void Character_DeInit(ChrCntl_ChrInfo_s* character, Zeph::Allocator::IAllocator* allocator);
// Name hash: h = h x 65599 + byte (unsigned, A-Z folded to lower case); 0 for null.
s32 Character_MakeStateId(const char* name);
// Whether a bank registered with the character has the state.
bool Character_IsValidStateId(ChrCntl_ChrInfo_s* character, int id);

}  // namespace Zeph::CCT
