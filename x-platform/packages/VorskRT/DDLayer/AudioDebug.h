#pragma once
// The runtime's trace and break functions, its assertion, the reference-count base and the sound guard.
// An assertion traces "AUDIO ASSERT" with file and line and calls the break function; with the silent
// break function (or one the audio services install) the caller goes on and returns its error result.
// Main thread only, except the guard's flags, which the driver thread may read.
#include <atomic>

#include "platform/types.h"

namespace audio::VorskRT {

using AudioTraceFn = int (*)(const char* format, ...);
using AudioBreakFn = void (*)(const char* format, ...);

// printf on the console: the host's console debug output.
int AudioPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int __NULLAudioTraceFn(const char* format, ...);
void __DefaultDebugBreakFn(const char* format, ...);  // stops through the platform panic
void __NULLDebugBreakFn(const char* format, ...);     // traces "- Continuing program" and returns

extern AudioTraceFn DefaultAudioTraceFn;
extern AudioBreakFn DefaultAudiobreakFn;

constexpr s32 kAudioTraceChannels = 9;

struct CAudioTraceData {
    void* mList = nullptr;
    bool mChannels[kAudioTraceChannels] = {true};
};
struct CAudioDebugData : CAudioTraceData {};

class CAudioDebug {
public:
    CAudioDebugData* mpData;

    void SetDebugTraceFunction(AudioTraceFn fn);
    void SetDebugBreakFunction(AudioBreakFn fn);
    void SetDebugTraceActive(bool on);
    void SetDebugBreakActive(bool on);
    // Channels 0 .. 8; others are ignored.
    void EnableTrace(u32 channel, bool on);
    bool IsTraceEnabled(u32 channel) const;
};
extern CAudioDebug gAudioDebug;

// Tests only: printf and the default break function back, switches as at program start.
void ResetAudioDebugForTests();

void AudioAssertFailed(const char* file, int line, const char* message);

class TbRefRelease {
public:
    virtual s32 Release() { return --mRef; }  // the object is never destroyed here
    virtual s32 AddRef() { return ++mRef; }
    virtual s32 GetRefCount() { return mRef; }
    virtual ~TbRefRelease() = default;

protected:
    s32 mRef = 1;
};

class CAudioPlatformSema {
public:
    void* mData = nullptr;
};

// The sound guard: marks that the main thread is inside a runtime call that changes shared tables.
// Advisory: nothing waits on it. A caller calls LeaveMain only when its EnterMain returned true.
class TbSoundSemaphore : public CAudioPlatformSema {
public:
    bool EnterMain();
    void LeaveMain();
    bool IsLocked() const { return mLocked.load(); }

private:
    std::atomic<bool> mMainLock{false};
    std::atomic<bool> mLocked{false};
};
extern TbSoundSemaphore TbAudioSemaphore;

// Takes the guard for a scope when it is free; leaves it alone when an outer caller holds it.
class SoundGuardScope {
public:
    SoundGuardScope() : mTook(TbAudioSemaphore.EnterMain()) {}
    ~SoundGuardScope() {
        if (mTook) TbAudioSemaphore.LeaveMain();
    }
    SoundGuardScope(const SoundGuardScope&) = delete;
    SoundGuardScope& operator=(const SoundGuardScope&) = delete;

private:
    bool mTook;
};

}  // namespace audio::VorskRT

#define AUDIO_ASSERT_MSG(message) ::audio::VorskRT::AudioAssertFailed(__FILE__, __LINE__, (message))
#define AUDIO_ASSERT(condition, message)                        \
    do {                                                        \
        if (!(condition)) AUDIO_ASSERT_MSG(message);            \
    } while (0)
