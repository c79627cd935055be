#pragma once
// A pool of equal fixed-size slots in one contiguous block, for records that come and go in numbers
// (fog-map instances, model instances, props, skins). A request of several slot sizes takes a run of
// consecutive slots. When no slot (or run) is free the pool fails or, with SFB_HEAPALLOC, passes the
// request to its backing heap; Free tells the two apart by address. Bit b of word w marks slot
// w * 32 + b in use. Main thread only.
#include "Allocator/ITaggedAllocator.h"
#include "platform/types.h"

class cSlotAllocator : public Zeph::Allocator::ITaggedAllocator {
public:
    enum eSlotFullBehaviour : s32 {
        SFB_FAIL = 0,      // null when full
        SFB_HEAPALLOC = 1, // the backing heap serves the request when full
    };

    cSlotAllocator() = default;
    // Frees nothing: the pool's memory belongs to its owner's heap.
    ~cSlotAllocator() override = default;
    cSlotAllocator(const cSlotAllocator&) = delete;
    cSlotAllocator& operator=(const cSlotAllocator&) = delete;

    // The slot memory from `allocator`.
    bool Init(const char* name, u32 slotSize, u32 numSlots, Zeph::Allocator::ITaggedAllocator* allocator,
              eSlotFullBehaviour behaviour);
    // The pool in `memory` (slotSize * numSlots bytes), or in memory from `allocator` when it is null; the
    // bit and count arrays always come from `allocator`. False (nothing usable) when a block is missing.
    bool Init(const char* name, u32 slotSize, u32 numSlots, void* memory, Zeph::Allocator::ITaggedAllocator* allocator,
              eSlotFullBehaviour behaviour);

    // Gives both tables, and the slot memory when the pool took it, back to the backing heap. The pool then holds no slot: with
    // SFB_HEAPALLOC every request goes to the heap, otherwise it fails.
    void ReleaseTables();
    // Tests only: holds no slot and gives nothing back (the tables went with their heap).
    void ForgetForTests();

    // Every form takes MultiSlotAlloc(size); name, flags and alignment are ignored.
    void* Alloc(u32 size, const char* name, u32 flags) override;
    void* Alloc(u32 size, const char* name, u32 flags, u32 alignment, u32 alignmentOffset) override;
    void* Alloc(u32 size, const Zeph::TagValuePair& options) override;
    void Free(void* block, u32 size) override;
    s32 AddRef() override { return 0; }
    s32 Release() override { return 0; }

    void* SlotAlloc();
    // A request of 0 bytes takes one slot, like a request of one byte.
    void* MultiSlotAlloc(u32 size);
    void SlotDeAlloc(u32 index);
    void MultiSlotDeAlloc(u32 index);

    // True when the block lies in the slot memory.
    bool Owns(const void* block) const;

    const char* mName = nullptr;
    s32 mSlotUsedCount = 0;
    s32 mAllocCount = 0;  // live blocks taken from the backing heap
    u32 mSlotSize = 0;
    u32 mNumSlots = 0;
    u32 mSlotChunks = 0;
    u32* mpSlotBits = nullptr;
    u8* mpSlotBase = nullptr;
    u16* mpSlotMultiCount = nullptr;
    Zeph::Allocator::ITaggedAllocator* mpAllocator = nullptr;
    eSlotFullBehaviour mSlotFullBehaviour = SFB_FAIL;
    bool mOwnsSlotBase = false;  // the slot memory came from mpAllocator

private:
    void* FromHeap(u32 size, const char* owner, int line);
    bool IsUsed(u32 slot) const { return (mpSlotBits[slot >> 5] & (1u << (slot & 31))) != 0; }
    void Mark(u32 slot, bool used);
};
