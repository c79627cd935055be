#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Common/PlatformTraceCapture.h"

namespace {

// Each trace call is one formatted line handed to the sink; with no sink the line goes nowhere.
TEST(PlatformTrace, FormatsOneLinePerCall) {
    PlatformTrace("ignored %d\n", 1);
    Morwel::PlatformTraceCapture capture;
    PlatformTrace("FILESYS::Open - WARNING %s not found\n", "dvd:x.big");
    PlatformTrace("Tower cached using index %d\n", 3);
    PlatformTrace(nullptr);
    ASSERT_EQ(capture.Lines().size(), 2u);
    EXPECT_EQ(capture.Lines()[0], "FILESYS::Open - WARNING dvd:x.big not found\n");
    EXPECT_TRUE(capture.Contains("index 3"));
}

// Lines longer than the 2 KB buffer are cut, not overrun.
TEST(PlatformTrace, LongLineIsCut) {
    Morwel::PlatformTraceCapture capture;
    const std::string text(5000, 'w');
    PlatformTrace("%s", text.c_str());
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].size(), 2047u);
}

// Device threads may trace while the main thread does.
TEST(PlatformTrace, ThreadsTraceTogether) {
    Morwel::PlatformTraceCapture capture;
    std::thread other([] {
        for (int i = 0; i < 100; ++i) {
            PlatformTrace("device %d\n", i);
        }
    });
    for (int i = 0; i < 100; ++i) {
        PlatformTrace("main %d\n", i);
    }
    other.join();
    EXPECT_EQ(capture.Lines().size(), 200u);
}

}  // namespace
