/*
 * Runs file operations in the background on device threads and hands their results back by id. A
 * call such as FILESYS_open takes a record from a fixed pool and queues it by priority; the
 * device's thread executes it through the driver and moves it to a completed list, where it stays
 * until FILESYS_completeop collects it. The synchronous calls chain start, wait and collect.
 * FILE_init must come first: it lays out the pool, handles, devices and search path in one block
 * reached through gpFileSysInfo. Separate mutexes guard the pool, the handles, the id counter, the
 * device list and each device's queue.
 */
#include "file/filesys.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>
#include <vector>

#include "Allocator/ICoreAllocator.h"
#include "Allocator/TagValuePair.h"
#include "file/RevDvdFileDeviceDriver.h"
#include "file/NullFileDriver.h"
#include "file/filesys_private.h"
#include "system/print.h"

// [SECTION] Operation classes

namespace {

constexpr int kDevicePriority = 1;        // runtime priority of the device threads
constexpr u32 kPriorityLimitOpen = 255;   // a started device runs every priority
constexpr int kPrefixMax = 15;            // characters of a device prefix
constexpr int kPathMax = 512;             // a searched name with its location
// A serial below this fits bits 8 to 23 of an id, the part that QueueKey sorts by: 65535 shifted
// left by 8 is 0xFFFF00.
constexpr s32 kSerialWrap = 65536;

// Until it is collected, offset holds the open mode and buffer the operation's own copy of the
// name. A handle of -1 at collection means that no file is held: the open failed, was a probe or
// did not run.
class OpenOperation final : public FILEOPERATION {
public:
    void Exec() override;
    s64 Complete() override;
    void Discard() override;
};

class ExistOperation final : public FILEOPERATION {
public:
    void Exec() override;
    s64 Complete() override;
    void Discard() override;
};

// Exec does nothing to the file; the closing happens in Complete, on the thread that collects the
// operation. A close that is queued but not collected therefore leaves the file open.
class CloseOperation final : public FILEOPERATION {
public:
    void Exec() override;
    s64 Complete() override;
    // A queued close cannot be cancelled.
    void Cancel() override {}
};

class ReadOperation final : public FILEOPERATION {
public:
    void Exec() override;
    s64 Complete() override;
};

class ReadLargeOperation final : public FILEOPERATION {
public:
    void Exec() override;
    s64 Complete() override;
};

class SizeOperation final : public FILEOPERATION {
public:
    void Exec() override;
    s64 Complete() override;
};

// One pool serves the different kinds of operation, so a record must hold the largest of them. A
// new operation class has to be added to both lists, or NewOperation could build it in a record
// too small or misaligned for it.
constexpr std::size_t kOpRecordSize =
    std::max({sizeof(OpenOperation), sizeof(ExistOperation), sizeof(CloseOperation), sizeof(ReadOperation),
              sizeof(ReadLargeOperation), sizeof(SizeOperation)});
constexpr std::size_t kOpRecordAlign =
    std::max({alignof(OpenOperation), alignof(ExistOperation), alignof(CloseOperation), alignof(ReadOperation),
              alignof(ReadLargeOperation), alignof(SizeOperation), alignof(FILESYSINFO::FreeRecord)});
// Records lie side by side, so the step is the size rounded up to the alignment: 90 bytes aligned
// to 8 would give 97 / 8 * 8 = 96.
constexpr std::size_t kOpRecordStride = (kOpRecordSize + kOpRecordAlign - 1) / kOpRecordAlign * kOpRecordAlign;

constexpr std::size_t kSectionAlign = 16;

constexpr std::size_t AlignUp(std::size_t value, std::size_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

FILESYSINFO& Info() {
    return *gpFileSysInfo;
}

// The flag is set last in FILE_init and cleared first in FILE_restore, so queued calls are refused
// while the state is being built or taken down. AddDevice and SetSearchPath test just the pointer,
// because FILE_init calls them before the flag is set.
bool Ready() {
    return bIsFileSysInitialized && gpFileSysInfo != nullptr;
}

FILEDEVICE* Device0() {
    return &Info().deviceArray[0];
}

bool IsRegistered(const FILEDEVICE* device) {
    TarnSystem::MutexLock lock(Info().configMutex);
    return Info().devices.Contains(device);
}

// The device whose thread runs a device's operations.
FILEDEVICE* QueueDevice(FILEDEVICE* device) {
    // FILE_init registers device 0 with a thread of its own, so it can serve devices that have
    // none.
    return device->noThread ? Device0() : device;
}

int DeviceThreadProc(void* arg);

// Starts a device on its first use; the caller holds the operation mutex.
void StartDevice(FILEDEVICE* device) {
    if (device->started) {
        return;
    }
    if (device->noThread) {
        device->driver->Init();
        device->started = true;
        device->running.store(true, std::memory_order_release);
        return;
    }
    device->queueMutex.Create();
    SIGNAL_create(&device->work);
    SIGNAL_create(&device->complete);
    device->atomicMutex.Create();
    device->priorityLimit = kPriorityLimitOpen;
    device->quit.store(false, std::memory_order_relaxed);
    device->waiters = 0;
    device->mainWaiter = nullptr;
    // The driver is initialised before the thread exists, so the thread's first operation finds it
    // ready. If the stack or the thread cannot be made, Restore undoes this and started and
    // running stay false; NewOperation sees running and refuses, and the next use tries again.
    device->driver->Init();
    const s32 stackBytes = Info().opts.ThreadStackSize;
    device->stack = TarnFile::Internal::Alloc(static_cast<u32>(stackBytes), "File System", 32, true);
    if (device->stack == nullptr) {
        PRINT_string(PRINT_CH_ALERT, "FILEDEVICE::Start - WARNING no stack for the device \"%s\"\n", device->driver->GetName());
        device->driver->Restore();
        return;
    }
    if (!THREAD_create(&device->thread, &DeviceThreadProc, device, device->stack, stackBytes, kDevicePriority)) {
        PRINT_string(PRINT_CH_ALERT, "FILEDEVICE::Start - WARNING no thread for the device \"%s\"\n", device->driver->GetName());
        TarnFile::Internal::Free(device->stack);
        device->stack = nullptr;
        device->driver->Restore();
        return;
    }
    // The thread sets the completion signal once it runs.
    SIGNAL_wait(&device->complete);
    device->started = true;
}

// Ends a device's thread; its queues stay as they are.
void StopThread(FILEDEVICE* device) {
    // quit also guards against a second join: FILE_restore stops the registered threads and
    // RemoveDevice then calls this again. started is left set, as RemoveDevice still needs it to
    // know what to tear down.
    if (!device->started || device->noThread || device->quit.load(std::memory_order_acquire)) {
        return;
    }
    device->quit.store(true, std::memory_order_release);
    SIGNAL_set(&device->work);
    THREAD_waitexit(&device->thread, 0);
}

void EnsureStarted(FILEDEVICE* device) {
    TarnSystem::MutexLock lock(Info().opMutex);
    StartDevice(device);
    if (device->noThread) {
        StartDevice(Device0());
    }
}

// Serials run from 1 to 65535 and then start again at 1, so an id is not 0 and 0 can mean that
// nothing was started. Serial 5 on device 1 gives 0x500 | 1 = 0x501.
int NextId(int deviceIndex) {
    TarnSystem::MutexLock lock(Info().serialMutex);
    const s32 serial = Info().serial;
    if (++Info().serial == kSerialWrap) {
        Info().serial = 1;
    }
    return static_cast<int>((static_cast<u32>(serial) << 8) | static_cast<u32>(deviceIndex));
}

// Takes a record from the pool, starts the device if needed and builds the operation in it.
template <typename Operation>
Operation* NewOperation(FILEDEVICE* device, int priority, void* data) {
    FILEDEVICE* queue = QueueDevice(device);
    void* record = nullptr;
    {
        TarnSystem::MutexLock lock(Info().opMutex);
        StartDevice(device);
        if (queue != device) {
            StartDevice(queue);
        }
        if (!queue->running.load(std::memory_order_acquire)) {
            return nullptr;
        }
        record = Info().freeOps.RemoveHead();
    }
    if (record == nullptr) {
        PRINT_string(PRINT_CH_ALERT, "FILESYS - WARNING every operation record is in use\n");
        return nullptr;
    }
    Operation* op = new (record) Operation();
    // Just the low 8 bits are kept, so 256 becomes 0 and -1 becomes 255. A lower number runs
    // earlier.
    op->priority = static_cast<u8>(priority);
    op->data = data;
    op->callback = &iDefaultFilesysCallbackFunc;
    op->handle = -1;
    op->device = device;
    // The index in the id is that of the queue, not of op->device: DeviceOfId uses it to find the
    // queue the operation waits in.
    op->id = NextId(TarnFile::Internal::DeviceIndex(queue));
    return op;
}

// Destroys an operation and returns its record to the pool.
void ReleaseOperation(FILEOPERATION* op) {
    // The operation must be off its queue by now, because its bytes are reused as a link of the
    // free list. What it owns, such as a name, has to be given back by Complete or Discard
    // beforehand.
    op->~FILEOPERATION();
    auto* record = reinterpret_cast<FILESYSINFO::FreeRecord*>(op);
    TarnSystem::MutexLock lock(Info().opMutex);
    Info().freeOps.AddHead(record);
}

u32 QueueKey(const FILEOPERATION* op) {
    // The priority fills the top byte and the serial the next two; the device index is masked out.
    // Priority 100 with serial 5 gives 0x64000500, so among equal priorities the lower serial goes
    // first.
    return (static_cast<u32>(op->priority) << 24) | (static_cast<u32>(op->id) & 0x00FFFF00u);
}

// Inserts after the last queued operation whose key is not greater; the caller holds the queue mutex.
void InsertInOrder(FILEDEVICE* queue, FILEOPERATION* op) {
    const u32 key = QueueKey(op);
    FILEOPERATION* prev = nullptr;
    // With 0x32000100 and 0x64000200 queued, 0x32000600 goes between them. A read put back after a
    // piece keeps its id, so it goes ahead of higher serials of its own priority. prev stays null
    // when the operation belongs at the head.
    for (FILEOPERATION* at = queue->pending.head; at != nullptr; at = at->link) {
        if (QueueKey(at) > key) {
            break;
        }
        prev = at;
    }
    queue->pending.InsertAfter(prev, op);
}

void AddToQueue(FILEOPERATION* op) {
    FILEDEVICE* queue = QueueDevice(op->device);
    {
        TarnSystem::MutexLock lock(queue->queueMutex);
        if (queue->current == op) {
            queue->current = nullptr;
        }
        InsertInOrder(queue, op);
    }
    SIGNAL_set(&queue->work);
}

// The device whose queue holds an id, if that device is registered and running.
FILEDEVICE* DeviceOfId(int id) {
    if (id == 0 || !Ready()) {
        return nullptr;
    }
    const int index = id & 0xFF;
    if (index >= Info().opts.MaxDevices) {
        return nullptr;
    }
    FILEDEVICE* device = &Info().deviceArray[index];
    if (!device->running.load(std::memory_order_acquire) || device->noThread || !IsRegistered(device)) {
        return nullptr;
    }
    return device;
}

// Where an id is, under the device's queue mutex.
enum class Where { Nowhere, Queued, Finished };

// The caller holds the queue mutex. Moves between current, pending and completed happen under it,
// so a queued operation is found in one of them until it is collected. The running one counts as
// queued, which FILESYS_opstatus reports as busy.
Where Locate(FILEDEVICE* device, int id, FILEOPERATION** found) {
    *found = nullptr;
    if (device->current != nullptr && device->current->id == id) {
        *found = device->current;
        return Where::Queued;
    }
    for (FILEOPERATION* at = device->pending.head; at != nullptr; at = at->link) {
        if (at->id == id) {
            *found = at;
            return Where::Queued;
        }
    }
    for (FILEOPERATION* at = device->completed.head; at != nullptr; at = at->link) {
        if (at->id == id) {
            *found = at;
            return Where::Finished;
        }
    }
    return Where::Nowhere;
}

int ReportedStatus(const FILEOPERATION* op) {
    // cancelled wins over the status: an operation cancelled while it ran is reported as cancelled
    // even if Exec finished its work.
    return op->cancelled != 0 ? FILESYS_STATUS_CANCELLED : op->status;
}

// [SECTION] Names, devices and the search path

FILEDEVICE* DeviceOfPrefix(const char* prefix, std::size_t length) {
    // length counts the colon, as PrefixLength does, so a driver's name has to include it to be
    // found: "DVD:/a" compares 4 characters with "dvd:" and matches.
    TarnSystem::MutexLock lock(Info().configMutex);
    for (FILEDEVICE* device = Info().devices.head; device != nullptr; device = device->link) {
        const char* name = device->driver->GetName();
        if (std::strlen(name) == length && strncasecmp(name, prefix, length) == 0) {
            return device;
        }
    }
    return nullptr;
}

// The prefix of a location or name: up to and including its first ":" (at most 15 characters).
std::size_t PrefixLength(const char* name) {
    const char* colon = std::strchr(name, ':');
    if (colon == nullptr) {
        return 0;
    }
    return std::min<std::size_t>(static_cast<std::size_t>(colon - name) + 1, kPrefixMax);
}

struct OpenResult {
    FILEDEVICE* device = nullptr;
    s32 driverHandle = -1;
    s32 parentHandle = 0;
};

// Opens a name on a device's driver; device 0 searches the name along the search path.
OpenResult OpenOnDevice(FILEDEVICE* device, const char* name, unsigned mode) {
    OpenResult result;
    if (TarnFile::Internal::DeviceIndex(device) != 0) {
        result.driverHandle = device->driver->Open(name, static_cast<int>(mode), &result.parentHandle);
        result.device = device;
        return result;
    }
    // Held for the whole search, so that the locations' text cannot be replaced under the loop.
    // FILE_nametodevice takes the same mutex again on this thread, which means that it has to
    // allow nested locking.
    TarnSystem::MutexLock lock(Info().configMutex);
    for (int i = 0; i < Info().opts.nSearchLocs; ++i) {
        const char* location = Info().locations[i];
        // An empty location ends the search: in "a:;;b:" the last one is not reached.
        if (location == nullptr || location[0] == '\0') {
            break;
        }
        FILEDEVICE* locationDevice = FILE_nametodevice(location);
        if (locationDevice == nullptr) {
            continue;
        }
        // This takes opMutex while configMutex is held; code that holds opMutex must not go on to
        // take configMutex, or two threads could block each other.
        EnsureStarted(locationDevice);
        char path[kPathMax];
        // Location "dvd:" and name "data/a.big" give "dvd:/data/a.big". snprintf returns the full
        // length wanted, so 512 or more means that the text was cut.
        const int length = std::snprintf(path, sizeof path, "%s/%s", location, name);
        if (length < 0 || length >= static_cast<int>(sizeof path)) {
            PRINT_string(PRINT_CH_ALERT, "OpenOperation::Exec - WARNING name too long: %.64s...\n", name);
            break;
        }
        s32 parent = 0;
        const s32 handle = locationDevice->driver->Open(path, static_cast<int>(mode), &parent);
        if (handle != -1) {
            result.device = locationDevice;
            result.driverHandle = handle;
            result.parentHandle = parent;
            return result;
        }
    }
    return result;
}

// Fills a handle record for an opened file; 0 when every handle is in use (the file is closed).
int TakeHandle(const OpenResult& opened, TarnFile::DeviceDriver* driver) {
    FILESYSHANDLE* record = nullptr;
    {
        TarnSystem::MutexLock lock(Info().handleMutex);
        record = Info().freeHandles.RemoveHead();
        if (record != nullptr) {
            record->inUse = true;
        }
    }
    if (record == nullptr) {
        PRINT_string(PRINT_CH_ALERT, "OpenOperation::Exec - WARNING every file handle is in use\n");
        // No handle number will carry this file to the caller, so it is closed here, or it would
        // stay open in the driver.
        driver->Close(opened.driverHandle);
        return 0;
    }
    record->driverHandle = opened.driverHandle;
    record->device = opened.device;
    record->driver = driver;
    record->size = driver->Getsize(opened.driverHandle);
    record->position = 0;
    record->root = record;
    // A driver may name another open handle as the parent. The record then takes the parent as its
    // root, whose driver and driver handle ReadPiece passes along, and the parent's device, so
    // that reads of this file queue where the parent's do.
    if (opened.parentHandle != 0) {
        FILESYSHANDLE* parent = TarnFile::Internal::HandleRecord(opened.parentHandle);
        if (parent != nullptr) {
            record->root = parent;
            record->device = parent->device;
        }
    }
    return static_cast<int>(record - Info().handles) + 1;
}

void FreeHandleLocked(FILESYSHANDLE* record) {
    record->inUse = false;
    record->driver = nullptr;
    record->device = nullptr;
    Info().freeHandles.AddHead(record);
}

void FreeHandle(FILESYSHANDLE* record) {
    TarnSystem::MutexLock lock(Info().handleMutex);
    if (record->inUse) {
        FreeHandleLocked(record);
    }
}

void CloseHandle(int handle) {
    FILESYSHANDLE* record = TarnFile::Internal::HandleRecord(handle);
    if (record == nullptr) {
        return;
    }
    // Copied out first: once the record is free, its driver is null and another open may fill it.
    // The driver's Close then runs without the handle mutex.
    TarnFile::DeviceDriver* driver = record->driver;
    const s32 driverHandle = record->driverHandle;
    FreeHandle(record);
    driver->Close(driverHandle);
}

// A file opened through the search path belongs to another device than its open operation: the files
// a going device still holds are closed while its driver is there, so that an uncollected open of
// another device never reaches a driver that has gone.
void CloseFilesOfDriver(TarnFile::DeviceDriver* driver) {
    // The driver handles are gathered under the mutex and closed after it is released, so the
    // drivers' Close does not run while the handle table is locked. A holder of such a handle gets
    // null from HandleRecord until the record is reused.
    std::vector<s32> driverHandles;
    {
        TarnSystem::MutexLock lock(Info().handleMutex);
        for (int i = 0; i < Info().opts.MaxOpenFiles; ++i) {
            FILESYSHANDLE* record = &Info().handles[i];
            if (record->inUse && record->driver == driver) {
                driverHandles.push_back(record->driverHandle);
                FreeHandleLocked(record);
            }
        }
    }
    for (const s32 driverHandle : driverHandles) {
        driver->Close(driverHandle);
    }
}

// The device thread reads the name after the queueing call has returned, when the caller's string
// may be gone. FreeName releases the copy when the operation is collected or discarded.
char* CopyName(const char* name) {
    const std::size_t length = std::strlen(name);
    auto* copy = static_cast<char*>(TarnFile::Internal::Alloc(static_cast<u32>(length + 1), "File System", 0, false));
    if (copy != nullptr) {
        std::memcpy(copy, name, length + 1);
    }
    return copy;
}

void FreeName(FILEOPERATION* op) {
    TarnFile::Internal::Free(op->buffer);
    op->buffer = nullptr;
}

// [SECTION] Execution

void OpenOperation::Exec() {
    const unsigned mode = static_cast<unsigned>(offset);
    const OpenResult opened = OpenOnDevice(device, static_cast<const char*>(buffer), mode);
    if (opened.driverHandle == -1) {
        status = static_cast<s8>(FILESYS_STATUS_OPENFAILED);
        return;
    }
    TarnFile::DeviceDriver* driver = opened.device->driver;
    if ((mode & FILESYS_MODE_PROBE) != 0) {
        // A probe just tells whether the file opens. handle stays -1, so Complete returns done: 1
        // here, 0 after a failed open.
        driver->Close(opened.driverHandle);
        done = 1;
        status = FILESYS_STATUS_DONE;
        return;
    }
    handle = TakeHandle(opened, driver);
    status = static_cast<s8>(handle != 0 ? FILESYS_STATUS_DONE : FILESYS_STATUS_OPENFAILED);
    if (handle == 0) {
        handle = -1;
    }
}

s64 OpenOperation::Complete() {
    FreeName(this);
    if (handle == -1) {
        return static_cast<s64>(done);
    }
    if (cancelled != 0) {
        // Cancelled while it ran: the caller gets no handle, so the file has to be closed here or
        // its record would stay taken.
        CloseHandle(handle);
        return 0;
    }
    // Its device may have gone, closing the file, since the open ran.
    return TarnFile::Internal::HandleRecord(handle) != nullptr ? handle : 0;
}

void OpenOperation::Discard() {
    FreeName(this);
    if (handle != -1) {
        CloseHandle(handle);
    }
}

void ExistOperation::Exec() {
    const OpenResult opened = OpenOnDevice(device, static_cast<const char*>(buffer), static_cast<unsigned>(offset));
    if (opened.driverHandle != -1) {
        opened.device->driver->Close(opened.driverHandle);
    }
    done = opened.driverHandle != -1 ? 1 : 0;
    status = FILESYS_STATUS_DONE;
}

s64 ExistOperation::Complete() {
    FreeName(this);
    return static_cast<s64>(done);
}

void ExistOperation::Discard() {
    FreeName(this);
}

void CloseOperation::Exec() {
    status = FILESYS_STATUS_DONE;
}

s64 CloseOperation::Complete() {
    CloseHandle(handle);
    return 1;
}

// One piece of a read. While bytes remain the status stays running and the device thread queues the
// read again, so better priorities run between pieces.
void ReadPiece(FILEOPERATION* op) {
    FILESYSHANDLE* file = TarnFile::Internal::HandleRecord(op->handle);
    // The file may have been closed between two pieces; the read then ends with the count it has
    // in done.
    if (file == nullptr) {
        op->status = FILESYS_STATUS_DONE;
        return;
    }
    FILESYSHANDLE* root = file->root;
    // Each piece seeks anew, because other reads of the same file can run between pieces and move
    // the position. That position is kept in the root, which files with the same parent share.
    root->position = file->driver->Seek(file->driverHandle, op->offset, 0, root->driver, root->driverHandle);
    // Piece sizes are worked out in 64 bits: a count whose low 32 bits are 0 must not read nothing
    // for ever.
    u64 piece = op->remaining;
    if (op->large) {
        // With LargestRead at 32768 and no optimal size, a large read of 100000 bytes takes four
        // pieces: three of 32768 and one of 1696.
        piece = std::min<u64>(piece, static_cast<u64>(std::max(Info().opts.LargestRead, 1)));
    }
    const u32 optimal = file->driver->GetOptimalReadSize();
    if (optimal != 0) {
        piece = std::min<u64>(piece, optimal);
    }
    piece = std::min<u64>(piece, 0x7FFFFFFFu);
    s32 n = file->driver->Read(file->driverHandle, op->buffer, static_cast<u32>(piece), root->driver, root->driverHandle);
    // A negative answer counts as 0 bytes, which the test below treats as a short read; an answer
    // above the piece is cut, so that remaining cannot wrap below 0.
    n = std::clamp<s32>(n, 0, static_cast<s32>(piece));
    op->remaining -= static_cast<u64>(n);
    op->offset += static_cast<u64>(n);
    op->done += static_cast<u64>(n);
    op->buffer = static_cast<u8*>(op->buffer) + n;
    // A full piece with more to go leaves the status at 0, the mark by which DeviceThreadProc
    // queues the read again. A short piece ends the read, so a request reaching past the end of
    // the file finishes with fewer bytes in done.
    if (op->remaining != 0 && static_cast<u64>(n) == piece) {
        return;
    }
    op->status = FILESYS_STATUS_DONE;
}

void ReadOperation::Exec() {
    ReadPiece(this);
}

s64 ReadOperation::Complete() {
    return static_cast<s64>(done);
}

void ReadLargeOperation::Exec() {
    ReadPiece(this);
}

s64 ReadLargeOperation::Complete() {
    return static_cast<s64>(done);
}

void SizeOperation::Exec() {
    FILESYSHANDLE* file = TarnFile::Internal::HandleRecord(handle);
    done = file != nullptr ? file->size : 0;
    status = FILESYS_STATUS_DONE;
}

s64 SizeOperation::Complete() {
    return static_cast<s64>(done);
}

// Takes the first pending operation if its priority may start now; the caller holds the queue mutex.
FILEOPERATION* TakeNextLocked(FILEDEVICE* device, bool* cancelled) {
    FILEOPERATION* first = device->pending.head;
    // The list is sorted by priority, so if the first may not start, none may. With a limit of
    // 100, priority 100 runs and 101 waits.
    if (first == nullptr || static_cast<s32>(first->priority) > device->priorityLimit) {
        return nullptr;
    }
    FILEOPERATION* op = device->pending.RemoveHead();
    device->current = op;
    *cancelled = op->cancelled != 0;
    return op;
}

int DeviceThreadProc(void* arg) {
    FILEDEVICE* device = static_cast<FILEDEVICE*>(arg);
    // running is set before the signal, since StartDevice waits for that signal and NewOperation
    // then tests running.
    device->running.store(true, std::memory_order_release);
    SIGNAL_set(&device->complete);
    // The next operation to run, when one was taken while the queue mutex was held for another reason.
    FILEOPERATION* op = nullptr;
    bool cancelled = false;
    // An operation already taken is carried through even when quit is set; those still pending
    // stay queued for RemoveDevice to discard.
    while (op != nullptr || !device->quit.load(std::memory_order_acquire)) {
        if (op == nullptr) {
            TarnSystem::MutexLock lock(device->queueMutex);
            op = TakeNextLocked(device, &cancelled);
        }
        if (op == nullptr) {
            // Also reached while the priority limit holds the first operation back; FILESYS_atomic
            // sets the signal when it lifts the limit.
            SIGNAL_wait(&device->work);
            continue;
        }
        if (!cancelled) {
            op->Exec();
        }
        int status;
        int id;
        void* data;
        FILESYSCALLBACK callback;
        {
            TarnSystem::MutexLock lock(device->queueMutex);
            if (op->status == 0 && op->cancelled == 0) {
                // A read with pieces left goes back in the queue; what runs next is taken under the
                // same lock. Queued only here, a read cancelled while its piece ran is reported once.
                device->current = nullptr;
                InsertInOrder(device, op);
                op = device->quit.load(std::memory_order_acquire) ? nullptr : TakeNextLocked(device, &cancelled);
                continue;
            }
            // The operation counts as finished from here on, before its callback has run. A waiter
            // may therefore return and collect it while the callback is still running, so what
            // data points to must outlast the callback and not just the wait.
            device->completed.AddHead(op);
            if (device->current == op) {
                device->current = nullptr;
            }
            status = ReportedStatus(op);
            id = op->id;
            data = op->data;
            callback = op->callback;
        }
        op = nullptr;
        // From here the record may be collected by another thread at any time.
        if (callback != nullptr) {
            callback(id, status, data);
        }
        SIGNAL_set(&device->complete);
        {
            TarnSystem::MutexLock lock(device->queueMutex);
            // mainWaiter points into the stack of the waiting main thread. MainThreadWait takes it
            // back under this mutex before it destroys the signal, so the pointer must not be used
            // outside the lock.
            if (device->mainWaiter != nullptr) {
                SIGNAL_set(device->mainWaiter);
            }
        }
    }
    device->running.store(false, std::memory_order_release);
    return 0;
}

// Handle check at the public entries.
FILESYSHANDLE* CheckedHandle(int handle, const char* caller) {
    FILESYSHANDLE* record = TarnFile::Internal::HandleRecord(handle);
    if (record == nullptr) {
        PRINT_string(PRINT_CH_ALERT, "%s - WARNING %d is not an open file handle\n", caller, handle);
    }
    return record;
}

template <typename Operation>
int QueueOnHandle(int handle, int priority, void* data, const char* caller, Operation** out) {
    *out = nullptr;
    if (!Ready()) {
        return 0;
    }
    FILESYSHANDLE* record = CheckedHandle(handle, caller);
    if (record == nullptr) {
        return 0;
    }
    // Returned without being queued: the caller still has fields to fill, and once AddToQueue has
    // run the device thread may use them. The operation goes to the device in the handle record,
    // which can differ from the one the open was queued on.
    Operation* op = NewOperation<Operation>(record->device, priority, data);
    if (op == nullptr) {
        return 0;
    }
    op->handle = handle;
    *out = op;
    return op->id;
}

template <typename Operation>
int QueueByName(const char* name, unsigned mode, int priority, void* data, const char* caller) {
    if (!Ready() || name == nullptr) {
        return 0;
    }
    FILEDEVICE* device = FILE_nametodevice(name);
    if (device == nullptr) {
        PRINT_string(PRINT_CH_ALERT, "%s - WARNING no device serves \"%s\"\n", caller, name);
        return 0;
    }
    char* copy = CopyName(name);
    if (copy == nullptr) {
        return 0;
    }
    Operation* op = NewOperation<Operation>(device, priority, data);
    if (op == nullptr) {
        TarnFile::Internal::Free(copy);
        return 0;
    }
    op->offset = mode;
    op->buffer = copy;
    // Read before queueing: afterwards the operation can finish and be collected by another
    // thread, and its record reused.
    const int id = op->id;
    AddToQueue(op);
    return id;
}

void DiscardList(TarnStd::ListSingle<FILEOPERATION>& list) {
    while (FILEOPERATION* op = list.RemoveHead()) {
        op->Discard();
        ReleaseOperation(op);
    }
}

// Runs inside FILESYS_atomic, whose limit equals priority. The size and close use one less, so
// they go ahead of others waiting at that priority. priority must be at least 1: 0 - 1 is stored
// as 255, above a limit of 0, and could wait for ever.
int SizeOfNamedFile(int priority, void* data) {
    const char* name = static_cast<const char*>(data);
    const int handle = FILESYS_opensync(name, FILESYS_MODE_READ, priority);
    if (handle == 0) {
        return 0;
    }
    const int size = FILESYS_sizesync(handle, priority - 1);
    FILESYS_closesync(handle, priority - 1);
    return size;
}

}  // namespace

void FILEOPERATION::Cancel() {
    FILEDEVICE* queue = QueueDevice(device);
    int status = 0;
    FILESYSCALLBACK call = nullptr;
    {
        TarnSystem::MutexLock lock(queue->queueMutex);
        if (cancelled != 0) {
            return;
        }
        cancelled = 1;
        if (!queue->pending.Remove(this)) {
            // Running, or finished: the thread reports it when its current piece is done.
            return;
        }
        // The operation was waiting, perhaps between two pieces of a read, so the device thread
        // will not report it. It goes to the completed list and its callback runs on the
        // cancelling thread. It still has to be collected, which gives back its record and name.
        queue->completed.AddHead(this);
        status = FILESYS_STATUS_CANCELLED;
        call = callback;
    }
    if (call != nullptr) {
        call(id, status, data);
    }
    SIGNAL_set(&queue->complete);
}

// [SECTION] Shared state

constinit FILESYSINFO* gpFileSysInfo = nullptr;

extern "C" {

// The options for the next FILE_init, which takes its own copy; a later FILE_setopts does not
// alter a running file system.
constinit FILESYSOPTS gFileSysOpts = {FILESYSOPTS_SIZE, nullptr, 8, 128, 2, 1024, 3, 4096, 32768, 128, 0};
constinit bool bIsFileSysInitialized = false;

void iDefaultFilesysCallbackFunc(int, int, void*) {}

// [SECTION] Start-up and configuration

int FILE_getopts(FILESYSOPTS* opts) {
    if (opts == nullptr) {
        return 0;
    }
    const s32 callerSize = opts->size;
    // The caller states how large its structure is. One larger than ours is cleared first, so that
    // its unknown tail reads as 0; a smaller one receives just its first callerSize bytes of
    // options.
    if (callerSize > FILESYSOPTS_SIZE) {
        std::memset(static_cast<void*>(opts), 0, static_cast<std::size_t>(callerSize));
    }
    const std::size_t bytes = static_cast<std::size_t>(std::clamp<s32>(callerSize, 0, FILESYSOPTS_SIZE));
    std::memcpy(static_cast<void*>(opts), &gFileSysOpts, bytes);
    opts->size = FILESYSOPTS_SIZE;
    return 1;
}

int FILE_setopts(const FILESYSOPTS* opts) {
    if (opts == nullptr) {
        return 0;
    }
    const s32 callerSize = opts->size;
    if (callerSize < FILESYSOPTS_SIZE) {
        // A shorter structure leaves the rest at 0, not at the defaults, and FILE_init refuses
        // some of those zeros, for instance fewer than 2 devices.
        std::memset(static_cast<void*>(&gFileSysOpts), 0, FILESYSOPTS_SIZE);
    }
    const std::size_t bytes = static_cast<std::size_t>(std::clamp<s32>(callerSize, 0, FILESYSOPTS_SIZE));
    std::memcpy(static_cast<void*>(&gFileSysOpts), opts, bytes);
    return 1;
}

// The sections and their rounding have to match the carving in FILE_init one for one, or the
// arrays would run past the block. Negative options count as 0, because this can be called before
// FILE_init has checked them.
int FILE_overhead(void) {
    const FILESYSOPTS& o = gFileSysOpts;
    std::size_t bytes = AlignUp(sizeof(FILESYSINFO), kSectionAlign);
    bytes += AlignUp(static_cast<std::size_t>(std::max(o.nSearchLocs, 0)) * sizeof(char*), kSectionAlign);
    bytes += AlignUp(static_cast<std::size_t>(std::max(o.SearchPathSize, 0)), kSectionAlign);
    bytes += AlignUp(static_cast<std::size_t>(std::max(o.MaxFileOps, 0)) * kOpRecordStride, kSectionAlign);
    bytes += AlignUp(static_cast<std::size_t>(std::max(o.MaxOpenFiles, 0)) * sizeof(FILESYSHANDLE), kSectionAlign);
    bytes += static_cast<std::size_t>(std::max(o.MaxDevices, 0)) * sizeof(FILEDEVICE);
    // Slack for aligning the start of memory given by the caller.
    bytes += kSectionAlign;
    return static_cast<int>(bytes);
}

int FILE_init(void* memory, int size) {
    if (bIsFileSysInitialized) {
        PRINT_string(PRINT_CH_ALERT, "FILE_init - WARNING the file system already exists\n");
        return 0;
    }
    const FILESYSOPTS opts = gFileSysOpts;
    // Device 0 and 1 are built in; the device index is the low byte of every operation id.
    if (opts.MaxDevices < 2 || opts.MaxDevices > 256 || opts.MaxFileOps < 1 || opts.MaxOpenFiles < 0 ||
        opts.nSearchLocs < 1 || opts.SearchPathSize < 8 || opts.ThreadStackSize < 0 || opts.LargestRead < 1) {
        PRINT_string(PRINT_CH_ALERT, "FILE_init - WARNING the options cannot make a file system\n");
        return 0;
    }
    const int need = FILE_overhead();
    void* ownBlock = nullptr;
    if (memory == nullptr) {
        if (opts.allocator == nullptr) {
            PRINT_string(PRINT_CH_ALERT, "FILE_init - WARNING no allocator and no memory given\n");
            return 0;
        }
        const Zeph::TagValuePair alignment(Zeph::kTagAlignment, 16u);
        Zeph::TagValuePair named(Zeph::kTagAllocationName, static_cast<const void*>("File System"));
        named.mNext = &alignment;
        ownBlock = opts.allocator->Alloc(static_cast<u32>(need), named);
        if (ownBlock == nullptr) {
            PRINT_string(PRINT_CH_ALERT, "FILE_init - WARNING no memory for the file system (%d bytes)\n", need);
            return 0;
        }
        memory = ownBlock;
    } else if (size < need) {
        PRINT_string(PRINT_CH_ALERT, "FILE_init - WARNING %d bytes given, %d needed\n", size, need);
        return 0;
    }
    std::memset(memory, 0, static_cast<std::size_t>(need));

    auto* at = reinterpret_cast<unsigned char*>(AlignUp(reinterpret_cast<std::uintptr_t>(memory), kSectionAlign));
    auto* info = new (at) FILESYSINFO();
    at += AlignUp(sizeof(FILESYSINFO), kSectionAlign);
    info->locations = reinterpret_cast<char**>(at);
    at += AlignUp(static_cast<std::size_t>(opts.nSearchLocs) * sizeof(char*), kSectionAlign);
    info->searchPath = reinterpret_cast<char*>(at);
    at += AlignUp(static_cast<std::size_t>(opts.SearchPathSize), kSectionAlign);
    info->ops = at;
    at += AlignUp(static_cast<std::size_t>(opts.MaxFileOps) * kOpRecordStride, kSectionAlign);
    info->handles = reinterpret_cast<FILESYSHANDLE*>(at);
    at += AlignUp(static_cast<std::size_t>(opts.MaxOpenFiles) * sizeof(FILESYSHANDLE), kSectionAlign);
    info->deviceArray = reinterpret_cast<FILEDEVICE*>(at);
    info->opts = opts;
    info->ownBlock = ownBlock;

    for (int i = 0; i < opts.MaxFileOps; ++i) {
        auto* record = new (info->ops + static_cast<std::size_t>(i) * kOpRecordStride) FILESYSINFO::FreeRecord();
        info->freeOps.AddTail(record);
    }
    for (int i = 0; i < opts.MaxOpenFiles; ++i) {
        FILESYSHANDLE* record = new (&info->handles[i]) FILESYSHANDLE();
        info->freeHandles.AddTail(record);
    }
    for (int i = 0; i < opts.MaxDevices; ++i) {
        FILEDEVICE* record = new (&info->deviceArray[i]) FILEDEVICE();
        info->freeDevices.AddTail(record);
    }
    info->opMutex.Create();
    info->handleMutex.Create();
    info->serialMutex.Create();
    info->configMutex.Create();
    info->serial = 1;
    gpFileSysInfo = info;

    // The order matters. The free devices were listed by index and AddDevice takes the head, so
    // the first one added gets index 0, which OpenOnDevice treats as the one that searches the
    // path and QueueDevice as the thread for devices without their own.
    TarnFile::AddDevice(&nulldrv, 0);
    TarnFile::AddDevice(libdevice, 0);
    TarnFile::SetSearchPath("dvd:");
    FILEDEVICE* first = FILE_nametodevice(info->locations[0]);
    if (first != nullptr) {
        EnsureStarted(first);
    }
    SYSTEM_addexit(&FILE_restore);
    bIsFileSysInitialized = true;
    return 1;
}

void FILE_restore(void) {
    if (gpFileSysInfo == nullptr) {
        return;
    }
    // Cleared first, so that new queued calls are refused; gpFileSysInfo stays until the devices
    // are gone, because removing them needs it. A second call, such as the one at exit after a
    // manual one, finds it null and returns.
    bIsFileSysInitialized = false;
    FILESYSINFO* info = gpFileSysInfo;
    // Every thread stops before any driver goes, since dropped operations may close files of
    // other devices.
    for (int i = 0; i < info->opts.MaxDevices; ++i) {
        if (IsRegistered(&info->deviceArray[i])) {
            StopThread(&info->deviceArray[i]);
        }
    }
    for (int i = 0; i < info->opts.MaxDevices; ++i) {
        TarnFile::RemoveDevice(static_cast<unsigned>(i));
    }
    // Read out before the destructor runs, since the block to free contains info itself.
    void* ownBlock = info->ownBlock;
    Zeph::Allocator::IAllocator* allocator = info->opts.allocator;
    info->~FILESYSINFO();
    gpFileSysInfo = nullptr;
    if (ownBlock != nullptr) {
        allocator->Free(ownBlock, 0);
    }
}

// There are three forms of name: "dvd:/a" goes to the device of its prefix, or gives null when
// none has it; "/a" goes to the device of the first search location; "a" goes to device 0, which
// tries the locations in turn.
FILEDEVICE* FILE_nametodevice(const char* name) {
    if (gpFileSysInfo == nullptr || name == nullptr) {
        return nullptr;
    }
    if (std::strchr(name, ':') != nullptr) {
        return DeviceOfPrefix(name, PrefixLength(name));
    }
    if (name[0] == '/' || name[0] == '\\') {
        TarnSystem::MutexLock lock(Info().configMutex);
        const char* first = Info().locations[0];
        if (first == nullptr || std::strchr(first, ':') == nullptr) {
            return nullptr;
        }
        return DeviceOfPrefix(first, PrefixLength(first));
    }
    return Device0();
}

int FILE_exists(const char* name) {
    return FILESYS_existssync(name, 100);
}

int FILE_size(const char* name) {
    if (!Ready() || name == nullptr) {
        return 0;
    }
    FILEDEVICE* device = FILE_nametodevice(name);
    if (device == nullptr) {
        return 0;
    }
    // The limit of 100 holds back worse priorities on this device's queue until the open, size and
    // close are through.
    return FILESYS_atomic(&SizeOfNamedFile, device, 100, const_cast<char*>(name));
}

// [SECTION] Queued operations

int FILESYS_open(const char* name, unsigned mode, int priority, void* data) {
    return QueueByName<OpenOperation>(name, mode, priority, data, "FILESYS_open");
}

int FILESYS_exists(const char* name, int priority, void* data) {
    return QueueByName<ExistOperation>(name, FILESYS_MODE_READ | FILESYS_MODE_PROBE | FILESYS_MODE_FASTINFO, priority,
                                       data, "FILESYS_exists");
}

int FILESYS_close(int handle, int priority, void* data) {
    CloseOperation* op = nullptr;
    const int id = QueueOnHandle(handle, priority, data, "FILESYS_close", &op);
    if (op != nullptr) {
        AddToQueue(op);
    }
    return id;
}

int FILESYS_size(int handle, int priority, void* data) {
    SizeOperation* op = nullptr;
    const int id = QueueOnHandle(handle, priority, data, "FILESYS_size", &op);
    if (op != nullptr) {
        AddToQueue(op);
    }
    return id;
}

int FILESYS_read(int handle, int offset, void* buffer, int bytes, int priority, void* data) {
    ReadOperation* op = nullptr;
    const int id = QueueOnHandle(handle, priority, data, "FILESYS_read", &op);
    if (op != nullptr) {
        // The fields are complete before AddToQueue hands the operation to the device thread. The
        // driver fills the buffer from that thread, so it must stay valid until the read has
        // finished.
        op->offset = static_cast<u64>(static_cast<s64>(offset));
        op->remaining = static_cast<u64>(std::max(bytes, 0));
        op->buffer = buffer;
        AddToQueue(op);
    }
    return id;
}

int FILESYS_readlarge(int handle, u64 offset, void* buffer, u64 bytes, int priority, void* data) {
    ReadLargeOperation* op = nullptr;
    const int id = QueueOnHandle(handle, priority, data, "FILESYS_readlarge", &op);
    if (op != nullptr) {
        op->offset = offset;
        op->remaining = bytes;
        op->buffer = buffer;
        op->large = true;
        AddToQueue(op);
    }
    return id;
}

// [SECTION] Completion

int FILESYS_opstatus(int id) {
    FILEDEVICE* device = DeviceOfId(id);
    if (device == nullptr) {
        return FILESYS_STATUS_UNKNOWN;
    }
    TarnSystem::MutexLock lock(device->queueMutex);
    FILEOPERATION* op = nullptr;
    switch (Locate(device, id, &op)) {
        case Where::Queued: return FILESYS_STATUS_BUSY;
        case Where::Finished: return ReportedStatus(op);
        case Where::Nowhere: break;
    }
    return FILESYS_STATUS_UNKNOWN;
}

namespace {

// The main thread's pause between two passes of its wait: 1 ms, cut short when the device finishes
// an operation, so the wait ends as soon as its operation has and not up to a millisecond later.
struct MainThreadPause {
    OSAlarm alarm;
    SIGNAL signal;
};

void EndMainThreadPause(OSAlarm* alarm, OSContext*) {
    auto* pause = reinterpret_cast<MainThreadPause*>(reinterpret_cast<char*>(alarm) - offsetof(MainThreadPause, alarm));
    SIGNAL_set(&pause->signal);
}

// Polls, running the sync tasks on every pass (a sync task may itself wait for a file operation).
int MainThreadWait(FILEDEVICE* device, int id) {
    constexpr OSTime kPassTicks = OS_TIMER_CLOCK / 1000;
    MainThreadPause pause;
    SIGNAL_create(&pause.signal);
    OSCreateAlarm(&pause.alarm);
    SIGNAL* outer;
    {
        TarnSystem::MutexLock lock(device->queueMutex);
        // A sync task run below may itself wait on this device. That inner wait puts its own
        // signal here and restores the outer one when it ends.
        outer = device->mainWaiter;
        device->mainWaiter = &pause.signal;
    }
    int status;
    for (;;) {
        status = FILESYS_opstatus(id);
        if (status != FILESYS_STATUS_BUSY) {
            break;
        }
        SYNCTASK_run();
        // The alarm also bounds the wait for completions that do not set mainWaiter:
        // FILEOPERATION::Cancel sets the device's completion signal alone.
        OSSetAlarm(&pause.alarm, kPassTicks, &EndMainThreadPause);
        SIGNAL_wait(&pause.signal);
        OSCancelAlarm(&pause.alarm);  // also waits for a handler still running
    }
    {
        TarnSystem::MutexLock lock(device->queueMutex);
        device->mainWaiter = outer;
    }
    SIGNAL_destroy(&pause.signal);
    return status;
}

}  // namespace

// Must not be called from a callback on a device's thread for an operation in that device's own
// queue: the thread that would run it is the one waiting.
int FILESYS_waitop(int id) {
    FILEDEVICE* device = DeviceOfId(id);
    if (device == nullptr) {
        return FILESYS_STATUS_UNKNOWN;
    }
    if (THREAD_iscurrent(nullptr)) {
        return MainThreadWait(device, id);
    }
    // The completion signal wakes one waiter per completion. When several threads wait on one device,
    // a waiter that took a wake-up meant for another passes it on.
    {
        TarnSystem::MutexLock lock(device->queueMutex);
        ++device->waiters;
    }
    int status;
    for (;;) {
        status = FILESYS_opstatus(id);
        if (status != FILESYS_STATUS_BUSY) {
            break;
        }
        SIGNAL_wait(&device->complete);
        bool others;
        {
            TarnSystem::MutexLock lock(device->queueMutex);
            others = device->waiters > 1;
        }
        // Say A and B wait, B's operation finishes and A wakes. A's own is still busy, so A sets
        // the signal again and yields to let B take it.
        if (others && FILESYS_opstatus(id) == FILESYS_STATUS_BUSY) {
            SIGNAL_set(&device->complete);
            THREAD_yield(1);
        }
    }
    bool others;
    {
        TarnSystem::MutexLock lock(device->queueMutex);
        --device->waiters;
        others = device->waiters > 0;
    }
    if (others) {
        SIGNAL_set(&device->complete);
    }
    return status;
}

s64 FILESYS_completeop64(int id) {
    FILEDEVICE* device = DeviceOfId(id);
    if (device == nullptr) {
        return 0;
    }
    FILEOPERATION* op = nullptr;
    {
        TarnSystem::MutexLock lock(device->queueMutex);
        // An unfinished operation stays where it is and can be collected later; the 0 returned
        // here is not its result.
        if (Locate(device, id, &op) != Where::Finished) {
            PRINT_string(PRINT_CH_ALERT, "FILESYS_completeop - WARNING operation %08x is unknown or has not finished\n",
                         static_cast<unsigned>(id));
            return 0;
        }
        device->completed.Remove(op);
    }
    // Outside the queue mutex, since Complete may close a file through its driver. The operation
    // is off the lists by then, so a second collection of the same id finds nothing.
    const s64 result = op->Complete();
    ReleaseOperation(op);
    return result;
}

int FILESYS_completeop(int id) {
    // Keeps the low 32 bits: a read of 0x100000000 bytes comes back as 0, so big results need the
    // 64-bit call.
    return static_cast<int>(FILESYS_completeop64(id));
}

void FILESYS_callbackop(int id, FILESYSCALLBACK callback) {
    FILEDEVICE* device = DeviceOfId(id);
    if (device == nullptr) {
        return;
    }
    int status = 0;
    void* data = nullptr;
    {
        TarnSystem::MutexLock lock(device->queueMutex);
        FILEOPERATION* op = nullptr;
        switch (Locate(device, id, &op)) {
            case Where::Queued:
                // The device thread reads callback under this same mutex when it finishes the
                // operation. A callback set before that runs there, one set after it runs below,
                // and none is lost between the two.
                op->callback = callback;
                return;
            case Where::Nowhere:
                return;
            case Where::Finished:
                status = ReportedStatus(op);
                data = op->data;
                break;
        }
    }
    // Called without the queue mutex: the callback may queue work on another device, whose own
    // finished callbacks may queue work here, and holding both would deadlock.
    if (callback != nullptr) {
        callback(id, status, data);
    }
}

void FILESYS_priorityop(int id, int priority) {
    FILEDEVICE* device = DeviceOfId(id);
    if (device == nullptr) {
        return;
    }
    {
        TarnSystem::MutexLock lock(device->queueMutex);
        FILEOPERATION* op = nullptr;
        // Just pending operations move; one that is running, a read's current piece included,
        // keeps its priority.
        for (FILEOPERATION* at = device->pending.head; at != nullptr; at = at->link) {
            if (at->id == id) {
                op = at;
                break;
            }
        }
        if (op == nullptr) {
            return;
        }
        // Taken out and put back, because a priority changed in place would break the order that
        // InsertInOrder and TakeNextLocked rely on.
        device->pending.Remove(op);
        op->priority = static_cast<u8>(priority);
        InsertInOrder(device, op);
    }
    SIGNAL_set(&device->work);
}

int FILESYS_atomic(int (*fn)(int priority, void* data), FILEDEVICE* device, int priority, void* data) {
    if (!Ready() || fn == nullptr || device == nullptr) {
        return 0;
    }
    EnsureStarted(device);
    FILEDEVICE* queue = QueueDevice(device);
    if (!queue->running.load(std::memory_order_acquire)) {
        return 0;
    }
    // Held until the limit is restored, so that another thread's atomic call cannot save this
    // one's limit as previous and put it back later.
    queue->atomicMutex.Lock();
    s32 previous;
    {
        TarnSystem::MutexLock lock(queue->queueMutex);
        previous = queue->priorityLimit;
        // Operations with a number above priority now wait; one already running is not stopped. fn
        // has to queue its own work on this device at priority or lower, as anything above would
        // leave it waiting for ever.
        queue->priorityLimit = priority;
    }
    const int result = fn(priority, data);
    {
        TarnSystem::MutexLock lock(queue->queueMutex);
        queue->priorityLimit = previous;
    }
    SIGNAL_set(&queue->work);
    queue->atomicMutex.Unlock();
    return result;
}

// [SECTION] Synchronous calls

namespace {

// Waits for an operation just started and gives its result; 0 when it could not be started.
int FinishSync(int id) {
    if (id == 0) {
        return 0;
    }
    // The status is dropped: a failed open shows as the 0 that its collection returns.
    FILESYS_waitop(id);
    return FILESYS_completeop(id);
}

}  // namespace

int FILESYS_opensync(const char* name, unsigned mode, int priority) {
    return FinishSync(FILESYS_open(name, mode, priority, nullptr));
}

// Goes through the large read, so it runs in pieces of at most LargestRead and operations with a
// lower priority number can come between them; a negative count reads nothing.
int FILESYS_readsync(int handle, int offset, void* buffer, int bytes, int priority) {
    return FinishSync(FILESYS_readlarge(handle, static_cast<u64>(static_cast<s64>(offset)), buffer,
                                        static_cast<u64>(std::max(bytes, 0)), priority, nullptr));
}

int FILESYS_closesync(int handle, int priority) { return FinishSync(FILESYS_close(handle, priority, nullptr)); }

int FILESYS_sizesync(int handle, int priority) { return FinishSync(FILESYS_size(handle, priority, nullptr)); }

int FILESYS_existssync(const char* name, int priority) {
    return FinishSync(FILESYS_exists(name, priority, nullptr));
}

}  // extern "C"

// [SECTION] Devices and the search path

namespace TarnFile {

int AddDevice(DeviceDriver* driver, unsigned flags) {
    if (gpFileSysInfo == nullptr || driver == nullptr) {
        return -1;
    }
    TarnSystem::MutexLock lock(Info().configMutex);
    FILEDEVICE* device = Info().freeDevices.RemoveHead();
    if (device == nullptr) {
        PRINT_string(PRINT_CH_ALERT, "TarnFile::AddDevice - WARNING every device record is taken\n");
        return -1;
    }
    // The driver is stored, not owned, and must outlive the registration; its Init waits for the
    // device's first use.
    device->driver = driver;
    device->noThread = (flags & 1u) != 0;
    device->running.store(false, std::memory_order_relaxed);
    Info().devices.AddTail(device);
    return Internal::DeviceIndex(device);
}

void RemoveDevice(unsigned index) {
    if (gpFileSysInfo == nullptr || index >= static_cast<unsigned>(Info().opts.MaxDevices)) {
        return;
    }
    FILEDEVICE* device = &Info().deviceArray[index];
    {
        TarnSystem::MutexLock lock(Info().configMutex);
        // Unregistered first, so that names and ids stop leading here before anything is torn
        // down. A second removal finds nothing to remove and returns.
        if (!Info().devices.Remove(device)) {
            return;
        }
    }
    if (device->started) {
        if (!device->noThread) {
            StopThread(device);
            // Operations nobody collected go with the device.
            if (device->current != nullptr) {
                device->current->Discard();
                ReleaseOperation(device->current);
                device->current = nullptr;
            }
            DiscardList(device->pending);
            DiscardList(device->completed);
            SIGNAL_destroy(&device->work);
            SIGNAL_destroy(&device->complete);
            // Freed after StopThread has waited for the exit, as the thread was running on this
            // stack.
            Internal::Free(device->stack);
            device->stack = nullptr;
            device->queueMutex.Destroy();
            device->atomicMutex.Destroy();
        }
        CloseFilesOfDriver(device->driver);
        device->running.store(false, std::memory_order_release);
        device->driver->Restore();
    }
    device->driver = nullptr;
    device->noThread = false;
    device->started = false;
    device->quit.store(false, std::memory_order_relaxed);
    TarnSystem::MutexLock lock(Info().configMutex);
    Info().freeDevices.AddTail(device);
}

bool SetSearchPath(const char* path) {
    if (gpFileSysInfo == nullptr || path == nullptr) {
        return false;
    }
    const std::size_t length = std::strlen(path);
    // One more location than separators: "a:;b:" has 2, and an empty path has 1 empty location,
    // which ends a search at once.
    int count = 1;
    for (const char* at = path; *at != '\0'; ++at) {
        count += *at == ';' ? 1 : 0;
    }
    // Checked before anything is written, so a refused path leaves the old one in force.
    if (length + 1 > static_cast<std::size_t>(Info().opts.SearchPathSize) || count > Info().opts.nSearchLocs) {
        PRINT_string(PRINT_CH_ALERT, "TarnFile::SetSearchPath - WARNING \"%s\" does not fit\n", path);
        return false;
    }
    TarnSystem::MutexLock lock(Info().configMutex);
    char* text = Info().searchPath;
    // The text is cut up in place and the locations point into it, so path must not lie in
    // searchPath itself, and the text behind a location can change once configMutex is released.
    std::memcpy(text, path, length + 1);
    for (int i = 0; i < Info().opts.nSearchLocs; ++i) {
        Info().locations[i] = nullptr;
    }
    int location = 0;
    char* start = text;
    for (char* at = text;; ++at) {
        if (*at != ';' && *at != '\0') {
            continue;
        }
        const bool end = *at == '\0';
        *at = '\0';
        // A separator just before the ";" or the end is dropped.
        if (at > start && (at[-1] == '/' || at[-1] == '\\')) {
            at[-1] = '\0';
        }
        Info().locations[location++] = start;
        if (end) {
            break;
        }
        start = at + 1;
    }
    return true;
}

bool AddSearchLocation(const char* location, bool first) {
    if (gpFileSysInfo == nullptr || location == nullptr) {
        return false;
    }
    const auto size = static_cast<u32>(Info().opts.SearchPathSize);
    // The new path is put together in separate memory, because SetSearchPath overwrites the text
    // that the present locations point into.
    auto* old = static_cast<char*>(Internal::Alloc(size, "File System", 0, false));
    auto* joined = static_cast<char*>(Internal::Alloc(size * 2, "File System", 0, false));
    if (old == nullptr || joined == nullptr) {
        Internal::Free(old);
        Internal::Free(joined);
        return false;
    }
    old[0] = '\0';
    {
        TarnSystem::MutexLock lock(Info().configMutex);
        std::size_t used = 0;
        for (int i = 0; i < Info().opts.nSearchLocs; ++i) {
            const char* at = Info().locations[i];
            if (at == nullptr || at[0] == '\0') {
                break;
            }
            const int written = std::snprintf(old + used, size - used, "%s%s", used != 0 ? ";" : "", at);
            // snprintf returns the length it wanted, even when it cut the text; the limit keeps
            // used below size, so size - used stays at least 1.
            used = std::min<std::size_t>(used + static_cast<std::size_t>(std::max(written, 0)), size - 1);
        }
    }
    if (old[0] == '\0') {
        std::snprintf(joined, size * 2, "%s", location);
    } else if (first) {
        std::snprintf(joined, size * 2, "%s;%s", location, old);
    } else {
        std::snprintf(joined, size * 2, "%s;%s", old, location);
    }
    // joined has room for twice SearchPathSize, so an overlong result, even a cut one, still
    // exceeds the option and is refused there.
    const bool set = SetSearchPath(joined);
    Internal::Free(old);
    Internal::Free(joined);
    return set;
}

bool GetInfoFastByName(const char* name, unsigned mode, u64& location, u64& size) {
    location = 0;
    size = 0;
    if (!Ready() || name == nullptr) {
        return false;
    }
    FILEDEVICE* device = FILE_nametodevice(name);
    if (device == nullptr) {
        return false;
    }
    EnsureStarted(device);
    // Runs on the calling thread, past the queue, so the driver has to cope with calls from a
    // thread other than its device's. The file is closed again before returning and takes no
    // handle record.
    const OpenResult opened = OpenOnDevice(device, name, mode | FILESYS_MODE_FASTINFO | FILESYS_MODE_READ);
    if (opened.driverHandle == -1) {
        return false;
    }
    DeviceDriver* driver = opened.device->driver;
    location = driver->QueryLocation(opened.driverHandle);
    size = driver->Getsize(opened.driverHandle);
    driver->Close(opened.driverHandle);
    return true;
}

bool GetInfoFastByHandle(int handle, u64& location, u64& size) {
    location = 0;
    size = 0;
    if (!Ready()) {
        return false;
    }
    FILESYSHANDLE* record = CheckedHandle(handle, "TarnFile::GetInfoFastByHandle");
    if (record == nullptr) {
        return false;
    }
    location = record->driver->QueryLocation(record->driverHandle);
    size = record->size;
    return true;
}

namespace Internal {

int DeviceIndex(const FILEDEVICE* device) {
    return static_cast<int>(device - Info().deviceArray);
}

FILEDEVICE* DeviceAt(int index) {
    if (gpFileSysInfo == nullptr || index < 0 || index >= Info().opts.MaxDevices) {
        return nullptr;
    }
    return &Info().deviceArray[index];
}

FILESYSHANDLE* HandleRecord(int handle) {
    if (gpFileSysInfo == nullptr || handle < 1 || handle > Info().opts.MaxOpenFiles) {
        return nullptr;
    }
    FILESYSHANDLE* record = &Info().handles[handle - 1];
    // Handle numbers are reused: a stale one gives null until another open takes the record, and
    // then means the new file.
    return record->inUse.load(std::memory_order_acquire) ? record : nullptr;
}

void CancelOp(int id) {
    FILEDEVICE* device = DeviceOfId(id);
    if (device == nullptr) {
        return;
    }
    FILEOPERATION* op = nullptr;
    {
        TarnSystem::MutexLock lock(device->queueMutex);
        if (Locate(device, id, &op) != Where::Queued) {
            return;
        }
    }
    // Called after the lock is released, since Cancel takes the queue mutex itself and runs the
    // callback without it. The call is virtual: a close ignores it.
    op->Cancel();
}

void* Alloc(u32 bytes, const char* name, u32 alignment, bool high, bool mayFail) {
    Zeph::Allocator::IAllocator* allocator =
        gpFileSysInfo != nullptr ? gpFileSysInfo->opts.allocator : gFileSysOpts.allocator;
    if (allocator == nullptr) {
        return nullptr;
    }
    const Zeph::TagValuePair flags(Zeph::kTagAllocationFlags,
                                   (high ? Zeph::Allocator::kAllocationFlagHigh : 0u) |
                                       (mayFail ? Zeph::Allocator::kAllocationFlagMayFail : 0u));
    Zeph::TagValuePair align(Zeph::kTagAlignment, alignment);
    align.mNext = &flags;
    Zeph::TagValuePair named(Zeph::kTagAllocationName, static_cast<const void*>(name));
    // The chain is name, then alignment if one is asked for, then flags; an alignment of 0 leaves
    // that tag out. The tags live on this stack, so they last until Alloc returns.
    named.mNext = alignment != 0 ? &align : &flags;
    return allocator->Alloc(bytes, named);
}

// Before FILE_init and after FILE_restore the allocator comes from gFileSysOpts, so a block freed
// on the other side of either call needs both to name the same allocator.
void Free(void* block) {
    if (block == nullptr) {
        return;
    }
    Zeph::Allocator::IAllocator* allocator =
        gpFileSysInfo != nullptr ? gpFileSysInfo->opts.allocator : gFileSysOpts.allocator;
    if (allocator != nullptr) {
        allocator->Free(block, 0);
    }
}

}  // namespace Internal

}  // namespace TarnFile
