#pragma once
// Fast-forward for headless runs (the QUORVANE_FAST setting): the time base becomes a clock that moves
// exactly one retrace interval per main-loop pass, a thread that waits for a retrace raises it at
// once, and each pass ends only once the drive has finished its reads and every thread the OS created
// has gone back to sleep with nothing left to do. The same inputs and disc then give the same run,
// pass for pass, as fast as the host can go.
#include <atomic>
#include <chrono>

#include "platform/os.h"

namespace Platform {

// A time base that moves only when told to. It is not installed by itself (SetTimeSource).
class SteppedClock : public TimeSource {
public:
    explicit SteppedClock(OSTime start) : mNow(start) {}
    OSTime Now() const override { return mNow.load(); }

    // Moves forward as if the time passed: every alarm expiry on the way runs its handler with the
    // clock standing at that expiry, and the call returns once the handlers due by the end have run.
    void AdvanceTicks(OSTime ticks);
    // The same, then WaitUntilSettled(limit), as one step: while the threads take turns, the thread that
    // runs the last expiries' handlers for the caller goes on to begin its wait.
    bool AdvanceTicksAndSettle(OSTime ticks, std::chrono::milliseconds limit);

private:
    std::atomic<OSTime> mNow;
};

// Where the fast-forward clock starts: 2000-01-01 00:00:00, whatever the host's date, so that two
// runs read the same times.
constexpr OSTime kFastForwardStart = 0;

// Turns fast-forward on for the rest of the process: call it before anything reads the time or waits
// for a retrace. Further calls do nothing.
void FastForwardStart();
bool FastForwardRunning();
// Ends fast-forward once the passes are over: the host's clock is the time base again (it reads far
// later than the virtual one, so every sleep still pending ends), while retraces stay on demand.
void FastForwardStop();
// Ends one main-loop pass in fast-forward: raises the retrace, moves the clock one retrace interval
// (50 Hz modes 20 ms, the others 1001/60000 s, kept exact over any number of passes) and waits until
// the system has settled.
void FastForwardPass();

// A sleep of the calling thread in fast-forward: the clock moves `ticks` at once (the alarms due on the
// way run at their times) and every later pass is shifted by as much, so each still moves one retrace
// interval. Does nothing when fast-forward is off.
void FastForwardSleep(OSTime ticks);

// Waits until the drive has no read queued or in progress and every thread made by OSCreateThread,
// other than the caller, is asleep in an OS wait with no wake-up pending. False, after a diagnostic
// line, when that has not happened within `limit` of host time.
bool WaitUntilSettled(std::chrono::milliseconds limit);

}  // namespace Platform
