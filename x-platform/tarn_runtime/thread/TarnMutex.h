#pragma once
// The runtime's mutex: an OS mutex, recursive for the thread that holds it. Create before use;
// Destroy releases nothing (OS mutexes hold no resources).
#include "platform/os.h"
#include "platform/types.h"

namespace TarnSystem {

class Mutex {
public:
    constexpr Mutex() : mMutex{} {}

    void Create();
    void Lock();
    void Unlock();
    void Destroy();

private:
    OSMutex mMutex;
};

// Holds a Mutex for one scope.
class MutexLock {
public:
    explicit MutexLock(Mutex& mutex) : mMutex(mutex) { mMutex.Lock(); }
    ~MutexLock() { mMutex.Unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& mMutex;
};

}  // namespace TarnSystem
