/*
 * Keeps one shared collision object for each block address in a small table searched from front to
 * back. Acquire finds the block's entry and adds a client, or parses the block and enters it with
 * a count of one, and Release counts down to the freeing of payload and entry. Each Acquire that
 * gave an entry must therefore be matched by one Release with the same address.
 */
#include "plugins/physics/PhysicsAssetBlocks.h"

#include <algorithm>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "kv/core/resource/ResourceAllocatorRegistry.h"

std::vector<cPhysicsAssetBlocks::Entry*>& cPhysicsAssetBlocks::Entries() {
    static std::vector<Entry*> entries;
    return entries;
}

const cPhysicsAssetBlocks::Entry* cPhysicsAssetBlocks::Find(const void* block) {
    for (Entry* entry : Entries()) {
        if (entry->mpBlock == block) {
            return entry;
        }
    }
    return nullptr;
}

// The size test comes before the compare, so a block of 3 bytes or fewer is answered false without
// being read.
bool cPhysicsAssetBlocks::HasForeignMark(const void* block, u32 size) {
    return block != nullptr && size >= 4 && std::memcmp(block, "KVC\0", 4) == 0;
}

const cPhysicsAssetBlocks::Entry* cPhysicsAssetBlocks::Acquire(const void* block, u32 size) {
    if (block == nullptr) {
        return nullptr;
    }
    // On this path the size is not looked at again, as the object comes from the first client's
    // parse.
    if (const Entry* found = Find(block)) {
        ++const_cast<Entry*>(found)->mClients;
        return found;
    }
    kv::serialization::CollisionPayload payload;
    kv::IResourceAllocator* allocator = kv::ResourceAllocatorRegistry::GetDefaultAllocator();
    // A refused block has had its one line from the reader.
    if (!kv::serialization::LoadCollisionAsset(static_cast<const u8*>(block), size, *allocator, true, payload)) {
        return nullptr;
    }
    if (payload.Object() == nullptr) {
        PlatformTrace("cPhysicsAssetBlocks::Acquire - WARNING a physics asset of kind %d holds no collision object\n",
                      payload.type);
        kv::serialization::FreeCollisionPayload(payload);
        return nullptr;
    }
    auto* entry = new Entry;
    entry->mpBlock = block;
    // The kind follows from which object the reader made, not from the payload's own type number.
    entry->mKind = payload.mesh.Get() != nullptr ? kKindClusteredMesh : kKindSimpleMappedArray;
    entry->mPayload = payload;
    entry->mClients = 1;
    entry->mForeignMark = HasForeignMark(block, size);
    Entries().push_back(entry);
    return entry;
}

void cPhysicsAssetBlocks::Release(const void* block) {
    std::vector<Entry*>& entries = Entries();
    const auto it = std::find_if(entries.begin(), entries.end(), [block](const Entry* e) { return e->mpBlock == block; });
    if (it == entries.end()) {
        return;
    }
    Entry* entry = *it;
    // With two clients the first Release leaves 1 and stops here; the second reaches 0 and frees
    // the object.
    if (--entry->mClients > 0) {
        return;
    }
    kv::serialization::FreeCollisionPayload(entry->mPayload);
    entries.erase(it);
    delete entry;
}

u32 cPhysicsAssetBlocks::Count() { return static_cast<u32>(Entries().size()); }

void cPhysicsAssetBlocks::ResetForTests() {
    for (Entry* entry : Entries()) {
        kv::serialization::FreeCollisionPayload(entry->mPayload);
        delete entry;
    }
    Entries().clear();
}
