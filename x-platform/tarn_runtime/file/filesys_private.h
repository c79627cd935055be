#pragma once
// The file system's records. Only the file system, its drivers and their tests use them.
#include <atomic>

#include "file/filesys.h"
#include "tarnstd/ListSingle.h"
#include "thread/TarnMutex.h"
#include "thread/thread.h"

class FILEOPERATION;

struct FILEDEVICE {
    FILEDEVICE* link;
    std::atomic<bool> running;
    std::atomic<bool> quit;
    FILEOPERATION* current;                        // being executed, or null
    TarnStd::ListSingle<FILEOPERATION> pending;    // in queue order
    TarnStd::ListSingle<FILEOPERATION> completed;  // latest first
    TarnSystem::Mutex queueMutex;                  // pending, completed, current, priorityLimit
    SIGNAL work;
    TarnSystem::Mutex atomicMutex;
    THREAD thread;
    void* stack;
    SIGNAL complete;
    s32 priorityLimit;  // only operations of at most this priority start
    bool noThread;
    TarnFile::DeviceDriver* driver;
    s32 waiters;   // threads other than the main one waiting on `complete`; under queueMutex
    SIGNAL* mainWaiter;  // set after every completion while the main thread waits; under queueMutex
    bool started;  // its driver is initialised (and its thread was created)
};

struct FILESYSHANDLE {
    FILESYSHANDLE* link;
    FILESYSHANDLE* root;  // itself, or for a member of a packed archive the archive's handle
    s32 driverHandle;
    FILEDEVICE* device;   // for an archive member the archive's device
    TarnFile::DeviceDriver* driver;
    u64 size;
    u64 position;         // of the root handle, after every positioning of a read
    std::atomic<bool> inUse;  // changed under the handle mutex; looked up without it
};

// Base of every operation. Records come from one pool and each operation class fits a record.
class FILEOPERATION {
public:
    FILEOPERATION* link = nullptr;
    s32 id = 0;
    u8 cancelled = 0;
    s8 status = 0;     // 0 running, 1 finished, -2 open failed
    u8 priority = 0;   // lower runs first
    s32 handle = -1;   // the handle worked on; -1 until an open fills it in
    void* data = nullptr;
    FILESYSCALLBACK callback = nullptr;
    u64 offset = 0;    // for open and exists: the mode
    u64 remaining = 0;
    void* buffer = nullptr;  // for open and exists: the copy of the name
    u64 done = 0;            // bytes read; for exists and probes the result
    FILEDEVICE* device = nullptr;  // the device the operation is for (the queue may be device 0's)
    bool large = false;

    FILEOPERATION() = default;
    FILEOPERATION(const FILEOPERATION&) = delete;
    FILEOPERATION& operator=(const FILEOPERATION&) = delete;
    virtual ~FILEOPERATION() = default;

    virtual void Exec() = 0;
    // The result when the operation is collected.
    virtual s64 Complete() = 0;
    // Marks the operation cancelled; a queued one finishes at once with status -1.
    virtual void Cancel();
    // Called for records dropped without being collected (their device was removed).
    virtual void Discard() {}
};

struct FILESYSINFO {
    struct FreeRecord {
        FreeRecord* link;
    };

    TarnStd::ListSingle<FreeRecord> freeOps;
    TarnSystem::Mutex opMutex;  // free operations; also held while a device starts
    TarnStd::ListSingle<FILESYSHANDLE> freeHandles;
    TarnSystem::Mutex handleMutex;
    s32 serial;
    TarnSystem::Mutex serialMutex;
    TarnStd::ListSingle<FILEDEVICE> freeDevices;
    TarnStd::ListSingle<FILEDEVICE> devices;  // registered, in registration order
    TarnSystem::Mutex configMutex;           // devices and the search path, read by searched opens
    char** locations;                        // nSearchLocs pointers into searchPath; null: unused
    char* searchPath;
    unsigned char* ops;                      // MaxFileOps records of kOpRecordSize bytes
    FILESYSHANDLE* handles;
    FILEDEVICE* deviceArray;
    FILESYSOPTS opts;                        // the options the block was built for
    void* ownBlock;                          // the block, when FILE_init took it from the allocator
};

extern FILESYSINFO* gpFileSysInfo;

extern "C" void iDefaultFilesysCallbackFunc(int id, int status, void* data);

namespace TarnFile::Internal {

// Device index of a device record.
int DeviceIndex(const FILEDEVICE* device);
FILEDEVICE* DeviceAt(int index);
// The handle record of a handle value; null for a value that names no open file.
FILESYSHANDLE* HandleRecord(int handle);
// Cancels a queued or running operation (no caller of this system does; tests do).
void CancelOp(int id);
// Allocation from the file system's allocator; names are the owners shown by the heap. Sizes read
// from files ask with `mayFail`, so a heap whose failure stops the program returns null instead.
void* Alloc(u32 bytes, const char* name, u32 alignment, bool high, bool mayFail = false);
void Free(void* block);

}  // namespace TarnFile::Internal
