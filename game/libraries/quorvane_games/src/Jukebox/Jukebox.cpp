#include "Jukebox/Jukebox.h"

namespace QuorvaneMusic {

void Jukebox::PlayDPRPlaylist(bool) {
    ms_Playlist = ePLAYLIST_DPR;
    ++ms_PlayRequests;
}

void Jukebox::PlayTitlePlaylist(s32) {
    ms_Playlist = ePLAYLIST_TITLE;
    ++ms_PlayRequests;
}

}  // namespace QuorvaneMusic
