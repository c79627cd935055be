#pragma once
// Host memory behind the allocator interface the runtime's services take, for benchmarks that drive
// those services outside the program's heaps.
#include <algorithm>
#include <cstdlib>

#include "Allocator/IAllocator.h"
#include "Allocator/TagValuePair.h"

namespace Bench {

class HostHeap final : public Zeph::Allocator::IAllocator {
public:
    void* Alloc(u32 size, const Zeph::TagValuePair& options) override {
        u32 alignment = 16;
        if (const Zeph::TagValuePair* tag = Zeph::FindTag(options, Zeph::kTagAlignment)) {
            alignment = std::max<u32>(tag->GetUInt(), 16);
        }
        return std::aligned_alloc(alignment, (std::max<u32>(size, 1) + alignment - 1) / alignment * alignment);
    }
    void Free(void* block, u32) override { std::free(block); }
    s32 AddRef() override { return 1; }
    s32 Release() override { return 1; }
};

}  // namespace Bench
