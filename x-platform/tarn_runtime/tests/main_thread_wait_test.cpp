#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "filesys_fixture.h"
#include "memory_driver.h"
#include "testing/manual_clock.h"
#include "thread/thread.h"

namespace {

using TarnTest::MemoryDriver;

using MainThreadWait = TarnTest::MemoryDeviceFixture;

// Moves a stopped clock on after a long grace, so a wait that misses its wake-up ends late instead
// of never; the test then fails instead of hanging.
class Rescue {
public:
    explicit Rescue(Testing::ManualClock& clock)
        : mThread([this, &clock] {
              const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
              while (!mDone.load()) {
                  if (std::chrono::steady_clock::now() > deadline) {
                      mUsed.store(true);
                      clock.AdvanceMilliseconds(1);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~Rescue() { Stop(); }
    bool Stop() {
        mDone.store(true);
        if (mThread.joinable()) {
            mThread.join();
        }
        return mUsed.load();
    }

private:
    std::atomic<bool> mDone{false};
    std::atomic<bool> mUsed{false};
    std::thread mThread;
};

// The main thread's wait ends when its operation does: with the clock standing still its 1 ms pause
// between passes never runs out, so only the completion can end it.
TEST_F(MainThreadWait, EndsWithItsOperationNotWithThePause) {
    const std::string data = Pattern(100 * 1024, 4);
    disc.Write("data.bin", data);
    Testing::ManualClock clock;
    Rescue rescue(clock);

    const int handle = FILESYS_opensync("data.bin", FILESYS_MODE_READ, 100);
    ASSERT_GT(handle, 0);
    std::vector<char> buffer(data.size());
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(FILESYS_readsync(handle, 0, buffer.data(), static_cast<int>(buffer.size()), 100),
                  static_cast<int>(data.size()));
    }
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), data);
    EXPECT_EQ(FILESYS_closesync(handle, 100), 1);
    EXPECT_FALSE(rescue.Stop()) << "a main-thread wait ended only when the clock moved";
}

struct SyncProbe {
    MemoryDriver* memory;
    std::atomic<int> runs{0};
};

void CountAndRelease(void* data, int) {
    auto* probe = static_cast<SyncProbe*>(data);
    if (probe->runs.fetch_add(1) + 1 == 5) {
        probe->memory->Release();
    }
}

// While its operation is held up the main thread keeps passing: every pass runs the sync tasks (here
// one that lets the device go on its fifth run), and the pauses between passes still run out.
TEST_F(MainThreadWait, PassesRunSyncTasksWhileTheOperationWaits) {
    memory.AddFile("held", Pattern(64, 5));
    const int handle = FILESYS_opensync("mem:/held", FILESYS_MODE_READ, 100);
    ASSERT_GT(handle, 0);
    SyncProbe probe{&memory};
    ASSERT_NE(SYNCTASK_add(&CountAndRelease, -1, 0, &probe), 0);
    memory.Hold();
    char buffer[64];
    const int id = FILESYS_read(handle, 0, buffer, 64, 100, nullptr);
    ASSERT_NE(id, 0);
    EXPECT_EQ(FILESYS_waitop(id), FILESYS_STATUS_DONE);
    EXPECT_EQ(FILESYS_completeop(id), 64);
    EXPECT_GE(probe.runs.load(), 5);
    SYNCTASK_del(&CountAndRelease);
    EXPECT_EQ(FILESYS_closesync(handle, 100), 1);
}

}  // namespace
