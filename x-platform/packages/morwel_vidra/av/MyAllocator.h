#pragma once
// The allocator the movie library hands the VP6 kit: every block through the host's AllocMemFunc
// (Vidra::vidra_sys), behind a 16-byte header that keeps the size and the block as allocated, so the
// blocks it returns are 16-byte aligned. Usage counters are kept for diagnostics.
// Vp6::SetAllocator installs it (or none: the C library's heap) as the kit's memory hooks.
#include "Allocator/IAllocator.h"
#include "platform/types.h"

namespace Vidra {

class MyAllocator final : public Zeph::Allocator::IAllocator {
public:
    void* Alloc(u32 size, const Zeph::TagValuePair& options) override;
    void Free(void* block, u32 size) override;
    s32 AddRef() override { return ++mRefcount; }
    // The allocator is a global: reaching 0 only reports it.
    s32 Release() override { return --mRefcount; }

    s32 mRefcount = 1;
    u32 mHighWater = 0;
    u32 mMemUsage = 0;
    u32 mAllocCount = 0;
};

extern MyAllocator myalloc;

}  // namespace Vidra

namespace Vp6 {

// The allocator behind the kit's memory hooks; null: the C library's heap.
void SetAllocator(Zeph::Allocator::IAllocator* allocator);
void* Alloc(u32 size);
void Free(void* block);

}  // namespace Vp6
