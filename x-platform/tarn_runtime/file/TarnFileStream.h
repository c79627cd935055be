#pragma once
// The class variant of the chunk streams (see stream.h): the same ring buffer and request queue,
// but each request brings a parse callback that finds chunk boundaries, and chunks are described by
// descriptor records instead of headers in the buffer, so any data format can be streamed.
//
// - A chunk is found by asking the request's parse callback once per filter entry, in order, with
//   the unparsed data and that entry's filter function: 0 no chunk yet, 1 a chunk of *chunkBytes at
//   the start of the data, 2 a chunk that is the request's last. With no chunk found, an ended
//   source makes its remaining bytes a last chunk on tap 1; otherwise more data is read. Data that
//   can never become a chunk (as much as the ring can hold without one) ends the source.
// - Every request's data starts on a 32-byte boundary. The stream stalls while no read fits the
//   buffer or no descriptor is free, and resumes when a consumer releases one.
// - Consumers take a tap's descriptors in order (Get) and give each back (Release). Every call may
//   come from any thread; parsing runs where the file operations complete.
#include "platform/types.h"
#include "thread/TarnMutex.h"

namespace TarnFile {

class Stream {
public:
    enum ParseReturnValue : int { kParseNone = 0, kParseChunk = 1, kParseLast = 2 };
    using FilterFunction = bool (*)(void* data, void* filterData);
    using ParseFunction = ParseReturnValue (*)(void* data, u32 bytes, int requestId, void* context,
                                               FilterFunction filter, void* filterData, u32* chunkBytes);

    enum DescriptorState : s32 { kPending = 0, kTaken = 1, kReleased = 2 };

    struct Descriptor {
        s32 requestId;
        u32 length;
        u8* data;
        Descriptor* next;  // in buffer order
        s32 state;
        s32 tap;
    };

    // The stream's states, as STREAM_state reports them.
    enum State : s32 { kIdle = 0, kReading = 1, kStalled = 2 };

    // The built-in parse: chunk-stream chunks (little-endian identifier and size, the size counting
    // the 8-byte header). A chunk belongs to a filter entry whose function is null or accepts it.
    static ParseReturnValue ParseChunks(void* data, u32 bytes, int requestId, void* context, FilterFunction filter,
                                        void* filterData, u32* chunkBytes);

    // Bytes of the block besides the ring buffer.
    static int GetOverhead(int requests, int filters, int taps, int descriptors);
    // As STREAM_create, with `descriptors` descriptor records (at least 1); null on refusal.
    static Stream* Create(int requests, int filters, int taps, int descriptors, void* memory, int bytes);
    // Kills the stream, waits until no file operation is in flight and closes its file.
    void Destroy();

    // Entry 1 to the filter count, while idle; every entry starts as (null, null, tap 1).
    bool SetFilter(int index, FilterFunction filter, void* filterData, int tap);
    // The parse callback and context of requests queued without one (default: ParseChunks).
    void SetDefaultParse(ParseFunction parse, void* context);
    void SetPriority(int normal, int urgent);
    void SetGreedyLevel(int bytes);

    // Request ids as STREAM_queuefile gives them; 0 when no request is free.
    int QueueFile(const char* name, int offset, ParseFunction parse, void* context);
    int QueueMemory(const void* data, int bytes, ParseFunction parse, void* context);
    void CancelRequest(int id);
    // 1 queued, 2 reading, 3 read completely, 4 cancelled; 0 for unknown ids.
    int GetRequestState(int id);
    // Cancels every request and releases every descriptor not taken; the stream ends idle once the
    // read in flight is back.
    void Kill();

    // The tap's next descriptor (1 to the tap count), or null.
    Descriptor* Get(int tap);
    void Release(Descriptor* descriptor);
    int GetPending(int tap);
    int GetState();
    bool IsEndOfStream(int tap);
    int GetBufferSize() const { return static_cast<int>(mBufferEnd - mBufferStart); }
    int GetReadSize() const { return mReadSize; }

    struct Request;
    struct FilterEntry;
    struct TapEntry;
    struct Step;

private:
    Stream() = default;
    ~Stream() = default;

    Step StartNext(int priority);
    Step OpenFile(int priority);
    Step OpenFailed();
    Step Schedule(int priority);
    Step ReadDone(s32 bytes);
    Step Parse();
    Step Completed(s32 kind, s64 result);
    bool Wrap();
    void Reclaim();
    void Run(Step step);
    void Await(int id, s32 kind);
    void SetBuffered(s32 bytes);
    void SetGreedy(int greedy);
    int ResumePriority() const;
    Request* FindRequest(int id);
    Request* TakeRequest();
    void FreeRequest(Request* r);
    void Unlink(Request* r);
    void Append(Request* r);
    // Queues a filled request with its parse (the default when none); starts it when idle; its id.
    int Queue(Request* r, ParseFunction parse, void* context);
    void ReleasePendingOf(s32 requestId, bool all);
    void Resume();
    Descriptor* NextPendingOnTap(Descriptor* from, s32 tap);
    static void Callback(int id, int status, void* data);

    u32 mMagic = 0;
    TarnSystem::Mutex mMutex;
    Request* mRequests = nullptr;
    s32 mRequestCount = 0;
    FilterEntry* mFilters = nullptr;
    s32 mFilterCount = 0;
    TapEntry* mTaps = nullptr;
    s32 mTapCount = 0;
    Descriptor* mDescriptors = nullptr;
    s32 mDescriptorCount = 0;
    Descriptor* mFreeDescriptors = nullptr;
    Descriptor* mFirst = nullptr;  // in use, in buffer order
    Descriptor* mLast = nullptr;
    u8* mBufferStart = nullptr;
    u8* mRingBase = nullptr;
    u8* mBufferEnd = nullptr;
    u8* mR = nullptr;
    u8* mP = nullptr;
    u8* mW = nullptr;
    s32 mState = kIdle;
    s32 mNormalPriority = 150;
    s32 mUrgentPriority = 50;
    s32 mGreedyLevel = 0;
    s32 mGreedy = 0;
    s32 mBuffered = 0;
    Request* mHead = nullptr;
    Request* mCurrent = nullptr;
    Request* mTail = nullptr;
    Request* mFreeRequests = nullptr;
    ParseFunction mDefaultParse = nullptr;
    void* mDefaultContext = nullptr;
    char mFileName[256] = {};
    s32 mFile = 0;
    u64 mFileSize = 0;
    s64 mSourcePosition = 0;
    bool mSourceEnded = false;
    s32 mOperation = 0;
    s32 mOperationKind = 0;
    s32 mAsked = 0;
    s32 mReadSize = 0;
    u32 mMaxChunk = 0;
    bool mInRun = false;
    s32 mDeferredNext = 0;
    s32 mDeferredValue = 0;
};

}  // namespace TarnFile
