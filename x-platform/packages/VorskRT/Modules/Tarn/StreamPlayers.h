#pragma once
// The players of streamed samples and of packet-streamed samples. Declared with their life cycle; the
// playback itself is added with the runtime's playback.
#include "platform/types.h"

namespace audio::VorskRT {

class StreamPlayer {
public:
    void Init() {}
    void Process() {}
    void Deinit() {}
    bool StopStream(u32) { return false; }
};

class PacketStreamPlayer {
public:
    void Init() {}
    void Process() {}
    void Deinit() {}
    bool Stop(u32) { return false; }
};

}  // namespace audio::VorskRT
