#pragma once
// The heap the framework core carves its fixed storage from: the global allocator.
namespace Zeph::Allocator {
class ITaggedAllocator;
}

namespace Morwel::Framework {

Zeph::Allocator::ITaggedAllocator& FrameworkGlobalHeap();

}  // namespace Morwel::Framework
