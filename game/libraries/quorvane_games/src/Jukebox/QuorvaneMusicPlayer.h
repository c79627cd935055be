#pragma once
// The music player, as the front-end flows drive it: stopping the music and playing an event before
// the music carries on. No music engine is attached: the player keeps whether it was stopped and the
// event asked for last. Main thread only.
#include "platform/types.h"

namespace QuorvaneMusic {

class cQuorvaneMusicPlayer {
public:
    static cQuorvaneMusicPlayer* Instance();

    void Stop() { mStopped = true; }
    // Plays the named event, then the music goes on; a null name asks for nothing.
    void PlayEventThenContinue(const char* event);

    bool mStopped = false;
    const char* mLastEvent = nullptr;
    u32 mEventRequests = 0;
};

}  // namespace QuorvaneMusic
