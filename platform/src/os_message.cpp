/*
 * Message queues kept as a ring in the caller's array: firstIndex marks the next message to
 * receive and usedCount how many follow from there. Sending, jamming and receiving take K().lock,
 * go through one shared wait helper and then move the indices. Senders and receivers wait under
 * the same key, the queue's address, each with its own condition.
 */
#include "os_internal.h"
#include "platform/os_report.h"

using namespace Platform::OsDetail;

namespace {

// Waits (when blocking) until `ready` holds; false when the call must fail without waiting.
template <typename Ready>
bool WaitForQueueLocked(Lock& lk, OSMessageQueue* mq, s32 flags, Ready ready) {
    // A blocking call enters WaitLocked even when the queue is ready; with other flags the answer
    // comes at once.
    if (ready()) {
        if (flags != OS_MESSAGE_BLOCK) {
            return true;
        }
    } else if (flags != OS_MESSAGE_BLOCK) {
        return false;
    }
    HostThread& self = SelfLocked();
    if (!WaitLocked(lk, self, mq, "a message queue", true, ready)) {
        ExitCancelledLocked(lk, self);
    }
    return true;
}

BOOL PutLocked(Lock& lk, OSMessageQueue* mq, OSMessage msg, s32 flags, bool front) {
    if (!WaitForQueueLocked(lk, mq, flags, [mq] { return mq->usedCount < mq->msgCount; })) {
        return FALSE;
    }
    if (front) {
        // Adding msgCount first keeps the index from going negative: with 4 slots and firstIndex
        // 0, the message lands in slot 3.
        mq->firstIndex = (mq->firstIndex + mq->msgCount - 1) % mq->msgCount;
        mq->msgArray[mq->firstIndex] = msg;
    } else {
        mq->msgArray[(mq->firstIndex + mq->usedCount) % mq->msgCount] = msg;
    }
    ++mq->usedCount;
    WakeLocked(mq);
    return TRUE;
}

}  // namespace

extern "C" void OSInitMessageQueue(OSMessageQueue* mq, OSMessage* msgArray, s32 msgCount) {
    // With a capacity of 0 neither wait condition can hold, so a non-blocking call returns FALSE
    // before the modulo by msgCount.
    if (msgCount < 0 || (msgCount > 0 && msgArray == nullptr)) {
        OSReport("OSInitMessageQueue: no room for %d messages; the queue holds none\n", static_cast<int>(msgCount));
        msgCount = 0;
    }
    Lock lk(K().lock);
    mq->msgArray = msgArray;
    mq->msgCount = msgCount;
    mq->firstIndex = 0;
    mq->usedCount = 0;
}

extern "C" BOOL OSSendMessage(OSMessageQueue* mq, OSMessage msg, s32 flags) {
    Lock lk(K().lock);
    return PutLocked(lk, mq, msg, flags, false);
}

extern "C" BOOL OSJamMessage(OSMessageQueue* mq, OSMessage msg, s32 flags) {
    Lock lk(K().lock);
    return PutLocked(lk, mq, msg, flags, true);
}

extern "C" BOOL OSReceiveMessage(OSMessageQueue* mq, OSMessage* msg, s32 flags) {
    Lock lk(K().lock);
    if (!WaitForQueueLocked(lk, mq, flags, [mq] { return mq->usedCount > 0; })) {
        return FALSE;
    }
    // A null msg still removes the message and drops its value.
    if (msg != nullptr) {
        *msg = mq->msgArray[mq->firstIndex];
    }
    // Only a sender waits for room, and only in a full queue.
    const bool wasFull = mq->usedCount == mq->msgCount;
    mq->firstIndex = (mq->firstIndex + 1) % mq->msgCount;
    --mq->usedCount;
    if (wasFull) {
        WakeLocked(mq);
    }
    return TRUE;
}
