/*
 * Looks the global allocator's singleton up on each call and dereferences it, so it must already
 * exist.
 */
#include "framework/core/memory/FrameworkHeap.h"

#include "framework/core/MemoryHandler/GlobalAllocator.h"

namespace Morwel::Framework {

Zeph::Allocator::ITaggedAllocator& FrameworkGlobalHeap() { return *GlobalAllocator::GetSingleton(); }

}  // namespace Morwel::Framework
