#include <gtest/gtest.h>

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "os_test_wait.h"
#include "platform/os.h"

namespace {

using OsTest::WaitUntil;
using OsTest::WaitUntilWaiting;

// Longer than any waiter watches for its wake-up before it blocks.
constexpr auto kPastTheSpin = std::chrono::milliseconds(3);

OSMessage Msg(uintptr_t value) { return reinterpret_cast<OSMessage>(value); }

class OsWakeTest : public ::testing::Test {
public:
    void SetUp() override {
        OSInitMessageQueue(&ping, pingSlot, 1);
        OSInitMessageQueue(&pong, pongSlot, 1);
    }
    void TearDown() override {
        // A thread left blocked by a lost wake-up is ended before its queues go away.
        for (OSThread* thread : {&first, &second}) {
            if (started > 0) {
                OSCancelThread(thread);
                OSJoinThread(thread, nullptr);
            }
        }
        Platform::ResetOSState();
    }

    bool Start(OSThread* thread, OSThreadFunc func) {
        if (!OSCreateThread(thread, func, this, nullptr, 0, 16, 0)) {
            return false;
        }
        ++started;
        OSResumeThread(thread);
        return true;
    }

    static constexpr int kRounds = 3000;
    OSMessage pingSlot[1]{};
    OSMessage pongSlot[1]{};
    OSMessageQueue ping{};
    OSMessageQueue pong{};
    OSThread first{};
    OSThread second{};
    int started = 0;
    std::atomic<int> rounds{0};
};

// Two threads hand a message back and forth; now and then one of them dawdles past the other's spin,
// so the other has blocked by the time its message comes. Every hand-over arrives: none is lost
// between watching for a wake-up and blocking.
TEST_F(OsWakeTest, HandOversArriveWhetherTheWaiterSpinsOrSleeps) {
    ASSERT_TRUE(Start(&first, [](void* param) -> void* {
        auto* test = static_cast<OsWakeTest*>(param);
        for (int i = 0; i < kRounds; ++i) {
            if (i % 100 == 99) {
                std::this_thread::sleep_for(kPastTheSpin);
            }
            OSSendMessage(&test->ping, Msg(i + 1), OS_MESSAGE_BLOCK);
            OSMessage answer = nullptr;
            OSReceiveMessage(&test->pong, &answer, OS_MESSAGE_BLOCK);
            if (answer != Msg(i + 1)) {
                return Msg(1);
            }
            test->rounds.fetch_add(1);
        }
        return nullptr;
    }));
    ASSERT_TRUE(Start(&second, [](void* param) -> void* {
        auto* test = static_cast<OsWakeTest*>(param);
        for (int i = 0; i < kRounds; ++i) {
            OSMessage message = nullptr;
            OSReceiveMessage(&test->ping, &message, OS_MESSAGE_BLOCK);
            if (i % 100 == 49) {
                std::this_thread::sleep_for(kPastTheSpin);
            }
            OSSendMessage(&test->pong, message, OS_MESSAGE_BLOCK);
        }
        return nullptr;
    }));
    ASSERT_TRUE(WaitUntil([this] { return rounds.load() == kRounds; })) << "stalled after " << rounds.load();
    void* result = Msg(2);
    EXPECT_TRUE(OSJoinThread(&first, &result));
    EXPECT_EQ(result, nullptr);
    EXPECT_TRUE(OSJoinThread(&second, nullptr));
    started = 0;
}

// Every kind of wake-up reaches a thread that has stopped watching and blocked: a message, a
// semaphore signal, and the cancel of a thread whose wait can never be met.
TEST_F(OsWakeTest, ThreadsBlockedPastTheSpinAreWoken) {
    ASSERT_TRUE(Start(&first, [](void* param) -> void* {
        OSMessage message = nullptr;
        OSReceiveMessage(&static_cast<OsWakeTest*>(param)->ping, &message, OS_MESSAGE_BLOCK);
        return message;
    }));
    ASSERT_TRUE(WaitUntilWaiting(&first));
    std::this_thread::sleep_for(kPastTheSpin);
    OSSendMessage(&ping, Msg(7), OS_MESSAGE_BLOCK);
    void* received = nullptr;
    ASSERT_TRUE(OSJoinThread(&first, &received));
    EXPECT_EQ(received, Msg(7));

    static OSSemaphore semaphore;
    OSInitSemaphore(&semaphore, 0);
    ASSERT_TRUE(Start(&first, [](void*) -> void* { return Msg(static_cast<uintptr_t>(OSWaitSemaphore(&semaphore))); }));
    ASSERT_TRUE(WaitUntilWaiting(&first));
    std::this_thread::sleep_for(kPastTheSpin);
    OSSignalSemaphore(&semaphore);
    ASSERT_TRUE(OSJoinThread(&first, &received));
    EXPECT_EQ(received, Msg(1));

    ASSERT_TRUE(Start(&second, [](void* param) -> void* {
        OSReceiveMessage(&static_cast<OsWakeTest*>(param)->pong, nullptr, OS_MESSAGE_BLOCK);
        return Msg(3);
    }));
    ASSERT_TRUE(WaitUntilWaiting(&second));
    std::this_thread::sleep_for(kPastTheSpin);
    OSCancelThread(&second);
    received = Msg(3);
    EXPECT_TRUE(OSJoinThread(&second, &received));
    EXPECT_EQ(received, nullptr);
    started = 0;
}

using Platform::OsDetail::kSpinFloor;
using Platform::OsDetail::kSpinLimit;
using Platform::OsDetail::kSpinProbe;
using Platform::OsDetail::kSpinProbeEvery;
using Platform::OsDetail::SpinBudget;
using std::chrono::nanoseconds;

// The spin budget: nothing with one usable CPU; with two, the full spin until spins fail, halving per
// failure down to none but a short probe every so many waits; a probe that succeeds earns the
// budget back.
TEST(SpinBudgetTest, FollowsWhatTheSpinsAchieve) {
    SpinBudget alone;
    alone.AssumeCpus(1);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(alone.Allowance(), nanoseconds::zero());
    }

    SpinBudget budget;
    budget.AssumeCpus(2);
    EXPECT_EQ(budget.Allowance(), kSpinLimit);
    int failures = 0;
    while (budget.Allowance() != nanoseconds::zero()) {
        budget.Failed();
        ++failures;
        ASSERT_LT(failures, 10);
    }
    EXPECT_GE(failures, 5);  // a few failures, not the first one, stop the spinning
    int probes = 0;  // over 4 x kSpinProbeEvery waits without a budget, the first in the loop above
    for (unsigned i = 1; i < 4 * kSpinProbeEvery; ++i) {
        const nanoseconds allowance = budget.Allowance();
        EXPECT_TRUE(allowance == nanoseconds::zero() || allowance == kSpinProbe) << allowance.count();
        probes += allowance == kSpinProbe ? 1 : 0;
    }
    EXPECT_EQ(probes, 4);
    budget.Succeeded(std::chrono::microseconds(3));
    EXPECT_EQ(budget.Allowance(), std::chrono::microseconds(6));
    budget.Succeeded(std::chrono::milliseconds(1));
    EXPECT_EQ(budget.Allowance(), kSpinLimit);  // never beyond the limit
    EXPECT_GE(budget.Limit(), kSpinFloor);

    // A budget of a shorter limit keeps its spins and probes to it.
    const nanoseconds most = std::chrono::microseconds(10);
    SpinBudget shorter(most);
    shorter.AssumeCpus(2);
    EXPECT_EQ(shorter.Allowance(), most);
    shorter.Succeeded(std::chrono::milliseconds(1));
    EXPECT_EQ(shorter.Allowance(), most);
    while (shorter.Allowance() != nanoseconds::zero()) {
        shorter.Failed();
    }
    nanoseconds probe{};
    for (unsigned i = 0; i < kSpinProbeEvery && probe == nanoseconds::zero(); ++i) {
        probe = shorter.Allowance();
    }
    EXPECT_EQ(probe, most);
}

// Probes that fail come ever rarer, up to one in kSpinProbeMostEvery waits; a spin that succeeds
// brings them back to one in kSpinProbeEvery.
TEST(SpinBudgetTest, FailedProbesBackOff) {
    SpinBudget budget;
    budget.AssumeCpus(2);
    const auto stopSpinning = [&budget] {
        while (budget.Allowance() != nanoseconds::zero()) {
            budget.Failed();
        }
    };
    // The waits, counted from the one that found the budget spent, at which a probe comes.
    const auto probesOver = [&budget](unsigned waits) {
        std::vector<unsigned> at;
        for (unsigned wait = 2; wait <= waits; ++wait) {
            if (budget.Allowance() == kSpinProbe) {
                at.push_back(wait);
                budget.Failed();
            }
        }
        return at;
    };
    stopSpinning();
    // Gaps of 32, 64, 128, 256, 512, then 1024 for good.
    EXPECT_EQ(probesOver(4064), (std::vector<unsigned>{32, 96, 224, 480, 992, 2016, 3040, 4064}));
    budget.Succeeded(std::chrono::microseconds(3));
    stopSpinning();
    EXPECT_EQ(probesOver(100), (std::vector<unsigned>{32, 96}));
}

std::chrono::nanoseconds ProcessorTimeNow() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// A wait's limit counts the program's processor time, which several busy threads use faster than the
// clock runs: the limit has passed as soon as that time has, however little of the clock went by, and
// what is left is never more than the processor time left.
TEST(SettleLimitTest, PassesWithTheProcessorTimeOfEveryThread) {
    using std::chrono::milliseconds;
    const milliseconds limit(40);
    const Platform::OsDetail::SettleLimit until(limit);
    const auto after = ProcessorTimeNow();  // what is used from here on counts against the limit too
    EXPECT_FALSE(until.Passed());
    EXPECT_GT(until.Left(), nanoseconds::zero());
    EXPECT_LE(until.Left(), limit);

    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    const int threads = std::max(2, std::min(8, Platform::OsDetail::UsableCpus()));
    for (int t = 0; t < threads; ++t) {
        busy.emplace_back([&stop] {
            while (!stop.load(std::memory_order_relaxed)) {
            }
        });
    }
    const auto start = std::chrono::steady_clock::now();
    bool passed = false;
    int looks = 0;
    while (!passed && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        const auto used = ProcessorTimeNow() - after;
        const auto left = until.Left();
        passed = until.Passed();
        ++looks;
        // Read before the looks, the time used is no more than what they counted.
        EXPECT_LE(left, std::max<nanoseconds>(limit - used, nanoseconds::zero())) << "look " << looks;
        if (used >= limit) {
            ASSERT_TRUE(passed) << "the processor time used, " << used.count() << " ns, is past the limit; look " << looks;
        }
    }
    stop = true;
    for (std::thread& thread : busy) thread.join();
    EXPECT_TRUE(passed);
    EXPECT_EQ(until.Left(), nanoseconds::zero());
}

// The CPUs come from the thread's affinity mask, not the machine's count: pinned to one CPU, a thread
// does not spin, since the thread that would end its spin cannot run meanwhile.
TEST(SpinBudgetTest, APinnedThreadDoesNotSpin) {
    cpu_set_t mask;
    ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
    int first = 0;
    while (!CPU_ISSET(first, &mask)) {
        ++first;
    }
    nanoseconds pinned{-1};
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (sched_setaffinity(0, sizeof one, &one) == 0) {
            SpinBudget budget;
            pinned = budget.Allowance();
        }
    }).join();
    EXPECT_EQ(pinned, nanoseconds::zero());
    EXPECT_EQ(Platform::OsDetail::UsableCpus(), CPU_COUNT(&mask));
}

// A thread that suspended itself while holding the interrupts waits for its resumption first: the
// interrupts being taken and released around it meanwhile do not wake it. Once resumed it has them
// back.
TEST(OsInterruptWakeTest, ReleasingInterruptsWakesOnlyThreadsWaitingForThem) {
    static OSThread sleeper;
    static std::atomic<bool> held{false};
    ASSERT_TRUE(OSCreateThread(&sleeper, [](void*) -> void* {
        const BOOL level = OSDisableInterrupts();
        OSSuspendThread(OSGetCurrentThread());
        held.store(OSDisableInterrupts() == FALSE);  // FALSE: they were held already
        OSRestoreInterrupts(level);
        return nullptr;
    }, nullptr, nullptr, 0, 16, 0));
    OSResumeThread(&sleeper);
    ASSERT_TRUE(WaitUntil([] { return OSIsThreadSuspended(&sleeper) == TRUE && OsTest::IsWaiting(&sleeper); }));
    const auto wakeups = [] {
        Platform::OsDetail::Lock lk(Platform::OsDetail::K().lock);
        return Platform::OsDetail::FindLocked(&sleeper)->wakeups.load();
    };
    const auto before = wakeups();
    for (int i = 0; i < 50; ++i) {
        const BOOL level = OSDisableInterrupts();
        OSRestoreInterrupts(level);
    }
    EXPECT_EQ(wakeups(), before);
    OSResumeThread(&sleeper);
    ASSERT_TRUE(OSJoinThread(&sleeper, nullptr));
    EXPECT_TRUE(held.load());
}

// A thread the OS did not start that ends holding the interrupts gives them up as it goes and wakes the
// thread blocked for them. Its end asks for that wake-up after everything else of the thread is gone
// but the list the wake-ups wait in, whatever the thread used first: here its record, then a wake-up
// of a blocked thread, so that the list has had room of its own to give back.
TEST(OsInterruptWakeTest, AHostThreadThatEndsHoldingTheInterruptsWakesTheThreadWaitingForThem) {
    static OSMessage slot[1];
    static OSMessageQueue queue;
    OSInitMessageQueue(&queue, slot, 1);
    std::atomic<bool> held{false};
    std::thread holder([&held] {
        OSRestoreInterrupts(OSDisableInterrupts());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the main thread blocks on the queue
        OSSendMessage(&queue, Msg(1), OS_MESSAGE_NOBLOCK);
        OSDisableInterrupts();
        held.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // and then for the interrupts
    });
    OSMessage message = nullptr;
    OSReceiveMessage(&queue, &message, OS_MESSAGE_BLOCK);
    EXPECT_EQ(message, Msg(1));
    ASSERT_TRUE(WaitUntil([&held] { return held.load(); }));
    const BOOL level = OSDisableInterrupts();
    EXPECT_EQ(level, TRUE) << "taken from nobody: the holder's end gave them up";
    OSRestoreInterrupts(level);
    holder.join();
}

}  // namespace
