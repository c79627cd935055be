#pragma once
// The music player's model: a catalogue of named tracks (each an event of the music project), the
// playlists registered over it, one active playlist and the playback pointers. The player is also a save
// record of the whole console: for every registered playlist, in registration order, the entry to play
// next and each entry's tick. The playing itself is the implementation's (Path/QuorvaneMusicPlayerPATH).
// Main thread only, except where the implementation says otherwise.
#include <vector>

#include "Common/Callback.h"
#include "Profile/ISaveData.h"
#include "platform/types.h"

namespace QuorvaneMusic {

enum eMusicType : s32 { eMusicType_Game = 0, eMusicType_User = 1, eMusicType_NumTypes = 2 };

enum ePlayState : s32 {
    ePlayState_Stopped = 0,
    ePlayState_Playing = 1,
    ePlayState_Paused = 2,
    ePlayState_ChangingTracks = 3,
    ePlayState_PlayingEvent = 4,
    ePlayState_NumStates = 5,
};

// Only random changes anything: shuffle plays as sequential.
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
    // Always the entry's position: entries are only appended or all removed.
    u32 index = 0;
    bool play = false;
};

class cQuorvanePlaylist {
public:
    static constexpr u32 kNameLength = 255;

    virtual ~cQuorvanePlaylist() = default;
    // The entry to play next is the first; nothing ticked.
    virtual void SetDefaults();

    // Appends {info, its position, play}; true.
    bool AddEntry(cTrackInfo* info, bool play);
    // Keeps the storage, so entries appended again land where the old ones were.
    void RemoveAll() { m_Entries.clear(); }
    u32 GetNumEntries() const { return static_cast<u32>(m_Entries.size()); }
    u32 GetNumPlayableEntries() const;
    // Null at or past the entry count.
    sPlaylistEntry* GetEntry(u32 i) { return i < m_Entries.size() ? &m_Entries[i] : nullptr; }
    const sPlaylistEntry* GetEntry(u32 i) const { return i < m_Entries.size() ? &m_Entries[i] : nullptr; }
    // Copies at most 254 characters, so the name stays terminated.
    void SetPlaylistName(const char* name);

    char m_PlaylistName[kNameLength] = {};
    std::vector<sPlaylistEntry> m_Entries;
    u32 m_CurrentEntry = 0;
};

struct sPlaybackInfo {
    sPlaylistEntry* pCurrent = nullptr;  // the entry armed last
    sPlaylistEntry* pNext = nullptr;     // the entry chosen to follow it
    sPlaylistEntry* pLast = nullptr;     // the entry armed before it
};

class cQuorvaneMusicPlayer : public ISaveData {
public:
    // The single player (the PATH implementation), built and linked into the save list on the first call.
    static cQuorvaneMusicPlayer* Instance();
    // The player when built, else null; builds nothing.
    static cQuorvaneMusicPlayer* InstanceIfBuilt() { return ms_pInstance; }

    ~cQuorvaneMusicPlayer() override = default;

    // Per playlist in registration order: the entry to play next (big-endian 32-bit), then one byte per
    // entry, its tick.
    void Serialise(OutputStream& out) const override;
    // All or nothing: a stream that does not hold every playlist's bytes leaves them all as they were.
    // A stored entry to play next past its playlist reads as the first.
    bool Deserialise(InputStream& in) override;
    // Each registered playlist's own defaults.
    void SetDefaults() override;

    // No playlists, none active, sequential, repeating.
    virtual void Init();
    // Both callbacks become empty.
    virtual void Deinit();
    virtual void Update() = 0;
    virtual bool IsPlaying() { return m_PlayState == ePlayState_Playing; }
    // Empties the target, then appends every entry of the other registered playlists with their ticks;
    // the entry to play next is one of the ticked ones at random (the first when none is ticked).
    virtual void GenerateMasterPlaylist(cQuorvanePlaylist& target) = 0;
    virtual void GenerateMasterGamePlaylist(cQuorvanePlaylist& target) = 0;
    virtual void GenerateMasterUserPlaylist(cQuorvanePlaylist& target) = 0;
    virtual bool Play() = 0;
    virtual bool Stop() = 0;
    virtual bool Pause() = 0;
    virtual bool UnPause() = 0;
    virtual bool Next() = 0;
    virtual bool Previous() = 0;
    virtual bool GetPlaybackInfo(sPlaybackInfo& info) = 0;
    virtual cTrackInfo* AddTrack(const char* title) = 0;
    virtual cTrackInfo* AddMultipleTracks(const char* const* titles, u32 count) = 0;
    virtual bool RemoveTrack(const char* title) = 0;
    virtual bool PlayEventThenContinue(const char* eventName) = 0;

    // Appends the playlist (duplicates are not refused); true.
    bool AddPlaylist(cQuorvanePlaylist* playlist);
    s32 GetNumPlaylists() const { return static_cast<s32>(m_Playlists.size()); }
    // Null outside 0 to count - 1.
    cQuorvanePlaylist* GetPlaylist(s32 i) const;
    // The playlist after p among positions 0 to count - 3: the last registered one is never returned.
    cQuorvanePlaylist* GetNextPlaylist(const cQuorvanePlaylist* p) const;
    // The playlist before p; null for the first, an unregistered one, or fewer than two.
    cQuorvanePlaylist* GetPrevPlaylist(const cQuorvanePlaylist* p) const;
    // The first registered playlist of that name (exact); null when none.
    cQuorvanePlaylist* GetPlaylistByName(const char* name) const;
    // Its entry to play next becomes the first, or one at random in random mode.
    void SetActivePlaylist(cQuorvanePlaylist* playlist);
    bool IsPaused() const { return m_PlayState == ePlayState_Paused; }
    void ClearCallbacks();
    // Appends the first catalogue track of each title, unticked; titles without a track are skipped.
    void GeneratePlaylistFromTrackNames(cQuorvanePlaylist& playlist, const char* const* names, u32 count);

    std::vector<cTrackInfo*> m_Tracks;
    std::vector<cQuorvanePlaylist*> m_Playlists;
    cQuorvanePlaylist* m_pActivePlaylist = nullptr;
    sPlaybackInfo m_Info;
    ePlayState m_PlayState = ePlayState_Stopped;
    ePlayMode m_PlayMode = ePlayMode_Sequential;
    Callback1<sPlaybackInfo*> m_TrackStartedCallback;
    Callback1<cQuorvanePlaylist*> m_PlaylistEndedCallback;
    bool m_bRepeat = false;

protected:
    cQuorvaneMusicPlayer() : ISaveData(-1) {}

    static inline cQuorvaneMusicPlayer* ms_pInstance = nullptr;
};

}  // namespace QuorvaneMusic
