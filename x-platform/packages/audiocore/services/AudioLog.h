#pragma once
// The audio log channels: up to 50 named switches ("sfxevents" and the like) that decide whether a part of
// the audio services reports to a log sink. Names are kept as their audio hash; a 51st name is not kept.
// Main thread only.
#include "platform/types.h"

namespace audio {

// A log sink for the audio services' event reports. The program attaches none; a diagnostic build (or a
// test) gives one to the services handler, which renders it once a frame.
class IAudioLoggy {
public:
    virtual ~IAudioLoggy() = default;
    virtual void LogMsg(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    // kind 0: the runtime refused the event; 1: no valid resource.
    virtual void LogError(u32 kind, u32 resourceId, u32 event, f32 x, f32 y, f32 z) = 0;
    virtual void Render() = 0;
    virtual void Clear() = 0;
};

}  // namespace audio

namespace audio::loggy {

constexpr u32 kChannels = 50;

// Sound-effect requests reach a log sink only above level 0.
extern s32 gLogLevel;

struct Channel {
    u8 mState = 0;
    u32 mHash = 0;  // 0: a free entry
};

extern Channel gChannels[kChannels];

void SetChannelState(const char* name, bool on);
// False for a name never set.
bool GetChannelState(const char* name);
// Every entry free again.
void ResetChannels();

}  // namespace audio::loggy
