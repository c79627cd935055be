// Music maps of any shape: registered (most are refused), then every track the map names is created on
// a back end that plays each segment for its length, every event is posted, and both passes run over a
// few simulated seconds before everything is destroyed. The map lies at the end of a block whose start
// is poisoned, so any access outside its bytes is caught; the engine's writes into the map (named
// values) stay inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Allocator/IAllocator.h"
#include "Allocator/TagValuePair.h"
#include "Common/PlatformTrace.h"
#include "path/IPathTrack.h"
#include "path/PATH.h"
#include "platform/console_memory.h"
#include "platform/sanitizer.h"

namespace {

constexpr u32 kBlock = 1 << 18;

void Quiet(void*, const char*) {}

u32 gNow = 0;

class HostAllocator final : public Zeph::Allocator::IAllocator {
public:
    void* Alloc(u32 size, const Zeph::TagValuePair&) override { return std::malloc(size); }
    void Free(void* block, u32) override { std::free(block); }
    s32 AddRef() override { return 1; }
    s32 Release() override { return 1; }
};

class Glue final : public Path::IPathToTarn {
public:
    u32 GetMilliseconds() override { return gNow; }
    int GetMinStreamBufferSize(int) override { return 0; }
    char* LoadFile(const char*, int& handle, int) override {
        handle = 1;
        return static_cast<char*>(std::malloc(300));
    }
    int LoadFileDone(int, char*&) override { return 1; }
    char* LoadFileSync(const char*, int) override { return nullptr; }
    int FileExists(const char*) override { return 0; }
    int FileSize(const char*) override { return 0; }
};

// One segment at a time (a bank track) or a queue of two (a stream track), each lasting its length.
class Track final : public Path::IPathTrack {
public:
    explicit Track(bool bank) : mBank(bank) { mRecords[0].subbanknum = mRecords[1].subbanknum = -1; }
    ~Track() override {
        for (auto& r : mRecords) std::free(r.filedata);
    }
    void UpdateStatus() override {}
    void Stop() override { mCount = 0; }
    void Pause(int on) override { mPitch = on != 0 ? 0 : 4096; }
    void CheckStatus() override {
        while (mCount > 0 && mEnds[0] <= gNow) {
            mEnds[0] = mEnds[1];
            mNodes[0] = mNodes[1];
            --mCount;
        }
    }
    int GetPathStatus(PATHSTATUS* s) override {
        CheckStatus();
        *s = PATHSTATUS{};
        s->playingnode = mCount > 0 ? mNodes[0] : -1;
        s->nodeduration = 1000;
        s->barduration = 500;
        s->beatduration = 125;
        s->timeleftinnode = mCount > 0 ? static_cast<s32>(mEnds[0] - gNow) : 0;
        s->timeleftinbar = s->timeleftinnode % 500;
        s->timeleftinbeat = s->timeleftinnode % 125;
        s->timeremaining = TimeRemaining(0);
        s->readyforrequest = ReadyForNewRequest();
        return 1;
    }
    int ReadyForNewRequest() override { return mBank || mCount < 2 ? 1 : 0; }
    int TimeRemaining(int i) override { return i < mCount ? static_cast<int>(mEnds[i] - gNow) : -1; }
    int TimeBuffered() override { return 0; }
    int Play(int node, unsigned, int, int, unsigned length) override {
        if (mBank) mCount = 0;
        if (mCount == 2) return -1;
        const u32 start = mCount > 0 ? mEnds[mCount - 1] : gNow;
        mEnds[mCount] = start + (length > 100000 ? 100000 : length);
        mNodes[mCount++] = node;
        return 1;
    }
    int SetVolume(int v) override { return v < 0 || v > 127 ? -8 : (mVolume = v, 0); }
    int SetDryLevel(int v) override { return (mDryLevel = v, 0); }
    int SetFXSendLevel(int, int v) override { return (mFXSendLevel = v, 0); }
    int GetPitchMult() override { return mPitch; }
    int SetPitchMult(int v) override { return v < 0 || v > 16384 ? -8 : (mPitch = v, 0); }
    int GetStretchMult() override { return mStretch; }
    int SetStretchMult(int v) override { return v < 2048 || v > 8192 ? -8 : (mStretch = v, 0); }
    Path::PATHSUBBANKSTATUS* GetSubBankPtr(int n) override {
        for (auto& r : mRecords) {
            if (n >= 0 && r.subbanknum == n) return &r;
        }
        return nullptr;
    }
    Path::PATHSUBBANKSTATUS* GetAvailSubBankPtr() override { return Free(); }
    int AddSubBank(int, void*) override { return 0; }
    int AddSubBankDone(int) override { return 1; }
    int DetachSubBankHeader(int, int) override { return 0; }
    int RemoveSubBank(int n) override {
        Path::PATHSUBBANKSTATUS* r = GetSubBankPtr(n);
        if (r == nullptr) return -8;
        std::free(r->filedata);
        *r = Path::PATHSUBBANKSTATUS{};
        return 0;
    }

private:
    Path::PATHSUBBANKSTATUS* Free() {
        for (auto& r : mRecords) {
            if (r.subbanknum < 0) return &r;
        }
        return nullptr;
    }
    bool mBank;
    int mCount = 0;
    u32 mEnds[2] = {};
    int mNodes[2] = {};
    int mPitch = 4096;
    int mStretch = 4096;
    Path::PATHSUBBANKSTATUS mRecords[2];
};

class Factory final : public Path::IPathToSnd {
public:
    int CreateStreamTrack(Path::IPathTrack** out, int, float, int) override {
        *out = new Track(false);
        return 0;
    }
    int CreateBankTrack(Path::IPathTrack** out, int) override {
        *out = new Track(true);
        return 0;
    }
    void GetDefaultPlayOpts(void*) override {}
};

void Callback(int, int, int) {}
void PartStarted(int, int) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static HostAllocator allocator;
    static u8* block = static_cast<u8*>(OSAllocFromMEM1ArenaLo(kBlock, 32));
    if (size > kBlock) return 0;
    Morwel::SetPlatformTraceSink(&Quiet, nullptr);
    u8* map = block + kBlock - size;
    Platform::PoisonMemory(block, kBlock - size);
    Platform::UnpoisonMemory(map, size);
    std::memcpy(map, data, size);

    Path::ResetForTests();
    PATH_setallocator(&allocator, Zeph::TagValuePair{});
    Path::IPathToTarn::tarnimp = new Glue();
    Path::IPathToSnd::sndimp = new Factory();
    PATH_callbacks(&PartStarted, nullptr, &Callback);
    gNow = 0;
    const int project = PATH_addmapfile(map, static_cast<u32>(size));
    if (project >= 0) {
        const int handle = 0x10000000 | (0x01000000 << project);
        const int tracks = size > 13 ? map[13] : 0;
        for (int t = 0; t < tracks && t < 24; ++t) {
            if (t % 2 == 0) {
                PATH_createbanktrack(handle | (1 << t), "music/t.mvk", 2);
                PATH_createbankimp(handle | (1 << t));
                PATH_loadbank(handle | (1 << t), 0);
            } else {
                PATH_createstreamtrack(handle | (1 << t), "music/t.str", 100);
                PATH_createstreamimp(handle | (1 << t), 2, 1.0f);
            }
        }
        const int events = size > 15 ? map[15] : 0;
        // Every event id the map holds, read through the engine's own view of it.
        for (int e = 0; e < events; ++e) {
            const u8* index = map + ((u32{map[28]} << 24 | u32{map[29]} << 16 | u32{map[30]} << 8 | map[31]) + 2u * static_cast<u32>(e));
            const u32 word = (u32{index[0]} << 8) | index[1];
            const u8* event = map + 4 * word;
            const u32 id = (u32{event[12]} << 16) | (u32{event[13]} << 8) | event[14];
            PATH_event(handle, (0x01000000 << project) | static_cast<int>(id));
        }
        for (int step = 0; step < 400; ++step) {
            gNow += 10;
            PATHI_servicetimer();
            if (step % 5 == 4) PATHI_servicetask();
        }
        PATH_destroy(-1);
    }
    Path::ResetForTests();
    return 0;
}
