/*
 * Starts the file system and offers file operations on it in two forms. The polled form starts an
 * operation, is asked for its status, then collects the result; the SAS_SYNC_ functions run those
 * same steps and wait in between. Both forms share one remembered operation number, so an
 * operation must be collected before the next one starts. SAS_init has to run first, and archives
 * can be added only if it also set up the archive file system.
 */
#include "SAS/SAS.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "file/BigVFS.h"
#include "file/asyncfile.h"
#include "file/filesys.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "thread/thread.h"

namespace {

constexpr int kFileRootSize = 256;
constexpr int kTimerEntries = 100;
constexpr int kAsyncFileRequests = 16;

char sFileRoot[kFileRootSize] = {};
unsigned sConfigurationFlags = 0;
Location sLocation = Location_Disc;
DiscType sDiscType = DiscType_Unknown;
int mOpHandle = 0;
void* sBigVFSBuffer = nullptr;
TarnFile::BigVfsImpl* sBigVFS = nullptr;
int sBigVFSID = -1;

// File handles are plain integers carried in a pointer, never dereferenced: 7 travels as address
// 7. Handle 0 would read as null, which is also what SAS_SYNC_open returns on failure.
int HandleNumber(void* handle) { return static_cast<int>(reinterpret_cast<std::intptr_t>(handle)); }
void* HandleFromNumber(int handle) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(handle)); }

// Overwrites the previous number, after which the status and collecting functions can no longer
// reach that earlier operation.
int Remember(int op) {
    mOpHandle = op;
    return op;
}

// Polls the remembered operation until it is done, running the sync tasks meanwhile; false when it
// failed. A failed open is still collected, so its record goes back to the file system.
bool WaitDone() {
    int status = FILESYS_STATUS_BUSY;
    while (status != FILESYS_STATUS_DONE) {
        if (status == FILESYS_STATUS_OPENFAILED) {
            FILESYS_completeop(mOpHandle);
            return false;
        }
        if (status < 0) {
            return false;  // cancelled or unknown: nothing more will happen to it
        }
        status = SAS_getstatus();
        // A failed status passes through here too; the checks at the top of the loop act on it in
        // the next round.
        if (status != FILESYS_STATUS_DONE) {
            THREAD_yield(0);
            SYNCTASK_run();
        }
    }
    return true;
}

}  // namespace

void SAS_init(const char* fileRoot, unsigned flags, Location location, DiscType discType, void* bigVfsBuffer) {
    sConfigurationFlags = flags;
    sLocation = location;
    sDiscType = discType;
    // A null root becomes the empty string, which makes SAS_addbigfile use names as given. A root
    // over 255 characters is cut.
    std::snprintf(sFileRoot, sizeof(sFileRoot), "%s", fileRoot != nullptr ? fileRoot : "");

    THREAD_init();
    TIMER_init(kTimerEntries);

    FILESYSOPTS options{};
    options.size = FILESYSOPTS_SIZE;
    // Current options are read first so that fields not assigned below keep their values;
    // FILE_setopts must then come before FILE_init.
    FILE_getopts(&options);
    options.allocator = Morwel::GlobalAllocator::GetSingleton();
    options.MaxOpenFiles = 16;
    options.MaxFileOps = 256;
    options.nSearchLocs = 4;
    options.ThreadStackSize = 0x4000;
    FILE_setopts(&options);
    // Whole-file loads that do not block (the music engine's sub-banks, movies loaded ahead) take their
    // requests from a table made with the file system: without one every such load answers 0.
    if (FILE_init(nullptr, 0) == 1) {
        ASYNCFILE_init(kAsyncFileRequests);
    }

    if ((flags & SAS_FLAG_BIGVFS) != 0 && bigVfsBuffer != nullptr) {
        sBigVFSBuffer = bigVfsBuffer;
        sBigVFS = TarnFile::BigVFS::Create(SAS_BIGVFS_ARCHIVES, SAS_BIGVFS_FILES, bigVfsBuffer);
        if (sBigVFS != nullptr) {
            sBigVFSID = TarnFile::AddDevice(sBigVFS, 0);
            // The "bf:" search location is added only once the device behind it exists.
            if (sBigVFSID >= 0) {
                TarnFile::AddSearchLocation("bf:", true);
            }
        }
    }
}

const char* SAS_getfileroot() { return sFileRoot; }
DiscType SAS_getdisctype() { return sDiscType; }
Location SAS_getlocation() { return sLocation; }
bool SAS_usingbigvfs() { return (sConfigurationFlags & SAS_FLAG_BIGVFS) != 0; }
// Uses the same two limits as the Create call in SAS_init, so a caller can size the buffer it
// passes there.
int SAS_getbigvfssize() { return TarnFile::BigVFS::GetInstanceSize(SAS_BIGVFS_ARCHIVES, SAS_BIGVFS_FILES); }

bool SAS_addbigfile(const char* name, bool flag) {
    if (name == nullptr || sBigVFS == nullptr || sBigVFSID < 0) {
        PlatformTrace("SAS_addbigfile - WARNING no archive file system for %s\n", name != nullptr ? name : "(null)");
        return false;
    }
    char path[2 * kFileRootSize];
    // snprintf returns the full length even when it cuts the text, so 512 or more means the path
    // did not fit. With a 255-character root, a name may have up to 255 characters: 255 + 1 + 255
    // = 511, plus the terminator.
    const int length = sFileRoot[0] != '\0' ? std::snprintf(path, sizeof(path), "%s\\%s", sFileRoot, name)
                                            : std::snprintf(path, sizeof(path), "%s", name);
    if (length < 0 || length >= static_cast<int>(sizeof(path))) {
        PlatformTrace("SAS_addbigfile - WARNING archive path too long: %.40s...\n", name);
        return false;
    }
    return TarnFile::BigVFS::AddArchiveFromFile(path, flag ? TarnFile::BigVFS::kFlagHigh : 0) >= 0;
}

int SAS_open(const char* name) { return Remember(FILESYS_open(name, SAS_OPEN_MODE, SAS_FILE_PRIORITY, nullptr)); }
int SAS_close(void* handle) { return Remember(FILESYS_close(HandleNumber(handle), SAS_FILE_PRIORITY, nullptr)); }
int SAS_read(void* handle, int offset, void* buffer, int bytes) {
    return Remember(FILESYS_read(HandleNumber(handle), offset, buffer, bytes, SAS_FILE_PRIORITY, nullptr));
}
int SAS_startfilesizeop(void* handle) { return Remember(FILESYS_size(HandleNumber(handle), SAS_FILE_PRIORITY, nullptr)); }

int SAS_getstatus() { return FILESYS_opstatus(mOpHandle); }
// This and the next two functions all complete the remembered operation and differ only in how
// they read its result. Call just one of them, once, after the status is done.
void* SAS_gethandle() { return HandleFromNumber(FILESYS_completeop(mOpHandle)); }
int SAS_getsize() { return FILESYS_completeop(mOpHandle); }
int SAS_closed() { return FILESYS_completeop(mOpHandle); }

void* SAS_SYNC_open(const char* name) {
    SAS_open(name);
    return WaitDone() ? SAS_gethandle() : nullptr;
}

bool SAS_SYNC_close(void* handle) {
    SAS_close(handle);
    return WaitDone() && SAS_closed() != 0;
}

bool SAS_SYNC_read(void* handle, int offset, void* buffer, int bytes) {
    SAS_read(handle, offset, buffer, bytes);
    if (!WaitDone()) {
        return false;
    }
    // Called to complete the operation; the result is dropped, so true means the read finished,
    // not how many bytes arrived.
    SAS_getsize();
    return true;
}

int SAS_SYNC_getsize(void* handle) {
    SAS_startfilesizeop(handle);
    // A failed query and an empty file both give 0.
    return WaitDone() ? SAS_getsize() : 0;
}

namespace SAS {

int BigVFSDeviceIndex() { return sBigVFSID; }

void SAS_ShutDownForTests() {
    // The device is removed before the file system behind it is destroyed, so the device list
    // never refers to a destroyed object.
    if (sBigVFSID >= 0) {
        TarnFile::RemoveDevice(static_cast<unsigned>(sBigVFSID));
    }
    if (sBigVFS != nullptr) {
        TarnFile::BigVFS::Destroy();
    }
    FILE_restore();
    // The whole-file loader's table goes with the file system it was made with, once its threads have
    // stopped: kept, the next start-up would hand it back to heaps made anew since.
    ASYNCFILE_restore();
    TIMER_restore();
    sBigVFS = nullptr;
    sBigVFSID = -1;
    // Only forgotten, not freed: the memory belongs to the caller of SAS_init.
    sBigVFSBuffer = nullptr;
    sFileRoot[0] = '\0';
    sConfigurationFlags = 0;
    sLocation = Location_Disc;
    sDiscType = DiscType_Unknown;
    mOpHandle = 0;
}

}  // namespace SAS
