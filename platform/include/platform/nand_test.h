#pragma once
// Test hooks of the flash layer (not settings: nothing outside tests reaches them). Reset() restores
// every hook, closes every open file without committing it and forgets the folder, so the next NANDInit
// binds to Platform::Settings().nandRoot again.
#include "platform/nand.h"

namespace Platform::NandTest {

enum class Call { Create, Delete, GetStatus, SetStatus, Open, Read, Write, Seek, GetLength, Close, ReadDir, Check, GetAvailableArea };

void Reset();

// The space the flash reports: free blocks and files of the whole flash, and the home directory's limits
// (its use is counted from its files).
struct Quota {
    u32 systemFreeBlocks = 0x8000;
    u32 systemFreeFiles = 0x1000;
    u32 homeBlockLimit = 1024;
    u32 homeFileLimit = 32;
};
void SetQuota(const Quota& quota);

// The call of kind `call` after `skip` more such calls returns `result` without doing anything.
void InjectResult(Call call, s32 result, u32 skip = 0);
// Every read delivers at most `bytes` bytes (0: no limit).
void SetShortReads(u32 bytes);
// Once `bytes` bytes have been written through NANDWrite since this call, the process is killed
// (SIGKILL) at once: a write that crosses the mark writes only up to it. For a child process.
void StopAfterBytesWritten(u64 bytes);

}  // namespace Platform::NandTest
