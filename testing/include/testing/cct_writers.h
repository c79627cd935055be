#pragma once
// Writers of the character-animation runtime's self-relocating blobs: characters ("RCB" assets) and
// motion banks ("BNK" assets). Everything is big-endian. Every pointer word holds an offset from the
// start of the blob (0 for none) and is named in the fix-up list, which the writers append after the
// data: 32-bit offsets of the pointer words, ending with 0; the blob's word 0 is the list's offset.
// Asset() puts the loader's 16 bytes (zero) in front, ready for AssetFileWriter or a data manager.
//
// Build() also reports where it wrote things (Layout::at, by name), so tests can damage one field:
//   character: "numSkeletons", "skeleton0", "skeleton0.numBones", "bone0.0" (skeleton 0, bone 0: its
//   parent word; + 4 bindTableIdx, + 8 bindSourceIdx, + 12 bindType), "mapping0.0" (skeleton 0, table
//   0), "filter0" (the SkeletonFilter record: words pointer, then bone count), "locator0.0",
//   "poseDelta0.0", "numBlendShapes", "referencedContainerIds", "fixups".
//   bank: "numStates", "state0", "node0" (nodes in writing order: children before their parent),
//   "info0" (info record of node 0, when it has one), "motion0", "event0" (events in writing order;
//   its param block at + 8), "transition0", "condition0", "fixups".
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testing/byte_writer.h"

namespace Testing {

std::uint32_t FloatBits(float value);
// The runtime's name hash: h = h * 65599 + byte, A-Z folded to lower case.
std::uint32_t CctNameHash(const std::string& name);

struct BlobLayout {
    std::map<std::string, std::size_t> at;  // offsets into the blob (not counting the loader's 16 bytes)
};

// A big-endian blob under construction with its pointer words.
class RelocatableBlob {
public:
    RelocatableBlob();
    ByteWriter& Out() { return mOut; }
    std::uint32_t Here() const { return static_cast<std::uint32_t>(mOut.Size()); }
    // A pointer word to `target` (0: null, not listed); returns the word's offset.
    std::size_t Pointer(std::uint32_t target = 0);
    void Patch(std::size_t slot, std::uint32_t target);
    // A pointer word to the text, which is written at the end.
    std::size_t Text(const std::string& text);
    // Writes the deferred texts and the fix-up list; returns the blob.
    std::vector<std::uint8_t> Finish(BlobLayout& layout);

private:
    ByteWriter mOut;
    std::vector<std::size_t> mSlots;
    std::vector<std::pair<std::size_t, std::string>> mTexts;
};

struct CharacterDesc {
    struct Bone {
        std::string name;
        std::int32_t parent = -1;
        std::int32_t bindTableIdx = 0;
        std::int32_t bindSourceIdx = 0;
        std::int32_t bindType = 1;
        // Where the bone stands in the bind pose, in the model; its inverse bind matrix undoes it.
        std::array<float, 3> bindPlace{};
    };
    struct Skeleton {
        // Unset: the character's id plus the skeleton's place, as real data never gives two characters'
        // skeletons one id (the runtime caches each skeleton's decode flags by filter and skeleton id).
        std::optional<std::uint32_t> nameId;
        std::vector<Bone> bones;
        bool invBindMats = true;
        // One table per skeleton of the character; empty: bone i -> frame entry i, count numBones.
        std::vector<std::vector<std::int32_t>> mappingTables;
    };
    struct Filter {
        std::int32_t id = 0;
        std::int32_t boneCount = 0;
        std::vector<std::uint32_t> words;  // empty: (boneCount + 31) / 32 words of all bits set
    };
    struct Locator {
        std::string name;
        std::int32_t boneIndex = 0;
    };
    struct PoseAdjustment {
        std::int32_t id = 0;
        std::vector<std::int32_t> boneIdx;
    };

    std::uint32_t nameId = 0;
    std::int32_t version = 25;
    float baseScale = 1.0f;
    std::vector<Skeleton> skeletons;
    std::vector<Filter> filters;
    std::vector<Filter> uvFilters;
    std::vector<std::vector<Locator>> locators;  // per skeleton; empty: no locator table
    std::vector<std::uint32_t> referencedContainerIds;
    std::vector<PoseAdjustment> poseAdjustments;
    std::int32_t numSkeletonBindings = 0;  // identity transforms
    std::vector<std::string> uvAnims;
    std::vector<std::string> blendShapes;
};

class CharacterWriter {
public:
    explicit CharacterWriter(CharacterDesc desc) : mDesc(std::move(desc)) {}
    std::vector<std::uint8_t> Build();
    std::vector<std::uint8_t> Asset();
    const BlobLayout& Layout() const { return mLayout; }

private:
    CharacterDesc mDesc;
    BlobLayout mLayout;
};

struct CctEventDesc {
    struct Param {
        std::int32_t type = 0;  // 0 int, 1 float, 2 string, 3 enumerator
        std::uint32_t value = 0;
        std::string text;
    };
    float frame = 0.0f;
    std::string name;
    std::vector<Param> params;
    std::int8_t exclusionTimeIdx = -1;
    std::int8_t exclusionHistoryIdx = -1;
};

struct CctMotionDesc {
    std::int32_t id = 0;
    std::int32_t version = 0;
    std::int32_t isLooping = 0;
    std::int32_t gameMovementFlags = 0;
    std::int32_t gameMovementBone = -1;
    std::int32_t skeletonFilterId = -1;
    std::int32_t animatedUVFilterId = -1;
    std::int32_t numFrames = 1;
    std::int32_t modelIndex = 0;
    std::int32_t compression = 3;
    std::vector<std::uint8_t> data;  // written at the record + 64
    std::vector<CctEventDesc> events;
};

struct CctNodeDesc {
    std::uint8_t type = 0;  // animFnIndex
    std::int16_t numFramesInstVarIndex = 0;
    std::vector<std::uint32_t> info;       // big-endian words; empty: no info record
    std::vector<std::uint32_t> childInfo;  // the record this node carries for its parent
    std::vector<CctNodeDesc> children;
    std::int32_t motion = -1;  // Motion and Primary nodes: index into the bank's motions
};

struct CctConditionDesc {
    std::uint8_t fn = 11;
    std::int16_t variableIndex = 0;
    float constant = 1.0f;
    std::vector<CctConditionDesc> children;
};

struct CctTransitionDesc {
    std::int32_t fromStateId = -1;
    float startFrame = 0.0f;
    float endFrame = 0.0f;
    std::int32_t onEventIndex = -4;
    std::optional<CctConditionDesc> condition;
    std::int32_t toStateId = 0;
    float toFrame = 0.0f;
    float delay = 0.0f;
    float duration = 10.0f;
    std::int32_t outType = 0;
    std::int32_t inType = 0;
    std::int32_t flags = 0;
    std::vector<CctEventDesc> events;
};

struct CctStateDesc {
    std::string name;
    std::optional<CctNodeDesc> tree;  // default: one Motion node playing motion 0 when the bank has one
};

struct MotionBankDesc {
    std::int32_t version = 11;
    std::uint32_t sourceCharNameId = 0;
    std::uint32_t owner = 0;  // chrInfoNameID[0]
    std::int32_t flags = 0;
    std::uint32_t maxInstVars = 0;
    std::vector<CctStateDesc> states;
    std::vector<CctMotionDesc> motions;
    std::vector<CctTransitionDesc> transitions;
    std::vector<std::uint8_t> shared;
};

// Adds a state playing `motion` under a frame-rate node of rate 1 (blended starts need a root with a
// child), and with `fromAnyState` the rule that enters it from any state over two frames.
void AddRateOneState(MotionBankDesc& bank, const std::string& name, CctMotionDesc motion, bool fromAnyState = true);

class MotionBankWriter {
public:
    explicit MotionBankWriter(MotionBankDesc desc) : mDesc(std::move(desc)) {}
    std::vector<std::uint8_t> Build();
    std::vector<std::uint8_t> Asset();
    const BlobLayout& Layout() const { return mLayout; }

private:
    std::uint32_t WriteNode(RelocatableBlob& blob, const CctNodeDesc& node, const std::vector<std::uint32_t>& motions);
    std::uint32_t WriteEvents(RelocatableBlob& blob, const std::vector<CctEventDesc>& events);
    std::uint32_t WriteCondition(RelocatableBlob& blob, const CctConditionDesc& condition);

    MotionBankDesc mDesc;
    BlobLayout mLayout;
    int mNodes = 0;
    int mEvents = 0;
    int mConditions = 0;
};

// The loader's 16 bytes (zero) followed by the blob.
std::vector<std::uint8_t> WithLoaderHeader(const std::vector<std::uint8_t>& blob);

}  // namespace Testing
