#pragma once
// A track's sound back end: the engine never touches voices or streams itself. Calls come with the
// engine lock held; a back end that touches the sound library takes its critical section itself.
// Volumes and levels 0-127; pitch and time-stretch multipliers in 1/4,096 (4,096 = unchanged).
#include "path/PATH.h"
#include "path/pathmap.h"

namespace Path {

// One loaded (or loading) sub-bank of a bank track.
struct PATHSUBBANKSTATUS {
    PATHSUBBANKINFO info{};  // the map's descriptor, copied when the load succeeds
    s32 subbanknum = -1;     // -1: free record
    s32 ready = 0;           // 1 when the bank is usable
    s32 external = 0;        // attached from outside: never removed from the sound library here
    s32 bankhandle = -1;
    void* filedata = nullptr;  // the loaded file, or its pending load
    s32 lastplaytime = -1;     // engine ms of the last patch played from it
};

class IPathTrack {
public:
    virtual ~IPathTrack() = default;
    virtual void SetTrackInfo(PATHTRACKINFO* info) { mTrackInfo = info; }
    virtual void UpdateStatus() = 0;
    virtual void Stop() = 0;
    virtual void Pause(int on) = 0;
    virtual void CheckStatus() = 0;
    virtual int GetPathStatus(PATHSTATUS* status) = 0;
    virtual int ReadyForNewRequest() = 0;
    virtual int TimeRemaining(int index) = 0;  // negative past the last queued segment
    virtual int TimeBuffered() = 0;
    virtual int Play(int node, unsigned position, int entryBeat, int hold, unsigned length) = 0;
    virtual int GetVolume() { return mVolume; }
    virtual int SetVolume(int volume) = 0;
    virtual int GetDryLevel() { return mDryLevel; }
    virtual int SetDryLevel(int level) = 0;
    virtual int GetFXSendLevel(int) { return mFXSendLevel; }
    virtual int SetFXSendLevel(int bus, int level) = 0;
    virtual int GetPitchMult() = 0;
    virtual int SetPitchMult(int mult) = 0;
    virtual int GetStretchMult() = 0;
    virtual int SetStretchMult(int mult) = 0;
    virtual int GetHandle() { return mHandle; }
    virtual void* GetPlayOpts() { return mPlayOpts; }
    virtual void SetName(const char*) {}
    virtual void SetFilePath(char*) {}
    virtual void StreamCache(char*, int) {}
    virtual int ModifyHold(int) { return -1; }
    virtual int GetNumSubBanks() { return mTrackInfo != nullptr ? mTrackInfo->numsubbanks.Get() : 0; }
    virtual int GetMaxSubBanks() { return mMaxSubBanks; }
    virtual PATHSUBBANKSTATUS* GetSubBankPtr(int) { return nullptr; }
    virtual PATHSUBBANKSTATUS* GetAvailSubBankPtr() { return nullptr; }
    virtual int AddSubBank(int, void*) { return -8; }
    virtual int AddSubBankDone(int) { return 0; }
    virtual int DetachSubBankHeader(int, int) { return -8; }
    virtual int RemoveSubBank(int) { return -8; }

    s32 mHandle = 0;
    s32 mStatusCode = 0;
    s32 mFXSendLevel = 0;
    s32 mDryLevel = 127;
    s32 mVolume = 127;
    s32 mMaxRequests = 1;
    s32 mActiveRequests = 0;
    s32 mUpdateStatus = 1;  // the status must be recomputed before it is read
    void* mPlayOpts = nullptr;
    PATHSTATUS mStatus{};
    PATHTRACKINFO* mTrackInfo = nullptr;
    s32 mMaxSubBanks = 0;
    PATHSUBBANKSTATUS* mSubBanks = nullptr;
};

// The sound back-end factory.
class IPathToSnd {
public:
    virtual ~IPathToSnd() = default;
    virtual int CreateStreamTrack(IPathTrack** out, int depth, float seconds, int bytesPerMs) = 0;
    virtual int CreateBankTrack(IPathTrack** out, int maxSubBanks) = 0;
    virtual void GetDefaultPlayOpts(void* opts) = 0;

    static IPathToSnd* sndimp;
};

enum SynchMode : s32 { SYNCHMODE_SYNC = 0, SYNCHMODE_ASYNC = 1 };

// The platform glue: engine time and file loads.
class IPathToTarn {
public:
    using MessageFunc = void (*)(const char*);
    using PrintFunc = int (*)(const char*, ...);

    virtual ~IPathToTarn() = default;
    virtual void SetAbortMessageFunc(MessageFunc f) { mAbortMessage = f; }
    virtual void SetDebugPrintFunc(PrintFunc f) { mDebugPrint = f; }
    virtual void SetLogPrintFunc(PrintFunc f) { mLogPrint = f; }
    virtual u32 GetMilliseconds() = 0;
    virtual int GetMinStreamBufferSize(int requests) = 0;
    // Starts a load of `size` bytes (0: the file's size); the buffer, null when it cannot.
    virtual char* LoadFile(const char* name, int& handle, int size) = 0;
    // 1 when the load of `handle` is over (data then holds the buffer), else 0.
    virtual int LoadFileDone(int handle, char*& data) = 0;
    virtual char* LoadFileSync(const char* name, int size) = 0;
    virtual int FileExists(const char* name) = 0;
    virtual int FileSize(const char* name) = 0;
    virtual void SetSynchMode(SynchMode mode) { mSynchMode = mode; }
    virtual SynchMode GetSynchMode() { return mSynchMode; }

    static IPathToTarn* tarnimp;

protected:
    MessageFunc mAbortMessage = nullptr;
    PrintFunc mDebugPrint = nullptr;
    PrintFunc mLogPrint = nullptr;
    SynchMode mSynchMode = SYNCHMODE_SYNC;
};

}  // namespace Path
