#pragma once
// A device driver turns the file system's operations into accesses of one medium. Drivers are called
// only by the file system: opens of searched names on the search device's thread, everything else
// on the thread of the file's own device (see filesys.h). Handles are the driver's own small values;
// -1 is a failed open. The parent driver and handle are those of the file's root handle: a plain
// file's own, or for a member of a packed archive the archive's.
#include "platform/types.h"

namespace TarnFile {

class DeviceDriver {
public:
    static constexpr int kNameSize = 16;  // up to 15 characters and the terminator

    // The name is the device prefix including its ":", for example "dvd:".
    explicit constexpr DeviceDriver(const char* name) : mName{} {
        for (int i = 0; i < kNameSize - 1 && name != nullptr && name[i] != '\0'; ++i) {
            mName[i] = name[i];
        }
    }
    DeviceDriver(const DeviceDriver&) = delete;
    DeviceDriver& operator=(const DeviceDriver&) = delete;

    virtual ~DeviceDriver() = default;
    virtual int Init();
    virtual void Restore();
    // Returns the driver handle, or -1. A driver that reads through another device stores that
    // device's file handle in *parentHandle.
    virtual s32 Open(const char* name, int mode, s32* parentHandle) = 0;
    virtual void Close(s32 handle) = 0;
    // Reads at the handle's position; returns the bytes delivered (fewer at the end of the file).
    virtual s32 Read(s32 handle, void* buffer, u32 bytes, DeviceDriver* parentDriver, s32 parentHandle) = 0;
    // No device of this system writes: 0.
    virtual s32 Write(s32 handle, const void* buffer, u32 bytes, DeviceDriver* parentDriver, s32 parentHandle);
    // whence 0 from the start, 1 from the position, 2 back from the end.
    virtual u64 Seek(s32 handle, u64 offset, int whence, DeviceDriver* parentDriver, s32 parentHandle) = 0;
    virtual u64 Getsize(s32 handle) = 0;
    // The file's location on the medium; 0 when the medium reports none.
    virtual u64 QueryLocation(s32 handle);
    virtual int Remove(const char* name);
    virtual u64 Getspace();
    virtual const char* GetName() const;
    // The largest piece one read may ask for; 0 means no limit.
    virtual u32 GetOptimalReadSize();

private:
    char mName[kNameSize];
};

}  // namespace TarnFile
