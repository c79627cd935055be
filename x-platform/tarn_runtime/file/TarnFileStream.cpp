/*
 * Streams files and memory blocks through one ring buffer inside a caller-supplied block, cutting
 * the data into chunks that consumers take and give back by tap. Queued requests are read one at a
 * time: a small state machine starts a source, finds room, reads and parses, and each finished
 * file operation re-enters it through Callback. R marks the oldest data still held, P the first
 * unparsed byte and W the end of the data read. Releasing descriptors lets R advance and restarts
 * a stalled stream. One mutex guards this state, and parse and filter callbacks run while it is
 * held.
 */
#include "file/TarnFileStream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "Common/Endian.h"
#include "file/filesys.h"
#include "system/print.h"
#include "thread/thread.h"

namespace TarnFile {

namespace {

constexpr u32 kMagic = 0x4D525453;
// The buffer bounds and the start of a source are multiples of this. The literal 32s and 33s in
// Wrap and Schedule rely on the same value, so they have to change together.
constexpr std::uintptr_t kRingAlign = 32;
constexpr std::size_t kRecordAlign = 8;
constexpr int kMinRing = 6144;
// A request id keeps its table index in the low 8 bits, so 256 records are the most it can
// address.
constexpr int kMaxRequests = 256;
constexpr int kMaxFilters = 16;
constexpr int kCloseSyncPriority = 100;
constexpr u32 kChunkHeaderBytes = 8;

enum SourceKind : s32 { kSourceFile = 0, kSourceMemory = 1 };
// GetRequestState hands these values out unchanged, with 0 doubling as the answer for an unknown
// id, so renumbering them changes the interface.
enum RequestState : s32 { kRequestFree = 0, kRequestQueued = 1, kRequestReading = 2, kRequestDone = 3, kRequestCancelled = 4 };
enum Operation : s32 { kOpNone = 0, kOpRead = 1, kOpOpen = 2, kOpClose = 3 };
enum NextStep : s32 { kNone = 0, kStartNext = 1, kSchedule = 2, kParse = 3, kReadDone = 4 };

// Rounds a size up to a multiple of 8, so that the table placed behind it starts aligned: 13
// becomes 16, and 16 stays 16.
std::size_t Aligned(std::size_t bytes) {
    return (bytes + kRecordAlign - 1) / kRecordAlign * kRecordAlign;
}

// The outer modulo keeps an aligned address where it is: for 32, address 70 moves by 26 to 96,
// while 96 moves by 0.
u8* AlignUp(u8* p, std::uintptr_t alignment) {
    const auto value = reinterpret_cast<std::uintptr_t>(p);
    return p + ((alignment - value % alignment) % alignment);
}

u8* AlignDown(u8* p, std::uintptr_t alignment) {
    return p - reinterpret_cast<std::uintptr_t>(p) % alignment;
}

// Priorities can be derived outside the range: an urgent priority of 0 less 1, as Parse asks for,
// becomes 0 here.
int ClampPriority(int priority) {
    return std::clamp(priority, 0, 255);
}

}  // namespace

// A record is linked either into the queue between mHead and mTail or into the free list, which
// uses next alone. After its source has been read it stays in the queue until Schedule or Kill
// frees it.
struct Stream::Request {
    static constexpr int kNameSize = 255;

    // Counter in the upper bits, table index in the low 8. Slot 3 gives 0x103 on its first use and
    // 0x203 on its second, so an old id no longer matches a reused record.
    s32 id;
    s32 state;
    Request* prev;
    Request* next;  // also the free-list link
    s32 kind;
    char name[kNameSize];
    // The next byte to copy; Schedule advances it. The block is not copied when queued, so the
    // caller must keep it valid until the source has been read or dropped.
    const u8* memory;
    s32 start;  // file offset, or the memory block's byte count
    ParseFunction parse;
    void* context;
    u8* bufferPosition;
};

struct Stream::FilterEntry {
    FilterFunction filter;
    void* data;
    // 1 to the tap count delivers the chunk there. With -1 or -2 the chunk is accepted but gets no
    // descriptor, so its bytes are skipped.
    s32 tap;
};

// Caches a tap's oldest pending descriptor, so that Get need not search from the head. Whoever
// changes a descriptor from or to pending has to keep both fields in step.
struct Stream::TapEntry {
    // Counts bytes, not chunks, and drops when a chunk is taken, whereas mBuffered drops when it
    // is released.
    s32 pending;
    Descriptor* first;
};

// What the engine does next, returned by each step method and carried out by Run. The value is a
// priority for kStartNext and kSchedule and a byte count for kReadDone. kNone means that the
// engine waits for an operation, has stalled or is idle.
struct Stream::Step {
    s32 next = kNone;
    s32 value = 0;
};

// Accepts a chunk once all of it has arrived: a size field of 24 with 16 bytes available gives
// kParseNone, and the same position is tried again after the next read. It never returns
// kParseLast, so such a request ends with its source.
Stream::ParseReturnValue Stream::ParseChunks(void* data, u32 bytes, int, void*, FilterFunction filter,
                                             void* filterData, u32* chunkBytes) {
    if (bytes < kChunkHeaderBytes) {
        return kParseNone;
    }
    const u32 size = Zeph::Endian::little_get(static_cast<const u8*>(data) + 4, 4);
    // A size below 8 could not even cover the header, and accepting 0 would leave the parse
    // position where it is.
    if (size < kChunkHeaderBytes || size > bytes) {
        return kParseNone;
    }
    // The filter sees the data from the chunk header on. A chunk that no entry accepts is not
    // skipped but stays at the parse position, so discarding one takes an entry that accepts it
    // with tap -1 or -2.
    if (filter != nullptr && !filter(data, filterData)) {
        return kParseNone;
    }
    *chunkBytes = size;
    return kParseChunk;
}

// Adds up the layout that Create builds, in the same order, with the worst case for each
// alignment. A table added to one must be added to the other, or the ring runs past the block.
int Stream::GetOverhead(int requests, int filters, int taps, int descriptors) {
    std::size_t bytes = kRecordAlign - 1 + Aligned(sizeof(Stream));
    bytes += Aligned(static_cast<std::size_t>(std::max(requests, 0)) * sizeof(Request));
    bytes += Aligned(static_cast<std::size_t>(std::max(filters, 0)) * sizeof(FilterEntry));
    bytes += Aligned(static_cast<std::size_t>(std::max(taps, 0)) * sizeof(TapEntry));
    bytes += static_cast<std::size_t>(std::max(descriptors, 0)) * sizeof(Descriptor);
    // 94 bytes: up to 31 to align the ring start, 32 skipped in front of it, and up to 31 lost
    // when the end is aligned down.
    bytes += (kRingAlign - 1) + kRingAlign + (kRingAlign - 1);
    return static_cast<int>(bytes);
}

Stream* Stream::Create(int requests, int filters, int taps, int descriptors, void* memory, int bytes) {
    // A record that has been read is freed by Schedule only after the request behind it has
    // started, so with a single record no second request could follow. That is why at least two
    // are required.
    if (memory == nullptr || requests < 2 || requests > kMaxRequests || filters < 1 || filters > kMaxFilters ||
        taps < 1 || taps > filters || descriptors < 1) {
        PRINT_string(PRINT_CH_ALERT, "TarnFile::Stream::Create - WARNING bad parameters\n");
        return nullptr;
    }
    const int ring = bytes - GetOverhead(requests, filters, taps, descriptors);
    if (ring < kMinRing) {
        PRINT_string(PRINT_CH_ALERT, "TarnFile::Stream::Create - WARNING %d bytes leave no ring buffer\n", bytes);
        return nullptr;
    }
    auto* block = static_cast<u8*>(memory);
    // The block may have any alignment, so the returned stream can lie up to 7 bytes behind it.
    // The caller keeps owning the block, and Destroy does not free it.
    u8* at = AlignUp(block, kRecordAlign);
    auto* s = new (at) Stream();
    at += Aligned(sizeof(Stream));
    s->mRequests = reinterpret_cast<Request*>(at);
    at += Aligned(static_cast<std::size_t>(requests) * sizeof(Request));
    s->mFilters = reinterpret_cast<FilterEntry*>(at);
    at += Aligned(static_cast<std::size_t>(filters) * sizeof(FilterEntry));
    s->mTaps = reinterpret_cast<TapEntry*>(at);
    at += Aligned(static_cast<std::size_t>(taps) * sizeof(TapEntry));
    s->mDescriptors = reinterpret_cast<Descriptor*>(at);
    at += static_cast<std::size_t>(descriptors) * sizeof(Descriptor);
    s->mBufferStart = AlignUp(at, kRingAlign) + kRingAlign;
    s->mBufferEnd = AlignDown(block + bytes, kRingAlign);

    s->mRequestCount = requests;
    s->mFilterCount = filters;
    s->mTapCount = taps;
    s->mDescriptorCount = descriptors;
    for (int i = 0; i < requests; ++i) {
        // A fresh id is the bare index with counter 0; TakeRequest raises the counter before an id
        // is given out.
        Request* r = new (&s->mRequests[i]) Request{};
        r->id = i;
        r->next = i + 1 < requests ? &s->mRequests[i + 1] : nullptr;
    }
    s->mFreeRequests = &s->mRequests[0];
    for (int i = 0; i < filters; ++i) {
        new (&s->mFilters[i]) FilterEntry{nullptr, nullptr, 1};
    }
    for (int i = 0; i < taps; ++i) {
        new (&s->mTaps[i]) TapEntry{0, nullptr};
    }
    for (int i = 0; i < descriptors; ++i) {
        Descriptor* d = new (&s->mDescriptors[i]) Descriptor{};
        d->next = i + 1 < descriptors ? &s->mDescriptors[i + 1] : nullptr;
    }
    s->mFreeDescriptors = &s->mDescriptors[0];
    // Finds the largest power of two that fits the ring and reads a quarter of it at a time. A
    // ring of 65536 gives e = 16 and reads of 16384; the smallest ring, 6144, gives 12, raised to
    // 13, and reads of 2048.
    int e = 0;
    while ((2 << e) <= ring && e < 30) {
        ++e;
    }
    e = std::max(e, 13);
    s->mReadSize = 1 << (e - 2);
    // The limit for unparsed data, chosen so that a read still fits after a wrap. With a buffer of
    // 6144 and reads of 2048 it is 4032: a tail of 4031 bytes is moved to offset 1 and ends at
    // 4032, which leaves 6144 - 4032 - 32 = 2080 bytes.
    s->mMaxChunk = static_cast<u32>((s->mBufferEnd - s->mBufferStart) - 2 * static_cast<s64>(kRingAlign) - s->mReadSize);
    s->mRingBase = s->mBufferStart;
    s->mR = s->mP = s->mW = s->mBufferStart;
    s->mDefaultParse = &ParseChunks;
    s->mMutex.Create();
    s->mMagic = kMagic;
    return s;
}

// Kill cancels the requests but cannot recall an operation in flight, whose data still land in the
// ring. The loop therefore waits until the state has left kReading before the file and the mutex
// go away.
void Stream::Destroy() {
    if (mMagic != kMagic) {
        return;
    }
    Kill();
    for (;;) {
        s32 state = kIdle;
        {
            // Held just for the look at the state, because Callback needs the mutex to finish the
            // operation being waited for.
            TarnSystem::MutexLock lock(mMutex);
            state = mState;
        }
        if (state != kReading) {
            break;
        }
        SYNCTASK_run();
        THREAD_yield(0);
    }
    int file = 0;
    {
        TarnSystem::MutexLock lock(mMutex);
        mMagic = 0;
        file = mFile;
        mFile = 0;
    }
    if (file != 0) {
        FILESYS_closesync(file, kCloseSyncPriority);
    }
    mMutex.Destroy();
    this->~Stream();
}

// Refused unless the stream is idle, so the entries do not change in the middle of a source.
// Entries are asked in index order and the first match wins, so a catch-all entry belongs behind
// the specific ones.
bool Stream::SetFilter(int index, FilterFunction filter, void* filterData, int tap) {
    TarnSystem::MutexLock lock(mMutex);
    const bool tapOk = (tap >= 1 && tap <= mTapCount) || tap == -1 || tap == -2;
    if (mState != kIdle || index < 1 || index > mFilterCount || !tapOk) {
        return false;
    }
    mFilters[index - 1] = FilterEntry{filter, filterData, tap};
    return true;
}

// Queue copies these into the request, so requests already queued keep the parse they were given.
void Stream::SetDefaultParse(ParseFunction parse, void* context) {
    TarnSystem::MutexLock lock(mMutex);
    mDefaultParse = parse != nullptr ? parse : &ParseChunks;
    mDefaultContext = context;
}

void Stream::SetPriority(int normal, int urgent) {
    TarnSystem::MutexLock lock(mMutex);
    mNormalPriority = normal;
    mUrgentPriority = urgent;
}

// Runs with the mutex held by its callers. Turning greedy on also raises the operation already in
// flight; turning it off affects later operations alone.
void Stream::SetGreedy(int greedy) {
    mGreedy = greedy;
    if (greedy != 0 && mState == kReading && mOperation != 0) {
        FILESYS_priorityop(mOperation, ClampPriority(mUrgentPriority));
    }
}

// Acts only when the new level changes which side of it the buffered bytes are on. With 5000 bytes
// buffered, going from level 4000 to 8000 turns greedy on, while going to 4500 changes nothing.
void Stream::SetGreedyLevel(int bytes) {
    TarnSystem::MutexLock lock(mMutex);
    const bool belowOld = mBuffered < mGreedyLevel;
    mGreedyLevel = bytes;
    const bool belowNew = mBuffered < bytes;
    if (belowOld != belowNew) {
        SetGreedy(belowNew ? 1 : 0);
    }
}

// Follows the buffered byte count across the greedy level. Bytes count from parsing until release,
// so chunks a consumer has taken but not returned still keep the stream from turning greedy. At
// level 0 the count can never fall below the level.
void Stream::SetBuffered(s32 bytes) {
    const s32 before = mBuffered;
    mBuffered = std::max(bytes, 0);
    if (before >= mGreedyLevel && mBuffered < mGreedyLevel) {
        SetGreedy(1);
    } else if (before < mGreedyLevel && mBuffered >= mGreedyLevel) {
        mGreedy = 0;
    }
}

int Stream::ResumePriority() const {
    return mGreedy != 0 ? mUrgentPriority : mNormalPriority;
}

// [SECTION] Requests

Stream::Request* Stream::FindRequest(int id) {
    // The low bits find the slot, and comparing the whole id then rejects ids from an earlier use
    // of it.
    const int index = id & 0xFF;
    if (id == 0 || index >= mRequestCount) {
        return nullptr;
    }
    Request* r = &mRequests[index];
    return r->id == id && r->state != kRequestFree ? r : nullptr;
}

Stream::Request* Stream::TakeRequest() {
    Request* r = mFreeRequests;
    if (r == nullptr) {
        return nullptr;
    }
    mFreeRequests = r->next;
    const u32 index = static_cast<u32>(r - mRequests);
    // The mask keeps ids positive. After 0x7FFFFF00 the counter wraps to 0 and is set to 0x100, so
    // no id is 0, which callers read as a failure.
    u32 counter = ((static_cast<u32>(r->id) & ~0xFFu) + 0x100u) & 0x7FFFFF00u;
    if (counter == 0) {
        counter = 0x100;
    }
    *r = Request{};
    r->id = static_cast<s32>(counter | index);
    return r;
}

void Stream::Unlink(Request* r) {
    (r->prev != nullptr ? r->prev->next : mHead) = r->next;
    (r->next != nullptr ? r->next->prev : mTail) = r->prev;
    r->prev = nullptr;
    r->next = nullptr;
}

// Works for a record anywhere in the queue. The current position steps back first, while prev is
// still linked, so that StartNext goes on with the request that followed the freed one.
void Stream::FreeRequest(Request* r) {
    if (mCurrent == r) {
        mCurrent = r->prev;
    }
    Unlink(r);
    r->state = kRequestFree;
    r->next = mFreeRequests;
    mFreeRequests = r;
}

void Stream::Append(Request* r) {
    r->prev = mTail;
    r->next = nullptr;
    (mTail != nullptr ? mTail->next : mHead) = r;
    mTail = r;
    // With no current request the new one takes that place, and StartNext recognises by its queued
    // state that it has yet to be started.
    if (mCurrent == nullptr) {
        mCurrent = r;
    }
}

// A null parse takes the default parse together with the default context, and the caller's context
// is ignored. When the stream is idle the engine runs right here, so if the open cannot be queued
// the returned id may already be unknown.
int Stream::Queue(Request* r, ParseFunction parse, void* context) {
    r->state = kRequestQueued;
    r->parse = parse != nullptr ? parse : mDefaultParse;
    r->context = parse != nullptr ? context : mDefaultContext;
    Append(r);
    const int id = r->id;
    if (mState == kIdle) {
        Run({kStartNext, ResumePriority()});
    }
    return id;
}

int Stream::QueueFile(const char* name, int offset, ParseFunction parse, void* context) {
    // The name has to fit with its terminator, so 254 characters are the longest accepted.
    if (mMagic != kMagic || name == nullptr || offset < 0 ||
        std::strlen(name) >= static_cast<std::size_t>(Request::kNameSize)) {
        return 0;
    }
    TarnSystem::MutexLock lock(mMutex);
    Request* r = TakeRequest();
    if (r == nullptr) {
        return 0;
    }
    r->kind = kSourceFile;
    std::strcpy(r->name, name);
    r->start = offset;
    return Queue(r, parse, context);
}

int Stream::QueueMemory(const void* data, int bytes, ParseFunction parse, void* context) {
    if (mMagic != kMagic || data == nullptr || bytes < 0) {
        return 0;
    }
    TarnSystem::MutexLock lock(mMutex);
    Request* r = TakeRequest();
    if (r == nullptr) {
        return 0;
    }
    r->kind = kSourceMemory;
    r->memory = static_cast<const u8*>(data);
    // For memory sources start is the byte count. A count of 0 is allowed and ends as a finished
    // request without a descriptor.
    r->start = bytes;
    return Queue(r, parse, context);
}

// A finished request answers 3 until its record is freed and 0 from then on, so a caller that
// polls has to accept both as the end.
int Stream::GetRequestState(int id) {
    TarnSystem::MutexLock lock(mMutex);
    const Request* r = FindRequest(id);
    return r != nullptr ? r->state : 0;
}

// [SECTION] Descriptors and taps

Stream::Descriptor* Stream::NextPendingOnTap(Descriptor* from, s32 tap) {
    for (Descriptor* d = from; d != nullptr; d = d->next) {
        if (d->tap == tap && d->state == kPending) {
            return d;
        }
    }
    return nullptr;
}

// Moves the tap on to its next pending descriptor in buffer order. The bytes stay in the ring and
// count as buffered until Release.
Stream::Descriptor* Stream::Get(int tap) {
    TarnSystem::MutexLock lock(mMutex);
    if (tap < 1 || tap > mTapCount) {
        return nullptr;
    }
    TapEntry& t = mTaps[tap - 1];
    Descriptor* d = t.first;
    if (d == nullptr) {
        return nullptr;
    }
    d->state = kTaken;
    t.pending = std::max(t.pending - static_cast<s32>(d->length), 0);
    t.first = NextPendingOnTap(d->next, tap);
    return d;
}

void Stream::Release(Descriptor* d) {
    TarnSystem::MutexLock lock(mMutex);
    // Accepts taken descriptors alone, so releasing one twice in a row does not subtract its
    // length again.
    if (d < mDescriptors || d >= mDescriptors + mDescriptorCount || d->state != kTaken) {
        return;
    }
    d->state = kReleased;
    SetBuffered(mBuffered - static_cast<s32>(d->length));
    // Restarting is tried at each release. If the oldest chunk is still held, R cannot move, and
    // the stream may simply stall again.
    if (mState == kStalled) {
        Resume();
    }
}

int Stream::GetPending(int tap) {
    TarnSystem::MutexLock lock(mMutex);
    return tap >= 1 && tap <= mTapCount ? mTaps[tap - 1].pending : 0;
}

int Stream::GetState() {
    TarnSystem::MutexLock lock(mMutex);
    return mState;
}

// Taken chunks do not count, so this can be true while a consumer still holds data. It is also
// true before anything has been queued.
bool Stream::IsEndOfStream(int tap) {
    TarnSystem::MutexLock lock(mMutex);
    return tap >= 1 && tap <= mTapCount && mState == kIdle && mTaps[tap - 1].pending == 0;
}

// Pending descriptors of the request (or of every request) are released and leave their taps.
void Stream::ReleasePendingOf(s32 requestId, bool all) {
    for (Descriptor* d = mFirst; d != nullptr; d = d->next) {
        if (d->state == kPending && (all || d->requestId == requestId)) {
            d->state = kReleased;
            TapEntry& t = mTaps[d->tap - 1];
            t.pending = std::max(t.pending - static_cast<s32>(d->length), 0);
            SetBuffered(mBuffered - static_cast<s32>(d->length));
        }
    }
    // The released descriptors may have been the cached first ones of their taps, so the caches
    // are rebuilt from the head.
    for (int i = 0; i < mTapCount; ++i) {
        mTaps[i].first = NextPendingOnTap(mFirst, i + 1);
    }
}

// Released descriptors at the head go back to the pool; R is the oldest data still in use.
void Stream::Reclaim() {
    // Stops at the first descriptor still in use: of three chunks with the second and third
    // released, none comes back until the first is released too.
    while (mFirst != nullptr && mFirst->state == kReleased) {
        Descriptor* d = mFirst;
        mFirst = d->next;
        d->next = mFreeDescriptors;
        mFreeDescriptors = d;
    }
    if (mFirst == nullptr) {
        mLast = nullptr;
        // With no chunk in use, R falls back to the unparsed data. It is then not above W, which
        // Schedule reads as free space running to the buffer end.
        mR = std::max(AlignDown(mP, kRingAlign), mRingBase);
    } else {
        mR = mFirst->data;
    }
}

void Stream::Resume() {
    mState = kReading;
    Reclaim();
    // A stream stalled for a descriptor still has parsed-out data waiting: parse it before reading.
    const bool unparsed = mCurrent != nullptr && mCurrent->state == kRequestReading && mP < mW;
    Run(unparsed ? Step{kParse, 0} : Step{kSchedule, ResumePriority()});
}

// A queued request disappears at once. One being read is marked, and Parse drops its data when the
// operation in flight is back. Chunks already taken stay valid until they are released.
void Stream::CancelRequest(int id) {
    TarnSystem::MutexLock lock(mMutex);
    Request* r = FindRequest(id);
    if (r == nullptr || r->state == kRequestCancelled) {
        return;
    }
    if (r->state == kRequestQueued) {
        FreeRequest(r);
        return;
    }
    r->state = kRequestCancelled;
    ReleasePendingOf(r->id, false);
    if (mState == kStalled) {
        // A stalled stream has no operation whose completion would notice the cancellation, so the
        // engine is restarted here.
        if (r == mCurrent) {
            mState = kReading;
            Run({kStartNext, mUrgentPriority});
        } else {
            Resume();
        }
    }
}

// Frees the queued requests from the tail, then those in front of the current one. The current
// record stays linked, because the operation in flight still works with it.
void Stream::Kill() {
    TarnSystem::MutexLock lock(mMutex);
    for (Request* r = mTail; r != nullptr;) {
        // Read before FreeRequest, which clears the link.
        Request* prev = r->prev;
        if (r->state == kRequestQueued) {
            FreeRequest(r);
        }
        r = prev;
    }
    while (mHead != nullptr && mHead != mCurrent) {
        FreeRequest(mHead);
    }
    if (mCurrent != nullptr) {
        mCurrent->state = kRequestCancelled;
    }
    ReleasePendingOf(0, true);
    // A stalled stream has nothing in flight and can go idle directly; a reading one gets there
    // through Parse and StartNext.
    if (mState == kStalled) {
        mState = kIdle;
    }
}

// [SECTION] The engine

void Stream::Await(int id, s32 kind) {
    mOperationKind = kind;
    mOperation = id;
    FILESYS_callbackop(id, &Callback);
}

// Drops the request, so its id becomes unknown instead of reporting an error, and goes on with the
// next one.
Stream::Step Stream::OpenFailed() {
    if (mCurrent != nullptr) {
        FreeRequest(mCurrent);
    }
    mFileName[0] = '\0';
    mFile = 0;
    mFileSize = 0;
    return {kStartNext, ResumePriority()};
}

Stream::Step Stream::OpenFile(int priority) {
    const int id = FILESYS_open(mFileName, FILESYS_MODE_READ, ClampPriority(priority), this);
    if (id == 0) {
        PRINT_string(PRINT_CH_ALERT, "TarnFile::Stream - WARNING cannot queue the open of %s\n", mFileName);
        return OpenFailed();
    }
    Await(id, kOpOpen);
    return {};
}

// Makes the next queued request the current one, or goes idle when there is none. A file source
// continues with the open handle if the name is the same; otherwise the old file is closed first
// and the open follows from Completed.
Stream::Step Stream::StartNext(int priority) {
    Request* next = nullptr;
    if (mCurrent == nullptr) {
        for (next = mHead; next != nullptr && next->state != kRequestQueued; next = next->next) {
        }
    } else {
        next = mCurrent->state == kRequestQueued ? mCurrent : mCurrent->next;
    }
    if (next == nullptr) {
        mState = kIdle;
        return {};
    }
    mState = kReading;
    mCurrent = next;
    // Moving W back to P drops whatever the previous source left unparsed, such as bytes behind
    // its last chunk. The slack that Schedule keeps makes room for the rounding up.
    mP = AlignUp(mP, kRingAlign);
    mW = mP;
    next->bufferPosition = mP;
    next->state = kRequestReading;
    mSourceEnded = false;
    if (next->kind == kSourceMemory) {
        mSourcePosition = 0;
        return {kSchedule, priority};
    }
    mSourcePosition = next->start;
    if (mFile != 0 && std::strcmp(next->name, mFileName) == 0) {
        return {kSchedule, priority};
    }
    // Copied before the close is queued, since the open that follows its completion takes the name
    // from here.
    std::strcpy(mFileName, next->name);
    if (mFile != 0) {
        const int file = mFile;
        mFile = 0;
        const int id = FILESYS_close(file, ClampPriority(priority), this);
        if (id != 0) {
            Await(id, kOpClose);
            return {};
        }
    }
    return OpenFile(priority);
}

// Moves the unparsed tail to the front of the buffer so that reading can go on there. It fails,
// changing nothing, while chunks in use leave too little room in front of R.
bool Stream::Wrap() {
    const s64 c = mW - mP;
    const bool file = mCurrent->kind == kSourceFile;
    const s64 room = (mR - mRingBase) - (file ? 32 : 0);
    const bool onlyTail = mFirst == nullptr;  // nothing in use but the unparsed tail
    // The extra byte keeps W strictly below R after the move. If they were equal, Schedule would
    // take the space behind W as free and overwrite held chunks.
    if (!onlyTail && room < c + 1) {
        return false;
    }
    u8* newBase = mBufferStart;
    if (file && c % 32 != 0) {
        // Places the tail so that it ends on a 32-byte boundary, where the next file read begins:
        // 40 bytes start at offset 24 and end at 64.
        newBase += 32 - c % 32;
    }
    u8* oldP = mP;
    // The two ranges can overlap when the tail is all that is left in the buffer.
    std::memmove(newBase, oldP, static_cast<std::size_t>(c));
    for (Request* r = mHead; r != nullptr; r = r->next) {
        if (r->bufferPosition == oldP) {
            r->bufferPosition = newBase;
        }
    }
    mRingBase = newBase;
    mP = newBase;
    mW = newBase + c;
    if (onlyTail) {
        mR = mRingBase;
    }
    return true;
}

// Finds room behind W for a whole read and starts it, or stalls until a release. If R is above W,
// the room is the gap between them; otherwise it reaches to the buffer end, and Wrap is tried when
// that is too short.
Stream::Step Stream::Schedule(int priority) {
    Reclaim();
    // Requests whose data are all consumed leave once the one behind them has started.
    while (mHead != nullptr && mHead != mCurrent && mHead->next != nullptr && mHead->next->state != kRequestQueued) {
        bool inUse = false;
        for (const Descriptor* d = mFirst; d != nullptr && !inUse; d = d->next) {
            inUse = d->requestId == mHead->id && d->state != kReleased;
        }
        if (inUse) {
            break;
        }
        FreeRequest(mHead);
    }
    s64 space = 0;
    if (mR > mW) {
        // With R at 4096 the data end at 4063 at most, and the next source then starts at 4064,
        // still below R.
        space = mR - mW - 33;
    } else {
        space = mBufferEnd - mW - 32;
        if (space < mReadSize) {
            if (!Wrap()) {
                mState = kStalled;
                return {};
            }
            // The same 32 bytes of slack before R as above: an end rounded up to the next source's
            // 32-byte start must not pass data still held.
            space = mR > mW ? mR - mW - 33 : mBufferEnd - mW - 32;
        }
    }
    if (space < mReadSize) {
        mState = kStalled;
        return {};
    }
    Request* r = mCurrent;
    if (r->kind == kSourceMemory) {
        const s64 left = r->start - mSourcePosition;
        // A memory source may copy more than one read size at once, up to the free space. It
        // finishes here without a file operation.
        const s32 n = static_cast<s32>(std::max<s64>(std::min(space, left), 0));
        std::memcpy(mW, r->memory, static_cast<std::size_t>(n));
        r->memory += n;
        return {kReadDone, n};
    }
    mAsked = mReadSize;
    const int id = FILESYS_read(mFile, static_cast<int>(mSourcePosition), mW, mReadSize, ClampPriority(priority), this);
    if (id == 0) {
        PRINT_string(PRINT_CH_ALERT, "TarnFile::Stream - WARNING cannot queue a read of %s\n", mFileName);
        // A read that cannot be queued counts as 0 bytes, which ReadDone takes as the end of the
        // file; unparsed bytes then still go out through Parse.
        return {kReadDone, 0};
    }
    Await(id, kOpRead);
    return {};
}

Stream::Step Stream::ReadDone(s32 n) {
    const Request* r = mCurrent;
    if (r->kind == kSourceMemory) {
        mSourceEnded = mSourcePosition + n >= r->start;
    } else {
        // Either a short read or reaching the known size ends the source. The size check saves a
        // further, empty read when the file ends exactly with a full one.
        mSourceEnded = n < mAsked || static_cast<u64>(mSourcePosition + n) >= mFileSize;
    }
    mSourcePosition += n;
    mW += n;
    return {kParse, 0};
}

// Cuts as many chunks as possible from the unparsed data, then asks for the next read or the next
// source. The first filter entry that yields a chunk decides its tap.
Stream::Step Stream::Parse() {
    Request* r = mCurrent;
    if (r->state == kRequestCancelled) {
        return {kStartNext, mUrgentPriority};
    }
    bool complete = false;
    while (mW > mP) {
        const u32 available = static_cast<u32>(mW - mP);
        u32 bytes = 0;
        s32 tap = 0;
        bool found = false;
        bool last = false;
        bool bad = false;
        for (int i = 0; i < mFilterCount; ++i) {
            u32 chunk = 0;
            const ParseReturnValue result =
                r->parse(mP, available, r->id, r->context, mFilters[i].filter, mFilters[i].data, &chunk);
            if (result == kParseNone) {
                continue;
            }
            // A length of 0 would keep the loop at the same byte, and one beyond the available
            // data would push P past W.
            if (chunk == 0 || chunk > available) {
                bad = true;
                break;
            }
            found = true;
            bytes = chunk;
            tap = mFilters[i].tap;
            last = result == kParseLast;
            break;
        }
        if (bad) {
            PRINT_string(PRINT_CH_ALERT, "TarnFile::Stream - WARNING parse of request %d gave a chunk outside the data; source ended\n",
                         r->id);
            complete = true;
            break;
        }
        if (!found) {
            if (mSourceEnded) {
                found = true;
                bytes = available;
                tap = 1;
                last = true;
            } else if (available >= mMaxChunk) {
                PRINT_string(PRINT_CH_ALERT, "TarnFile::Stream - WARNING no chunk in %u bytes of request %d; source ended\n",
                             available, r->id);
                complete = true;
                break;
            } else {
                break;
            }
        }
        if (tap >= 1 && tap <= mTapCount) {
            if (mFreeDescriptors == nullptr) {
                Reclaim();  // descriptors released since the last read come back here
            }
            Descriptor* d = mFreeDescriptors;
            if (d == nullptr) {
                // P has not moved, so Resume parses this chunk again. Parse and filter callbacks
                // can therefore see the same data more than once and must not count calls as
                // chunks.
                mState = kStalled;
                return {};
            }
            mFreeDescriptors = d->next;
            *d = Descriptor{r->id, bytes, mP, nullptr, kPending, tap};
            (mLast != nullptr ? mLast->next : mFirst) = d;
            mLast = d;
            TapEntry& t = mTaps[tap - 1];
            if (t.first == nullptr) {
                t.first = d;
            }
            t.pending += static_cast<s32>(bytes);
            SetBuffered(mBuffered + static_cast<s32>(bytes));
        }
        mP += bytes;
        if (last) {
            complete = true;
            break;
        }
    }
    // An empty source also ends here, without a descriptor. Done means read and parsed; its chunks
    // may still be waiting on their taps.
    if (complete || (mSourceEnded && mP >= mW)) {
        r->state = kRequestDone;
        return {kStartNext, mUrgentPriority};
    }
    return {kSchedule, mUrgentPriority - 1};
}

Stream::Step Stream::Completed(s32 kind, s64 result) {
    switch (kind) {
        case kOpRead:
            // A negative result counts as 0 bytes and so ends the source.
            return {kReadDone, static_cast<s32>(std::clamp<s64>(result, 0, mAsked))};
        case kOpOpen: {
            if (result == 0) {
                PRINT_string(PRINT_CH_ALERT, "TarnFile::Stream - WARNING cannot open %s\n", mFileName);
                return OpenFailed();
            }
            mFile = static_cast<s32>(result);
            u64 location = 0;
            GetInfoFastByHandle(mFile, location, mFileSize);
            // The request was cancelled during the open. The file stays open, and StartNext can
            // use it if the next request has the same name.
            if (mCurrent == nullptr || mCurrent->state == kRequestCancelled) {
                return {kStartNext, mUrgentPriority};
            }
            return {kSchedule, mUrgentPriority};
        }
        case kOpClose:
            return OpenFile(mUrgentPriority);
        default:
            return {};
    }
}

// Carries out steps in a loop instead of by nested calls, so the stack does not grow with the
// length of a source. The caller holds the mutex.
void Stream::Run(Step step) {
    mInRun = true;
    for (;;) {
        while (step.next != kNone) {
            switch (step.next) {
                case kStartNext: step = StartNext(step.value); break;
                case kSchedule: step = Schedule(step.value); break;
                case kParse: step = Parse(); break;
                case kReadDone: step = ReadDone(step.value); break;
                default: step = {}; break;
            }
        }
        // An operation that completed while its callback was being chained left its step here,
        // because the engine was already running.
        if (mDeferredNext == kNone) {
            break;
        }
        step = {mDeferredNext, mDeferredValue};
        mDeferredNext = kNone;
    }
    mInRun = false;
}

// Completes the operation and feeds its result to the engine. Run holds the mutex throughout, so
// mInRun can be found set just by a callback nested in the same thread; that one leaves its step
// to the outer loop.
void Stream::Callback(int id, int, void* data) {
    auto* s = static_cast<Stream*>(data);
    const s64 result = FILESYS_completeop64(id);
    TarnSystem::MutexLock lock(s->mMutex);
    if (s->mMagic != kMagic || id != s->mOperation) {
        return;
    }
    const s32 kind = s->mOperationKind;
    s->mOperation = 0;
    s->mOperationKind = kOpNone;
    const bool outermost = !s->mInRun;
    // Set before Completed, which may itself open a file and so be re-entered by the callback of
    // that open.
    s->mInRun = true;
    const Step step = s->Completed(kind, result);
    if (!outermost) {
        // An empty step must not overwrite a deferred one that a still deeper callback has stored.
        if (step.next != kNone) {
            s->mDeferredNext = step.next;
            s->mDeferredValue = step.value;
        }
        return;
    }
    s->Run(step);
}

}  // namespace TarnFile
