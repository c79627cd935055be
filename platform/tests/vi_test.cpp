#include "platform/vi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/settings.h"
#include "testing/report_capture.h"

using namespace std::chrono_literals;

namespace {

struct Calls {
    std::mutex lock;
    std::vector<std::pair<char, u32>> calls;  // 'b' before, 'a' after the picture changes
    std::vector<bool> blackShownBefore;
    std::thread::id thread;
};
Calls* gCalls = nullptr;

void Before(u32 count) {
    std::lock_guard guard(gCalls->lock);
    gCalls->calls.emplace_back('b', count);
    gCalls->blackShownBefore.push_back(Platform::ViShown().black);
    gCalls->thread = std::this_thread::get_id();
}

void After(u32 count) {
    std::lock_guard guard(gCalls->lock);
    gCalls->calls.emplace_back('a', count);
}

class ViTest : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::ViReset();
        Platform::ViSetManualRetrace(true);
        gCalls = &calls;
    }
    void TearDown() override {
        Platform::ViReset();
        gCalls = nullptr;
        Platform::Settings() = saved;
    }
    Calls calls;
    Platform::HostSettings saved = Platform::Settings();
};

// Raised retraces count up and run the pre-retrace callback before the new picture is shown and
// the post-retrace callback after it, on the raising thread.
TEST_F(ViTest, ManualRetracesRunTheCallbacks) {
    VIInit();
    EXPECT_EQ(VISetPreRetraceCallback(&Before), nullptr);
    EXPECT_EQ(VISetPostRetraceCallback(&After), nullptr);
    VISetBlack(FALSE);
    VIFlush();
    std::this_thread::sleep_for(40ms);
    EXPECT_EQ(VIGetRetraceCount(), 0u);  // nothing ticks on its own
    for (int i = 0; i < 3; ++i) Platform::ViRaiseRetrace();
    EXPECT_EQ(VIGetRetraceCount(), 3u);
    using Call = std::pair<char, u32>;
    EXPECT_EQ(calls.calls, (std::vector<Call>{{'b', 1}, {'a', 1}, {'b', 2}, {'a', 2}, {'b', 3}, {'a', 3}}));
    EXPECT_EQ(calls.blackShownBefore, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(calls.thread, std::this_thread::get_id());

    EXPECT_EQ(VISetPreRetraceCallback(nullptr), &Before);
    EXPECT_EQ(VISetPostRetraceCallback(nullptr), &After);
    Platform::ViRaiseRetrace();
    EXPECT_EQ(calls.calls.size(), 6u);
}

// Black and the frame buffer are pending until flushed and shown from the next retrace.
TEST_F(ViTest, SettingsTakeEffectAtTheRetraceAfterAFlush) {
    alignas(32) static u8 frameBuffer[64];
    VIInit();
    EXPECT_TRUE(Platform::ViShown().black);
    VISetBlack(FALSE);
    VISetNextFrameBuffer(frameBuffer);
    Platform::ViRaiseRetrace();
    EXPECT_TRUE(Platform::ViShown().black);
    EXPECT_TRUE(Platform::ViCommitted().black);
    VIFlush();
    EXPECT_FALSE(Platform::ViCommitted().black);
    EXPECT_EQ(Platform::ViCommitted().frameBuffer, frameBuffer);
    EXPECT_TRUE(Platform::ViShown().black);
    Platform::ViRaiseRetrace();
    EXPECT_FALSE(Platform::ViShown().black);
    EXPECT_EQ(Platform::ViShown().frameBuffer, frameBuffer);

    Testing::ReportCapture report;
    VISetNextFrameBuffer(frameBuffer + 16);
    VIFlush();
    EXPECT_EQ(Platform::ViCommitted().frameBuffer, frameBuffer);
    EXPECT_TRUE(report.Contains("not 32-byte aligned"));
}

// A thread waiting for a retrace wakes once the retrace and its callbacks are over.
TEST_F(ViTest, WaitForRetraceReturnsAfterTheNextRetrace) {
    VISetPostRetraceCallback(&After);
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        VIWaitForRetrace();
        woke = true;
    });
    while (Platform::ViRetraceWaiters() == 0) std::this_thread::yield();
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(woke);
    Platform::ViRaiseRetrace();
    waiter.join();
    EXPECT_TRUE(woke);
    EXPECT_EQ(calls.calls.size(), 1u);
}

// Without manual retraces they fall due about 60 times a second: a thread waiting for one raises it
// itself when it falls due, and the ticker raises, on its own thread, those nobody waits for.
TEST_F(ViTest, PacedRetracesAreRaisedByTheirWaiterOrElseByTheTicker) {
    Platform::ViSetManualRetrace(false);
    VIInit();
    VISetPreRetraceCallback(&Before);
    const auto start = std::chrono::steady_clock::now();
    const u32 first = VIGetRetraceCount();
    for (int i = 0; i < 30; ++i) VIWaitForRetrace();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(VIGetRetraceCount(), first + 30);
    EXPECT_GE(elapsed, 450ms);  // thirty retraces at 60 Hz are 500 ms
    // The ticker raises one only when the waiter is held up past its due time, which a loaded host
    // does often, or the first, which both may race for; without the waiter raising them it would be
    // every one of the thirty.
    EXPECT_LT(Platform::ViRetracesRaisedByTicker(), 30u);

    // Retraces nobody waits for still come, from the ticker: twelve take 200 ms, and a loaded host may
    // hold the ticker up for a while.
    const u32 waited = VIGetRetraceCount();
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (VIGetRetraceCount() < waited + 12 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_GE(VIGetRetraceCount(), waited + 12);
    Platform::ViSetManualRetrace(true);
    std::lock_guard guard(calls.lock);
    EXPECT_NE(calls.thread, std::this_thread::get_id());
}

// The television format comes from the settings; the scan mode from the committed mode.
TEST_F(ViTest, FormatAndScanMode) {
    const std::pair<Platform::TvFormat, u32> formats[] = {{Platform::TvFormat::Ntsc, VI_NTSC},
                                                          {Platform::TvFormat::Pal, VI_PAL},
                                                          {Platform::TvFormat::Mpal, VI_MPAL},
                                                          {Platform::TvFormat::EuRgb60, VI_EURGB60}};
    for (auto [format, expected] : formats) {
        Platform::Settings().tvFormat = format;
        EXPECT_EQ(VIGetTvFormat(), expected);
    }
    EXPECT_EQ(VIGetDTVStatus(), 1u);

    Platform::Settings().tvFormat = Platform::TvFormat::Pal;
    VIInit();
    EXPECT_EQ(Platform::ViShown().tvMode, static_cast<u32>(VI_TVMODE_PAL_INT));
    EXPECT_EQ(VIGetScanMode(), VI_INTERLACE);
    GXRenderModeObj mode{};
    mode.viTVmode = VI_TVMODE_EURGB60_PROG;
    mode.fbWidth = 640;
    mode.xfbHeight = 448;
    VIConfigure(&mode);
    EXPECT_EQ(VIGetScanMode(), VI_INTERLACE);
    VIFlush();
    EXPECT_EQ(VIGetScanMode(), VI_PROGRESSIVE);
    Platform::ViRaiseRetrace();
    EXPECT_EQ(Platform::ViShown().tvMode, static_cast<u32>(VI_TVMODE_EURGB60_PROG));
    EXPECT_EQ(Platform::ViShown().xfbHeight, 448);
    EXPECT_EQ(VI_TVMODE_NTSC_DS & 1, 1);
}

}  // namespace

// In deterministic mode a thread waiting for a retrace raises it itself, callbacks included, and
// the GPU reads its FIFO inside the retrace; the component-cable status can be scripted.
TEST_F(ViTest, DeterministicRetracesAreRaisedByTheWaiter) {
    Platform::ViSetDeterministic(true);
    VIInit();
    VISetPreRetraceCallback(&Before);
    VISetPostRetraceCallback(&After);
    const u32 before = VIGetRetraceCount();
    for (int i = 0; i < 3; ++i) VIWaitForRetrace();
    EXPECT_EQ(VIGetRetraceCount(), before + 3);
    ASSERT_EQ(calls.calls.size(), 6u);
    EXPECT_EQ(calls.calls[5], std::make_pair('a', before + 3));
    EXPECT_EQ(calls.thread, std::this_thread::get_id());
    EXPECT_EQ(VIGetDTVStatus(), 1u);
    Platform::ViSetDTVStatus(0);
    EXPECT_EQ(VIGetDTVStatus(), 0u);
}
