#include "platform/fast_forward.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <string>
#include <thread>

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

    // Opens the file and starts the thread that reads it a piece for each message.
    bool Start(const char* path) {
        OSInitMessageQueue(&queue, slots, 4);
        if (!DVDOpen(path, &file)) return false;
        file.cb.userData = this;
        if (!OSCreateThread(&thread, Main, this, nullptr, 0, 16, 0)) return false;
        OSResumeThread(&thread);
        return true;
    }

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

// What /proc says of the host thread named `name`: whether it is asleep, and how often it has given up
// the processor to wait.
struct HostThreadSeen {
    bool found = false;
    bool asleep = false;
    long long switches = 0;
    bool operator==(const HostThreadSeen&) const = default;
};

HostThreadSeen SeeHostThread(const std::string& name) {
    HostThreadSeen seen;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        return seen;
    }
    while (const dirent* entry = readdir(tasks)) {
        const std::string task = std::string("/proc/self/task/") + entry->d_name;
        std::string comm;
        std::getline(std::ifstream(task + "/comm"), comm);
        if (comm != name) {
            continue;
        }
        seen.found = true;
        std::ifstream status(task + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("State:", 0) == 0) {
                const std::size_t state = line.find_first_not_of(" \t", 6);
                seen.asleep = state != std::string::npos && line[state] == 'S';
            } else if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                seen.switches = std::stoll(line.substr(line.find(':') + 1));
            }
        }
    }
    closedir(tasks);
    return seen;
}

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
    ASSERT_TRUE(loader.Start("pieces.bin"));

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

// A sleep in fast-forward moves the clock at once by its length, running the alarms due meanwhile, and
// the passes after it still move one interval each; outside fast-forward it does nothing.
TEST_F(FastForwardTest, ASleepMovesTheClockAndShiftsThePasses) {
    Platform::FastForwardSleep(OSMillisecondsToTicks(10));  // not running: nothing
    Platform::FastForwardStart();
    static std::atomic<OSTime> firedAt;
    firedAt.store(-1);
    OSAlarm alarm;
    OSCreateAlarm(&alarm);
    OSSetAlarm(&alarm, OSMillisecondsToTicks(4), [](OSAlarm*, OSContext*) { firedAt.store(OSGetTime()); });
    Platform::FastForwardSleep(OSMillisecondsToTicks(10));
    EXPECT_EQ(OSGetTime(), Platform::kFastForwardStart + OSMillisecondsToTicks(10));
    EXPECT_EQ(firedAt.load(), Platform::kFastForwardStart + OSMillisecondsToTicks(4));
    Platform::FastForwardPass();
    Platform::FastForwardPass();
    // Two 60 Hz intervals (2,027,025 ticks) after the sleep.
    EXPECT_EQ(OSGetTime(), Platform::kFastForwardStart + OSMillisecondsToTicks(10) + 2027025);
}

// In fast-forward the system's threads take turns: woken in the same pass, they run one at a time,
// each until it waits, the higher priority (lower number) first and among equal priorities the one
// created first; none runs beside another, however long its work takes.
TEST_F(FastForwardTest, ThreadsTakeTurnsByPriorityThenAge) {
    struct Worker {
        OSThread thread{};
        OSMessage slot[1]{};
        OSMessageQueue queue{};
        char name = '?';
    };
    static std::atomic<int> running;
    static std::atomic<bool> overlapped;
    static char order[8];
    static std::atomic<int> done;
    running.store(0);
    overlapped.store(false);
    done.store(0);
    std::memset(order, 0, sizeof order);
    const auto body = [](void* param) -> void* {
        auto* self = static_cast<Worker*>(param);
        OSReceiveMessage(&self->queue, nullptr, OS_MESSAGE_BLOCK);
        if (running.fetch_add(1) != 0) {
            overlapped.store(true);
        }
        order[done.load()] = self->name;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
        while (std::chrono::steady_clock::now() < until) {
        }
        running.fetch_sub(1);
        done.fetch_add(1);
        return nullptr;
    };
    Platform::FastForwardStart();
    Worker workers[4];
    const char names[4] = {'a', 'b', 'c', 'd'};
    const OSPriority priorities[4] = {20, 12, 20, 12};
    for (int i = 0; i < 4; ++i) {
        workers[i].name = names[i];
        OSInitMessageQueue(&workers[i].queue, workers[i].slot, 1);
        ASSERT_TRUE(OSCreateThread(&workers[i].thread, body, &workers[i], nullptr, 0, priorities[i], 0));
        OSResumeThread(&workers[i].thread);
    }
    for (int i = 3; i >= 0; --i) {
        OSSendMessage(&workers[i].queue, nullptr, OS_MESSAGE_BLOCK);
    }
    EXPECT_EQ(done.load(), 0) << "the caller holds the turn until it waits";
    Platform::FastForwardPass();
    EXPECT_EQ(done.load(), 4);
    EXPECT_FALSE(overlapped.load());
    EXPECT_EQ(std::string(order), "bdac");
    for (Worker& worker : workers) {
        ASSERT_TRUE(OSJoinThread(&worker.thread, nullptr));
    }
}

// The alarms of one pass run each at its own expiry and under the thread that moves the clock, the
// thread each wakes that comes before it running in between, and a thread that comes after it only once
// the pass has moved the clock to its end. The expiries after the first are run by the woken thread
// as it goes back to sleep, with no trip back to the thread moving the clock. An alarm a handler sets
// for at once, behind the last expiry, runs at the pass's end, before the wait for the pass to settle
// lets the later thread run.
TEST_F(FastForwardTest, APassRunsEachExpiryBeforeTheThreadItWakesAndThoseAfterTheCallerLast) {
    struct Waker {
        OSThread thread{};
        OSMessage slots[8]{};
        OSMessageQueue queue{};
        char name = '?';
    };
    static Waker early;  // comes before the caller (priority 16)
    static Waker late;
    static std::string log;
    static OSThread* caller;
    static std::thread::id callerHost;
    static std::thread::id earlyHost;
    static std::atomic<bool> wrongRecord;
    static std::thread::id handlerHosts[8];
    static int expiries;
    static OSAlarm atOnce;
    log.clear();
    wrongRecord.store(false);
    expiries = 0;
    const auto body = [](void* param) -> void* {
        auto* self = static_cast<Waker*>(param);
        if (self == &early) {
            earlyHost = std::this_thread::get_id();
        }
        for (;;) {
            OSMessage message = nullptr;
            OSReceiveMessage(&self->queue, &message, OS_MESSAGE_BLOCK);
            if (message == Msg(0)) {
                return nullptr;
            }
            log += self->name + std::to_string(OSTicksToMicroseconds(OSGetTime() - Platform::kFastForwardStart) / 100) + " ";
        }
    };
    Platform::FastForwardStart();
    caller = OSGetCurrentThread();
    callerHost = std::this_thread::get_id();
    early.name = 'e';
    late.name = 'l';
    for (Waker* waker : {&early, &late}) {
        OSInitMessageQueue(&waker->queue, waker->slots, 8);
        ASSERT_TRUE(OSCreateThread(&waker->thread, body, waker, nullptr, 0, waker == &early ? 8 : 20, 0));
        OSResumeThread(&waker->thread);
    }
    Platform::WaitUntilSettled(std::chrono::milliseconds(1000));
    // Every 3 ms from 1 ms: six expiries in the pass's 16.68 ms; the second also wakes the late thread.
    OSAlarm alarm;
    OSCreateAlarm(&alarm);
    OSSetPeriodicAlarm(&alarm, Platform::kFastForwardStart + OSMillisecondsToTicks(1), OSMillisecondsToTicks(3),
                       [](OSAlarm*, OSContext*) {
                           if (OSGetCurrentThread() != caller) {
                               wrongRecord.store(true);
                           }
                           handlerHosts[expiries++ % 8] = std::this_thread::get_id();
                           log += "a" + std::to_string(OSTicksToMicroseconds(OSGetTime() - Platform::kFastForwardStart) / 100) + " ";
                           OSSendMessage(&early.queue, Msg(1), OS_MESSAGE_NOBLOCK);
                           if (expiries == 2) {
                               OSSendMessage(&late.queue, Msg(1), OS_MESSAGE_NOBLOCK);
                           }
                           if (expiries == 6) {
                               OSSetAlarm(&atOnce, 0, [](OSAlarm*, OSContext*) {
                                   log += "b" + std::to_string(OSTicksToMicroseconds(OSGetTime() - Platform::kFastForwardStart) / 100) + " ";
                               });
                           }
                       });
    OSCreateAlarm(&atOnce);
    Platform::FastForwardPass();
    OSCancelAlarm(&alarm);
    // In tenths of a millisecond.
    EXPECT_EQ(log, "a10 e10 a40 e40 a70 e70 a100 e100 a130 e130 a160 e160 b166 l166 ");
    EXPECT_FALSE(wrongRecord.load()) << "a handler ran under another thread's record";
    ASSERT_EQ(expiries, 6);
    EXPECT_EQ(handlerHosts[0], callerHost);
    for (int i = 1; i < 6; ++i) {
        EXPECT_EQ(handlerHosts[i], earlyHost) << "expiry " << i;
    }
    for (Waker* waker : {&early, &late}) {
        OSSendMessage(&waker->queue, Msg(0), OS_MESSAGE_BLOCK);
        ASSERT_TRUE(OSJoinThread(&waker->thread, nullptr));
    }
}

// A read completion done at a hand-over runs as an interrupt: its OS calls leave the wait of the
// thread handing over alone, so a thread that reads and then waits for its own completion's message
// (sent blocking, as the file device does) gets it.
TEST_F(FastForwardTest, ACompletionAtAHandOverWakesTheThreadThatHandedOver) {
    disc.Write("one.bin", std::string(64, 'x'));
    struct Reader {
        OSThread thread{};
        OSMessage slot[2]{};
        OSMessageQueue queue{};
        DVDFileInfo file{};
        alignas(32) u8 buffer[64]{};
        std::atomic<int> reads{0};
    };
    static Reader reader;
    reader.reads.store(0);
    OSInitMessageQueue(&reader.queue, reader.slot, 2);
    ASSERT_TRUE(DVDOpen("one.bin", &reader.file));
    Platform::FastForwardStart();
    ASSERT_TRUE(OSCreateThread(&reader.thread, [](void*) -> void* {
        for (int i = 0; i < 3; ++i) {
            DVDReadAsyncPrio(&reader.file, reader.buffer, 64, 0, [](s32, DVDFileInfo*) {
                OSSendMessage(&reader.queue, nullptr, OS_MESSAGE_BLOCK);
            }, DVD_PRIO_MEDIUM);
            OSReceiveMessage(&reader.queue, nullptr, OS_MESSAGE_BLOCK);
            reader.reads.fetch_add(1);
        }
        return nullptr;
    }, nullptr, nullptr, 0, 16, 0));
    OSResumeThread(&reader.thread);
    Platform::FastForwardPass();
    EXPECT_EQ(reader.reads.load(), 3);
    ASSERT_TRUE(OSJoinThread(&reader.thread, nullptr));
    DVDClose(&reader.file);
}

// Taking turns, the system's threads carry out their reads themselves, so queueing one must not wake
// the drive thread: it would find nothing to take and only wait again, a trip through the host's
// scheduler for every read.
TEST_F(FastForwardTest, ReadsTheSystemsThreadsCarryOutLeaveTheDriveThreadAsleep) {
    disc.Write("pieces.bin", std::string(96, 'p'));
    Platform::FastForwardStart();
    Loader loader;
    ASSERT_TRUE(loader.Start("pieces.bin"));
    // The first read starts the drive thread if nothing has yet; it is given time to fall asleep, the
    // count of its switches standing still, however loaded the host.
    OSSendMessage(&loader.queue, Msg(1), OS_MESSAGE_BLOCK);
    Platform::FastForwardPass();
    HostThreadSeen before = SeeHostThread("dvd-drive");
    for (int look = 0; look < 200; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const HostThreadSeen now = SeeHostThread("dvd-drive");
        if (now.found && now.asleep && now == before) {
            break;
        }
        before = now;
    }
    ASSERT_TRUE(before.found && before.asleep) << "no drive thread asleep";
    for (int pass = 0; pass < 5; ++pass) {
        loader.piecesRead.store(0);
        OSSendMessage(&loader.queue, Msg(1), OS_MESSAGE_BLOCK);
        Platform::FastForwardPass();
        EXPECT_EQ(loader.piecesRead.load(), 3) << "pass " << pass;
    }
    EXPECT_EQ(SeeHostThread("dvd-drive").switches, before.switches) << "15 reads queued";
    OSSendMessage(&loader.queue, Msg(3), OS_MESSAGE_BLOCK);
    ASSERT_TRUE(OSJoinThread(&loader.thread, nullptr));
    DVDClose(&loader.file);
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

// Taking turns, the wait for a pass to settle gives up only on a thread that keeps running: one that
// holds its turn while the host runs other work (here a host sleep) is waited for, and the pass ends
// with its work done; one that spins outside any wait is still given up on after the limit.
TEST_F(FastForwardTest, ATurnTheHostDelaysIsWaitedForAndOneThatNeverEndsIsNot) {
    static std::atomic<bool> spin;
    static std::atomic<bool> stop;
    static std::atomic<bool> done;
    static OSThread worker;
    for (const bool spins : {false, true}) {
        SCOPED_TRACE(spins ? "spinning" : "delayed by the host");
        spin.store(spins);
        stop.store(false);
        done.store(false);
        Platform::FastForwardStart();
        ASSERT_TRUE(OSCreateThread(&worker, [](void*) -> void* {
            if (spin.load()) {
                while (!stop.load()) {
                }
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
            }
            done.store(true);
            return nullptr;
        }, nullptr, nullptr, 0, 16, 0));
        OSResumeThread(&worker);
        Testing::ReportCapture report;
        const bool settled = Platform::WaitUntilSettled(std::chrono::milliseconds(50));
        EXPECT_EQ(settled, !spins) << report.Text();
        EXPECT_EQ(done.load(), !spins);
        EXPECT_EQ(report.Contains("did not settle within 50 ms"), spins) << report.Text();
        stop.store(true);
        ASSERT_TRUE(OSJoinThread(&worker, nullptr));
        Platform::FastForwardStop();
        Platform::ResetOSState();
    }
}

// Every thread of the system waiting on something only another of them could send stops a fast-forward
// run for good: the moment the last of them falls asleep, one line says so and what each waits for. A
// message from outside still wakes the run.
TEST_F(FastForwardTest, ASystemWhoseThreadsAllWaitSaysWhatEachWaitsFor) {
    static OSMessage idleSlot[1];
    static OSMessage mainSlot[1];
    static OSMessageQueue idleQueue;
    static OSMessageQueue mainQueue;
    static OSThread idle;
    OSInitMessageQueue(&idleQueue, idleSlot, 1);
    OSInitMessageQueue(&mainQueue, mainSlot, 1);
    Testing::ReportCapture report;
    Platform::FastForwardStart();
    ASSERT_TRUE(OSCreateThread(&idle, [](void*) -> void* {
        OSReceiveMessage(&idleQueue, nullptr, OS_MESSAGE_BLOCK);
        return nullptr;
    }, nullptr, nullptr, 0, 12, 0));
    OSResumeThread(&idle);
    // It sends anyway after a while, so that a stop left unsaid fails the test rather than hanging it.
    std::thread outside([&report] {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!report.Contains("the system has stopped") && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        OSSendMessage(&mainQueue, Msg(1), OS_MESSAGE_NOBLOCK);
    });
    OSMessage message = nullptr;
    OSReceiveMessage(&mainQueue, &message, OS_MESSAGE_BLOCK);
    outside.join();
    EXPECT_EQ(message, Msg(1));
    char idleWait[96];
    char mainWait[96];
    std::snprintf(idleWait, sizeof idleWait, "priority 12 waits for a message queue at %p", static_cast<void*>(&idleQueue));
    std::snprintf(mainWait, sizeof mainWait, "priority 16 waits for a message queue at %p", static_cast<void*>(&mainQueue));
    const std::string text = report.Text();
    EXPECT_NE(text.find("OS: the system has stopped: every thread waits and none can wake another ("), std::string::npos) << text;
    EXPECT_NE(text.find(idleWait), std::string::npos) << text;
    EXPECT_NE(text.find(mainWait), std::string::npos) << text;
    EXPECT_EQ(text.find("the system has stopped", text.find("the system has stopped") + 1), std::string::npos)
        << "said once\n" << text;
    OSSendMessage(&idleQueue, nullptr, OS_MESSAGE_NOBLOCK);
    ASSERT_TRUE(OSJoinThread(&idle, nullptr));
    EXPECT_EQ(text, report.Text()) << "a thread that ends and wakes its joiner stops nothing";
}

// Taking turns, the threads still keep every CPU they may use, as do the threads started during the
// run: held to one, they would all stop whenever a loaded host leaves that CPU to other work.
TEST_F(FastForwardTest, TheThreadsKeepEveryCpuTheyMayUse) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    if (CPU_COUNT(&before) < 2) {
        GTEST_SKIP() << "this process may use one CPU only";
    }
    static cpu_set_t started;
    Platform::FastForwardStart();
    cpu_set_t during;
    ASSERT_EQ(sched_getaffinity(0, sizeof during, &during), 0);
    static OSThread thread;
    ASSERT_TRUE(OSCreateThread(&thread, [](void*) -> void* {
        sched_getaffinity(0, sizeof started, &started);
        return nullptr;
    }, nullptr, nullptr, 0, 16, 0));
    OSResumeThread(&thread);
    ASSERT_TRUE(OSJoinThread(&thread, nullptr));
    EXPECT_TRUE(CPU_EQUAL(&during, &before)) << CPU_COUNT(&during) << " of " << CPU_COUNT(&before) << " CPUs";
    EXPECT_TRUE(CPU_EQUAL(&started, &before)) << CPU_COUNT(&started) << " of " << CPU_COUNT(&before) << " CPUs";
}

}  // namespace
