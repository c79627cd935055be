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

class Video {
public:
    void Ensure();
    void Retrace();
    void WaitForRetrace();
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

private:
    void StartTicker();  // lock held
    void StopTicker();
    void Tick();

    bool mInitialised = false;
    bool mManual = false;
    bool mStopTicker = false;  // mTickerLock held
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
    mTicker = std::thread([this] { Tick(); });
}

void Video::StopTicker() {
    std::unique_lock guard(lock);
    if (!mTicker.joinable() || mTicker.get_id() == std::this_thread::get_id()) return;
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
    // The ticker sleeps on a lock of its own: on the video lock, a waiter woken by the retrace just
    // raised would find it taken again by the ticker and have to sleep once more.
    std::unique_lock ticker(mTickerLock);
    Clock::time_point next = Clock::now();
    while (!mStopTicker) {
        Clock::duration period;
        {
            std::lock_guard guard(lock);
            period = RetracePeriod(shown.tvMode);
        }
        next += period;
        // A retrace a busy host woke late for is made up at once, keeping 60 a second; after a long
        // stall the ticker carries on from now rather than catching up with a burst.
        if (Clock::now() > next + kCatchUp * period) next = Clock::now() + period;
        if (mTickerWake.wait_until(ticker, next, [this] { return mStopTicker; })) break;
        ticker.unlock();
        Retrace();
        ticker.lock();
    }
}

void Video::Retrace() {
    std::lock_guard serial(mRaise);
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
    u32 target = started + 1;
    ++waiters;
    mRetraced.wait(guard, [&] { return static_cast<s32>(finished - target) >= 0; });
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
