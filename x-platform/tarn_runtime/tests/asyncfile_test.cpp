#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "file/asyncfile.h"
#include "filesys_fixture.h"
#include "memory_driver.h"
#include "testing/report_capture.h"

namespace {

class AsyncFile : public TarnTest::MemoryDeviceFixture {
protected:
    void SetUp() override {
        MemoryDeviceFixture::SetUp();
        ASSERT_EQ(ASYNCFILE_init(4), 1);
    }
    void TearDown() override {
        memory.Release();  // before the restore, which waits for the loads in flight
        ASYNCFILE_restore();
        MemoryDeviceFixture::TearDown();
    }
    // Releases a load and returns what arrived; an allocated buffer goes back to the heap.
    std::string Release(int id, bool allocated = true) {
        void* buffer = nullptr;
        int bytes = -1;
        EXPECT_EQ(ASYNCFILE_release(id, &buffer, &bytes), 1);
        std::string data = buffer != nullptr ? std::string(static_cast<char*>(buffer), static_cast<std::size_t>(bytes)) : "";
        if (allocated) {
            heap.Free(buffer, 0);
        }
        return data;
    }
};

// Without a request table every load answers 0.
TEST_F(AsyncFile, NoTableNoLoads) {
    ASYNCFILE_restore();
    memory.AddFile("f", "abc");
    EXPECT_EQ(ASYNCFILE_load("mem:f", 0), 0);
    char buffer[4];
    EXPECT_EQ(ASYNCFILE_loadat("mem:f", buffer, 4), 0);
    EXPECT_EQ(ASYNCFILE_getstatus(0x100), -1);
}

// A 70 KB file is read as 32 KB, 32 KB and 6 KB, then closed; a 64 KB file ends with a read of 0 bytes.
TEST_F(AsyncFile, ReadsInLargestReadPieces) {
    struct Case {
        std::size_t size;
        std::vector<std::string> reads;
    };
    const Case cases[] = {
        {70 * 1024, {"read f@0+32768", "read f@32768+32768", "read f@65536+6144"}},
        {64 * 1024, {"read f@0+32768", "read f@32768+32768", "read f@65536+0"}},
        {0, {"read f@0+0"}},
    };
    for (const Case& c : cases) {
        const std::string data = Pattern(c.size, static_cast<unsigned>(c.size));
        memory.AddFile("f", data);
        memory.ClearLog();
        const int id = ASYNCFILE_load("mem:/f", 0);
        ASSERT_NE(id, 0);
        EXPECT_EQ(Release(id), data);
        EXPECT_EQ(memory.Log("read"), c.reads) << c.size;
        EXPECT_EQ(memory.Log("close").size(), 1u);
        EXPECT_EQ(ASYNCFILE_getstatus(id), -1);
        EXPECT_EQ(ASYNCFILE_release(id, nullptr, nullptr), -1);
    }
}

// Loading into the caller's buffer stops at its size.
TEST_F(AsyncFile, LoadAtStopsAtTheBuffer) {
    const std::string data = Pattern(70 * 1024, 3);
    memory.AddFile("f", data);
    std::vector<char> buffer(40 * 1024);
    const int id = ASYNCFILE_loadat("mem:f", buffer.data(), static_cast<int>(buffer.size()));
    ASSERT_NE(id, 0);
    void* start = nullptr;
    int bytes = 0;
    EXPECT_EQ(ASYNCFILE_release(id, &start, &bytes), 1);
    EXPECT_EQ(start, buffer.data());
    EXPECT_EQ(bytes, 40 * 1024);
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), data.substr(0, buffer.size()));
    const std::vector<std::string> reads = {"read f@0+32768", "read f@32768+8192"};
    EXPECT_EQ(memory.Log("read"), reads);
}

// A missing file finishes the load at once: the callback still runs, nothing is handed over.
TEST_F(AsyncFile, MissingFileFinishesEmpty) {
    static std::atomic<int> called;
    called = 0;
    const int id = ASYNCFILE_load("mem:/missing", 0);
    ASSERT_NE(id, 0);
    ASYNCFILE_setcallback(id, [](int which) { called = which; });
    void* buffer = reinterpret_cast<void*>(1);
    int bytes = -1;
    EXPECT_EQ(ASYNCFILE_release(id, &buffer, &bytes), 1);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(bytes, 0);
    EXPECT_EQ(called.load(), id);
}

// A file larger than the heap can hold finishes the load empty with one line; the request never
// reaches a heap whose failure would stop the program.
TEST_F(AsyncFile, FileLargerThanTheHeapFinishesEmpty) {
    heap.SetCapacity(64u << 10);
    memory.AddFile("large", std::string(1u << 20, 'x'));
    Testing::ReportCapture capture;
    const int id = ASYNCFILE_load("mem:large", 0);
    ASSERT_NE(id, 0);
    void* buffer = reinterpret_cast<void*>(1);
    int bytes = -1;
    EXPECT_EQ(ASYNCFILE_release(id, &buffer, &bytes), 1);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(bytes, 0);
    EXPECT_EQ(heap.FatalRequests(), 0);
    const std::string text = capture.Text();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("no memory for a file of 1048576 bytes"), std::string::npos) << text;
}

// A release while loading waits for the end; a callback set after the end runs at once on the
// caller's thread, and only the first callback counts.
TEST_F(AsyncFile, ReleaseWaitsAndCallbacks) {
    const std::string data = Pattern(40000, 5);
    memory.AddFile("f", data);
    memory.Hold();
    const int id = ASYNCFILE_load("mem:f", 0);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(memory.WaitHeld());
    EXPECT_EQ(ASYNCFILE_getstatus(id), 0);

    std::atomic<bool> released{false};
    std::string got;
    std::thread releaser([&] {
        got = Release(id);
        released = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(released.load());
    memory.Release();
    releaser.join();
    EXPECT_EQ(got, data);

    static std::atomic<int> first;
    static std::atomic<int> second;
    static std::thread::id where;
    first = 0;
    second = 0;
    const int again = ASYNCFILE_load("mem:f", 0);
    while (ASYNCFILE_getstatus(again) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(ASYNCFILE_getstatus(again), 1);
    ASYNCFILE_setcallback(again, [](int which) {
        first = which;
        where = std::this_thread::get_id();
    });
    ASYNCFILE_setcallback(again, [](int which) { second = which; });
    EXPECT_EQ(first.load(), again);
    EXPECT_EQ(where, std::this_thread::get_id());
    EXPECT_EQ(second.load(), 0);
    EXPECT_EQ(Release(again), data);
}

// Buffers follow the flags: high addresses and the file-alignment option; ids are unique per request.
TEST_F(AsyncFile, BufferFlagsAndRequestIds) {
    memory.AddFile("f", Pattern(1000, 6));
    const int id = ASYNCFILE_load("mem:f", ASYNCFILE_FLAG_HIGH | ASYNCFILE_FLAG_ALIGN);
    void* buffer = nullptr;
    int bytes = 0;
    ASSERT_EQ(ASYNCFILE_release(id, &buffer, &bytes), 1);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer) % 128, 0u);
    heap.Free(buffer, 0);
    bool found = false;
    for (const auto& request : heap.Requests()) {
        found = found || (request.name == "ASYNCFILE BUF" && request.size == 1000 && request.alignment == 128 && request.high);
    }
    EXPECT_TRUE(found);

    // Four requests at most; each new one has a new id.
    memory.Hold();
    std::vector<int> ids;
    for (int i = 0; i < 4; ++i) {
        ids.push_back(ASYNCFILE_load("mem:f", 0));
        EXPECT_NE(ids.back(), 0);
        EXPECT_GE(ids.back(), 0x100);
    }
    EXPECT_EQ(ASYNCFILE_load("mem:f", 0), 0);
    EXPECT_NE(ids[0], id);
    memory.Release();
    for (int each : ids) {
        Release(each);
    }
}

}  // namespace
