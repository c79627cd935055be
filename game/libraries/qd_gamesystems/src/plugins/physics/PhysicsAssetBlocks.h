#pragma once
// What the physics asset clients made of a physics asset block, kept beside the block rather than in it:
// - A block is never written. The set-up mark, the object built from the payload and its kind live in
//   this table, keyed by the block's address, so file bytes never stand for memory.
// - The payload is parsed once per block, at its first client, into memory of its own (the block's
//   build-area size is only checked); later clients share that object. The object goes when the last
//   client lets go of the block.
// - A block whose bytes 0 to 3 read "KVC" and a zero byte carries that mark from the file; the physics
//   client's unload looks at it.
// - A block that gives no object (bad head, unknown version or kind, a payload refused by its reader) is
//   not entered: one diagnostic line, and the next client tries again.
// Main thread only (the asset system's load and unload calls).
#include <vector>

#include "kv/serialization/CollisionSerialize.h"
#include "platform/types.h"

class cPhysicsAssetBlocks {
public:
    // Object kinds of a block.
    static constexpr u32 kKindSimpleMappedArray = 0;
    static constexpr u32 kKindClusteredMesh = 1;

    struct Entry {
        const void* mpBlock = nullptr;
        u32 mKind = kKindClusteredMesh;
        kv::serialization::CollisionPayload mPayload;
        u32 mClients = 0;
        bool mForeignMark = false;  // the file's own "KVC" mark

        kv::collision::ClusteredMesh* Mesh() const { return mPayload.mesh.Get(); }
        kv::collision::SimpleMappedArray* Props() const { return mPayload.prop.Get(); }
    };

    // The block's entry with one more client: the one made by an earlier client, else a fresh parse.
    // Null, after one diagnostic line, when the block gives no object.
    static const Entry* Acquire(const void* block, u32 size);
    // One client fewer; the last frees the object. Nothing for a block without an entry.
    static void Release(const void* block);
    // The entry, or null: the block is set up ("KV+" in the block's own terms).
    static const Entry* Find(const void* block);
    static bool HasForeignMark(const void* block, u32 size);
    static u32 Count();

    // Tests only: every entry freed.
    static void ResetForTests();

private:
    static std::vector<Entry*>& Entries();
};
