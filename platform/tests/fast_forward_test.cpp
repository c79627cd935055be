#include "platform/fast_forward.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include "platform/dvd.h"
#include "platform/vi.h"
#include "testing/disc_folder.h"
#include "testing/report_capture.h"

namespace {

OSMessage Msg(uintptr_t value) { return reinterpret_cast<OSMessage>(value); }

// A loader thread woken by a message reads a file in three pieces, each read queued from the last
// one's completion, then sleeps again: work that ends on other threads long after the message.
struct Loader {
    static constexpr u32 kPiece = 32;
    OSThread thread{};
    OSMessage slots[4]{};
    OSMessageQueue queue{};
    DVDFileInfo file{};
    alignas(32) u8 buffer[3 * kPiece]{};
    std::atomic<int> piecesRead{0};

    static void Done(s32, DVDFileInfo* info) {
        auto* self = static_cast<Loader*>(info->cb.userData);
        OSSendMessage(&self->queue, Msg(2), OS_MESSAGE_NOBLOCK);
    }

    static void* Main(void* param) {
        auto* self = static_cast<Loader*>(param);
        for (;;) {
            OSMessage message = nullptr;
            OSReceiveMessage(&self->queue, &message, OS_MESSAGE_BLOCK);
            if (message == Msg(3)) {
                return nullptr;
            }
            const int piece = message == Msg(1) ? 0 : self->piecesRead.fetch_add(1) + 1;
            if (piece < 3) {
                DVDReadAsyncPrio(&self->file, self->buffer + piece * kPiece, kPiece, static_cast<s32>(piece * kPiece), Done,
                                 DVD_PRIO_MEDIUM);
            }
        }
    }
};

class FastForwardTest : public ::testing::Test {
protected:
    void TearDown() override {
        Platform::FastForwardStop();
        Platform::ViReset();
        Platform::ResetOSState();
    }
    Testing::DiscFolder disc;
};

// Each pass moves the clock exactly one retrace interval, running the alarms due on the way at their
// own times, and returns only once the work it set off has ended: the loader's three chained reads
// and the loader back asleep.
TEST_F(FastForwardTest, APassMovesOneIntervalAndEndsSettled) {
    disc.Write("pieces.bin", std::string(32, 'a') + std::string(32, 'b') + std::string(32, 'c'));
    Platform::FastForwardStart();
    ASSERT_TRUE(Platform::FastForwardRunning());
    EXPECT_EQ(OSGetTime(), Platform::kFastForwardStart);

    static std::atomic<OSTime> firedAt;
    firedAt.store(-1);
    OSAlarm alarm;
    OSCreateAlarm(&alarm);
    OSSetAlarm(&alarm, OSMillisecondsToTicks(10), [](OSAlarm*, OSContext*) { firedAt.store(OSGetTime()); });

    Loader loader;
    OSInitMessageQueue(&loader.queue, loader.slots, 4);
    ASSERT_TRUE(DVDOpen("pieces.bin", &loader.file));
    loader.file.cb.userData = &loader;
    ASSERT_TRUE(OSCreateThread(&loader.thread, Loader::Main, &loader, nullptr, 0, 16, 0));
    OSResumeThread(&loader.thread);

    const u32 retraces = VIGetRetraceCount();
    OSSendMessage(&loader.queue, Msg(1), OS_MESSAGE_BLOCK);
    Platform::FastForwardPass();
    EXPECT_EQ(loader.piecesRead.load(), 3);
    EXPECT_EQ(std::memcmp(loader.buffer, (std::string(32, 'a') + std::string(32, 'b') + std::string(32, 'c')).data(), 96), 0);
    EXPECT_EQ(firedAt.load(), Platform::kFastForwardStart + OSMillisecondsToTicks(10));
    EXPECT_EQ(VIGetRetraceCount(), retraces + 1);

    Platform::FastForwardPass();
    Platform::FastForwardPass();
    // Three 60 Hz intervals of 60,750,000 x 1001 / 60,000 ticks: 3,040,537.5, no drift from rounding each.
    EXPECT_EQ(OSGetTime(), Platform::kFastForwardStart + 3040537);
    EXPECT_TRUE(Platform::WaitUntilSettled(std::chrono::milliseconds(100)));

    OSSendMessage(&loader.queue, Msg(3), OS_MESSAGE_BLOCK);
    ASSERT_TRUE(OSJoinThread(&loader.thread, nullptr));
    DVDClose(&loader.file);
    Platform::FastForwardStop();
    EXPECT_FALSE(Platform::FastForwardRunning());
    EXPECT_GT(OSGetTime(), OSSecondsToTicks(86400));  // the host's clock again
}

// A thread that keeps running outside any OS wait does not stop the run: the wait for the system to
// settle gives up after its limit with a diagnostic.
TEST_F(FastForwardTest, ASystemThatNeverSettlesIsReported) {
    static std::atomic<bool> stop;
    static OSThread busy;
    stop.store(false);
    ASSERT_TRUE(OSCreateThread(&busy, [](void*) -> void* {
        while (!stop.load()) {
        }
        return nullptr;
    }, nullptr, nullptr, 0, 16, 0));
    OSResumeThread(&busy);
    Testing::ReportCapture report;
    EXPECT_FALSE(Platform::WaitUntilSettled(std::chrono::milliseconds(50)));
    EXPECT_TRUE(report.Contains("did not settle within 50 ms")) << report.Text();
    stop.store(true);
    ASSERT_TRUE(OSJoinThread(&busy, nullptr));
    EXPECT_TRUE(Platform::WaitUntilSettled(std::chrono::milliseconds(1000)));
}

}  // namespace
