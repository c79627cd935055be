#pragma once
// The device file system: every file access of the system goes through it.
//
// - A name may begin with a device prefix ("dvd:", "null:", "bf:"); a name without one is looked up
//   along the search path, each location in turn; a name beginning with "/" or "\" belongs to the
//   device of the first search location.
// - Operations are queued on the device's own thread and answered with an operation id at once
//   (0 when nothing was queued). Lower priority values run first, equal ones in the order issued; a
//   running operation is never overtaken. Large reads go in pieces of at most the largest-read
//   option, so more urgent operations run between them.
// - Every id is collected exactly once (FILESYS_completeop*) after it has finished; that returns its
//   record to the pool. Completion callbacks run on the device thread.
// - Handles are small positive numbers (pool indices); 0 is no handle.
// - All records live in one block sized by the options; options are set before FILE_init.
#include "Allocator/IAllocator.h"
#include "file/DeviceDriver.h"
#include "platform/types.h"

struct FILEDEVICE;

struct FILESYSOPTS {
    s32 size;                                // bytes of the record the caller knows (52)
    Zeph::Allocator::IAllocator* allocator;  // block, stacks, name copies, driver records, loader buffers
    s32 MaxOpenFiles;                        // handles
    s32 MaxFileOps;                          // operations issued and not yet collected
    s32 nSearchLocs;                         // entries of the search path
    s32 SearchPathSize;                      // bytes of the search-path text
    s32 MaxDevices;                          // registered drivers
    s32 ThreadStackSize;                     // bytes of each device thread's stack
    s32 LargestRead;                         // bytes of one piece of a large read or a loader read
    s32 FileAlignment;                       // alignment of loader buffers when asked for
    s32 reserved;
};

// The record size that FILE_getopts and FILE_setopts copy at most.
constexpr s32 FILESYSOPTS_SIZE = 52;

// Operation states as FILESYS_opstatus reports them.
constexpr int FILESYS_STATUS_BUSY = 0;         // queued or running
constexpr int FILESYS_STATUS_DONE = 1;
constexpr int FILESYS_STATUS_CANCELLED = -1;
constexpr int FILESYS_STATUS_OPENFAILED = -2;
constexpr int FILESYS_STATUS_UNKNOWN = -3;     // never issued, already collected, or device stopped

// Open mode bits; drivers of this system ignore the mode.
constexpr unsigned FILESYS_MODE_READ = 0x1;
constexpr unsigned FILESYS_MODE_PROBE = 0x10000;     // open, close again, report existence
constexpr unsigned FILESYS_MODE_FASTINFO = 0x20000;  // set by the existence and fast-information paths

typedef void (*FILESYSCALLBACK)(int id, int status, void* data);

extern "C" {

// [SECTION] Start-up and configuration

extern FILESYSOPTS gFileSysOpts;
extern bool bIsFileSysInitialized;

int FILE_getopts(FILESYSOPTS* opts);
int FILE_setopts(const FILESYSOPTS* opts);
// Bytes the block needs for the current options.
int FILE_overhead(void);
// Builds the file system in memory of at least FILE_overhead() bytes, or with null memory in a
// block from the options' allocator. Registers "null:" (device 0) and "dvd:" (device 1), sets the
// search path to "dvd:" and starts the disc device. 1 on success.
int FILE_init(void* memory, int size);
// Removes every device and releases the block.
void FILE_restore(void);
// The device serving a name; null when its prefix names no registered device.
FILEDEVICE* FILE_nametodevice(const char* name);
int FILE_exists(const char* name);
// The file's size; 0 when it cannot be opened.
int FILE_size(const char* name);

// [SECTION] Queued operations (any thread; each returns an operation id, 0 when none was queued)

int FILESYS_open(const char* name, unsigned mode, int priority, void* data);
int FILESYS_exists(const char* name, int priority, void* data);
int FILESYS_close(int handle, int priority, void* data);
int FILESYS_size(int handle, int priority, void* data);
int FILESYS_read(int handle, int offset, void* buffer, int bytes, int priority, void* data);
int FILESYS_readlarge(int handle, u64 offset, void* buffer, u64 bytes, int priority, void* data);

// [SECTION] Completion

int FILESYS_opstatus(int id);
// Waits for the operation and returns its status. The main thread runs the sync tasks meanwhile.
int FILESYS_waitop(int id);
// Collects a finished operation: open gives the handle (0 on failure), exists 1 or 0, close 1,
// size the file size, reads the bytes read. 0 for an unknown or unfinished id.
s64 FILESYS_completeop64(int id);
int FILESYS_completeop(int id);
// Replaces the callback of a queued or running operation; for a finished one calls it at once on
// the calling thread.
void FILESYS_callbackop(int id, FILESYSCALLBACK callback);
// Gives a still-queued operation a new priority.
void FILESYS_priorityop(int id, int priority);
// Runs fn(priority, data) on the calling thread while the device starts only operations of that
// priority or better, so fn can issue and wait for its own operations ahead of the queue.
int FILESYS_atomic(int (*fn)(int priority, void* data), FILEDEVICE* device, int priority, void* data);

// [SECTION] Synchronous calls (issue, wait, collect)

int FILESYS_opensync(const char* name, unsigned mode, int priority);
int FILESYS_readsync(int handle, int offset, void* buffer, int bytes, int priority);
int FILESYS_closesync(int handle, int priority);
int FILESYS_sizesync(int handle, int priority);
int FILESYS_existssync(const char* name, int priority);

}  // extern "C"

namespace TarnFile {

// Registers a driver; bit 0 of flags: the device has no thread of its own (its operations run on
// device 0's thread). Returns the device index, or -1 when every device record is taken.
int AddDevice(DeviceDriver* driver, unsigned flags);
void RemoveDevice(unsigned index);
// Locations separated by ";", each a device prefix optionally followed by "/" and a folder. False
// (and the path unchanged) when it does not fit the options.
bool SetSearchPath(const char* path);
bool AddSearchLocation(const char* location, bool first);
// Opens the file on the calling thread, reads its location and size, and closes it again.
bool GetInfoFastByName(const char* name, unsigned mode, u64& location, u64& size);
bool GetInfoFastByHandle(int handle, u64& location, u64& size);

}  // namespace TarnFile
