#pragma once
// What the wait for a settled system (fast-forward) needs of the drive, and the drive of it.
#include <atomic>

namespace Platform::SettleDetail {

// True while a thread waits for the system to settle: the drive then reports going idle.
inline std::atomic<bool> gWatched{false};

// No read queued, in progress or waiting to be refused (dvd.cpp).
bool DriveIdle();
// Wakes the thread waiting for the system to settle (fast_forward.cpp). Called with no drive lock held.
void DriveWentIdle();

}  // namespace Platform::SettleDetail
