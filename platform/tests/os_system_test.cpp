#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os.h"
#include "platform/os_report.h"

namespace {

std::mutex gLock;
std::condition_variable gChanged;
std::vector<Platform::SystemExitRequest> gRequests;
int gPowerCalls = 0;
int gResetCalls = 0;
BOOL gLevelInCallback = TRUE;
std::thread::id gCallbackThread;

bool TakeRequest(const Platform::SystemExitRequest& request) {
    std::lock_guard guard(gLock);
    gRequests.push_back(request);
    gChanged.notify_all();
    return true;
}

void NoteCallback(int* counter) {
    const BOOL level = OSDisableInterrupts();
    OSRestoreInterrupts(level);
    std::lock_guard guard(gLock);
    ++*counter;
    gLevelInCallback = level;
    gCallbackThread = std::this_thread::get_id();
    gChanged.notify_all();
}

bool WaitForCount(const int* counter, int count) {
    std::unique_lock lk(gLock);
    return gChanged.wait_for(lk, std::chrono::seconds(10), [&] { return *counter >= count; });
}

class OsSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        OSInit();
        std::lock_guard guard(gLock);
        gRequests.clear();
        gPowerCalls = 0;
        gResetCalls = 0;
        gLevelInCallback = TRUE;
        gCallbackThread = {};
    }
    void TearDown() override { Platform::ResetOSState(); }
};

// The exit hook sees each request with its kind and arguments, and a hook that takes it keeps the process alive.
TEST_F(OsSystemTest, ExitRequestsReachTheHook) {
    Platform::SetSystemExitHook(TakeRequest);
    OSResetSystem(0, 0x12, FALSE);
    OSResetSystem(1, 0, TRUE);
    OSShutdownSystem();
    OSRestart(7);
    OSReturnToMenu();
    OSReturnToDataManager();

    using Platform::SystemExit;
    ASSERT_EQ(gRequests.size(), 6u);
    EXPECT_EQ(gRequests[0].kind, SystemExit::Reset);
    EXPECT_EQ(gRequests[0].reset, 0);
    EXPECT_EQ(gRequests[0].resetCode, 0x12u);
    EXPECT_EQ(gRequests[1].kind, SystemExit::ReturnToMenu);
    EXPECT_EQ(gRequests[1].reset, 1);
    EXPECT_TRUE(gRequests[1].forceMenu);
    EXPECT_EQ(gRequests[2].kind, SystemExit::Shutdown);
    EXPECT_EQ(gRequests[3].kind, SystemExit::Restart);
    EXPECT_EQ(gRequests[3].resetCode, 7u);
    EXPECT_EQ(gRequests[4].kind, SystemExit::ReturnToMenu);
    EXPECT_EQ(gRequests[5].kind, SystemExit::ReturnToDataManager);
}

// Only the disc's two programs are taken: each ends the run as a hand-over naming it, with a report
// line; any other path (or none) is refused with a report line and nothing ends.
TEST_F(OsSystemTest, ExeclTakesOnlyTheDiscsProgramsAndEndsTheRun) {
    static std::string reports;
    reports.clear();
    Platform::SetReportSink([](const char* text) { reports += text; });
    Platform::SetSystemExitHook(TakeRequest);
    for (const char* refused : {"/TYV4_f.dol", "TYV2_f.dol", "/../TYV2_f.dol", "/tyv2_f.dol", "/TYV2_f.dol2", ""}) {
        OSExecl(refused, nullptr);
    }
    OSExecl(nullptr, nullptr);
    EXPECT_TRUE(gRequests.empty());
    EXPECT_NE(reports.find("OSExecl refused: \"/TYV4_f.dol\""), std::string::npos) << reports;
    OSExecl("/TYV2_f.dol", nullptr);
    OSExecl("/TYV3_f.dol", nullptr);
    Platform::SetReportSink(nullptr);
    ASSERT_EQ(gRequests.size(), 2u);
    EXPECT_EQ(gRequests[0].kind, Platform::SystemExit::HandOver);
    EXPECT_STREQ(gRequests[0].program, "/TYV2_f.dol");
    EXPECT_STREQ(gRequests[1].program, "/TYV3_f.dol");
    EXPECT_EQ(Platform::ExitCodeFor(Platform::SystemExit::HandOver), 0);
    EXPECT_NE(reports.find("hand-over to /TYV3_f.dol"), std::string::npos) << reports;
}

// Without a hook that takes them, the calls end the process with their exit code.
TEST_F(OsSystemTest, ExitRequestsEndTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(OSShutdownSystem(), ::testing::ExitedWithCode(Platform::kExitCodeShutdown), "");
    EXPECT_EXIT(OSRestart(0), ::testing::ExitedWithCode(Platform::kExitCodeReset), "");
    EXPECT_EXIT(OSResetSystem(0, 0, FALSE), ::testing::ExitedWithCode(Platform::kExitCodeReset), "");
    EXPECT_EXIT(OSReturnToMenu(), ::testing::ExitedWithCode(Platform::kExitCodeReturnToMenu), "");
    EXPECT_EXIT(
        {
            Platform::SetSystemExitHook([](const Platform::SystemExitRequest&) { return false; });
            OSShutdownSystem();
        },
        ::testing::ExitedWithCode(Platform::kExitCodeShutdown), "");
}

// SIGTERM raises the power callback on another thread, with interrupts disabled.
TEST_F(OsSystemTest, PowerCallbackRunsOnSigterm) {
    OSSetPowerCallback([] { NoteCallback(&gPowerCalls); });
    EXPECT_NE(OSSetPowerCallback([] { NoteCallback(&gPowerCalls); }), nullptr) << "returns the previous callback";
    std::raise(SIGTERM);
    ASSERT_TRUE(WaitForCount(&gPowerCalls, 1));
    std::lock_guard guard(gLock);
    EXPECT_EQ(gPowerCalls, 1);
    EXPECT_FALSE(gLevelInCallback);
    EXPECT_NE(gCallbackThread, std::this_thread::get_id());
}

// SIGINT is the power button too; without a callback it shuts the system down.
TEST_F(OsSystemTest, PowerButtonWithoutCallbackShutsDown) {
    Platform::SetSystemExitHook(TakeRequest);
    std::raise(SIGINT);
    std::unique_lock lk(gLock);
    ASSERT_TRUE(gChanged.wait_for(lk, std::chrono::seconds(10), [] { return !gRequests.empty(); }));
    EXPECT_EQ(gRequests[0].kind, Platform::SystemExit::Shutdown);
}

// Pressing the power button again before the program has shut down ends the process at once.
TEST_F(OsSystemTest, SecondPowerSignalForcesOff) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            OSInit();
            OSSetPowerCallback([] {});
            std::raise(SIGTERM);
            std::raise(SIGTERM);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

// Pressing the reset button raises the reset callback once and the button reads as held until released.
TEST_F(OsSystemTest, ResetButtonRaisesTheResetCallback) {
    EXPECT_EQ(OSGetResetButtonState(), 0u);
    OSSetResetCallback([] { NoteCallback(&gResetCalls); });
    Platform::SetResetButtonState(true);
    Platform::SetResetButtonState(true);
    EXPECT_NE(OSGetResetButtonState(), 0u);
    ASSERT_TRUE(WaitForCount(&gResetCalls, 1));
    Platform::SetResetButtonState(false);
    EXPECT_EQ(OSGetResetButtonState(), 0u);
    Platform::SetResetButtonState(true);
    ASSERT_TRUE(WaitForCount(&gResetCalls, 2));
    std::lock_guard guard(gLock);
    EXPECT_EQ(gResetCalls, 2);
    EXPECT_FALSE(gLevelInCallback);
}

}  // namespace
