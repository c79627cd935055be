// A character blob and a motion-bank blob cut from the input (a 4-byte big-endian length of the
// character, then the character, then the bank) through everything the animation runtime does with
// them: fix-up, Character_Init, registration, the lookups, reading every record the fix-ups accepted,
// an instance stepped through every state, unregistration and Character_DeInit. Each blob sits in console memory at the end of its block, the
// bytes after it poisoned, so a read or write past it is caught.
#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "Common/Endian.h"
#include "Common/PlatformTrace.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "kettra_rt_cct/CCTRuntime.h"
#include "kettra_rt_cct/ChrCntl.h"
#include "kettra_rt_cct/ChrCntlInstance.h"
#include "kettra_rt_cct/ChrCntlMotion.h"

namespace {

using namespace Zeph::CCT;

// Splits each input into two blobs, fixes both up, and lets the Touch functions read what was
// accepted before the runtime uses it. The bank is read even when the character is refused, but
// all later steps need an initialised character. With both accepted, the bank is registered,
// frames are built, an instance is stepped, and the bank is unregistered before the character is
// taken down. The blobs outlive all of this, since they are freed when the entry function returns.
// The Touch functions meet in one volatile sum that keeps their reads from being dropped.
void Quiet(void*, const char*) {}

// A console-memory copy of the bytes, ending where the poisoned tail of its block starts.
class Placed {
public:
    Placed(const std::uint8_t* data, std::size_t size) : m_size(size) {
        // Leaves a tail of 16 to 31 bytes after the data, even when the size is already a multiple
        // of 16: 16 bytes give a block of 32, and 17 give 48. Ending on a multiple of 16 also
        // suits the sanitizer, which tracks memory in units of 8 bytes.
        m_capacity = (size + 31) & ~std::size_t{15};
        const Zeph::TagValuePair alignment(Zeph::kTagAlignment, 16u);
        m_block = static_cast<std::uint8_t*>(Morwel::GlobalAllocator::GetSingleton()->Alloc(u32(m_capacity), alignment));
        // A failed allocation leaves the block null. The destructor then does nothing, and the
        // entry function drops the input.
        if (m_block != nullptr) {
            std::memcpy(m_block, data, size);
            ASAN_POISON_MEMORY_REGION(m_block + size, m_capacity - size);
        }
    }
    ~Placed() {
        if (m_block != nullptr) {
            // The tail must be opened again before the block goes back to the heap, or the next
            // owner of those bytes would be reported for using its own memory.
            ASAN_UNPOISON_MEMORY_REGION(m_block, m_capacity);
            Morwel::GlobalAllocator::GetSingleton()->Free(m_block, 0);
        }
    }
    std::uint8_t* Bytes() const { return m_block; }
    u32 Size() const { return u32(m_size); }

private:
    std::uint8_t* m_block = nullptr;
    std::size_t m_size;
    std::size_t m_capacity;
};

volatile u32 g_sink;

// Reads byte by byte through a volatile pointer, so no read can be merged or left out. With a
// length of zero the pointer is never followed, so an empty table may have a null address.
void Touch(const void* p, std::size_t bytes) {
    const auto* b = static_cast<const volatile std::uint8_t*>(p);
    u32 sum = 0;
    for (std::size_t i = 0; i < bytes; ++i) sum += b[i];
    g_sink = g_sink + sum;
}

// The added byte is the terminator. A string that has none before the end of its blob sends strlen
// into the poisoned tail.
void TouchText(const char* text) { Touch(text, std::strlen(text) + 1); }

// A null table counts as empty. Each entry's filter is followed without a null check, which relies
// on the fix-up having accepted the table. The buffer is four bytes per word and is left alone
// when there are no words.
void TouchFilters(const SkeletonFilterRef* refs, s32 count) {
    for (s32 i = 0; refs != nullptr && i < count; ++i) {
        const SkeletonFilter* filter = refs[i].m_filter.Get();
        Touch(filter, sizeof *filter);
        if (filter->NumWords() > 0) Touch(filter->m_buffer.Get(), 4u * u32(filter->NumWords()));
    }
}

// Every motion's frames at several frame numbers (whatever its form: raw, Tricky, Stannock or SKA of
// either generation), its game-movement bone alone, and its texture coordinates alone.
void ConstructFrames(ChrCntl_ChrInfo_s* character, ChrCntl_MotionBankHeader_s* bank) {
    // The first skeleton is passed to every construction below, so a character without one has
    // nothing to build.
    if (s32{character->numSkeletons} <= 0) return;
    ChrCntl_AnimViewInfo_s view{};
    view.character = character;
    view.numBlendShapes = s16(s32{character->mNumBlendShapes});
    for (s32 m = 0; m < bank->numMotions && m < 16; ++m) {
        ChrCntl_MotionRef_s* motion = bank->motions.Get()[m].Get();
        SkeletonFilterRef* filter = Character_GetSkeletonFilterById(character, motion->skeletonFilterId);
        // A motion may name a filter id that the character lacks. The first filter then stands in,
        // so the motion is still decoded.
        if (filter == nullptr) filter = Character_GetSkeletonFilterByIndex(character, 0);
        view.modelIndex = s16(s32{motion->motion.modelIndex});
        // Covers whole and fractional frames, one before the start and one far past any likely
        // end.
        for (f32 frame : {0.0f, 1.5f, 3.0f, 7.25f, -2.0f, 1e9f}) {
            // Reset before each construction, so entries from one frame do not carry over to the
            // next. The result is read before the following reset.
            ChrCntl_AnimFrame_ResetBlendStack();
            if (ChrCntl_AnimFrameRef* result =
                    ChrCntl_AnimFrame_ConstructFrame(&view, motion, filter, character->skeletons.Get(), frame, nullptr)) {
                Touch(result->frame.transform, sizeof result->frame.transform);
            }
            ChrCntl_Transform bone{};
            (void)ChrCntl_AnimFrame_ConstructBoneTransform(&bone, &view, motion, filter, motion->gameMovementBone, frame);
        }
        // Texture coordinates only: the SKA cursor for them alone.
        view.flags = CHRCNTL_VIEWFLAG_UV_ONLY;
        view.m_NumAnimatedUVs = 1;
        ChrCntl_AnimFrame_ResetBlendStack();
        (void)ChrCntl_AnimFrame_ConstructFrame(&view, motion, filter, character->skeletons.Get(), 1.0f, nullptr);
        // The view is shared by all motions, so without this the next motion's full frames would
        // be built with texture coordinates only.
        view.flags = 0;
        view.m_NumAnimatedUVs = 0;
    }
}

// Game variables that move with every read, so variable blends, selects and rates change their minds.
f32 MovingVariable(ChrCntl_AnimViewInfo_s*, s32 index) {
    // One counter serves all table entries. Its remainder by 7 gives -1.0 to 2.0 in steps of 0.5,
    // plus the index: the first read at index 0 returns -0.5, the seventh -1.0.
    static u32 reads = 0;
    return f32(++reads % 7) * 0.5f - 1.0f + f32(index);
}
ChrCntl_VariableFnTableEntry g_variables[4] = {
    {"a", MovingVariable}, {"b", MovingVariable}, {"c", MovingVariable}, {"d", MovingVariable}};

void CountEvent(ChrCntl_AnimViewInfo_s*, ChrCntl_EventInfo_s* event) { TouchText(event->eventName.Get()); }

// An instance stepped through every state of the bank: entered by a cut and by a blend, stepped
// forwards and backwards at the logic rate and refreshed, with automatic transitions on and a bone
// modifier, building matrices for the whole skeleton each step.
void StepInstances(ChrCntl_ChrInfo_s* character, ChrCntl_MotionBankHeader_s* bank) {
    static f32 matrices[kMaxBones][4][4];
    ChrCntl_RegisterVariableFnTable(g_variables, 4);
    ChrCntl_EventsOut_RegisterEventHandler(CountEvent);
    ChrCntl_AnimViewInfo_s view{};
    // A view whose set-up did not return 1 is still passed to the matching DeInit before leaving.
    if (Character_InitAnimViewInfo(&view, nullptr, character) != 1) {
        Character_DeInitAnimViewInfo(&view);
        return;
    }
    view.boneMatrices = matrices;
    view.numBlendShapes = s16(s32{character->mNumBlendShapes} < 64 ? s32{character->mNumBlendShapes} : 64);
    ChrCntl_Transform lift = kChrCntlIdentityTransform;
    lift.translation[1] = 1.0f;
    ChrCntl_BoneMod_Register(&view, &lift, nullptr, 1, 0x1 | 0x4 | 0x8);
    // With no states the loop below does not run, so the remainder by this count never divides by
    // zero.
    const s32 states = bank->numStates < 32 ? s32{bank->numStates} : 32;
    for (s32 i = 0; i < states; ++i) {
        const s32 id = Character_MakeStateId(ChrCntl_Motion_GetStateName(bank, i));
        ChrCntl_Extensions_SetToStateById(&view, id);
        // Cleared after the cut to the state, so that automatic transitions can happen in the
        // steps that follow.
        view.flags &= ~CHRCNTL_VIEWFLAG_NO_AUTO_TRANSITIONS;
        // Zero is the refresh, the negative step goes backwards, and 0.5 jumps 12.5 ordinary steps
        // at once.
        for (f32 dt : {0.04f, 0.04f, 0.0f, 0.04f, -0.04f, 0.5f, 0.04f}) {
            (void)ChrCntl_Extensions_AdvanceAnimAndBuildMatrices(&view, dt, nullptr, -1, nullptr);
        }
        // Wraps to the first state after the last; with a single state it is the same one. Two
        // transitions are then requested with no step between them, there and back, and the i & 1
        // and i & 2 flags go through all four combinations over four successive states.
        const s32 next = Character_MakeStateId(ChrCntl_Motion_GetStateName(bank, (i + 1) % states));
        (void)ChrCntl_Extensions_TransitionToStateById(&view, next, true, (i & 1) != 0);
        (void)ChrCntl_Extensions_TransitionToStateByIdDynamic(&view, id, 0.5f, 4.0f, CHRCNTL_LOOP, CHRCNTL_HOLD_FIRST,
                                                              (i & 2) != 0);
        for (int step = 0; step < 6; ++step) {
            (void)ChrCntl_Extensions_AdvanceAnimAndBuildMatrices(&view, 0.04f, nullptr, -1, nullptr);
        }
        ChrCntl_MotionRef_s* first = nullptr;
        (void)ChrCntl_FindFirstMotionInTree(&view, &first);
        (void)ChrCntl_LengthOfFirstMotionInState(&view, id);
        (void)ChrCntl_Extensions_AnimEnd(&view);
    }
    (void)ChrCntl_Extensions_BoneIndexFromName(&view, "bone1");
    (void)ChrCntl_Extensions_HashedNameFromBoneIndex(&view, 1);
    Character_DeInitAnimViewInfo(&view);
    // The handler and the variable table are registered globally, so they are cleared once the
    // view is gone.
    ChrCntl_EventsOut_RegisterEventHandler(nullptr);
    ChrCntl_RegisterVariableFnTable(nullptr, 0);
}

// Reads what the character's fix-up promised the runtime.
void TouchCharacter(ChrCntl_ChrInfo_s* c) {
    const s32 numSkeletons = c->numSkeletons;
    for (s32 s = 0; s < numSkeletons; ++s) {
        const ChrCntl_Skeleton_s& skeleton = c->skeletons.Get()[s];
        const s32 bones = skeleton.numBones;
        Touch(skeleton.bones.Get(), sizeof(ChrCntl_Bone_s) * u32(bones));
        Touch(skeleton.boneIndexLookupTable.Get(), sizeof(ChrCntl_IndexLookupEntry_s) * u32(bones));
        if (skeleton.invBindMats.Address() != 0) Touch(skeleton.invBindMats.Get(), 64u * u32(bones));
        if (skeleton.mappingTables.Address() != 0) {
            // One table for each skeleton, this one included, with one more four-byte entry than
            // there are bones: 20 bones read 84 bytes.
            for (s32 t = 0; t < numSkeletons; ++t) Touch(skeleton.mappingTables.Get()[t].Get(), 4u * u32(bones + 1));
        }
        (void)ChrCntl_IndexLookup_IndexFromName("root", skeleton.boneIndexLookupTable.Get(), bones);
        if (c->locatorTable.Address() != 0) {
            const ChrCntl_LocatorHeader_s& list = c->locatorTable.Get()[s];
            Touch(list.locators.Get(), sizeof(ChrCntl_Locator_s) * u32(s32{list.numLocators}));
        }
    }
    TouchFilters(c->skeletonFilterArr.Get(), c->numSkeletonFilters);
    TouchFilters(c->animatedUVFilterArr.Get(), c->numAnimatedUVFilters);
    for (s32 i = 0; i < c->numPoseAdjustments; ++i) {
        const ChrCntl_PoseAdjustment_s& adjustment = c->poseAdjustments.Get()[i];
        Touch(adjustment.poseDeltas.Get(), sizeof(ChrCntl_PoseDelta_s) * u32(s32{adjustment.numPoseDeltas}));
    }
    Touch(c->skeletonBindings.Get(), sizeof(ChrCntl_StoredTransform_s) * u32(s32{c->numSkeletonBindings}));
    Touch(c->referencedContainerIds.Get(), 4u * u32(s32{c->numReferencedContainers}));
    for (s32 i = 0; c->mBlendShapeNames.Address() != 0 && i < c->mNumBlendShapes; ++i) {
        TouchText(c->mBlendShapeNames.Get()[i].Get());
    }
    Touch(c->mBlendShapeHashes.Get(), 4u * u32(s32{c->mNumBlendShapes}));
    if (const ChrCntl_UVAnim_s* uv = c->uvAnimTable.Get()) {
        for (s32 i = 0; uv->uvAnimNames.Address() != 0 && i < uv->numUVAnims; ++i) TouchText(uv->uvAnimNames.Get()[i].Get());
    }
}

void TouchEvents(const ChrCntl_EventInfo_s* events, s32 count) {
    for (s32 i = 0; events != nullptr && i < count; ++i) {
        TouchText(events[i].eventName.Get());
        const ChrCntl_EventParamBlock& block = events[i].paramBlock;
        for (s32 p = 0; p < block.numParams; ++p) {
            const ChrCntl_EventParam& param = block.params.Get()[p];
            // Text is asked for on string parameters only; the other types are not followed.
            if (s32{param.type} == CHRCNTL_EVENT_PARAM_STRING) TouchText(param.Text());
        }
    }
}

void TouchMotion(const ChrCntl_MotionRef_s* motion) {
    // Stops where the motion data starts, as its layout depends on the motion's form.
    // ConstructFrames is what exercises the data itself.
    Touch(motion, kChrCntlMotionDataOffset);
    TouchEvents(motion->events.Get(), motion->numEvents);
}

// Expects a node that the fix-up accepted, since neither it nor its children are checked for null.
void TouchCondition(const ChrCntl_ConditionNode_s* node) {
    Touch(node, sizeof *node);
    for (s32 i = 0; i < node->numChildren; ++i) TouchCondition(node->child.Get()[i].Get());
}

void TouchTree(const ChrCntl_AnimNode_s* node, int depth) {
    // Null is allowed because a state lookup may find no node. The root is at depth 0, so at most
    // 65 levels are read.
    if (node == nullptr || depth > 64) return;
    Touch(node, sizeof *node);
    const u8 type = node->Type();
    // These two kinds end a branch: they lead to a motion instead of child nodes.
    if (type == CHRCNTL_NODE_MOTION || type == CHRCNTL_NODE_PRIMARY) {
        TouchMotion(node->MotionRef());
        return;
    }
    if (type == CHRCNTL_NODE_STITCH || type == CHRCNTL_NODE_RAGDOLL) return;
    for (s32 i = 0; i < node->numChildren; ++i) TouchTree(node->Child(i), depth + 1);
}

void TouchBank(ChrCntl_MotionBankHeader_s* bank) {
    for (s32 i = 0; i < bank->numStates; ++i) {
        const ChrCntl_StateRef_s* state = bank->states.Get()[i].Get();
        TouchText(state->stateName.Get());
        TouchTree(state->stateTree.Get(), 0);
    }
    for (s32 i = 0; i < bank->numMotions; ++i) TouchMotion(bank->motions.Get()[i].Get());
    for (s32 i = 0; i < bank->numTransitions; ++i) {
        const ChrCntl_StateTransition_s* rule = bank->transitions.Get()[i].Get();
        if (rule->condition.Address() != 0) TouchCondition(rule->condition.Get());
        TouchEvents(rule->events.Get(), rule->numEvents);
    }
}

// Accepts odd target ids and refuses even ones, so 5 and -1 pass and 4 does not, and the
// enumeration meets both answers.
u32 AcceptEveryOther(ChrCntl_StateTransition_s* rule, void*) { return u32(s32{rule->toStateId}) & 1u; }

void Lookups(ChrCntl_ChrInfo_s* character, ChrCntl_MotionBankHeader_s* bank) {
    // The same values serve as ids and as an index, so the index lookup also gets negative and far
    // too large ones.
    for (s32 id : {-1, 0, 1, 7, 0x7FFFFFFF}) {
        (void)Character_GetSkeletonFilterById(character, id);
        (void)Character_GetAnimatedUVFilterById(character, id);
        (void)Character_GetSkeletonFilterByIndex(character, id);
    }
    // A null bank skips the state lookups, as when only the character was accepted.
    for (s32 i = 0; bank != nullptr && i < bank->numStates && i < 64; ++i) {
        const s32 id = Character_MakeStateId(ChrCntl_Motion_GetStateName(bank, i));
        (void)Character_IsValidStateId(character, id);
        TouchTree(Character_GetStateNode(character, id), 0);
        (void)Character_EnumerateTransitionsFromTo(character, -1, id, AcceptEveryOther, nullptr);
        (void)Character_EnumerateTransitionsFromTo(character, id, id, AcceptEveryOther, nullptr);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Set up once per process. If it fails, every input returns at once.
    static const bool initialised = [] {
        Morwel::SetPlatformTraceSink(Quiet, nullptr);
        return Initialise(nullptr);
    }();
    if (!initialised || size < 4) return 0;
    // Makes any four bytes a valid split. The size is at least 4, so the divisor is at least 1 and
    // the result at most size - 4: for 10 bytes and a length of 9, the character gets 9 % 7 = 2
    // bytes and the bank the other 4.
    const std::size_t characterSize = Zeph::Endian::big_get(data, 4) % (size - 3);
    Placed characterBlob(data + 4, characterSize);
    Placed bankBlob(data + 4 + characterSize, size - 4 - characterSize);
    if (characterBlob.Bytes() == nullptr || bankBlob.Bytes() == nullptr) return 0;

    auto* character = reinterpret_cast<ChrCntl_ChrInfo_s*>(characterBlob.Bytes());
    auto* bank = reinterpret_cast<ChrCntl_MotionBankHeader_s*>(bankBlob.Bytes());
    const bool characterOk = Character_HookUpPointers(character, characterBlob.Size()) != 0;
    // Called whatever the character's result was, so a bad character does not keep the bank's
    // fix-up from being tested.
    const bool bankOk = ChrCntl_Motion_HookUpBankPointers(bank, bankBlob.Size()) != 0;
    if (bankOk) TouchBank(bank);
    if (!characterOk) return 0;
    TouchCharacter(character);
    if (!Character_Init(character, Character_GetAllocator())) return 0;
    if (bankOk) {
        Character_RegisterMotionBank(bank, character);
        // The second call registers a bank that is already there. Below, it is likewise
        // unregistered twice, with lookups in between.
        Character_RegisterMotionBank(bank, character);
    }
    Lookups(character, bankOk ? bank : nullptr);
    if (bankOk) {
        ConstructFrames(character, bank);
        StepInstances(character, bank);
        Character_UnregisterMotionBank(bank, character);
        Lookups(character, bank);
        Character_UnregisterMotionBank(bank, character);
    }
    Character_DeInit(character, Character_GetAllocator());
    return 0;
}
