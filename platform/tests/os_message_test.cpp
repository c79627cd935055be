#include <gtest/gtest.h>

#include "os_test_wait.h"
#include "platform/os.h"
#include "testing/report_capture.h"

using OsTest::WaitUntilWaiting;

namespace {

OSMessage Msg(uintptr_t value) { return reinterpret_cast<OSMessage>(value); }

class OsMessageTest : public ::testing::Test {
protected:
    void SetUp() override { OSInitMessageQueue(&queue, slots, 3); }
    void TearDown() override { Platform::ResetOSState(); }

    bool Start(OSThreadFunc func) {
        if (!OSCreateThread(&thread, func, &queue, nullptr, 0, 16, 0)) {
            return false;
        }
        OSResumeThread(&thread);
        return true;
    }

    OSMessage slots[3]{};
    OSMessageQueue queue{};
    OSThread thread{};
};

// Non-blocking calls fail on a full queue (send, jam) and an empty one (receive); order is first in, first out.
TEST_F(OsMessageTest, NonBlockingCallsFailWhenFullOrEmpty) {
    OSMessage out = nullptr;
    EXPECT_FALSE(OSReceiveMessage(&queue, &out, OS_MESSAGE_NOBLOCK));
    EXPECT_TRUE(OSSendMessage(&queue, Msg(1), OS_MESSAGE_NOBLOCK));
    EXPECT_TRUE(OSSendMessage(&queue, Msg(2), OS_MESSAGE_NOBLOCK));
    EXPECT_TRUE(OSSendMessage(&queue, Msg(3), OS_MESSAGE_NOBLOCK));
    EXPECT_FALSE(OSSendMessage(&queue, Msg(4), OS_MESSAGE_NOBLOCK));
    EXPECT_FALSE(OSJamMessage(&queue, Msg(4), OS_MESSAGE_NOBLOCK));
    EXPECT_EQ(queue.usedCount, 3);
    for (uintptr_t expected = 1; expected <= 3; ++expected) {
        ASSERT_TRUE(OSReceiveMessage(&queue, &out, OS_MESSAGE_NOBLOCK));
        EXPECT_EQ(out, Msg(expected));
    }
    EXPECT_FALSE(OSReceiveMessage(&queue, &out, OS_MESSAGE_NOBLOCK));
}

// A jammed message is received before those already queued, also across the ring's end.
TEST_F(OsMessageTest, JamGoesToTheFront) {
    OSMessage out = nullptr;
    OSSendMessage(&queue, Msg(1), OS_MESSAGE_NOBLOCK);
    OSReceiveMessage(&queue, &out, OS_MESSAGE_NOBLOCK);  // moves the ring's start off slot 0
    OSSendMessage(&queue, Msg(2), OS_MESSAGE_NOBLOCK);
    OSSendMessage(&queue, Msg(3), OS_MESSAGE_NOBLOCK);
    EXPECT_TRUE(OSJamMessage(&queue, Msg(9), OS_MESSAGE_BLOCK));
    const uintptr_t expected[] = {9, 2, 3};
    for (uintptr_t value : expected) {
        ASSERT_TRUE(OSReceiveMessage(&queue, &out, OS_MESSAGE_NOBLOCK));
        EXPECT_EQ(out, Msg(value));
    }
    // Receiving into null drops the message.
    OSJamMessage(&queue, Msg(5), OS_MESSAGE_NOBLOCK);
    EXPECT_TRUE(OSReceiveMessage(&queue, nullptr, OS_MESSAGE_NOBLOCK));
    EXPECT_EQ(queue.usedCount, 0);
}

// A receiver blocked on an empty queue wakes with the message that is sent.
TEST_F(OsMessageTest, BlockedReceiverWakesOnSend) {
    ASSERT_TRUE(Start([](void* param) -> void* {
        OSMessage message = nullptr;
        OSReceiveMessage(static_cast<OSMessageQueue*>(param), &message, OS_MESSAGE_BLOCK);
        return message;
    }));
    ASSERT_TRUE(WaitUntilWaiting(&thread));
    EXPECT_TRUE(OSSendMessage(&queue, Msg(42), OS_MESSAGE_NOBLOCK));
    void* received = nullptr;
    ASSERT_TRUE(OSJoinThread(&thread, &received));
    EXPECT_EQ(received, Msg(42));
    EXPECT_EQ(queue.usedCount, 0);
}

// A sender blocked on a full queue completes once a message is received.
TEST_F(OsMessageTest, BlockedSenderWakesOnReceive) {
    for (uintptr_t i = 1; i <= 3; ++i) {
        OSSendMessage(&queue, Msg(i), OS_MESSAGE_NOBLOCK);
    }
    ASSERT_TRUE(Start([](void* param) -> void* {
        OSSendMessage(static_cast<OSMessageQueue*>(param), Msg(4), OS_MESSAGE_BLOCK);
        return nullptr;
    }));
    ASSERT_TRUE(WaitUntilWaiting(&thread));
    EXPECT_EQ(queue.usedCount, 3);
    OSMessage out = nullptr;
    ASSERT_TRUE(OSReceiveMessage(&queue, &out, OS_MESSAGE_BLOCK));
    EXPECT_EQ(out, Msg(1));
    ASSERT_TRUE(OSJoinThread(&thread, nullptr));
    const uintptr_t expected[] = {2, 3, 4};
    for (uintptr_t value : expected) {
        ASSERT_TRUE(OSReceiveMessage(&queue, &out, OS_MESSAGE_NOBLOCK));
        EXPECT_EQ(out, Msg(value));
    }
}

// A queue given a negative size holds nothing rather than writing outside its storage.
TEST_F(OsMessageTest, NegativeSizeMakesAnEmptyQueue) {
    Testing::ReportCapture report;
    OSInitMessageQueue(&queue, slots, -2);
    EXPECT_TRUE(report.Contains("OSInitMessageQueue"));
    EXPECT_EQ(queue.msgCount, 0);
    EXPECT_FALSE(OSSendMessage(&queue, Msg(1), OS_MESSAGE_NOBLOCK));
    EXPECT_FALSE(OSReceiveMessage(&queue, nullptr, OS_MESSAGE_NOBLOCK));
}

}  // namespace
