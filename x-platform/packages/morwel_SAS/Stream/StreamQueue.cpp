/*
 * Serves streaming requests from a fixed pool of entries that move between a free list and a
 * doubly linked, priority-ordered queue. The manager's Process drives the handler, which pushes
 * the head request towards FINISHED and the second no further than SLOTCLEAN, then gives the
 * shared Stream singleton one step. Entries do no file work themselves: they start unloads and
 * loads on the Stream, poll its state on later steps and report to the slot's callbacks. Init must
 * run before Load, or requests are dropped.
 */
#include "Stream/StreamQueue.h"

#include <new>

#include "Allocator/ITaggedAllocator.h"
#include "Common/PlatformTrace.h"
#include "Models/cModelRender.h"
#include "Stream/Stream.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "thread/thread.h"

namespace SAS {

// [SECTION] Queue entries

s32 StreamQueueEntry::mGlobalStreamQueueEntryCounter = 1;

namespace {

// The next id; the counter wraps back to 1, so 0 ("no request") is never handed out.
s32 NextEntryId() {
    // The wrap is tested before adding, so the signed counter never overflows: 0x7FFFFFFF is
    // handed out and the next id is 1.
    const s32 id = StreamQueueEntry::mGlobalStreamQueueEntryCounter;
    StreamQueueEntry::mGlobalStreamQueueEntryCounter = id == 0x7FFFFFFF ? 1 : id + 1;
    return id;
}

}  // namespace

// Pool construction uses up ids as well: building 45 entries advances the counter by 45 before any
// request is queued.
StreamQueueEntry::StreamQueueEntry() : mStreamQueueEntryID(NextEntryId()) {}

void StreamQueueEntry::Init(const FileName& path, StreamBufferId id, s32 priority, void* userData,
                            cStreamCBs* callbacks) {
    mPath = path;
    mId = id;
    mPriority = priority;
    mUserData = userData;
    mpStreamCBs = callbacks;
    mState = STREAMQUEUE_WAITING;
    mTargetState = STREAMQUEUE_WAITING;
    mStreamQueueEntryID = NextEntryId();
}

// The id and path stay behind in the freed entry; that does no harm because Find and IsFileInQueue
// walk the queued list alone.
void StreamQueueEntry::Release() {
    mState = STREAMQUEUE_NULL;
    mTargetState = STREAMQUEUE_NULL;
    mpStreamCBs = nullptr;
    mUserData = nullptr;
    mNextEntry = nullptr;
    mPrevEntry = nullptr;
}

void StreamQueueEntry::SetTargetStreamState(StreamQueueState target) {
    // Targets only rise, so a second request held at SLOTCLEAN (4) can go on to FINISHED (7) once
    // it is the head, while a later, lower target is ignored.
    if (mTargetState != STREAMQUEUE_CANCELED && target > mTargetState) {
        mTargetState = target;
    }
}

void StreamQueueEntry::StartSlotPrepare() {
    mState = STREAMQUEUE_PREPARINGSLOT;
    if (mpStreamCBs != nullptr) {
        mpStreamCBs->OnSlotStartClear(mId, mUserData);
    }
}

void StreamQueueEntry::PreparingSlot() {
    // When the unload cannot begin yet the state stays as it is, which ends the Process loop; the
    // next queue step tries again.
    if (Stream::msSingleton.RillUnload(mId)) {
        mState = STREAMQUEUE_DEFERREDPRING;
    }
}

void StreamQueueEntry::Deferred() {
    // The unload itself is advanced by Stream::DeferredProcessing at the start of a queue step;
    // here the entry just waits for it to end.
    if (Stream::msSingleton.GetUnloadState(mId) != UNLOADSTATE_NULL) {
        return;
    }
    if (mpStreamCBs != nullptr) {
        mpStreamCBs->OnSlotCleared(mId, mUserData);
    }
    // An empty path marks a clear request, which is complete once the slot is empty and so skips
    // opening and reading.
    mState = mPath.IsEmpty() ? STREAMQUEUE_FINISHED : STREAMQUEUE_SLOTCLEAN;
}

void StreamQueueEntry::StartOpening() {
    if (mpStreamCBs != nullptr) {
        mpStreamCBs->OnSlotStartLoad(mId, mUserData, mPath.GetFileName());
    }
    mState = STREAMQUEUE_OPENING;
}

void StreamQueueEntry::Opening() {
    Stream& stream = Stream::msSingleton;
    // Both buffers are set to the same slot before Load, since the packed file is read and
    // de-packed in place.
    stream.SetWriteBuffer(mId);
    stream.SetReadBuffer(mId);
    // Load refuses while the stream is busy or the old contents remain; the entry then stays in
    // OPENING and asks again on the next step.
    if (stream.Load(mPath.GetFileName())) {
        mState = STREAMQUEUE_READING;
    }
}

void StreamQueueEntry::Reading() {
    const Stream& stream = Stream::msSingleton;
    // The handler steps the stream after the head, so a load that ends in one queue step is
    // noticed and reported in the next.
    if (!stream.IsIdle()) {
        return;
    }
    // A file that is missing or could not be read is no load: its slot hears of the failure instead.
    const StreamSlotError error = stream.LastLoadError();
    mState = error == sseNoError ? STREAMQUEUE_FINISHED : STREAMQUEUE_FAILED;
    if (mpStreamCBs == nullptr) {
        return;
    }
    if (error == sseNoError) {
        mpStreamCBs->OnStreamLoaded(mId, mUserData, mPath.GetFileName());
    } else {
        mpStreamCBs->OnSlotOperationFailed(mId, mUserData, mPath.GetFileName(), error);
    }
}

void StreamQueueEntry::StartCancel() {
    mState = STREAMQUEUE_CANCELED;
    if (mpStreamCBs != nullptr) {
        mpStreamCBs->OnSlotOperationCanceled(mId, mUserData, mPath.GetFileName());
    }
}

// Returns whether a handler ran for this state and target; it may have run without changing the
// state, which Process checks separately.
bool StreamQueueEntry::Step() {
    const bool finished = mTargetState == STREAMQUEUE_FINISHED;
    const bool cancelled = mTargetState == STREAMQUEUE_CANCELED;
    switch (mState) {
        case STREAMQUEUE_WAITING:
            if (cancelled) {
                StartCancel();
            } else {
                StartSlotPrepare();
            }
            return true;
        // The target is not looked at during the two unload states: an unload that has begun runs
        // to its end, and a cancel is acted on afterwards.
        case STREAMQUEUE_PREPARINGSLOT:
            PreparingSlot();
            return true;
        case STREAMQUEUE_DEFERREDPRING:
            Deferred();
            return true;
        // With a target of SLOTCLEAN neither flag is set, so a second request rests here with its
        // slot emptied until it becomes the head.
        case STREAMQUEUE_SLOTCLEAN:
            if (finished) {
                StartOpening();
            } else if (cancelled) {
                StartCancel();
            }
            return finished || cancelled;
        // A cancelled request keeps going through OPENING and READING, because the stream's load
        // must finish before the buffer can serve another request.
        case STREAMQUEUE_OPENING:
            if (finished || cancelled) {
                Opening();
            }
            return finished || cancelled;
        case STREAMQUEUE_READING:
            if (finished || cancelled) {
                Reading();
            }
            return finished || cancelled;
        // A cancel that came during the load takes effect here, after OnStreamLoaded has already
        // been called.
        case STREAMQUEUE_FINISHED:
            if (cancelled) {
                StartCancel();
            }
            return cancelled;
        // FAILED is an end state even for a cancelled request, so its slot hears of the failure
        // and gets no cancel callback.
        default:
            return false;
    }
}

// Runs through as many states as possible in one call. A head whose buffer needs no unloading can
// go from WAITING through PREPARINGSLOT, DEFERREDPRING, SLOTCLEAN and OPENING to READING at once,
// then stops there while the stream is busy.
void StreamQueueEntry::Process() {
    for (;;) {
        const StreamQueueState before = mState;
        if (!Step() || mState == before) {
            return;
        }
    }
}

// [SECTION] Queue handler

StreamQueueHandler::StreamQueueHandler(Zeph::Allocator::ITaggedAllocator* allocator) : mpAllocator(allocator) {
    void* memory = mpAllocator->Alloc(static_cast<u32>(sizeof(StreamQueueEntry) * kMaxQueueSize),
                                      "StreamQueueHandler::mFirstFreeQueueEntry", 0, 16, 0);
    mEntryArray = static_cast<StreamQueueEntry*>(memory);
    for (s32 i = 0; i < kMaxQueueSize; ++i) {
        new (&mEntryArray[i]) StreamQueueEntry();
    }
    // The free list is linked through mNextEntry alone; the last entry keeps its null link and
    // ends the list.
    for (s32 i = 0; i + 1 < kMaxQueueSize; ++i) {
        mEntryArray[i].mNextEntry = &mEntryArray[i + 1];
    }
    mFirstFreeEntry = &mEntryArray[0];
}

// Requests still queued are destroyed without a callback to their slots.
StreamQueueHandler::~StreamQueueHandler() {
    for (s32 i = 0; i < kMaxQueueSize; ++i) {
        mEntryArray[i].~StreamQueueEntry();
    }
    mpAllocator->Free(mEntryArray, 0);
}

void StreamQueueHandler::Unlink(StreamQueueEntry* entry) {
    if (entry->mPrevEntry != nullptr) {
        entry->mPrevEntry->mNextEntry = entry->mNextEntry;
    } else {
        mFirstStreamQueueEntry = entry->mNextEntry;
    }
    if (entry->mNextEntry != nullptr) {
        entry->mNextEntry->mPrevEntry = entry->mPrevEntry;
    }
}

// Release must come before the free-list link is written, because it clears mNextEntry; Unlink
// must come before both, as it needs the old neighbours.
void StreamQueueHandler::Free(StreamQueueEntry* entry) {
    Unlink(entry);
    entry->Release();
    entry->mNextEntry = mFirstFreeEntry;
    mFirstFreeEntry = entry;
}

s32 StreamQueueHandler::QueuedCount() const {
    s32 count = 0;
    for (const StreamQueueEntry* entry = mFirstStreamQueueEntry; entry != nullptr; entry = entry->mNextEntry) {
        ++count;
    }
    return count;
}

bool StreamQueueHandler::WaitsForFrames() const {
    const StreamQueueEntry* head = mFirstStreamQueueEntry;
    // While models are being prepared, Process returns before it touches the queue, so looping on
    // it would never free an entry.
    if (!cModelRender::IsPrepareComplete()) {
        return true;
    }
    return head != nullptr &&
           (head->mState == STREAMQUEUE_PREPARINGSLOT || head->mState == STREAMQUEUE_DEFERREDPRING) &&
           Stream::msSingleton.GetUnloadState(head->mId) == UNLOADSTATE_DEFER;
}

s32 StreamQueueHandler::AddFileStream(const FileName& path, StreamBufferId id, s32 priority, void* userData,
                                      cStreamCBs* callbacks) {
    while (mFirstFreeEntry == nullptr) {
        // Serve the queue until a request ends; an unload waiting for rendered frames cannot end here.
        if (WaitsForFrames()) {
            PlatformTrace("SAS::StreamQueueHandler::AddFileStream - WARNING queue full while waiting for rendered "
                          "frames; %s dropped\n",
                          path.GetFileName());
            return 0;
        }
        Process();
        if (mFirstFreeEntry == nullptr) {
            THREAD_yield(0);
        }
    }
    StreamQueueEntry* entry = mFirstFreeEntry;
    mFirstFreeEntry = entry->mNextEntry;
    entry->mNextEntry = nullptr;
    entry->mPrevEntry = nullptr;
    entry->Init(path, id, priority, userData, callbacks);

    StreamQueueEntry* before = mFirstStreamQueueEntry;
    StreamQueueEntry* last = nullptr;
    // Finds the first waiting entry of lower priority and inserts before it. With A started at 1,
    // B waiting at 5 and C waiting at 3, a new request at 5 passes A (started) and B (equal) and
    // lands before C.
    while (before != nullptr && !(before->mState == STREAMQUEUE_WAITING && before->mPriority < priority)) {
        last = before;
        before = before->mNextEntry;
    }
    entry->mNextEntry = before;
    entry->mPrevEntry = last;
    if (last != nullptr) {
        last->mNextEntry = entry;
    } else {
        mFirstStreamQueueEntry = entry;
    }
    if (before != nullptr) {
        before->mPrevEntry = entry;
    }
    return entry->mStreamQueueEntryID;
}

void StreamQueueHandler::Process() {
    Stream& stream = Stream::msSingleton;
    // Runs ahead of the early return below, so unloads in progress keep advancing while model
    // preparation holds up the queue.
    stream.DeferredProcessing();
    if (!cModelRender::IsPrepareComplete()) {
        return;
    }
    // Cancelled requests that have not begun opening are dropped without a callback before a new
    // head is chosen.
    while (mFirstStreamQueueEntry != nullptr && mFirstStreamQueueEntry->IsCancelled() &&
           mFirstStreamQueueEntry->CanBeRemoved()) {
        Free(mFirstStreamQueueEntry);
    }
    StreamQueueEntry* head = mFirstStreamQueueEntry;
    if (head == nullptr) {
        return;
    }
    head->SetTargetStreamState(STREAMQUEUE_FINISHED);
    head->Process();
    StreamQueueEntry* second = head->mNextEntry;
    // A second request for the head's own buffer must wait, or its unload would hit the contents
    // the head is loading.
    if (second != nullptr && !(second->mId == head->mId)) {
        second->SetTargetStreamState(STREAMQUEUE_SLOTCLEAN);
        second->Process();
    }
    // Stepping the stream after the entries lets a load that the head has just started do its
    // first work in the same step.
    stream.Process();
    // The head leaves the queue in the step in which it ends, and its successor is served as head
    // from the next one.
    if (head->mState == STREAMQUEUE_CANCELED || head->mState == STREAMQUEUE_FAILED ||
        head->mState == STREAMQUEUE_FINISHED) {
        Free(head);
    }
}

StreamQueueEntry* StreamQueueHandler::Find(s32 id) const {
    if (id == 0) {
        return nullptr;
    }
    for (StreamQueueEntry* entry = mFirstStreamQueueEntry; entry != nullptr; entry = entry->mNextEntry) {
        if (entry->mStreamQueueEntryID == id) {
            return entry;
        }
    }
    return nullptr;
}

bool StreamQueueHandler::IsFileInQueue(const FileNameHash& path, StreamBufferId id) const {
    for (const StreamQueueEntry* entry = mFirstStreamQueueEntry; entry != nullptr; entry = entry->mNextEntry) {
        // Names are compared by hash alone. Requests that are cancelled but still loading also
        // count as queued.
        if (entry->mPath.mHashCode == path.mHashCode && entry->mId == id) {
            return true;
        }
    }
    return false;
}

bool StreamQueueHandler::CancelSlot(StreamBufferId id) {
    bool all = true;
    StreamQueueEntry* entry = mFirstStreamQueueEntry;
    while (entry != nullptr) {
        // The successor is read first because Free relinks mNextEntry into the free list.
        StreamQueueEntry* next = entry->mNextEntry;
        if (entry->mId == id) {
            entry->Cancel();
            if (entry->CanBeRemoved()) {
                Free(entry);
            } else {
                // This request has begun opening; it stays queued with a cancelled target until
                // its load ends, so a caller can ask again later.
                all = false;
            }
        }
        entry = next;
    }
    return all;
}

s32 StreamQueueHandler::ChangeLoadPriority(s32 id, s32 priority) {
    StreamQueueEntry* entry = Find(id);
    if (entry == nullptr || entry->mPriority == priority) {
        return id;
    }
    // The request is copied out because Release clears the user data and callbacks, and
    // AddFileStream reuses this very entry, the first on the free list.
    const FileName path = entry->mPath;
    const StreamBufferId buffer = entry->mId;
    void* userData = entry->mUserData;
    cStreamCBs* callbacks = entry->mpStreamCBs;
    entry->Cancel();
    if (!entry->CanBeRemoved()) {
        return id;
    }
    Free(entry);
    // The request starts over as WAITING with a new id, so the caller must keep the returned one;
    // the old id is no longer found.
    return AddFileStream(path, buffer, priority, userData, callbacks);
}

// [SECTION] Asynchronous stream manager

constinit AsyncStreamManager AsyncStreamManager::msSingleton;

void AsyncStreamManager::Init(Zeph::Allocator::ITaggedAllocator*) {
    // Calling Init again discards the earlier handler and its queued requests. The allocator
    // argument is not used: handler and entries come from the global allocator, to which ShutDown
    // returns them.
    ShutDown();
    Morwel::GlobalAllocator* allocator = Morwel::GlobalAllocator::GetSingleton();
    void* memory = allocator->Alloc(sizeof(StreamQueueHandler), "SAS::StreamQueueHandler", 0, 16, 0);
    mStreamQueueHandler = new (memory) StreamQueueHandler(allocator);
    mStreamState = StreamStateIdle;
    mTickInterval = 1;
    mTaskPending = false;
}

void AsyncStreamManager::ShutDown() {
    if (mStreamQueueHandler != nullptr) {
        // The handler was built by placement new, so its destructor is called by hand, and before
        // Free, since it still has to release the entry array.
        mStreamQueueHandler->~StreamQueueHandler();
        Morwel::GlobalAllocator::GetSingleton()->Free(mStreamQueueHandler, 0);
        mStreamQueueHandler = nullptr;
    }
    mStreamState = StreamStateIdle;
    mTaskPending = false;
}

s32 AsyncStreamManager::Load(const FileName& path, StreamBufferId id, s32 priority, void* userData,
                             cStreamCBs* callbacks) {
    if (mStreamQueueHandler == nullptr) {
        PlatformTrace("SAS::AsyncStreamManager::Load - WARNING streaming is not set up; %s dropped\n",
                      path.GetFileName());
        return 0;
    }
    const s32 entryId = mStreamQueueHandler->AddFileStream(path, id, priority, userData, callbacks);
    if (mStreamState == StreamStateIdle) {
        StartServicing();
        // A paused manager just notes that requests are pending; servicing is started from idle
        // alone.
        mStreamState = StreamStateBusy;
    } else if (mStreamState == StreamStatePaused) {
        mStreamState = StreamStatePausedQueuePending;
    }
    return entryId;
}

s32 AsyncStreamManager::ChangeLoadPriority(s32 id, s32 priority) {
    return mStreamQueueHandler != nullptr ? mStreamQueueHandler->ChangeLoadPriority(id, priority) : id;
}

bool AsyncStreamManager::CancelSlot(StreamBufferId id) {
    // Without a handler there is nothing to cancel, which counts as success.
    return mStreamQueueHandler == nullptr || mStreamQueueHandler->CancelSlot(id);
}

bool AsyncStreamManager::IsFileStillLoading(s32 id) const {
    return mStreamQueueHandler != nullptr && mStreamQueueHandler->Find(id) != nullptr;
}

bool AsyncStreamManager::IsFileInQueue(const FileNameHash& path, StreamBufferId id) const {
    return mStreamQueueHandler != nullptr && mStreamQueueHandler->IsFileInQueue(path, id);
}

void AsyncStreamManager::Process() {
    if (mTaskPending) {
        if (mStreamQueueHandler != nullptr && mStreamQueueHandler->HasEntries()) {
            mStreamQueueHandler->Process();
        } else {
            // The step that finds the queue empty only switches to idle; the next Load starts
            // servicing again.
            StopServicing();
            mStreamState = StreamStateIdle;
        }
    } else {
        // While servicing, the handler's Process already advances the unloads, so this call covers
        // just the time when no requests are served.
        Stream::msSingleton.DeferredProcessing();
    }
}

void AsyncStreamManager::StartServicing() { mTaskPending = true; }
void AsyncStreamManager::StopServicing() { mTaskPending = false; }

}  // namespace SAS
