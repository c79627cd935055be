#include "Jukebox/QuorvaneMusicPlayer.h"

namespace QuorvaneMusic {

cQuorvaneMusicPlayer* cQuorvaneMusicPlayer::Instance() {
    static cQuorvaneMusicPlayer player;
    return &player;
}

void cQuorvaneMusicPlayer::PlayEventThenContinue(const char* event) {
    if (event == nullptr) {
        return;
    }
    mLastEvent = event;
    mStopped = false;
    ++mEventRequests;
}

}  // namespace QuorvaneMusic
