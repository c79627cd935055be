#pragma once
// Full-screen movies are started and stopped through the one movie controller.
//  - A caller names a movie (SPlayMovieInfo); the controller fills in the movie's defaults from the
//    table registered at start-up, builds the paths under "Movies" (a language folder or "Neutral"), or
//    finds the movie among the movie blocks in memory, borrows streaming memory for the player, takes
//    rendering over (a frame every refresh, no anti-aliasing, 3-D models and effects stopped) and
//    gives every change back when the movie ends or is stopped.
//  - One movie at a time; Update once per logic step, RenderUpdate once per rendered frame.
//  - The progress callback receives 0 on every Play, 1 when the movie has started, 2 on every Update
//    while a started movie is in progress.
//  - Movie and audio names must keep every path below 256 characters; a longer one is refused.
// Main thread only.
#include <map>
#include <string>
#include <vector>

#include "Common/Singleton.h"
#include "NGC/Scene.h"
#include "platform/types.h"

namespace Vidra {
class SMPlayer;
class iAV_PLAYER_ExternalAudioSync;
}  // namespace Vidra

namespace Morwel::FMV {

// Defaults of one movie.
struct SFMVDefaultArgs {
    const char* m_pAudioFileName;  // separate audio stream, or null
    bool m_bLocalised;             // look for a language-specific copy first
    bool m_bStreamFromMem;         // play from a movie block in memory
};

// One row of a movie table.
struct SFMVideoToArgsMap {
    const char* m_pVideoFileName;
    SFMVDefaultArgs m_DefaultArgs;
};

// Movie name (case-sensitive) to the defaults inside the registered table's row (the table outlives it).
extern std::map<std::string, SFMVDefaultArgs*> g_FMVideoToArgsMap;

// Registers a movie table (null: nothing); a later row of the same name replaces an earlier one.
void Initialise(std::vector<SFMVideoToArgsMap>* table);

// Allocation callbacks of the movie library: the streaming allocator's zone heaps.
void* AllocMem(const char* name, int size, int, int, int);
void FreeMem(void* block);

// One play request. The constructor fills in the movie's defaults; callers may change them after.
struct SPlayMovieInfo {
    // An unknown name is entered into the table with no defaults.
    SPlayMovieInfo(const char* movieName, const char* renderGroup, s32 renderLayerIndex);

    const char* pParamMovieName = nullptr;
    const char* pAudioStreamName = nullptr;
    const char* pSubtitleName = nullptr;  // not used by playback
    bool bCheckForLocalisedData = true;
    bool bStreamFromMem = false;
    const char* pRenderGroup = nullptr;
    s32 iRenderLayerIndex = 0;
};

class CMoviePlayerController : public Singleton<CMoviePlayerController> {
public:
    using PlaybackCallback = void (*)(s32 code);

    CMoviePlayerController() = default;

    // Volume 127, the movie library's allocation callbacks, the anti-alias mode to restore, "nofmv".
    void Initialise();
    void Play(SPlayMovieInfo& info, Vidra::iAV_PLAYER_ExternalAudioSync* sync);
    void Stop();
    // Once per logic step: stops an ended movie; reports progress 2 while one plays.
    void Update();
    // Once per rendered frame: advances and draws the movie.
    void RenderUpdate();
    void Pause();
    void UnPause();
    bool IsPaused() const;
    // -1 without a playback; otherwise the player's answer (0 or more is remembered).
    s32 SetVolume(u32 volume);
    // Tints the video while a movie plays.
    void SetColour(u32 colour);

    bool IsStarted() const { return m_pMoviePlayer != nullptr; }
    bool IsFinished() const { return m_pMoviePlayer == nullptr; }

    Vidra::SMPlayer* m_pMoviePlayer = nullptr;  // the playback wrapper while a playback is in progress, else null
    bool m_Disable = false;
    u32 m_AudioVolume = 127;
    PlaybackCallback m_PlaybackAttemptedCallback = nullptr;
    eAntiAlias m_OldAntiAliasMode = ANTIALIAS_NONE;
    void* m_pBigSubtitleBuffer = nullptr;
    bool m_ForceFullscreenRenderRegion = false;
};

}  // namespace Morwel::FMV
