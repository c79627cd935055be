// Loading one bank at a time from a file: the first chunk on the main thread (a service client),
// which tells the bank's size; the rest on the driver thread (a 100 Hz client) with up to four reads
// in flight, each chunk copied into place in order.
#include <chrono>
#include <cstring>
#include <thread>

#include "Common/PlatformTrace.h"
#include "file/filesys.h"
#include "snd/sndbank.h"

namespace {

constexpr s32 kStateBytes = 436;
constexpr s32 kMaxChunk = 0x6000;
constexpr s32 kBuffers = 4;

enum BufferState : u8 { BUFFER_FREE, BUFFER_READING, BUFFER_READ };

struct Buffer {
    s32 request;
    u8* memory;
    s32 chunk;  // which chunk it holds
    s32 bytes;
    BufferState state;
};

struct LoadState {
    bool active;
    bool aborted;
    bool serving100hz;
    SNDBANKALLOCFN alloc;
    s32 offset;      // of the bank in the file
    s32 openrequest;
    s32 file;
    s32 closerequest;
    bool closed;
    u8* dest;
    u32 size;
    s32 chunk;
    s32 slot;
    s32 issued;       // chunks asked for
    s32 transferred;  // chunks copied into place
    s32 next;         // buffer to use next, in rotation
    Buffer buffers[kBuffers];
    void* work;
};

LoadState sndbas{};
s32 gPriority = 100;
s32 gResult = 0;  // 0 while loading or before any, 1 done, else the error

void AsyncService();
void AsyncServer();

s32 Chunks() { return static_cast<s32>((sndbas.size + static_cast<u32>(sndbas.chunk) - 1) / static_cast<u32>(sndbas.chunk)); }

void WaitFor(s32 request) {
    // Not FILESYS_waitop: on the main thread it runs the sync tasks, which would serve this load again.
    while (request != 0 && FILESYS_opstatus(request) == FILESYS_STATUS_BUSY) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (request != 0) FILESYS_completeop(request);
}

// Ends the load: reads waited for, the file closed, the clients gone and, unless it succeeded, the
// reserved slot given back.
void Finish(s32 result) {
    for (Buffer& b : sndbas.buffers) {
        if (b.state == BUFFER_READING) WaitFor(b.request);
        b.state = BUFFER_FREE;
    }
    if (sndbas.openrequest != 0) {
        WaitFor(sndbas.openrequest);
        sndbas.openrequest = 0;
    }
    if (sndbas.file != 0 && !sndbas.closed) {
        if (sndbas.closerequest == 0) sndbas.closerequest = FILESYS_close(sndbas.file, gPriority, nullptr);
        WaitFor(sndbas.closerequest);
    }
    iSNDserverremoveclient(AsyncService);
    if (sndbas.serving100hz) SNDSYS_remove100hzclient(AsyncServer);
    if (result != 1 && sndbas.slot >= 0 && sndgs.banks != nullptr) sndgs.banks[sndbas.slot] = SNDBANKENTRY{};
    if (result != 1) PlatformTrace("SNDBANK_asyncload - WARNING the bank load ended with %d\n", result);
    sndbas = LoadState{};
    gResult = result;
}

s32 IssueRead(s32 chunk) {
    Buffer& b = sndbas.buffers[sndbas.next];
    const u32 from = static_cast<u32>(chunk) * static_cast<u32>(sndbas.chunk);
    const u32 bytes = sndbas.size - from < static_cast<u32>(sndbas.chunk) ? sndbas.size - from : static_cast<u32>(sndbas.chunk);
    b.request = FILESYS_read(sndbas.file, sndbas.offset + static_cast<s32>(from), b.memory, static_cast<s32>(bytes), gPriority, nullptr);
    if (b.request == 0) return SNDERR_FILE;
    b.chunk = chunk;
    b.bytes = static_cast<s32>(bytes);
    b.state = BUFFER_READING;
    sndbas.next = (sndbas.next + 1) % kBuffers;
    return 0;
}

// A finished read: false when it brought fewer bytes than asked (the file ends inside the bank).
bool Collect(Buffer& b) {
    const s32 status = FILESYS_opstatus(b.request);
    if (status == FILESYS_STATUS_BUSY) return true;
    const s32 got = FILESYS_completeop(b.request);
    b.request = 0;
    if (status != FILESYS_STATUS_DONE || got != b.bytes) {
        b.state = BUFFER_FREE;
        return false;
    }
    b.state = BUFFER_READ;
    return true;
}

void Transfer() {
    for (bool moved = true; moved;) {
        moved = false;
        for (Buffer& b : sndbas.buffers) {
            if (b.state != BUFFER_READ || b.chunk != sndbas.transferred) continue;
            std::memcpy(sndbas.dest + static_cast<u32>(b.chunk) * static_cast<u32>(sndbas.chunk), b.memory, static_cast<u32>(b.bytes));
            b.state = BUFFER_FREE;
            ++sndbas.transferred;
            moved = true;
        }
    }
}

bool FreeBuffer() { return sndbas.buffers[sndbas.next].state == BUFFER_FREE; }

// The main-thread half: open, then the first chunk, which gives the bank's size.
void AsyncService() {
    SNDSYS_entercritical();
    if (!sndbas.active || sndbas.serving100hz) {
        SNDSYS_leavecritical();
        return;
    }
    if (sndbas.aborted) {
        Finish(SNDERR_NOTAVAILABLE);
        SNDSYS_leavecritical();
        return;
    }
    if (sndbas.openrequest != 0) {
        const s32 status = FILESYS_opstatus(sndbas.openrequest);
        if (status == FILESYS_STATUS_BUSY) {
            SNDSYS_leavecritical();
            return;
        }
        sndbas.file = FILESYS_completeop(sndbas.openrequest);
        sndbas.openrequest = 0;
        if (status != FILESYS_STATUS_DONE || sndbas.file == 0) {
            sndbas.file = 0;
            Finish(SNDERR_FILE);
            SNDSYS_leavecritical();
            return;
        }
        // The first chunk: as much as a chunk holds, the bank's size not yet known.
        sndbas.size = static_cast<u32>(sndbas.chunk);
        if (IssueRead(0) < 0) {
            Finish(SNDERR_FILE);
            SNDSYS_leavecritical();
            return;
        }
    }
    Buffer& first = sndbas.buffers[0];
    if (first.state == BUFFER_READING) {
        const s32 status = FILESYS_opstatus(first.request);
        if (status == FILESYS_STATUS_BUSY) {
            SNDSYS_leavecritical();
            return;
        }
        const s32 got = FILESYS_completeop(first.request);
        first.request = 0;
        first.state = BUFFER_FREE;
        const u8* h = first.memory;
        const u64 size = got >= 16 ? (u64{h[8]} << 24 | u64{h[9]} << 16 | u64{h[10]} << 8 | h[11]) +
                                         (u64{h[12]} << 24 | u64{h[13]} << 16 | u64{h[14]} << 8 | h[15])
                                   : 0;
        if (status != FILESYS_STATUS_DONE || size < 20 || size > 0x7FFFFFFF || (size > static_cast<u64>(got) && got < sndbas.chunk)) {
            Finish(status != FILESYS_STATUS_DONE ? SNDERR_FILE : SNDERR_BADHANDLE);
            SNDSYS_leavecritical();
            return;
        }
        sndbas.size = static_cast<u32>(size);
        sndbas.dest = static_cast<u8*>(sndbas.alloc(static_cast<s32>(size), first.memory, sndbas.work));
        if (sndbas.dest == nullptr) {
            Finish(SNDERR_NOMEMORY);
            SNDSYS_leavecritical();
            return;
        }
        first.bytes = static_cast<s32>(size < static_cast<u64>(sndbas.chunk) ? size : static_cast<u64>(sndbas.chunk));
        first.chunk = 0;
        first.state = BUFFER_READ;
        sndbas.issued = 1;
        Transfer();
        iSNDserverremoveclient(AsyncService);
        sndbas.serving100hz = true;
        SNDSYS_add100hzclient(AsyncServer);
    }
    SNDSYS_leavecritical();
}

// The driver-thread half, under the critical section: reads collected, copied in order, more asked for.
void AsyncServer() {
    if (!sndbas.active) return;
    if (sndbas.aborted) {
        Finish(SNDERR_NOTAVAILABLE);
        return;
    }
    for (Buffer& b : sndbas.buffers) {
        if (b.state == BUFFER_READING && !Collect(b)) {
            Finish(SNDERR_FILE);
            return;
        }
    }
    Transfer();
    const s32 chunks = Chunks();
    while (sndbas.issued < chunks && FreeBuffer()) {
        if (IssueRead(sndbas.issued) < 0) {
            Finish(SNDERR_FILE);
            return;
        }
        ++sndbas.issued;
    }
    if (sndbas.issued < chunks || sndbas.transferred < chunks) return;
    if (sndbas.closerequest == 0) sndbas.closerequest = FILESYS_close(sndbas.file, gPriority, nullptr);
    if (FILESYS_opstatus(sndbas.closerequest) == FILESYS_STATUS_BUSY) return;
    FILESYS_completeop(sndbas.closerequest);
    sndbas.closed = true;
    // The bank is checked as one added from memory is, before anyone can play it.
    const s32 slot = sndbas.slot;
    sndgs.banks[slot].loading = 0;
    sndbas.slot = -1;
    Finish(SNDBANKI_addat(slot, sndbas.dest) < 0 ? SNDERR_BADHANDLE : 1);
}

}  // namespace

s32 SNDBANKI_chunksize(s32 worksize) {
    s32 chunk = (worksize - kStateBytes) / kBuffers;
    chunk = chunk > kMaxChunk ? kMaxChunk : chunk;
    return chunk < 0 ? 0 : chunk & ~63;
}

s32 SNDBANK_asyncload(const char* file, s32 offset, void* work, s32 worksize, SNDBANKALLOCFN alloc) {
    if (sndbas.active) return SNDERR_NOFREESLOT;
    if (sndgs.started != 1 || sndgs.banks == nullptr) return SNDERR_NOTSTARTED;
    gResult = 0;
    sndbas = LoadState{};
    sndbas.slot = -1;
    // The read buffers follow the state's room, on 64-byte boundaries, and stay inside the work buffer.
    auto* base = static_cast<u8*>(work);
    u8* buffers = reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(base) + kStateBytes + 63) & ~uintptr_t{63});
    s32 chunk = SNDBANKI_chunksize(worksize);
    while (chunk > 0 && buffers + static_cast<std::ptrdiff_t>(chunk) * kBuffers > base + worksize) chunk -= 64;
    if (work == nullptr || chunk < 64 || alloc == nullptr || file == nullptr) {
        gResult = SNDERR_NOMEMORY;
        return gResult;
    }
    s32 slot = -1;
    for (s32 i = 0; i < sndgs.opts.set.maxbanks && slot < 0; ++i) {
        if (sndgs.banks[i].data == nullptr && !sndgs.banks[i].loading) slot = i;
    }
    if (slot < 0) {
        gResult = SNDERR_NOFREESLOT;
        return gResult;
    }
    sndbas.active = true;
    sndbas.alloc = alloc;
    sndbas.offset = offset;
    sndbas.chunk = chunk;
    sndbas.work = work;
    for (s32 i = 0; i < kBuffers; ++i) sndbas.buffers[i].memory = buffers + static_cast<std::ptrdiff_t>(chunk) * i;
    sndbas.openrequest = FILESYS_open(file, FILESYS_MODE_READ, gPriority, nullptr);
    if (sndbas.openrequest == 0) {
        Finish(SNDERR_FILE);
        return gResult;
    }
    sndbas.slot = slot;
    sndgs.banks[slot].loading = 1;
    if (iSNDserveraddclient(AsyncService) < 0) {
        Finish(SNDERR_NOFREESLOT);
        return gResult;
    }
    AsyncService();
    return gResult < 0 ? gResult : slot;
}

s32 SNDBANK_asyncdone(void) { return gResult; }

void SNDBANK_asyncpriority(s32 priority) {
    SNDSYS_entercritical();
    const bool raising = priority < gPriority;  // lower values run first
    gPriority = priority;
    s32 requests[kBuffers + 2];
    s32 n = 0;
    requests[n++] = sndbas.openrequest;
    for (const Buffer& b : sndbas.buffers) requests[n++] = b.state == BUFFER_READING ? b.request : 0;
    requests[n++] = sndbas.closed ? 0 : sndbas.closerequest;
    for (s32 i = 0; i < n; ++i) {
        const s32 r = requests[raising ? i : n - 1 - i];
        if (r != 0) FILESYS_priorityop(r, priority);
    }
    SNDSYS_leavecritical();
}

void SNDBANK_asyncabort(void) {
    SNDSYS_entercritical();
    if (sndbas.active) Finish(SNDERR_NOTAVAILABLE);
    SNDSYS_leavecritical();
}

s32 SNDBANK_asyncloadmem(s32* index, void* bank) { return SNDbankadd(index, bank); }
s32 SNDBANK_asyncloadmemdone(void) { return 1; }
