/*
 * Serves small blocks from a chain of pages cut into zones of even sizes from 8 to 254 bytes. A
 * zone keeps its size in its first and last byte, so freeing can reach both neighbours, and the
 * low bit of the first byte marks it in use. Alloc tries an exact fit, then splits a larger zone,
 * then adds a page and splits again. DeAlloc merges free neighbours and relists the span through
 * sBSAMerge. Init must run first, because the chain, growth size and source allocator are static
 * state shared by all calls.
 */
#include "BrisaSmallAlloc.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "Allocator/ITaggedAllocator.h"
#include "BrisaTaggedAlloc.h"
#include "platform/os_report.h"
#include "platform/sanitizer.h"

Zeph::Allocator::ITaggedAllocator* BrisaSmallAlloc::mpAllocator = nullptr;
sBSAPage* BrisaSmallAlloc::mpPages = nullptr;
u32 BrisaSmallAlloc::mMainSize = 0;
u32 BrisaSmallAlloc::mGrowthSize = 0;

namespace {

// Also the least size of a zone. A used zone of this size at each end of a page stops merges
// there.
constexpr u32 kSentinelSize = 8;
// The largest even number that fits the size byte.
constexpr u32 kLargestZone = 254;
constexpr u8 kInUse = 1;

u8* Bytes(void* zone) { return static_cast<u8*>(zone); }

// A free zone keeps its head (size and list links) and its last size byte readable: the merges read them.
void PoisonFreeZone(sBSABinItem* zone) {
    // The count is unsigned, so with zones as small as 8 the head struct must not exceed 7 bytes.
    Platform::PoisonMemory(Bytes(zone) + sizeof(sBSABinItem), zone->mSize - sizeof(sBSABinItem) - 1);
}

// Pushes a zone of size bytes on its free list.
void FreeZone(sBSAPage* page, u8* at, u32 size) {
    auto* zone = reinterpret_cast<sBSABinItem*>(at);
    zone->MarkZone(size);
    zone->mPad = 0;
    // BinPush picks the list from mSize, so the zone has to be marked before this.
    page->BinPush(zone);
    PoisonFreeZone(zone);
}

// Marks a zone taken off its list as in use and counts it; the caller's bytes start after its size byte.
void* UseZone(sBSAPage* page, sBSABinItem* zone, u32 size) {
    Platform::UnpoisonMemory(zone, size);
    zone->MarkZone(size);
    Bytes(zone)[0] |= kInUse;
    ++page->mAllocCount;
    page->mAllocBytes += static_cast<s32>(size);
    return Bytes(zone) + 1;
}

}  // namespace

// [SECTION] Zones and pages

void sBSABinItem::MarkZone(u32 size) {
    // An odd size would set the in-use bit.
    if ((size & 1) != 0 || size < kSentinelSize || size > kLargestZone) {
        OSPanic(__FILE__, __LINE__, "sBSABinItem::MarkZone - zone size %u is not an even 8 to 254\n", size);
    }
    Bytes(this)[0] = static_cast<u8>(size);
    Bytes(this)[size - 1] = static_cast<u8>(size);
}

bool sBSAPage::Init(u32 size) {
    for (sBSABinItem*& bin : mpFreeBins) {
        bin = nullptr;
    }
    mFreeBinCount = mAllocCount = mAllocBytes = 0;
    mMainFlag = 0;
    mpNext = nullptr;
    mpData = reinterpret_cast<u8*>(this + 1);
    u32 data = size > sizeof(sBSAPage) ? static_cast<u32>(size - sizeof(sBSAPage)) & ~1u : 0;
    if (data > kMaxDataSize) {
        data = kMaxDataSize;
    }
    mPageSize = static_cast<s32>(data);
    if (data < 3 * kSentinelSize) {
        return false;
    }
    // The used zone at offset 0 also means that no free zone starts there, which lets a link of 0
    // stand for none.
    for (u32 offset : {0u, data - kSentinelSize}) {
        sBSABinItem* sentinel = ZoneAt(offset);
        sentinel->MarkZone(kSentinelSize);
        sentinel->mPad = 0;
        sentinel->mPrevOff = sentinel->mNextOff = 0;
        mpData[offset] |= kInUse;
    }
    sBSAMerge merge;
    merge.Init(ZoneAt(kSentinelSize), this);
    // The span can exceed what a size byte holds, so it is set here: 1024 data bytes leave 1008,
    // cut into three zones of 254 and one of 246.
    merge.mSize = data - 2 * kSentinelSize;
    merge.BinsBuild();
    return true;
}

// New zones go to the head of their list. mFreeBinCount counts the lists that are not empty, not
// the zones.
void sBSAPage::BinPush(sBSABinItem* zone) {
    sBSABinItem*& head = mpFreeBins[zone->mSize];
    zone->mPrevOff = 0;
    if (head != nullptr) {
        head->mPrevOff = static_cast<u16>(OffsetOf(zone));
        zone->mNextOff = static_cast<u16>(OffsetOf(head));
    } else {
        zone->mNextOff = 0;
        ++mFreeBinCount;
    }
    head = zone;
}

// The size byte must still be the one the zone was listed under, as it selects the list head to
// update.
void sBSAPage::BinTake(sBSABinItem* zone) {
    sBSABinItem* prev = zone->mPrevOff != 0 ? ZoneAt(zone->mPrevOff) : nullptr;
    sBSABinItem* next = zone->mNextOff != 0 ? ZoneAt(zone->mNextOff) : nullptr;
    if (prev != nullptr) {
        prev->mNextOff = zone->mNextOff;
    }
    if (next != nullptr) {
        next->mPrevOff = zone->mPrevOff;
    }
    sBSABinItem*& head = mpFreeBins[zone->mSize];
    if (head == zone) {
        head = next;
        if (next == nullptr) {
            --mFreeBinCount;
        }
    }
    zone->mPrevOff = zone->mNextOff = 0;
}

void sBSAMerge::Init(sBSABinItem* zone, sBSAPage* page) {
    mpBin = zone;
    mSize = zone->mSize & ~1u;
    mpPage = page;
}

// The span's old zones must already be off their lists.
void sBSAMerge::BinsBuild() {
    u8* at = Bytes(mpBin);
    u32 rest = mSize;
    Platform::UnpoisonMemory(at, rest);
    // Zones of 254 while more than a largest zone and a least one remain; the rest in one or two.
    while (rest > kLargestZone + kSentinelSize) {
        FreeZone(mpPage, at, kLargestZone);
        at += kLargestZone;
        rest -= kLargestZone;
    }
    // Taking 254 from 256, 258 or 260 would leave a rest below 8, so the span is halved into even
    // parts: 258 gives 130 and 128.
    if (rest > kLargestZone) {
        u32 first = rest / 2;
        u32 second = rest / 2;
        if ((first & 1) != 0) {
            ++first;
            --second;
        }
        FreeZone(mpPage, at, first);
        FreeZone(mpPage, at + first, second);
    } else if (rest != 0) {
        FreeZone(mpPage, at, rest);
    }
}

// [SECTION] The allocator

sBSAPage* BrisaSmallAlloc::PageCreate(u32 size) {
    if (mpAllocator == nullptr || size <= sizeof(sBSAPage)) {
        return nullptr;
    }
    auto* page = static_cast<sBSAPage*>(
        BrisaTaggedAlloc(mpAllocator, size, "BrisaSmallAlloc", 148, "BrisaSmallAlloc::PageCreate::"));
    if (page == nullptr) {
        return nullptr;
    }
    if (!page->Init(size)) {
        mpAllocator->Free(page, 0);
        return nullptr;
    }
    return page;
}

void BrisaSmallAlloc::PageDestroy(sBSAPage* page) {
    // Free zones still have poisoned bytes, which the source allocator may touch once it owns the
    // block again.
    Platform::UnpoisonMemory(page, sizeof(sBSAPage) + static_cast<u32>(page->mPageSize));
    mpAllocator->Free(page, 0);
}

bool BrisaSmallAlloc::Init(Zeph::Allocator::ITaggedAllocator* allocator, u32 aMainSize, u32 growthSize) {
    // Old pages go back to the allocator they came from before it is replaced.
    DeInit();
    mpAllocator = allocator;
    mMainSize = aMainSize;
    mGrowthSize = growthSize;
    mpPages = PageCreate(aMainSize);
    if (mpPages == nullptr) {
        return false;
    }
    // DeAlloc keeps this page even when it is empty; growth pages are freed then.
    mpPages->mMainFlag = 1;
    return true;
}

void BrisaSmallAlloc::DeInit() {
    while (mpPages != nullptr) {
        sBSAPage* next = mpPages->mpNext;
        PageDestroy(mpPages);
        mpPages = next;
    }
    // Nothing is served until the next Init, whose allocator may be another.
    mpAllocator = nullptr;
}

void* BrisaSmallAlloc::BinBestAlloc(u32 size) {
    const u32 zone = ZoneSize(size);
    if (zone > kLargestZone) {
        return nullptr;
    }
    for (sBSAPage* page = mpPages; page != nullptr; page = page->mpNext) {
        if (sBSABinItem* found = page->mpFreeBins[zone]) {
            page->BinTake(found);
            return UseZone(page, found, zone);
        }
    }
    return nullptr;
}

void* BrisaSmallAlloc::BinSplitAlloc(u32 size) {
    const u32 zone = ZoneSize(size);
    if (zone > kLargestZone) {
        return nullptr;
    }
    for (sBSAPage* page = mpPages; page != nullptr; page = page->mpNext) {
        if (page->mFreeBinCount == 0) {
            continue;
        }
        for (u32 bin = zone; bin <= kLargestZone; bin += 2) {
            sBSABinItem* found = page->mpFreeBins[bin];
            if (found == nullptr) {
                continue;
            }
            page->BinTake(found);
            Platform::UnpoisonMemory(found, bin);  // its rest gets a new last byte inside
            const u32 rest = bin - zone;
            // A rest below 8 cannot be a zone, so the caller gets it too: 20 wanted from 26 uses
            // all 26, while 20 from 40 lists the other 20.
            if (rest < kSentinelSize) {
                return UseZone(page, found, bin);
            }
            // The lower part stays free, the upper part is used.
            FreeZone(page, Bytes(found), rest);
            return UseZone(page, reinterpret_cast<sBSABinItem*>(Bytes(found) + rest), zone);
        }
    }
    return nullptr;
}

void* BrisaSmallAlloc::AllocZone(u32 size) {
    if (void* found = BinBestAlloc(size)) {
        return found;
    }
    if (void* found = BinSplitAlloc(size)) {
        return found;
    }
    // No page would serve a request too large for a zone: taking one would only hold an empty page.
    if (ZoneSize(size) > kLargestZone) {
        return nullptr;
    }
    if (sBSAPage* page = PageCreate(mGrowthSize)) {
        sBSAPage** last = &mpPages;
        while (*last != nullptr) {
            last = &(*last)->mpNext;
        }
        *last = page;
    }
    // If no page could be made, this search fails again and gives null.
    return BinSplitAlloc(size);
}

void* BrisaSmallAlloc::Alloc(u32 aSize) { return AllocZone(aSize); }

void BrisaSmallAlloc::DeAlloc(void* pointer) {
    if (pointer == nullptr) {
        return;
    }
    sBSAPage** link = &mpPages;
    while (*link != nullptr && !(*link)->Contains(pointer)) {
        link = &(*link)->mpNext;
    }
    sBSAPage* page = *link;
    if (page == nullptr) {
        OSPanic(__FILE__, __LINE__, "BrisaSmallAlloc::DeAlloc - %p is in no page\n", pointer);
    }
    u8* zone = Bytes(pointer) - 1;
    const u32 offset = page->OffsetOf(zone);
    const u32 size = zone[0] & ~1u;
    // The range tests run before zone[size - 1] is read, so a bad size does not lead outside the
    // page.
    if (Platform::IsMemoryPoisoned(zone) || (zone[0] & kInUse) == 0 || size < kSentinelSize ||
        offset + size > static_cast<u32>(page->mPageSize) || zone[size - 1] != size) {
        OSPanic(__FILE__, __LINE__, "BrisaSmallAlloc::DeAlloc - %p has a damaged zone header\n", pointer);
    }
    zone[0] = static_cast<u8>(size);
    --page->mAllocCount;
    page->mAllocBytes -= static_cast<s32>(size);

    // Two zones of 254 stay apart: a merged region grows while it or its neighbour is smaller.
    u8* start = zone;
    u32 length = size;
    for (;;) {
        // The closing sentinel is in use, so the walk ends inside the page.
        u8* next = start + length;
        const u32 nextSize = next[0];
        if ((nextSize & kInUse) != 0 || (nextSize >= kLargestZone && length >= kLargestZone)) {
            break;
        }
        page->BinTake(reinterpret_cast<sBSABinItem*>(next));
        length += nextSize;
    }
    for (;;) {
        // The byte before a zone is the previous zone's last size byte.
        const u32 prevSize = start[-1];
        u8* prev = start - prevSize;
        if ((prev[0] & kInUse) != 0 || (prevSize >= kLargestZone && length >= kLargestZone)) {
            break;
        }
        page->BinTake(reinterpret_cast<sBSABinItem*>(prev));
        start = prev;
        length += prevSize;
    }
    sBSAMerge merge;
    merge.mpBin = reinterpret_cast<sBSABinItem*>(start);
    merge.mSize = length;
    merge.mpPage = page;
    merge.BinsBuild();

    if (page->mMainFlag == 0 && page->mAllocCount == 0) {
        *link = page->mpNext;
        PageDestroy(page);
    }
}

void* BrisaSmallAlloc::AlignedAlloc(u32 size, u32 aAlignment) {
    // The sum is taken in 64 bits so that a huge size cannot wrap round to a small one.
    if (aAlignment == 0 || (aAlignment & (aAlignment - 1)) != 0 || size + u64{aAlignment} >= 255) {
        return nullptr;
    }
    u8* block = static_cast<u8*>(AllocZone(size + aAlignment));
    if (block == nullptr) {
        return nullptr;
    }
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    // The shift is 1 to aAlignment, never 0, so there is a byte before the result to hold it. At
    // address 19 with alignment 16 the result is 32, and aligned[-1] gets 13.
    u8* aligned = block + (((address + aAlignment) & ~std::uintptr_t{aAlignment - 1}) - address);
    aligned[-1] = static_cast<u8>(aligned - block);
    return aligned;
}

bool BrisaSmallAlloc::Owns(const void* pointer) {
    for (const sBSAPage* page = mpPages; page != nullptr; page = page->mpNext) {
        if (page->Contains(pointer)) {
            return true;
        }
    }
    return false;
}

void BrisaSmallAlloc::AlignedDeAlloc(void* pointer) {
    if (pointer == nullptr) {
        return;
    }
    u8* aligned = Bytes(pointer);
    // The shift byte read here is written by AlignedAlloc, so a pointer from Alloc must not come
    // this way.
    DeAlloc(aligned - aligned[-1]);
}
