#pragma once
// The collision assets' load step for tests and tools: the payload of an asset (both versions) loaded
// into a bounded arena that each creation sizes from its native descriptor. Built beside the
// serialization package, at the level it stands on.
#include <memory>
#include <vector>

#include "kv/serialization/CollisionSerialize.h"

namespace Testing {

// Host memory handed out while the total stays within the capacity; refused past it.
class ArenaAllocator final : public kv::IResourceAllocator {
public:
    explicit ArenaAllocator(u32 capacity) : mCapacity(capacity) {}
    ~ArenaAllocator() override;
    kv::Resource DoAllocate(const kv::ResourceDescriptor& descriptor, const char* name) override;
    void DoFree(const kv::Resource& resource) override;
    u32 Used() const { return mUsed; }

private:
    u32 mCapacity;
    u32 mUsed = 0;
    std::vector<std::pair<void*, u32>> mBlocks;
};

struct LoadedCollision {
    LoadedCollision() = default;
    LoadedCollision(const LoadedCollision&) = delete;
    LoadedCollision& operator=(const LoadedCollision&) = delete;
    ~LoadedCollision() { kv::serialization::FreeCollisionPayload(payload); }

    std::unique_ptr<ArenaAllocator> arena;
    kv::serialization::CollisionPayload payload;
};

// Loads the whole asset (head and payload); false with one diagnostic line when it is refused.
bool LoadCollisionPayload(const std::vector<std::uint8_t>& asset, LoadedCollision& out, bool acceptProps = true,
                          u32 arenaCapacity = 64u << 20);

}  // namespace Testing
