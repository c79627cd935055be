/*
 * Drives playlist playback through the audio facade's custom-music cue. Play arms the title of the
 * active playlist's current entry and works out in advance which entry follows it; the engine's
 * callback then raises a flag that Update turns into the playing state. Once the engine track
 * reads stopped, Update calls Next, which moves the playlist's current entry and goes back through
 * Play. All of them share m_Info, whose pointers lead into a playlist's entries, and m_PlayState,
 * which decides how a stopped track or a silent channel is read. Init has to run first, since it
 * fills the catalogue and lets the callback reach the player.
 */
#include "Jukebox/Path/QuorvaneMusicPlayerPATH.h"

#include <cstring>

#include "Jukebox/Jukebox.h"
#include "Jukebox/MusicPlayerDetail.h"
#include "audio/AudioHelper.h"
#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "services/MusicHandler.h"

namespace QuorvaneMusic {

namespace {

constexpr MusicPlayerEngine kPathEngine{};
// Never null: it starts at the engine's own table and SetMusicEngine replaces null with that
// table, so Engine() dereferences it untested. Only the pointer is kept, so a table passed in must
// outlive its use.
std::atomic<const MusicPlayerEngine*> s_pEngine{&kPathEngine};
// The player the engine's callback reaches; set by Init, cleared by Deinit.
std::atomic<cQuorvaneMusicPlayerPATH*> s_pPlayer{nullptr};

const MusicPlayerEngine& Engine() { return *s_pEngine.load(); }

// Read afresh at each Play, so a change of the jukebox's choice takes effect with the next track.
bool CustomChoice() { return Jukebox::ms_JukeboxSavedata.m_bUsingCustomPlaylist; }

}  // namespace

// The first call builds the player and publishes it in ms_pInstance only after its set-up calls;
// later calls return the same object. Init is not run here.
cQuorvaneMusicPlayer* cQuorvaneMusicPlayer::Instance() {
    static cQuorvaneMusicPlayer* player = [] {
        static cQuorvaneMusicPlayerPATH built;
        built.AddToList();
        built.SetDefaults();
        ms_pInstance = &built;
        return static_cast<cQuorvaneMusicPlayer*>(&built);
    }();
    return player;
}

void cQuorvaneMusicPlayerPATH::SetMusicEngine(const MusicPlayerEngine* engine) { s_pEngine = engine != nullptr ? engine : &kPathEngine; }

void cQuorvaneMusicPlayerPATH::Init() {
    cQuorvaneMusicPlayer::Init();
    // Index and list are reset together before the titles are added. With the old index, AddTrack
    // would find the titles in their slots and return them without putting them back in the
    // emptied list.
    m_GameTracksIndex = 0;
    m_Tracks.clear();
    AddMultipleTracks(s_DefaultPathMusic, sizeof s_DefaultPathMusic / sizeof s_DefaultPathMusic[0]);
    m_Info = sPlaybackInfo{};
    m_PathChannelNumber = 0;
    m_bPlaybackStarting = false;
    m_PlayState = ePlayState_Stopped;
    s_pPlayer = this;
}

void cQuorvaneMusicPlayerPATH::Deinit() {
    cQuorvaneMusicPlayer::Deinit();
    m_Tracks.clear();
    s_pPlayer = nullptr;
}

// Only raises the flag; the change of state waits for Update on the main thread. After Deinit the
// pointer is null and the call does nothing.
void cQuorvaneMusicPlayerPATH::PathPartStartedCallback(int, int) {
    if (cQuorvaneMusicPlayerPATH* player = s_pPlayer.load()) {
        player->m_bPlaybackStarting = true;
    }
}

void cQuorvaneMusicPlayerPATH::Update() {
    if (m_PlayState == ePlayState_PlayingEvent) {
        // The sting is over: the entry that was current plays again from its start.
        if (!audio::helper::IsMusicPlaying()) {
            // If Play declines, the state stays PlayingEvent and the next Update tries again.
            Play();
        }
        return;
    }
    // The channel's status is not consulted for a user track, so Update never moves on from one.
    if (m_Info.pCurrent != nullptr && m_Info.pCurrent->pInfo != nullptr && m_Info.pCurrent->pInfo->type == eMusicType_User) {
        return;
    }
    const int status = Engine().trackStatus(audio::MusicHandler::PathTrackId(m_PathChannelNumber));
    // A track cued behind a sting has not begun while its cue still waits: the parts starting are the sting's.
    const bool cueWaiting = gAudioInterface.GetCuedMusic() == QuorvaneAudio::CUSTOM_MUSIC;
    // While paused or waiting behind a sting the flag is left set, so the start is taken up by a
    // later Update rather than lost.
    if (m_bPlaybackStarting && status != kTrackStopped && m_PlayState != ePlayState_Paused && !cueWaiting) {
        m_PlayState = ePlayState_Playing;
        m_bPlaybackStarting = false;
    }
    if (m_PlayState == ePlayState_Playing && status == kTrackStopped) {
        Next();
    }
}

// Random choice draws an index and steps past the current and last entries: with n = 3, current 2
// and last 0, a draw of 2 goes to 0 and then 1. It needs more than two entries, or the stepping
// could find nothing left; smaller playlists go in sequence.
sPlaylistEntry* cQuorvaneMusicPlayerPATH::DetermineNextTrack() {
    const u32 n = m_pActivePlaylist->GetNumEntries();
    const u32 current = m_Info.pCurrent->index;
    u32 i = 0;
    if (m_PlayMode == ePlayMode_Random && n > 2) {
        i = Detail::RandomBelow(n);
        while (i == current || (m_Info.pLast != nullptr && i == m_Info.pLast->index)) {
            i = i + 1 < n ? i + 1 : 0;
        }
    } else {
        i = current + 1;
        if (i >= n && m_bRepeat) {
            i = 0;
        }
    }
    return m_pActivePlaylist->GetEntry(i);
}

// Visits n positions, the current one last: with n = 4 and current 2 the order is 3, 0, 1, 2.
sPlaylistEntry* cQuorvaneMusicPlayerPATH::NextTickedEntry() {
    const u32 n = m_pActivePlaylist->GetNumEntries();
    u32 i = m_Info.pCurrent->index;
    for (u32 step = 0; step < n; ++step) {
        i = i + 1 < n ? i + 1 : 0;
        if (m_pActivePlaylist->m_Entries[i].play) {
            return &m_pActivePlaylist->m_Entries[i];
        }
    }
    return m_Info.pCurrent;
}

bool cQuorvaneMusicPlayerPATH::Play() {
    if (m_pActivePlaylist == nullptr) {
        return false;
    }
    const bool custom = CustomChoice();
    const u32 ticked = m_pActivePlaylist->GetNumPlayableEntries();
    if (custom && ticked == 0) {
        return false;
    }
    // Read before the state is overwritten below, as that state is the only sign that the sounding
    // music is a sting.
    const bool behindSting = m_PlayState == ePlayState_PlayingEvent && audio::helper::IsMusicPlaying();
    m_Info.pLast = m_Info.pCurrent;
    m_Info.pCurrent = m_pActivePlaylist->GetEntry(m_pActivePlaylist->m_CurrentEntry);
    if (m_Info.pCurrent == nullptr) {
        return false;
    }
    // Ticks count only with the custom choice on. With exactly two ticked, random drawing is
    // avoided because both may be the current and last entries, which DetermineNextTrack excludes.
    if (!custom) {
        m_Info.pNext = DetermineNextTrack();
    } else if (ticked <= 1) {
        m_Info.pNext = m_Info.pCurrent;
    } else if (ticked == 2 || m_PlayMode != ePlayMode_Random) {
        // Sequential choice is the same from the same entry: asking again would never reach a ticked one.
        m_Info.pNext = NextTickedEntry();
    } else {
        // At least one ticked entry is neither current nor last, so a few draws find one; the walk is
        // the fallback should the draws keep missing.
        sPlaylistEntry* next = nullptr;
        // Stops at the first ticked entry, or after 64 draws per entry: 384 for a playlist of six.
        for (u32 draw = 0; draw < 64 * m_pActivePlaylist->GetNumEntries() && (next == nullptr || !next->play); ++draw) {
            next = DetermineNextTrack();
        }
        m_Info.pNext = next != nullptr && next->play ? next : NextTickedEntry();
    }
    // Registered at each Play because Stop removes it, and before the music starts so that its
    // first part is reported.
    Engine().callbacks(&PathPartStartedCallback, nullptr, nullptr);
    gAudioInterface.SetCustomMusicTrack(s_ProjectTitle, m_Info.pCurrent->pInfo->pTrackTitle);
    // Armed and played at once; behind a sting that still sounds, it waits for the sting to end.
    if (behindSting) {
        gAudioInterface.CueMusic(QuorvaneAudio::CUSTOM_MUSIC, 0.0f);
    } else {
        gAudioInterface.PlayMusic(QuorvaneAudio::CUSTOM_MUSIC);
    }
    // Until Update sees the new track begin, a stopped status is not taken for its end; going
    // straight to Playing could skip the entry.
    m_PlayState = ePlayState_ChangingTracks;
    if (!m_TrackStartedCallback.IsNull()) {
        m_TrackStartedCallback(&m_Info);
    }
    return true;
}

// The flag is cleared after the callback is removed; left set, it could let Update turn Stopped
// back into Playing. m_Info is kept, so Next can still go on from here.
bool cQuorvaneMusicPlayerPATH::Stop() {
    gAudioInterface.StopMusic(false);
    Engine().callbacks(nullptr, nullptr, nullptr);
    m_bPlaybackStarting = false;
    m_PlayState = ePlayState_Stopped;
    return true;
}

// Changes the state alone, with no audio call; Update does not move on while it is Paused.
bool cQuorvaneMusicPlayerPATH::Pause() {
    m_PlayState = ePlayState_Paused;
    return false;
}

bool cQuorvaneMusicPlayerPATH::UnPause() {
    m_PlayState = ePlayState_Playing;
    return false;
}

bool cQuorvaneMusicPlayerPATH::Next() {
    if (m_pActivePlaylist == nullptr || m_Info.pNext == nullptr) {
        return false;
    }
    // Overwriting the state also hides a sting from Play, so the new entry plays at once instead
    // of being cued behind it.
    m_PlayState = ePlayState_ChangingTracks;
    m_pActivePlaylist->m_CurrentEntry = m_Info.pNext->index;
    return Play();
}

bool cQuorvaneMusicPlayerPATH::Previous() {
    if (m_pActivePlaylist == nullptr || m_Info.pLast == nullptr) {
        return false;
    }
    m_PlayState = ePlayState_ChangingTracks;
    m_pActivePlaylist->m_CurrentEntry = m_Info.pLast->index;
    const bool played = Play();
    // Play has just made the entry left behind pLast, so repeated calls would swing between two
    // entries. Going from 3 back to 2, pLast becomes 1 and the next call goes there. At index 0 it
    // stays the entry just left.
    if (m_Info.pCurrent != nullptr && m_Info.pCurrent->index != 0) {
        m_Info.pLast = m_pActivePlaylist->GetEntry(m_Info.pCurrent->index - 1);
    }
    return played;
}

// The copy's pointers lead into playlist entries, and a rebuild corrects only m_Info, so they
// should not be held across one.
bool cQuorvaneMusicPlayerPATH::GetPlaybackInfo(sPlaybackInfo& info) {
    info = m_Info;
    return true;
}

cTrackInfo* cQuorvaneMusicPlayerPATH::AddTrack(const char* title) {
    if (title == nullptr) {
        return nullptr;
    }
    for (s32 i = 0; i < m_GameTracksIndex; ++i) {
        if (m_GameTracks[i].pTrackTitle != nullptr && std::strcmp(m_GameTracks[i].pTrackTitle, title) == 0) {
            return &m_GameTracks[i];
        }
    }
    if (m_GameTracksIndex >= static_cast<s32>(kMaxTracks)) {
        return nullptr;
    }
    cTrackInfo& track = m_GameTracks[m_GameTracksIndex];
    track.type = eMusicType_Game;
    track.trackId = audio::helper::MakeHash(title);
    // The pointer is stored, not the text, so the string must live as long as the catalogue uses
    // it.
    track.pTrackTitle = title;
    m_Tracks.push_back(&track);
    ++m_GameTracksIndex;
    return &track;
}

// Titles that no longer fit are dropped: with 58 slots used and six new titles, two are added and
// slot 58 is returned.
cTrackInfo* cQuorvaneMusicPlayerPATH::AddMultipleTracks(const char* const* titles, u32 count) {
    if (m_GameTracksIndex >= static_cast<s32>(kMaxTracks)) {
        return nullptr;
    }
    cTrackInfo* first = &m_GameTracks[m_GameTracksIndex];
    for (u32 i = 0; i < count; ++i) {
        AddTrack(titles[i]);
    }
    return first;
}

bool cQuorvaneMusicPlayerPATH::PlayEventThenContinue(const char* eventName) {
    if (eventName == nullptr) {
        return false;
    }
    gAudioInterface.SetCustomMusicTrack(s_ProjectTitle, eventName);
    gAudioInterface.PlayMusic(QuorvaneAudio::CUSTOM_MUSIC);
    // The playlist's current entry is left alone, which is how Update's Play comes back to the
    // same track.
    m_PlayState = ePlayState_PlayingEvent;
    return true;
}

void cQuorvaneMusicPlayerPATH::GenerateMasterPlaylist(cQuorvanePlaylist& target) {
    // Must be made before RemoveAll, while the old positions can still be read; it restores the
    // pointers on leaving.
    const Detail::KeptPlayback kept(m_Info, target);
    target.RemoveAll();
    std::vector<u32> ticked;
    for (cQuorvanePlaylist* source : m_Playlists) {
        // The target may itself be registered, and adding to it while walking its entries would
        // invalidate the walk.
        if (source == &target) {
            continue;
        }
        for (const sPlaylistEntry& entry : source->m_Entries) {
            if (entry.play) {
                // The count before AddEntry is the position the entry will get. With ticks at 1
                // and 4, a draw of 1 below starts the playlist at 4.
                ticked.push_back(target.GetNumEntries());
            }
            target.AddEntry(entry.pInfo, entry.play);
        }
    }
    target.m_CurrentEntry = ticked.empty() ? 0 : ticked[Detail::RandomBelow(static_cast<u32>(ticked.size()))];
}

void cQuorvaneMusicPlayerPATH::GenerateOfType(cQuorvanePlaylist& target, eMusicType type) {
    const Detail::KeptPlayback kept(m_Info, target);
    target.RemoveAll();
    for (cTrackInfo* track : m_Tracks) {
        if (track->type == type) {
            // Entries go in unticked and in catalogue order, so Play declines such a playlist
            // under the custom choice until one is ticked.
            target.AddEntry(track, false);
        }
    }
    target.m_CurrentEntry = 0;
}

}  // namespace QuorvaneMusic
