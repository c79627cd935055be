#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "file/NullFileDriver.h"
#include "file/RevDvdFileDeviceDriver.h"
#include "filesys_fixture.h"
#include "memory_driver.h"
#include "platform/dvd.h"
#include "testing/report_capture.h"

namespace {

using TarnTest::FileSystemFixture;
using TarnTest::MemoryDriver;

// The options record is copied up to 52 bytes; shorter records clear what they do not cover.
TEST(FileSysOptions, CopiesFollowTheRecordSize) {
    const FILESYSOPTS saved = gFileSysOpts;
    FILESYSOPTS opts{};
    opts.size = FILESYSOPTS_SIZE;
    EXPECT_EQ(FILE_getopts(&opts), 1);
    EXPECT_EQ(opts.size, 52);
    EXPECT_EQ(opts.allocator, nullptr);
    EXPECT_EQ(opts.MaxOpenFiles, 8);
    EXPECT_EQ(opts.MaxFileOps, 128);
    EXPECT_EQ(opts.nSearchLocs, 2);
    EXPECT_EQ(opts.SearchPathSize, 1024);
    EXPECT_EQ(opts.MaxDevices, 3);
    EXPECT_EQ(opts.ThreadStackSize, 4096);
    EXPECT_EQ(opts.LargestRead, 32768);
    EXPECT_EQ(opts.FileAlignment, 128);

    // A larger record reads 0 beyond the 52 bytes.
    struct Larger {
        FILESYSOPTS opts;
        s32 extra[4];
    } larger;
    std::memset(&larger, 0x5A, sizeof larger);
    larger.opts.size = static_cast<s32>(sizeof larger);
    FILE_getopts(&larger.opts);
    EXPECT_EQ(larger.opts.size, 52);
    EXPECT_EQ(larger.opts.FileAlignment, 128);
    EXPECT_EQ(larger.extra[3], 0);

    // A 20-byte record takes size, allocator and handle count only.
    FILESYSOPTS part;
    std::memset(&part, 0x5A, sizeof part);
    part.size = 20;
    FILE_getopts(&part);
    EXPECT_EQ(part.MaxOpenFiles, 8);
    EXPECT_EQ(part.MaxFileOps, 0x5A5A5A5A);

    FILESYSOPTS set = opts;
    set.size = 24;
    set.MaxOpenFiles = 16;
    set.MaxFileOps = 256;
    EXPECT_EQ(FILE_setopts(&set), 1);
    EXPECT_EQ(gFileSysOpts.MaxOpenFiles, 16);
    EXPECT_EQ(gFileSysOpts.MaxFileOps, 256);
    EXPECT_EQ(gFileSysOpts.nSearchLocs, 0);
    EXPECT_EQ(gFileSysOpts.LargestRead, 0);
    gFileSysOpts = saved;
}

class FileSystem : public FileSystemFixture {};

// A disc file reached through each call gives its bytes and its size.
TEST_F(FileSystem, OpenReadSizeCloseAFileOfTheDisc) {
    const std::string data = Pattern(70000);
    disc.Write("Frontend_Data/data.big", data);

    const int handle = FILESYS_opensync("Frontend_Data/data.big", FILESYS_MODE_READ, 100);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(FILESYS_sizesync(handle, 100), 70000);
    std::vector<char> buffer(data.size());
    EXPECT_EQ(FILESYS_readsync(handle, 0, buffer.data(), static_cast<int>(buffer.size()), 100), 70000);
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), data);

    // A read past the end finishes with the bytes up to the end.
    const int id = FILESYS_read(handle, 69990, buffer.data(), 100, 100, nullptr);
    ASSERT_NE(id, 0);
    EXPECT_EQ(FILESYS_waitop(id), FILESYS_STATUS_DONE);
    EXPECT_EQ(FILESYS_completeop(id), 10);
    EXPECT_EQ(std::string(buffer.data(), 10), data.substr(69990));

    u64 location = 1;
    u64 size = 0;
    EXPECT_TRUE(TarnFile::GetInfoFastByHandle(handle, location, size));
    EXPECT_EQ(location, 0u);
    EXPECT_EQ(size, 70000u);
    EXPECT_EQ(FILESYS_closesync(handle, 100), 1);

    EXPECT_EQ(FILE_size("Frontend_Data/data.big"), 70000);
    EXPECT_EQ(FILE_size("dvd:/FRONTEND_DATA/Data.big"), 70000);
    EXPECT_EQ(FILE_exists("/Frontend_Data/data.big"), 1);
    EXPECT_TRUE(TarnFile::GetInfoFastByName("Frontend_Data/data.big", 0, location, size));
    EXPECT_EQ(size, 70000u);
}

// Missing files, bad names and stale ids fail without touching anything else.
TEST_F(FileSystem, FailuresAndUnknownIds) {
    Testing::ReportCapture report;
    EXPECT_EQ(FILE_size("missing.bin"), 0);
    EXPECT_EQ(FILE_exists("missing.bin"), 0);
    u64 location = 1;
    u64 size = 1;
    EXPECT_FALSE(TarnFile::GetInfoFastByName("missing.bin", 0, location, size));
    EXPECT_EQ(size, 0u);

    const int id = FILESYS_open("missing.bin", FILESYS_MODE_READ, 100, nullptr);
    ASSERT_NE(id, 0);
    EXPECT_EQ(FILESYS_waitop(id), FILESYS_STATUS_OPENFAILED);
    EXPECT_EQ(FILESYS_opstatus(id), FILESYS_STATUS_OPENFAILED);
    EXPECT_EQ(FILESYS_completeop(id), 0);
    EXPECT_EQ(FILESYS_opstatus(id), FILESYS_STATUS_UNKNOWN);
    EXPECT_EQ(FILESYS_waitop(id), FILESYS_STATUS_UNKNOWN);
    EXPECT_EQ(FILESYS_completeop(id), 0);
    EXPECT_TRUE(report.Contains("is unknown or has not finished"));

    EXPECT_EQ(FILESYS_opstatus(0), FILESYS_STATUS_UNKNOWN);
    EXPECT_EQ(FILESYS_waitop(0), FILESYS_STATUS_UNKNOWN);
    EXPECT_EQ(FILESYS_opstatus(0x12345601), FILESYS_STATUS_UNKNOWN);
    EXPECT_EQ(FILESYS_opstatus(0x123456FF), FILESYS_STATUS_UNKNOWN);

    // A prefix that no device has names no device.
    EXPECT_EQ(FILE_nametodevice("zip:/a"), nullptr);
    EXPECT_EQ(FILESYS_open("zip:/a", FILESYS_MODE_READ, 100, nullptr), 0);
    EXPECT_TRUE(report.Contains("FILESYS_open - WARNING no device serves \"zip:/a\""));
    EXPECT_EQ(FILE_nametodevice("DVD:/a"), TarnFile::Internal::DeviceAt(1));
    EXPECT_EQ(FILE_nametodevice("a"), TarnFile::Internal::DeviceAt(0));

    char buffer[16];
    EXPECT_EQ(FILESYS_read(0, 0, buffer, 16, 100, nullptr), 0);
    EXPECT_EQ(FILESYS_read(99, 0, buffer, 16, 100, nullptr), 0);
    EXPECT_EQ(FILESYS_close(3, 100, nullptr), 0);
    EXPECT_EQ(FILESYS_readsync(-1, 0, buffer, 16, 100), 0);
    EXPECT_TRUE(report.Contains("FILESYS_read - WARNING 99 is not an open file handle"));
}

// The null device opens nothing, so a name with its prefix is searched and fails.
TEST_F(FileSystem, NullDeviceHoldsNoFiles) {
    s32 parent = 0;
    EXPECT_EQ(nulldrv.Open("null:/anything", FILESYS_MODE_READ, &parent), -1);
    EXPECT_STREQ(nulldrv.GetName(), "null:");
    EXPECT_EQ(FILESYS_opensync("null:anything", FILESYS_MODE_READ, 100), 0);
}

class FileSystemWithDevice : public TarnTest::MemoryDeviceFixture {
protected:
    int OpenMemory(const char* name) { return FILESYS_opensync(name, FILESYS_MODE_READ, 100); }
};

// Equal priorities run in issue order; a more urgent operation overtakes the queued ones but not
// the one running.
TEST_F(FileSystemWithDevice, QueueOrderWithAPausedDevice) {
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        memory.AddFile(name, Pattern(64));
    }
    std::vector<int> handles;
    for (const char* name : {"mem:/a", "mem:/b", "mem:/c", "mem:/d", "mem:/e"}) {
        handles.push_back(OpenMemory(name));
        ASSERT_GT(handles.back(), 0);
    }
    memory.ClearLog();
    memory.Hold();
    char buffer[5][64];
    std::vector<int> ids;
    ids.push_back(FILESYS_read(handles[0], 0, buffer[0], 8, 50, nullptr));
    ASSERT_TRUE(memory.WaitHeld());
    ids.push_back(FILESYS_read(handles[1], 0, buffer[1], 8, 50, nullptr));
    ids.push_back(FILESYS_read(handles[2], 0, buffer[2], 8, 50, nullptr));
    ids.push_back(FILESYS_read(handles[3], 0, buffer[3], 8, 10, nullptr));
    ids.push_back(FILESYS_read(handles[4], 0, buffer[4], 8, 60, nullptr));
    // Re-prioritised while queued: e now comes before b and c.
    FILESYS_priorityop(ids[4], 20);
    for (int id : ids) {
        EXPECT_EQ(FILESYS_opstatus(id), FILESYS_STATUS_BUSY);
    }
    memory.Release();
    for (int id : ids) {
        EXPECT_EQ(FILESYS_waitop(id), FILESYS_STATUS_DONE);
        EXPECT_EQ(FILESYS_completeop(id), 8);
    }
    const std::vector<std::string> expected = {"read a@0+8", "read d@0+8", "read e@0+8", "read b@0+8", "read c@0+8"};
    EXPECT_EQ(memory.Log("read"), expected);
    for (int handle : handles) {
        EXPECT_EQ(FILESYS_closesync(handle, 100), 1);
    }
    EXPECT_EQ(memory.OpenFiles(), 0);
}

// A large read of 100 KB runs as four pieces of at most 32 KB, and a more urgent read runs between
// them.
TEST_F(FileSystemWithDevice, LargeReadsGoInPieces) {
    const std::string big = Pattern(100 * 1024, 2);
    memory.AddFile("big", big);
    memory.AddFile("small", Pattern(100, 3));
    const int bigHandle = OpenMemory("mem:big");
    const int smallHandle = OpenMemory("mem:/small");
    ASSERT_GT(bigHandle, 0);
    ASSERT_GT(smallHandle, 0);
    memory.ClearLog();

    std::vector<char> buffer(big.size());
    char small[10];
    memory.Hold();
    const int largeId = FILESYS_readlarge(bigHandle, 0, buffer.data(), buffer.size(), 50, nullptr);
    ASSERT_TRUE(memory.WaitHeld());
    const int smallId = FILESYS_read(smallHandle, 0, small, 10, 10, nullptr);
    memory.Release();
    EXPECT_EQ(FILESYS_waitop(largeId), FILESYS_STATUS_DONE);
    EXPECT_EQ(FILESYS_completeop64(largeId), static_cast<s64>(big.size()));
    EXPECT_EQ(FILESYS_waitop(smallId), FILESYS_STATUS_DONE);
    EXPECT_EQ(FILESYS_completeop(smallId), 10);
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), big);
    const std::vector<std::string> pieces = {"read big@0+32768", "read small@0+10", "read big@32768+32768",
                                             "read big@65536+32768", "read big@98304+4096"};
    EXPECT_EQ(memory.Log("read"), pieces);
    FILESYS_closesync(bigHandle, 100);
    FILESYS_closesync(smallHandle, 100);
}

// The driver's optimal read size splits even a plain read.
TEST_F(FileSystemWithDevice, OptimalReadSizeLimitsEveryPiece) {
    const std::string data = Pattern(100000, 4);
    memory.AddFile("f", data);
    const int handle = OpenMemory("mem:/f");
    ASSERT_GT(handle, 0);
    memory.ClearLog();
    memory.SetOptimalReadSize(40000);
    std::vector<char> buffer(data.size());
    const int id = FILESYS_read(handle, 0, buffer.data(), static_cast<int>(buffer.size()), 50, nullptr);
    EXPECT_EQ(FILESYS_waitop(id), FILESYS_STATUS_DONE);
    EXPECT_EQ(FILESYS_completeop(id), 100000);
    const std::vector<std::string> pieces = {"read f@0+40000", "read f@40000+40000", "read f@80000+20000"};
    EXPECT_EQ(memory.Log("read"), pieces);
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), data);
    FILESYS_closesync(handle, 100);
}

// Operation ids carry a serial that follows 65535 with 1, and the device index in the low byte.
TEST_F(FileSystem, SerialAfter65535IsOne) {
    gpFileSysInfo->serial = 65535;
    const int first = FILESYS_exists("x", 100, nullptr);
    const int second = FILESYS_exists("x", 100, nullptr);
    EXPECT_EQ(first, (65535 << 8) | 0);
    EXPECT_EQ(second, (1 << 8) | 0);
    FILESYS_waitop(first);
    FILESYS_waitop(second);
    FILESYS_completeop(first);
    FILESYS_completeop(second);
}

// A searched name is offered to each location of the path in order; the first that opens it wins.
TEST_F(FileSystemWithDevice, SearchedOpenTriesEachLocationInOrder) {
    const std::string onDisc = Pattern(300, 5);
    disc.Write("Frontend_Data/data.big", onDisc);
    ASSERT_TRUE(TarnFile::AddSearchLocation("mem:", true));

    int handle = FILESYS_opensync("Frontend_Data/data.big", FILESYS_MODE_READ, 100);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(memory.Log("open"), std::vector<std::string>{"open mem:/Frontend_Data/data.big"});
    char buffer[300];
    EXPECT_EQ(FILESYS_readsync(handle, 0, buffer, 300, 100), 300);
    EXPECT_EQ(std::string(buffer, 300), onDisc);
    FILESYS_closesync(handle, 100);

    // Found in the first location: that file is the one read.
    const std::string inMemory = Pattern(300, 6);
    memory.AddFile("Frontend_Data/data.big", inMemory);
    memory.ClearLog();
    handle = FILESYS_opensync("Frontend_Data/data.big", FILESYS_MODE_READ, 100);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(FILESYS_readsync(handle, 0, buffer, 300, 100), 300);
    EXPECT_EQ(std::string(buffer, 300), inMemory);
    FILESYS_closesync(handle, 100);

    // A leading "/" goes straight to the device of the first location.
    memory.ClearLog();
    EXPECT_EQ(FILE_exists("/Frontend_Data/data.big"), 1);
    EXPECT_EQ(memory.Log("open"), std::vector<std::string>{"open /Frontend_Data/data.big"});
}

// An open through the search path leaves its file on the device it found it on. When that device goes
// first, its files close on its driver then; the open, still uncollected, answers no file and nothing
// reaches the driver afterwards (in a test shutdown the driver is gone by then).
TEST_F(FileSystemWithDevice, ARemovedDeviceClosesTheFilesOfUncollectedOpens) {
    memory.AddFile("f", Pattern(16));
    ASSERT_TRUE(TarnFile::AddSearchLocation("mem:", true));
    int ids[3];
    for (int& id : ids) {
        id = FILESYS_open("f", FILESYS_MODE_READ, 100, nullptr);
        ASSERT_EQ(FILESYS_waitop(id), FILESYS_STATUS_DONE);
    }
    const int handle = static_cast<int>(FILESYS_completeop(ids[0]));
    ASSERT_GT(handle, 0);
    ASSERT_EQ(memory.OpenFiles(), 3);

    TarnFile::RemoveDevice(2);
    EXPECT_EQ(memory.OpenFiles(), 0);
    EXPECT_EQ(memory.Log("close").size(), 3u);
    EXPECT_EQ(FILESYS_completeop(ids[1]), 0) << "its file went with the device";
    EXPECT_EQ(FILESYS_sizesync(handle, 100), 0) << "a handle of the gone device names no file";

    // The last open is dropped with the file system and closes nothing more.
    memory.ClearLog();
    FILE_restore();
    EXPECT_TRUE(memory.Log().empty());
}

// The search path drops a separator before ";" and at the end, and must fit the options.
TEST_F(FileSystemWithDevice, SearchPathText) {
    auto locations = [] {
        std::vector<std::string> out;
        for (int i = 0; i < gpFileSysInfo->opts.nSearchLocs && gpFileSysInfo->locations[i] != nullptr; ++i) {
            out.emplace_back(gpFileSysInfo->locations[i]);
        }
        return out;
    };
    EXPECT_EQ(locations(), std::vector<std::string>{"dvd:"});
    ASSERT_TRUE(TarnFile::SetSearchPath("mem:/data/;dvd:\\"));
    EXPECT_EQ(locations(), (std::vector<std::string>{"mem:/data", "dvd:"}));
    Testing::ReportCapture report;
    EXPECT_FALSE(TarnFile::SetSearchPath("mem:;dvd:;null:"));
    EXPECT_TRUE(report.Contains("does not fit"));
    EXPECT_EQ(locations(), (std::vector<std::string>{"mem:/data", "dvd:"}));
    ASSERT_TRUE(TarnFile::SetSearchPath("dvd:"));
    ASSERT_TRUE(TarnFile::AddSearchLocation("mem:", false));
    EXPECT_EQ(locations(), (std::vector<std::string>{"dvd:", "mem:"}));

    // A location with a folder: the name is looked for inside it.
    memory.AddFile("data/f", "xyz");
    ASSERT_TRUE(TarnFile::SetSearchPath("mem:/data;dvd:"));
    EXPECT_EQ(FILE_size("f"), 3);
}

// A callback replaced while queued runs on the device thread; one given after the end runs at once.
TEST_F(FileSystemWithDevice, CallbacksOfOperations) {
    memory.AddFile("f", "abc");
    static std::atomic<int> calls;
    static std::atomic<int> lastStatus;
    static std::atomic<bool> onCaller;
    static std::thread::id caller;
    calls = 0;
    caller = std::this_thread::get_id();
    auto callback = [](int, int status, void* data) {
        ++calls;
        lastStatus = status;
        onCaller = std::this_thread::get_id() == caller;
        EXPECT_EQ(data, reinterpret_cast<void*>(0x1234));
    };
    memory.Hold();
    const int handle = OpenMemory("mem:f");
    char buffer[3];
    const int id = FILESYS_read(handle, 0, buffer, 3, 50, reinterpret_cast<void*>(0x1234));
    FILESYS_callbackop(id, callback);
    memory.Release();
    EXPECT_EQ(FILESYS_waitop(id), FILESYS_STATUS_DONE);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(lastStatus.load(), FILESYS_STATUS_DONE);
    EXPECT_FALSE(onCaller.load());

    FILESYS_callbackop(id, callback);
    EXPECT_EQ(calls.load(), 2);
    EXPECT_TRUE(onCaller.load());
    EXPECT_EQ(FILESYS_completeop(id), 3);
    FILESYS_callbackop(id, callback);
    EXPECT_EQ(calls.load(), 2);
    FILESYS_closesync(handle, 100);
}

struct AtomicProbe {
    int smallHandle;
    int worseId;
    MemoryDriver* memory;
    int statusOfWorse = 99;
};

// Inside an atomic section the device runs only the section's priority or better, so the section's
// own read overtakes work queued before it.
TEST_F(FileSystemWithDevice, AtomicSectionHoldsBackWorseWork) {
    memory.AddFile("f", Pattern(64));
    const int handle = OpenMemory("mem:f");
    ASSERT_GT(handle, 0);
    memory.ClearLog();
    memory.Hold();
    char buffer[3][64];
    const int blocker = FILESYS_read(handle, 0, buffer[0], 4, 0, nullptr);
    ASSERT_TRUE(memory.WaitHeld());
    AtomicProbe probe{handle, FILESYS_read(handle, 8, buffer[1], 4, 50, nullptr), &memory};
    auto section = [](int priority, void* data) {
        auto* p = static_cast<AtomicProbe*>(data);
        char own[4];
        const int id = FILESYS_read(p->smallHandle, 16, own, 4, priority, nullptr);
        p->memory->Release();
        FILESYS_waitop(id);
        p->statusOfWorse = FILESYS_opstatus(p->worseId);
        return FILESYS_completeop(id) + 100;
    };
    EXPECT_EQ(FILESYS_atomic(section, TarnFile::Internal::DeviceAt(2), 20, &probe), 104);
    EXPECT_EQ(probe.statusOfWorse, FILESYS_STATUS_BUSY);
    EXPECT_EQ(FILESYS_waitop(probe.worseId), FILESYS_STATUS_DONE);
    FILESYS_waitop(blocker);
    FILESYS_completeop(blocker);
    FILESYS_completeop(probe.worseId);
    const std::vector<std::string> order = {"read f@0+4", "read f@16+4", "read f@8+4"};
    EXPECT_EQ(memory.Log("read"), order);
    FILESYS_closesync(handle, 100);
}

// A queued operation that is cancelled finishes at once with -1; an open that is never collected
// goes with its device.
TEST_F(FileSystemWithDevice, CancelledOperationReportsMinusOne) {
    memory.AddFile("f", Pattern(64));
    const int handle = OpenMemory("mem:f");
    memory.Hold();
    char buffer[2][8];
    const int running = FILESYS_read(handle, 0, buffer[0], 8, 50, nullptr);
    ASSERT_TRUE(memory.WaitHeld());
    const int queued = FILESYS_read(handle, 0, buffer[1], 8, 50, nullptr);
    static std::atomic<int> reported;
    reported = 0;
    FILESYS_callbackop(queued, [](int, int status, void*) { reported = status; });
    TarnFile::Internal::CancelOp(queued);
    EXPECT_EQ(reported.load(), FILESYS_STATUS_CANCELLED);
    EXPECT_EQ(FILESYS_opstatus(queued), FILESYS_STATUS_CANCELLED);
    EXPECT_EQ(FILESYS_completeop(queued), 0);

    // A running one finishes its piece, then reports the cancellation.
    TarnFile::Internal::CancelOp(running);
    memory.Release();
    EXPECT_EQ(FILESYS_waitop(running), FILESYS_STATUS_CANCELLED);
    EXPECT_EQ(FILESYS_completeop(running), 8);
    EXPECT_EQ(memory.Log("read").size(), 1u);

    // Left uncollected: taken down with the file system.
    EXPECT_NE(FILESYS_open("mem:f", FILESYS_MODE_READ, 100, nullptr), 0);
    FILESYS_closesync(handle, 100);
}

// Several threads waiting on one device all see their own operations finish.
TEST_F(FileSystem, SeveralThreadsWaitOnOneDevice) {
    constexpr int kThreads = 4;
    std::vector<std::string> data;
    for (int i = 0; i < kThreads; ++i) {
        data.push_back(Pattern(50000 + 1000 * static_cast<std::size_t>(i), 10 + static_cast<unsigned>(i)));
        disc.Write("file" + std::to_string(i), data.back());
    }
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 5; ++round) {
                const std::string name = "dvd:/file" + std::to_string(i);
                const int handle = FILESYS_opensync(name.c_str(), FILESYS_MODE_READ, 100);
                std::vector<char> buffer(data[static_cast<std::size_t>(i)].size());
                const int read = FILESYS_readsync(handle, 0, buffer.data(), static_cast<int>(buffer.size()), 100);
                FILESYS_closesync(handle, 100);
                if (handle > 0 && read == static_cast<int>(buffer.size()) &&
                    std::string(buffer.data(), buffer.size()) == data[static_cast<std::size_t>(i)]) {
                    ++good;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(good.load(), kThreads * 5);
}

class FileSystemSmallPools : public FileSystemWithDevice {
protected:
    void Configure(FILESYSOPTS& options) override {
        options.MaxOpenFiles = 2;
        options.MaxFileOps = 4;
        options.ThreadStackSize = 8192;
    }
};

// Exhausted pools fail the call (no handle, no id) and leave the rest working.
TEST_F(FileSystemSmallPools, PoolsRunOut) {
    Testing::ReportCapture report;
    memory.AddFile("f", "abc");
    const int a = OpenMemory("mem:f");
    const int b = OpenMemory("mem:f");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    const int id = FILESYS_open("mem:f", FILESYS_MODE_READ, 100, nullptr);
    EXPECT_EQ(FILESYS_waitop(id), FILESYS_STATUS_OPENFAILED);
    EXPECT_EQ(FILESYS_completeop(id), 0);
    EXPECT_EQ(memory.OpenFiles(), 2);

    memory.Hold();
    char buffer[8];
    std::vector<int> ids;
    for (int i = 0; i < 4; ++i) {
        ids.push_back(FILESYS_read(a, 0, buffer, 1, 50, nullptr));
        EXPECT_NE(ids.back(), 0);
    }
    EXPECT_EQ(FILESYS_read(a, 0, buffer, 1, 50, nullptr), 0);
    EXPECT_TRUE(report.Contains("every operation record is in use"));
    EXPECT_TRUE(report.Contains("every file handle is in use"));
    memory.Release();
    for (int i : ids) {
        FILESYS_waitop(i);
        FILESYS_completeop(i);
    }
    EXPECT_EQ(FILESYS_closesync(a, 100), 1);
    EXPECT_EQ(FILESYS_closesync(b, 100), 1);
    EXPECT_EQ(memory.OpenFiles(), 0);

    // Device stacks come from the heap: high, 32-byte aligned, the configured size.
    bool stack = false;
    for (const auto& request : heap.Requests()) {
        stack = stack || (request.name == "File System" && request.size == 8192 && request.alignment == 32 && request.high);
    }
    EXPECT_TRUE(stack);
}

// Memory given by the caller must hold the whole block.
TEST(FileSysInit, CallerMemoryAndOptions) {
    Testing::ReportCapture report;
    THREAD_init();
    const FILESYSOPTS saved = gFileSysOpts;
    TarnTest::HostAllocator heap;
    gFileSysOpts.allocator = &heap;
    const int need = FILE_overhead();
    std::vector<unsigned char> memory(static_cast<std::size_t>(need));
    EXPECT_EQ(FILE_init(memory.data(), need - 1), 0);
    EXPECT_TRUE(report.Contains("FILE_init - WARNING"));
    EXPECT_FALSE(bIsFileSysInitialized);
    EXPECT_EQ(FILE_init(memory.data(), need), 1);
    EXPECT_TRUE(bIsFileSysInitialized);
    EXPECT_EQ(FILE_init(memory.data(), need), 0);
    FILE_restore();
    EXPECT_FALSE(bIsFileSysInitialized);

    gFileSysOpts.allocator = nullptr;
    EXPECT_EQ(FILE_init(nullptr, 0), 0);
    gFileSysOpts = saved;
    TarnThread::ResetTables();
    EXPECT_EQ(heap.LiveBlocks(), 0u);
}

}  // namespace
