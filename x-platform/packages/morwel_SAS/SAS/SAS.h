#pragma once
// The flat interface of the streamed-asset system: start-up of the runtime services, and single file
// operations on the file system.
// - One operation is remembered for the whole system: each asynchronous call below replaces it, and
//   SAS_getstatus / SAS_gethandle / SAS_getsize / SAS_closed poll and collect that one. The stream is
//   its only asynchronous user, so callers keep to one operation at a time.
// - A file handle travels as a void* holding the file system's small handle number (0: none).
// - Main thread only.
#include "platform/types.h"
#include "tarncore/ErrorHandler.h"

enum Location : s32 {
    Location_Host = 0,
    Location_Disc = 1,
};

enum DiscType : s32 {
    DiscType_Unknown = 0,
    DiscType_CD = 1,
    DiscType_DVD = 2,
};

// Bit 0 of the configuration flags: the packed-archive file system is used.
constexpr unsigned SAS_FLAG_BIGVFS = 0x1;
// File-system priority and open mode of every operation issued here.
constexpr int SAS_FILE_PRIORITY = 100;
constexpr unsigned SAS_OPEN_MODE = 17;

// Starts the thread and timer services and the file system; with SAS_FLAG_BIGVFS and a buffer of
// SAS_getbigvfssize() bytes, also the archive file system ("bf:", searched before the disc).
void SAS_init(const char* fileRoot, unsigned flags, Location location, DiscType discType, void* bigVfsBuffer);
const char* SAS_getfileroot();
DiscType SAS_getdisctype();
Location SAS_getlocation();
bool SAS_usingbigvfs();
// Archives the archive file system holds: every one start-up registers (five data archives, the music
// archive, three movie archives); one more is refused with a diagnostic.
constexpr int SAS_BIGVFS_ARCHIVES = 9;
constexpr int SAS_BIGVFS_FILES = 16;  // members open at once
// Bytes the archive file system needs for SAS_BIGVFS_ARCHIVES archives and SAS_BIGVFS_FILES open files.
int SAS_getbigvfssize();
// Registers a packed archive (file root, a backslash, then the name); false when it cannot be added.
bool SAS_addbigfile(const char* name, bool flag);
// SAS_geterrorhandler() (the disc-error handler) is declared with the handler.

// Each queues one operation and returns its id (0 when nothing was queued).
int SAS_open(const char* name);
int SAS_close(void* handle);
int SAS_read(void* handle, int offset, void* buffer, int bytes);
int SAS_startfilesizeop(void* handle);

// 0 running, 1 done, -2 open failed (other negative values: the operation is unknown or cancelled).
int SAS_getstatus();
// Each collects the remembered operation (once only): the handle of an open (null on failure), the
// size of a size query or the byte count of a read, 1 for a close.
void* SAS_gethandle();
int SAS_getsize();
int SAS_closed();

// Queue the operation and wait for it, running the sync tasks meanwhile.
void* SAS_SYNC_open(const char* name);
bool SAS_SYNC_close(void* handle);
bool SAS_SYNC_read(void* handle, int offset, void* buffer, int bytes);
int SAS_SYNC_getsize(void* handle);

namespace SAS {
// The archive file system created by SAS_init, and its device index (-1 when none).
int BigVFSDeviceIndex();
// Tests only: takes the file system, the archive file system, the timer and the remembered state down
// again, so that SAS_init can run afresh.
void SAS_ShutDownForTests();
}  // namespace SAS
