#pragma once
// The music player on the interactive-music engine: a track is armed by naming it in the audio facade's
// custom-music cue (project "htyv2") and plays through that cue; the player follows the engine track of
// music channel 0 and moves on when it reports stopped. Stings (PlayEventThenContinue) play at once in
// place of the music; the playlist resumes from the same entry when they end.
// Main thread only, except the engine's part-started callback, which only sets m_bPlaybackStarting.
#include <atomic>

#include "Jukebox/QuorvaneMusicPlayer.h"
#include "path/PATH.h"

namespace QuorvaneMusic {

// The music project of every track and sting.
inline constexpr const char* s_ProjectTitle = "htyv2";
// The game-show tracks that Init puts first in the catalogue.
inline constexpr const char* s_DefaultPathMusic[] = {"Gameshow_Track1", "Gameshow_Track2", "Gameshow_Track3",
                                                     "Gameshow_Track4", "Gameshow_Track5", "Gameshow_Track6"};

// The engine calls the player makes; tests put a scripted track behind them.
struct MusicPlayerEngine {
    void (*callbacks)(PATHPARTSTARTED, PATHEVENTRELEASED, PATHCALLBACKACTION) = &PATH_callbacks;
    int (*trackStatus)(int handle) = &PATH_trackstatus;
};

class cQuorvaneMusicPlayerPATH final : public cQuorvaneMusicPlayer {
public:
    static constexpr u32 kMaxTracks = 60;
    static constexpr int kTrackStopped = 1;

    cQuorvaneMusicPlayerPATH() = default;

    // Null goes back to the engine itself.
    static void SetMusicEngine(const MusicPlayerEngine* engine);

    // The catalogue starts again from its first slot with the six game-show tracks; stopped.
    void Init() override;
    // Empties the catalogue list (the slots keep their contents); the engine callback stops reaching it.
    void Deinit() override;
    void Update() override;
    void GenerateMasterPlaylist(cQuorvanePlaylist& target) override;
    void GenerateMasterGamePlaylist(cQuorvanePlaylist& target) override { GenerateOfType(target, eMusicType_Game); }
    void GenerateMasterUserPlaylist(cQuorvanePlaylist& target) override { GenerateOfType(target, eMusicType_User); }
    // Arms the active playlist's entry to play next and plays it; behind a sting that still plays it is
    // cued for when the music falls silent. False, changing nothing, without an active playlist, with the
    // jukebox's custom choice on and nothing ticked, or without that entry.
    bool Play() override;
    bool Stop() override;
    bool Pause() override;
    bool UnPause() override;
    bool Next() override;
    bool Previous() override;
    bool GetPlaybackInfo(sPlaybackInfo& info) override;
    // The slot of that title (added when new); null when the title is new and the catalogue is full.
    cTrackInfo* AddTrack(const char* title) override;
    // The first free slot before adding; null, adding nothing, when the catalogue is full.
    cTrackInfo* AddMultipleTracks(const char* const* titles, u32 count) override;
    bool RemoveTrack(const char*) override { return false; }
    // Plays the event of the music project at once; the playlist resumes when music stops.
    bool PlayEventThenContinue(const char* eventName) override;

    // The engine's part-started callback: the armed track has begun.
    static void PathPartStartedCallback(int handle, int node);

    s32 m_PathChannelNumber = 0;
    std::atomic<bool> m_bPlaybackStarting{false};
    cTrackInfo m_GameTracks[kMaxTracks];
    s32 m_GameTracksIndex = 0;

private:
    // The entry to follow pCurrent.
    sPlaylistEntry* DetermineNextTrack();
    // The first ticked entry after pCurrent, wrapping; pCurrent itself when it is the only one.
    sPlaylistEntry* NextTickedEntry();
    void GenerateOfType(cQuorvanePlaylist& target, eMusicType type);
};

}  // namespace QuorvaneMusic
