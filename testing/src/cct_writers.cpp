/*
 * Builds big-endian character and motion bank blobs, along with a table of where named records
 * landed. Records refer to each other by offsets from the blob's start, held in pointer words that
 * RelocatableBlob remembers. As output is appended, a builder either writes the target first and
 * keeps its offset, or reserves a zero word and patches it later. Finish must come last: it places
 * the queued strings and the list of non-null pointer words, and stores that list's offset in word
 * 0, which both builders reserve. Asset puts a 16-byte header in front of the result.
 */
#include "testing/cct_writers.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace Testing {

std::uint32_t FloatBits(float value) { return std::bit_cast<std::uint32_t>(value); }

// Multiplies the running hash by 65599 and adds the next byte, with ASCII capitals folded to lower
// case and the sum wrapping at 32 bits. "Ab" and "ab" both give 97 * 65599 + 98 = 6363201. An
// empty name gives 0.
std::uint32_t CctNameHash(const std::string& name) {
    std::uint32_t h = 0;
    for (unsigned char c : name) {
        h = h * 65599u + (c >= 'A' && c <= 'Z' ? c + 32u : c);
    }
    return h;
}

// Adds a motion and a state whose tree is a type 8 node, with 1.0 as its info word, above a node
// for that motion. With fromAnyState a transition is added as well. It names its target by the
// hash of the state's name, so names that differ just in case would share a target id.
void AddRateOneState(MotionBankDesc& bank, const std::string& name, CctMotionDesc motion, bool fromAnyState) {
    CctNodeDesc play;
    // Read before the motion is pushed, while the current size is still the index it will take.
    play.motion = static_cast<std::int32_t>(bank.motions.size());
    CctNodeDesc tree;
    tree.type = 8;
    tree.info = {FloatBits(1.0f)};
    tree.children = {play};
    bank.motions.push_back(std::move(motion));
    bank.states.push_back({name, tree});
    if (fromAnyState) {
        CctTransitionDesc rule;
        rule.fromStateId = -1;
        rule.toStateId = static_cast<std::int32_t>(CctNameHash(name));
        rule.duration = 2.0f;
        bank.transitions.push_back(rule);
    }
}

// The 16 leading bytes stay zero. Layout offsets count from the blob, so add 16 to find the same
// field in the asset. As the header is itself 16 bytes, data aligned to 16 in the blob stays
// aligned relative to the asset's start.
std::vector<std::uint8_t> WithLoaderHeader(const std::vector<std::uint8_t>& blob) {
    std::vector<std::uint8_t> asset(16 + blob.size(), 0);
    std::copy(blob.begin(), blob.end(), asset.begin() + 16);
    return asset;
}

// [SECTION] Relocatable blob

RelocatableBlob::RelocatableBlob() = default;

// Appends a pointer word and remembers its position so that Finish can list it. The returned slot
// is what Patch needs once the target's offset is known; until then the word holds the given
// target, 0 for null.
std::size_t RelocatableBlob::Pointer(std::uint32_t target) {
    const std::size_t slot = mOut.Size();
    mOut.BE32(target);
    mSlots.push_back(slot);
    return slot;
}

// Changes the value alone and registers nothing. A word that has to be relocated must therefore
// come from Pointer or Text, or it will be missing from the fixup list.
void RelocatableBlob::Patch(std::size_t slot, std::uint32_t target) { mOut.PatchBE32(slot, target); }

// Writes a null pointer word now and queues the string for Finish. This keeps characters of
// varying length out of the records, so consecutive calls give a packed array of pointers.
std::size_t RelocatableBlob::Text(const std::string& text) {
    const std::size_t slot = Pointer(0);
    mTexts.emplace_back(slot, text);
    return slot;
}

std::vector<std::uint8_t> RelocatableBlob::Finish(BlobLayout& layout) {
    // Strings go out in the order they were queued, and equal strings are not merged. The pointer
    // is patched just before its string is appended, while Here() is still the string's start.
    for (const auto& [slot, text] : mTexts) {
        Patch(slot, Here());
        mOut.CString(text);
    }
    mTexts.clear();
    // Strings can end at any offset, while the list is made of 32-bit words.
    mOut.Align(4);
    const std::uint32_t list = Here();
    layout.at["fixups"] = list;
    for (std::size_t slot : mSlots) {
        // The value is read back from the output because Patch may have changed it since the slot
        // was made.
        const std::uint8_t* word = mOut.Data().data() + slot;
        const std::uint32_t value = (std::uint32_t{word[0]} << 24) | (std::uint32_t{word[1]} << 16) |
                                    (std::uint32_t{word[2]} << 8) | word[3];
        // A null pointer must stay null when the blob is relocated, so it is left out of the list.
        if (value != 0) {
            mOut.BE32(static_cast<std::uint32_t>(slot));
        }
    }
    // Zero can end the list because the word at offset 0 is the pointer to the list itself, which
    // the builders write with BE32 and so never register as a slot.
    mOut.BE32(0);
    mOut.PatchBE32(0, list);
    return mOut.Data();
}

// [SECTION] Characters

namespace {

// Two groups of (0, 0, 0, 1), 32 bytes together.
void IdentityTransform(ByteWriter& out) {
    out.FloatBE(0).FloatBE(0).FloatBE(0).FloatBE(1).FloatBE(0).FloatBE(0).FloatBE(0).FloatBE(1);
}

// Writes an array of id and pointer pairs, then the filter records they lead to, and returns the
// array's offset. A result of 0 means there were no filters; it cannot be a real offset, as the
// header already occupies the start of the blob. The name argument is the prefix of the layout
// keys, as in "filter0".
std::uint32_t WriteFilters(RelocatableBlob& blob, const std::vector<CharacterDesc::Filter>& filters, BlobLayout& layout,
                           const char* name) {
    if (filters.empty()) {
        return 0;
    }
    ByteWriter& out = blob.Out();
    const std::uint32_t refs = blob.Here();
    std::vector<std::size_t> slots;
    for (const CharacterDesc::Filter& filter : filters) {
        out.BE32(static_cast<std::uint32_t>(filter.id));
        slots.push_back(blob.Pointer());
    }
    for (std::size_t i = 0; i < filters.size(); ++i) {
        const CharacterDesc::Filter& filter = filters[i];
        std::vector<std::uint32_t> words = filter.words;
        // Without explicit words the mask takes in all bones. A boneCount of 33 gives (33 + 31) /
        // 32 = 2 words of ones, so the bits past the last bone are set as well.
        if (words.empty()) {
            words.assign(static_cast<std::size_t>((filter.boneCount + 31) / 32), 0xFFFFFFFFu);
        }
        const std::uint32_t record = blob.Here();
        layout.at[name + std::to_string(i)] = record;
        blob.Patch(slots[i], record);
        const std::size_t wordsSlot = blob.Pointer();
        out.BE32(static_cast<std::uint32_t>(filter.boneCount));
        // With no words and a boneCount of 0 the mask pointer stays null.
        if (!words.empty()) {
            blob.Patch(wordsSlot, blob.Here());
            for (std::uint32_t word : words) out.BE32(word);
        }
    }
    return refs;
}

}  // namespace

// Lays down the fixed header with null pointer words, then appends section after section and
// patches the matching pointer. A section with nothing in it is skipped, which leaves its pointer
// null. The layout is cleared first so that a repeated Build keeps no offsets from the previous
// one.
std::vector<std::uint8_t> CharacterWriter::Build() {
    mLayout = {};
    RelocatableBlob blob;
    ByteWriter& out = blob.Out();
    const CharacterDesc& d = mDesc;
    const auto count = [](std::size_t n) { return static_cast<std::uint32_t>(n); };
    // Header: pointer words are patched once their records exist.
    out.BE32(0).BE32(static_cast<std::uint32_t>(d.version)).BE32(d.nameId).BE32(0).BE32(0).BE32(0);
    // Six words of 4 bytes come before this count, hence 24.
    mLayout.at["numSkeletons"] = 24;
    out.BE32(count(d.skeletons.size()));
    const std::size_t skeletonsSlot = blob.Pointer();
    out.BE32(count(d.filters.size()));
    const std::size_t filtersSlot = blob.Pointer();
    out.BE32(0).BE32(0).BE32(0).BE32(0);  // run-time tables, motionRefMap
    out.FloatBE(d.baseScale);
    out.BE32(0);  // stateFrameCount
    // This pointer has no count beside it; the locator lists carry their own.
    const std::size_t locatorsSlot = blob.Pointer();
    out.BE32(count(d.referencedContainerIds.size()));
    const std::size_t idsSlot = blob.Pointer();
    out.BE32(count(d.poseAdjustments.size()));
    const std::size_t adjustmentsSlot = blob.Pointer();
    out.BE32(static_cast<std::uint32_t>(d.numSkeletonBindings));
    const std::size_t bindingsSlot = blob.Pointer();
    const std::size_t uvSlot = blob.Pointer();
    out.BE32(count(d.uvFilters.size()));
    const std::size_t uvFiltersSlot = blob.Pointer();
    out.BE32(0);  // animatedUVFilterMap
    mLayout.at["numBlendShapes"] = out.Size();
    out.BE32(count(d.blendShapes.size()));
    const std::size_t shapeNamesSlot = blob.Pointer();
    const std::size_t shapeHashesSlot = blob.Pointer();

    if (!d.skeletons.empty()) {
        blob.Patch(skeletonsSlot, blob.Here());
        std::vector<std::size_t> slots;
        // The skeleton records are written together so that they form one array with a stride of
        // 24 bytes. The four pointers of skeleton s land in slots[4 * s] to slots[4 * s + 3]:
        // bones, inverse bind matrices, name lookup and mapping tables, in that order.
        for (std::size_t s = 0; s < d.skeletons.size(); ++s) {
            const CharacterDesc::Skeleton& skeleton = d.skeletons[s];
            mLayout.at["skeleton" + std::to_string(s)] = out.Size();
            // Unless given, name ids run on from the character's own: with a nameId of 100 the
            // third skeleton gets 102.
            out.BE32(skeleton.nameId.value_or(d.nameId + static_cast<std::uint32_t>(s)));
            mLayout.at["skeleton" + std::to_string(s) + ".numBones"] = out.Size();
            out.BE32(count(skeleton.bones.size()));
            for (int i = 0; i < 4; ++i) slots.push_back(blob.Pointer());
        }
        for (std::size_t s = 0; s < d.skeletons.size(); ++s) {
            const CharacterDesc::Skeleton& skeleton = d.skeletons[s];
            const std::size_t n = skeleton.bones.size();
            const std::string tag = std::to_string(s);
            if (n > 0) {
                blob.Patch(slots[4 * s], blob.Here());
                for (std::size_t b = 0; b < n; ++b) {
                    const CharacterDesc::Bone& bone = skeleton.bones[b];
                    mLayout.at["bone" + tag + "." + std::to_string(b)] = out.Size();
                    out.BE32(static_cast<std::uint32_t>(bone.parent)).BE32(static_cast<std::uint32_t>(bone.bindTableIdx));
                    out.BE32(static_cast<std::uint32_t>(bone.bindSourceIdx)).BE32(static_cast<std::uint32_t>(bone.bindType));
                    out.BE32(0);
                }
                // Without matrices the second pointer stays null.
                if (skeleton.invBindMats) {
                    blob.Patch(slots[4 * s + 1], blob.Here());
                    for (std::size_t b = 0; b < n; ++b) {
                        const std::array<float, 3>& place = skeleton.bones[b].bindPlace;
                        // A bone at (1, 2, 3) gets the rows (1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1,
                        // 0) and (-1, -2, -3, 1).
                        for (int r = 0; r < 4; ++r) {
                            for (int c = 0; c < 4; ++c) {
                                // Rows of a matrix that takes points from the model to the bone: its
                                // translation row is the bone's place, negated.
                                const float entry = r == c ? 1.0f : (r == 3 && c < 3 ? -place[static_cast<std::size_t>(c)] : 0.0f);
                                out.FloatBE(entry);
                            }
                        }
                    }
                }
                // The lookup table ascends by name hash.
                std::vector<std::pair<std::uint32_t, std::uint32_t>> lookup;
                for (std::size_t b = 0; b < n; ++b) {
                    lookup.emplace_back(CctNameHash(skeleton.bones[b].name), static_cast<std::uint32_t>(b));
                }
                // Pairs compare by hash and then by index, so bones whose names hash alike keep
                // their order. An entry takes five words: the hash, three zeros and the bone
                // index.
                std::sort(lookup.begin(), lookup.end());
                blob.Patch(slots[4 * s + 2], blob.Here());
                for (const auto& [hash, index] : lookup) out.BE32(hash).BE32(0).BE32(0).BE32(0).BE32(index);
            }
            std::vector<std::vector<std::int32_t>> tables = skeleton.mappingTables;
            // The default table maps each bone to itself and ends with the bone count, so three
            // bones give 0, 1, 2, 3. It is repeated once per skeleton of the character. A skeleton
            // without bones gets tables as well, each holding a single 0.
            if (tables.empty()) {
                std::vector<std::int32_t> identity;
                for (std::size_t b = 0; b < n; ++b) identity.push_back(static_cast<std::int32_t>(b));
                identity.push_back(static_cast<std::int32_t>(n));
                tables.assign(d.skeletons.size(), identity);
            }
            blob.Patch(slots[4 * s + 3], blob.Here());
            std::vector<std::size_t> tableSlots;
            // The pointer array has to be complete before the first table is appended behind it.
            for (std::size_t t = 0; t < tables.size(); ++t) tableSlots.push_back(blob.Pointer());
            for (std::size_t t = 0; t < tables.size(); ++t) {
                mLayout.at["mapping" + tag + "." + std::to_string(t)] = out.Size();
                blob.Patch(tableSlots[t], blob.Here());
                for (std::int32_t entry : tables[t]) out.BE32(static_cast<std::uint32_t>(entry));
            }
        }
    }
    if (const std::uint32_t filters = WriteFilters(blob, d.filters, mLayout, "filter")) {
        blob.Patch(filtersSlot, filters);
    }
    if (const std::uint32_t filters = WriteFilters(blob, d.uvFilters, mLayout, "uvFilter")) {
        blob.Patch(uvFiltersSlot, filters);
    }
    if (!d.locators.empty()) {
        blob.Patch(locatorsSlot, blob.Here());
        std::vector<std::size_t> slots;
        // Counts and pointers of all lists come first, as one array with an entry of 8 bytes per
        // list.
        for (const auto& list : d.locators) {
            out.BE32(count(list.size()));
            slots.push_back(blob.Pointer());
        }
        for (std::size_t s = 0; s < d.locators.size(); ++s) {
            // An empty list keeps a null pointer beside its count of 0.
            if (d.locators[s].empty()) continue;
            blob.Patch(slots[s], blob.Here());
            for (std::size_t l = 0; l < d.locators[s].size(); ++l) {
                const CharacterDesc::Locator& locator = d.locators[s][l];
                out.BE32(CctNameHash(locator.name)).BE32(0).BE32(0).BE32(0);
                out.FloatBE(0).FloatBE(0).FloatBE(0).FloatBE(1).FloatBE(0).FloatBE(0).FloatBE(0);
                // The layout marks the bone index word, 44 bytes into the 48-byte record, and not
                // the record's start.
                mLayout.at["locator" + std::to_string(s) + "." + std::to_string(l)] = out.Size();
                out.BE32(static_cast<std::uint32_t>(locator.boneIndex));
            }
        }
    }
    if (!d.referencedContainerIds.empty()) {
        mLayout.at["referencedContainerIds"] = out.Size();
        blob.Patch(idsSlot, blob.Here());
        for (std::uint32_t id : d.referencedContainerIds) out.BE32(id);
    }
    if (!d.poseAdjustments.empty()) {
        blob.Patch(adjustmentsSlot, blob.Here());
        std::vector<std::size_t> slots;
        for (const CharacterDesc::PoseAdjustment& adjustment : d.poseAdjustments) {
            out.BE32(static_cast<std::uint32_t>(adjustment.id)).BE32(count(adjustment.boneIdx.size()));
            slots.push_back(blob.Pointer());
        }
        for (std::size_t a = 0; a < d.poseAdjustments.size(); ++a) {
            // Patched even for an adjustment without bones. Its pointer then leads to whatever is
            // written next, and the count of 0 tells a reader to take nothing from there.
            blob.Patch(slots[a], blob.Here());
            for (std::size_t i = 0; i < d.poseAdjustments[a].boneIdx.size(); ++i) {
                out.FloatBE(0).FloatBE(0).FloatBE(0).FloatBE(1).FloatBE(0).FloatBE(0).FloatBE(0);
                // Marks the bone index, which comes after 28 bytes of floats.
                mLayout.at["poseDelta" + std::to_string(a) + "." + std::to_string(i)] = out.Size();
                out.BE32(static_cast<std::uint32_t>(d.poseAdjustments[a].boneIdx[i]));
            }
        }
    }
    if (d.numSkeletonBindings > 0) {
        blob.Patch(bindingsSlot, blob.Here());
        for (std::int32_t i = 0; i < d.numSkeletonBindings; ++i) IdentityTransform(out);
    }
    if (!d.uvAnims.empty()) {
        blob.Patch(uvSlot, blob.Here());
        out.BE32(count(d.uvAnims.size()));
        // The name array directly follows this pointer, which therefore holds its own offset plus
        // 4.
        const std::size_t namesSlot = blob.Pointer();
        blob.Patch(namesSlot, blob.Here());
        for (const std::string& name : d.uvAnims) blob.Text(name);
    }
    if (!d.blendShapes.empty()) {
        // Names and hashes are parallel arrays, where entry i of both belongs to the same shape.
        // Text appends a pointer word alone, so nothing comes between the names.
        blob.Patch(shapeNamesSlot, blob.Here());
        for (const std::string& name : d.blendShapes) blob.Text(name);
        blob.Patch(shapeHashesSlot, blob.Here());
        for (const std::string& name : d.blendShapes) out.BE32(CctNameHash(name));
    }
    return blob.Finish(mLayout);
}

std::vector<std::uint8_t> CharacterWriter::Asset() { return WithLoaderHeader(Build()); }

// [SECTION] Motion banks

std::uint32_t MotionBankWriter::WriteEvents(RelocatableBlob& blob, const std::vector<CctEventDesc>& events) {
    // The caller stores the returned offset in its record, where 0 reads as a null pointer.
    if (events.empty()) {
        return 0;
    }
    ByteWriter& out = blob.Out();
    // The motion data written just before may have any length.
    out.Align(4);
    const std::uint32_t array = blob.Here();
    std::vector<std::size_t> paramSlots;
    for (const CctEventDesc& event : events) {
        // mEvents runs on from call to call, so the keys follow the order of writing: the events
        // of the motions first, then those of the transitions.
        mLayout.at["event" + std::to_string(mEvents++)] = out.Size();
        out.FloatBE(event.frame);
        blob.Text(event.name);
        out.U8(static_cast<std::uint32_t>(event.params.size()));
        out.U8(static_cast<std::uint8_t>(event.exclusionTimeIdx)).U8(static_cast<std::uint8_t>(event.exclusionHistoryIdx)).U8(0);
        paramSlots.push_back(blob.Pointer());
    }
    // Parameters wait until the event array is complete, which keeps the events 16 bytes apart. An
    // event without parameters keeps its null pointer.
    for (std::size_t e = 0; e < events.size(); ++e) {
        if (events[e].params.empty()) continue;
        blob.Patch(paramSlots[e], blob.Here());
        for (const CctEventDesc::Param& param : events[e].params) {
            out.BE32(static_cast<std::uint32_t>(param.type));
            // Type 2 carries a string, so its second word is a pointer; other types store the
            // value as it is. Both forms take 8 bytes.
            if (param.type == 2) {
                blob.Text(param.text);
            } else {
                out.BE32(param.value);
            }
        }
    }
    return array;
}

// Works from the leaves up, since a record needs its children's offsets. Layout numbers follow
// that order: in a fresh bank, a condition with two childless children becomes condition2, after
// condition0 and condition1. A condition without children gets a null array pointer.
std::uint32_t MotionBankWriter::WriteCondition(RelocatableBlob& blob, const CctConditionDesc& condition) {
    std::vector<std::uint32_t> children;
    for (const CctConditionDesc& child : condition.children) children.push_back(WriteCondition(blob, child));
    ByteWriter& out = blob.Out();
    std::uint32_t childArray = 0;
    if (!children.empty()) {
        childArray = blob.Here();
        for (std::uint32_t child : children) blob.Pointer(child);
    }
    const std::uint32_t record = blob.Here();
    mLayout.at["condition" + std::to_string(mConditions++)] = record;
    out.U8(condition.fn).U8(static_cast<std::uint32_t>(children.size())).BE16(static_cast<std::uint16_t>(condition.variableIndex));
    out.FloatBE(condition.constant);
    blob.Pointer(childArray);
    return record;
}

// Writes the children first and returns the node's own offset for its parent to point at. The
// index is taken after the recursion, so a root has the highest number in its tree: with a single
// child, the child is node0 and the root node1.
std::uint32_t MotionBankWriter::WriteNode(RelocatableBlob& blob, const CctNodeDesc& node,
                                          const std::vector<std::uint32_t>& motions) {
    std::vector<std::uint32_t> children;
    for (const CctNodeDesc& child : node.children) children.push_back(WriteNode(blob, child, motions));
    ByteWriter& out = blob.Out();
    const int index = mNodes++;
    std::uint32_t info = 0;
    if (!node.info.empty()) {
        info = blob.Here();
        mLayout.at["info" + std::to_string(index)] = info;
        for (std::uint32_t word : node.info) out.BE32(word);
    }
    std::uint32_t childInfo = 0;
    if (!node.childInfo.empty()) {
        childInfo = blob.Here();
        for (std::uint32_t word : node.childInfo) out.BE32(word);
    }
    const std::uint32_t record = blob.Here();
    mLayout.at["node" + std::to_string(index)] = record;
    // The low six bits select the kind of node, and kinds 0 and 22 play a motion. Type 0x40 plays
    // too, since 0x40 & 0x3F = 0. For these nodes the child count is written as 0 and the word
    // after childInfo points to a motion.
    const bool plays = (node.type & 0x3F) == 0 || (node.type & 0x3F) == 22;
    out.U8(node.type).U8(plays ? 0 : static_cast<std::uint32_t>(children.size()));
    out.BE16(static_cast<std::uint16_t>(node.numFramesInstVarIndex));
    blob.Pointer(info);
    blob.Pointer(childInfo);
    if (plays) {
        // An index outside the bank's motions gives a null pointer instead of a read past the
        // vector.
        blob.Pointer(node.motion >= 0 && node.motion < static_cast<int>(motions.size()) ? motions[node.motion] : 0);
    } else if (children.empty()) {
        // Child pointers sit inside the record, from byte 12 on. A node without children gets one
        // zero word there, so no record is shorter than 16 bytes.
        out.BE32(0);
    } else {
        for (std::uint32_t child : children) blob.Pointer(child);
    }
    return record;
}

// The order of the sections follows their references: motions before trees, because nodes point to
// motion records, and trees before the states that own them. The layout and the three counters are
// reset so that numbering starts from 0 in each Build.
std::vector<std::uint8_t> MotionBankWriter::Build() {
    mLayout = {};
    mNodes = mEvents = mConditions = 0;
    RelocatableBlob blob;
    ByteWriter& out = blob.Out();
    const MotionBankDesc& d = mDesc;
    const auto count = [](std::size_t n) { return static_cast<std::uint32_t>(n); };
    out.BE32(0).BE32(static_cast<std::uint32_t>(d.version)).BE32(d.sourceCharNameId).BE32(d.owner).BE32(0).BE32(0).BE32(0);
    out.BE32(static_cast<std::uint32_t>(d.flags)).BE32(d.maxInstVars);
    mLayout.at["numStates"] = out.Size();
    out.BE32(count(d.states.size()));
    const std::size_t statesSlot = blob.Pointer();
    out.BE32(count(d.motions.size()));
    const std::size_t motionsSlot = blob.Pointer();
    out.BE32(count(d.transitions.size()));
    const std::size_t transitionsSlot = blob.Pointer();
    out.BE32(count(d.shared.size()));
    const std::size_t sharedSlot = blob.Pointer();

    std::vector<std::uint32_t> motions;
    for (std::size_t m = 0; m < d.motions.size(); ++m) {
        const CctMotionDesc& motion = d.motions[m];
        out.Align(16);
        const std::uint32_t record = blob.Here();
        motions.push_back(record);
        mLayout.at["motion" + std::to_string(m)] = record;
        out.BE32(static_cast<std::uint32_t>(motion.id)).BE32(static_cast<std::uint32_t>(motion.version));
        out.BE32(static_cast<std::uint32_t>(motion.isLooping)).BE32(static_cast<std::uint32_t>(motion.gameMovementFlags));
        out.BE32(static_cast<std::uint32_t>(motion.gameMovementBone)).BE32(static_cast<std::uint32_t>(motion.skeletonFilterId));
        out.BE32(static_cast<std::uint32_t>(motion.animatedUVFilterId));
        out.BE32(static_cast<std::uint32_t>(motion.numFrames)).BE32(static_cast<std::uint32_t>(motion.modelIndex));
        out.BE32(static_cast<std::uint32_t>(motion.compression)).BE32(0);
        out.BE32(count(motion.events.size()));
        const std::size_t eventsSlot = blob.Pointer();
        // The fields so far take 52 bytes. The padding brings the record to 64, so that the motion
        // data behind it starts on a 16-byte boundary as well.
        out.Zeros(64 - 52);
        out.Bytes(motion.data.data(), motion.data.size());
        // The events go behind the data. Without events WriteEvents returns 0 and the pointer
        // stays null.
        blob.Patch(eventsSlot, WriteEvents(blob, motion.events));
    }
    // A last motion without events may leave the output off a word boundary.
    out.Align(4);
    if (!motions.empty()) {
        blob.Patch(motionsSlot, blob.Here());
        for (std::uint32_t record : motions) blob.Pointer(record);
    }
    std::vector<std::uint32_t> trees;
    for (const CctStateDesc& state : d.states) {
        // A state without a tree gets a node of type 0 that plays motion 0. If the bank has no
        // motions either, its tree pointer is null.
        if (state.tree) {
            trees.push_back(WriteNode(blob, *state.tree, motions));
        } else if (!motions.empty()) {
            trees.push_back(WriteNode(blob, CctNodeDesc{0, 0, {}, {}, {}, 0}, motions));
        } else {
            trees.push_back(0);
        }
    }
    if (!d.states.empty()) {
        std::vector<std::uint32_t> refs;
        for (std::size_t s = 0; s < d.states.size(); ++s) {
            // The header leads to an array of pointers, not to the records themselves, so their
            // offsets are gathered here for that array.
            refs.push_back(blob.Here());
            mLayout.at["state" + std::to_string(s)] = blob.Here();
            blob.Text(d.states[s].name);
            blob.Pointer(trees[s]);
        }
        blob.Patch(statesSlot, blob.Here());
        for (std::uint32_t ref : refs) blob.Pointer(ref);
    }
    if (!d.transitions.empty()) {
        std::vector<std::uint32_t> records;
        for (std::size_t t = 0; t < d.transitions.size(); ++t) {
            const CctTransitionDesc& rule = d.transitions[t];
            // Both helpers append to the blob, so they must run before the record's offset is
            // taken. Called later, their output would land inside the record.
            const std::uint32_t condition = rule.condition ? WriteCondition(blob, *rule.condition) : 0;
            const std::uint32_t events = WriteEvents(blob, rule.events);
            const std::uint32_t record = blob.Here();
            records.push_back(record);
            mLayout.at["transition" + std::to_string(t)] = record;
            out.BE32(static_cast<std::uint32_t>(rule.fromStateId)).FloatBE(rule.startFrame).FloatBE(rule.endFrame);
            out.BE32(static_cast<std::uint32_t>(rule.onEventIndex));
            blob.Pointer(condition);
            out.BE32(static_cast<std::uint32_t>(rule.toStateId)).FloatBE(rule.toFrame);
            out.FloatBE(rule.delay).FloatBE(rule.duration).BE32(static_cast<std::uint32_t>(rule.outType));
            out.BE32(static_cast<std::uint32_t>(rule.inType)).BE32(static_cast<std::uint32_t>(rule.flags));
            out.BE32(count(rule.events.size()));
            blob.Pointer(events);
        }
        blob.Patch(transitionsSlot, blob.Here());
        for (std::uint32_t record : records) blob.Pointer(record);
    }
    // Raw bytes of any length can go last: the strings that follow need no alignment, and Finish
    // pads before its list.
    if (!d.shared.empty()) {
        blob.Patch(sharedSlot, blob.Here());
        out.Bytes(d.shared.data(), d.shared.size());
    }
    return blob.Finish(mLayout);
}

std::vector<std::uint8_t> MotionBankWriter::Asset() { return WithLoaderHeader(Build()); }

}  // namespace Testing
