#pragma once
// The jukebox, as the shell and the hub start its playlists. No music engine is attached: the playlist
// asked for last is kept. Main thread only.
#include "platform/types.h"

namespace QuorvaneMusic {

class Jukebox {
public:
    enum Playlist : s32 { ePLAYLIST_NONE = 0, ePLAYLIST_TITLE = 1, ePLAYLIST_DPR = 2 };

    // The hub's playlist for the current theme.
    static void PlayDPRPlaylist(bool fade);
    static void PlayTitlePlaylist(s32 fadeMs);

    static inline Playlist ms_Playlist = ePLAYLIST_NONE;
    static inline u32 ms_PlayRequests = 0;
};

}  // namespace QuorvaneMusic
