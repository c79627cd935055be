#pragma once
// The "null:" device: holds no files. It is device 0 of the file system and doubles as the search
// device, whose opens look the name up along the search path.
#include "file/DeviceDriver.h"

class NullFileDriver : public TarnFile::DeviceDriver {
public:
    constexpr NullFileDriver() : DeviceDriver("null:") {}

    s32 Open(const char* name, int mode, s32* parentHandle) override;
    void Close(s32 handle) override;
    s32 Read(s32 handle, void* buffer, u32 bytes, TarnFile::DeviceDriver* parentDriver, s32 parentHandle) override;
    u64 Seek(s32 handle, u64 offset, int whence, TarnFile::DeviceDriver* parentDriver, s32 parentHandle) override;
    u64 Getsize(s32 handle) override;
};

extern NullFileDriver nulldrv;
