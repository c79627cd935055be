#pragma once
// What the render pass keeps while it draws: the depth-sorted objects of the package being drawn and the
// sorted lists of the packages whose drawing is still open (an instance draws its package from inside
// its parent's list). Fixed sizes, no allocation while drawing.
#include "FEngModule/FEng/FEGameInterface.h"

struct SFERadixKey {
    FEObject* pobObject;
    u32 ulKey;
};

// Up to N objects with their keys, sorted ascending and stably (equal keys keep the order they were
// added in) by a least-significant-byte radix sort.
template <u32 N>
class FEObjectSorter {
public:
    // False (nothing added) when all N are taken.
    bool Add(FEObject* object, u32 key) {
        if (mulNumObjects == N) {
            return false;
        }
        mastFinalList[mulNumObjects++] = SFERadixKey{object, key};
        return true;
    }

    void SortObjects() {
        const u32 n = mulNumObjects;
        // The four byte histograms in one read of the keys.
        u32 counts[4][256] = {};
        for (u32 i = 0; i < n; ++i) {
            const u32 key = mastFinalList[i].ulKey;
            ++counts[0][key & 0xFF];
            ++counts[1][(key >> 8) & 0xFF];
            ++counts[2][(key >> 16) & 0xFF];
            ++counts[3][key >> 24];
        }
        SFERadixKey* from = mastFinalList;
        SFERadixKey* to = mastScratchList;
        for (u32 pass = 0; pass < 4; ++pass) {
            const u32 shift = pass * 8;
            u32* start = counts[pass];
            // A byte that every key shares leaves the order as it is.
            if (n == 0 || start[(from[0].ulKey >> shift) & 0xFF] == n) {
                continue;
            }
            u32 sum = 0;
            for (u32 b = 0; b < 256; ++b) {
                const u32 count = start[b];
                start[b] = sum;
                sum += count;
            }
            for (u32 i = 0; i < n; ++i) {
                to[start[(from[i].ulKey >> shift) & 0xFF]++] = from[i];
            }
            SFERadixKey* swap = from;
            from = to;
            to = swap;
        }
        if (from != mastFinalList) {
            for (u32 i = 0; i < n; ++i) {
                mastFinalList[i] = from[i];
            }
        }
    }

    u32 mulNumObjects = 0;
    SFERadixKey mastFinalList[N];
    SFERadixKey mastScratchList[N];
};

// A stack of blocks over Entries entries: a block is taken at the current mark and given back by
// dropping to the mark before it. Marks - 1 blocks at most are open at a time.
template <typename T, u32 Entries, u32 Marks>
class FEStackAllocator {
public:
    FEStackAllocator() {
        allocations[0] = entries;
        top = &allocations[0];
    }
    FEStackAllocator(const FEStackAllocator&) = delete;
    FEStackAllocator& operator=(const FEStackAllocator&) = delete;

    // A block of count entries, or null when the entries or the marks are used up.
    T* Take(u32 count) {
        T* start = *top;
        if (top == &allocations[Marks - 1] || count > static_cast<u32>(entries + Entries - start)) {
            return nullptr;
        }
        *++top = start + count;
        return start;
    }
    void Give() {
        if (top != &allocations[0]) {
            --top;
        }
    }
    u32 OpenBlocks() const { return static_cast<u32>(top - allocations); }

    T entries[Entries];
    T* allocations[Marks];
    T** top;
};
