/*
 * Turns sound names into hashed category and event pairs and plays them as effects, music,
 * ambience and streamed one-shots, through audio emitters and the music conductor. Registration
 * fills a dictionary sorted by event; PlaySFX looks a name up there, takes a free slot and marks
 * it playing, and Process frees the slot once its emitter falls silent. Music and ambience read
 * small tables that the Set methods fill beforehand. Initialise links the object to the running
 * tick, whose message reaches Process through HandleEvents; without those steps cues do not start
 * and fades do not advance. A kept emitter pointer can outlive its emitter, so playing and
 * stepping check it first.
 */
#include "quorvane_audio_interface/QuorvaneAudio.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio/AudioHelper.h"
#include "audio/AudioManager.h"
#include "framework/core/EventHandler/FrameworkMessages.h"
#include "AudioMain.h"

QuorvaneAudio::AudioInterface gAudioInterface;

namespace QuorvaneAudio {

namespace {

constexpr u16 kTickPriority = 0x8000;

// Every game's shared sounds, registered first by each Reset. "GUI"'s "back" is dropped by the
// dictionary, which is keyed by the event: "back" plays in "FRONTEND".
const Samples kCommonSounds[] = {
    {"FRONTEND", "start"}, {"FRONTEND", "accept"}, {"FRONTEND", "back"}, {"FRONTEND", "menu_in"},
    {"FRONTEND", "menu_out"}, {"FRONTEND", "selection_move"}, {"FRONTEND", "start_menu_in"}, {"FRONTEND", "wheel_move"},
    {"FRONTEND", "wheel_focus"}, {"FRONTEND", "type_letter"}, {"FRONTEND", "remove_player"},
    {"FRONTEND", "selection_move_left_right"}, {"FRONTEND", "overlay_in"}, {"FRONTEND", "overlay_out"},
    {"FrontEnd", "star_rotation"}, {"FrontEnd", "failed_to_connect"}, {"FrontEnd", "filter_refresh"}, {"FrontEnd", "arrow"},
    {"FrontEnd", "item_locked"}, {"FrontEnd", "mii_enter"}, {"FrontEnd", "mii_exit"}, {"FrontEnd", "counter"},
    {"GUI", "countdown0"}, {"GUI", "countdown1"}, {"GUI", "countdown2"}, {"GUI", "countdown3"}, {"GUI", "round_start"},
    {"GUI", "clock_charge"}, {"GUI", "timer_1sec"}, {"GUI", "timer_1/2sec"}, {"GUI", "timer_1/4sec"}, {"GUI", "timer_windup"},
    {"GUI", "timeout"}, {"GUI", "move"}, {"GUI", "back"}, {"GUI", "select"},
    {"Global", "popup"}, {"Global", "popup_undo"},
    {"GUI", "box_close"}, {"GUI", "box_conveyor"},
    {"Rewards", "reward_sting"},
    {"GenericGame", "win"}, {"GenericGame", "lose"}, {"GenericGame", "draw"}, {"GenericGame", "win_online"},
    {"Scoring", "score_up"},
    {nullptr, nullptr},
};

// Read from the manager at each call because the pointer may be null; PlayMusic and StopMusic then
// send nothing.
MusicConductor* Conductor() { return gAudioManager.mpMusicConductor; }

// An emitter the handler has destroyed (the audio services shut down under the facade) is let go of
// untouched: its block may be another owner's emitter by now.
void ForgetIfGone(audio::IEmitter*& emitter) {
    if (emitter != nullptr && !audio::helper::IsLiveEmitter(emitter)) emitter = nullptr;
}

}  // namespace

// Reserving room up front keeps Register from reallocating while lists are added. The 46 common
// pairs make 45 entries, since "back" occurs twice, which leaves 35 for a game's list before the
// vector has to grow.
AudioInterface::AudioInterface() { m_EventDictionary.reserve(kDictionaryPool); }

AudioInterface::~AudioInterface() { UnLinkMsg(KVS::iMsgGSCRunningTick); }

// A null name becomes 0 instead of reaching MakeHash, so lookups and the custom music setters can
// be given null.
u32 AudioInterface::Hash(const char* name) { return name != nullptr ? audio::helper::MakeHash(name) : 0; }

void AudioInterface::KeepName(char (&slot)[kNameLength], const char* name) {
    // The array reference fixes the slot's size at compile time; snprintf keeps up to 31
    // characters and always ends the name with a terminator.
    std::snprintf(slot, kNameLength, "%s", name);
}

void AudioInterface::Initialise() {
    mInitialised = true;
    // The check keeps a second Initialise from linking the same message again; the reset and the
    // theme below are still redone.
    if (!IsLinked(KVS::iMsgGSCRunningTick)) LinkMsg(KVS::iMsgGSCRunningTick, nullptr, kTickPriority);
    Reset(nullptr);
    SetMusicTrack("Default2");
}

void AudioInterface::DeInitialise() {
    mInitialised = false;
    for (audio::IEmitter*& emitter : mpStreamedEmitters) {
        audio::helper::RemoveEmitter(emitter);
        // PlayStreamedSoundEffect takes a null pointer as a free slot, so a pointer left here
        // would keep the slot taken.
        emitter = nullptr;
    }
    UnLinkMsg(KVS::iMsgGSCRunningTick);
}

void AudioInterface::ForgetEmittersForTests() {
    for (AudioEmitterInstance& slot : m_Emitter) slot = AudioEmitterInstance{};
    for (audio::IEmitter*& emitter : mpStreamedEmitters) emitter = nullptr;
    m_AmbienceEmitter = nullptr;
    m_FadingOutAmbience = false;
}

// [SECTION] Effects

void AudioInterface::Register(u32 category, u32 event) {
    // Finds the first entry whose event is not below the new one. With events 10 and 30 stored, 20
    // lands on 30 and is inserted before it, which keeps the order that the binary search in Find
    // depends on.
    const auto at = std::lower_bound(m_EventDictionary.begin(), m_EventDictionary.end(), event,
                                     [](const AudioEventDefinition& entry, u32 key) { return entry.event < key; });
    if (at != m_EventDictionary.end() && at->event == event) return;
    m_EventDictionary.insert(at, {category, event});
}

const AudioEventDefinition* AudioInterface::Find(u32 event) const {
    const auto at = std::lower_bound(m_EventDictionary.begin(), m_EventDictionary.end(), event,
                                     [](const AudioEventDefinition& entry, u32 key) { return entry.event < key; });
    // The pointer goes into the vector, so it holds only until the next Register or Reset changes
    // the dictionary.
    return at != m_EventDictionary.end() && at->event == event ? &*at : nullptr;
}

u32 AudioInterface::GetCategory(const char* eventName) const {
    const AudioEventDefinition* entry = Find(Hash(eventName));
    return entry != nullptr ? entry->category : 0;
}

void AudioInterface::Reset(Samples* list) {
    m_EventDictionary.clear();
    AddSamples(kCommonSounds);
    AddSamples(list);
    // Only slot 0 is set again; slots 1 and 2 keep what SetAmbience last gave them.
    m_AmbienceDictionary[AMBIENCE_0] = {Hash("lift"), Hash("lift")};
    for (AudioEmitterInstance& slot : m_Emitter) {
        ForgetIfGone(slot.m_pEmitter);
        if (slot.m_pEmitter != nullptr && slot.m_pEmitter->IsPlaying()) {
            // The state is left alone here: the slot stays taken until Process sees that the
            // emitter has stopped, so PlaySFX does not pick it in between.
            slot.m_pEmitter->Stop();
        } else {
            slot.m_eState = AES_NONE;
        }
    }
    // This resets the wait, not the cue: m_CuedMusicEvent is kept, as after a CueMusic with no
    // delay.
    m_DelayTimer.Reset();
    m_FadingOutAmbience = false;
}

void AudioInterface::AddSamples(const Samples* list) {
    for (const Samples* pair = list; pair != nullptr && pair->mVorskName != nullptr && pair->mSampleName != nullptr; ++pair) {
        Register(Hash(pair->mVorskName), Hash(pair->mSampleName));
    }
}

audio::IEmitter* AudioInterface::PlaySFX(const char* eventName) {
    if (eventName == nullptr) return nullptr;
    // The program's readers see every effect asked for, played or not.
    if (mPlayedCount == kRecorded) {
        // A full list drops its oldest name: 15 names of 32 bytes, 480 bytes, move down one place,
        // the count falls to 15 and the new name goes in at index 15. The ranges overlap, hence
        // memmove.
        std::memmove(mPlayed[0], mPlayed[1], sizeof mPlayed - sizeof mPlayed[0]);
        --mPlayedCount;
    }
    KeepName(mPlayed[mPlayedCount++], eventName);
    if (mPlayingCount == kRecorded) {
        std::memmove(mPlaying[0], mPlaying[1], sizeof mPlaying - sizeof mPlaying[0]);
        --mPlayingCount;
    }
    // The second list feeds IsSFXPlaying and loses names through StopSFX, while mPlayed is emptied
    // by ClearPlayed. Both are written before a slot is sought, so a request that fails below is
    // still recorded.
    KeepName(mPlaying[mPlayingCount++], eventName);

    AudioEmitterInstance* slot = nullptr;
    for (AudioEmitterInstance& candidate : m_Emitter) {
        if (candidate.m_eState == AES_NONE) {
            slot = &candidate;
            break;
        }
    }
    if (slot == nullptr) return nullptr;
    const AudioEventDefinition* entry = Find(Hash(eventName));
    if (entry == nullptr) return nullptr;
    // Writing the sound before the play succeeds does not mislead GetEmitterByNameHash, which
    // skips slots in state AES_NONE.
    slot->m_CatEvent = *entry;
    ForgetIfGone(slot->m_pEmitter);
    if (slot->m_pEmitter == nullptr) {
        slot->m_pEmitter = audio::helper::CreateSFXEmitter(entry->category, false);
    } else {
        // A kept emitter still belongs to the category of its last sound, so it is pointed at the
        // new one before the event is played.
        slot->m_pEmitter->AttachResource(static_cast<s32>(entry->category));
    }
    audio::IEmitter* emitter = slot->m_pEmitter;
    if (emitter == nullptr) return nullptr;
    emitter->Stop();
    // The slot is marked playing only after the event has started. A failed play leaves it free,
    // with its emitter kept for the next effect.
    if (!emitter->PlayEvent(entry->event)) return nullptr;
    slot->m_eState = AES_PLAYING;
    return emitter;
}

void AudioInterface::StopSFX(const char* eventName) {
    if (eventName == nullptr) return;
    // The slot is not freed here; Process does that once the emitter reports silence.
    if (audio::IEmitter* emitter = GetEmitterByName(eventName)) emitter->Stop();
    u32 kept = 0;
    for (u32 i = 0; i < mPlayingCount; ++i) {
        // Packs the remaining names to the front in their order: stopping A in A, B, A, C leaves
        // B, C and a count of 2. Until the first match, source and target are the same row, which
        // memmove allows.
        if (strcasecmp(mPlaying[i], eventName) != 0) std::memmove(mPlaying[kept++], mPlaying[i], kNameLength);
    }
    mPlayingCount = kept;
}

bool AudioInterface::IsSFXPlaying(const char* eventName) const {
    // Answers from the recorded names, not from the emitters: a name stays from PlaySFX until
    // StopSFX removes it or newer names push it out. The null test sits in the loop condition, so
    // a null name gives false.
    for (u32 i = 0; eventName != nullptr && i < mPlayingCount; ++i) {
        if (strcasecmp(mPlaying[i], eventName) == 0) return true;
    }
    return false;
}

audio::IEmitter* AudioInterface::GetEmitterByNameHash(u32 hash) const {
    for (const AudioEmitterInstance& slot : m_Emitter) {
        // A const method cannot clear the pointer as ForgetIfGone does, so a destroyed emitter is
        // passed over and left for Process to drop. If several slots play the event, the lowest
        // one is returned.
        if (slot.m_eState != AES_NONE && slot.m_pEmitter != nullptr && slot.m_CatEvent.event == hash &&
            audio::helper::IsLiveEmitter(slot.m_pEmitter)) {
            return slot.m_pEmitter;
        }
    }
    return nullptr;
}

audio::IEmitter* AudioInterface::GetEmitterByName(const char* eventName) const {
    return eventName != nullptr ? GetEmitterByNameHash(Hash(eventName)) : nullptr;
}

const char* AudioInterface::GetPlayed(u32 index) const { return index < mPlayedCount ? mPlayed[index] : nullptr; }

void AudioInterface::PauseAllSFX(bool pause) {
    const u32 muteGame = Hash("mute-game");
    if (pause) {
        // Two pauses and two resumes take the count through 1, 2, 1 and 0; only the first and the
        // last step touch the audio.
        if (mSFXPauseCount++ == 0) {
            if (gAudioMain != nullptr) gAudioMain->PauseAll();
            audio::helper::HoldSnapshot(muteGame, kPauseFadeMs);
        }
        return;
    }
    // An unbalanced resume would push the count below zero and the next pause would pause nothing.
    if (mSFXPauseCount != 0 && --mSFXPauseCount == 0) {
        if (gAudioMain != nullptr) gAudioMain->UnPauseAll();
        audio::helper::ReleaseSnapshot(muteGame, kPauseFadeMs);
    }
}

audio::IEmitter* AudioInterface::PlayStreamedSoundEffect(const char* category, const char* event) {
    if (category == nullptr || event == nullptr) return nullptr;
    for (u32 i = 0; i < 2; ++i) {
        audio::IEmitter*& slot = mpStreamedEmitters[i];
        // A slot counts as busy while its pointer is set, even if its sound has ended;
        // UpdateStreamedSoundEffects is what empties it at a step.
        if (slot != nullptr) continue;
        slot = audio::helper::CreateEmitter(Hash(category), true);
        // Kept beside the emitter so that StopStreamedSoundEffect can match by sound. If no
        // emitter was made the slot stays null and this entry is ignored.
        mStreamedSounds[i] = {Hash(category), Hash(event)};
        if (slot != nullptr) slot->PlayEvent(Hash(event));
        return slot;
    }
    return nullptr;
}

void AudioInterface::StopStreamedSoundEffect(const char* category, const char* event) {
    if (category == nullptr || event == nullptr) return;
    const AudioEventDefinition sound{Hash(category), Hash(event)};
    for (u32 i = 0; i < 2; ++i) {
        const AudioEventDefinition& played = mStreamedSounds[i];
        ForgetIfGone(mpStreamedEmitters[i]);
        if (mpStreamedEmitters[i] != nullptr && played.category == sound.category && played.event == sound.event) {
            // Stopping leaves the emitter in its slot; the next UpdateStreamedSoundEffects finds
            // it silent and gives it back.
            mpStreamedEmitters[i]->Stop();
        }
    }
}

void AudioInterface::UpdateStreamedSoundEffects() {
    for (audio::IEmitter*& slot : mpStreamedEmitters) {
        // Must come before IsPlaying, which would otherwise be called on a destroyed emitter.
        ForgetIfGone(slot);
        if (slot != nullptr && !slot->IsPlaying()) {
            audio::helper::RemoveEmitter(slot);
            slot = nullptr;
        }
    }
}

// [SECTION] Music

void AudioInterface::SetMusicTrack(const char* theme) {
    if (theme == nullptr) return;
    // Longer themes are cut rather than overrun the theme's room.
    char kept[kThemeLength + 1];
    std::snprintf(kept, sizeof kept, "%s", theme);
    // Holds two cut names of 23 characters, the underscore and the terminator: 23 + 1 + 23 + 1 =
    // 48.
    char prefix[2 * kThemeLength + 2];
    // The default theme's events start with "Default" alone, while its category is still the hash
    // of "Default2". Another theme, say "Torrel", gives the prefix "Torrel_Torrel" and the event
    // "Torrel_TorrelRoomMusic".
    if (std::strcmp(kept, "Default2") == 0) {
        std::snprintf(prefix, sizeof prefix, "Default");
    } else {
        std::snprintf(prefix, sizeof prefix, "%s_%s", kept, kept);
    }
    // Indexed by MusicEvent, so the order must match ROOM_MUSIC, GAME_MUSIC and GAMEEND_MUSIC,
    // values 0 to 2.
    static constexpr const char* kFormats[] = {"%sRoomMusic", "%sGameMusic", "%sGameEnd"};
    for (u32 i = ROOM_MUSIC; i <= GAMEEND_MUSIC; ++i) {
        char event[kEventLength + 1];
        std::snprintf(event, sizeof event, kFormats[i], prefix);
        // Only the table changes; music already playing goes on until PlayMusic or a cue uses the
        // new names.
        m_MusicDictionary[i] = {Hash(kept), Hash(event)};
    }
}

void AudioInterface::SetCustomMusicTrack(const char* category, const char* event) {
    m_MusicDictionary[CUSTOM_MUSIC] = {Hash(category), Hash(event)};
}

void AudioInterface::SetCustomMusicTrackAndPlay(const char* category, const char* event) {
    SetCustomMusicTrack(category, event);
    PlayMusic(CUSTOM_MUSIC);
}

void AudioInterface::SetCustomMusicTrackAndCue(const char* category, const char* event, f32 delaySeconds) {
    SetCustomMusicTrack(category, event);
    CueMusic(CUSTOM_MUSIC, delaySeconds);
}

void AudioInterface::PlayMusic(MusicEvent event) {
    // Stored before the range check, so GetLastRequestedMusic also reports a request that plays
    // nothing, such as MUSIC_NULL, whose value 7 lies past the table.
    m_LastRequestedEvent = event;
    if (event >= MUSIC_MAX) return;
    if (MusicConductor* conductor = Conductor()) {
        conductor->PlayMusicEvent(m_MusicDictionary[event].category, m_MusicDictionary[event].event);
        m_CuedMusicEvent = MUSIC_NULL;
    }
}

void AudioInterface::CueMusic(MusicEvent event, f32 delaySeconds) {
    if (delaySeconds > 0.0f) {
        m_DelayTimer.CountDownSeconds(delaySeconds);
    } else {
        m_DelayTimer.Reset();
    }
    // There is one cue: a later call replaces the waiting event and its delay.
    m_CuedMusicEvent = event;
}

void AudioInterface::StopMusic(bool fade) {
    // With no music playing this returns early and a waiting cue stays. Otherwise the cue is
    // dropped below, so that the stop is not followed by a new start.
    if (!audio::helper::IsMusicPlaying()) return;
    m_LastRequestedEvent = fade ? MUSIC_FADE : MUSIC_STOP;
    if (MusicConductor* conductor = Conductor()) {
        const MusicEventDefinition& stop = m_MusicDictionary[m_LastRequestedEvent];
        conductor->PlayMusicEvent(stop.category, stop.event);
        m_CuedMusicEvent = MUSIC_NULL;
    }
}

// [SECTION] Ambience

void AudioInterface::SetAmbience(AmbienceEvent slot, const Samples& pair) {
    if (slot < kAmbienceSlots) m_AmbienceDictionary[slot] = {Hash(pair.mVorskName), Hash(pair.mSampleName)};
}

void AudioInterface::PlayAmbience(AmbienceEvent slot) {
    if (slot >= kAmbienceSlots) return;
    const AudioEventDefinition& sound = m_AmbienceDictionary[slot];
    ForgetIfGone(m_AmbienceEmitter);
    if (m_AmbienceEmitter != nullptr) {
        m_AmbienceEmitter->AttachResource(static_cast<s32>(sound.category));
    } else {
        m_AmbienceEmitter = audio::helper::CreateEmitter(sound.category, true);
    }
    if (m_AmbienceEmitter != nullptr) {
        m_AmbienceEmitter->Stop();
        m_AmbienceEmitter->PlayEvent(sound.event);
        // The event and slot are noted only when there is an emitter to play on, for
        // GetAmbienceEvent and GetAmbienceSlot to report.
        m_AmbienceEventPlayed = sound.event;
        m_AmbienceSlotPlayed = slot;
    }
    m_FadingOutAmbience = false;
}

void AudioInterface::StopAmbience() {
    ForgetIfGone(m_AmbienceEmitter);
    // The emitter is kept after the stop, and the next PlayAmbience attaches it to its own
    // category.
    if (m_AmbienceEmitter != nullptr) m_AmbienceEmitter->Stop();
    m_FadingOutAmbience = false;
}

void AudioInterface::FadeOutAmbience(f32 seconds) {
    // A fade of no time would never end and divide by its zero length: it is a stop.
    if (!(seconds > 0.0f)) {
        StopAmbience();
        return;
    }
    m_AmbienceFadeTimer.CountUpSeconds(seconds);
    m_FadingOutAmbience = true;
}

bool AudioInterface::IsAmbiencePlaying() const {
    return m_AmbienceEmitter != nullptr && audio::helper::IsLiveEmitter(m_AmbienceEmitter) && m_AmbienceEmitter->IsPlaying();
}

u32 AudioInterface::GetAmbienceEvent() const { return IsAmbiencePlaying() ? m_AmbienceEventPlayed : 0; }

// [SECTION] The step

void AudioInterface::HandleEvents(KVS::CMsg& msg) {
    if (msg.Id == KVS::iMsgGSCRunningTick) Process();
}

s32 AudioInterface::Process() {
    for (AudioEmitterInstance& slot : m_Emitter) {
        if (slot.m_eState != AES_PLAYING) continue;
        ForgetIfGone(slot.m_pEmitter);
        // The one place where a slot that was playing becomes free during a step; a destroyed
        // emitter counts as finished.
        if (slot.m_pEmitter == nullptr || !slot.m_pEmitter->IsPlaying()) slot.m_eState = AES_NONE;
    }

    m_DelayTimer.Update();
    // A cue waits for both the end of its delay and silence, so music still playing when the delay
    // runs out holds it back.
    if (m_CuedMusicEvent != MUSIC_NULL && !audio::helper::IsMusicPlaying() && m_DelayTimer.m_State == GameTimer::STATE_STOPPED) {
        const MusicEvent cued = m_CuedMusicEvent;
        PlayMusic(cued);
        // PlayMusic clears the cue only when there is a conductor; clearing it here too keeps a
        // cue without one from being tried again at each step.
        m_CuedMusicEvent = MUSIC_NULL;
    }

    if (m_FadingOutAmbience) {
        ForgetIfGone(m_AmbienceEmitter);
        m_AmbienceFadeTimer.Update();
        if (m_AmbienceFadeTimer.m_State == GameTimer::STATE_COUNTING_UP) {
            const u32 limit = m_AmbienceFadeTimer.m_TimeOut;
            // Clamped to the limit so that a step past the end cannot make the volume below
            // negative.
            const u32 elapsed = std::min(m_AmbienceFadeTimer.m_Time, limit);
            if (m_AmbienceEmitter != nullptr && limit != 0) {
                // Falls in a straight line from 100: a time of 250 out of 1000 gives 75. The
                // constants are doubles, so the division keeps its fraction until the cast cuts
                // it: 1 of 3 gives 66.
                m_AmbienceEmitter->SetVolume(static_cast<u32>(static_cast<s32>(100.0 - 100.0 * elapsed / limit)));
            }
        } else {
            // The timer no longer counts, so the fade has run its length: the emitter is stopped
            // and the flag cleared, or this branch would stop the ambience again at each step.
            if (m_AmbienceEmitter != nullptr) m_AmbienceEmitter->Stop();
            m_FadingOutAmbience = false;
        }
    }

    UpdateStreamedSoundEffects();
    return 1;
}

}  // namespace QuorvaneAudio
