// Fix-up of character and motion-bank blobs, and the checks that make every later read safe: each
// record the runtime reaches from the header lies inside the blob, and every count and index it uses
// to address a fixed array or another record is in range.
#include <cstring>

#include "kettra_rt_cct/ChrCntl.h"

namespace {

using Zeph::CCT::kMaxBlendShapes;
using Zeph::CCT::kMaxBones;
using Zeph::CCT::kMaxFilterBones;
using Zeph::CCT::kMaxInstVarSlot;
using Zeph::CCT::SkeletonFilter;
using Zeph::CCT::SkeletonFilterRef;

// Depth starts at 0 for a state's root, so 65 levels pass and the 66th fails. The limit bounds the
// recursion in TreeChecker::Node, which also stops a tree that links back to itself.
constexpr s32 kMaxTreeDepth = 64;
// Counts node visits rather than distinct nodes. Depth alone would not bound the work: if both
// slots of each node point at the same next node, visits double per level and reach 65,535 by
// level 15.
constexpr u32 kMaxTreeVisits = 1u << 16;
constexpr s32 kMaxConditionDepth = 32;
constexpr s32 kEventHistorySlots = 4;
constexpr u32 kConditionNot = 3;
constexpr u32 kConditionFirstComparison = 4;
constexpr u32 kConditionLastComparison = 9;

// Walks a fixed-up blob. The first problem found is kept; every check after it answers false.
class BlobChecker {
public:
    // Keeps the blob's start in two forms: the host pointer used for reading, and the console
    // address that stored pointer fields are compared with. The blob must outlive the checker,
    // which owns nothing.
    BlobChecker(u8* blob, u32 size) : m_blob(blob), m_size(size), m_base(Platform::ToConsoleAddress(blob)) {}

    bool Ok() const { return m_problem == nullptr; }
    u32 End() const { return m_base + m_size; }
    const char* Problem() const { return m_problem; }
    // Returns false so that a caller can write `return check.Fail(...)`. Only the pointer is kept,
    // and HookUp hands it on after the checker is gone, so a message must be a string literal or
    // live as long as one.
    bool Fail(const char* problem) {
        if (m_problem == nullptr) {
            m_problem = problem;
        }
        return false;
    }

    // `count` records of T at the field's address: null only when allowed (or count is 0); the range
    // inside the blob and aligned for T.
    template <typename T>
    T* Array(const Ptr32<T>& field, s64 count, bool required, const char* what) {
        // Once a check has failed, null comes back without the field being looked at. Null
        // therefore means failure, an absent optional array or an empty one; callers that must
        // tell these apart ask Ok().
        if (!Ok()) {
            return nullptr;
        }
        if (count < 0) {
            Fail(what);
            return nullptr;
        }
        const u32 address = field.Address();
        // An absent array with a count of 0 is accepted even when it is required. An optional
        // array may be null with any non-negative count, so the caller must test the pointer
        // before using that count.
        if (address == 0) {
            if (required && count > 0) {
                Fail(what);
            }
            return nullptr;
        }
        // Widened to 64 bits first, so a large 32-bit count times the record size cannot wrap
        // round to a small number that would pass the range test.
        const u64 bytes = u64(count) * sizeof(T);
        // The order of the tests matters: the first two keep the unsigned subtractions in the
        // later ones from wrapping. With a size of 100 and an offset of 96, two 4-byte records
        // need 8 bytes where 4 remain, so they fail. Alignment is measured from the blob's start,
        // which HookUp requires to be a multiple of 4.
        if (address < m_base || address - m_base > m_size || bytes > m_size - (address - m_base) ||
            (address - m_base) % alignof(T) != 0) {
            Fail(what);
            return nullptr;
        }
        return reinterpret_cast<T*>(m_blob + (address - m_base));
    }

    template <typename T>
    T* Record(const Ptr32<T>& field, bool required, const char* what) {
        return Array(field, 1, required, what);
    }

    // A 0-terminated text inside the blob.
    bool Text(u32 address, const char* what) {
        // Unlike Array, this has no optional case: a caller whose text may be absent must test the
        // address first. The search for the terminator stops at the blob's end, so an unterminated
        // text fails instead of being read past it.
        if (!Ok()) {
            return false;
        }
        if (address < m_base || address - m_base >= m_size ||
            std::memchr(m_blob + (address - m_base), 0, m_size - (address - m_base)) == nullptr) {
            return Fail(what);
        }
        return true;
    }
    bool Text(const Ptr32<const char>& field, const char* what) { return Text(field.Address(), what); }

    // Both bounds are inclusive. Callers pass `count - 1` as the high bound, so with a count of 0
    // it is -1 and every index from 0 up is refused. An earlier failure also gives false, whatever
    // the value is.
    bool InRange(s64 value, s64 low, s64 high, const char* what) {
        return Ok() && (value >= low && value <= high ? true : Fail(what));
    }

private:
    u8* m_blob;
    u32 m_size;
    u32 m_base;
    const char* m_problem = nullptr;
};

// Turns every listed offset into a console address; the list and each stored value are checked first.
bool ApplyFixUps(u8* blob, u32 size, BlobChecker& check) {
    const u32 list = Zeph::Endian::big_get(blob, 4);
    for (u32 entry = list;; entry += 4) {
        // A list without a terminator runs into the end of the blob and fails here, and `entry <
        // list` catches the offset wrapping. `size - 4` cannot wrap, because HookUp has already
        // required room for a whole header.
        if (entry < list || entry > size - 4) {
            return check.Fail("the fix-up list runs outside the blob");
        }
        const u32 target = Zeph::Endian::big_get(blob + entry, 4);
        if (target == 0) {
            break;
        }
        if (target > size - 4) {
            return check.Fail("a fix-up names a word outside the blob");
        }
        const u32 value = Zeph::Endian::big_get(blob + target, 4);
        // A stored 0 is in range and becomes the address of the blob's first byte, not null. A
        // pointer meant to stay null must therefore be left off the list.
        if (value >= size) {
            return check.Fail("a fixed-up offset points outside the blob");
        }
        const u32 address = Platform::ToConsoleAddress(blob + value);
        // The address is written in host byte order, unlike the big-endian offset it replaces.
        // CheckEvents reads text parameters back the same way. memcpy is used because the target
        // offset need not be aligned.
        std::memcpy(blob + target, &address, 4);
    }
    // Emptying the list makes a second pass over the same blob stop at its first entry, so
    // finished addresses are not taken for offsets. A failure returns before this point with
    // earlier words already rewritten, so a refused blob has to be loaded afresh.
    Zeph::Endian::big_put(blob + list, 0, 4);
    return true;
}

bool CheckFilters(BlobChecker& check, const Ptr32<SkeletonFilterRef>& field, s32 count) {
    SkeletonFilterRef* refs = check.Array(field, count, true, "a filter table lies outside the blob");
    for (s32 i = 0; refs != nullptr && i < count && check.Ok(); ++i) {
        SkeletonFilter* filter = check.Record(refs[i].m_filter, true, "a filter lies outside the blob");
        // The bone count is checked before NumWords() is used, so the size asked for the word
        // buffer comes from a count already known to be in range.
        if (filter != nullptr && check.InRange(filter->m_boneCount, 0, kMaxFilterBones, "a filter has too many bones")) {
            check.Array(filter->m_buffer, filter->NumWords(), true, "a filter's words lie outside the blob");
        }
    }
    return check.Ok();
}

bool CheckTexts(BlobChecker& check, const Ptr32<Ptr32<const char>>& field, s32 count, const char* what) {
    // The table itself may be null, but once it is present each of its entries must be a
    // terminated text. The loop needs no Ok() test, since Text does nothing after the first
    // failure.
    Ptr32<const char>* names = check.Array(field, count, false, what);
    for (s32 i = 0; names != nullptr && i < count; ++i) {
        check.Text(names[i], what);
    }
    return check.Ok();
}

// Returns nothing because the outcome is held in the checker; CheckCharacter's loop looks at Ok()
// before it goes on to the next skeleton.
void CheckSkeleton(BlobChecker& check, const ChrCntl_Skeleton_s& skeleton, s32 numSkeletons, s32 numBindings) {
    const s32 numBones = skeleton.numBones;
    if (!check.InRange(numBones, 0, kMaxBones, "a skeleton has more than 130 bones")) {
        return;
    }
    const ChrCntl_Bone_s* bones = check.Array(skeleton.bones, numBones, true, "bones lie outside the blob");
    for (s32 i = 0; bones != nullptr && i < numBones; ++i) {
        const ChrCntl_Bone_s& bone = bones[i];
        // Any negative parent is accepted, and bone 0 must have one because its upper bound is -1.
        // Bone 5 may name 0 to 4. Parents coming first rules out cycles and lets one forward pass
        // meet each parent before its children.
        check.InRange(bone.parent, s64{INT32_MIN}, i - 1, "a bone's parent does not come before it");
        const s32 bindType = bone.bindType;
        // Bind types 2 and 3 both index the binding table, and type 3 also names a source bone in
        // this skeleton. For other types the two indices are not checked, so code must look at the
        // bind type before using them.
        if (bindType == 2 || bindType == 3) {
            check.InRange(bone.bindTableIdx, 0, numBindings - 1, "a bone's binding is outside the table");
        }
        if (bindType == 3) {
            check.InRange(bone.bindSourceIdx, 0, numBones - 1, "a bone's binding source is outside the skeleton");
        }
    }
    check.Array(skeleton.invBindMats, s64{numBones} * 16, false, "bind matrices lie outside the blob");
    const ChrCntl_IndexLookupEntry_s* lookup =
        check.Array(skeleton.boneIndexLookupTable, numBones, true, "a bone lookup table lies outside the blob");
    for (s32 i = 0; lookup != nullptr && i < numBones; ++i) {
        check.InRange(lookup[i].index, 0, numBones - 1, "a bone lookup names no bone");
    }
    // One table per skeleton. The outer array may be absent, but when it is present each entry
    // must point at a table, because `numBones + 1` is at least 1 and the inner array is required.
    Ptr32<ChrCntl_BigS32>* tables = check.Array(skeleton.mappingTables, numSkeletons, false,
                                                "mapping tables lie outside the blob");
    for (s32 t = 0; tables != nullptr && t < numSkeletons && check.Ok(); ++t) {
        const ChrCntl_BigS32* table = check.Array(tables[t], numBones + 1, true, "a mapping table lies outside the blob");
        for (s32 i = 0; table != nullptr && i < numBones; ++i) {
            check.InRange(table[i], 0, kMaxBones - 1, "a mapping table names no frame entry");
        }
        if (table != nullptr) {
            // The extra last entry is a count, not an index, so it may reach kMaxBones itself.
            // With 3 bones, entries 0 to 2 hold indices from 0 to 129 and entry 3 holds a count
            // from 0 to 130.
            check.InRange(table[numBones], 0, kMaxBones, "a mapping table's bone count is over 130");
        }
    }
}

bool CheckCharacter(BlobChecker& check, ChrCntl_ChrInfo_s& c) {
    const s32 numSkeletons = c.numSkeletons;
    const s32 numBindings = c.numSkeletonBindings;
    check.Array(c.skeletonBindings, numBindings, true, "bindings lie outside the blob");
    const ChrCntl_Skeleton_s* skeletons = check.Array(c.skeletons, numSkeletons, true, "skeletons lie outside the blob");
    for (s32 i = 0; skeletons != nullptr && i < numSkeletons && check.Ok(); ++i) {
        CheckSkeleton(check, skeletons[i], numSkeletons, numBindings);
    }
    CheckFilters(check, c.skeletonFilterArr, c.numSkeletonFilters);
    CheckFilters(check, c.animatedUVFilterArr, c.numAnimatedUVFilters);
    const ChrCntl_LocatorHeader_s* locators =
        check.Array(c.locatorTable, numSkeletons, false, "locator lists lie outside the blob");
    // Locator lists are matched to skeletons by position, so the skeleton array has to be present
    // to give the bone limit. A locator on a skeleton with no bones fails, since the upper bound
    // is then -1.
    for (s32 i = 0; locators != nullptr && skeletons != nullptr && i < numSkeletons && check.Ok(); ++i) {
        const s32 count = locators[i].numLocators;
        const ChrCntl_Locator_s* list = check.Array(locators[i].locators, count, true, "locators lie outside the blob");
        for (s32 l = 0; list != nullptr && l < count; ++l) {
            check.InRange(list[l].boneIndex, 0, s32{skeletons[i].numBones} - 1, "a locator rides on no bone");
        }
    }
    check.Array(c.referencedContainerIds, c.numReferencedContainers, true, "shared bank ids lie outside the blob");
    const s32 numAdjustments = c.numPoseAdjustments;
    const ChrCntl_PoseAdjustment_s* adjustments =
        check.Array(c.poseAdjustments, numAdjustments, true, "pose adjustments lie outside the blob");
    for (s32 i = 0; adjustments != nullptr && i < numAdjustments && check.Ok(); ++i) {
        const s32 count = adjustments[i].numPoseDeltas;
        const ChrCntl_PoseDelta_s* deltas =
            check.Array(adjustments[i].poseDeltas, count, true, "pose deltas lie outside the blob");
        for (s32 d = 0; deltas != nullptr && d < count; ++d) {
            // Pose deltas are checked against the fixed limit of kMaxBones, not against one
            // skeleton's bone count. Code that applies a delta to a particular skeleton cannot
            // take the index to be below that skeleton's count.
            check.InRange(deltas[d].boneIdx, 0, kMaxBones - 1, "a pose delta names no frame entry");
        }
    }
    if (const ChrCntl_UVAnim_s* uv = check.Record(c.uvAnimTable, false, "the UV table lies outside the blob")) {
        CheckTexts(check, uv->uvAnimNames, uv->numUVAnims, "UV animation names lie outside the blob");
    }
    const s32 numShapes = c.mNumBlendShapes;
    if (check.InRange(numShapes, 0, kMaxBlendShapes, "more than 64 blend shapes")) {
        // The names may be absent, but the hashes must be there when the count is above 0. Code
        // that wants a shape's name has to allow for a null table.
        CheckTexts(check, c.mBlendShapeNames, numShapes, "blend-shape names lie outside the blob");
        check.Array(c.mBlendShapeHashes, numShapes, true, "blend-shape hashes lie outside the blob");
    }
    return check.Ok();
}

// [SECTION] Motion banks

bool CheckEvents(BlobChecker& check, const Ptr32<ChrCntl_EventInfo_s>& field, s32 count) {
    const ChrCntl_EventInfo_s* events = check.Array(field, count, true, "events lie outside the blob");
    for (s32 i = 0; events != nullptr && i < count && check.Ok(); ++i) {
        const ChrCntl_EventInfo_s& event = events[i];
        check.Text(event.eventName, "an event name lies outside the blob");
        const ChrCntl_EventParamBlock& block = event.paramBlock;
        const ChrCntl_EventParam* params = check.Array(block.params, block.numParams, true, "event parameters lie outside the blob");
        for (s32 p = 0; params != nullptr && p < block.numParams; ++p) {
            // The type is checked first because it decides how the value bytes are read: only a
            // text parameter holds an address that must be followed. Other values are accepted as
            // they stand.
            if (check.InRange(params[p].type, CHRCNTL_EVENT_PARAM_INT, CHRCNTL_EVENT_PARAM_ENUM, "an event parameter has no type") &&
                s32{params[p].type} == CHRCNTL_EVENT_PARAM_STRING) {
                u32 address = 0;
                std::memcpy(&address, params[p].paramVal, 4);
                check.Text(address, "an event text lies outside the blob");
            }
        }
        // Negative values pass for both indices, so readers must test the sign before indexing.
        // The time index is tied to this event's own parameters: with 2 parameters it may be 0 or
        // 1, and with none it must be negative.
        check.InRange(block.exclusionHistoryIdx, INT8_MIN, kEventHistorySlots - 1, "an event's exclusion slot is over 3");
        check.InRange(block.exclusionTimeIdx, INT8_MIN, s32{block.numParams} - 1, "an event's exclusion time names no parameter");
    }
    return check.Ok();
}

bool CheckMotion(BlobChecker& check, const Ptr32<ChrCntl_MotionRef_s>& field) {
    // The record and the 16-byte gap before its data.
    struct MotionSpan {
        u8 bytes[kChrCntlMotionDataOffset];
    };
    Ptr32<MotionSpan> span;
    span.SetAddress(field.Address());
    // Checking the span up to the data offset first means `check.End() - data` below cannot wrap;
    // it is 0 when the motion's data would start right at the blob's end. The span is made of
    // bytes and has no alignment, so the typed check that follows adds the record's own.
    if (check.Record(span, true, "a motion lies outside the blob") == nullptr) {
        return false;
    }
    const ChrCntl_MotionRef_s* motion = check.Record(field, true, "a motion lies outside the blob");
    if (motion == nullptr) {
        return false;
    }
    // The bytes from the motion's data to the end of the bank are all a decoder may read; the length
    // goes into the record's padding word, where decoders find it.
    const u32 data = field.Address() + kChrCntlMotionDataOffset;
    // A motion can be reached from a state tree and again from the bank's motion table. Running
    // this twice does no harm, because the length depends only on the motion's address and the
    // blob's end.
    Zeph::Endian::big_put(reinterpret_cast<u8*>(const_cast<ChrCntl_MotionRef_s*>(motion)) + kChrCntlMotionDataSizeOffset,
                          check.End() - data, 4);
    // Null is accepted, and so is a pointer that already holds the address just past the gap.
    // Anything else would lead a decoder to bytes that the stored length does not describe.
    if (motion->motion.compressedData.Address() != 0 && motion->motion.compressedData.Address() != data) {
        check.Fail("a motion's data pointer is set in the file");
    }
    check.InRange(motion->gameMovementBone, INT32_MIN, kMaxBones - 1, "a motion's game-movement bone is over 129");
    check.InRange(motion->motion.modelIndex, 0, INT32_MAX, "a motion has a negative model index");
    return CheckEvents(check, motion->events, motion->numEvents);
}

bool CheckCondition(BlobChecker& check, const Ptr32<ChrCntl_ConditionNode_s>& field, s32 depth) {
    // The root has depth 0, so 33 levels pass. The limit also ends a chain of conditions that
    // leads back to itself.
    if (depth > kMaxConditionDepth) {
        return check.Fail("a condition tree is nested too deeply");
    }
    const ChrCntl_ConditionNode_s* node = check.Record(field, true, "a condition lies outside the blob");
    if (node == nullptr) {
        return false;
    }
    const s32 children = node->numChildren;
    const u32 fn = node->conditionFnIndex;
    // Index 3 needs one operand and indices 4 to 9 need two, so index 5 with a single child is
    // refused. Other indices may have no children. More children than needed are allowed, and each
    // of them is checked as well.
    const s32 needed = fn == kConditionNot ? 1 : (fn >= kConditionFirstComparison && fn <= kConditionLastComparison ? 2 : 0);
    check.InRange(children, needed, INT8_MAX, "a condition has too few children");
    Ptr32<ChrCntl_ConditionNode_s>* child = check.Array(node->child, children, true, "condition children lie outside the blob");
    for (s32 i = 0; child != nullptr && i < children && check.Ok(); ++i) {
        CheckCondition(check, child[i], depth + 1);
    }
    return check.Ok();
}

// Bytes of a node type's info record (0: none), and its minimum number of children.
struct NodeShape {
    u32 infoBytes;
    s32 minChildren;
    bool usesChildren;
};

// Indexed directly by node type, so the rows must stay in the order of the CHRCNTL_NODE_ values. A
// new type needs its row at the matching position, or the types after it are checked against the
// wrong shape.
constexpr NodeShape kNodeShapes[CHRCNTL_NODE_TYPE_COUNT] = {
    {0, 0, false},                                      // Motion
    {sizeof(ChrCntl_TransitionInfo_s), 0, true},        // Transition (fewer than 2 children: no frame)
    {0, 0, true},                                       // Sequence
    {sizeof(ChrCntl_SelectRandomInfo), 0, true},        // RandomSelect
    {0, 0, true},                                       // Reverse
    {sizeof(ChrCntl_VariableBlendInfo), 2, true},       // VariableBlend
    {sizeof(ChrCntl_VariableRangeInfo), 0, true},       // VariableSelect
    {4, 2, true},                                       // Blend
    {sizeof(ChrCntl_FrameRateInfo), 1, true},           // FrameRate
    {sizeof(ChrCntl_FrameRangeInfo), 1, true},          // FrameRange
    {sizeof(ChrCntl_GameMovementTranslationScaleInfo), 1, true},  // ScaleGMTrans
    {0, 1, true},                                       // EventCheck
    {0, 0, false},                                      // Stitch
    {0, 2, true},                                       // Add
    {0, 2, true},                                       // Subtract
    {sizeof(ChrCntl_ScaleInfo), 1, true},               // Scale
    {sizeof(ChrCntl_VariableScaleInfo), 1, true},       // VariableScale
    {sizeof(ChrCntl_RepeatInfo), 0, true},              // Repeat
    {0, 2, true},                                       // Overlay
    {sizeof(ChrCntl_VariableFrameRateInfo), 1, true},   // VariableFrameRate
    {sizeof(ChrCntl_FrameRateInfo), 1, true},           // FrameRateInt
    {sizeof(ChrCntl_VariableBlendInfo), 2, true},       // VariableBlendPose
    {sizeof(ChrCntl_PrimaryInfo), 0, false},            // Primary
    {sizeof(ChrCntl_VariableSelectFrameInfo), 1, true}, // VariableSelectFrame
    {0, 0, false},                                      // Ragdoll
    {sizeof(ChrCntl_AdjustPoseInfo), 0, true},          // AdjustPose
};

template <typename T>
const T* InfoAs(BlobChecker& check, const ChrCntl_AnimNode_s& node) {
    Ptr32<T> field;
    field.SetAddress(node.info.Address());
    return check.Record(field, true, "a node's parameters lie outside the blob");
}

bool CheckSlot(BlobChecker& check, s32 slot) {
    return check.InRange(slot, 0, kMaxInstVarSlot, "an instance-variable slot is outside 0-255");
}

void CheckRange(BlobChecker& check, f32 range) {
    if (range == 0.0f) {
        check.Fail("a variable node has a range of 0");
    }
}

void CheckInfo(BlobChecker& check, const ChrCntl_AnimNode_s& node, u8 type) {
    const u32 bytes = kNodeShapes[type].infoBytes;
    if (bytes == 0) {
        return;
    }
    struct Info4 {
        u8 b[4];
    };
    Ptr32<Info4> info;
    info.SetAddress(node.info.Address());
    // Checks the whole info record as 4-byte units, so an infoBytes value has to be a multiple of
    // 4: a remainder would be dropped by the division and go unchecked. Types that reach the
    // default case below get this extent check alone.
    if (check.Array(info, bytes / 4, true, "a node's parameters lie outside the blob") == nullptr) {
        return;
    }
    switch (type) {
        case CHRCNTL_NODE_RANDOM_SELECT:
            CheckSlot(check, InfoAs<ChrCntl_SelectRandomInfo>(check, node)->selectInfo.selectedChildInstVarIndex);
            break;
        case CHRCNTL_NODE_VARIABLE_SELECT:
            CheckSlot(check, InfoAs<ChrCntl_VariableRangeInfo>(check, node)->selectedChildInstVarIndex);
            break;
        case CHRCNTL_NODE_VARIABLE_BLEND:
        case CHRCNTL_NODE_VARIABLE_BLEND_POSE: {
            const auto* blend = InfoAs<ChrCntl_VariableBlendInfo>(check, node);
            CheckSlot(check, blend->interpInstVarIndex);
            CheckRange(check, blend->range);
            break;
        }
        case CHRCNTL_NODE_VARIABLE_SCALE:
            CheckRange(check, InfoAs<ChrCntl_VariableScaleInfo>(check, node)->range);
            break;
        case CHRCNTL_NODE_REPEAT: {
            const auto* repeat = InfoAs<ChrCntl_RepeatInfo>(check, node);
            CheckSlot(check, repeat->repeatCountInstVarIndex);
            CheckSlot(check, repeat->numRepeatsInstVarIndex);
            break;
        }
        case CHRCNTL_NODE_VARIABLE_FRAME_RATE:
            CheckSlot(check, InfoAs<ChrCntl_VariableFrameRateInfo>(check, node)->scaleFactorInstVarIndex);
            break;
        case CHRCNTL_NODE_VARIABLE_SELECT_FRAME: {
            const auto* select = InfoAs<ChrCntl_VariableSelectFrameInfo>(check, node);
            CheckSlot(check, select->framePositionVarIndex);
            CheckRange(check, select->range);
            break;
        }
        default:
            break;
    }
}

// What a child carries for its parent: a whole-frames flag, a weight or a value range.
void CheckChildInfo(BlobChecker& check, const ChrCntl_AnimNode_s& child, u8 parentType) {
    u32 bytes = 0;
    bool required = false;
    // The parent's type decides what the child's word points at, so the same node can be valid
    // under one parent and not under another. Random selection needs its 4 bytes on every child;
    // for the other types listed the pointer may be null.
    switch (parentType) {
        case CHRCNTL_NODE_FRAME_RATE:
        case CHRCNTL_NODE_FRAME_RATE_INT:
        case CHRCNTL_NODE_VARIABLE_FRAME_RATE:
            bytes = 4;
            break;
        case CHRCNTL_NODE_RANDOM_SELECT:
            bytes = 4;
            required = true;
            break;
        case CHRCNTL_NODE_VARIABLE_SELECT:
            bytes = sizeof(ChrCntl_VariableSelectRangeInfo);
            break;
        default:
            return;
    }
    struct Info4 {
        u8 b[4];
    };
    Ptr32<Info4> info;
    info.SetAddress(child.childInfo.Address());
    check.Array(info, bytes / 4, required, "a child's parameters lie outside the blob");
}

class TreeChecker {
public:
    explicit TreeChecker(BlobChecker& check) : m_check(check) {}

    // Checks the node itself, then its motion or its children, depth first. A node shared by
    // several parents is checked again on each path, because its child parameters depend on the
    // parent it is reached through.
    bool Node(const Ptr32<ChrCntl_AnimNode_s>& field, s32 depth) {
        if (depth > kMaxTreeDepth || ++m_visits > kMaxTreeVisits) {
            return m_check.Fail("an animation tree is too deep or too large");
        }
        const ChrCntl_AnimNode_s* node = m_check.Record(field, true, "a tree node lies outside the blob");
        if (node == nullptr) {
            return false;
        }
        const u8 type = node->Type();
        // Must come before CheckInfo and the kNodeShapes lookup, which both use the type as an
        // array index.
        if (type >= CHRCNTL_NODE_TYPE_COUNT) {
            return m_check.Fail("a tree node has an unknown type");
        }
        CheckSlot(m_check, node->numFramesInstVarIndex);
        CheckInfo(m_check, *node, type);
        const NodeShape& shape = kNodeShapes[type];
        // For these two types the last word is the address of a motion, while for types with
        // children the same word is the first child pointer. The type must be known before that
        // word is read.
        if (type == CHRCNTL_NODE_MOTION || type == CHRCNTL_NODE_PRIMARY) {
            Ptr32<ChrCntl_MotionRef_s> motion;
            motion.SetAddress(node->descendants.Address());
            return CheckMotion(m_check, motion);
        }
        if (!shape.usesChildren) {
            return m_check.Ok();
        }
        const s32 children = node->numChildren;
        if (!m_check.InRange(children, shape.minChildren, INT8_MAX, "a tree node has too few children")) {
            return false;
        }
        // The child pointers run on from the record's last word.
        Ptr32<Ptr32<ChrCntl_AnimNode_s>> slotsField;
        // The first child pointer is the record's own last word, so a node with three children
        // runs two pointers past the record. The earlier Record check does not cover those, which
        // is why the slots get a range check of their own.
        slotsField.SetAddress(field.Address() + offsetof(ChrCntl_AnimNode_s, descendants));
        Ptr32<ChrCntl_AnimNode_s>* slots =
            m_check.Array(slotsField, children, true, "a tree node's children lie outside the blob");
        for (s32 i = 0; slots != nullptr && i < children && m_check.Ok(); ++i) {
            // The child's parameters are read only after the child has passed, so that
            // `slots[i].Get()` gives a node known to lie in the blob.
            if (Node(slots[i], depth + 1)) {
                CheckChildInfo(m_check, *slots[i].Get(), type);
            }
        }
        return m_check.Ok();
    }

private:
    BlobChecker& m_check;
    u32 m_visits = 0;
};

bool CheckBank(BlobChecker& check, ChrCntl_MotionBankHeader_s& bank) {
    // A count, not a slot number, so the limit is one above the highest slot that CheckSlot
    // accepts.
    check.InRange(bank.maxInstVars, 0, kMaxInstVarSlot + 1, "a bank needs more than 256 instance variables");
    // One checker serves the whole bank, so the visit limit is shared by all of its state trees
    // and is not renewed for each state.
    TreeChecker trees(check);
    const s32 numStates = bank.numStates;
    Ptr32<ChrCntl_StateRef_s>* states = check.Array(bank.states, numStates, true, "the state table lies outside the blob");
    for (s32 i = 0; states != nullptr && i < numStates && check.Ok(); ++i) {
        const ChrCntl_StateRef_s* state = check.Record(states[i], true, "a state lies outside the blob");
        // A state must have a name but may have no tree, so users of a state have to allow for a
        // null stateTree.
        if (state != nullptr && check.Text(state->stateName, "a state name lies outside the blob") &&
            state->stateTree.Address() != 0) {
            trees.Node(state->stateTree, 0);
        }
    }
    const s32 numMotions = bank.numMotions;
    Ptr32<ChrCntl_MotionRef_s>* motions = check.Array(bank.motions, numMotions, true, "the motion table lies outside the blob");
    for (s32 i = 0; motions != nullptr && i < numMotions && check.Ok(); ++i) {
        CheckMotion(check, motions[i]);
    }
    const s32 numTransitions = bank.numTransitions;
    Ptr32<ChrCntl_StateTransition_s>* transitions =
        check.Array(bank.transitions, numTransitions, true, "the transition table lies outside the blob");
    for (s32 i = 0; transitions != nullptr && i < numTransitions && check.Ok(); ++i) {
        const ChrCntl_StateTransition_s* rule = check.Record(transitions[i], true, "a transition lies outside the blob");
        if (rule != nullptr) {
            if (rule->condition.Address() != 0) {
                CheckCondition(check, rule->condition, 0);
            }
            CheckEvents(check, rule->events, rule->numEvents);
        }
    }
    // A size of 0 or less means the buffer pointer is not looked at. With a positive size the
    // pointer may still be null, so users must test it as well as the size.
    if (s32{bank.numBytesShared} > 0) {
        check.Array(bank.sharedBuffer, bank.numBytesShared, false, "the shared buffer lies outside the blob");
    }
    return check.Ok();
}

// Shared by both hook-up functions and overwritten by each call, so a caller has to read it before
// hooking up the next blob.
const char* s_lastProblem = nullptr;

// Shared path for both kinds of blob: test the memory, apply the fix-ups, then run the check for
// this header type. The fix-ups must come first, because the checks compare the fields with
// console addresses and not with offsets in the file.
template <typename Header>
s32 HookUp(void* data, u32 size, bool (*checkBlob)(BlobChecker&, Header&)) {
    auto* blob = static_cast<u8*>(data);
    // The null test and the size test come before anything reads the blob. The 4-byte alignment is
    // what allows Array to test alignment by offset alone.
    if (blob == nullptr || size < sizeof(Header) || !Platform::IsConsoleMemory(blob, size) ||
        reinterpret_cast<std::uintptr_t>(blob) % 4 != 0) {
        s_lastProblem = "the blob is too short or not in console memory";
        return 0;
    }
    BlobChecker check(blob, size);
    if (!ApplyFixUps(blob, size, check) || !checkBlob(check, *reinterpret_cast<Header*>(blob))) {
        s_lastProblem = check.Problem();
        return 0;
    }
    s_lastProblem = nullptr;
    return 1;
}

}  // namespace

// Null before the first call and after a success; otherwise the first problem found by the latest
// call.
const char* ChrCntl_HookUpProblem() { return s_lastProblem; }

s32 Character_HookUpPointers(void* chrInfo, u32 size) {
    // The header is touched only after this succeeds, since until then the pointer may be null or
    // the blob shorter than the record.
    if (HookUp<ChrCntl_ChrInfo_s>(chrInfo, size, CheckCharacter) == 0) {
        return 0;
    }
    // The run-time table words are Character_Init's; whatever the file held there is dropped.
    auto* character = static_cast<ChrCntl_ChrInfo_s*>(chrInfo);
    character->skeletonFilterMap = nullptr;
    character->transitionRulesList = nullptr;
    character->m_nameNodeHash = nullptr;
    character->animatedUVFilterMap = nullptr;
    return 1;
}

s32 ChrCntl_Motion_HookUpBankPointers(void* bankHeader, u32 size) {
    return HookUp<ChrCntl_MotionBankHeader_s>(bankHeader, size, CheckBank);
}
