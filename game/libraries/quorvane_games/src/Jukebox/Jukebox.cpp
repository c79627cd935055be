#include "Jukebox/Jukebox.h"

#include <cstring>

#include "Common/PlatformTrace.h"
#include "DPR/ThemeManager.h"

namespace QuorvaneMusic {

JukeboxSavedata Jukebox::ms_JukeboxSavedata;
Jukebox gJukebox;

namespace {

struct ThemedPlaylist {
    const char* name;
    const char* titles[6];
    u32 count;
};

constexpr ThemedPlaylist kThemed[Jukebox::kThemedPlaylists] = {
    {"Playlist_New_York",
     {"Room_Theme_NewYork1", "Room_Theme_NewYork2", "Room_Theme_NewYork3", "Room_Theme_NewYork4", "Room_Theme_NewYork5"},
     5},
    {"Playlist_Las_Vegas",
     {"Room_Theme_LasVegas1", "Room_Theme_LasVegas2", "Room_Theme_LasVegas3", "Room_Theme_LasVegas4", "Room_Theme_LasVegas5"},
     5},
    {"Playlist_Tokyo", {"Room_Theme_Tokyo1", "Room_Theme_Tokyo2", "Room_Theme_Tokyo3", "Room_Theme_Tokyo4", "Room_Theme_Tokyo5"}, 5},
    {"Playlist_Krumple_Theme_Horror",
     {"Krumple_Theme_Horror1", "Krumple_Theme_Horror2", "Krumple_Theme_Horror3", "Krumple_Theme_Horror4",
      "Krumple_Theme_Horror5", "Krumple_Theme_Horror6"},
     6},
    {"Playlist_Krumple_Theme_Pirates",
     {"Krumple_Theme_Pirates1", "Krumple_Theme_Pirates2", "Krumple_Theme_Pirates3", "Krumple_Theme_Pirates4"},
     4},
    {"Playlist_Krumple_Theme_Police",
     {"Krumple_Theme_Police1", "Krumple_Theme_Police2", "Krumple_Theme_Police3", "Krumple_Theme_Police4",
      "Krumple_Theme_Police5"},
     5},
    {"Playlist_Krumple_Theme_Glamvox",
     {"Krumple_Theme_Glamvox1", "Krumple_Theme_Glamvox2", "Krumple_Theme_Glamvox3", "Krumple_Theme_Glamvox4",
      "Krumple_Theme_Glamvox5"},
     5},
    {"Playlist_Krumple_Theme_Super",
     {"Krumple_Theme_Super1", "Krumple_Theme_Super2", "Krumple_Theme_Super3", "Krumple_Theme_Super4"},
     4},
    {"Playlist_Krumple_Theme_Tokyo",
     {"Krumple_Theme_Tokyo1", "Krumple_Theme_Tokyo2", "Krumple_Theme_Tokyo3", "Krumple_Theme_Tokyo4",
      "Krumple_Theme_Tokyo5"},
     5},
    {"Playlist_Krumple_Theme_WildWest",
     {"Krumple_Theme_WildWest1", "Krumple_Theme_WildWest2", "Krumple_Theme_WildWest3", "Krumple_Theme_WildWest4",
      "Krumple_Theme_WildWest5"},
     5},
};

constexpr const char* kTitleTracks[] = {"Gameshow_Track1", "Gameshow_Track2", "Gameshow_Track3",
                                        "Gameshow_Track4", "Gameshow_Track5", "Gameshow_Track6"};

}  // namespace

cQuorvanePlaylist* ThemedPlaylists() {
    static cQuorvanePlaylist playlists[Jukebox::kThemedPlaylists];
    return playlists;
}

void JukeboxSavedata::Serialise(OutputStream& out) const {
    out.Write(reinterpret_cast<const unsigned char*>(m_DPRPlaylistName), static_cast<s32>(kNameLength));
    const unsigned char custom = m_bUsingCustomPlaylist ? 1 : 0;
    out.Write(&custom, 1);
}

bool JukeboxSavedata::Deserialise(InputStream& in) {
    unsigned char bytes[kSerialisedSize];
    if (in.Read(bytes, static_cast<s32>(kSerialisedSize)) != static_cast<s32>(kSerialisedSize)) {
        PlatformTrace("JukeboxSavedata::Deserialise - WARNING the stream does not hold the whole %u-byte record\n", kSerialisedSize);
        return false;
    }
    std::memcpy(m_DPRPlaylistName, bytes, kNameLength);
    m_DPRPlaylistName[kNameLength - 1] = '\0';
    m_bUsingCustomPlaylist = bytes[kNameLength] != 0;
    return true;
}

void JukeboxSavedata::SetDefaults() {
    SetPlaylistName("Playlist_New_York");
    m_bUsingCustomPlaylist = false;
}

void JukeboxSavedata::SetPlaylistName(const char* name) {
    std::memset(m_DPRPlaylistName, 0, sizeof m_DPRPlaylistName);
    if (name != nullptr) {
        std::memcpy(m_DPRPlaylistName, name, strnlen(name, kNameLength - 1));
    }
}

int Jukebox::Init() {
    cQuorvaneMusicPlayer* player = cQuorvaneMusicPlayer::Instance();
    player->Init();
    cQuorvanePlaylist* themed = ThemedPlaylists();
    for (u32 i = 0; i < kThemedPlaylists; ++i) {
        themed[i].SetPlaylistName(kThemed[i].name);
        player->AddMultipleTracks(kThemed[i].titles, kThemed[i].count);
        player->GeneratePlaylistFromTrackNames(themed[i], kThemed[i].titles, kThemed[i].count);
        player->AddPlaylist(&themed[i]);
    }
    m_Playlists[0].SetPlaylistName("Playlist_Gameshow");
    player->GeneratePlaylistFromTrackNames(m_Playlists[0], kTitleTracks, sizeof kTitleTracks / sizeof kTitleTracks[0]);
    player->AddPlaylist(&m_Playlists[0]);
    player->GenerateMasterPlaylist(m_Playlists[1]);
    m_Playlists[1].SetPlaylistName("Playlist_Master");
    player->AddPlaylist(&m_Playlists[1]);
    m_Playlists[2].SetPlaylistName("Playlist_Custom");
    player->SetActivePlaylist(&m_Playlists[0]);
    return MODULE_DONE;
}

void Jukebox::PlayDPRPlaylist(bool restart) {
    ms_Playlist = ePLAYLIST_DPR;
    ++ms_PlayRequests;
    cQuorvaneMusicPlayer* player = cQuorvaneMusicPlayer::Instance();
    if (!ms_JukeboxSavedata.m_bUsingCustomPlaylist) {
        const char* themed = nullptr;
        switch (gThemeManager.GetCurrentTheme()) {
            case ThemeManager::e_LAS_VEGAS: themed = "Playlist_Las_Vegas"; break;
            case ThemeManager::e_TOKYO: themed = "Playlist_Tokyo"; break;
            default: themed = "Playlist_New_York"; break;
        }
        const cQuorvanePlaylist* active = player->m_pActivePlaylist;
        if (!player->IsPlaying() || active == nullptr || std::strcmp(active->m_PlaylistName, themed) != 0) {
            gThemeManager.PlayMusic(nullptr);
        }
        if (player->m_pActivePlaylist != nullptr) {
            ms_JukeboxSavedata.SetPlaylistName(player->m_pActivePlaylist->m_PlaylistName);
        }
        return;
    }
    // The player's own choice: every ticked track of every playlist, from a ticked one at random.
    cQuorvanePlaylist& master = gJukebox.m_Playlists[1];
    player->GenerateMasterPlaylist(master);
    ms_JukeboxSavedata.SetPlaylistName(master.m_PlaylistName);
    cQuorvanePlaylist* custom = player->GetPlaylistByName(ms_JukeboxSavedata.m_DPRPlaylistName);
    if (custom == nullptr) {
        return;
    }
    if (custom->GetNumPlayableEntries() == 0) {
        player->Stop();
    }
    if (player->IsPlaying() && player->m_pActivePlaylist == custom && !restart) {
        return;
    }
    const u32 kept = custom->m_CurrentEntry;
    player->SetActivePlaylist(custom);
    custom->m_CurrentEntry = kept;
    player->m_PlayMode = ePlayMode_Random;
    player->Play();
}

void Jukebox::PlayTitlePlaylist(s32) {
    ms_Playlist = ePLAYLIST_TITLE;
    ++ms_PlayRequests;
}

void Jukebox::OpenJukebox(const Callback0<>& closed) { closed(); }

}  // namespace QuorvaneMusic
