/*
 * Models the locked cache as an ordinary 32-byte-aligned buffer. Loads and stores go through one
 * checked copy that has finished when the call returns, so the queue wait and the DC calls have
 * nothing to do. An atomic flag gates the transfers: while LCEnable has not set it, they are
 * reported and refused.
 */
#include "platform/cache.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "platform/os_report.h"

namespace {

alignas(32) u8 gLockedCache[LC_SIZE];
std::atomic<bool> gLockedCacheEnabled{false};

bool Aligned(const void* address) { return reinterpret_cast<std::uintptr_t>(address) % 32 == 0; }

bool InsideLockedCache(const void* address, u32 length) {
    auto begin = reinterpret_cast<std::uintptr_t>(gLockedCache);
    auto at = reinterpret_cast<std::uintptr_t>(address);
    // Testing length first keeps LC_SIZE - length from wrapping, and comparing offsets avoids
    // adding length to an address.
    return length <= LC_SIZE && at >= begin && at - begin <= LC_SIZE - length;
}

// Checks one locked-cache transfer and copies it; the transactions it took, 0 when refused.
u32 Transfer(u8* to, const u8* from, const u8* cacheSide, u32 bytes, const char* what) {
    // Whole 32-byte blocks are moved: 33 bytes become 2 blocks, so 64 bytes are range-checked and
    // copied.
    u32 blocks = (bytes + 31) / 32;
    u32 length = blocks * 32;
    const char* refusal = nullptr;
    if (!gLockedCacheEnabled.load()) {
        refusal = "locked cache not enabled";
    } else if (!to || !from || !Aligned(to) || !Aligned(from)) {
        refusal = "addresses not 32-byte aligned";
    } else if (!InsideLockedCache(cacheSide, length)) {
        refusal = "range outside the locked cache";
    }
    if (refusal) {
        OSReport("LC: %s refused (%s): %u bytes\n", what, refusal, bytes);
        return 0;
    }
    if (length) std::memmove(to, from, length);
    // Rounds up, so one block more than LC_MAX_DMA_BLOCKS counts as 2 transactions. A zero-byte
    // request that passes the checks also returns 0.
    return (blocks + LC_MAX_DMA_BLOCKS - 1) / LC_MAX_DMA_BLOCKS;
}

}  // namespace

namespace Platform {
bool LCIsEnabled() { return gLockedCacheEnabled.load(); }
}  // namespace Platform

extern "C" {

void DCInvalidateRange(void*, u32) {}
void DCFlushRange(void*, u32) {}
void DCStoreRange(void*, u32) {}

void LCEnable() { gLockedCacheEnabled.store(true); }
void LCDisable() { gLockedCacheEnabled.store(false); }
void* LCGetBase() { return gLockedCache; }

u32 LCLoadData(void* cacheAddress, void* memoryAddress, u32 bytes) {
    auto* cache = static_cast<u8*>(cacheAddress);
    return Transfer(cache, static_cast<const u8*>(memoryAddress), cache, bytes, "load");
}

u32 LCStoreData(void* memoryAddress, void* cacheAddress, u32 bytes) {
    auto* cache = static_cast<const u8*>(cacheAddress);
    return Transfer(static_cast<u8*>(memoryAddress), cache, cache, bytes, "store");
}

void LCQueueWait(u32) {}

}  // extern "C"
