#pragma once
// The remotes' speakers, as the controller notices ask them: whether sound is being streamed to a
// remote. Nothing streams to the speakers yet, so no remote is ever sending. Main thread only.
#include "platform/types.h"

class WiimoteSpeaker {
public:
    static constexpr s32 kRemotes = 4;
    // False for a remote outside 0 to 3.
    static bool IsSending(s32 remote) { return remote >= 0 && remote < kRemotes && ms_Sending[remote]; }

    static inline bool ms_Sending[kRemotes] = {};
};
