/*
 * Gives the engine its clock, its whole-file loads and its memory from the runtime. A load
 * allocates a buffer with PATHI_alloc and hands it to the caller; the asynchronous variant returns
 * that buffer while it is still being filled, so the caller polls LoadFileDone before reading it.
 * The task pass runs as a sync task for as long as a glue object lives.
 */
#include "path/PathToTarn6.h"

#include <cstdio>
#include <new>

#include "Allocator/IAllocator.h"
#include "Allocator/TagValuePair.h"
#include "file/asyncfile.h"
#include "file/filesys.h"
#include "file/stream.h"
#include "path/pathi.h"
#include "system/abort.h"
#include "thread/thread.h"

namespace {

void AbortMessage(const char* message) { TARN_abortmessage("%s", message); }

Zeph::Allocator::IAllocator* gAllocator = nullptr;
Zeph::TagValuePair gOptions;

}  // namespace

namespace Path {

PathToTarn6::PathToTarn6() {
    mAbortMessage = &AbortMessage;
    mDebugPrint = &std::printf;
    SYNCTASK_add(&PathToTarn6::TaskService, 5, 100, this);
}

PathToTarn6::~PathToTarn6() {
    mAbortMessage = nullptr;
    mDebugPrint = nullptr;
    mLogPrint = nullptr;
    SYNCTASK_del(&PathToTarn6::TaskService);
}

void PathToTarn6::TaskService(void*, int) { PATHI_servicetask(); }

u32 PathToTarn6::GetMilliseconds() {
    // The product is taken in 64 bits, as a 32-bit one would overflow after 4,294,967 ticks. At
    // 100 ticks a second, tick 250 gives 2,500 ms.
    const u64 rate = static_cast<u64>(TIMER_getfrequency());
    return rate != 0 ? static_cast<u32>(u64{TIMER_gettick()} * 1000 / rate) : 0;
}

int PathToTarn6::GetMinStreamBufferSize(int requests) { return STREAM_overhead(requests, 0, 0) + 6144; }

char* PathToTarn6::ReadWhole(const char* name, int size) {
    if (size <= 0) {
        size = FILE_size(name);
    }
    // A missing or empty file ends here, before anything is allocated.
    if (size <= 0) {
        return nullptr;
    }
    auto* buffer = static_cast<char*>(PATHI_alloc(static_cast<u32>(size)));
    if (buffer == nullptr) {
        return nullptr;
    }
    const int file = FILESYS_opensync(name, FILESYS_MODE_READ, 0);
    if (file == 0) {
        PATHI_free(buffer);
        return nullptr;
    }
    FILESYS_readsync(file, 0, buffer, size, 0);
    FILESYS_closesync(file, 0);
    return buffer;
}

char* PathToTarn6::LoadFile(const char* name, int& handle, int size) {
    char* buffer = ReadWhole(name, size);
    // The handle advances even when the load failed; only the null buffer tells of failure.
    handle = ++mLoads;
    return buffer;
}

int PathToTarn6::LoadFileDone(int, char*&) { return 1; }

// The qualified call skips virtual dispatch, so an asynchronous object also gets a finished buffer
// here.
char* PathToTarn6::LoadFileSync(const char* name, int size) {
    int scratch = 0;
    return PathToTarn6::LoadFile(name, scratch, size);
}

int PathToTarn6::FileExists(const char* name) { return FILE_exists(name); }

int PathToTarn6::FileSize(const char* name) { return FILE_size(name); }

char* PathToTarn6Async::LoadFile(const char* name, int& handle, int size) {
    if (GetSynchMode() == SYNCHMODE_SYNC) {
        // This marker makes LoadFileDone answer 1 at once, without asking the asynchronous loader
        // about a load it does not know.
        handle = kSyncLoad;
        return ReadWhole(name, size);
    }
    if (size <= 0) {
        size = FILE_size(name);
    }
    if (size <= 0) {
        return nullptr;
    }
    auto* buffer = static_cast<char*>(PATHI_alloc(static_cast<u32>(size)));
    if (buffer == nullptr) {
        return nullptr;
    }
    handle = ASYNCFILE_loadat(name, buffer, size);
    // Handle 0 means that no load was started, so the buffer is given back here.
    if (handle == 0) {
        PATHI_free(buffer);
        return nullptr;
    }
    return buffer;
}

int PathToTarn6Async::LoadFileDone(int handle, char*& data) {
    if (handle == kSyncLoad) {
        return 1;
    }
    const int status = ASYNCFILE_getstatus(handle);
    if (status == 1) {
        void* buffer = nullptr;
        int bytes = 0;
        ASYNCFILE_release(handle, &buffer, &bytes);
        if (buffer != nullptr) {
            data = static_cast<char*>(buffer);
        }
        return 1;
    }
    // A status of -1 also ends the wait, with data left as it was.
    return status == -1 ? 1 : 0;
}

}  // namespace Path

namespace PathToIAllocator {

void* Alloc(u32 size) { return gAllocator != nullptr ? gAllocator->Alloc(size, gOptions) : nullptr; }

void Free(void* p) {
    if (gAllocator != nullptr) {
        gAllocator->Free(p, 0);
    }
}

}  // namespace PathToIAllocator

// With a null allocator, Alloc answers null and Free does nothing.
void PATH_setallocator(Zeph::Allocator::IAllocator* allocator, const Zeph::TagValuePair& options) {
    gAllocator = allocator;
    gOptions = options;
    gOptions.mNext = nullptr;  // the caller's chain does not outlive the call
    // Without an allocator there is nothing to allocate from: the hooks stay as they were.
    if (allocator != nullptr) {
        Path::memalloc = &PathToIAllocator::Alloc;
        Path::memfree = &PathToIAllocator::Free;
    }
}

// The old glue goes first: its destructor removes the sync task by function alone, which would
// otherwise take away the new object's registration.
Path::IPathToTarn* PATH_vectortotarn6async() {
    delete Path::IPathToTarn::tarnimp;
    Path::IPathToTarn::tarnimp = nullptr;
    if (PATHI_lock(Path::kLockForever) != 0) {
        PATHI_unlock();
    }
    Path::IPathToTarn::tarnimp = new (std::nothrow) Path::PathToTarn6Async();
    return Path::IPathToTarn::tarnimp;
}
