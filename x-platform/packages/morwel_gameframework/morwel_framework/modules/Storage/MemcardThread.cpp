/*
 * Adapts the runtime's threads and mutexes to the reference-counted interfaces the memory-card
 * library expects. A thread object is configured, started with Begin and joined with WaitForEnd,
 * with mActive as the handshake between creator and started thread. Mutex requests share one
 * global object, which clears its global pointer when the last reference goes.
 */
#include "modules/Storage/MemcardThread.h"

#include "Common/PlatformTrace.h"
#include "framework/core/MemoryHandler/NewOperators.h"

namespace Morwel::MEMCARD {

Mutex* pCreateInstanceMutex = nullptr;
Zeph::Allocator::IAllocator* gStorageSystemAllocator = nullptr;
Zeph::Allocator::IAllocator* gVCAllocator = nullptr;

// [SECTION] Thread

Thread::~Thread() {
    // The running thread uses this object, so it must be joined before its thread data are
    // destroyed and the memory goes.
    if (mActive.load()) {
        WaitForEnd(0);
        THREAD_destroy(&mThreadData);
    }
}

Vellic::IThread* Thread::CreateInstance() { return new ("MemCard::Static::Thread") Thread(); }

s32 Thread::AddRef() { return ++mRefcount; }

// The count starts at 1 for the creator. A result of 0 means the object is already deleted.
s32 Thread::Release() {
    if (--mRefcount <= 0) {
        delete this;
        return 0;
    }
    return mRefcount;
}

void Thread::SetStackSize(u32 bytes) { mStackSize = bytes; }

int Thread::EntryProc(void* self) {
    Thread* thread = static_cast<Thread*>(self);
    // The thread can run before Begin has marked the object active.
    while (!thread->mActive.load()) {
        THREAD_yield(1);
    }
    thread->mEntryFunc(thread->mEntryArg);
    return 0;
}

bool Thread::Begin(Entry entry, void* arg) {
    if (mActive.load()) {
        PlatformTrace("Morwel::MEMCARD::Thread::Begin - WARNING the thread runs already");
        return false;
    }
    // Entry and argument are stored before the thread is created, because EntryProc reads them
    // from the new thread.
    mEntryFunc = entry;
    mEntryArg = arg;
    if (entry == nullptr ||
        THREAD_create(&mThreadData, &EntryProc, this, mStackBuffer, static_cast<int>(mStackSize), mPriority) == 0) {
        PlatformTrace("Morwel::MEMCARD::Thread::Begin - WARNING the memory-card thread cannot be created (stack %u bytes, "
                      "priority %d)",
                      mStackSize, mPriority);
        return false;
    }
    // Lets EntryProc leave its waiting loop and call the entry function.
    mActive.store(true);
    return true;
}

void Thread::WaitForEnd(s32) {
    if (!mActive.load()) {
        return;
    }
    THREAD_waitexit(&mThreadData, 0);
    // Cleared after the join, not before, so Begin cannot reuse mThreadData while the old thread
    // still runs. A thread that has finished by itself counts as active until this point.
    mActive.store(false);
}

// Pauses the calling thread, whichever Thread object it is called on.
void Thread::Sleep(u32 milliseconds) { THREAD_yield(static_cast<int>(milliseconds)); }

void Thread::SetPriority(s32 runtimePriority) {
    mPriority = runtimePriority;
    if (mActive.load()) {
        THREAD_setpriority(&mThreadData, runtimePriority);
    }
}

// [SECTION] Mutex

Mutex::Mutex() { mMutex.Create(); }

Mutex::~Mutex() { mMutex.Destroy(); }

Vellic::IMutex* Mutex::CreateInstance() {
    // The library releases every instance it was given, so each one carries a reference.
    if (pCreateInstanceMutex != nullptr) pCreateInstanceMutex->AddRef();
    return pCreateInstanceMutex;
}

s32 Mutex::AddRef() { return ++mRefcount; }

s32 Mutex::Release() {
    if (--mRefcount <= 0) {
        // Cleared before the delete, so a later CreateInstance answers null instead of a dangling
        // pointer.
        if (pCreateInstanceMutex == this) {
            pCreateInstanceMutex = nullptr;
        }
        delete this;
        return 0;
    }
    return mRefcount;
}

void Mutex::Lock() { mMutex.Lock(); }

void Mutex::Unlock() { mMutex.Unlock(); }

}  // namespace Morwel::MEMCARD
