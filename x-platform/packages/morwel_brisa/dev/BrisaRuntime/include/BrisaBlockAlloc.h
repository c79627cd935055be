#pragma once
// A fixed pool of equal blocks with one bit per block, taken from an allocator at Init. Alloc searches
// from the bit word where the last search succeeded, one word test per 32 blocks, and answers null when
// every block is in use. Holds the effect instances, the particle effects, locators, scalers and
// triggers and the post office's letters. Main thread only; no locks.
// Pools are static objects of their owners and live to the end of the program: only DeInit gives the
// arrays back, since at exit the heap they came from may be gone already.
#include "platform/types.h"

namespace Zeph::Allocator {
class ITaggedAllocator;
}

class cBrisaBlockAlloc {
public:
    cBrisaBlockAlloc() = default;
    cBrisaBlockAlloc(const cBrisaBlockAlloc&) = delete;
    cBrisaBlockAlloc& operator=(const cBrisaBlockAlloc&) = delete;

    // Takes the bit words and itemCount blocks of itemSize bytes (16-byte aligned) and empties the pool.
    // False, holding nothing, for a null allocator, a size or count of 0 or when either array cannot be had.
    bool Init(Zeph::Allocator::ITaggedAllocator* allocator, s32 itemSize, s32 itemCount);
    // Gives both arrays back.
    void DeInit();
    // Tests only: holds nothing, giving nothing back (the arrays went with their heap).
    void ForgetForTests();
    // Every block free at once; the blocks are not touched.
    void Flush();
    // A free block, or null.
    void* Alloc();
    // Null, pointers outside the blocks and blocks already free are ignored.
    void DeAlloc(void* block);

    s32 GetAllocCount() const { return mAllocCount; }
    s32 GetItemCount() const { return mItemCount; }

    Zeph::Allocator::ITaggedAllocator* mpAllocator = nullptr;
    u32* mpBits = nullptr;  // bit (i mod 32) of word i / 32 set: block i in use
    u8* mpData = nullptr;   // block i at mpData + i * mItemSize
    s32 mItemCount = 0;
    s32 mItemSize = 0;
    s32 mAllocCount = 0;     // blocks in use
    s32 mIndexLast = 0;      // the bit word where the last search succeeded
    s32 mBitBlockCount = 0;  // (mItemCount + 31) / 32
};
