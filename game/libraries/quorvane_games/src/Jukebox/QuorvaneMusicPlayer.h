#pragma once
// The music player: a catalogue of named tracks, the playlists the jukebox registers over it, and one
// active playlist. It is also a save record of the whole console: for every registered playlist, in
// registration order, the entry to play next and each entry's tick. No music engine is attached: the
// player keeps the entry it armed, whether it plays or was stopped, and the event asked for last. Main
// thread only.
#include "Profile/ISaveData.h"
#include "platform/types.h"

namespace QuorvaneMusic {

enum eMusicType : s32 { eMusicType_Game = 0, eMusicType_User = 1, eMusicType_NumTypes = 2 };

enum ePlayMode : s32 { ePlayMode_Sequential = 0, ePlayMode_Shuffle = 1, ePlayMode_Random = 2, ePlayMode_NumModes = 3 };

class cTrackInfo {
public:
    virtual ~cTrackInfo() = default;

    eMusicType type = eMusicType_NumTypes;
    u32 trackId = 0;
    // Not owned: the title outlives the player.
    const char* pTrackTitle = nullptr;
};

struct sPlaylistEntry {
    virtual ~sPlaylistEntry() = default;
    virtual void SetDefaults() { play = false; }

    cTrackInfo* pInfo = nullptr;
    u32 index = 0;
    bool play = false;
};

class cQuorvanePlaylist {
public:
    static constexpr u32 kNameLength = 255;
    // Room for the master playlist, which gathers every other playlist's entries.
    static constexpr u32 kMaxEntries = 64;

    virtual ~cQuorvanePlaylist() = default;
    // The entry to play next is the first; nothing ticked.
    virtual void SetDefaults();

    // Appends the track; false, adding nothing, when the playlist is full.
    bool AddEntry(cTrackInfo* info, bool play);
    void RemoveAll() { m_NumEntries = 0; }
    u32 GetNumEntries() const { return m_NumEntries; }
    u32 GetNumPlayableEntries() const;
    // Null at or past the entry count.
    sPlaylistEntry* GetEntry(u32 i) { return i < m_NumEntries ? &m_Entries[i] : nullptr; }
    // Copies at most 254 characters, so the name stays terminated.
    void SetPlaylistName(const char* name);

    char m_PlaylistName[kNameLength] = {};
    sPlaylistEntry m_Entries[kMaxEntries];
    u32 m_NumEntries = 0;
    u32 m_CurrentEntry = 0;
};

class cQuorvaneMusicPlayer : public ISaveData {
public:
    static constexpr u32 kMaxTracks = 60;
    static constexpr u32 kMaxPlaylists = 16;

    // The single player, built and linked into the save list on the first call (defaults set).
    static cQuorvaneMusicPlayer* Instance();
    // The player when built, else null; builds nothing.
    static cQuorvaneMusicPlayer* InstanceIfBuilt() { return ms_pInstance; }

    // Per playlist in registration order: the entry to play next (big-endian 32-bit), then one byte per
    // entry, its tick.
    void Serialise(OutputStream& out) const override;
    // All or nothing: a stream that does not hold every playlist's bytes leaves them all as they were.
    // A stored entry to play next past its playlist reads as the first.
    bool Deserialise(InputStream& in) override;
    // Each playlist's own defaults.
    void SetDefaults() override;

    // Empties the catalogue and the playlists, then adds the six game-show tracks.
    void Init();
    // Adds a track of the game's music to the catalogue; null when the catalogue is full.
    cTrackInfo* AddTrack(const char* title);
    void AddMultipleTracks(const char* const* titles, u32 count);
    // The catalogue's track of that title; null when there is none.
    cTrackInfo* FindTrack(const char* title);
    // Empties the playlist, then appends the catalogue tracks of those titles, unticked; titles not in the
    // catalogue are left out.
    void GeneratePlaylistFromTrackNames(cQuorvanePlaylist& playlist, const char* const* titles, u32 count);
    // Empties the playlist, then appends every entry of the registered playlists, with their ticks; its
    // entry to play next is one of the ticked ones, at random (the first when none is ticked).
    void GenerateMasterPlaylist(cQuorvanePlaylist& playlist);
    // Appends the playlist (duplicates are not refused); false when the list is full.
    bool AddPlaylist(cQuorvanePlaylist* playlist);
    s32 GetNumPlaylists() const { return static_cast<s32>(m_NumPlaylists); }
    // Null outside 0 to count - 1.
    cQuorvanePlaylist* GetPlaylist(s32 i) const;
    // The first registered playlist of that name (exact); null when none.
    cQuorvanePlaylist* GetPlaylistByName(const char* name) const;
    // The playlist to play; its entry to play next becomes the first, or one at random in random mode.
    void SetActivePlaylist(cQuorvanePlaylist* playlist);

    // Arms the active playlist's entry to play next; false, changing nothing, without an active playlist,
    // without that entry, or with the jukebox's custom choice on and nothing ticked in the playlist.
    bool Play();
    bool IsPlaying() const { return mpCurrent != nullptr && !mStopped; }
    void Stop() { mStopped = true; }
    // The music goes on after a Stop.
    void UnPause() { mStopped = false; }
    // Plays the named event, then the music goes on; a null name asks for nothing.
    void PlayEventThenContinue(const char* event);

    cTrackInfo m_GameTracks[kMaxTracks];
    cTrackInfo* m_Tracks[kMaxTracks] = {};
    u32 m_NumTracks = 0;
    cQuorvanePlaylist* m_Playlists[kMaxPlaylists] = {};
    u32 m_NumPlaylists = 0;
    cQuorvanePlaylist* m_pActivePlaylist = nullptr;
    ePlayMode m_PlayMode = ePlayMode_Sequential;

    // The entry armed last; null until a Play succeeds.
    sPlaylistEntry* mpCurrent = nullptr;
    bool mStopped = false;
    const char* mLastEvent = nullptr;
    u32 mEventRequests = 0;

private:
    cQuorvaneMusicPlayer() : ISaveData(-1) {}

    static inline cQuorvaneMusicPlayer* ms_pInstance = nullptr;
};

}  // namespace QuorvaneMusic
