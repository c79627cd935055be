#pragma once
// What the wait for a settled system (fast-forward) needs of the drive, and the drive of it.
#include <atomic>

namespace Platform::SettleDetail {

// True while a thread waits for the system to settle: the drive then reports going idle.
inline std::atomic<bool> gWatched{false};

// No read queued, in progress or waiting to be refused (dvd.cpp).
bool DriveIdle();
// Taking turns (fast-forward), the drive thread leaves its reads to the threads of the system: each
// hand-over of the turn carries out what is queued (ServiceDrive, true when it did any).
void SetDriveInline(bool inlineReads);
bool ServiceDrive();
// Whether a read or refusal may be queued: a look at one counter, without the drive's lock.
bool DriveMayHaveWork();
// True on a thread of the system: it serves queued reads itself whenever it waits (os_kernel.cpp).
bool CallerServesReadsWhenWaiting();
// Wakes the thread waiting for the system to settle (fast_forward.cpp). Called with no drive lock held.
void DriveWentIdle();

}  // namespace Platform::SettleDetail
