/*
 * Loads a collision asset into blocks from a capacity-limited allocator, which records each block
 * with its size so that freeing restores the budget and destruction releases whatever remains.
 */
#include "testing/collision_payload.h"

#include <cstdlib>

namespace Testing {

ArenaAllocator::~ArenaAllocator() {
    for (const auto& block : mBlocks) {
        std::free(block.first);
    }
}

kv::Resource ArenaAllocator::DoAllocate(const kv::ResourceDescriptor& descriptor, const char*) {
    kv::Resource resource;
    for (u32 kind = 0; kind < kv::kNumMemoryKinds; ++kind) {
        const kv::BaseResourceDescriptor& entry = descriptor.m_baseResourceDescriptors[kind];
        // A kind that doesn't fit is skipped while the others still get blocks, so the resource
        // can come back partly filled.
        if (entry.GetSize() == 0 || entry.GetSize() > mCapacity - mUsed) {
            continue;
        }
        const std::size_t alignment = entry.GetAlignment() < 16 ? 16 : entry.GetAlignment();
        // aligned_alloc wants a size that is a multiple of the alignment: 20 bytes at alignment 4
        // become 32 at 16, though mUsed grows by 20.
        void* block = std::aligned_alloc(alignment, (entry.GetSize() + alignment - 1) / alignment * alignment);
        if (block != nullptr) {
            mUsed += entry.GetSize();
            mBlocks.emplace_back(block, entry.GetSize());
            resource.m_baseResources[kind] = block;
        }
    }
    return resource;
}

void ArenaAllocator::DoFree(const kv::Resource& resource) {
    for (void* block : resource.m_baseResources) {
        // Null or unrecorded pointers fall through without being freed.
        for (auto it = mBlocks.begin(); block != nullptr && it != mBlocks.end(); ++it) {
            if (it->first == block) {
                mUsed -= it->second;
                std::free(block);
                mBlocks.erase(it);
                // The erase invalidates the iterator, so the search must end here.
                break;
            }
        }
    }
}

bool LoadCollisionPayload(const std::vector<std::uint8_t>& asset, LoadedCollision& out, bool acceptProps, u32 arenaCapacity) {
    // Must come before the next line, which destroys the old arena and its remaining blocks.
    kv::serialization::FreeCollisionPayload(out.payload);
    out.arena = std::make_unique<ArenaAllocator>(arenaCapacity);
    return kv::serialization::LoadCollisionAsset(asset.data(), static_cast<u32>(asset.size()), *out.arena, acceptProps,
                                                 out.payload);
}

}  // namespace Testing
