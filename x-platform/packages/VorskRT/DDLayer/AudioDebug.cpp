/*
 * Formats audio traces and breaks and sends them through two replaceable function pointers, shared
 * by the CAudioDebug setters, the assertion and the silent break function. It also keeps the trace
 * channel switches and the flags of the sound guard.
 */
#include "DDLayer/AudioDebug.h"

#include <cstdarg>
#include <cstdio>

#include "platform/os_report.h"

namespace audio::VorskRT {

namespace {
CAudioDebugData gAudioDebugData;
}

int AudioPrintf(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // Text beyond 1023 characters is cut, but the returned length is that of the full text.
    const int length = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // Passed as an argument, so percent signs in the finished text are not read as formats.
    OSReport("%s", text);
    return length;
}

int __NULLAudioTraceFn(const char*, ...) { return 0; }

void __DefaultDebugBreakFn(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    OSPanic("AudioDebug.cpp", __LINE__, "%s", text);
}

// Goes through the current trace pointer, so it is silent too when tracing is off.
void __NULLDebugBreakFn(const char*, ...) { DefaultAudioTraceFn("- Continuing program\n\n\n"); }

AudioTraceFn DefaultAudioTraceFn = AudioPrintf;
AudioBreakFn DefaultAudiobreakFn = __DefaultDebugBreakFn;
CAudioDebug gAudioDebug{&gAudioDebugData};
TbSoundSemaphore TbAudioSemaphore;

void CAudioDebug::SetDebugTraceFunction(AudioTraceFn fn) { DefaultAudioTraceFn = fn; }
void CAudioDebug::SetDebugBreakFunction(AudioBreakFn fn) { DefaultAudiobreakFn = fn; }
// Either value replaces a function installed earlier; switching on brings back AudioPrintf, not
// that function.
void CAudioDebug::SetDebugTraceActive(bool on) { DefaultAudioTraceFn = on ? AudioPrintf : __NULLAudioTraceFn; }
void CAudioDebug::SetDebugBreakActive(bool on) {
    DefaultAudiobreakFn = on ? __DefaultDebugBreakFn : __NULLDebugBreakFn;
}
void CAudioDebug::EnableTrace(u32 channel, bool on) {
    // The channel is unsigned, so a negative argument wraps to a large number and is ignored.
    if (channel < kAudioTraceChannels) mpData->mChannels[channel] = on;
}
bool CAudioDebug::IsTraceEnabled(u32 channel) const {
    return channel < kAudioTraceChannels && mpData->mChannels[channel];
}

void ResetAudioDebugForTests() {
    DefaultAudioTraceFn = AudioPrintf;
    DefaultAudiobreakFn = __DefaultDebugBreakFn;
    // Fresh data has only channel 0 on.
    gAudioDebugData = CAudioDebugData{};
    gAudioDebug.mpData = &gAudioDebugData;
    if (TbAudioSemaphore.IsLocked()) TbAudioSemaphore.LeaveMain();
}

void AudioAssertFailed(const char* file, int line, const char* message) {
    // Formatting a null string with %s is undefined.
    if (message == nullptr) message = "";
    DefaultAudioTraceFn("\n\n\nAUDIO ASSERT !!! ... \n");
    DefaultAudioTraceFn("%s(%d) : ", file, line);
    DefaultAudioTraceFn("%s", message);
    DefaultAudioTraceFn("\n");
    // Comes last because the default break function panics, after the location and message are
    // traced.
    DefaultAudiobreakFn("%s", message);
}

bool TbSoundSemaphore::EnterMain() {
    bool expected = false;
    // Not recursive: a nested call gets false and leaves both flags alone.
    if (!mMainLock.compare_exchange_strong(expected, true)) return false;
    mLocked = true;
    return true;
}

void TbSoundSemaphore::LeaveMain() {
    // Cleared before mMainLock; the other way round, a new owner's mLocked could be wiped.
    mLocked = false;
    mMainLock = false;
}

}  // namespace audio::VorskRT
