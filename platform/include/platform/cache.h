#pragma once
// The processor's caches. Host memory is coherent, so the data-cache calls have nothing to do.
// The locked cache is a 16 KB scratch buffer (LCGetBase) that only accepts transfers while enabled;
// its transfers are copies that are complete on return, so LCQueueWait never waits.
#include "platform/types.h"

constexpr u32 LC_SIZE = 16 * 1024;
constexpr u32 LC_MAX_DMA_BLOCKS = 128;  // 32-byte blocks per transaction

extern "C" {

void DCInvalidateRange(void* address, u32 bytes);
void DCFlushRange(void* address, u32 bytes);
void DCStoreRange(void* address, u32 bytes);

void LCEnable();
void LCDisable();
// The first byte of the locked cache; 32-byte aligned.
void* LCGetBase();
// Copy between memory and the locked cache in whole 32-byte blocks (`bytes` is rounded up); both
// addresses 32-byte aligned and the cache side inside the locked cache. Returns the number of
// transactions queued, 0 when the transfer is refused.
u32 LCLoadData(void* cacheAddress, void* memoryAddress, u32 bytes);
u32 LCStoreData(void* memoryAddress, void* cacheAddress, u32 bytes);
// Waits until at most `remaining` transactions are queued.
void LCQueueWait(u32 remaining);

}  // extern "C"

namespace Platform {
bool LCIsEnabled();
}  // namespace Platform
