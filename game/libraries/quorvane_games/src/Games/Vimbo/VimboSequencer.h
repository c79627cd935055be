#pragma once
// Keeps the reaction toy in time with its music: plays the song's cues on music channel 1 through the
// music handler, follows the engine's beat every frame and turns it into a game event once per bar of a
// level or tutorial section, a per-beat call and a section-changed call; chooses the next section as the
// intensity changes (a fill between two level sections), and plays the tutorial, pass-the-controller and
// ending sections on request. Main thread only, except PathPartStartedCallback (see there).
#include <atomic>

#include "Common/Callback.h"
#include "Maths/cTime.h"
#include "path/PATH.h"
#include "platform/types.h"

namespace audio {
class MusicHandler;
}

enum eSequenceTempo : s32 {
    eSequenceTempo_Slow = 0,
    eSequenceTempo_Medium = 1,
    eSequenceTempo_Fast = 2,
    eSequenceTempo_Fill = 3,
};

// Three variants of one cue; playing the section plays one of them.
struct sSectionDescription {
    u32 nameHashes[3] = {};
};

// One song's cues, by intensity 0 to 4 where there are five.
struct cPartDescription {
    static constexpr s32 kIntensities = 5;
    const char* name = nullptr;
    sSectionDescription intro;
    sSectionDescription win;
    sSectionDescription lose;
    sSectionDescription sections[kIntensities];
    sSectionDescription fill[kIntensities];
    sSectionDescription tutorial;
    sSectionDescription passcontoller[kIntensities];
    eSequenceTempo tempo = eSequenceTempo_Medium;
};

struct sGameEventTime {
    s32 bar = 0;
    s32 beat = 0;
    s32 absoluteBeat = 0;
};

// The music engine calls the sequencer makes; tests put a scripted track behind them.
struct VimboMusicEngine {
    int (*status)(int handle, PATHSTATUS* status) = &PATH_status;
    int (*getNamedValue)(int handle, const char* name, int* value) = &PATH_getnamedvalue;
    int (*clearAllEvents)(int handle) = &PATH_clearallevents;
    void (*callbacks)(PATHPARTSTARTED, PATHEVENTRELEASED, PATHCALLBACKACTION) = &PATH_callbacks;
};

class cVimboSequencer {
public:
    enum State : s32 { eState_Stopped = 0, eState_Playing = 1, eState_Paused = 2 };
    static constexpr s32 kSongs = 4;
    static constexpr s32 kMaxGameEvents = 50;
    static constexpr s32 kNoIntensity = -1;

    cVimboSequencer() = default;
    ~cVimboSequencer();
    cVimboSequencer(const cVimboSequencer&) = delete;
    cVimboSequencer& operator=(const cVimboSequencer&) = delete;

    // Stopped on channel 1, 4 beats a bar, the song of the genre (0 pop, 1 rock, 2 latin, 3 disco) current.
    void Init(s32 genre);
    void Deinit();
    // A genre outside 0..3, or a title that names no song, leaves the current song as it was.
    void SetPieceToPlay(s32 genre);
    void SetPieceToPlay(const char* title);
    // The genre given to Init, whatever song plays.
    s32 GetMusicGenre() const { return m_Piece; }

    // Plays the intro, then level section 0. The event callback gets the milliseconds to the next event,
    // or -1 when none follows. Without a music handler nothing happens.
    void Begin(Callback1<s32> eventCallback);
    // The ending (win or lose section) is left to play; anything else is cleared and the channel stopped.
    void End();
    // Once per logic step from the game mode.
    void Update(cTime clock);

    // Ends the current section at once and plays the level section of that intensity (0..4) after a fill;
    // the current intensity or one out of range does nothing.
    void SetNextSectionIntensity(s32 level);
    void BeginTutorialMusic();
    void EndTutorialMusic();
    void BeginFill();
    void BeginPassControllerMusic();
    void BeginWonGameSequence();
    // Plays one of the section's variants; a null section is not played.
    void QueueSection(const sSectionDescription* section);

    // The engine's part-started callback, from the engine's own context: it only marks the events for
    // regeneration, which the next Update does on the main thread once that frame's beat is counted.
    static void PathPartStartedCallback(int handle, int node);
    // Null restores the engine's own calls.
    static void SetMusicEngine(const VimboMusicEngine* engine);
    // The song table, built once.
    static const cPartDescription* GetPartDescriptions();

    State m_State = eState_Stopped;
    Callback1<s32> m_EventCallback;
    Callback1<s32> m_PerBeatCallback;
    Callback1<eSequenceTempo> m_SectionChangedCallback;
    PATHSTATUS m_LastStatus{};
    s32 m_PathChannelNumber = 1;
    // Events fire on their beat: the last event of a level section, at its closing beat + 1, never does.
    s32 m_LagMS = 0;
    s32 m_CurrentBeat = 0;  // counted from 1 at each section's start
    s32 m_NumBeatsForSection = 0;
    s32 m_NumGameEventsForSection = 0;
    s32 m_NextGameEvent = 0;
    s32 m_NumBeatsInBar = 4;
    s32 m_CurrentIntensity = kNoIntensity;
    s32 m_Piece = 0;
    float m_RelativeSpeed = 1.0f;  // tempo over 120 beats a minute
    bool m_bQueuedNextPathEvent = false;
    bool m_bPathStarted = false;
    bool m_bEndOfSection = false;
    const cPartDescription* m_pCurrentPart = nullptr;
    const sSectionDescription* m_pCurrentSection = nullptr;
    const sSectionDescription* m_pNextSection = nullptr;
    const sSectionDescription* m_pLastSection = nullptr;
    sGameEventTime m_GameEventsTimes[kMaxGameEvents];

private:
    void ProcessPlayingPart(const PATHSTATUS& status);
    void ProcessPlayingBeat(const PATHSTATUS& status);
    void QueueNextSection();
    void GenerateGameEvents();
    bool BeatHit(s32 eventBeat, s32 lagMs, const PATHSTATUS& status) const;
    s32 ReadNumBeats() const;
    s32 TrackHandle() const;
    bool IsLevelSection(const sSectionDescription* section) const;
    bool IsFillSection(const sSectionDescription* section) const;
    bool IsPassSection(const sSectionDescription* section) const;
    void ClearTrackEvents() const;

    // Set from the engine's context, taken by Update.
    std::atomic<bool> m_bRegenPending{false};
};
