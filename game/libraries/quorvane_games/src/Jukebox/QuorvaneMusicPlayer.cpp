/*
 * Keeps the part of the music player that does not depend on an audio engine: the registered
 * playlists, their ticks and current entries, the saved record of both, and the music's random
 * numbers. Playlists are held by pointer in order of registration, and that order fixes both the
 * layout of the record and the steps between neighbours. Init empties the list, so playlists are
 * registered after it, and filled before Deserialise, which sizes its read by their entries. Code
 * that rebuilds a playlist holds a KeptPlayback meanwhile, so that the playback pointers survive.
 */
#include "Jukebox/QuorvaneMusicPlayer.h"

#include <cstring>

#include "Common/Endian.h"
#include "Common/PlatformTrace.h"
#include "Jukebox/MusicPlayerDetail.h"
#include "random_number_manager/RandomNumber.h"
#include "random_number_manager/RandomNumberManager.h"

namespace QuorvaneMusic {

namespace {

// The music's choices are cosmetic: they draw from a stream of their own, so that a track ending or a
// sting giving way never moves the game's critical sequence (which decides a hosted game's cards and
// turns). It starts where the critical stream starts, at each Init.
RandomNumber s_MusicRandom;

}  // namespace

// A draw outside [0, count) becomes 0, so callers can index with the result directly whenever
// count is not 0.
u32 Detail::RandomBelow(u32 count) {
    if (count == 0) {
        return 0;
    }
    const s32 drawn = s_MusicRandom.Rand(0, static_cast<s32>(count));
    return drawn >= 0 && static_cast<u32>(drawn) < count ? static_cast<u32>(drawn) : 0;
}

void Detail::SeedRandom(s32 seed) { s_MusicRandom.SetSeed(seed); }

// Turns each pointer into a position while the old storage still exists. A pointer into another
// playlist, or null, keeps -1 and is left untouched at the end.
Detail::KeptPlayback::KeptPlayback(sPlaybackInfo& info, const cQuorvanePlaylist& playlist) : mInfo(info), mPlaylist(playlist) {
    sPlaylistEntry** pointers[] = {&info.pCurrent, &info.pNext, &info.pLast};
    for (u32 i = 0; i < 3; ++i) {
        const sPlaylistEntry* entry = *pointers[i];
        const sPlaylistEntry* first = playlist.m_Entries.data();
        if (entry != nullptr && entry >= first && entry < first + playlist.m_Entries.size()) {
            mIndex[i] = static_cast<s32>(entry - first);
        }
    }
}

// Positions are restored, not tracks: a pointer to entry 2 leads to whatever is third after the
// rebuild, or becomes null if only two entries remain. Both references must still be alive here.
Detail::KeptPlayback::~KeptPlayback() {
    sPlaylistEntry** pointers[] = {&mInfo.pCurrent, &mInfo.pNext, &mInfo.pLast};
    for (u32 i = 0; i < 3; ++i) {
        if (mIndex[i] >= 0) {
            const u32 index = static_cast<u32>(mIndex[i]);
            *pointers[i] = index < mPlaylist.m_Entries.size() ? const_cast<sPlaylistEntry*>(&mPlaylist.m_Entries[index]) : nullptr;
        }
    }
}

void cQuorvanePlaylist::SetDefaults() {
    m_CurrentEntry = 0;
    for (sPlaylistEntry& entry : m_Entries) {
        entry.SetDefaults();
    }
}

bool cQuorvanePlaylist::AddEntry(cTrackInfo* info, bool play) {
    sPlaylistEntry entry;
    entry.pInfo = info;
    // Taken before the push, so index equals the entry's position; the player relies on that when
    // it stores an index as the current entry. The push may move the storage and so invalidate
    // pointers to entries.
    entry.index = GetNumEntries();
    entry.play = play;
    m_Entries.push_back(entry);
    return true;
}

u32 cQuorvanePlaylist::GetNumPlayableEntries() const {
    u32 count = 0;
    for (const sPlaylistEntry& entry : m_Entries) {
        count += entry.play ? 1 : 0;
    }
    return count;
}

// The buffer is zeroed first and at most kNameLength - 1 bytes are copied, so a long name is cut
// but still terminated. Null leaves the name empty.
void cQuorvanePlaylist::SetPlaylistName(const char* name) {
    std::memset(m_PlaylistName, 0, sizeof m_PlaylistName);
    if (name != nullptr) {
        std::memcpy(m_PlaylistName, name, strnlen(name, kNameLength - 1));
    }
}

// Each playlist gives four big-endian bytes for its current entry and one byte per tick: playlists
// of 6 and 10 entries make 10 + 14 = 24 bytes. No names or counts are written, so reading needs
// the same playlists in the same order and of the same lengths.
void cQuorvaneMusicPlayer::Serialise(OutputStream& out) const {
    for (const cQuorvanePlaylist* playlist : m_Playlists) {
        unsigned char word[4];
        Zeph::Endian::big_put(word, playlist->m_CurrentEntry, 4);
        out.Write(word, 4);
        for (const sPlaylistEntry& entry : playlist->m_Entries) {
            const unsigned char play = entry.play ? 1 : 0;
            out.Write(&play, 1);
        }
    }
}

bool cQuorvaneMusicPlayer::Deserialise(InputStream& in) {
    u32 size = 0;
    for (const cQuorvanePlaylist* playlist : m_Playlists) {
        size += 4 + playlist->GetNumEntries();
    }
    // The whole record is read before anything is changed, so a short stream leaves the playlists
    // as they were.
    std::vector<unsigned char> bytes(size);
    if (size != 0 && in.Read(bytes.data(), static_cast<s32>(size)) != static_cast<s32>(size)) {
        PlatformTrace("cQuorvaneMusicPlayer::Deserialise - WARNING the stream does not hold the whole %u-byte record\n", size);
        return false;
    }
    const unsigned char* at = bytes.data();
    for (cQuorvanePlaylist* playlist : m_Playlists) {
        const u32 current = Zeph::Endian::big_get(at, 4);
        at += 4;
        // A saved position past the present entries falls back to the first.
        playlist->m_CurrentEntry = current < playlist->GetNumEntries() ? current : 0;
        for (sPlaylistEntry& entry : playlist->m_Entries) {
            entry.play = *at++ != 0;
        }
    }
    return true;
}

void cQuorvaneMusicPlayer::SetDefaults() {
    for (cQuorvanePlaylist* playlist : m_Playlists) {
        playlist->SetDefaults();
    }
}

void cQuorvaneMusicPlayer::Init() {
    // The jukebox registers its playlists after this at every start-up: a second start-up in the process
    // would otherwise list each twice, and the saved record would grow with them.
    m_Playlists.clear();
    Detail::SeedRandom(RandomNumberManager::kInitialCriticalSeed);
    // With no active playlist, playback cannot start until SetActivePlaylist is called.
    m_pActivePlaylist = nullptr;
    m_PlayMode = ePlayMode_Sequential;
    m_bRepeat = true;
}

void cQuorvaneMusicPlayer::Deinit() { ClearCallbacks(); }

// Only the pointer is kept, so the playlist must outlive its registration.
bool cQuorvaneMusicPlayer::AddPlaylist(cQuorvanePlaylist* playlist) {
    m_Playlists.push_back(playlist);
    return true;
}

cQuorvanePlaylist* cQuorvaneMusicPlayer::GetPlaylist(s32 i) const {
    return i >= 0 && i < GetNumPlaylists() ? m_Playlists[static_cast<u32>(i)] : nullptr;
}

// With five registered, position 2 leads to 3, while 3, the last and an unregistered playlist give
// null.
cQuorvanePlaylist* cQuorvaneMusicPlayer::GetNextPlaylist(const cQuorvanePlaylist* p) const {
    // Positions 0 to n - 3: the master playlist, registered last, is never stepped onto.
    for (s32 i = 0; i + 2 < GetNumPlaylists(); ++i) {
        if (m_Playlists[static_cast<u32>(i)] == p) {
            return m_Playlists[static_cast<u32>(i) + 1];
        }
    }
    return nullptr;
}

// Unlike the step forward, this one also works from the last playlist; the first has no
// predecessor and gives null.
cQuorvanePlaylist* cQuorvaneMusicPlayer::GetPrevPlaylist(const cQuorvanePlaylist* p) const {
    for (s32 i = GetNumPlaylists() - 1; i >= 1; --i) {
        if (m_Playlists[static_cast<u32>(i)] == p) {
            return m_Playlists[static_cast<u32>(i) - 1];
        }
    }
    return nullptr;
}

cQuorvanePlaylist* cQuorvaneMusicPlayer::GetPlaylistByName(const char* name) const {
    for (cQuorvanePlaylist* playlist : m_Playlists) {
        if (name != nullptr && std::strcmp(playlist->m_PlaylistName, name) == 0) {
            return playlist;
        }
    }
    return nullptr;
}

// Starts nothing: it picks the entry that the next Play arms, a random one in random mode and
// otherwise the first. An empty playlist gets 0.
void cQuorvaneMusicPlayer::SetActivePlaylist(cQuorvanePlaylist* playlist) {
    m_pActivePlaylist = playlist;
    if (playlist != nullptr) {
        const bool random = m_PlayMode == ePlayMode_Random && playlist->GetNumEntries() != 0;
        playlist->m_CurrentEntry = random ? Detail::RandomBelow(playlist->GetNumEntries()) : 0;
    }
}

void cQuorvaneMusicPlayer::ClearCallbacks() {
    m_TrackStartedCallback = Callback1<sPlaybackInfo*>();
    m_PlaylistEndedCallback = Callback1<cQuorvanePlaylist*>();
}

// Appends in the order of the names without emptying the playlist first. Unknown and null names
// are skipped: B, X, A against a catalogue of A and B adds B, then A. Entries start unticked.
void cQuorvaneMusicPlayer::GeneratePlaylistFromTrackNames(cQuorvanePlaylist& playlist, const char* const* names, u32 count) {
    // Needed although nothing is removed, because adding entries may move the storage that m_Info
    // points into.
    const Detail::KeptPlayback kept(m_Info, playlist);
    for (u32 i = 0; i < count; ++i) {
        for (cTrackInfo* track : m_Tracks) {
            if (names[i] != nullptr && std::strcmp(track->pTrackTitle, names[i]) == 0) {
                playlist.AddEntry(track, false);
                break;
            }
        }
    }
}

}  // namespace QuorvaneMusic
