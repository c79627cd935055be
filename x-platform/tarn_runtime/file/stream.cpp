/*
 * Cuts files and memory blocks into chunks inside a ring buffer and hands those chunks out in
 * place, sorted onto taps by their ids. Queued requests form a list, and a small step machine
 * works through it: StartNext picks the source, Schedule makes room and fetches bytes, Parse cuts
 * them into chunks and routes them. A file operation ends the chain of steps until Callback
 * carries on with its result; a full ring stalls it until a release or cancel makes it try again.
 * In the ring, R is the oldest byte still held, P the end of the parsed chunks and W the end of
 * the bytes fetched, so the part from P to W is an unfinished chunk. Requests, taps and positions
 * change under the stream's mutex, while handles are looked up without it.
 */
#include "file/stream.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#include "file/filesys.h"
#include "file/stream_private.h"
#include "system/print.h"
#include "thread/thread.h"

namespace {

using Header = STREAMHEADERtag;
using Request = REQUESTSTRUCTtag;
using Filter = STREAMFILTERtag;
using Tap = TAPSTRUCTtag;
using namespace TarnStream;

// The limit also keeps an accepted size within 24 bits, which leaves the top byte free for the tap
// number.
constexpr u32 kEndChunkSize = 0x1000000;  // sizes from 16 MB up end the source
constexpr u32 kHeaderBytes = 8;
constexpr std::uintptr_t kRingAlign = 32;
constexpr std::size_t kRecordAlign = 8;
// A request id keeps the record's index in its low byte, so more records could not be told apart.
constexpr int kMaxRequests = 256;
constexpr int kMaxFilters = 16;
constexpr int kCloseSyncPriority = 100;

enum SourceKind : s32 { kSourceFile = 0, kSourceMemory = 1 };
enum Operation : s32 { kOpNone = 0, kOpRead = 1, kOpOpen = 2, kOpClose = 3 };

// [SECTION] Handles

struct StreamSlot {
    // Null marks a free slot.
    std::atomic<Header*> header{nullptr};
    // Outlives the stream: the next one in this slot gets another number, so old handles stop
    // matching.
    std::atomic<u32> generation{0};
};
constinit StreamSlot sSlots[STREAM_MAX_STREAMS];

// A handle holds the tap number in bits 0 to 7, the slot index plus one in bits 8 to 15 and the
// generation above. Generation 1, slot 0, tap 1 gives 0x00010101.
constexpr int kTapBits = 8;
constexpr int kSlotBits = 8;
constexpr u32 kGenerationMask = 0x7FFF;  // keeps handles positive

// Takes the first free slot by compare-exchange, so two threads creating streams cannot get the
// same one. The handle returned has a zero tap byte, and 0 means that no slot was free.
int ClaimSlot(Header* header) {
    for (int i = 0; i < STREAM_MAX_STREAMS; ++i) {
        Header* expected = nullptr;
        if (sSlots[i].header.compare_exchange_strong(expected, header)) {
            u32 generation = (sSlots[i].generation.load() + 1) & kGenerationMask;
            if (generation == 0) {
                generation = 1;
            }
            sSlots[i].generation.store(generation);
            return static_cast<int>((generation << (kTapBits + kSlotBits)) | (static_cast<u32>(i + 1) << kTapBits));
        }
    }
    return 0;
}

void FreeSlot(const Header* header) {
    const int slot = ((header->handle >> kTapBits) & 0xFF) - 1;
    if (slot >= 0 && slot < STREAM_MAX_STREAMS) {
        sSlots[slot].header.store(nullptr);
    }
}

// Accepts the handle of any tap of the stream. The comparison without the low byte covers slot and
// generation together, and a tap number of 0 is refused. No lock is taken, so callers lock the
// mutex before they touch anything that changes.
Header* Resolve(int handle, Tap** tap = nullptr) {
    if (handle <= 0) {
        return nullptr;
    }
    const int slot = ((handle >> kTapBits) & 0xFF) - 1;
    const int number = handle & 0xFF;
    if (slot < 0 || slot >= STREAM_MAX_STREAMS) {
        return nullptr;
    }
    Header* header = sSlots[slot].header.load();
    if (header == nullptr || header->magic != Header::kMagic || header->handle != (handle & ~0xFF) || number < 1 ||
        number > header->tapCount) {
        return nullptr;
    }
    if (tap != nullptr) {
        *tap = &header->taps[number - 1];
    }
    return header;
}

// [SECTION] Chunks in the buffer

u32 ChunkId(const u8* p) {
    return Zeph::Endian::little_get(p, 4);
}
u32 ChunkField(const u8* p) {
    return Zeph::Endian::little_get(p + 4, 4);
}
void SetChunkId(u8* p, u32 id) {
    Zeph::Endian::little_put(p, id, 4);
}
void SetChunkField(u8* p, u32 field) {
    Zeph::Endian::little_put(p + 4, field, 4);
}
// While a chunk waits on a tap the size's top byte holds the tap number.
u32 FieldSize(u32 field) {
    return field & 0xFFFFFF;
}
u32 FieldTap(u32 field) {
    return field >> 24;
}
// The size must survive, because walks and AdvanceR step over free space by it.
void MarkFree(u8* p, u32 size) {
    SetChunkId(p, STREAM_ID_FREE);
    SetChunkField(p, size);
}

u8* AlignPointer(u8* p, std::uintptr_t alignment) {
    const auto value = reinterpret_cast<std::uintptr_t>(p);
    // The outer remainder turns a full step into none: an address 20 past a 32-byte boundary moves
    // by 12, one already on it by 0.
    return p + ((alignment - value % alignment) % alignment);
}

// Bytes of an array of records, rounded so the next array starts aligned.
std::size_t RecordBytes(int count, std::size_t size) {
    const std::size_t bytes = static_cast<std::size_t>(std::max(count, 0)) * size;
    // For example, 20 bytes become 24. A negative count has been taken as 0.
    return (bytes + kRecordAlign - 1) / kRecordAlign * kRecordAlign;
}

int ClampPriority(int priority) {
    // An operation record keeps its priority in one byte, and Parse can ask for -1 when the urgent
    // priority is 0.
    return std::clamp(priority, 0, 255);
}

// [SECTION] Positions

// Order of a live position counted from R, following the ring through its wrap.
s64 Key(const Header* h, const u8* x) {
    // With a buffer of 1000 bytes and R at 800, position 900 gives 100 and position 100 gives 300.
    // Just the order counts: a gap below the ring base is included in the number.
    return x >= h->R ? x - h->R : (x - h->bufferStart) + (h->bufferEnd - h->R);
}

bool InLive(const Header* h, const u8* x) {
    if (x < h->bufferStart || x >= h->bufferEnd) {
        return false;
    }
    // Equal positions mean that nothing is held, which is why W must not catch up with R from
    // behind.
    if (h->R <= h->W) {
        return x >= h->R && x < h->W;
    }
    return x >= h->R || (x >= h->ringBase && x < h->W);
}

bool InBuffer(const Header* h, const u8* p) {
    return p >= h->bufferStart && p + kHeaderBytes <= h->bufferEnd;
}

// Steps over a chunk from `at`, through the wrap marker; null when the walk leaves the buffer.
template <typename Visit>
void WalkChunks(Header* h, u8* from, const u8* to, Visit visit) {
    // The bound is the number of smallest chunks that fit, plus a little for the wrap, so damaged
    // sizes cannot keep the walk going round for ever.
    u8* at = from;
    for (s64 steps = (h->bufferEnd - h->bufferStart) / kHeaderBytes + 2; at != to && steps > 0; --steps) {
        if (!InBuffer(h, at)) {
            return;
        }
        if (ChunkId(at) == STREAM_ID_WRAP) {
            at = h->ringBase;
            continue;
        }
        const u32 size = FieldSize(ChunkField(at));
        if (size < kHeaderBytes || !visit(at, size)) {
            return;
        }
        // The size was read before the visit, so a visitor may rewrite the chunk's header.
        at += size;
    }
}

// [SECTION] Requests

Request* FindRequest(Header* h, int id) {
    const int index = id & 0xFF;
    if (id == 0 || index >= h->requestCount) {
        return nullptr;
    }
    Request* r = &h->requests[index];
    // Comparing the whole id rejects an old id whose record has since been reused.
    return r->id == id && r->state != kRequestFree ? r : nullptr;
}

void Unlink(Header* h, Request* r) {
    (r->prev != nullptr ? r->prev->next : h->head) = r->next;
    (r->next != nullptr ? r->next->prev : h->tail) = r->prev;
    r->prev = nullptr;
    r->next = nullptr;
}

void FreeRequest(Header* h, Request* r) {
    // Stepping back to the previous request lets StartNext go on with the one that followed the
    // freed record. Without a previous one current becomes null, and StartNext searches from the
    // head.
    if (h->current == r) {
        h->current = r->prev;
    }
    Unlink(h, r);
    r->state = kRequestFree;
    r->next = h->freeRequests;
    h->freeRequests = r;
}

Request* TakeRequest(Header* h) {
    Request* r = h->freeRequests;
    if (r == nullptr) {
        return nullptr;
    }
    h->freeRequests = r->next;
    // The old id is read before the record is reset. Record 3 gives the ids 0x103, 0x203 and so
    // on; after the counter 0x7FFFFF00 comes 0x100 again.
    const u32 index = static_cast<u32>(r - h->requests);
    // The counter above the index wraps within 23 bits, so ids stay positive and never 0.
    u32 counter = ((static_cast<u32>(r->id) & ~0xFFu) + 0x100u) & 0x7FFFFF00u;
    if (counter == 0) {
        counter = 0x100;
    }
    *r = Request{};
    r->id = static_cast<s32>(counter | index);
    return r;
}

void Append(Header* h, Request* r) {
    r->prev = h->tail;
    r->next = nullptr;
    (h->tail != nullptr ? h->tail->next : h->head) = r;
    h->tail = r;
    // A request can thus be current while still queued; StartNext then takes it itself and not its
    // successor.
    if (h->current == nullptr) {
        h->current = r;
    }
}

// [SECTION] Buffered bytes and the greedy flag

void SetGreedy(Header* h, int greedy) {
    h->greedy = greedy;
    // An operation already waiting in the device's queue would keep its old priority, so it is
    // raised here. Clearing the flag does not lower it again.
    if (greedy != 0 && h->state == STREAM_STATE_READING && h->operation != 0) {
        FILESYS_priorityop(h->operation, ClampPriority(h->urgentPriority));
    }
}

void SetBuffered(Header* h, s32 bytes) {
    const s32 before = h->buffered;
    h->buffered = std::max(bytes, 0);
    // The flag changes just when the level is crossed. With a level of 1000, going from 1200 to
    // 900 sets it and going on to 800 does nothing, so a state set by hand lasts until the next
    // crossing.
    if (before >= h->greedyLevel && h->buffered < h->greedyLevel) {
        SetGreedy(h, 1);
    } else if (before < h->greedyLevel && h->buffered >= h->greedyLevel) {
        h->greedy = 0;
    }
}

int ResumePriority(const Header* h) {
    return h->greedy != 0 ? h->urgentPriority : h->normalPriority;
}

// [SECTION] Taps

u8* NextOnTap(Header* h, u8* from, u32 number) {
    u8* found = nullptr;
    // Chunks a caller has taken carry tap 0 and are passed over, as are those of other taps.
    WalkChunks(h, from, h->P, [&](u8* at, u32) {
        if (FieldTap(ChunkField(at)) == number && ChunkId(at) != STREAM_ID_FREE) {
            found = at;
            return false;
        }
        return true;
    });
    return found;
}

u8* TakeFromTap(Header* h, Tap* tap) {
    u8* chunk = tap->first;
    if (chunk == nullptr) {
        return nullptr;
    }
    const u32 size = FieldSize(ChunkField(chunk));
    // Clearing the tap byte is what makes the chunk the caller's: ReleaseChunk refuses it before
    // that. The bytes stay counted as buffered until the release.
    SetChunkField(chunk, size);
    tap->pending -= static_cast<s32>(size);
    if (tap->pending <= 0) {
        tap->pending = 0;
        tap->first = nullptr;
    } else {
        // Searching onward from the chunk just taken keeps the order of arrival.
        tap->first = NextOnTap(h, chunk + size, static_cast<u32>(tap->number));
        if (tap->first == nullptr) {
            tap->pending = 0;
        }
    }
    return chunk;
}

// Marks a taken chunk free; false when it is no chunk to release.
bool ReleaseChunk(Header* h, u8* chunk) {
    if (!InBuffer(h, chunk)) {
        return false;
    }
    const u32 id = ChunkId(chunk);
    const u32 field = ChunkField(chunk);
    // Free space, the wrap marker and chunks still waiting on a tap are not the caller's to release.
    if (id == STREAM_ID_FREE || id == STREAM_ID_WRAP || FieldTap(field) != 0 || field < kHeaderBytes) {
        return false;
    }
    // R does not move here, so chunks may be released in any order; AdvanceR reclaims the space
    // once everything older is free too. A second release finds the free id and is refused.
    MarkFree(chunk, field);
    SetBuffered(h, h->buffered - static_cast<s32>(field));
    return true;
}

int Route(const Header* h, u32 id) {
    // The first match wins. A filter with mask 0 and value 0 matches every id, since id & 0 is 0.
    for (int i = 0; i < h->filterCount; ++i) {
        const Filter& f = h->filters[i];
        if ((id & static_cast<u32>(f.mask)) == static_cast<u32>(f.value)) {
            return f.tap;
        }
    }
    return STREAM_TAP_DISCARD;
}

// [SECTION] The engine: one step leads to the next, so memory sources never recurse

enum class Next { None, StartNext, Schedule, Parse };

struct Step {
    Next next = Next::None;
    s32 value = 0;  // the priority, or for Parse the bytes that arrived
};

void Callback(int id, int status, void* data);

// Records the operation in flight, then hands it its completion (at once when it has finished).
void Await(Header* h, int id, s32 kind) {
    // Both fields must be set before the callback is installed, because Callback drops an id that
    // is not the recorded one. When the operation has already finished, Callback runs inside this
    // call and locks the mutex a second time on the same thread.
    h->operationKind = kind;
    h->operation = id;
    FILESYS_callbackop(id, &Callback);
}

// The file the last failed open of any stream asked for: a caller that retries it (a movie looped on a
// disc without it, each time on a new stream) is told once, not on every retry.
constinit std::atomic<u32> gLastFailedOpen{0};

// FNV-1a, never 0 (no failed open yet).
u32 NameHash(const char* name) {
    u32 hash = 2166136261u;
    for (const char* c = name; *c != '\0'; ++c) {
        hash = (hash ^ static_cast<u8>(*c)) * 16777619u;
    }
    return hash != 0 ? hash : 1;
}

Step OpenFailed(Header* h) {
    // The request is freed, not marked done, so its id reads as state 0 afterwards and the queue
    // goes on with the next one.
    if (h->current != nullptr) {
        FreeRequest(h, h->current);
    }
    h->fileName[0] = '\0';
    h->file = 0;
    return {Next::StartNext, ResumePriority(h)};
}

Step OpenFile(Header* h, int priority) {
    const int id = FILESYS_open(h->fileName, FILESYS_MODE_READ, ClampPriority(priority), h);
    if (id == 0) {
        PRINT_string(PRINT_CH_ALERT, "STREAM - WARNING cannot queue the open of %s\n", h->fileName);
        return OpenFailed(h);
    }
    Await(h, id, kOpOpen);
    return {};
}

Step StartNext(Header* h, int priority) {
    Request* r = h->current;
    Request* next = nullptr;
    if (r == nullptr) {
        next = h->head;
        while (next != nullptr && next->state != kRequestQueued) {
            next = next->next;
        }
    } else {
        // A current request that is no longer queued has been dealt with, and everything behind it
        // is still waiting.
        next = r->state == kRequestQueued ? r : r->next;
    }
    if (next == nullptr) {
        // Current stays on the last request, so one appended later is found through its next
        // pointer.
        h->state = STREAM_STATE_IDLE;
        return {};
    }
    h->state = STREAM_STATE_READING;
    h->current = next;
    // Marks where this request's data begins; cancelling and the freeing of used-up requests rely
    // on it.
    next->bufferPosition = h->P;
    next->state = kRequestReading;
    h->W = h->P;  // a partial chunk left by the previous source is dropped
    if (next->kind == kSourceMemory) {
        h->sourcePosition = 0;
        return {Next::Schedule, priority};
    }
    h->sourcePosition = next->start;
    // Requests for the file already open skip the close and open and just read from another
    // offset.
    if (h->file != 0 && std::strcmp(next->name, h->fileName) == 0) {
        return {Next::Schedule, priority};
    }
    // The name is stored before the close is issued, because OpenFile reads it from the stream
    // when the close completes.
    std::strcpy(h->fileName, next->name);
    if (h->file != 0) {
        const int file = h->file;
        // Forgotten before the close is queued, so nothing else reads from or closes this handle.
        h->file = 0;
        const int id = FILESYS_close(file, ClampPriority(priority), h);
        if (id != 0) {
            Await(h, id, kOpClose);
            return {};
        }
        PRINT_string(PRINT_CH_ALERT, "STREAM - WARNING cannot queue the close of the last file\n");
    }
    return OpenFile(h, priority);
}

// Makes room at the buffer's start by moving the unparsed tail there; false when it would overwrite
// data still in use.
bool Wrap(Header* h) {
    const s64 c = h->W - h->P;
    const bool file = h->current->kind == kSourceFile;
    // The 32 bytes cover the shift below, which is at most 31. Requiring one byte more than the
    // tail keeps W short of R, since equal positions would read as an empty ring.
    const s64 room = (h->R - h->ringBase) - (file ? 32 : 0);
    // With nothing in use but the tail itself the move is always possible; without this a partial
    // chunk longer than the space before it would stall the stream for good.
    const bool onlyTail = h->R == h->P;
    if (!onlyTail && room < c + 1) {
        return false;
    }
    u8* newBase = h->bufferStart;
    if (file && c % 32 != 0) {
        // A tail of 40 bytes leaves a remainder of 8, so it moves to offset 24 and ends at 64,
        // where the next read lands aligned.
        newBase += 32 - c % 32;  // file reads land on 32-byte boundaries
    }
    u8* oldP = h->P;
    std::memmove(newBase, oldP, static_cast<std::size_t>(c));
    if (newBase + c <= oldP) {
        // Walks that start at older data jump from this marker to the ring base.
        SetChunkId(oldP, STREAM_ID_WRAP);
        SetChunkField(oldP, kHeaderBytes);
    } else {
        // The tail overlapped its old place: no marker, and a request that began there now begins here.
        for (Request* r = h->head; r != nullptr; r = r->next) {
            if (r->bufferPosition == oldP) {
                r->bufferPosition = newBase;
            }
        }
    }
    h->ringBase = newBase;
    h->P = newBase;
    h->W = newBase + c;
    // Nothing older is held, so R moves along with the tail. The overlapping move happens just in
    // this case, which is why it can do without a marker.
    if (h->R == oldP) {
        h->R = h->ringBase;
    }
    return true;
}

// Only free space that touches R is reclaimed: one old chunk still held keeps all the space behind
// it occupied.
void AdvanceR(Header* h) {
    for (s64 steps = (h->bufferEnd - h->bufferStart) / kHeaderBytes + 2; h->R != h->P && steps > 0; --steps) {
        if (!InBuffer(h, h->R)) {
            return;
        }
        const u32 id = ChunkId(h->R);
        if (id == STREAM_ID_WRAP) {
            h->R = h->ringBase;
            continue;
        }
        if (id != STREAM_ID_FREE) {
            return;
        }
        const u32 size = FieldSize(ChunkField(h->R));
        // Free space never reaches past P (or, before the wrap, past the buffer's end).
        const u8* limit = h->R <= h->P ? h->P : h->bufferEnd;
        if (size < kHeaderBytes || h->R + size > limit) {
            return;
        }
        h->R += size;
    }
}

void FreeConsumedRequests(Header* h) {
    while (h->head != nullptr && h->head != h->current && h->head->next != nullptr &&
           h->head->next->state != kRequestQueued) {
        // The byte before the next request's start is the last one of the head's data. With that
        // start at 400, the head is kept while byte 399 is live and freed once R has passed it.
        if (InLive(h, h->head->next->bufferPosition - 1)) {
            return;
        }
        FreeRequest(h, h->head);
    }
}

Step Schedule(Header* h, int priority) {
    // Space is reclaimed first, since the room below is measured from R, and requests can be freed
    // just after R has moved past their data.
    AdvanceR(h);
    FreeConsumedRequests(h);
    s64 space = 0;
    if (h->R > h->W) {
        // 32 bytes of slack and one to keep W from meeting R: with R at 5000 and W at 1000, 3967
        // bytes may be fetched.
        space = h->R - h->W - 33;
    } else {
        space = h->bufferEnd - h->W - 32;
        if (space < h->readSize) {
            if (!Wrap(h)) {
                // No operation is in flight in this state, so a release, a cancel or a kill has to
                // move the stream on.
                h->state = STREAM_STATE_STALLED;
                return {};
            }
            // The same 32 bytes of slack before R as above: an end rounded up to the next source's
            // 32-byte start must not pass data still held.
            space = h->R > h->W ? h->R - h->W - 33 : h->bufferEnd - h->W - 32;
        }
    }
    if (space < h->readSize) {
        h->state = STREAM_STATE_STALLED;
        return {};
    }
    Request* r = h->current;
    if (r->kind == kSourceMemory) {
        // For a memory source start holds the block's length, for a file the offset of the first
        // byte.
        const s64 left = r->start - h->sourcePosition;
        const s32 n = static_cast<s32>(std::max<s64>(std::min(space, left), 0));
        std::memcpy(h->W, r->memory, static_cast<std::size_t>(n));
        r->memory += n;
        return {Next::Parse, n};
    }
    // Parse compares the bytes that arrive with this to recognise the end of the file.
    h->asked = h->readSize;
    const int id = FILESYS_read(h->file, static_cast<int>(h->sourcePosition), h->W, h->readSize,
                                ClampPriority(priority), h);
    if (id == 0) {
        PRINT_string(PRINT_CH_ALERT, "STREAM - WARNING cannot queue a read of %s\n", h->fileName);
        // Zero bytes are fewer than were asked for, so Parse ends the source and the queue goes
        // on.
        return {Next::Parse, 0};
    }
    Await(h, id, kOpRead);
    return {};
}

Step Parse(Header* h, s32 n) {
    Request* r = h->current;
    // A file whose length is an exact multiple of the read size takes one more read, which returns
    // 0 bytes and ends it.
    const bool ended =
        r->kind == kSourceMemory ? h->sourcePosition + n >= r->start : n < h->asked;
    h->sourcePosition += n;
    h->W += n;
    // The bytes of a cancelled request are not parsed; StartNext drops them by setting W back to
    // P.
    const bool cancelled = r->state == kRequestCancelled;
    bool complete = false;
    while (!cancelled && h->W - h->P >= static_cast<s64>(kHeaderBytes)) {
        u8* chunk = h->P;
        const u32 id = ChunkId(chunk);
        u32 size = ChunkField(chunk);
        bool isEnd = id == r->endId;
        bool corrupt = false;
        if (size >= kEndChunkSize) {
            isEnd = true;
            // The size field is no length here, so the chunk counts as its bare header.
            size = kHeaderBytes;
        } else if (size < kHeaderBytes || size > h->maxChunk) {
            PRINT_string(PRINT_CH_ALERT, "STREAM - WARNING chunk 0x%08X of %u bytes cannot be streamed; source ended\n",
                         id, size);
            corrupt = true;
            isEnd = true;
            size = kHeaderBytes;
        }
        // The rest has not arrived yet. The header is left untouched and read again after the next
        // fetch.
        if (h->W - chunk < static_cast<s64>(size)) {
            break;
        }
        if (isEnd) {
            // An end chunk at offset 100 with 8 bytes grows to 28, so the next source starts at
            // 128. This may pass W; the slack kept by Schedule leaves room for it.
            size = static_cast<u32>(AlignPointer(chunk + size, kRingAlign) - chunk);
        }
        // An end chunk goes to its tap like any other, so the reader gets to see it; a corrupt one
        // is discarded.
        const int tap = corrupt ? STREAM_TAP_DISCARD : Route(h, id);
        if (tap < 1 || tap > h->tapCount) {
            MarkFree(chunk, size);
        } else {
            SetChunkField(chunk, size | (static_cast<u32>(tap) << 24));
            Tap& t = h->taps[tap - 1];
            // Later chunks need no link, because TakeFromTap finds them by walking the ring.
            if (t.pending == 0) {
                t.first = chunk;
            }
            t.pending += static_cast<s32>(size);
            SetBuffered(h, h->buffered + static_cast<s32>(size));
        }
        h->P = chunk + size;
        if (isEnd) {
            complete = true;
            break;
        }
    }
    if (cancelled) {
        return {Next::StartNext, h->urgentPriority};
    }
    if (ended || complete) {
        // The record stays in the list while its chunks are held, so that the request can still be
        // cancelled.
        r->state = kRequestDone;
        return {Next::StartNext, h->urgentPriority};
    }
    // One better than urgent, so a source under way is read ahead of operations queued at the
    // urgent priority. With the defaults this is 49.
    return {Next::Schedule, h->urgentPriority - 1};
}

Step Do(Header* h, Step step) {
    switch (step.next) {
        case Next::StartNext: return StartNext(h, step.value);
        case Next::Schedule: return Schedule(h, step.value);
        case Next::Parse: return Parse(h, step.value);
        case Next::None: break;
    }
    return {};
}

// Runs the steps under the stream's mutex until one waits for a file operation, stalls or idles.
void Run(Header* h, Step step) {
    // While this is set, a Callback that runs inside a step leaves its follow-up in deferredNext.
    // The loop picks it up here, so operations that finish at once do not nest ever deeper.
    h->inRun = true;
    for (;;) {
        while (step.next != Next::None) {
            step = Do(h, step);
        }
        if (h->deferredNext == static_cast<s32>(Next::None)) {
            break;
        }
        step = {static_cast<Next>(h->deferredNext), h->deferredValue};
        h->deferredNext = static_cast<s32>(Next::None);
    }
    h->inRun = false;
}

Step Completed(Header* h, s32 kind, s64 result) {
    switch (kind) {
        case kOpRead:
            // A negative result becomes 0 and so ends the source like a short read.
            return {Next::Parse, static_cast<s32>(std::clamp<s64>(result, 0, h->asked))};
        case kOpOpen:
            if (result == 0) {
                if (const u32 hash = NameHash(h->fileName); gLastFailedOpen.exchange(hash) != hash) {
                    PRINT_string(PRINT_CH_ALERT, "STREAM - WARNING cannot open %s\n", h->fileName);
                }
                return OpenFailed(h);
            }
            h->file = static_cast<s32>(result);
            // The request was cancelled while the open ran. The file stays open, and StartNext
            // reuses it if the next request names it.
            if (h->current == nullptr || h->current->state == kRequestCancelled) {
                return {Next::StartNext, h->urgentPriority};
            }
            return {Next::Schedule, h->urgentPriority};
        case kOpClose:
            return OpenFile(h, h->urgentPriority);
        default:
            return {};
    }
}

void Callback(int id, int, void* data) {
    auto* h = static_cast<Header*>(data);
    // Collected before the checks, so the operation's record returns to the pool even when the
    // completion is dropped.
    const s64 result = FILESYS_completeop64(id);
    TarnSystem::MutexLock lock(h->mutex);
    if (h->magic != Header::kMagic || id != h->operation) {
        return;
    }
    const s32 kind = h->operationKind;
    h->operation = 0;
    h->operationKind = kOpNone;
    const bool outermost = !h->inRun;
    h->inRun = true;
    const Step step = Completed(h, kind, result);
    // Run is active further up this call stack and will take the step from the deferred fields.
    if (!outermost) {
        if (step.next != Next::None) {
            h->deferredNext = static_cast<s32>(step.next);
            h->deferredValue = step.value;
        }
        return;
    }
    Run(h, step);
}

// The data of a started request runs from its start (R for the queue head) to the next started
// request's start, or to P.
void RemoveChunksOf(Header* h, Request* r) {
    const s64 keyP = Key(h, h->P);
    u8* regionStart = r == h->head ? h->R : r->bufferPosition;
    // A recorded start may lie on a wrap marker that R has already left. It then counts as past P,
    // and R takes its place.
    if (Key(h, regionStart) > keyP) {
        regionStart = h->R;
    }
    u8* regionEnd = h->P;
    // A queued successor has no position yet, so the region then ends at P.
    if (r->next != nullptr && r->next->state != kRequestQueued && Key(h, r->next->bufferPosition) <= keyP) {
        regionEnd = r->next->bufferPosition;
    }
    const s64 keyStart = Key(h, regionStart);
    const s64 keyEnd = Key(h, regionEnd);
    for (int i = 0; i < h->tapCount; ++i) {
        Tap& tap = h->taps[i];
        if (tap.pending == 0 || tap.first == nullptr) {
            continue;
        }
        const s64 keyFirst = Key(h, tap.first);
        if (keyFirst < keyStart) {
            // The tap's first chunk belongs to an earlier request: pick this request's out one by one.
            WalkChunks(h, regionStart, regionEnd, [&](u8* at, u32 size) {
                const u32 field = ChunkField(at);
                if (FieldTap(field) == static_cast<u32>(tap.number) && ChunkId(at) != STREAM_ID_FREE) {
                    // The tap's first chunk is older and stays; just the waiting bytes shrink.
                    // Chunks the caller has already taken have tap 0, are left alone in both
                    // branches and must still be released.
                    tap.pending = std::max(tap.pending - static_cast<s32>(size), 0);
                    MarkFree(at, size);
                    SetBuffered(h, h->buffered - static_cast<s32>(size));
                }
                return true;
            });
        } else if (keyFirst < keyEnd) {
            while (tap.first != nullptr && Key(h, tap.first) >= keyStart && Key(h, tap.first) < keyEnd) {
                // Taking the chunk first clears its tap byte, without which ReleaseChunk would
                // refuse it, and moves the tap on to its next chunk.
                ReleaseChunk(h, TakeFromTap(h, &tap));
            }
        }
    }
}

// A killed stalled stream puts P back on a 32-byte boundary for the next file's reads.
void RealignAfterKill(Header* h, u8* lastChunk) {
    u8* aligned = AlignPointer(h->P, kRingAlign);
    if (aligned != h->P) {
        if (lastChunk != nullptr && lastChunk + FieldSize(ChunkField(lastChunk)) == h->P) {
            // The last free chunk grows over the gap, so that AdvanceR still arrives exactly at P.
            // Without such a chunk R itself has to skip the gap.
            SetChunkField(lastChunk, static_cast<u32>(aligned - lastChunk));
        } else if (h->R == h->P) {
            h->R = aligned;
        }
        h->P = aligned;
    }
    if (h->P == h->ringBase) {
        if (h->R == h->P) {
            h->R = h->bufferStart;
        }
        h->ringBase = h->bufferStart;
        h->P = h->bufferStart;
    }
    h->W = h->P;
}

// Puts a filled request at the end of the queue and starts it when the stream is idle; its id.
int Queue(Header* h, Request* r, int endId) {
    r->state = kRequestQueued;
    r->endId = static_cast<u32>(endId);
    Append(h, r);
    // Read before Run, which may free the request at once when its file cannot be opened.
    const int id = r->id;
    // A stream that is reading or stalled reaches the request later through the list.
    if (h->state == STREAM_STATE_IDLE) {
        Run(h, {Next::StartNext, ResumePriority(h)});
    }
    return id;
}

}  // namespace

namespace TarnStream {

STREAMHEADERtag* HeaderOf(int handle) {
    return Resolve(handle);
}

int RequestState(int handle, int id) {
    Header* h = Resolve(handle);
    if (h == nullptr) {
        return 0;
    }
    TarnSystem::MutexLock lock(h->mutex);
    // A request whose data is used up may have been freed, so 0 also stands for one that finished
    // long ago.
    const Request* r = FindRequest(h, id);
    return r != nullptr ? r->state : 0;
}

}  // namespace TarnStream

extern "C" {

// Has to count what STREAM_create lays out, with the worst case of each alignment, so the ring
// gets at least the bytes beyond this sum.
int STREAM_overhead(int requests, int filters, int taps) {
    std::size_t bytes = kRecordAlign - 1;  // the block's start may need aligning
    bytes += RecordBytes(1, sizeof(Header));
    bytes += RecordBytes(requests, sizeof(Request));
    bytes += RecordBytes(filters, sizeof(Filter));
    bytes += RecordBytes(taps, sizeof(Tap));
    // To the next 32-byte boundary, the 32-byte gap, and the end rounded down to 32.
    bytes += (kRingAlign - 1) + kRingAlign + (kRingAlign - 1);
    return static_cast<int>(bytes);
}

int STREAM_create(int requests, int filters, int taps, void* memory, int bytes) {
    if (memory == nullptr || requests < 2 || requests > kMaxRequests || filters < 1 || filters > kMaxFilters ||
        taps < 1 || taps > filters) {
        PRINT_string(PRINT_CH_ALERT, "STREAM_create - WARNING bad parameters\n");
        return 0;
    }
    // The memory stays the caller's and must remain in place until STREAM_destroy returns.
    const int ring = bytes - STREAM_overhead(requests, filters, taps);
    if (ring < STREAM_MIN_RING) {
        PRINT_string(PRINT_CH_ALERT, "STREAM_create - WARNING %d bytes leave no ring buffer\n", bytes);
        return 0;
    }
    auto* block = static_cast<u8*>(memory);
    u8* at = AlignPointer(block, kRecordAlign);
    auto* h = new (at) Header();
    at += RecordBytes(1, sizeof(Header));
    h->requests = reinterpret_cast<Request*>(at);
    at += RecordBytes(requests, sizeof(Request));
    h->filters = reinterpret_cast<Filter*>(at);
    at += RecordBytes(filters, sizeof(Filter));
    h->taps = reinterpret_cast<Tap*>(at);
    at += RecordBytes(taps, sizeof(Tap));
    h->bufferStart = AlignPointer(at, kRingAlign) + kRingAlign;
    u8* end = block + bytes;
    h->bufferEnd = end - reinterpret_cast<std::uintptr_t>(end) % kRingAlign;

    h->requestCount = requests;
    h->filterCount = filters;
    h->tapCount = taps;
    for (int i = 0; i < requests; ++i) {
        Request* r = new (&h->requests[i]) Request{};
        r->id = i;
        r->next = i + 1 < requests ? &h->requests[i + 1] : nullptr;
    }
    h->freeRequests = &h->requests[0];
    for (int i = 0; i < filters; ++i) {
        // Every filter starts as a catch-all for tap 1, so a stream without further set-up
        // delivers all its chunks there.
        new (&h->filters[i]) Filter{0, 0, 1};
    }
    for (int i = 0; i < taps; ++i) {
        new (&h->taps[i]) Tap{h, i + 1, 0, nullptr};
    }
    int e = 0;
    // Finds the largest power of two within the ring; a read is a quarter of it. A ring of 100000
    // bytes gives e = 16 and reads of 16384, and the lower limit of 13 gives 2048.
    while ((2 << e) <= ring && e < 30) {
        ++e;
    }
    e = std::max(e, 13);
    h->readSize = 1 << (e - 2);
    // Leaves room for a partial chunk moved to the start, its shift of up to 31 bytes, the slack
    // and one full read. A larger chunk could never be completed, so Parse treats it as corrupt.
    h->maxChunk = static_cast<u32>((h->bufferEnd - h->bufferStart) - 2 * static_cast<s64>(kRingAlign) - h->readSize);
    h->ringBase = h->bufferStart;
    h->R = h->P = h->W = h->bufferStart;
    h->state = STREAM_STATE_IDLE;
    h->normalPriority = 150;
    h->urgentPriority = 50;
    h->mutex.Create();

    const int handle = ClaimSlot(h);
    if (handle == 0) {
        PRINT_string(PRINT_CH_ALERT, "STREAM_create - WARNING every stream slot is in use\n");
        h->~Header();
        return 0;
    }
    h->handle = handle;
    // Set last: until then Resolve turns the handle away although the slot is already taken.
    h->magic = Header::kMagic;
    return handle | 1;
}

void STREAM_destroy(int handle) {
    Header* h = Resolve(handle);
    if (h == nullptr) {
        return;
    }
    // Cancels the current request, so a read still in flight leads to the idle state and not to
    // further reads.
    STREAM_kill(handle);
    for (;;) {
        int state = 0;
        {
            // The lock is dropped between checks, because the completion needs the mutex to change
            // the state.
            TarnSystem::MutexLock lock(h->mutex);
            state = h->state;
        }
        if (state != STREAM_STATE_READING) {
            break;
        }
        SYNCTASK_run();
        THREAD_yield(0);
    }
    int file = 0;
    {
        TarnSystem::MutexLock lock(h->mutex);
        // From here on Resolve refuses the handle. The file is taken out under the lock and closed
        // after it, so the wait does not hold the mutex.
        h->magic = 0;
        file = h->file;
        h->file = 0;
    }
    FreeSlot(h);
    if (file != 0) {
        FILESYS_closesync(file, kCloseSyncPriority);
    }
    h->mutex.Destroy();
    h->~Header();
}

int STREAM_taphandle(int handle, int tap) {
    Header* h = Resolve(handle);
    if (h == nullptr || tap < 1 || tap > h->tapCount) {
        return 0;
    }
    // The stored handle has a zero tap byte, so the number can simply be put in.
    return h->handle | tap;
}

void STREAM_setfilter(int handle, int index, int mask, int value, int tap) {
    Header* h = Resolve(handle);
    if (h == nullptr) {
        return;
    }
    TarnSystem::MutexLock lock(h->mutex);
    const bool tapOk = (tap >= 1 && tap <= h->tapCount) || tap == STREAM_TAP_DISCARD || tap == STREAM_TAP_DISCARD2;
    // The last filter must go on matching every id, though its tap may change. With 4 filters,
    // index 4 takes nothing but mask 0 and value 0.
    const bool catchAllOk = index != h->filterCount || (mask == 0 && value == 0);
    // Filters change just while the stream is idle, and a refused call leaves them as they were.
    if (h->state != STREAM_STATE_IDLE || index < 1 || index > h->filterCount || !tapOk || !catchAllOk) {
        return;
    }
    h->filters[index - 1] = Filter{mask, value, tap};
}

void STREAM_setpriority(int handle, int normal, int urgent) {
    Header* h = Resolve(handle);
    if (h == nullptr) {
        return;
    }
    TarnSystem::MutexLock lock(h->mutex);
    // Applies to operations issued from now on; one in flight keeps its priority.
    h->normalPriority = normal;
    h->urgentPriority = urgent;
}

void STREAM_setgreedystate(int handle, int greedy) {
    Header* h = Resolve(handle);
    if (h == nullptr) {
        return;
    }
    TarnSystem::MutexLock lock(h->mutex);
    SetGreedy(h, greedy);
}

void STREAM_setgreedylevel(int handle, int bytes) {
    Header* h = Resolve(handle);
    if (h == nullptr) {
        return;
    }
    TarnSystem::MutexLock lock(h->mutex);
    const bool belowOld = h->buffered < h->greedyLevel;
    h->greedyLevel = bytes;
    const bool belowNew = h->buffered < bytes;
    // Acts only when the answer flips: with 500 bytes buffered, raising the level from 400 to 600
    // sets the flag, while raising it to 450 leaves it alone.
    if (belowOld != belowNew) {
        SetGreedy(h, belowNew ? 1 : 0);
    }
}

int STREAM_queuefile(int handle, const char* name, int offset, int endId) {
    Header* h = Resolve(handle);
    // The name is copied into the record together with its terminator, so it must be shorter than
    // the field.
    if (h == nullptr || name == nullptr || offset < 0 ||
        std::strlen(name) >= static_cast<std::size_t>(Request::kNameSize)) {
        return 0;
    }
    TarnSystem::MutexLock lock(h->mutex);
    Request* r = TakeRequest(h);
    if (r == nullptr) {
        return 0;
    }
    r->kind = kSourceFile;
    std::strcpy(r->name, name);
    r->start = offset;
    return Queue(h, r, endId);
}

int STREAM_queuemem(int handle, void* data, int bytes, int endId) {
    Header* h = Resolve(handle);
    if (h == nullptr || data == nullptr || bytes < 0) {
        return 0;
    }
    // With a size of 0 the block must contain such a closing chunk, since the scan finds the
    // length by it. Chunks of 64 and 32 bytes and an end chunk of 8 give 104.
    if (bytes == 0) {
        // The block runs up to and including its end chunk (or a chunk that would end any source).
        const auto* p = static_cast<const u8*>(data);
        s64 total = 0;
        for (;;) {
            const u32 id = Zeph::Endian::little_get(p + total, 4);
            const u32 size = Zeph::Endian::little_get(p + total + 4, 4);
            if (id == static_cast<u32>(endId) || size < kHeaderBytes || size >= kEndChunkSize) {
                total += size < kHeaderBytes || size >= kEndChunkSize ? kHeaderBytes : size;
                break;
            }
            total += size;
            // Leaves room for one more chunk below 16 MB, so the total still fits an int.
            if (total > 0x7FFFFFFF - static_cast<s64>(kEndChunkSize)) {
                return 0;
            }
        }
        bytes = static_cast<int>(total);
    }
    TarnSystem::MutexLock lock(h->mutex);
    Request* r = TakeRequest(h);
    if (r == nullptr) {
        return 0;
    }
    r->kind = kSourceMemory;
    // The block is not copied here: it must stay valid until its bytes have been moved into the
    // ring.
    r->memory = static_cast<const u8*>(data);
    r->start = bytes;
    return Queue(h, r, endId);
}

STREAMCHUNKHDR* STREAM_get(int handle) {
    Tap* tap = nullptr;
    Header* h = Resolve(handle, &tap);
    if (h == nullptr) {
        return nullptr;
    }
    TarnSystem::MutexLock lock(h->mutex);
    // The chunk still lies in the ring and holds its space until it is passed to STREAM_release.
    // Null means that nothing waits on this tap.
    return reinterpret_cast<STREAMCHUNKHDR*>(TakeFromTap(h, tap));
}

void STREAM_release(int handle, STREAMCHUNKHDR* chunk) {
    Header* h = Resolve(handle);
    if (h == nullptr || chunk == nullptr) {
        return;
    }
    TarnSystem::MutexLock lock(h->mutex);
    if (!ReleaseChunk(h, reinterpret_cast<u8*>(chunk))) {
        return;
    }
    if (h->state == STREAM_STATE_STALLED) {
        h->state = STREAM_STATE_READING;
        // One release may not free enough, for instance when an older chunk is still held;
        // Schedule then stalls the stream again.
        Run(h, {Next::Schedule, ResumePriority(h)});
    }
}

void STREAM_cancelrequest(int handle, int id) {
    Header* h = Resolve(handle);
    if (h == nullptr) {
        return;
    }
    TarnSystem::MutexLock lock(h->mutex);
    Request* r = FindRequest(h, id);
    if (r == nullptr || r->state == kRequestCancelled) {
        return;
    }
    if (r->state == kRequestQueued) {
        // A request that has not started owns no data, so its record can go at once.
        FreeRequest(h, r);
        return;
    }
    // A started one keeps its record: a file operation may be in flight for it, and its position
    // still bounds its neighbours' data.
    r->state = kRequestCancelled;
    RemoveChunksOf(h, r);
    if (h->state == STREAM_STATE_STALLED) {
        // No read is in flight to notice the cancel: a stalled current request gives way now.
        h->state = STREAM_STATE_READING;
        Run(h, r == h->current ? Step{Next::StartNext, h->urgentPriority} : Step{Next::Schedule, ResumePriority(h)});
    }
}

void STREAM_kill(int handle) {
    Header* h = Resolve(handle);
    if (h == nullptr) {
        return;
    }
    TarnSystem::MutexLock lock(h->mutex);
    for (Request* r = h->tail; r != nullptr;) {
        // Read before the record is freed, since freeing clears and reuses its links.
        Request* prev = r->prev;
        if (r->state == kRequestQueued) {
            FreeRequest(h, r);
        }
        r = prev;
    }
    while (h->head != nullptr && h->head != h->current) {
        FreeRequest(h, h->head);
    }
    if (h->current != nullptr) {
        // The current request stays in the list, because a completion still to come looks at its
        // state.
        h->current->state = kRequestCancelled;
    }
    for (int i = 0; i < h->tapCount; ++i) {
        h->taps[i].pending = 0;
        h->taps[i].first = nullptr;
    }
    SetBuffered(h, 0);
    u8* lastChunk = nullptr;
    WalkChunks(h, h->R, h->P, [&](u8* at, u32 size) {
        // This also frees chunks that callers have taken but not released, so they must not be
        // used after a kill.
        MarkFree(at, size);
        lastChunk = at;
        return true;
    });
    // A reading stream is left to its pending completion, which sees the cancelled request and
    // goes idle. A stalled one has none and is settled here.
    if (h->state == STREAM_STATE_STALLED) {
        RealignAfterKill(h, lastChunk);
        h->state = STREAM_STATE_IDLE;
    }
}

int STREAM_gettable(int handle) {
    Tap* tap = nullptr;
    Header* h = Resolve(handle, &tap);
    if (h == nullptr) {
        return 0;
    }
    TarnSystem::MutexLock lock(h->mutex);
    // Counts bytes, headers and end padding included, and not chunks.
    return tap->pending;
}

int STREAM_state(int handle) {
    Header* h = Resolve(handle);
    if (h == nullptr) {
        return 0;
    }
    TarnSystem::MutexLock lock(h->mutex);
    return h->state;
}

int STREAM_isendofstream(int handle) {
    Tap* tap = nullptr;
    Header* h = Resolve(handle, &tap);
    if (h == nullptr) {
        return 0;
    }
    TarnSystem::MutexLock lock(h->mutex);
    // Chunks already taken but not yet released do not count, nor do those waiting on other taps.
    return h->state == STREAM_STATE_IDLE && tap->pending == 0 ? 1 : 0;
}

int STREAM_buffersize(int handle) {
    Header* h = Resolve(handle);
    // Needs no lock, as both ends stay fixed once the stream is created.
    return h != nullptr ? static_cast<int>(h->bufferEnd - h->bufferStart) : 0;
}

}  // extern "C"
