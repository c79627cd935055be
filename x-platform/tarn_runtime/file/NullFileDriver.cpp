/*
 * Refuses every open with -1, so no valid handle exists and the other calls have nothing to act
 * on.
 */
#include "file/NullFileDriver.h"

constinit NullFileDriver nulldrv;

s32 NullFileDriver::Open(const char*, int, s32*) {
    return -1;
}

void NullFileDriver::Close(s32) {}

s32 NullFileDriver::Read(s32, void*, u32, TarnFile::DeviceDriver*, s32) {
    return 0;
}

u64 NullFileDriver::Seek(s32, u64, int, TarnFile::DeviceDriver*, s32) {
    return 0;
}

u64 NullFileDriver::Getsize(s32) {
    return 0;
}
