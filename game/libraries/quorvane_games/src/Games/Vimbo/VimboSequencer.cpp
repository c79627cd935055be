/*
 * Follows the music engine's beat and turns it into game events, queuing the next cue shortly
 * before the current section runs out. After Init and Begin, each Update reads the track status,
 * counts the beat and handles the section boundary, takes a pending regeneration, fires the events
 * due and lastly stores the status for the next comparison. Sections are told apart by their
 * address in the static song table, and m_pCurrentSection is the one queued last, which may not be
 * sounding yet. The engine's callback reaches the sequencer through s_Sequencer and only sets an
 * atomic flag.
 */
#include "Games/Vimbo/VimboSequencer.h"

#include <cstring>
#include <string>

#include "Common/PlatformTrace.h"
#include "Games/Vimbo/VimboIntensity.h"
#include "Jukebox/QuorvaneMusicPlayer.h"
#include "AudioMain.h"

namespace {

// The index is the genre number and the text becomes part of each cue name, so both the order and
// the spelling matter.
constexpr const char* kSongTitles[cVimboSequencer::kSongs] = {"pop", "rock", "latin", "disco"};

// Set by Init, cleared by Deinit; read by the engine's callback on its own context.
std::atomic<cVimboSequencer*> s_Sequencer{nullptr};

const VimboMusicEngine kEngine{};
std::atomic<const VimboMusicEngine*> s_Engine{&kEngine};

const VimboMusicEngine& Engine() { return *s_Engine.load(); }

audio::MusicHandler* MusicHandler() { return (gAudioMain != nullptr ? gAudioMain->GetMusicHandler() : nullptr); }

// "vimbo_<title>_<cue>"; every variant of a cue has the same hash.
sSectionDescription Section(const char* title, const std::string& cue) {
    const std::string name = std::string("vimbo_") + title + "_" + cue;
    const u32 hash = Morwel::Framework::AudioMain::MakeHash(name.c_str());
    return sSectionDescription{{hash, hash, hash}};
}

// Cue numbers run one above the intensity: for "pop", intensity 0 gets "vimbo_pop_level_1". The
// intro uses the same cue as fill[0] but sits at its own address, so IsFillSection does not take
// it for a fill.
cPartDescription BuildPieceDescription(const char* title) {
    cPartDescription part;
    part.name = title;
    part.intro = Section(title, "fill_1");
    part.win = Section(title, "end");
    part.lose = part.win;
    for (s32 i = 0; i < cPartDescription::kIntensities; ++i) {
        const std::string number = std::to_string(i + 1);
        part.sections[i] = Section(title, "level_" + number);
        part.fill[i] = Section(title, "fill_" + number);
        part.passcontoller[i] = Section(title, "pass_" + number);
    }
    part.tutorial = Section(title, "tutorial");
    part.tempo = eSequenceTempo_Medium;
    return part;
}

struct PartTable {
    cPartDescription parts[cVimboSequencer::kSongs];
    PartTable() {
        for (s32 i = 0; i < cVimboSequencer::kSongs; ++i) {
            parts[i] = BuildPieceDescription(kSongTitles[i]);
        }
    }
};

// Compares addresses, not hashes: a section copied out of the song table would match no kind.
template <typename Section>
bool InRange(const Section* section, const Section (&table)[cPartDescription::kIntensities]) {
    return section >= &table[0] && section < &table[cPartDescription::kIntensities];
}

}  // namespace

const cPartDescription* cVimboSequencer::GetPartDescriptions() {
    static const PartTable table;
    return table.parts;
}

// Only the pointer is stored, so the engine passed in has to outlive its use.
void cVimboSequencer::SetMusicEngine(const VimboMusicEngine* engine) {
    s_Engine.store(engine != nullptr ? engine : &kEngine);
}

cVimboSequencer::~cVimboSequencer() {
    // The exchange clears the registration only if it still names this object, leaving a sequencer
    // that was initialised later in place. It needs a local variable because it writes the value
    // found back on failure.
    cVimboSequencer* self = this;
    s_Sequencer.compare_exchange_strong(self, nullptr);
}

void cVimboSequencer::Init(s32 genre) {
    m_State = eState_Stopped;
    m_PathChannelNumber = 1;
    m_NumBeatsForSection = 0;
    m_NumGameEventsForSection = 0;
    m_pCurrentSection = nullptr;
    m_pNextSection = nullptr;
    s_Sequencer.store(this);
    m_NumBeatsInBar = 4;
    m_RelativeSpeed = 1.0f;
    m_bEndOfSection = false;
    m_Piece = genre;
    // With the part cleared first, a genre out of range leaves no song at all after Init, and
    // Begin then queues nothing.
    m_pCurrentPart = nullptr;
    SetPieceToPlay(genre);
}

void cVimboSequencer::Deinit() {
    End();
    cVimboSequencer* self = this;
    s_Sequencer.compare_exchange_strong(self, nullptr);
}

void cVimboSequencer::SetPieceToPlay(s32 genre) {
    if (genre >= 0 && genre < kSongs) {
        SetPieceToPlay(kSongTitles[genre]);
    }
}

void cVimboSequencer::SetPieceToPlay(const char* title) {
    if (title == nullptr) {
        return;
    }
    const cPartDescription* parts = GetPartDescriptions();
    for (s32 i = 0; i < kSongs; ++i) {
        if (std::strcmp(parts[i].name, title) == 0) {
            m_pCurrentPart = &parts[i];
            return;
        }
    }
}

s32 cVimboSequencer::TrackHandle() const {
    const audio::MusicHandler* handler = MusicHandler();
    return handler != nullptr ? handler->PathTrackId(m_PathChannelNumber) : 0;
}

void cVimboSequencer::ClearTrackEvents() const { Engine().clearAllEvents(TrackHandle()); }

void cVimboSequencer::Begin(Callback1<s32> eventCallback) {
    if (QuorvaneMusic::cQuorvaneMusicPlayer* player = QuorvaneMusic::cQuorvaneMusicPlayer::InstanceIfBuilt()) {
        player->Stop();
    }
    if (MusicHandler() == nullptr) {
        return;
    }
    m_CurrentBeat = 0;
    m_NextGameEvent = 0;
    m_NumBeatsForSection = 0;
    m_NumGameEventsForSection = 0;
    m_State = eState_Stopped;
    m_bQueuedNextPathEvent = false;
    m_pCurrentSection = nullptr;
    m_pNextSection = nullptr;
    m_pLastSection = nullptr;
    m_bRegenPending.store(false);
    QueueSection(m_pCurrentPart != nullptr ? &m_pCurrentPart->intro : nullptr);
    m_bEndOfSection = false;
    // Has to come before the next call, which ignores a level equal to the current one: with 0
    // left over from an earlier run, no level section would follow the intro.
    m_CurrentIntensity = kNoIntensity;
    SetNextSectionIntensity(0);
    // Against a zeroed status the first nonzero playing beat counts as a change, which takes
    // m_CurrentBeat from 0 to 1.
    m_LastStatus = PATHSTATUS{};
    m_EventCallback = eventCallback;
    m_State = eState_Playing;
    Engine().callbacks(&PathPartStartedCallback, nullptr, nullptr);
}

void cVimboSequencer::End() {
    // Dropped before the handler check, so they go even without audio, and the null event callback
    // makes Update return at once. Begin sets only the event callback; the other two have to be
    // set again for another run.
    m_EventCallback = Callback1<s32>();
    m_PerBeatCallback = Callback1<s32>();
    m_SectionChangedCallback = Callback1<eSequenceTempo>();
    m_RelativeSpeed = 1.0f;
    m_State = eState_Stopped;
    audio::MusicHandler* handler = MusicHandler();
    if (handler == nullptr) {
        return;
    }
    // Win and lose hold the same cues but are separate members, so both addresses are compared.
    const bool ending = m_pCurrentPart != nullptr &&
                        (m_pCurrentSection == &m_pCurrentPart->win || m_pCurrentSection == &m_pCurrentPart->lose);
    if (!ending) {
        ClearTrackEvents();
        handler->StopChannel(m_PathChannelNumber);
    }
    Engine().callbacks(nullptr, nullptr, nullptr);
}

void cVimboSequencer::Update(cTime) {
    if (MusicHandler() == nullptr || m_EventCallback.IsNull()) {
        return;
    }
    PATHSTATUS status{};
    // Leaving here keeps m_LastStatus as it was, so a beat change across a gap in playback is
    // still noticed.
    if (Engine().status(TrackHandle(), &status) < 0 || status.playingnode == -1) {
        return;
    }
    ProcessPlayingPart(status);
    // A part that started since the last frame: its first beat has just been counted above, so the
    // regeneration (which restarts the count at 1) lines up whether the engine called before or after.
    if (m_bRegenPending.exchange(false)) {
        GenerateGameEvents();
    }
    ProcessPlayingBeat(status);
    m_LastStatus = status;
}

// Does nothing while no sequencer is registered. Several parts started between two Updates lead to
// a single regeneration.
void cVimboSequencer::PathPartStartedCallback(int, int) {
    if (cVimboSequencer* sequencer = s_Sequencer.load()) {
        sequencer->m_bRegenPending.store(true);
    }
}

void cVimboSequencer::SetNextSectionIntensity(s32 level) {
    if (m_pCurrentPart == nullptr || level >= cPartDescription::kIntensities || level < 0 ||
        level == m_CurrentIntensity) {
        return;
    }
    m_CurrentIntensity = level;
    // Moves the section's end to the current beat, so the next Update is past the last-bar test
    // and queues the change unless a cue is already queued.
    m_NumBeatsForSection = m_CurrentBeat;
    m_pNextSection = &m_pCurrentPart->sections[level];
}

void cVimboSequencer::BeginTutorialMusic() {
    // Returning when the tutorial is already current also keeps m_pLastSection from being
    // overwritten with the tutorial itself, which would leave EndTutorialMusic nothing else to go
    // back to.
    if (m_pCurrentPart == nullptr || m_pCurrentSection == &m_pCurrentPart->tutorial) {
        return;
    }
    ClearTrackEvents();
    m_pLastSection = m_pCurrentSection;
    QueueSection(&m_pCurrentPart->tutorial);
}

void cVimboSequencer::EndTutorialMusic() {
    if (m_pCurrentPart != nullptr && m_pCurrentSection == &m_pCurrentPart->tutorial) {
        QueueSection(m_pLastSection);
    }
}

void cVimboSequencer::BeginFill() {
    // An intensity of -1, as before Begin, would index in front of the fill table. m_pNextSection
    // is left alone, so the level music can follow the fill.
    if (m_pCurrentPart == nullptr || m_CurrentIntensity < 0) {
        return;
    }
    ClearTrackEvents();
    QueueSection(&m_pCurrentPart->fill[m_CurrentIntensity]);
}

void cVimboSequencer::BeginPassControllerMusic() {
    if (m_pCurrentPart == nullptr || m_CurrentIntensity < 0) {
        return;
    }
    ClearTrackEvents();
    QueueSection(&m_pCurrentPart->passcontoller[m_CurrentIntensity]);
}

// Leaves the track's events uncleared, unlike the tutorial, fill and pass cues. With win as the
// current section, a later End lets it play out.
void cVimboSequencer::BeginWonGameSequence() {
    if (m_pCurrentPart != nullptr) {
        QueueSection(&m_pCurrentPart->win);
    }
}

void cVimboSequencer::QueueSection(const sSectionDescription* section) {
    if (section == nullptr) {
        return;
    }
    if (audio::MusicHandler* handler = MusicHandler()) {
        // The upper bound is exclusive, giving variant 0, 1 or 2. The two assignments after this
        // run even without a handler, so the section logic does not depend on audio.
        handler->PlayEvent(m_PathChannelNumber, section->nameHashes[VimboRand(0, 3)]);
    }
    m_bQueuedNextPathEvent = true;
    m_pCurrentSection = section;
}

bool cVimboSequencer::IsLevelSection(const sSectionDescription* section) const {
    return m_pCurrentPart != nullptr && section != nullptr && InRange(section, m_pCurrentPart->sections);
}

bool cVimboSequencer::IsFillSection(const sSectionDescription* section) const {
    return m_pCurrentPart != nullptr && section != nullptr && InRange(section, m_pCurrentPart->fill);
}

bool cVimboSequencer::IsPassSection(const sSectionDescription* section) const {
    return m_pCurrentPart != nullptr && section != nullptr && InRange(section, m_pCurrentPart->passcontoller);
}

s32 cVimboSequencer::ReadNumBeats() const {
    int value = 0;
    if (Engine().getNamedValue(TrackHandle(), "numbeats", &value) != 0) {
        return 0;
    }
    return value;
}

void cVimboSequencer::ProcessPlayingPart(const PATHSTATUS& status) {
    if (status.playingbeat != m_LastStatus.playingbeat && status.playingbeat <= m_NumBeatsInBar) {
        m_CurrentBeat += 1;
    }
    // A fill or pass section becomes current when queued, while the old part may still be playing.
    // Once the track's beat count differs from the stored one, the 0 makes the boundary tests
    // below pass from beat 1 on, and the events are regenerated in this same call.
    if ((IsFillSection(m_pCurrentSection) || IsPassSection(m_pCurrentSection)) &&
        ReadNumBeats() != m_NumBeatsForSection) {
        m_NumBeatsForSection = 0;
    }
    // A status not yet filled has no bar duration: the speed stays as it was.
    if (status.barduration > 0) {
        // Four beats in 2000 ms give 0.002 beats a millisecond and so a speed of 1; a bar of 1500
        // ms gives about 1.33.
        m_RelativeSpeed = (static_cast<float>(m_NumBeatsInBar) / static_cast<float>(status.barduration)) / 0.002f;
    }
    // Nothing to do before the last bar. With 16 beats, beats up to 12 return here, beat 13 queues
    // the next section and beat 17 starts the new count.
    if (m_CurrentBeat <= m_NumBeatsForSection - m_NumBeatsInBar) {
        return;
    }
    if (!m_bQueuedNextPathEvent) {
        QueueNextSection();
    }
    if (m_CurrentBeat >= m_NumBeatsForSection + 1) {
        if (!m_SectionChangedCallback.IsNull() && m_pCurrentPart != nullptr) {
            m_SectionChangedCallback(m_pCurrentPart->tempo);
        }
        GenerateGameEvents();
        m_bQueuedNextPathEvent = false;
    }
}

void cVimboSequencer::QueueNextSection() {
    // Moving from one level to another goes through a fill of the new intensity. By the next
    // boundary the fill is current, so this test fails and m_pNextSection itself is queued. An
    // unchanged level is simply queued again.
    if (m_pNextSection != m_pCurrentSection && IsLevelSection(m_pNextSection) && IsLevelSection(m_pCurrentSection)) {
        QueueSection(&m_pCurrentPart->fill[m_CurrentIntensity]);
        return;
    }
    // The tutorial queues no successor; EndTutorialMusic picks what comes after it.
    if (m_pCurrentPart != nullptr && m_pCurrentSection == &m_pCurrentPart->tutorial) {
        return;
    }
    QueueSection(m_pNextSection);
}

void cVimboSequencer::GenerateGameEvents() {
    m_NumBeatsForSection = ReadNumBeats();
    const bool perBar = IsLevelSection(m_pCurrentSection) ||
                        (m_pCurrentPart != nullptr && m_pCurrentSection == &m_pCurrentPart->tutorial);
    if (perBar) {
        s32 n = m_NumBeatsForSection / m_NumBeatsInBar;
        // m_GameEventsTimes has kMaxGameEvents entries, so a larger count from the track would
        // write past its end.
        if (n < 0 || n > kMaxGameEvents) {
            PlatformTrace("cVimboSequencer::GenerateGameEvents - WARNING %d beats give %d events, held to 0..%d\n",
                          static_cast<int>(m_NumBeatsForSection), static_cast<int>(n), static_cast<int>(kMaxGameEvents));
            n = n < 0 ? 0 : kMaxGameEvents;
        }
        m_NumGameEventsForSection = n;
        for (s32 i = 0; i < n; ++i) {
            // The first event comes a bar after the section starts: 16 beats give events at beats
            // 5, 9, 13 and 17.
            m_GameEventsTimes[i] = sGameEventTime{i + 1, 1, 1 + m_NumBeatsInBar * (i + 1)};
        }
    } else if (m_pCurrentPart != nullptr) {
        m_NumGameEventsForSection = 1;
        // One event just past the end: 8 beats put it in bar 3 at beat 9. ProcessPlayingBeat makes
        // no call for a lone event outside a level section.
        m_GameEventsTimes[0] =
            sGameEventTime{m_NumBeatsForSection / m_NumBeatsInBar + 1, 1, m_NumBeatsForSection + 1};
    } else {
        m_NumGameEventsForSection = 0;
    }
    m_NextGameEvent = 0;
    m_CurrentBeat = 1;
}

bool cVimboSequencer::BeatHit(s32 eventBeat, s32 lagMs, const PATHSTATUS& status) const {
    if (m_CurrentBeat == eventBeat) {
        return true;
    }
    // Lets an event fire early by up to lagMs. With a lag of 50, an event on beat 5 is hit during
    // beat 4 at 30 ms left, but at 10 ms or less it waits for the beat itself.
    return lagMs > 0 && m_CurrentBeat + 1 == eventBeat && status.timeleftinbeat < lagMs && status.timeleftinbeat > 10;
}

void cVimboSequencer::ProcessPlayingBeat(const PATHSTATUS& status) {
    if (m_NextGameEvent < m_NumGameEventsForSection) {
        const sGameEventTime& event = m_GameEventsTimes[m_NextGameEvent];
        if (BeatHit(event.absoluteBeat, m_LagMS, status)) {
            const bool another = m_NextGameEvent + 1 < m_NumGameEventsForSection;
            s32 time = -1;
            // One bar between two per-bar events: the time the speech may fill before the next call.
            if (another && !IsFillSection(m_pCurrentSection)) {
                // Events at beats 5 and 9 with beats of 500 ms give 2000.
                time = status.beatduration * (m_GameEventsTimes[m_NextGameEvent + 1].absoluteBeat - event.absoluteBeat);
            }
            // Advanced before the call, so a callback that restarts the music through Begin keeps
            // the index Begin reset to 0.
            m_NextGameEvent += 1;
            if (another || IsLevelSection(m_pCurrentSection)) {
                m_EventCallback(time);
            }
        } else if (m_CurrentBeat > event.absoluteBeat) {
            // An event whose beat has gone by is dropped without a call, one per Update.
            m_NextGameEvent += 1;
        }
    }
    // Follows the engine's beat rather than m_CurrentBeat, so it also runs when the section has no
    // events left.
    if (status.playingbeat != m_LastStatus.playingbeat && !m_PerBeatCallback.IsNull()) {
        m_PerBeatCallback(status.barduration);
    }
}
