#pragma once
// The effects runtime's small allocator: pieces of at most 252 bytes cut from pages taken from a tagged
// allocator, with one free list per zone size, splitting and merging. Also serves the material, data
// channel and model code.
// - A zone is an even 8 to 254 bytes: its first byte holds the size (bit 0 set while in use), its last
//   byte the size again. The caller gets the bytes between, so Alloc's pointer is odd: records that need
//   alignment come from AlignedAlloc.
// - The first page is the main page and stays; later (growth) pages go back as soon as they are empty.
// - A damaged or foreign pointer given to DeAlloc stops the program.
// Main thread only; no locks.
#include "platform/types.h"

namespace Zeph::Allocator {
class ITaggedAllocator;
}

// A free zone's head. Offsets count from the page's data; 0 means none (offset 0 is the start sentinel).
struct sBSABinItem {
    u8 mSize;
    u8 mPad;
    u16 mPrevOff;
    u16 mNextOff;

    // Writes size into the zone's first byte (in-use bit clear) and its last byte; an odd size stops.
    void MarkZone(u32 size);
};
static_assert(sizeof(sBSABinItem) == 6);

// A page header; the page's data follows it in the same allocation.
struct sBSAPage {
    static constexpr u32 kBinCount = 255;
    static constexpr u32 kMaxDataSize = 0x10000;  // zone offsets are 16 bits

    // size: the whole page, header included. The data (size - header, even, at most kMaxDataSize)
    // gets an 8-byte sentinel zone at each end and free zones between. False when no zone fits.
    bool Init(u32 size);
    bool Contains(const void* address) const { return address >= mpData && address < mpData + mPageSize; }
    u32 OffsetOf(const void* zone) const { return static_cast<u32>(static_cast<const u8*>(zone) - mpData); }
    sBSABinItem* ZoneAt(u32 offset) const { return reinterpret_cast<sBSABinItem*>(mpData + offset); }
    void BinPush(sBSABinItem* zone);
    void BinTake(sBSABinItem* zone);

    sBSABinItem* mpFreeBins[kBinCount];  // entry s: the free zones of exactly s bytes
    s32 mFreeBinCount;                   // non-empty entries of mpFreeBins
    s32 mAllocCount;                     // zones in use
    s32 mAllocBytes;                     // their total size
    s32 mPageSize;                       // bytes of data
    u32 mMainFlag;                       // 1 for the main page, never given back
    u8* mpData;
    sBSAPage* mpNext;
};

// A free region being cut into zones.
struct sBSAMerge {
    void Init(sBSABinItem* zone, sBSAPage* page);
    // Cuts the region into zones of at most 254 bytes and pushes them on their free lists.
    void BinsBuild();

    sBSABinItem* mpBin;
    u32 mSize;
    sBSAPage* mpPage;
};

class BrisaSmallAlloc {
public:
    static constexpr u32 kLargestRequest = 252;

    // Takes the main page of mainSize bytes (header included); growth pages are growthSize bytes. The
    // effects runtime uses 0x10000 and 0x1000. False when the main page cannot be had.
    static bool Init(Zeph::Allocator::ITaggedAllocator* allocator, u32 aMainSize, u32 growthSize);
    // Gives every page back.
    static void DeInit();

    // size bytes at an odd address, or null (above 252 bytes, or no memory left).
    static void* Alloc(u32 aSize);
    // The first page holding a free zone of exactly the size, or null.
    static void* BinBestAlloc(u32 size);
    // The smallest larger free zone of the first page having one, its rest kept free, or null.
    static void* BinSplitAlloc(u32 size);
    // Null is ignored.
    static void DeAlloc(void* pointer);
    // size bytes at a multiple of aAlignment (a power of two), or null when size + alignment is 255 or more.
    static void* AlignedAlloc(u32 size, u32 aAlignment);
    // Null is ignored.
    static void AlignedDeAlloc(void* pointer);
    // True when the pointer lies in one of the pages: text inside a loaded file block never does.
    static bool Owns(const void* pointer);

    // The zone size serving a request: (n + 3) rounded down to even, at least 8; 256 for any request
    // too large for a zone.
    static constexpr u32 ZoneSize(u32 n) { return n > kLargestRequest ? 256 : ((n + 3) & ~1u) < 8 ? 8 : (n + 3) & ~1u; }

    static Zeph::Allocator::ITaggedAllocator* mpAllocator;
    static sBSAPage* mpPages;  // creation order; the first is the main page
    static u32 mMainSize;
    static u32 mGrowthSize;

private:
    static sBSAPage* PageCreate(u32 size);
    static void PageDestroy(sBSAPage* page);
    static void* AllocZone(u32 size);
};
