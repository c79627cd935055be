#pragma once
// The jukebox: at start-up it builds the music player's catalogue and registers its twelve playlists (the
// ten themed ones, the title playlist and the master playlist that gathers all the others), and it
// keeps the hub room's playlist name and the custom choice in a save record. It starts the hub room's
// music; the title playlist asked for is only kept. Main thread only.
#include "Common/Callback.h"
#include "Jukebox/QuorvaneMusicPlayer.h"
#include "ModuleSystem/iModule.h"
#include "Profile/ISaveData.h"
#include "platform/types.h"

namespace QuorvaneMusic {

// The console's jukebox choice. Stored form (256 bytes): the hub room's playlist name as 255 bytes of
// 8-bit text, then the custom choice (one byte).
class JukeboxSavedata : public ISaveData {
public:
    static constexpr u32 kNameLength = 255;
    static constexpr u32 kSerialisedSize = kNameLength + 1;

    JukeboxSavedata() : ISaveData(-1) { SetDefaults(); }

    void Serialise(OutputStream& out) const override;
    // All or nothing; the name's last byte is forced to 0, so a stored name always ends in the field.
    bool Deserialise(InputStream& in) override;
    // "Playlist_New_York", custom choice off.
    void SetDefaults() override;

    // Copies at most 254 characters; the last byte stays 0.
    void SetPlaylistName(const char* name);

    char m_DPRPlaylistName[kNameLength];
    bool m_bUsingCustomPlaylist;
};

class Jukebox : public iModule {
public:
    enum Playlist : s32 { ePLAYLIST_NONE = 0, ePLAYLIST_TITLE = 1, ePLAYLIST_DPR = 2 };
    static constexpr u32 kThemedPlaylists = 10;

    const char* GetpModuleName() const override { return "Jukebox"; }
    // Builds the player, its catalogue and the twelve playlists; the title playlist becomes active.
    int Init() override;
    int DeInit() override { return MODULE_DONE; }

    // The hub room's music: the playlist of the main profile's room theme (left alone while it plays), or
    // with the custom choice on the master playlist of every ticked track (left alone while it plays
    // unless `restart`; silent when nothing is ticked). The playlist's name is kept in the save record.
    static void PlayDPRPlaylist(bool restart);
    static void PlayTitlePlaylist(s32 fadeMs);
    // Opens the jukebox screen; `closed` runs when it closes. No jukebox screen is built yet: it closes
    // at once, so that whoever opened it gets the screen back.
    static void OpenJukebox(const Callback0<>& closed);

    // The title playlist, the master playlist and the custom playlist (named, never filled).
    cQuorvanePlaylist m_Playlists[3];

    static inline Playlist ms_Playlist = ePLAYLIST_NONE;
    static inline u32 ms_PlayRequests = 0;
    static JukeboxSavedata ms_JukeboxSavedata;
};

extern Jukebox gJukebox;

// The ten themed playlists, registration positions 0 to 9.
cQuorvanePlaylist* ThemedPlaylists();

}  // namespace QuorvaneMusic
