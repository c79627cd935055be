/*
 * Loads files in the background, into a block it allocates or into the caller's buffer. Each load
 * is a chain of file operations: open, size when a block is needed, reads and close, where the
 * callback of one step queues the next. A record from a fixed table carries the load through the
 * chain, and its opid is nonzero until the chain has ended. ASYNCFILE_init has to provide the
 * table first, and each id must go to ASYNCFILE_release, which waits for the end, hands over the
 * data and frees the record.
 */
#include "file/asyncfile.h"

#include <algorithm>
#include <new>

#include "file/filesys.h"
#include "file/filesys_private.h"
#include "system/print.h"
#include "tarnstd/ListSingle.h"
#include "thread/TarnMutex.h"
#include "thread/thread.h"

namespace {

constexpr int kOpenPriority = 100;
constexpr int kStepPriority = 99;
// Ids start above the 8 index bits. A free record carries its bare index, which is below this
// value and so never passes Lookup.
constexpr u32 kIdStep = 0x100;

struct REQUESTSTRUCTtag {
    s32 id;                      // counter in the upper 24 bits, table index in the low 8
    REQUESTSTRUCTtag* link;      // free queue
    s32 loaded;                  // bytes loaded
    u8* buffer;                  // the allocated block, or the caller's buffer
    ASYNCFILECALLBACK callback;
    s32 opid;                    // file operation in progress; 0 once the load has finished
    s32 handle;
    s32 offset;                  // of the next read
    s32 remaining;               // bytes still to read
    u8* write;
    bool allocate;               // the buffer is made once the size is known
    int flags;
};

struct HlaFile {
    REQUESTSTRUCTtag* request = nullptr;
    int numrequests = 0;
    TarnStd::ListSingle<REQUESTSTRUCTtag> freequeue;
    u32 requestidcounter = 0;
    TarnSystem::Mutex mutex;  // the free queue and the fields other threads read
};

constinit HlaFile hlafile;

TarnSystem::Mutex& Mutex() {
    // The mutex is created on first use, and the static's initialisation makes that happen once
    // even if several threads arrive together.
    static const bool created = (hlafile.mutex.Create(), true);
    (void)created;
    return hlafile.mutex;
}

int LargestRead() {
    FILESYSOPTS opts{};
    opts.size = FILESYSOPTS_SIZE;
    FILE_getopts(&opts);
    // At least 1, because ReadStep ends a load when a read brings less than this; against 0 an
    // empty read would never count as short.
    return std::max(opts.LargestRead, 1);
}

// The record of a known id; the caller holds the mutex.
REQUESTSTRUCTtag* Lookup(int id) {
    if (id < static_cast<int>(kIdStep)) {
        return nullptr;
    }
    const int index = id & 0xFF;
    // The whole id is compared, so an id from an earlier use of the same record is unknown.
    if (index >= hlafile.numrequests || hlafile.request[index].id != id) {
        return nullptr;
    }
    return &hlafile.request[index];
}

REQUESTSTRUCTtag* TakeRequest() {
    TarnSystem::MutexLock lock(Mutex());
    REQUESTSTRUCTtag* req = hlafile.freequeue.RemoveHead();
    if (req == nullptr) {
        return nullptr;
    }
    hlafile.requestidcounter += kIdStep;
    if (hlafile.requestidcounter == 0) {
        hlafile.requestidcounter = kIdStep;
    }
    const int index = static_cast<int>(req - hlafile.request);
    req->id = static_cast<s32>(hlafile.requestidcounter | static_cast<u32>(index));
    req->loaded = 0;
    req->buffer = nullptr;
    req->callback = nullptr;
    req->opid = 0;
    req->handle = 0;
    req->offset = 0;
    req->remaining = 0;
    req->write = nullptr;
    req->allocate = false;
    req->flags = 0;
    return req;
}

void ReturnRequest(REQUESTSTRUCTtag* req) {
    TarnSystem::MutexLock lock(Mutex());
    // Takes the counter out of the id, so the released id stops matching at once.
    req->id = static_cast<s32>(req - hlafile.request);
    hlafile.freequeue.AddTail(req);
}

// Ends a load, whether it succeeded or not. Clearing opid and reading the callback under one lock
// pairs with ASYNCFILE_setcallback: whichever comes second makes the call, so it happens once.
void Finish(REQUESTSTRUCTtag* req) {
    ASYNCFILECALLBACK callback;
    int id;
    {
        TarnSystem::MutexLock lock(Mutex());
        req->opid = 0;
        callback = req->callback;
        // Copied because another thread may release the record as soon as opid is 0.
        id = req->id;
    }
    if (callback != nullptr) {
        callback(id);
    }
}

void CloseStep(int id, int status, void* data);
void ReadStep(int id, int status, void* data);

// Makes an operation the one in progress and chains its step; an operation that could not be
// queued ends the load.
bool Chain(REQUESTSTRUCTtag* req, int opid, FILESYSCALLBACK step) {
    if (opid == 0) {
        return false;
    }
    {
        TarnSystem::MutexLock lock(Mutex());
        // Stored before the step is chained. The step may run at once and store its successor's
        // operation, which a later assignment here would overwrite.
        req->opid = opid;
    }
    FILESYS_callbackop(opid, step);
    return true;
}

// If the close cannot be queued the load still finishes; otherwise ASYNCFILE_release would wait
// forever.
void QueueClose(REQUESTSTRUCTtag* req) {
    if (!Chain(req, FILESYS_close(req->handle, kStepPriority, req), &CloseStep)) {
        Finish(req);
    }
}

// Reads at most the largest read size at a time. If a read cannot be queued, the load ends with
// the bytes it has so far.
void QueueRead(REQUESTSTRUCTtag* req) {
    const int bytes = std::min(req->remaining, LargestRead());
    if (!Chain(req, FILESYS_read(req->handle, req->offset, req->write, bytes, kStepPriority, req), &ReadStep)) {
        QueueClose(req);
    }
}

void CloseStep(int id, int, void* data) {
    FILESYS_completeop64(id);
    Finish(static_cast<REQUESTSTRUCTtag*>(data));
}

void ReadStep(int id, int, void* data) {
    auto* req = static_cast<REQUESTSTRUCTtag*>(data);
    const s64 read = FILESYS_completeop64(id);
    const s32 n = static_cast<s32>(std::clamp<s64>(read, 0, req->remaining));
    req->loaded += n;
    req->write += n;
    // With a largest read of 65536, a file of 150000 bytes takes reads of 65536, 65536 and 18928,
    // and the short one ends the load. A file of exactly 131072 needs a third read of 0 bytes.
    if (n < LargestRead()) {
        QueueClose(req);
        return;
    }
    req->offset += n;
    req->remaining -= n;
    QueueRead(req);
}

// Runs for loads without a caller's buffer. The block made here passes to the caller at release;
// this loader does not free it.
void SizeStep(int id, int, void* data) {
    auto* req = static_cast<REQUESTSTRUCTtag*>(data);
    const s64 size = FILESYS_completeop64(id);
    // The loader counts in 32 bits.
    const s32 bytes = static_cast<s32>(std::clamp<s64>(size, 0, 0x7FFFFFFF));
    u32 alignment = 0;
    if ((req->flags & ASYNCFILE_FLAG_ALIGN) != 0) {
        FILESYSOPTS opts{};
        opts.size = FILESYSOPTS_SIZE;
        FILE_getopts(&opts);
        alignment = static_cast<u32>(std::max(opts.FileAlignment, 0));
    }
    // The size is the file's: a heap that stops the program when it runs out must answer null instead.
    void* block = TarnFile::Internal::Alloc(static_cast<u32>(bytes), "ASYNCFILE BUF", alignment,
                                            (req->flags & ASYNCFILE_FLAG_HIGH) != 0, true);
    // The load then ends with no buffer and 0 bytes.
    if (block == nullptr) {
        PRINT_string(PRINT_CH_ALERT, "ASYNCFILE - WARNING no memory for a file of %d bytes\n", static_cast<int>(bytes));
        QueueClose(req);
        return;
    }
    req->buffer = static_cast<u8*>(block);
    req->write = req->buffer;
    req->remaining = bytes;
    QueueRead(req);
}

void OpenStep(int id, int, void* data) {
    auto* req = static_cast<REQUESTSTRUCTtag*>(data);
    const int handle = static_cast<int>(FILESYS_completeop64(id));
    // Nothing is open, so there is nothing to close. The load counts as finished, and the failure
    // shows as 0 bytes loaded.
    if (handle == 0) {
        Finish(req);
        return;
    }
    req->handle = handle;
    if (req->allocate) {
        if (!Chain(req, FILESYS_size(handle, kStepPriority, req), &SizeStep)) {
            QueueClose(req);
        }
        return;
    }
    QueueRead(req);
}

// Until Chain sets opid the record would look finished, which goes unnoticed because the id is
// handed out afterwards.
int Start(REQUESTSTRUCTtag* req, const char* name) {
    const int opid = FILESYS_open(name, FILESYS_MODE_READ, kOpenPriority, req);
    if (opid == 0) {
        ReturnRequest(req);
        return 0;
    }
    const int id = req->id;
    Chain(req, opid, &OpenStep);
    return id;
}

}  // namespace

extern "C" {

// Replaces an earlier table. A count of 0 succeeds without a table, and loads then return 0.
int ASYNCFILE_init(int requests) {
    ASYNCFILE_restore();
    requests = std::clamp(requests, 0, ASYNCFILE_MAX_REQUESTS);
    if (requests == 0) {
        return 1;
    }
    auto* table = static_cast<REQUESTSTRUCTtag*>(
        TarnFile::Internal::Alloc(static_cast<u32>(sizeof(REQUESTSTRUCTtag)) * static_cast<u32>(requests),
                                  "ASYNCFILE Requests", alignof(REQUESTSTRUCTtag), false));
    if (table == nullptr) {
        return 0;
    }
    TarnSystem::MutexLock lock(Mutex());
    hlafile.request = table;
    hlafile.numrequests = requests;
    hlafile.freequeue.Clear();
    for (int i = 0; i < requests; ++i) {
        REQUESTSTRUCTtag* req = new (&table[i]) REQUESTSTRUCTtag();
        req->id = i;
        hlafile.freequeue.AddTail(req);
    }
    return 1;
}

// The steps keep plain pointers to the records, so loads have to be released before the table
// goes.
void ASYNCFILE_restore(void) {
    REQUESTSTRUCTtag* table;
    {
        TarnSystem::MutexLock lock(Mutex());
        table = hlafile.request;
        hlafile.request = nullptr;
        hlafile.numrequests = 0;
        hlafile.freequeue.Clear();
    }
    TarnFile::Internal::Free(table);
}

int ASYNCFILE_load(const char* name, int flags) {
    if (name == nullptr) {
        return 0;
    }
    REQUESTSTRUCTtag* req = TakeRequest();
    if (req == nullptr) {
        return 0;
    }
    req->allocate = true;
    req->flags = flags;
    return Start(req, name);
}

int ASYNCFILE_loadat(const char* name, void* buffer, int bytes) {
    if (name == nullptr) {
        return 0;
    }
    REQUESTSTRUCTtag* req = TakeRequest();
    if (req == nullptr) {
        return 0;
    }
    req->buffer = static_cast<u8*>(buffer);
    req->write = req->buffer;
    // A null buffer or a negative size makes this a load of 0 bytes.
    req->remaining = buffer != nullptr ? std::max(bytes, 0) : 0;
    return Start(req, name);
}

// The first callback set stays; later ones are ignored. If the load has already finished, the
// callback runs right here on the caller's thread.
void ASYNCFILE_setcallback(int id, ASYNCFILECALLBACK callback) {
    bool finished;
    {
        TarnSystem::MutexLock lock(Mutex());
        REQUESTSTRUCTtag* req = Lookup(id);
        if (req == nullptr || req->callback != nullptr) {
            return;
        }
        req->callback = callback;
        finished = req->opid == 0;
    }
    if (finished && callback != nullptr) {
        callback(id);
    }
}

int ASYNCFILE_getstatus(int id) {
    TarnSystem::MutexLock lock(Mutex());
    REQUESTSTRUCTtag* req = Lookup(id);
    if (req == nullptr) {
        return -1;
    }
    // 1 means finished, not successful; the byte count from ASYNCFILE_release tells how much
    // arrived.
    return req->opid == 0 ? 1 : 0;
}

// Blocks until the chain has ended. From within the load's own callback it does not wait, as
// Finish has cleared opid by then.
int ASYNCFILE_release(int id, void** buffer, int* bytes) {
    REQUESTSTRUCTtag* req;
    {
        TarnSystem::MutexLock lock(Mutex());
        req = Lookup(id);
        if (req == nullptr) {
            return -1;
        }
    }
    // A load passes through several operations, so opid is read afresh after each wait until it is
    // 0.
    for (;;) {
        int opid;
        {
            TarnSystem::MutexLock lock(Mutex());
            opid = req->opid;
        }
        if (opid == 0) {
            break;
        }
        FILESYS_waitop(opid);
        // The finished operation's step may not have chained its successor yet.
        bool unchanged;
        {
            TarnSystem::MutexLock lock(Mutex());
            unchanged = req->opid == opid;
        }
        if (unchanged) {
            THREAD_yield(1);
        }
    }
    // The write pointer has advanced by the bytes loaded, so subtracting them gives the start of
    // the buffer. It is null if no block was ever made.
    if (buffer != nullptr) {
        *buffer = req->write != nullptr ? req->write - req->loaded : nullptr;
    }
    if (bytes != nullptr) {
        *bytes = req->loaded;
    }
    ReturnRequest(req);
    return 1;
}

}  // extern "C"
