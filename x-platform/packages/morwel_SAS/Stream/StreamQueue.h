#pragma once
// The stream queue: slots' requests wait here in priority order and are served one at a time.
// - A larger priority is served first, equal priorities in order of arrival; a request that has
//   started (past waiting) is never overtaken. Clears are queued at kClearPriority.
// - The head request first has its slot's old contents unloaded (OnSlotStartClear, OnSlotCleared),
//   then its file is loaded (OnSlotStartLoad, OnStreamLoaded; OnSlotOperationFailed instead when the
//   file is missing or cannot be read). A clear request (empty name) ends after
//   OnSlotCleared. A second request for another buffer may clean its slot meanwhile.
// - Cancelling a request that has not begun opening its file drops it without a callback; one that
//   has begun is loaded and reported, then reported cancelled.
// - 45 requests fit; a further request waits in AddFileStream, serving the queue, until one ends.
// - Main thread only.
#include "SAS/SASTypes.h"
#include "platform/types.h"

namespace Zeph::Allocator {
class ITaggedAllocator;
}

namespace SAS {

enum StreamQueueState : s32 {
    STREAMQUEUE_NULL = 0,  // free
    STREAMQUEUE_WAITING = 1,
    STREAMQUEUE_PREPARINGSLOT = 2,
    STREAMQUEUE_DEFERREDPRING = 3,
    STREAMQUEUE_SLOTCLEAN = 4,
    STREAMQUEUE_OPENING = 5,
    STREAMQUEUE_READING = 6,
    STREAMQUEUE_FINISHED = 7,
    STREAMQUEUE_CANCELED = 8,
    STREAMQUEUE_FAILED = 9,  // the file was missing or could not be read
    STREAMQUEUE_STATE_NUM = 10,
};

class StreamQueueEntry {
public:
    StreamQueueEntry();

    // A new request: state and target waiting, a new id.
    void Init(const FileName& path, StreamBufferId id, s32 priority, void* userData, cStreamCBs* callbacks);
    // Runs the handler of (state, target) while it changes the state.
    void Process();
    // Raises the target; a cancelled target never changes.
    void SetTargetStreamState(StreamQueueState target);
    void Cancel() { mTargetState = STREAMQUEUE_CANCELED; }
    bool IsCancelled() const { return mTargetState == STREAMQUEUE_CANCELED; }
    // The request has not begun opening its file, so it can still be dropped.
    bool CanBeRemoved() const { return mState < STREAMQUEUE_OPENING; }
    void Release();

    StreamQueueEntry* mNextEntry = nullptr;
    StreamQueueEntry* mPrevEntry = nullptr;
    s32 mPriority = 0;
    s32 mStreamQueueEntryID = 0;
    cStreamCBs* mpStreamCBs = nullptr;
    StreamQueueState mState = STREAMQUEUE_NULL;
    StreamQueueState mTargetState = STREAMQUEUE_NULL;
    StreamBufferId mId;
    FileName mPath;  // the empty name for a clear request
    void* mUserData = nullptr;

    // Starts at 1; every construction and every Init takes the next value.
    static s32 mGlobalStreamQueueEntryCounter;

private:
    bool Step();
    void StartSlotPrepare();
    void PreparingSlot();
    void Deferred();
    void StartOpening();
    void Opening();
    void Reading();
    void StartCancel();
};

class StreamQueueHandler {
public:
    static constexpr s32 kMaxQueueSize = 45;

    // All entries on the free list, in array order.
    explicit StreamQueueHandler(Zeph::Allocator::ITaggedAllocator* allocator);
    ~StreamQueueHandler();
    StreamQueueHandler(const StreamQueueHandler&) = delete;
    StreamQueueHandler& operator=(const StreamQueueHandler&) = delete;

    // Queues a request and returns its id; 0 (with a trace line) when the queue is full and cannot
    // drain without a rendered frame.
    s32 AddFileStream(const FileName& path, StreamBufferId id, s32 priority, void* userData, cStreamCBs* callbacks);
    // One queue step.
    void Process();
    // Cancels every request of the buffer; true when none is left that had begun opening.
    bool CancelSlot(StreamBufferId id);
    // Queues a cancelled request again at the new priority; the (possibly new) id.
    s32 ChangeLoadPriority(s32 id, s32 priority);
    StreamQueueEntry* Find(s32 id) const;
    bool IsFileInQueue(const FileNameHash& path, StreamBufferId id) const;
    bool HasEntries() const { return mFirstStreamQueueEntry != nullptr; }
    s32 QueuedCount() const;
    StreamQueueEntry* GetFirst() const { return mFirstStreamQueueEntry; }

    s32 mMaxQueueSize = kMaxQueueSize;
    StreamQueueEntry* mEntryArray = nullptr;
    StreamQueueEntry* mFirstStreamQueueEntry = nullptr;
    StreamQueueEntry* mFirstFreeEntry = nullptr;

private:
    void Unlink(StreamQueueEntry* entry);
    void Free(StreamQueueEntry* entry);
    // The queue cannot move on inside this call: its head waits for rendered frames.
    bool WaitsForFrames() const;

    Zeph::Allocator::ITaggedAllocator* mpAllocator;
};

enum EStreamState : s32 {
    StreamStateIdle = 0,
    StreamStatePaused = 1,
    StreamStatePausedQueuePending = 2,
    StreamStateBusy = 3,
};

class AsyncStreamManager {
public:
    // Creates the queue handler with 45 entries (replacing an earlier one) and becomes idle.
    void Init(Zeph::Allocator::ITaggedAllocator* allocator);
    // Tests only: deletes the queue handler and becomes idle.
    void ShutDown();

    s32 Load(const FileName& path, StreamBufferId id, s32 priority, void* userData, cStreamCBs* callbacks);
    s32 ChangeLoadPriority(s32 id, s32 priority);
    bool CancelSlot(StreamBufferId id);
    bool IsFileStillLoading(s32 id) const;
    bool IsFileInQueue(const FileNameHash& path, StreamBufferId id) const;
    // One service step: the queue while there are requests, else the stream's deferred unloads.
    void Process();
    void StartServicing();
    void StopServicing();
    bool IsStreaming() const { return mStreamState != StreamStateIdle; }
    bool StreamsPending() const { return mStreamQueueHandler != nullptr && mStreamQueueHandler->HasEntries(); }

    EStreamState mStreamState = StreamStateIdle;
    StreamQueueHandler* mStreamQueueHandler = nullptr;
    void* mCurrentStream = nullptr;
    s32 mTickInterval = 1;
    bool mTaskPending = false;

    static AsyncStreamManager msSingleton;
};

}  // namespace SAS
