/*
 * Replaces files, sound and time in engine tests, so that a test decides when everything happens.
 * Tests derive from Engine, whose SetUp installs the allocator, the glue and the factory. The
 * factory gives each track the one ManualGlue, so the clock that RunTo moves also decides which
 * queued segments have ended. Play appends to a track's queue, CheckStatus drops what the clock
 * has passed, and the engine's passes act on the status that results.
 */
#pragma once
// The engine on a recording back end: tracks that remember what they were asked to play and count their
// segments down on a clock the test moves, a glue that serves files from memory, and the engine's memory
// from the host.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Allocator/TagValuePair.h"
#include "path/PATH.h"
#include "path/PathTrackSnd.h"
#include "path/pathi.h"
#include "testing/budget_allocator.h"
#include "testing/music_map_writer.h"

namespace PathTest {

struct PlayCall {
    int node;
    unsigned position;
    int entry;
    unsigned length;
    u32 at;
};

class ManualGlue final : public Path::IPathToTarn {
public:
    u32 now = 0;
    std::map<std::string, std::vector<u8>> files;
    // Names asked of LoadFile in order, found or not. The size after the push is the handle, so
    // handles start at 1 and a failed request still uses up a number.
    std::vector<std::string> loads;
    bool holdLoads = false;  // loads stay pending until released

    u32 GetMilliseconds() override { return now; }
    int minStreamBuffer = 0;
    int GetMinStreamBufferSize(int) override { return minStreamBuffer; }
    // A missing file answers null and leaves handle as it was. Otherwise the buffer has the size
    // asked for, at least 1 byte, and the copy stops at the shorter of the two: 10 bytes asked of
    // a 4-byte file copy 4.
    char* LoadFile(const char* name, int& handle, int size) override {
        loads.push_back(name);
        auto found = files.find(name);
        if (found == files.end()) {
            return nullptr;
        }
        auto* buffer = static_cast<char*>(PATHI_alloc(static_cast<u32>(size > 0 ? size : 1)));
        std::memcpy(buffer, found->second.data(), std::min<std::size_t>(found->second.size(), static_cast<std::size_t>(size)));
        handle = static_cast<int>(loads.size());
        return buffer;
    }
    int LoadFileDone(int, char*&) override { return holdLoads ? 0 : 1; }
    char* LoadFileSync(const char*, int) override { return nullptr; }
    int FileExists(const char* name) override { return files.count(name) != 0 ? 1 : 0; }
    // The count comes first because files[name] would insert an empty entry for an unknown name,
    // which FileExists would then report as present.
    int FileSize(const char* name) override { return files.count(name) != 0 ? static_cast<int>(files[name].size()) : 0; }
};

// Plays segments against the glue's clock. A bank track plays one segment at a time (a new one replaces
// it); a stream track queues up to its depth. Sub-banks are records with no audio.
class RecordingTrack final : public Path::PathTrackSnd {
public:
    RecordingTrack(bool bank, int depth, ManualGlue* glue) : mBank(bank), mDepth(depth), mGlue(glue) {
        mMaxSubBanks = 8;
        mRecords.resize(8);
    }
    ~RecordingTrack() override {
        for (auto& r : mRecords) {
            PATHI_free(r.filedata);
        }
    }
    RecordingTrack(const RecordingTrack&) = delete;
    RecordingTrack& operator=(const RecordingTrack&) = delete;

    std::vector<PlayCall> plays;
    int failPlays = 0;  // the next n plays answer -1
    int setVolumeCalls = 0;
    int stops = 0;

    // Runs from start up to, but not including, start + length on the glue's clock. Pitch and
    // stretch do not change that, so a track at pitch 0 still runs out.
    struct Segment {
        int node;
        unsigned length;
        u32 start;
    };
    std::vector<Segment> queue;

    void Stop() override {
        ++stops;
        queue.clear();
        mUpdateStatus = 1;
    }
    void CheckStatus() override {
        const u32 now = mGlue->now;
        // A loop, since a jump of the clock can end several segments at once. One started at 50
        // with length 1000 is dropped at 1050 exactly.
        while (!queue.empty() && queue.front().start + queue.front().length <= now) {
            queue.erase(queue.begin());
        }
        mStatus = PATHSTATUS{};
        mStatus.playingnode = mStatus.currentnode = mStatus.currentrequest = -1;
        // || binds tighter than ?:, so the whole test picks 1 or 0. A bank track is always ready,
        // because a new segment replaces the old one.
        mStatus.readyforrequest = mBank || static_cast<int>(queue.size()) < mDepth ? 1 : 0;
        s32 total = 0;
        // A segment still to start counts in full, the playing one only from now on: at 300,
        // segments 0 to 1000 and 1000 to 1500 give 700 + 500 = 1200.
        for (const Segment& s : queue) {
            total += static_cast<s32>(s.start + s.length - (s.start > now ? s.start : now));
        }
        if (!queue.empty()) {
            mStatus.playingnode = queue.front().node;
            mStatus.currentnode = queue.back().node;
            mStatus.nodeduration = static_cast<s32>(queue.front().length);
            mStatus.timeleftinnode = static_cast<s32>(queue.front().start + queue.front().length - now);
        }
        mStatus.timeremaining = total;
        mStatus.timebuffered = total;
        mUpdateStatus = 0;
    }
    int TimeRemaining(int index) override {
        if (mUpdateStatus != 0) {
            CheckStatus();
        }
        if (index != 0 || queue.empty()) {
            return -1;
        }
        return mStatus.timeremaining;
    }
    // Records the call before checking anything, so refused calls are in plays too and use up a
    // result number: refused once, the next success returns 2.
    int Play(int node, unsigned position, int entry, int, unsigned length) override {
        plays.push_back({node, position, entry, length, mGlue->now});
        if (failPlays > 0) {
            --failPlays;
            return -1;
        }
        if (mBank) {
            // The high 16 bits of position name the sub-bank: 0x00020005 asks for number 2.
            const Path::PATHSUBBANKSTATUS* record = GetSubBankPtr(static_cast<int>(position >> 16));
            // Only a track whose map lists sub-banks needs a ready record. The refusal comes
            // before queue.clear(), so the segment now playing stays.
            if (mTrackInfo != nullptr && mTrackInfo->numsubbanks.Get() != 0 && (record == nullptr || record->ready == 0)) {
                return -1;
            }
            queue.clear();
            queue.push_back({node, length, mGlue->now});
        } else {
            // A stream segment starts where the last queued one ends: with 0 to 1000 queued, one
            // asked for at 800 starts at 1000. The depth is only reported, through
            // readyforrequest, not enforced here.
            const u32 start = queue.empty() ? mGlue->now : queue.back().start + queue.back().length;
            queue.push_back({node, length, start});
        }
        mUpdateStatus = 1;
        return static_cast<int>(plays.size());
    }
    int SetVolume(int v) override {
        ++setVolumeCalls;
        mVolume = v;
        return 0;
    }
    int SetDryLevel(int v) override {
        mDryLevel = v;
        return 0;
    }
    int SetFXSendLevel(int, int v) override {
        mFXSendLevel = v;
        return 0;
    }
    int SetPitchMult(int v) override {
        if (v < 0 || v > 16384) {
            return -8;
        }
        mOpts.pitchmult = static_cast<u16>(v);
        return 0;
    }
    int SetStretchMult(int v) override {
        if (v < 2048 || v > 8192) {
            return -8;
        }
        mOpts.timemult = static_cast<u16>(v);
        return 0;
    }
    Path::PATHSUBBANKSTATUS* GetSubBankPtr(int n) override {
        for (auto& r : mRecords) {
            // A free record has a negative number, so without n >= 0 a lookup of a negative n
            // could return a free one.
            if (r.subbanknum == n && n >= 0) {
                return &r;
            }
        }
        return nullptr;
    }
    Path::PATHSUBBANKSTATUS* GetAvailSubBankPtr() override {
        for (auto& r : mRecords) {
            if (r.subbanknum < 0) {
                return &r;
            }
        }
        return nullptr;
    }
    // Finds the record by number, so one must already carry n. The track owns data from here on
    // and frees it in RemoveSubBank or its destructor.
    int AddSubBank(int n, void* data) override {
        Path::PATHSUBBANKSTATUS* r = GetSubBankPtr(n);
        r->filedata = data;
        r->bankhandle = n;
        return 0;
    }
    int AddSubBankDone(int) override { return 1; }
    int DetachSubBankHeader(int, int) override { return 0; }
    int RemoveSubBank(int n) override {
        Path::PATHSUBBANKSTATUS* r = GetSubBankPtr(n);
        if (r == nullptr) {
            return -8;
        }
        PATHI_free(r->filedata);
        *r = Path::PATHSUBBANKSTATUS{};
        return 0;
    }
    void LimitRecords(int n) {
        mRecords.resize(static_cast<std::size_t>(n));
        mMaxSubBanks = n;
    }

private:
    bool mBank;
    int mDepth;
    ManualGlue* mGlue;
    std::vector<Path::PATHSUBBANKSTATUS> mRecords;
};

class RecordingFactory final : public Path::IPathToSnd {
public:
    explicit RecordingFactory(ManualGlue* glue) : mGlue(glue) {}
    int lastBytesPerMs = -1;
    // A depth below 1 becomes 1, because a stream track of depth 0 would never report itself ready
    // for a request.
    int CreateStreamTrack(Path::IPathTrack** out, int depth, float, int bytesPerMs) override {
        lastBytesPerMs = bytesPerMs;
        *out = new RecordingTrack(false, depth < 1 ? 1 : depth, mGlue);
        return 0;
    }
    int CreateBankTrack(Path::IPathTrack** out, int) override {
        *out = new RecordingTrack(true, 1, mGlue);
        return 0;
    }
    void GetDefaultPlayOpts(void* opts) override {
        auto* o = static_cast<SNDPLAYOPTS*>(opts);
        *o = SNDPLAYOPTS{};
        o->vol = 127;
        o->pitchmult = 4096;
        o->timemult = 4096;
    }

private:
    ManualGlue* mGlue;
};

// Handles of project 0, first instance.
constexpr int kProject0 = 0x11000000;
// One bit per track below the project's bits: Track(0) is 0x11000001, Track(1) is 0x11000002.
inline int Track(int t, int project = kProject0) { return project | (1 << t); }

inline Path::PATHTRACK* Record(int handle) {
    PATHI_lock(Path::kLockForever);
    Path::PATHTRACK* t = PATHI_gettrackptr(static_cast<u32>(handle));
    PATHI_unlock();
    return t;
}

class Engine : public ::testing::Test {
protected:
    void SetUp() override {
        Path::ResetForTests();
        PATH_setallocator(&allocator, Zeph::TagValuePair{});
        glue = new ManualGlue();
        Path::IPathToTarn::tarnimp = glue;
        Path::IPathToSnd::sndimp = new RecordingFactory(glue);
    }
    void TearDown() override {
        // The reset comes first: the engine reads registered maps in place, and its blocks must be
        // given back before live is checked.
        Path::ResetForTests();
        maps.clear();
        EXPECT_EQ(allocator.live, 0) << "engine memory left behind";
    }

    // Registers a copy of the writer's map; the copy lives as long as the test.
    int Add(const Testing::MusicMapWriter& writer) {
        // Growing maps moves the inner vectors, which keep their buffers, so addresses given to
        // the engine earlier stay valid.
        maps.push_back(writer.Write());
        return PATH_addmapfile(maps.back().data(), static_cast<u32>(maps.back().size()));
    }
    RecordingTrack* Bank(int handle, const char* path = "music/song.mvk") {
        EXPECT_EQ(PATH_createbanktrack(handle, path, 4), 0);
        return static_cast<RecordingTrack*>(PATH_createbankimp(handle));
    }
    RecordingTrack* Stream(int handle, int lookAhead = 200) {
        EXPECT_EQ(PATH_createstreamtrack(handle, "music/song.str", lookAhead), 0);
        return static_cast<RecordingTrack*>(PATH_createstreamimp(handle, 2, 1.0f));
    }
    // Moves the clock to `ms` and runs the passes as the program would: the 100 Hz pass every 10 ms and
    // the task pass every 50 ms.
    void RunTo(u32 ms) {
        while (glue->now < ms) {
            glue->now += 10;
            PATHI_servicetimer();
            // Needs a clock on a multiple of 10: from 55 the steps would never land on a multiple
            // of 50 and the task pass would not run.
            if (glue->now % 50 == 0) {
                PATHI_servicetask();
            }
        }
    }
    Testing::BudgetAllocator allocator;
    ManualGlue* glue = nullptr;
    std::vector<std::vector<u8>> maps;
};

}  // namespace PathTest
