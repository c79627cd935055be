#pragma once
// The sound-library back ends. PathTrackSnd holds what both share: name, file path, play options (pitch
// and time-stretch multipliers live there), the pitch remembered by Pause, and the status computed from
// the node playing. PathTrackSndBank plays each segment as a patch of a sub-bank on a sound-library
// voice: patch = the segment's first patch + entry beat - 1. Every call that touches a voice is made
// inside the sound library's critical section, since the driver thread reads the same records.
#include "path/IPathTrack.h"
#include "snd/sndi.h"

namespace Path {

class PathTrackSnd : public IPathTrack {
public:
    PathTrackSnd();

    void UpdateStatus() override { mUpdateStatus = 1; }
    void Pause(int on) override;
    int GetPathStatus(PATHSTATUS* status) override;
    int ReadyForNewRequest() override;
    int TimeBuffered() override { return mStatus.timebuffered; }
    int GetPitchMult() override { return mOpts.pitchmult; }
    int GetStretchMult() override { return mOpts.timemult; }
    void SetName(const char* name) override;
    int SetDryLevel(int) override { return 0; }
    int SetFXSendLevel(int, int) override { return 0; }

protected:
    char mName[16] = {};
    char mFilePath[128] = {};
    SNDPLAYOPTS mOpts{};
    s32 mPausedPitch = -1;  // the pitch multiplier before Pause(1); -1 when not paused
};

class PathTrackSndBank : public PathTrackSnd {
public:
    explicit PathTrackSndBank(s32 maxSubBanks);
    ~PathTrackSndBank() override;
    PathTrackSndBank(const PathTrackSndBank&) = delete;
    PathTrackSndBank& operator=(const PathTrackSndBank&) = delete;

    void Stop() override;
    void CheckStatus() override;
    int TimeRemaining(int index) override { return index == 0 ? mVoiceRemaining : -1; }
    int Play(int node, unsigned position, int entryBeat, int hold, unsigned length) override;
    int SetVolume(int volume) override;
    int SetDryLevel(int level) override;
    int SetFXSendLevel(int bus, int level) override;
    int SetPitchMult(int mult) override;
    int SetStretchMult(int mult) override;
    PATHSUBBANKSTATUS* GetSubBankPtr(int n) override;
    PATHSUBBANKSTATUS* GetAvailSubBankPtr() override;
    int AddSubBank(int n, void* data) override;
    int AddSubBankDone(int n) override;
    int DetachSubBankHeader(int n, int result) override;
    int RemoveSubBank(int n) override;
    virtual int AttachSubBank(int n, int bank);
    virtual int DetachSubBank(int n);

private:
    s32 mPatch = -1;
    s32 mVoice = -1;
    s32 mBus = 0;
    u32 mStepLength = 0;
    s32 mNode = -1;
    s32 mEntry = 0;  // entry beat - 1
    s32 mVoiceRemaining = -1;
};

// Plays each segment as a region of a streamed file on a streamed channel: the region at the segment's
// position x 128 bytes, from the memory cache when it holds that offset, else from the file. Up to `depth`
// regions are queued, entry 0 the newest; the one that plays is the oldest still alive.
class PathTrackSndStream : public PathTrackSnd {
public:
    explicit PathTrackSndStream(s32 depth);
    ~PathTrackSndStream() override;
    PathTrackSndStream(const PathTrackSndStream&) = delete;
    PathTrackSndStream& operator=(const PathTrackSndStream&) = delete;

    void Stop() override;
    void CheckStatus() override;
    int GetPathStatus(PATHSTATUS* status) override;
    int TimeRemaining(int index) override;
    int Play(int node, unsigned position, int entryBeat, int hold, unsigned length) override;
    int SetVolume(int volume) override;
    int SetDryLevel(int level) override;
    int SetFXSendLevel(int bus, int level) override;
    int SetPitchMult(int mult) override;
    int SetStretchMult(int mult) override;
    void SetFilePath(char* path) override;
    void StreamCache(char* memory, int size) override;
    int ModifyHold(int hold) override;
    virtual int AttachStreamInstance(int stream, char* memory);
    virtual int DetachStreamInstance(char*& memory);

    static constexpr s32 kMaxDepth = 16;  // deeper queues are refused

private:
    struct Entry {
        s32 length = 0;  // ms
        s32 request = -1;
        s32 remaining = 0;  // ms
        s32 node = -1;
        s32 entryBeat = -1;
    };

    s32 mDepth = 1;
    Entry mQueue[kMaxDepth];
    s32 mBus = 0;
    char* mMemory = nullptr;  // the stream's memory, the engine's allocation
    char* mCache = nullptr;
    s32 mCacheSize = 0;
};

// The sound back-end factory; registers PATHI_servicetimer as a 100 Hz client of the sound library.
class PathToSnd : public IPathToSnd {
public:
    PathToSnd();
    ~PathToSnd() override;
    PathToSnd(const PathToSnd&) = delete;
    PathToSnd& operator=(const PathToSnd&) = delete;

    int CreateStreamTrack(IPathTrack** out, int depth, float seconds, int bytesPerMs) override;
    int CreateBankTrack(IPathTrack** out, int maxSubBanks) override;
    void GetDefaultPlayOpts(void* opts) override;
};

}  // namespace Path

// Installs a new sound back-end factory in place of any previous one; null when it cannot be made.
Path::IPathToSnd* PATH_vectortosnd();
