#pragma once
// The jukebox: at start-up it builds the music player's catalogue and registers its twelve playlists (the
// ten themed ones, the title playlist and the master playlist that gathers all the others). It decides
// what plays in the hub room (the room theme's playlist, or the player's own ticks across all playlists),
// starts the title playlist when asked (at once or after a delay), drives the player every step, and runs
// the jukebox's screens: the menu, the track list and the preview, where entries are ticked. The hub
// room's playlist name and the custom choice are kept in a save record. Main thread only.
#include "Common/Callback.h"
#include "Jukebox/JukeboxScreens.h"
#include "Jukebox/QuorvaneMusicPlayer.h"
#include "ModuleSystem/iModule.h"
#include "Profile/ISaveData.h"
#include "platform/types.h"

class GUIScreen;

namespace QuorvaneMusic {

class cFeJBControls;
class cFePlaylistControls;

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
    static constexpr u32 kThemedPlaylists = 10;

    const char* GetpModuleName() const override { return "Jukebox"; }
    // Builds the player, its catalogue and the twelve playlists; the title playlist becomes active.
    int Init() override;
    int DeInit() override;
    // The player's step, then the title playlist once its time has come.
    int SimUpdate(const cTime& now) override;

    // Shows the jukebox's menu on the screen layer; `closed` is called once when the menu is left.
    bool OpenJukebox(GUIScreen& screen, const Callback0<void>& closed);
    // The menu again, the track list reset to the first playlist; false without a screen layer.
    bool OpenJukebox();
    void CloseJukebox();
    // While the menu is up: the custom choice inverted, shown, and the hub's music switched at once.
    void ToggleUsingCustomPlaylist();
    bool OpenTracklistControl();
    // Plays the entry of the shown playlist and shows its preview; an index without an entry does nothing.
    void FlowToTrackPreview(u32 index);
    static void SelectionMadeCallback(Jukebox* self, JukeBoxMenuChoice choice);
    static void TracklistResult(Jukebox* self, JukeBoxPlaylistChoice choice);
    static void TrackPreviewResult(Jukebox* self, JukeBoxPreviewChoice choice);

    // "Playlist_Gameshow" at once for a zero delay, else once the game clock has advanced by the delay
    // (a later call replaces a pending time). True.
    bool PlayTitlePlaylist(cTime delay);
    void SetDPRPlaylist(const char* name) { ms_JukeboxSavedata.SetPlaylistName(name); }
    // The hub room's music: the playlist of the main profile's room theme (left alone while it plays), or
    // with the custom choice on the master playlist of every ticked track (left alone while it plays
    // unless `restart`; silent when nothing is ticked). The playlist's name is kept in the save record.
    bool PlayDPRPlaylist(bool restart);
    // The master playlist is the player's active one: the games leave their own music out.
    bool IsCustomPlaylistActive() const;

    // The title playlist, the master playlist and the custom playlist (named, never filled).
    cQuorvanePlaylist m_Playlists[3];
    GUIScreen* m_pScreen = nullptr;
    cFeJBControls* m_pJukeboxControlScreen = nullptr;
    cFePlaylistControls* m_pPlaylistControlScreen = nullptr;
    cFeTrackControls* m_pTrackControlScreen = nullptr;
    cFeJukeBoxMenuScreen* m_pJukeBoxMenuScreen = nullptr;
    cQuorvanePlaylist* m_pPlaylist = nullptr;
    sPlaylistEntry* m_pPlaylistEntry = nullptr;
    // Game-clock time at which the title playlist starts; 0 when none is pending.
    cTime m_PlayTitlePlaylistDelay{0};
    Callback0<void> m_JukeboxClosedCallback;

    static JukeboxSavedata ms_JukeboxSavedata;
};

extern Jukebox gJukebox;

// The ten themed playlists, registration positions 0 to 9.
cQuorvanePlaylist* ThemedPlaylists();

}  // namespace QuorvaneMusic
