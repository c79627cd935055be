#pragma once
// The platform glue over the runtime: engine time from the runtime timer, files through the runtime's
// file functions, and the engine's task pass as a runtime sync task (every 5 timer ticks, first due 100
// ticks on). PathToTarn6 loads whole files synchronously; PathToTarn6Async starts asynchronous
// whole-file loads and reports them done as the runtime finishes them.
#include "path/IPathTrack.h"

namespace Path {

class PathToTarn6 : public IPathToTarn {
public:
    PathToTarn6();
    ~PathToTarn6() override;
    PathToTarn6(const PathToTarn6&) = delete;
    PathToTarn6& operator=(const PathToTarn6&) = delete;

    u32 GetMilliseconds() override;
    int GetMinStreamBufferSize(int requests) override;
    char* LoadFile(const char* name, int& handle, int size) override;
    int LoadFileDone(int handle, char*& data) override;
    char* LoadFileSync(const char* name, int size) override;
    int FileExists(const char* name) override;
    int FileSize(const char* name) override;

    static void TaskService(void* data, int lateness);

protected:
    char* ReadWhole(const char* name, int size);

    int mLoads = 0;
};

class PathToTarn6Async : public PathToTarn6 {
public:
    static constexpr int kSyncLoad = static_cast<int>(0xBEEFDEAF);

    PathToTarn6Async() { mSynchMode = SYNCHMODE_ASYNC; }

    char* LoadFile(const char* name, int& handle, int size) override;
    int LoadFileDone(int handle, char*& data) override;
};

}  // namespace Path

// Routes every engine allocation to the allocator with a copy of the options (PATH_setallocator).
namespace PathToIAllocator {
void* Alloc(u32 size);
void Free(void* p);
}  // namespace PathToIAllocator
