#pragma once
// Helpers shared by the music player's model and its implementation.
#include "Jukebox/QuorvaneMusicPlayer.h"

namespace QuorvaneMusic::Detail {

// An index in [0, count) from the music's own random numbers; 0 for a count of 0.
u32 RandomBelow(u32 count);
// Restarts the music's random numbers.
void SeedRandom(s32 seed);

// While a playlist's entries are rebuilt, the playback pointers into it follow their positions: the
// entries' storage may move, and a pointer past the new end becomes null.
class KeptPlayback {
public:
    KeptPlayback(sPlaybackInfo& info, const cQuorvanePlaylist& playlist);
    ~KeptPlayback();
    KeptPlayback(const KeptPlayback&) = delete;
    KeptPlayback& operator=(const KeptPlayback&) = delete;

private:
    sPlaybackInfo& mInfo;
    const cQuorvanePlaylist& mPlaylist;
    s32 mIndex[3] = {-1, -1, -1};
};

}  // namespace QuorvaneMusic::Detail
