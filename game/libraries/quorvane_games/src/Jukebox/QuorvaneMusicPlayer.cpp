#include "Jukebox/QuorvaneMusicPlayer.h"

#include <cstring>

#include "Common/Endian.h"
#include "Common/PlatformTrace.h"
#include "Jukebox/Jukebox.h"
#include "audio/AudioHelper.h"
#include "random_number_manager/RandomNumberManager.h"

namespace QuorvaneMusic {

namespace {

constexpr const char* kDefaultPathMusic[] = {"Gameshow_Track1", "Gameshow_Track2", "Gameshow_Track3",
                                             "Gameshow_Track4", "Gameshow_Track5", "Gameshow_Track6"};

// The largest stored form: every playlist full.
constexpr u32 kMaxStoredBytes = cQuorvaneMusicPlayer::kMaxPlaylists * (4 + cQuorvanePlaylist::kMaxEntries);

// An index in [0, count) from the game's random numbers; 0 when there are none yet.
u32 RandomBelow(u32 count) {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    if (random == nullptr || count == 0) {
        return 0;
    }
    const s32 drawn = random->Rand(0, static_cast<s32>(count));
    return drawn >= 0 && static_cast<u32>(drawn) < count ? static_cast<u32>(drawn) : 0;
}

}  // namespace

void cQuorvanePlaylist::SetDefaults() {
    m_CurrentEntry = 0;
    for (u32 i = 0; i < m_NumEntries; ++i) {
        m_Entries[i].SetDefaults();
    }
}

bool cQuorvanePlaylist::AddEntry(cTrackInfo* info, bool play) {
    if (m_NumEntries >= kMaxEntries) {
        return false;
    }
    sPlaylistEntry& entry = m_Entries[m_NumEntries];
    entry.pInfo = info;
    entry.index = m_NumEntries;
    entry.play = play;
    ++m_NumEntries;
    return true;
}

u32 cQuorvanePlaylist::GetNumPlayableEntries() const {
    u32 count = 0;
    for (u32 i = 0; i < m_NumEntries; ++i) {
        count += m_Entries[i].play ? 1 : 0;
    }
    return count;
}

void cQuorvanePlaylist::SetPlaylistName(const char* name) {
    std::memset(m_PlaylistName, 0, sizeof m_PlaylistName);
    if (name != nullptr) {
        std::strncpy(m_PlaylistName, name, kNameLength - 1);
    }
}

cQuorvaneMusicPlayer* cQuorvaneMusicPlayer::Instance() {
    static cQuorvaneMusicPlayer* player = [] {
        static cQuorvaneMusicPlayer built;
        built.AddToList();
        built.SetDefaults();
        ms_pInstance = &built;
        return &built;
    }();
    return player;
}

void cQuorvaneMusicPlayer::Serialise(OutputStream& out) const {
    for (u32 p = 0; p < m_NumPlaylists; ++p) {
        const cQuorvanePlaylist& playlist = *m_Playlists[p];
        unsigned char word[4];
        Zeph::Endian::big_put(word, playlist.m_CurrentEntry, 4);
        out.Write(word, 4);
        for (u32 e = 0; e < playlist.m_NumEntries; ++e) {
            const unsigned char play = playlist.m_Entries[e].play ? 1 : 0;
            out.Write(&play, 1);
        }
    }
}

bool cQuorvaneMusicPlayer::Deserialise(InputStream& in) {
    u32 size = 0;
    for (u32 p = 0; p < m_NumPlaylists; ++p) {
        size += 4 + m_Playlists[p]->m_NumEntries;
    }
    unsigned char bytes[kMaxStoredBytes];
    if (in.Read(bytes, static_cast<s32>(size)) != static_cast<s32>(size)) {
        PlatformTrace("cQuorvaneMusicPlayer::Deserialise - WARNING the stream does not hold the whole %u-byte record\n", size);
        return false;
    }
    const unsigned char* at = bytes;
    for (u32 p = 0; p < m_NumPlaylists; ++p) {
        cQuorvanePlaylist& playlist = *m_Playlists[p];
        const u32 current = Zeph::Endian::big_get(at, 4);
        at += 4;
        playlist.m_CurrentEntry = current < playlist.m_NumEntries ? current : 0;
        for (u32 e = 0; e < playlist.m_NumEntries; ++e) {
            playlist.m_Entries[e].play = *at++ != 0;
        }
    }
    return true;
}

void cQuorvaneMusicPlayer::SetDefaults() {
    for (u32 p = 0; p < m_NumPlaylists; ++p) {
        m_Playlists[p]->SetDefaults();
    }
}

void cQuorvaneMusicPlayer::Init() {
    m_NumTracks = 0;
    m_NumPlaylists = 0;
    m_pActivePlaylist = nullptr;
    mpCurrent = nullptr;
    m_PlayMode = ePlayMode_Sequential;
    AddMultipleTracks(kDefaultPathMusic, sizeof kDefaultPathMusic / sizeof kDefaultPathMusic[0]);
}

cTrackInfo* cQuorvaneMusicPlayer::AddTrack(const char* title) {
    if (title == nullptr || m_NumTracks >= kMaxTracks) {
        return nullptr;
    }
    cTrackInfo& track = m_GameTracks[m_NumTracks];
    track.type = eMusicType_Game;
    track.trackId = audio::helper::MakeHash(title);
    track.pTrackTitle = title;
    m_Tracks[m_NumTracks++] = &track;
    return &track;
}

void cQuorvaneMusicPlayer::AddMultipleTracks(const char* const* titles, u32 count) {
    for (u32 i = 0; i < count; ++i) {
        AddTrack(titles[i]);
    }
}

cTrackInfo* cQuorvaneMusicPlayer::FindTrack(const char* title) {
    for (u32 i = 0; title != nullptr && i < m_NumTracks; ++i) {
        if (std::strcmp(m_Tracks[i]->pTrackTitle, title) == 0) {
            return m_Tracks[i];
        }
    }
    return nullptr;
}

void cQuorvaneMusicPlayer::GeneratePlaylistFromTrackNames(cQuorvanePlaylist& playlist, const char* const* titles, u32 count) {
    playlist.RemoveAll();
    for (u32 i = 0; i < count; ++i) {
        if (cTrackInfo* track = FindTrack(titles[i]); track != nullptr) {
            playlist.AddEntry(track, false);
        }
    }
}

void cQuorvaneMusicPlayer::GenerateMasterPlaylist(cQuorvanePlaylist& playlist) {
    playlist.RemoveAll();
    for (u32 p = 0; p < m_NumPlaylists; ++p) {
        cQuorvanePlaylist& source = *m_Playlists[p];
        if (&source == &playlist) {
            continue;
        }
        for (u32 e = 0; e < source.m_NumEntries; ++e) {
            playlist.AddEntry(source.m_Entries[e].pInfo, source.m_Entries[e].play);
        }
    }
    u32 ticked[cQuorvanePlaylist::kMaxEntries];
    u32 numTicked = 0;
    for (u32 e = 0; e < playlist.m_NumEntries; ++e) {
        if (playlist.m_Entries[e].play) {
            ticked[numTicked++] = e;
        }
    }
    playlist.m_CurrentEntry = numTicked != 0 ? ticked[RandomBelow(numTicked)] : 0;
}

bool cQuorvaneMusicPlayer::AddPlaylist(cQuorvanePlaylist* playlist) {
    if (playlist == nullptr || m_NumPlaylists >= kMaxPlaylists) {
        return false;
    }
    m_Playlists[m_NumPlaylists++] = playlist;
    return true;
}

cQuorvanePlaylist* cQuorvaneMusicPlayer::GetPlaylist(s32 i) const {
    return i >= 0 && static_cast<u32>(i) < m_NumPlaylists ? m_Playlists[i] : nullptr;
}

cQuorvanePlaylist* cQuorvaneMusicPlayer::GetPlaylistByName(const char* name) const {
    for (u32 p = 0; name != nullptr && p < m_NumPlaylists; ++p) {
        if (std::strcmp(m_Playlists[p]->m_PlaylistName, name) == 0) {
            return m_Playlists[p];
        }
    }
    return nullptr;
}

void cQuorvaneMusicPlayer::SetActivePlaylist(cQuorvanePlaylist* playlist) {
    m_pActivePlaylist = playlist;
    if (playlist != nullptr) {
        const bool random = m_PlayMode == ePlayMode_Random && playlist->m_NumEntries != 0;
        playlist->m_CurrentEntry = random ? RandomBelow(playlist->m_NumEntries) : 0;
    }
}

bool cQuorvaneMusicPlayer::Play() {
    if (m_pActivePlaylist == nullptr) {
        return false;
    }
    if (Jukebox::ms_JukeboxSavedata.m_bUsingCustomPlaylist && m_pActivePlaylist->GetNumPlayableEntries() == 0) {
        return false;
    }
    mpCurrent = m_pActivePlaylist->GetEntry(m_pActivePlaylist->m_CurrentEntry);
    if (mpCurrent == nullptr) {
        return false;
    }
    mStopped = false;
    return true;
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
