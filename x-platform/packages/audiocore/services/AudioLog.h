#pragma once
// The audio log channels: up to 50 named switches ("sfxevents" and the like) that decide whether a part of
// the audio services reports to a log sink. Names are kept as their audio hash; a 51st name is not kept.
// Main thread only.
#include "platform/types.h"

namespace audio::loggy {

constexpr u32 kChannels = 50;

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
