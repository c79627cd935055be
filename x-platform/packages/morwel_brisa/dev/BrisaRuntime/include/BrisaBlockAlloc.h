#pragma once
// A pool of equal-sized blocks taken from an allocator in chunks of a fixed number of blocks. A chunk
// is taken when no block is free (up to an optional limit of chunks); Alloc answers null when no chunk
// can be had. Blocks go back to the pool, chunks back to the allocator only at DeInit. Not thread safe.
#include "platform/types.h"

namespace Zeph::Allocator {
class ITaggedAllocator;
}

class cBrisaBlockAlloc {
public:
    cBrisaBlockAlloc() = default;
    ~cBrisaBlockAlloc() { DeInit(); }
    cBrisaBlockAlloc(const cBrisaBlockAlloc&) = delete;
    cBrisaBlockAlloc& operator=(const cBrisaBlockAlloc&) = delete;

    // blockSize is rounded up to 16 bytes; maxChunks 0 means no limit. Takes no memory yet. False for a
    // null allocator or a count of 0.
    bool Init(Zeph::Allocator::ITaggedAllocator* allocator, u32 blockSize, u32 blocksPerChunk, u32 maxChunks = 0,
              const char* name = "cBrisaBlockAlloc");
    // A 16-byte-aligned block of at least blockSize bytes, or null when exhausted.
    void* Alloc();
    // Null and blocks of another pool are not accepted (a diagnostic line, no change).
    void DeAlloc(void* block);
    // Returns every chunk to the allocator; blocks still held become invalid.
    void DeInit();

    u32 BlocksInUse() const { return mInUse; }
    u32 ChunkCount() const { return mChunkCount; }

private:
    struct FreeBlock {
        FreeBlock* mpNext;
    };
    struct Chunk {
        Chunk* mpNext;
    };
    static constexpr u32 kChunkHeader = 16;

    bool AddChunk();
    bool Owns(const void* block) const;

    Zeph::Allocator::ITaggedAllocator* mpAllocator = nullptr;
    const char* mpName = nullptr;
    u32 mBlockSize = 0;
    u32 mBlocksPerChunk = 0;
    u32 mMaxChunks = 0;
    u32 mChunkCount = 0;
    u32 mInUse = 0;
    Chunk* mpChunks = nullptr;
    FreeBlock* mpFree = nullptr;
};
