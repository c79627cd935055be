#pragma once
// The thread and the mutex the memory-card library asks its creator for, over the runtime's threads
// and mutexes, and the two allocators of the storage module.
//  - Thread: one library task thread per object (Begin), at the runtime's priorities (-3 to 3, kept as
//    values). The host gives threads their own stacks, so none is taken from the storage heap.
//  - Mutex: every CreateInstance answers the one shared mutex (pCreateInstanceMutex), so the library's
//    instance and interface mutexes are the same recursive lock; each answer carries a reference,
//    which the library gives back when it ends.
//  - Reference counts are changed on the main thread only; the last Release frees the object.
#include <atomic>

#include "Allocator/IAllocator.h"
#include "cmn/Interface.h"
#include "thread/TarnMutex.h"
#include "thread/thread.h"

namespace Morwel::MEMCARD {

class Thread final : public Vellic::IThread {
public:
    static constexpr u32 kDefaultStackSize = 4096;

    Thread() = default;
    ~Thread() override;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // A new, unstarted thread object (the object asked only serves as a factory).
    Vellic::IThread* CreateInstance() override;
    s32 AddRef() override;
    s32 Release() override;
    void SetStackSize(u32 bytes) override;
    // Starts entry(arg) on a runtime thread at mPriority. False, with one diagnostic, when the runtime
    // cannot create it: the object then stays inactive.
    bool Begin(Entry entry, void* arg) override;
    // Returns once the thread has ended (polled every 10 ms); at once when none runs.
    void WaitForEnd(s32 unused) override;
    void Sleep(u32 milliseconds) override;
    // Kept for the next Begin and applied at once to a running thread.
    void SetPriority(s32 runtimePriority) override;

    s32 mRefcount = 1;
    Entry mEntryFunc = nullptr;
    void* mEntryArg = nullptr;
    u32 mStackSize = kDefaultStackSize;
    void* mStackBuffer = nullptr;  // the host allocates none
    THREAD mThreadData{};
    s32 mPriority = 0;
    // From the end of Begin to the end of WaitForEnd; the started thread waits for it.
    std::atomic<bool> mActive{false};

private:
    static int EntryProc(void* self);
};

class Mutex final : public Vellic::IMutex {
public:
    Mutex();
    ~Mutex() override;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // The shared mutex, with a reference added for the caller's release (null before one is made).
    Vellic::IMutex* CreateInstance() override;
    s32 AddRef() override;
    s32 Release() override;
    void Lock() override;
    void Unlock() override;

    TarnSystem::Mutex mMutex;
    s32 mRefcount = 1;
};

// The mutex every Mutex::CreateInstance answers; made by the storage module's construction.
extern Mutex* pCreateInstanceMutex;

// The storage module's own heap (entry records, icon records) and the library's heap. The game's
// storage system sets both before the module is built.
extern Zeph::Allocator::IAllocator* gStorageSystemAllocator;
extern Zeph::Allocator::IAllocator* gVCAllocator;

}  // namespace Morwel::MEMCARD
