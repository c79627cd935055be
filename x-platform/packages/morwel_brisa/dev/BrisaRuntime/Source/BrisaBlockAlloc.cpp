/*
 * Hands out fixed-size blocks from one array, with a bit per block that is set while the block is
 * taken. Init gets both arrays from the tagged allocator and Flush marks the blocks free; Alloc
 * and DeAlloc then only flip bits and keep the count. Without a successful Init the word count is
 * zero, so Alloc gives null.
 */
#include "BrisaBlockAlloc.h"

#include "Allocator/ITaggedAllocator.h"
#include "BrisaTaggedAlloc.h"

namespace {

void* TaggedAlloc(Zeph::Allocator::ITaggedAllocator* allocator, u64 size, const char* name, s32 line) {
    // Sizes that do not fit 32 bits are refused, since the cast below would cut 0x100000010 down
    // to 0x10.
    if (size == 0 || size > 0xFFFFFFFFu) {
        return nullptr;
    }
    return BrisaTaggedAlloc(allocator, static_cast<u32>(size), "BrisaBlockAlloc", line, name);
}

}  // namespace

bool cBrisaBlockAlloc::Init(Zeph::Allocator::ITaggedAllocator* allocator, s32 itemSize, s32 itemCount) {
    // Arrays of an earlier Init go back first, so a refused Init leaves an empty pool.
    DeInit();
    if (allocator == nullptr || itemSize <= 0 || itemCount <= 0) {
        return false;
    }
    mpAllocator = allocator;
    mItemSize = itemSize;
    mItemCount = itemCount;
    // Rounded up to whole words: 40 blocks give 71 / 32 = 2.
    mBitBlockCount = static_cast<s32>((s64{itemCount} + 31) / 32);
    mpBits = static_cast<u32*>(TaggedAlloc(allocator, u64(mBitBlockCount) * 4, "cBrisaBlockAlloc::bits::", 35));
    mpData = static_cast<u8*>(TaggedAlloc(allocator, u64(itemSize) * u64(itemCount), "cBrisaBlockAlloc::data::", 39));
    if (mpBits == nullptr || mpData == nullptr) {
        DeInit();
        return false;
    }
    Flush();
    return true;
}

void cBrisaBlockAlloc::Flush() {
    for (s32 word = 0; word < mBitBlockCount; ++word) {
        mpBits[word] = 0;
    }
    // Bits past the last block stay set, so a count that is not a multiple of 32 hands out no block
    // beyond the array.
    if (const s32 tail = mItemCount % 32; tail != 0) {
        mpBits[mBitBlockCount - 1] = ~((1u << tail) - 1u);
    }
    mAllocCount = 0;
    mIndexLast = 0;
}

void* cBrisaBlockAlloc::Alloc() {
    // The search starts at the word that served last and wraps round once.
    s32 word = mIndexLast;
    for (s32 tried = 0; tried < mBitBlockCount; ++tried, word = word + 1 < mBitBlockCount ? word + 1 : 0) {
        const u32 bits = mpBits[word];
        if (bits == 0xFFFFFFFFu) {
            continue;
        }
        // Lowest free bit: 0xFFFFFF03 in word 1 gives bit 2, block 34.
        const s32 bit = __builtin_ctz(~bits);
        mpBits[word] = bits | (1u << bit);
        mIndexLast = word;
        ++mAllocCount;
        return mpData + (s64{word} * 32 + bit) * mItemSize;
    }
    return nullptr;
}

void cBrisaBlockAlloc::DeAlloc(void* block) {
    if (block == nullptr || mpData == nullptr || static_cast<u8*>(block) < mpData) {
        return;
    }
    const s64 index = (static_cast<u8*>(block) - mpData) / mItemSize;
    if (index >= mItemCount) {
        return;
    }
    u32& bits = mpBits[index / 32];
    const u32 mask = 1u << (index % 32);
    // A block freed twice leaves the count alone.
    if ((bits & mask) == 0) {
        return;
    }
    bits &= ~mask;
    --mAllocCount;
}

void cBrisaBlockAlloc::ForgetForTests() {
    // Nothing is freed; with the allocator forgotten, a later DeInit frees nothing either.
    mpAllocator = nullptr;
    mpBits = nullptr;
    mpData = nullptr;
    mItemCount = mItemSize = mAllocCount = mIndexLast = mBitBlockCount = 0;
}

void cBrisaBlockAlloc::DeInit() {
    if (mpAllocator != nullptr) {
        mpAllocator->Free(mpBits, 0);
        mpAllocator->Free(mpData, 0);
    }
    mpBits = nullptr;
    mpData = nullptr;
    mItemCount = mItemSize = mAllocCount = mIndexLast = mBitBlockCount = 0;
    mpAllocator = nullptr;
}
