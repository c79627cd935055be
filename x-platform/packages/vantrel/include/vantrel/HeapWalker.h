#pragma once
// Walks a general allocator's cores and lists and checks every invariant of the heap: chunk sizes and
// flags, the boundary tags between neighbours, the core fences, list links, bin membership and order,
// the bin bitmap, the fast lists and the top chunk. For tests and debugging; it takes the heap's lock.
#include <string>

#include "platform/types.h"

namespace Zeph::Allocator {

class GeneralAllocator;

struct HeapReport {
    bool ok = true;
    std::string error;  // the first broken invariant, with the console address where it was found
    u32 cores = 0;
    u32 coreBytes = 0;  // sizes of the cores after their rounding
    u32 usedChunks = 0;
    u32 usedBytes = 0;  // chunk bytes of blocks in use (fast-list chunks count as free)
    u32 freeChunks = 0;
    u32 freeBytes = 0;  // chunk bytes of free chunks, the top and the fast lists included
    u32 fastChunks = 0;
    u32 topSize = 0;
    const void* top = nullptr;  // the top chunk, null while there is none
    u32 staleBinBits = 0;       // bitmap bits of empty bins, waiting for a search to clear them
};

class HeapWalker {
public:
    static HeapReport Check(GeneralAllocator& heap);
};

}  // namespace Zeph::Allocator
