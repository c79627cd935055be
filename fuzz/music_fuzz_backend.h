/*
 * Replaces the engine's allocator, file loader and sound back end, so music code runs without real
 * files, audio or waiting. A fuzz target moves gNow forward and then runs the engine's services;
 * Glue reports that clock, and Track compares it with the end times it stored. Play fills a
 * track's queue and CheckStatus empties it, so a finished segment keeps its slot until a status
 * check.
 */
#pragma once
// The music fuzz targets' engine surroundings: host memory, a glue on a simulated clock that loads any
// file as 300 bytes, and tracks that play each segment for its length (a bank track one at a time, a
// stream track a queue of two).
#include <cstdlib>

#include "Allocator/IAllocator.h"
#include "Allocator/TagValuePair.h"
#include "path/IPathTrack.h"
#include "path/PATH.h"

namespace MusicFuzz {

inline u32 gNow = 0;
inline int gFilesExist = 0;  // what FileExists answers

class HostAllocator final : public Zeph::Allocator::IAllocator {
public:
    void* Alloc(u32 size, const Zeph::TagValuePair&) override { return std::malloc(size); }
    void Free(void* block, u32) override { std::free(block); }
    // The count is inert: Release frees nothing, so the allocator's owner decides its lifetime.
    s32 AddRef() override { return 1; }
    s32 Release() override { return 1; }
};

class Glue final : public Path::IPathToTarn {
public:
    u32 GetMilliseconds() override { return gNow; }
    int GetMinStreamBufferSize(int) override { return 0; }
    // The handle is the same for each load and the 300 bytes are left unset. The block comes from
    // malloc, so it must be released with std::free.
    char* LoadFile(const char*, int& handle, int) override {
        handle = 1;
        return static_cast<char*>(std::malloc(300));
    }
    int LoadFileDone(int, char*&) override { return 1; }
    char* LoadFileSync(const char*, int) override { return nullptr; }
    int FileExists(const char*) override { return gFilesExist; }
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
    // Pausing changes only the reported pitch; segments still end by gNow. Resuming sets 4096
    // whatever the pitch was before.
    void Pause(int on) override { mPitch = on != 0 ? 0 : 4096; }
    void CheckStatus() override {
        // Loops because one clock step can pass both ends: with ends 500 and 800 and gNow at 810,
        // both segments go. The second entry moves down, so index 0 is the one playing.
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
        // The bar and beat are fixed at 500 and 125 whatever the segment's length, so 1300 left
        // gives 300 left in the bar and 50 in the beat.
        s->timeleftinbar = s->timeleftinnode % 500;
        s->timeleftinbeat = s->timeleftinnode % 125;
        s->timeremaining = TimeRemaining(0);
        s->readyforrequest = ReadyForNewRequest();
        return 1;
    }
    // A bank track is ready at any time, since Play drops its current segment to make room.
    int ReadyForNewRequest() override { return mBank || mCount < 2 ? 1 : 0; }
    int TimeRemaining(int i) override { return i < mCount ? static_cast<int>(mEnds[i] - gNow) : -1; }
    int TimeBuffered() override { return 0; }
    int Play(int node, unsigned, int, int, unsigned length) override {
        if (mBank) mCount = 0;
        if (mCount == 2) return -1;
        // A queued segment starts where the one before it ends, not now: at gNow 200, lengths 1000
        // and 500 end at 1200 and 1700.
        const u32 start = mCount > 0 ? mEnds[mCount - 1] : gNow;
        // The length comes from the map and can be any unsigned value; the cap keeps the end from
        // wrapping and the time left within an int.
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
    // Accepts half to double the default 4096; anything else returns -8 and leaves the old value.
    int SetStretchMult(int v) override { return v < 2048 || v > 8192 ? -8 : (mStretch = v, 0); }
    Path::PATHSUBBANKSTATUS* GetSubBankPtr(int n) override {
        for (auto& r : mRecords) {
            // Empty records hold -1, so without the n >= 0 test a request for -1 would return an
            // unused record as a match.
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

}  // namespace MusicFuzz
