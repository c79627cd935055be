#pragma once
// The game's music state machine as far as trigger volumes reach it: a trigger notification handed on
// to the wander music. The states and the wander and combat handlers are not attached yet, so the
// conductor only records the notifications it was given. Main thread only.
#include "platform/types.h"

class MusicConductor {
public:
    // The wander music's notification that a trigger volume was left (audio triggers send it on entering too).
    void ExitedTrigger(u32 hash) {
        ++mExitedTriggerCount;
        mLastExitedTrigger = hash;
    }

    u32 mExitedTriggerCount = 0;
    u32 mLastExitedTrigger = 0;
};
