#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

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

}  // namespace
