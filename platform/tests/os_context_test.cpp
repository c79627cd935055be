// The threads created while the system's threads take turns run as contexts of the host thread that
// started the turns and hand the turn to one another, and to and from that thread, with a switch; when
// the turns stop, each goes on on a host thread.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>

#include "os_test_wait.h"
#include "platform/fast_forward.h"
#include "platform/os.h"
#include "platform/host_bound.h"

namespace ContextTurnsTest {
namespace {

using OsTest::WaitUntil;

OSMessage Msg(uintptr_t value) { return reinterpret_cast<OSMessage>(value); }

long HostThreadId() { return static_cast<long>(syscall(SYS_gettid)); }

void WorkFor(std::chrono::microseconds length) {
    const auto until = std::chrono::steady_clock::now() + length;
    while (std::chrono::steady_clock::now() < until) {
    }
}

constexpr auto kSettle = std::chrono::milliseconds(10000);

class OsContextTest : public ::testing::Test {
protected:
    void TearDown() override {
        Platform::FastForwardStop();
        Platform::ResetOSState();
    }
};

// Three threads pass a message round a ring: each runs until it waits, so the turn goes round in the
// ring's order, and all three run on the host thread of the caller, which started the turns.
struct RingMember {
    OSThread thread{};
    OSMessage slot[1]{};
    OSMessageQueue queue{};
    RingMember* next = nullptr;
    char name = '?';
    long host = 0;
};
std::string gRingOrder;

void* RingMain(void* param) {
    auto* self = static_cast<RingMember*>(param);
    self->host = HostThreadId();
    for (;;) {
        OSMessage message = nullptr;
        OSReceiveMessage(&self->queue, &message, OS_MESSAGE_BLOCK);
        const auto left = reinterpret_cast<uintptr_t>(message);
        gRingOrder += self->name;
        if (left == 0) {
            // The end goes once round the ring too.
            OSSendMessage(&self->next->queue, Msg(0), OS_MESSAGE_NOBLOCK);
            return nullptr;
        }
        OSSendMessage(&self->next->queue, Msg(left - 1), OS_MESSAGE_BLOCK);
    }
}

TEST_F(OsContextTest, ThreadsStartedDuringTheTurnsShareAHostThreadAndPassTheTurnInTheirOrder) {
    gRingOrder.clear();
    Platform::FastForwardStart();
    RingMember members[3];
    const char names[3] = {'a', 'c', 'b'};
    const OSPriority priorities[3] = {10, 14, 12};
    for (int i = 0; i < 3; ++i) {
        members[i].name = names[i];
        members[i].next = &members[(i + 1) % 3];
        OSInitMessageQueue(&members[i].queue, members[i].slot, 1);
        ASSERT_TRUE(OSCreateThread(&members[i].thread, RingMain, &members[i], nullptr, 0, priorities[i], 0));
        OSResumeThread(&members[i].thread);
    }
    OSSendMessage(&members[0].queue, Msg(7), OS_MESSAGE_BLOCK);
    EXPECT_TRUE(Platform::WaitUntilSettled(kSettle));
    // Seven hops from a, each to the next member whatever its priority, then the end once round.
    EXPECT_EQ(gRingOrder, "acbacbacba");
    for (RingMember& member : members) {
        ASSERT_TRUE(OSJoinThread(&member.thread, nullptr));
    }
    for (const RingMember& member : members) {
        EXPECT_EQ(member.host, HostThreadId()) << member.name;
    }
}

// Two threads hand the turn to each other hundreds of times, each after some work of its own: the host
// thread they share never waits for it (a host thread each would sleep and be woken every time).
struct PingPong {
    OSThread threads[2]{};
    OSMessage slots[2][1]{};
    OSMessageQueue queues[2]{};
    long hostWaits = -1;
};
PingPong* gPingPong = nullptr;
constexpr int kRoundTrips = 300;

long VoluntarySwitches() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

void* PingMain(void*) {
    const long before = VoluntarySwitches();
    for (int trip = 0; trip < kRoundTrips; ++trip) {
        WorkFor(std::chrono::microseconds(30));
        OSSendMessage(&gPingPong->queues[1], Msg(1), OS_MESSAGE_BLOCK);
        OSReceiveMessage(&gPingPong->queues[0], nullptr, OS_MESSAGE_BLOCK);
    }
    gPingPong->hostWaits = VoluntarySwitches() - before;
    OSSendMessage(&gPingPong->queues[1], Msg(0), OS_MESSAGE_BLOCK);
    return nullptr;
}

void* PongMain(void*) {
    for (;;) {
        OSMessage message = nullptr;
        OSReceiveMessage(&gPingPong->queues[1], &message, OS_MESSAGE_BLOCK);
        if (message == Msg(0)) {
            return nullptr;
        }
        WorkFor(std::chrono::microseconds(30));
        OSSendMessage(&gPingPong->queues[0], Msg(1), OS_MESSAGE_BLOCK);
    }
}

TEST_F(OsContextTest, AHandOverBetweenThreadsStartedDuringTheTurnsNeverMakesTheHostWait) {
    PingPong pingPong;
    gPingPong = &pingPong;
    for (int i = 0; i < 2; ++i) OSInitMessageQueue(&pingPong.queues[i], pingPong.slots[i], 1);
    Platform::FastForwardStart();
    ASSERT_TRUE(OSCreateThread(&pingPong.threads[1], PongMain, nullptr, nullptr, 0, 12, 0));
    ASSERT_TRUE(OSCreateThread(&pingPong.threads[0], PingMain, nullptr, nullptr, 0, 12, 0));
    OSResumeThread(&pingPong.threads[1]);
    OSResumeThread(&pingPong.threads[0]);
    EXPECT_TRUE(Platform::WaitUntilSettled(kSettle));
    for (OSThread& thread : pingPong.threads) {
        ASSERT_TRUE(OSJoinThread(&thread, nullptr));
    }
    EXPECT_EQ(pingPong.hostWaits, 0) << "over " << 2 * kRoundTrips << " hand-overs";
    gPingPong = nullptr;
}

// The thread that started the turns and a thread created since hand the turn to each other hundreds
// of times, each after some work of its own: the caller's host thread runs both and never waits for it.
struct Echo {
    OSThread thread{};
    OSMessage inSlot[1]{};
    OSMessage outSlot[1]{};
    OSMessageQueue in{};
    OSMessageQueue out{};
    long host = 0;
};
Echo* gEcho = nullptr;

TEST_F(OsContextTest, TheCallerHandsTheTurnToAThreadStartedDuringTheTurnsAndBackWithoutWaiting) {
    Echo echo;
    gEcho = &echo;
    OSInitMessageQueue(&echo.in, echo.inSlot, 1);
    OSInitMessageQueue(&echo.out, echo.outSlot, 1);
    Platform::FastForwardStart();
    ASSERT_TRUE(OSCreateThread(&echo.thread, [](void*) -> void* {
        gEcho->host = HostThreadId();
        for (;;) {
            OSMessage message = nullptr;
            OSReceiveMessage(&gEcho->in, &message, OS_MESSAGE_BLOCK);
            WorkFor(std::chrono::microseconds(30));
            OSSendMessage(&gEcho->out, message, OS_MESSAGE_BLOCK);
            if (message == Msg(0)) return nullptr;
        }
    }, nullptr, nullptr, 0, 16, 0));
    OSResumeThread(&echo.thread);
    int wrong = 0;
    const long before = VoluntarySwitches();
    for (uintptr_t trip = 1; trip <= kRoundTrips; ++trip) {
        WorkFor(std::chrono::microseconds(30));
        OSSendMessage(&echo.in, Msg(trip), OS_MESSAGE_BLOCK);
        OSMessage answer = nullptr;
        OSReceiveMessage(&echo.out, &answer, OS_MESSAGE_BLOCK);
        wrong += answer != Msg(trip);
    }
    const long waits = VoluntarySwitches() - before;
    OSSendMessage(&echo.in, Msg(0), OS_MESSAGE_BLOCK);
    OSReceiveMessage(&echo.out, nullptr, OS_MESSAGE_BLOCK);
    ASSERT_TRUE(OSJoinThread(&echo.thread, nullptr));
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(echo.host, HostThreadId());
    EXPECT_EQ(waits, 0) << "over " << 2 * kRoundTrips << " hand-overs";
    gEcho = nullptr;
}

// A thread created during the turns that never waits holds the caller's host thread: once the wait for
// the system to settle gives up on it, it is taken off that host thread and runs on beside the caller,
// on one of its own, while the other threads created during the turns still hand over with the caller
// on the caller's host thread. It is never taken off in the middle of a call that knows its host thread
// by its own state (a heap lock biased to it, say), only once it has left it.
struct Spinner {
    OSThread thread{};
    OSThread partner{};
    OSMessage slots[2][1]{};
    OSMessageQueue queues[2]{};
    std::atomic<bool> boundDone{false};
    std::atomic<bool> movedInBound{false};
    std::atomic<bool> stop{false};
    std::atomic<long> hostAfter{0};
    long hostBefore = 0;
    long partnerHost = 0;
};
Spinner* gSpinner = nullptr;

// Spins a while in the thread's own code, where the way out may take it off its host thread.
void SpinAWhile() {
    for (int i = 0; i < 20000; ++i) {
        asm volatile("" ::: "memory");
    }
}

long ProcessCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

TEST_F(OsContextTest, AThreadThatNeverWaitsIsTakenOffTheCallersHostThreadOutsideItsHostBoundCalls) {
    Spinner spinner;
    gSpinner = &spinner;
    for (int i = 0; i < 2; ++i) OSInitMessageQueue(&spinner.queues[i], spinner.slots[i], 1);
    Platform::FastForwardStart();
    ASSERT_TRUE(OSCreateThread(&spinner.thread, [](void*) -> void* {
        gSpinner->hostBefore = HostThreadId();
        // 150 ms of the program's time inside a host-bound call, three times the limit below.
        ++Platform::gHostBoundCalls;
        const long until = ProcessCpuMs() + 150;
        while (ProcessCpuMs() < until) {
            SpinAWhile();
            if (HostThreadId() != gSpinner->hostBefore) gSpinner->movedInBound.store(true);
        }
        --Platform::gHostBoundCalls;
        gSpinner->boundDone.store(true);
        while (!gSpinner->stop.load()) {
            SpinAWhile();
            gSpinner->hostAfter.store(HostThreadId());
        }
        return nullptr;
    }, nullptr, nullptr, 0, 16, 0));
    ASSERT_TRUE(OSCreateThread(&spinner.partner, [](void*) -> void* {
        OSReceiveMessage(&gSpinner->queues[0], nullptr, OS_MESSAGE_BLOCK);
        gSpinner->partnerHost = HostThreadId();
        OSSendMessage(&gSpinner->queues[1], nullptr, OS_MESSAGE_BLOCK);
        return nullptr;
    }, nullptr, nullptr, 0, 12, 0));
    OSResumeThread(&spinner.partner);
    OSResumeThread(&spinner.thread);
    EXPECT_FALSE(Platform::WaitUntilSettled(std::chrono::milliseconds(50)));
    EXPECT_TRUE(spinner.boundDone.load()) << "taken off inside a host-bound call";
    EXPECT_FALSE(spinner.movedInBound.load());
    EXPECT_EQ(spinner.hostBefore, HostThreadId());
    // Beside the caller, on a host thread of its own.
    EXPECT_TRUE(WaitUntil([] { const long host = gSpinner->hostAfter.load(); return host != 0 && host != HostThreadId(); }));
    // The caller still carries the others.
    OSSendMessage(&spinner.queues[0], nullptr, OS_MESSAGE_BLOCK);
    OSReceiveMessage(&spinner.queues[1], nullptr, OS_MESSAGE_BLOCK);
    EXPECT_EQ(spinner.partnerHost, HostThreadId());
    spinner.stop.store(true);
    ASSERT_TRUE(OSJoinThread(&spinner.thread, nullptr));
    ASSERT_TRUE(OSJoinThread(&spinner.partner, nullptr));
    gSpinner = nullptr;
}

// A thread that ends deep in its calls, by OSExitThread or a cancel, unwinds its own stack (its locals'
// destructors run), its joiner gets its value, and the turn goes on to the next thread.
struct Ender {
    OSThread thread{};
    OSThread after{};
    bool cancel = false;
    std::atomic<bool> unwound{false};
    std::atomic<bool> returned{false};
    std::string order;
};
Ender* gEnder = nullptr;

struct Unwound {
    ~Unwound() { gEnder->unwound.store(true); }
};

void EndDeep(int depth) {
    Unwound local;
    if (depth > 0) {
        EndDeep(depth - 1);
    } else if (gEnder->cancel) {
        OSCancelThread(&gEnder->thread);  // itself: ends at once
    } else {
        OSExitThread(reinterpret_cast<void*>(uintptr_t{42}));
    }
    gEnder->returned.store(true);
}

TEST_F(OsContextTest, AThreadThatEndsInItsCallsUnwindsAndTheTurnGoesOn) {
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "exited");
        Ender ender;
        ender.cancel = cancel;
        gEnder = &ender;
        Platform::FastForwardStart();
        ASSERT_TRUE(OSCreateThread(&ender.thread, [](void*) -> void* {
            gEnder->order += 'e';
            EndDeep(3);
            return nullptr;
        }, nullptr, nullptr, 0, 10, 0));
        ASSERT_TRUE(OSCreateThread(&ender.after, [](void*) -> void* {
            gEnder->order += 'n';
            return nullptr;
        }, nullptr, nullptr, 0, 20, 0));
        OSResumeThread(&ender.after);
        OSResumeThread(&ender.thread);
        EXPECT_TRUE(Platform::WaitUntilSettled(kSettle));
        EXPECT_EQ(ender.order, "en");
        EXPECT_TRUE(ender.unwound.load());
        EXPECT_FALSE(ender.returned.load());
        void* value = nullptr;
        ASSERT_TRUE(OSJoinThread(&ender.thread, &value));
        EXPECT_EQ(value, cancel ? nullptr : reinterpret_cast<void*>(uintptr_t{42}));
        ASSERT_TRUE(OSJoinThread(&ender.after, nullptr));
        Platform::FastForwardStop();
        gEnder = nullptr;
    }
}

// When the turns stop, the threads started during them that were waiting go on on host threads of their
// own, beside the caller and beside each other; so does one created then and resumed only afterwards.
struct Stopped {
    OSThread waiters[2]{};
    OSThread late{};
    OSMessage slots[2][1]{};
    OSMessageQueue queues[2]{};
    std::atomic<long> hostAfter[2]{};
    std::atomic<bool> running[2]{};
    std::atomic<bool> release{false};
    std::atomic<bool> lateRan{false};
};
Stopped* gStopped = nullptr;

void* StoppedWaiterMain(void* param) {
    const auto index = reinterpret_cast<uintptr_t>(param);
    OSReceiveMessage(&gStopped->queues[index], nullptr, OS_MESSAGE_BLOCK);
    gStopped->hostAfter[index].store(HostThreadId());
    gStopped->running[index].store(true);
    // Returns only once the caller lets it: the other waiter and the caller run meanwhile.
    while (!gStopped->release.load()) {
    }
    return nullptr;
}

TEST_F(OsContextTest, ThreadsStoppedByTheEndOfTheTurnsRunOnBesideTheCallerAndEachOther) {
    Stopped stopped;
    gStopped = &stopped;
    Platform::FastForwardStart();
    for (uintptr_t i = 0; i < 2; ++i) {
        OSInitMessageQueue(&stopped.queues[i], stopped.slots[i], 1);
        ASSERT_TRUE(OSCreateThread(&stopped.waiters[i], StoppedWaiterMain, reinterpret_cast<void*>(i), nullptr, 0, 12, 0));
        OSResumeThread(&stopped.waiters[i]);
    }
    ASSERT_TRUE(OSCreateThread(&stopped.late, [](void*) -> void* {
        gStopped->lateRan.store(true);
        return nullptr;
    }, nullptr, nullptr, 0, 12, 0));
    EXPECT_TRUE(Platform::WaitUntilSettled(kSettle));
    Platform::FastForwardStop();
    for (OSMessageQueue& queue : stopped.queues) {
        OSSendMessage(&queue, nullptr, OS_MESSAGE_BLOCK);
    }
    OSResumeThread(&stopped.late);
    EXPECT_TRUE(WaitUntil([] { return gStopped->running[0].load() && gStopped->running[1].load() && gStopped->lateRan.load(); }));
    stopped.release.store(true);
    for (OSThread& waiter : stopped.waiters) {
        ASSERT_TRUE(OSJoinThread(&waiter, nullptr));
    }
    ASSERT_TRUE(OSJoinThread(&stopped.late, nullptr));
    EXPECT_NE(stopped.hostAfter[0].load(), stopped.hostAfter[1].load());
    EXPECT_NE(stopped.hostAfter[0].load(), HostThreadId());
    EXPECT_NE(stopped.hostAfter[1].load(), HostThreadId());
    gStopped = nullptr;
}

}  // namespace
}  // namespace ContextTurnsTest
