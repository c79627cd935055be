/*
 * Implements the bit operations of skeleton filters and a fixed pool of pose frames, each with its
 * own filter. The pool is one module-wide object that must be created before frames can be handed
 * out; until then an allocation gives null. A frame is free while its id is negative, and the
 * search for a free one resumes where the last ended. Whoever takes a frame gives it back by
 * release, or all are freed together by a reset.
 */
#include <cstring>
#include <new>

#include "kettra_rt_cct/ChrCntlFrame.h"

namespace Zeph::CCT {

// Bits past the filter's words are never set: a filter in a blob may have fewer than five words.
bool SkeletonFilter::Test(s32 bit) const {
    // A bit outside the stored words reads as clear, so callers may probe bones that a short
    // filter does not cover.
    if (bit < 0 || bit / 32 >= NumWords()) {
        return false;
    }
    // Bit 37 is bit 5 of word 1.
    return ((u32{m_buffer.Get()[bit / 32]} >> (bit % 32)) & 1u) != 0;
}

void SkeletonFilter::Set(s32 bit) {
    if (bit >= 0 && bit / 32 < NumWords()) {
        ChrCntl_BigU32& word = m_buffer.Get()[bit / 32];
        word = u32{word} | (1u << (bit % 32));
    }
}

void SkeletonFilter::Clear(s32 bit) {
    if (bit >= 0 && bit / 32 < NumWords()) {
        ChrCntl_BigU32& word = m_buffer.Get()[bit / 32];
        word = u32{word} & ~(1u << (bit % 32));
    }
}

// Clears the words and leaves the bone count as it was.
void SkeletonFilter::DisconnectAll() {
    ChrCntl_BigU32* words = m_buffer.Get();
    for (s32 i = 0; i < NumWords(); ++i) {
        words[i] = 0;
    }
}

// The bone counts must match before the loop, which walks both buffers with this filter's word
// count.
bool SkeletonFilter::operator==(const SkeletonFilter& other) const {
    if (s32{m_boneCount} != s32{other.m_boneCount}) {
        return false;
    }
    const ChrCntl_BigU32* a = m_buffer.Get();
    const ChrCntl_BigU32* b = other.m_buffer.Get();
    for (s32 i = 0; i < NumWords(); ++i) {
        if (u32{a[i]} != u32{b[i]}) {
            return false;
        }
    }
    return true;
}

}  // namespace Zeph::CCT

namespace {

ChrCntl_AnimFrameBlendStack* s_pBlendStack = nullptr;

// Wraps to 0 after the last slot; creation refuses a pool of no frames, so the divisor is not
// zero.
void AdvanceIndex(ChrCntl_AnimFrameBlendStack& stack) { stack.m_index = (stack.m_index + 1) % stack.m_maxBlendFrames; }

}  // namespace

// Unlike SkeletonFilter::Test there is no range check here: the bone must lie within the filter's
// words.
ChrCntl_BigU32& ChrCntl_AnimFrameCursor::Word() const { return filter->m_buffer.Get()[bone / 32]; }

bool ChrCntl_AnimFrameCursor::IsSet() const { return ((u32{Word()} >> (bone % 32)) & 1u) != 0; }

void ChrCntl_AnimFrameCursor::Set() { Word() = u32{Word()} | (1u << (bone % 32)); }

void ChrCntl_AnimFrameCursor::Clear() { Word() = u32{Word()} & ~(1u << (bone % 32)); }

ChrCntl_AnimFrameCursor ChrCntl_AnimFrame_Cursor(ChrCntl_AnimFrameRef* frame, s32 bone) {
    // The game movement has a filter bit like a bone but is stored apart from the bone array.
    ChrCntl_Transform* entry =
        bone == kChrCntlGameMovementBit ? &frame->frame.gameMovement : &frame->frame.transform[bone];
    return ChrCntl_AnimFrameCursor{entry, &frame->sfRef.m_filter, bone};
}

// Drops the pointer to an earlier pool without freeing it, so destroy that pool first.
bool ChrCntl_AnimFrame_CreateBlendStack(s32 numFrames, Zeph::Allocator::IAllocator* allocator) {
    s_pBlendStack = nullptr;
    if (allocator == nullptr || numFrames <= 0) {
        return false;
    }
    const Zeph::TagValuePair stackName(Zeph::kTagAllocationName,
                                       "CCT::ChrCntl_AnimFrameBlendStack::ChrCntl_AnimFrame_CreateBlendStack");
    void* memory = allocator->Alloc(sizeof(ChrCntl_AnimFrameBlendStack), stackName);
    if (memory == nullptr) {
        return false;
    }
    const Zeph::TagValuePair framesName(Zeph::kTagAllocationName,
                                        "CCT::ChrCntl_AnimFrameBlendStack::ChrCntl_AnimFrameBlendStack");
    Zeph::TagValuePair options(Zeph::kTagAlignment, 16u);
    options.mNext = &framesName;
    void* frames = allocator->Alloc(u32(sizeof(ChrCntl_AnimFrameRef) * u32(numFrames)), options);
    if (frames == nullptr) {
        // Gives back the first block, so a failed creation leaves nothing allocated.
        allocator->Free(memory, 0);
        return false;
    }
    auto* stack = new (memory) ChrCntl_AnimFrameBlendStack{0, 0, 0, numFrames, allocator, nullptr, 0};
    stack->m_frames = static_cast<ChrCntl_AnimFrameRef*>(frames);
    for (s32 i = 0; i < numFrames; ++i) {
        // The memory is raw, so each slot is constructed in place before its filter is sized for
        // the largest skeleton.
        ChrCntl_AnimFrameRef* slot = new (&stack->m_frames[i]) ChrCntl_AnimFrameRef{};
        slot->sfRef.Reset(Zeph::CCT::kMaxFilterBones);
        slot->id = -1;
    }
    s_pBlendStack = stack;
    return true;
}

void ChrCntl_AnimFrame_DestroyBlendStack(Zeph::Allocator::IAllocator* allocator) {
    if (s_pBlendStack == nullptr) {
        return;
    }
    // The frames go back to the allocator kept at creation and the header to the argument, so both
    // must be the same allocator.
    s_pBlendStack->m_pAllocator->Free(s_pBlendStack->m_frames, 0);
    allocator->Free(s_pBlendStack, 0);
    s_pBlendStack = nullptr;
}

void ChrCntl_AnimFrame_ForgetBlendStack() { s_pBlendStack = nullptr; }

ChrCntl_AnimFrameBlendStack* ChrCntl_AnimFrame_GetBlendStack() { return s_pBlendStack; }

ChrCntl_AnimFrameRef* ChrCntl_AnimFrame_AllocateFrame() {
    ChrCntl_AnimFrameBlendStack* stack = s_pBlendStack;
    if (stack == nullptr) {
        return nullptr;
    }
    // Handing out a slot still in use would overwrite a frame its holder reads: a full stack gives no frame.
    if (stack->m_CurAnimFrameCount >= stack->m_maxBlendFrames) {
        ++stack->m_NumExhausted;
        return nullptr;
    }
    // With four slots, the index at 2 and slots 2 and 3 in use, the search ends at slot 0.
    for (s32 steps = 0; steps < stack->m_maxBlendFrames && stack->m_frames[stack->m_index].id >= 0; ++steps) {
        AdvanceIndex(*stack);
    }
    ++stack->m_CurAnimFrameCount;
    if (stack->m_CurAnimFrameCount > stack->m_MaxAnimFrameCount) {
        stack->m_MaxAnimFrameCount = stack->m_CurAnimFrameCount;
    }
    ChrCntl_AnimFrameRef* frame = &stack->m_frames[stack->m_index];
    // The id doubles as the in-use mark. The pose and filter bits are still those of the last
    // holder.
    frame->id = stack->m_index;
    AdvanceIndex(*stack);
    return frame;
}

void ChrCntl_AnimFrame_ReleaseFrame(ChrCntl_AnimFrameRef* frame) {
    // A second release before the slot is reused changes nothing, so the count is not lowered
    // twice.
    if (frame != nullptr && frame->id >= 0 && s_pBlendStack != nullptr) {
        frame->id = -1;
        --s_pBlendStack->m_CurAnimFrameCount;
    }
}

// Frees every slot at once, so no frame taken earlier may be used afterwards. The peak and
// exhausted counters are kept.
void ChrCntl_AnimFrame_ResetBlendStack() {
    ChrCntl_AnimFrameBlendStack* stack = s_pBlendStack;
    if (stack == nullptr) {
        return;
    }
    stack->m_index = 0;
    stack->m_CurAnimFrameCount = 0;
    for (s32 i = 0; i < stack->m_maxBlendFrames; ++i) {
        stack->m_frames[i].id = -1;
    }
}

void ChrCntl_GameMovement_SetFromFrame(ChrCntl_Transform& out, const ChrCntl_AnimFrame& frame) {
    out = frame.gameMovement;
}
