/*
 * Hands out aligned blocks taken from the host's allocation hook, with a header just below each
 * one that records how to give it back. The VP6 functions route the kit's memory through one
 * chosen allocator. The choice in force at the time of a free decides where the block goes, so it
 * must not change while blocks are out.
 */
#include "av/MyAllocator.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "av/VidraSystem.h"
#include "platform/vp6.h"

namespace Vidra {

MyAllocator myalloc;

namespace {

constexpr u32 kHeader = 16;

struct BlockHeader {
    u32 size;
    u32 unused;
    void* start;  // the block as AllocMemFunc gave it
};
static_assert(sizeof(BlockHeader) <= kHeader);

}  // namespace

void* MyAllocator::Alloc(u32 size, const Zeph::TagValuePair&) {
    // The bound keeps size plus 32 within the signed int that the host's function takes.
    if (vidra_sys.AllocMemFunc == nullptr || size > 0x7FFFFFFFu - 2 * kHeader) return nullptr;
    auto* start = static_cast<u8*>(vidra_sys.AllocMemFunc("Vidra::MyAllocator::Alloc", static_cast<int>(size + 2 * kHeader),
                                                          0, 4, vidra_sys.m_DefaultMemDir));
    if (start == nullptr) return nullptr;
    // Room for the header is added first and the sum is then rounded up to 16. A start ending in
    // hex 4 gives a block 28 bytes further on; the shift is 16 to 31 bytes, within the 32 added.
    const auto at = reinterpret_cast<std::uintptr_t>(start) + kHeader;
    u8* block = start + ((at + kHeader - 1) / kHeader * kHeader - reinterpret_cast<std::uintptr_t>(start));
    const BlockHeader header{size, 0, start};
    std::memcpy(block - kHeader, &header, sizeof header);
    mMemUsage += size;
    if (mMemUsage > mHighWater) mHighWater = mMemUsage;
    ++mAllocCount;
    return block;
}

void MyAllocator::Free(void* block, u32) {
    if (block == nullptr) return;
    BlockHeader header{};
    std::memcpy(&header, static_cast<u8*>(block) - kHeader, sizeof header);
    // The size comes from the header, since Vp6::Free passes 0.
    mMemUsage -= header.size;
    if (vidra_sys.FreeMemFunc != nullptr) vidra_sys.FreeMemFunc(header.start);
}

}  // namespace Vidra

namespace Vp6 {

namespace {

Zeph::Allocator::IAllocator* gAllocator = nullptr;

void* duck_malloc(u32 size) { return Alloc(size); }
void duck_free(void* block) { Free(block); }

}  // namespace

void SetAllocator(Zeph::Allocator::IAllocator* allocator) {
    gAllocator = allocator;
    if (allocator != nullptr) {
        VP6_SetMemoryHooks(duck_malloc, duck_free);
    } else {
        VP6_SetMemoryHooks(nullptr, nullptr);
    }
}

void* Alloc(u32 size) { return gAllocator != nullptr ? gAllocator->Alloc(size, Zeph::TagValuePair{}) : std::malloc(size); }

void Free(void* block) {
    if (gAllocator != nullptr) {
        gAllocator->Free(block, 0);
    } else {
        std::free(block);
    }
}

}  // namespace Vp6
