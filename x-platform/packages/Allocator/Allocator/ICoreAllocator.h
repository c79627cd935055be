#pragma once
// The basic heap interface. Sizes, alignments and offsets are bytes. A null name makes the heap use
// its default name. Alignment is a power of two, 0 meaning the heap's default; the block is placed so
// that block + alignmentOffset is aligned. Blocks are at least 8-byte aligned; a heap returns null when
// it cannot serve a request. The size given to Free is ignored (callers pass 0); Free(null) does nothing.
#include "platform/types.h"

namespace Zeph::Allocator {

// Bits of the flags argument and of the kTagAllocationFlags option.
constexpr u32 kAllocationFlagHigh = 0x1;           // from high addresses, above the heap's high fence
constexpr u32 kAllocationFlagPlaceSearch = 0x2;    // with PlaceFar: aligned requests search every free list
constexpr u32 kAllocationFlagPlaceFar = 0x4;       //   for a placement far from the top chunk
constexpr u32 kAllocationFlagPreferFar = 0x100;    // with the two above, high requests may take the far low placement
constexpr u32 kAllocationFlagTopFirst = 0x200;     // try the top chunk before the free lists, then retry without
constexpr u32 kAllocationFlagForceAligned = 0x400; // take the aligned path even when it is not needed
constexpr u32 kAllocationFlagMayFail = 0x20000000;       // the caller handles null: no failure hook runs
constexpr u32 kAllocationFlagSecondAttempt = 0x40000000;  // the allocator's own retry; callers never set it

class ICoreAllocator {
public:
    virtual ~ICoreAllocator() = default;
    virtual void* Alloc(u32 size, const char* name, u32 flags) = 0;
    virtual void* Alloc(u32 size, const char* name, u32 flags, u32 alignment, u32 alignmentOffset) = 0;
    virtual void Free(void* block, u32 size) = 0;
};

}  // namespace Zeph::Allocator
