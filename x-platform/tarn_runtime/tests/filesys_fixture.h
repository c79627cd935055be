#pragma once
// A file system over a fresh disc folder and a test heap, built before each test and taken down
// after it; every block of the heap must be back by then.
#include <gtest/gtest.h>

#include <string>

#include "file/filesys.h"
#include "file/filesys_private.h"
#include "host_allocator.h"
#include "memory_driver.h"
#include "testing/disc_folder.h"
#include "thread/thread.h"

namespace TarnTest {

class FileSystemFixture : public ::testing::Test {
protected:
    void SetUp() override {
        THREAD_init();
        mSavedOptions = gFileSysOpts;
        FILESYSOPTS options = gFileSysOpts;
        options.allocator = &heap;
        Configure(options);
        FILE_setopts(&options);
        ASSERT_EQ(FILE_init(nullptr, 0), 1);
    }
    void TearDown() override {
        FILE_restore();
        gFileSysOpts = mSavedOptions;
        TarnThread::ResetTables();
        EXPECT_EQ(heap.LiveBlocks(), 0u);
    }
    // Tests that need other options change them here.
    virtual void Configure(FILESYSOPTS&) {}

    static std::string Pattern(std::size_t bytes, unsigned seed = 1) {
        std::string data(bytes, '\0');
        u32 state = seed * 2654435761u + 12345u;
        for (char& c : data) {
            state = state * 1664525u + 1013904223u;
            c = static_cast<char>(state >> 24);
        }
        return data;
    }

    Testing::DiscFolder disc;
    HostAllocator heap;

private:
    FILESYSOPTS mSavedOptions{};
};

// The same with a memory device "mem:" added as device 2, the first after the built-in ones.
class MemoryDeviceFixture : public FileSystemFixture {
protected:
    void SetUp() override {
        FileSystemFixture::SetUp();
        ASSERT_EQ(TarnFile::AddDevice(&memory, 0), 2);
    }
    void TearDown() override {
        memory.Release();  // a read a test left at the gate must end before the file system does
        FileSystemFixture::TearDown();
    }

    MemoryDriver memory{"mem:"};
};

}  // namespace TarnTest
