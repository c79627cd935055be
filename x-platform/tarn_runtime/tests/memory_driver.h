/*
 * Backs the device interface with a map from file name to bytes. Open turns a name into an index
 * into a table of open records, and Seek, Read, Getsize and Close find their record by that index.
 * One mutex guards the files, the records, the log and the gate, while the init count and the
 * optimal read size are atomics outside it. A single condition variable serves both sides of the
 * gate: an arriving read wakes WaitHeld, and Release wakes the reads.
 */
#pragma once
// A device for tests: files held in memory, every call logged, and reads that can be held at a gate
// so that a test decides when the device thread moves on.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

#include "file/DeviceDriver.h"

namespace TarnTest {

class MemoryDriver final : public TarnFile::DeviceDriver {
public:
    explicit MemoryDriver(const char* name) : DeviceDriver(name), mPrefix(name) {}

    void AddFile(const std::string& name, std::string bytes) {
        std::lock_guard<std::mutex> lock(mMutex);
        mFiles[name] = std::move(bytes);
    }
    void SetOptimalReadSize(u32 bytes) { mOptimal = bytes; }

    // While held, every Read waits at the gate until Release.
    void Hold() {
        std::lock_guard<std::mutex> lock(mMutex);
        mHeld = true;
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mHeld = false;
        }
        mChanged.notify_all();
    }
    // Waits until a read stands at the gate.
    bool WaitHeld() {
        std::unique_lock<std::mutex> lock(mMutex);
        // Gives false if no read arrives within 5 seconds. A read that finds the gate open raises
        // and lowers mWaiting under one lock, so it is not seen here.
        return mChanged.wait_for(lock, std::chrono::seconds(5), [this] { return mWaiting > 0; });
    }

    std::vector<std::string> Log() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLog;
    }
    // The log entries that begin with `kind`.
    std::vector<std::string> Log(const std::string& kind) const {
        std::vector<std::string> out;
        // Log() takes the mutex for its copy; locking here as well would deadlock, since
        // std::mutex is not recursive.
        for (const std::string& entry : Log()) {
            if (entry.rfind(kind, 0) == 0) {
                out.push_back(entry);
            }
        }
        return out;
    }
    void ClearLog() {
        std::lock_guard<std::mutex> lock(mMutex);
        mLog.clear();
    }
    int InitCalls() const { return mInits.load(); }
    int OpenFiles() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return static_cast<int>(std::count_if(mOpen.begin(), mOpen.end(), [](const Open_& o) { return o.inUse; }));
    }

    int Init() override {
        ++mInits;
        return 1;
    }
    s32 Open(const char* name, int, s32*) override {
        std::lock_guard<std::mutex> lock(mMutex);
        // Logged before the lookup, so a failed open leaves an entry too, under the full name as
        // passed.
        mLog.push_back("open " + std::string(name));
        const char* rest = name;
        // The prefix matches in any case and one slash after it is dropped: with the prefix
        // "mem:", both "mem:f" and "MEM:/f" find "f".
        if (strncasecmp(rest, mPrefix.c_str(), mPrefix.size()) == 0) {
            rest += mPrefix.size();
        }
        if (*rest == '/') {
            ++rest;
        }
        auto file = mFiles.find(rest);
        if (file == mFiles.end()) {
            return -1;
        }
        // Records are appended and never erased, so a handle keeps its index and is not reused
        // after Close.
        mOpen.push_back({file->first, 0, true});
        return static_cast<s32>(mOpen.size() - 1);
    }
    void Close(s32 handle) override {
        std::lock_guard<std::mutex> lock(mMutex);
        mLog.push_back("close " + mOpen.at(static_cast<std::size_t>(handle)).name);
        mOpen.at(static_cast<std::size_t>(handle)).inUse = false;
    }
    s32 Read(s32 handle, void* buffer, u32 bytes, TarnFile::DeviceDriver*, s32) override {
        std::unique_lock<std::mutex> lock(mMutex);
        Open_& open = mOpen.at(static_cast<std::size_t>(handle));
        ++mWaiting;
        mChanged.notify_all();
        // Waiting gives up the mutex, which lets Release and the log calls run meanwhile.
        mChanged.wait(lock, [this] { return !mHeld; });
        --mWaiting;
        const std::string& data = mFiles[open.name];
        // A Seek may leave the position past the end; the test keeps the unsigned subtraction from
        // wrapping.
        const u64 available = open.position < data.size() ? data.size() - open.position : 0;
        const u32 n = static_cast<u32>(std::min<u64>(bytes, available));
        if (n != 0) {
            std::memcpy(buffer, data.data() + open.position, n);
        }
        // Logs the bytes asked for, not those copied, and the position before it moves: 64 bytes
        // asked at 64 of a 100-byte "f" logs "read f@64+64", returns 36 and leaves the position at
        // 100.
        mLog.push_back("read " + open.name + "@" + std::to_string(open.position) + "+" + std::to_string(bytes));
        open.position += n;
        return static_cast<s32>(n);
    }
    u64 Seek(s32 handle, u64 offset, int, TarnFile::DeviceDriver*, s32) override {
        std::lock_guard<std::mutex> lock(mMutex);
        mOpen.at(static_cast<std::size_t>(handle)).position = offset;
        return offset;
    }
    u64 Getsize(s32 handle) override {
        std::lock_guard<std::mutex> lock(mMutex);
        return mFiles[mOpen.at(static_cast<std::size_t>(handle)).name].size();
    }
    u32 GetOptimalReadSize() override { return mOptimal.load(); }

private:
    struct Open_ {
        std::string name;
        u64 position;
        bool inUse;
    };

    std::string mPrefix;
    mutable std::mutex mMutex;
    std::condition_variable mChanged;
    std::map<std::string, std::string> mFiles;
    std::vector<Open_> mOpen;
    std::vector<std::string> mLog;
    bool mHeld = false;
    int mWaiting = 0;
    std::atomic<int> mInits{0};
    std::atomic<u32> mOptimal{0};
};

}  // namespace TarnTest
