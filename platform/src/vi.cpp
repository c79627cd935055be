#include "platform/vi.h"

#include <pthread.h>

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

#include "gx_internal.h"
#include "platform/os.h"
#include "platform/os_report.h"
#include "platform/settings.h"

namespace Platform {
namespace {

using Clock = std::chrono::steady_clock;

// The most retraces the ticker makes up after waking late.
constexpr int kCatchUp = 6;
// While threads waiting for the retraces raise them on time, the ticker looks in only every this many
// retrace periods, for a retrace nobody waited for: each wake-up of its own costs the host as much as
// the game's whole idle pass. A retrace nobody waits for is then up to this many periods late.
constexpr int kWaiterSpan = 4;

class Video {
public:
    void Ensure();
    void Retrace();
    void WaitForRetrace();
    // Paced: raises the retrace due at `nextDue` unless it is not due yet or another thread raised it.
    bool RaiseIfDue(bool byWaiter);
    void SetManual(bool manual);
    void SetDeterministic(bool deterministic);
    void Reset();

    std::mutex lock;
    VideoOutput pending;
    VideoOutput committed;
    VideoOutput shown;
    u32 started = 0;   // retraces begun
    u32 finished = 0;  // retraces whose callbacks have returned
    u32 waiters = 0;
    VIRetraceCallback pre = nullptr;
    VIRetraceCallback post = nullptr;
    u32 dtvStatus = 1;
    bool deterministic = false;  // a thread waiting for a retrace raises it
    // Paced (the ticker runs): when the next retrace is due, and who raised the last one.
    bool paced = false;
    Clock::time_point nextDue{};
    bool waiterRaisedLast = false;
    u32 raisedByTicker = 0;

private:
    void StartTicker();  // lock held
    void StopTicker();
    void Tick();
    void RaiseHeld();  // mRaise held

    bool mInitialised = false;
    bool mManual = false;
    bool mStopTicker = false;  // mTickerLock held; taken after the video lock, never before
    std::mutex mTickerLock;
    std::thread mTicker;
    std::condition_variable mRetraced;
    std::condition_variable mTickerWake;
    std::mutex mRaise;  // one retrace at a time
};

// Never destroyed: the timer thread may outlive static destruction at exit.
Video& TheVideo() {
    static Video* video = [] {
        auto* v = new Video;
        std::atexit([] { TheVideo().SetManual(true); });
        return v;
    }();
    return *video;
}

Clock::duration RetracePeriod(u32 tvMode) {
    using namespace std::chrono;
    if ((tvMode >> 2) == VI_PAL) return milliseconds(20);
    return duration_cast<Clock::duration>(duration<double>(1001.0 / 60000.0));
}

void Video::Ensure() {
    std::lock_guard guard(lock);
    if (mInitialised) return;
    mInitialised = true;
    VideoOutput start;
    start.tvMode = VI_TVMODE(static_cast<u32>(Settings().tvFormat), VI_INTERLACE);
    pending = committed = shown = start;
    if (!mManual) StartTicker();
}

void Video::StartTicker() {
    if (mTicker.joinable()) return;
    mStopTicker = false;
    paced = true;
    nextDue = Clock::now() + RetracePeriod(shown.tvMode);
    waiterRaisedLast = false;
    mTicker = std::thread([this] { Tick(); });
}

void Video::StopTicker() {
    std::unique_lock guard(lock);
    if (!mTicker.joinable() || mTicker.get_id() == std::this_thread::get_id()) return;
    paced = false;
    {
        std::lock_guard ticker(mTickerLock);
        mStopTicker = true;
    }
    mTickerWake.notify_all();
    guard.unlock();
    mTicker.join();
}

void Video::Tick() {
    pthread_setname_np(pthread_self(), "vi-retrace");
    for (;;) {
        Clock::time_point wake;
        {
            std::lock_guard guard(lock);
            const Clock::duration period = RetracePeriod(shown.tvMode);
            // Half a period off the due times, so that it does not race the waiter for one.
            wake = waiterRaisedLast ? nextDue + (kWaiterSpan - 1) * period + period / 2 : nextDue;
        }
        {
            // A lock of its own to sleep on, never held while the video lock is taken: on the video
            // lock, a waiter woken by the retrace just raised would find it taken by the ticker.
            std::unique_lock ticker(mTickerLock);
            if (mTickerWake.wait_until(ticker, wake, [this] { return mStopTicker; })) return;
        }
        while (RaiseIfDue(false)) {
        }
    }
}

bool Video::RaiseIfDue(bool byWaiter) {
    std::lock_guard serial(mRaise);
    {
        std::lock_guard guard(lock);
        const Clock::time_point now = Clock::now();
        if (!paced || now < nextDue) return false;
        const Clock::duration period = RetracePeriod(shown.tvMode);
        // A retrace raised late is made up at once, keeping 60 a second; after a long stall the
        // retraces carry on from now rather than catching up with a burst.
        nextDue += period;
        if (now > nextDue + kCatchUp * period) nextDue = now + period;
        waiterRaisedLast = byWaiter;
        if (!byWaiter) ++raisedByTicker;
    }
    RaiseHeld();
    return true;
}

void Video::Retrace() {
    std::lock_guard serial(mRaise);
    RaiseHeld();
}

void Video::RaiseHeld() {
    VIRetraceCallback before;
    VIRetraceCallback after;
    u32 count;
    {
        std::lock_guard guard(lock);
        count = ++started;
        before = pre;
        after = post;
    }
    // The callbacks are interrupt handlers: they run with interrupts disabled. The GPU catches up
    // between them, as it reads on while the beam is in the blanking interval.
    if (before) {
        const BOOL level = OSDisableInterrupts();
        before(count);
        OSRestoreInterrupts(level);
    }
    {
        std::lock_guard guard(lock);
        shown = committed;
    }
    Gx::RunGpu();
    if (after) {
        const BOOL level = OSDisableInterrupts();
        after(count);
        OSRestoreInterrupts(level);
    }
    {
        std::lock_guard guard(lock);
        finished = count;
    }
    // Told with the lock let go: a waiter woken under it would only fall asleep again on the lock.
    mRetraced.notify_all();
}

void Video::WaitForRetrace() {
    std::unique_lock guard(lock);
    if (deterministic) {
        guard.unlock();
        Retrace();
        return;
    }
    const u32 target = started + 1;
    const auto done = [&] { return static_cast<s32>(finished - target) >= 0; };
    ++waiters;
    while (!done()) {
        // Paced, the waiter raises its retrace itself when it falls due (as an interrupt runs on the
        // thread it finds): a wake-up of the ticker's and a hand-over saved on every retrace.
        if (paced && static_cast<s32>(started - target) < 0) {
            if (Clock::now() >= nextDue) {
                guard.unlock();
                RaiseIfDue(true);
                guard.lock();
                continue;
            }
            mRetraced.wait_until(guard, nextDue, done);
        } else {
            mRetraced.wait(guard, done);
        }
    }
    --waiters;
}

void Video::SetManual(bool manual) {
    {
        std::lock_guard guard(lock);
        mManual = manual;
        if (!manual && mInitialised) StartTicker();
    }
    if (manual) StopTicker();
}

void Video::SetDeterministic(bool on) {
    if (on) SetManual(true);
    {
        std::lock_guard guard(lock);
        deterministic = on;
    }
    mRetraced.notify_all();
    if (!on) SetManual(false);
}

void Video::Reset() {
    SetManual(true);
    std::lock_guard guard(lock);
    mManual = false;
    deterministic = false;
    dtvStatus = 1;
    mInitialised = false;
    pending = committed = shown = VideoOutput{};
    started = finished = 0;
    pre = post = nullptr;
    waiterRaisedLast = false;
    raisedByTicker = 0;
}

}  // namespace

VideoOutput ViShown() {
    Video& video = TheVideo();
    video.Ensure();
    std::lock_guard guard(video.lock);
    return video.shown;
}

VideoOutput ViCommitted() {
    Video& video = TheVideo();
    video.Ensure();
    std::lock_guard guard(video.lock);
    return video.committed;
}

void ViSetManualRetrace(bool manual) { TheVideo().SetManual(manual); }

void ViRaiseRetrace() {
    Video& video = TheVideo();
    video.Ensure();
    video.Retrace();
}

u32 ViRetracesRaisedByTicker() {
    Video& video = TheVideo();
    std::lock_guard guard(video.lock);
    return video.raisedByTicker;
}

u32 ViRetraceWaiters() {
    Video& video = TheVideo();
    std::lock_guard guard(video.lock);
    return video.waiters;
}

void ViReset() { TheVideo().Reset(); }

void ViSetDeterministic(bool deterministic) { TheVideo().SetDeterministic(deterministic); }

void ViSetDTVStatus(u32 status) {
    Video& video = TheVideo();
    std::lock_guard guard(video.lock);
    video.dtvStatus = status;
}

}  // namespace Platform

namespace {

// The video state, set up on first use.
Platform::Video& Ready() {
    Platform::Video& video = Platform::TheVideo();
    video.Ensure();
    return video;
}

}  // namespace

extern "C" {

void VIInit() { Ready(); }

void VIConfigure(const GXRenderModeObj* mode) {
    if (!mode) {
        OSReport("VI: configure without a render mode ignored\n");
        return;
    }
    Platform::Video& video = Ready();
    std::lock_guard guard(video.lock);
    video.pending.tvMode = static_cast<u32>(mode->viTVmode);
    video.pending.fbWidth = mode->fbWidth;
    video.pending.xfbHeight = mode->xfbHeight;
}

void VIFlush() {
    Platform::Video& video = Ready();
    std::lock_guard guard(video.lock);
    video.committed = video.pending;
}

void VISetBlack(BOOL black) {
    Platform::Video& video = Ready();
    std::lock_guard guard(video.lock);
    video.pending.black = black != FALSE;
}

void VISetNextFrameBuffer(void* frameBuffer) {
    if (reinterpret_cast<std::uintptr_t>(frameBuffer) % 32 != 0) {
        OSReport("VI: frame buffer %p refused: not 32-byte aligned\n", frameBuffer);
        return;
    }
    Platform::Video& video = Ready();
    std::lock_guard guard(video.lock);
    video.pending.frameBuffer = frameBuffer;
}

void VIWaitForRetrace() { Ready().WaitForRetrace(); }

u32 VIGetRetraceCount() {
    Platform::Video& video = Ready();
    std::lock_guard guard(video.lock);
    return video.started;
}

VIRetraceCallback VISetPreRetraceCallback(VIRetraceCallback callback) {
    Platform::Video& video = Ready();
    std::lock_guard guard(video.lock);
    return std::exchange(video.pre, callback);
}

VIRetraceCallback VISetPostRetraceCallback(VIRetraceCallback callback) {
    Platform::Video& video = Ready();
    std::lock_guard guard(video.lock);
    return std::exchange(video.post, callback);
}

u32 VIGetTvFormat() { return static_cast<u32>(Platform::Settings().tvFormat); }

u32 VIGetScanMode() {
    Platform::Video& video = Ready();
    std::lock_guard guard(video.lock);
    return video.committed.tvMode & 3u;
}

u32 VIGetDTVStatus() {
    Platform::Video& video = Platform::TheVideo();
    std::lock_guard guard(video.lock);
    return video.dtvStatus;
}

}  // extern "C"
