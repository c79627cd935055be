// The sound heap: one caller-supplied block. A logical 24-byte header at its start (six words: the
// allocatable base and the record array as offsets from the block, the size, the limit, the smallest
// headroom seen and the record count as a negative number); the records {offset from the base, size}
// sit at the block's end in ascending offset order, record 0 in the top 8 bytes, growing downward.
// Gaps between records are simply free: nothing is merged or cleared.
#include <cstring>

#include "snd/sndi.h"

namespace {

struct HeapHeader {
    u32 base;      // offset of the allocatable area from the block (block + 24, rounded up to 16)
    u32 records;   // offset of record 0 (the block's last 8 bytes)
    s32 size;
    s32 limit;     // end of the allocatable area, from the base
    s32 headroom;  // the smallest headroom seen
    s32 count;     // 0, -1, -2 ...
};
static_assert(sizeof(HeapHeader) == 24);

struct Record {
    u32 offset;
    u32 size;
};

u8* gBlock = nullptr;

HeapHeader& Header() { return *reinterpret_cast<HeapHeader*>(gBlock); }
u8* Base() { return gBlock + Header().base; }
// Record k lies 8 × k bytes below record 0.
Record* RecordAt(s32 k) { return reinterpret_cast<Record*>(gBlock + Header().records) - k; }
s32 Count() { return -Header().count; }

}  // namespace

void SNDMEMI_init(void* block, s32 size) {
    gBlock = static_cast<u8*>(block);
    HeapHeader& h = Header();
    const uintptr_t start = reinterpret_cast<uintptr_t>(gBlock) + 24;
    h.base = static_cast<u32>(((start + 15) & ~uintptr_t{15}) - reinterpret_cast<uintptr_t>(gBlock));
    h.records = static_cast<u32>(size - 8);
    h.size = size;
    h.limit = size - 47;
    h.headroom = size - 15;
    h.count = 0;
}

void* SNDMEMI_allocz(s32 size) {
    if (gBlock == nullptr || size < 0) return nullptr;
    HeapHeader& h = Header();
    const s32 n = (size + 15) & ~15;
    const s32 count = Count();
    for (s32 k = 0; k <= count; ++k) {
        const s32 start = k == 0 ? 0 : static_cast<s32>(RecordAt(k - 1)->offset + RecordAt(k - 1)->size);
        s32 end = k < count ? static_cast<s32>(RecordAt(k)->offset) : h.limit;
        if (end > h.limit) end = h.limit;
        if (end - start < n) continue;
        for (s32 j = count; j > k; --j) *RecordAt(j) = *RecordAt(j - 1);
        *RecordAt(k) = Record{static_cast<u32>(start), static_cast<u32>(n)};
        --h.count;
        h.limit -= 8;
        const s32 headroom = h.limit - (start + n);
        if (headroom < h.headroom) h.headroom = headroom;
        return Base() + start;
    }
    return nullptr;
}

void SNDMEMI_free(void* p) {
    if (gBlock == nullptr || p == nullptr) return;
    HeapHeader& h = Header();
    const std::ptrdiff_t offset = static_cast<u8*>(p) - Base();
    const s32 count = Count();
    for (s32 k = 0; k < count; ++k) {
        if (static_cast<std::ptrdiff_t>(RecordAt(k)->offset) != offset) continue;
        for (s32 j = k; j + 1 < count; ++j) *RecordAt(j) = *RecordAt(j + 1);
        ++h.count;
        h.limit += 8;
        return;
    }
}

s32 SNDMEM_gethighwater(void) {
    if (gBlock == nullptr) return 0;
    const HeapHeader& h = Header();
    return static_cast<s32>((static_cast<s64>(h.size) - h.headroom) * 100 / h.size);
}

// The block goes back to its owner: nothing more may come from it, or a late allocation (an effect turned
// on after the library stopped) would write into memory that is no longer the library's.
s32 SNDMEMI_restore(void) {
    const s32 highwater = SNDMEM_gethighwater();
    gBlock = nullptr;
    return highwater;
}
