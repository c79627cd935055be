#pragma once
// The remotes' speakers, as the controller notices ask them: whether sound is being streamed to a
// remote. Nothing streams to the speakers yet, so no remote is ever sending. Main thread only.
#include "platform/types.h"

class WiimoteSpeaker {
public:
    static constexpr s32 kRemotes = 4;
    // False for a remote outside 0 to 3.
    static bool IsSending(s32 remote) { return remote >= 0 && remote < kRemotes && ms_Sending[remote]; }

    // Every remote stops sending (the HOME-button menu quiets them while it is up).
    static void StopAll() {
        for (bool& sending : ms_Sending) {
            sending = false;
        }
    }
    // The HOME-button menu closed: nothing was held back for it, so nothing resumes.
    static void OnExitHomeMenu() {}

    static inline bool ms_Sending[kRemotes] = {};
};
