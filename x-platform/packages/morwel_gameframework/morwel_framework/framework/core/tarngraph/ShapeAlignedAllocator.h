#pragma once
// The texture-shape library's allocator: aligned blocks taken through the movie library's allocation
// hook, so shape memory (video frames included) comes from the same zone heaps as the movie's.
//
// Layout: a raw block of size + alignment + offset + 4 bytes; the answer A has A + offset on a
// multiple of the alignment (tag 2, default 128; offset tag 3, default 0), and the 4 bytes just below
// A hold the raw block's console address. Null when the hook has no memory.
#include "Allocator/IAllocator.h"
#include "platform/types.h"

namespace Morwel::Framework {

class ShapeAlignedAllocator : public Zeph::Allocator::IAllocator {
public:
    static constexpr u32 kDefaultAlignment = 128;

    constexpr ShapeAlignedAllocator() = default;

    void* Alloc(u32 size, const Zeph::TagValuePair& tags) override;
    // Hands the raw block back to the movie library's free hook; the size is not used.
    void Free(void* block, u32 size) override;
    // The one instance is static: nothing is counted.
    s32 AddRef() override { return 1; }
    s32 Release() override { return 1; }

    static ShapeAlignedAllocator* s_pInstance;  // &SAA
};

extern ShapeAlignedAllocator SAA;

}  // namespace Morwel::Framework
