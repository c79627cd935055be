#pragma once
// The "dvd:" device: files of the disc, read through the drive. The drive transfers only whole
// 32-byte blocks at 32-byte aligned file positions into 32-byte aligned memory, so a read is split
// into an unaligned head through a bounce buffer, a direct transfer of the aligned middle and a tail
// through the bounce buffer. One read at a time: every read runs on the disc device's thread.
// Opens and closes may come from other threads (searched opens, collected closes).
#include <atomic>

#include "file/DeviceDriver.h"
#include "platform/dvd.h"
#include "tarnstd/ListSingle.h"
#include "thread/TarnMutex.h"

class RevDvdFileDeviceDriver : public TarnFile::DeviceDriver {
public:
    static constexpr u32 kBounceBytes = 32 * 1024;
    static constexpr u32 kBounceTransfer = 16 * 1024;  // the most one bounce transfer uses
    static constexpr int kNameMax = 255;

    constexpr RevDvdFileDeviceDriver() : DeviceDriver("dvd:") {}

    // One record per file-system handle, from the file system's allocator.
    int Init() override;
    void Restore() override;
    // Skips a leading "dvd:" and then one more character (the "/" after the prefix, or the leading
    // "/" of a name without one); the rest is a path from the disc root.
    s32 Open(const char* name, int mode, s32* parentHandle) override;
    void Close(s32 handle) override;
    s32 Read(s32 handle, void* buffer, u32 bytes, TarnFile::DeviceDriver* parentDriver, s32 parentHandle) override;
    u64 Seek(s32 handle, u64 offset, int whence, TarnFile::DeviceDriver* parentDriver, s32 parentHandle) override;
    u64 Getsize(s32 handle) override;

private:
    struct FileHandle {
        FileHandle* link;
        DVDFileInfo info;
        u32 position;
        u32 size;
        // Changed under the pool mutex; read without it on every read and seek.
        std::atomic<bool> inUse;
    };

    FileHandle* Record(s32 handle);
    void Release(FileHandle* record);

    FileHandle* mHandles = nullptr;
    s32 mHandleCount = 0;
    TarnStd::ListSingle<FileHandle> mFree;
    TarnSystem::Mutex mPoolMutex;  // opens and closes come from several threads
};

extern RevDvdFileDeviceDriver RevDvd_fdd;
extern TarnFile::DeviceDriver* libdevice;
