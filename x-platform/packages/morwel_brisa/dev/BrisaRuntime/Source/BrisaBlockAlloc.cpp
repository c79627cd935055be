#include "BrisaBlockAlloc.h"

#include <cstdint>

#include "Allocator/ITaggedAllocator.h"
#include "Common/PlatformTrace.h"

bool cBrisaBlockAlloc::Init(Zeph::Allocator::ITaggedAllocator* allocator, u32 blockSize, u32 blocksPerChunk,
                            u32 maxChunks, const char* name) {
    DeInit();
    if (allocator == nullptr || blocksPerChunk == 0 || blockSize > 0x10000000u) {
        return false;
    }
    mpAllocator = allocator;
    mpName = name;
    mBlockSize = (blockSize == 0 ? 1 : blockSize + 15u) & ~15u;
    mBlocksPerChunk = blocksPerChunk;
    mMaxChunks = maxChunks;
    return true;
}

bool cBrisaBlockAlloc::AddChunk() {
    if (mpAllocator == nullptr || (mMaxChunks != 0 && mChunkCount >= mMaxChunks)) {
        return false;
    }
    const u64 bytes = kChunkHeader + u64{mBlockSize} * mBlocksPerChunk;
    if (bytes > 0xFFFFFFFFu) {
        return false;
    }
    auto* memory = static_cast<unsigned char*>(
        static_cast<Zeph::Allocator::ICoreAllocator*>(mpAllocator)->Alloc(static_cast<u32>(bytes), mpName, 0, 16, 0));
    if (memory == nullptr) {
        return false;
    }
    auto* chunk = reinterpret_cast<Chunk*>(memory);
    chunk->mpNext = mpChunks;
    mpChunks = chunk;
    ++mChunkCount;
    // Threaded from the last block to the first, so blocks are handed out in address order.
    for (u32 i = mBlocksPerChunk; i-- > 0;) {
        auto* block = reinterpret_cast<FreeBlock*>(memory + kChunkHeader + u64{i} * mBlockSize);
        block->mpNext = mpFree;
        mpFree = block;
    }
    return true;
}

void* cBrisaBlockAlloc::Alloc() {
    if (mpFree == nullptr && !AddChunk()) {
        return nullptr;
    }
    FreeBlock* block = mpFree;
    mpFree = block->mpNext;
    ++mInUse;
    return block;
}

bool cBrisaBlockAlloc::Owns(const void* block) const {
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    for (const Chunk* chunk = mpChunks; chunk != nullptr; chunk = chunk->mpNext) {
        const auto first = reinterpret_cast<std::uintptr_t>(chunk) + kChunkHeader;
        const u64 span = u64{mBlockSize} * mBlocksPerChunk;
        if (address >= first && address - first < span && (address - first) % mBlockSize == 0) {
            return true;
        }
    }
    return false;
}

void cBrisaBlockAlloc::DeAlloc(void* block) {
    if (block == nullptr || !Owns(block)) {
        PlatformTrace("cBrisaBlockAlloc::DeAlloc - %p is not a block of %s\n", block, mpName != nullptr ? mpName : "?");
        return;
    }
    auto* entry = static_cast<FreeBlock*>(block);
    entry->mpNext = mpFree;
    mpFree = entry;
    --mInUse;
}

void cBrisaBlockAlloc::DeInit() {
    while (mpChunks != nullptr) {
        Chunk* next = mpChunks->mpNext;
        mpAllocator->Free(mpChunks, 0);
        mpChunks = next;
    }
    mpFree = nullptr;
    mChunkCount = 0;
    mInUse = 0;
    mpAllocator = nullptr;
}
