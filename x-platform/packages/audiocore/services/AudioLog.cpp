/*
 * Keeps named log switches in a fixed table searched by audio hash; entries are taken on first use
 * and given back together by ResetChannels.
 */
#include "services/AudioLog.h"

#include "services/AudioHash.h"

namespace audio::loggy {

Channel gChannels[kChannels];
s32 gLogLevel = 0;

void SetChannelState(const char* name, bool on) {
    if (name == nullptr) return;
    const u32 hash = MakeAudioHash(name);
    Channel* free = nullptr;
    for (Channel& channel : gChannels) {
        if (channel.mHash == hash) {
            channel.mState = on ? 1 : 0;
            return;
        }
        // Remembered but not used until the whole table is searched, so a name already held is
        // switched in place and not stored twice.
        if (free == nullptr && channel.mHash == 0) free = &channel;
    }
    if (free != nullptr) *free = Channel{static_cast<u8>(on ? 1 : 0), hash};
}

bool GetChannelState(const char* name) {
    if (name == nullptr) return false;
    const u32 hash = MakeAudioHash(name);
    for (const Channel& channel : gChannels) {
        if (channel.mHash == hash) return channel.mState != 0;
    }
    return false;
}

void ResetChannels() {
    for (Channel& channel : gChannels) channel = Channel{};
}

}  // namespace audio::loggy
