#pragma once
// A full memory barrier run on every thread of the process at once, for locks biased to one owner
// thread: the owner takes them with plain stores, and another thread makes the owner's stores and its
// own visible to each other through this barrier instead of the owner paying a fence on every take.

namespace Platform {
// Whether the barrier is available; the first call registers the process for it.
bool ProcessBarrierReady();
// Every running thread of the process executes a full memory barrier before this returns.
void BarrierOnAllThreads();
}  // namespace Platform
