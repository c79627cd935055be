/*
 * Passes creation, locking and unlocking straight to the OS mutex it wraps.
 */
#include "thread/TarnMutex.h"

namespace TarnSystem {

void Mutex::Create() {
    OSInitMutex(&mMutex);
}

void Mutex::Lock() {
    OSLockMutex(&mMutex);
}

void Mutex::Unlock() {
    OSUnlockMutex(&mMutex);
}

void Mutex::Destroy() {}

}  // namespace TarnSystem
