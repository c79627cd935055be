#pragma once
// The party game's audio facade: the one audio front of the shell, the hub and every hosted game.
// - Effects are played by event name on 24 slots; a name plays in the category it was registered with.
//   The dictionary is keyed by the event alone: the first registration of an event name wins, so the
//   common sounds that Reset registers keep their categories over a game's list.
// - Music is cued by MusicEvent from the current theme's names (SetMusicTrack) and played through the
//   music conductor; ambience plays one of three slots on one streamed emitter; two streamed one-shots.
// - Names are audio hashes (case-insensitive). The facade steps on every running tick once Initialise
//   has linked it; its timers run on the clock of the timeline whose broadcast is running.
// - For the program's readers it also keeps the names of the effects asked for. Main thread only.
#include <vector>

#include "framework/core/EventHandler/EventHandler.h"
#include "game_timer/GameTimer.h"
#include "platform/types.h"

namespace audio {
class IEmitter;
}

namespace QuorvaneAudio {

// A sound: its category and event name. Lists end with a pair holding a null.
struct Samples {
    const char* mVorskName;
    const char* mSampleName;
};

// Audio hashes of a category and an event.
struct AudioEventDefinition {
    u32 category = 0;
    u32 event = 0;
};
using MusicEventDefinition = AudioEventDefinition;

enum AudioEmitterState : u32 { AES_NONE = 0, AES_PLAYING = 1, AES_FADEOUT = 2 };

// An effect slot: its emitter is kept across plays and reused.
struct AudioEmitterInstance {
    AudioEmitterState m_eState = AES_NONE;
    audio::IEmitter* m_pEmitter = nullptr;
    AudioEventDefinition m_CatEvent;  // the sound last played here
};

enum MusicEvent : u32 {
    ROOM_MUSIC = 0,
    GAME_MUSIC = 1,
    GAMEEND_MUSIC = 2,
    CUSTOM_MUSIC = 3,
    MUSIC_STOP = 4,
    MUSIC_FADE = 5,
    MUSIC_MAX = 6,
    MUSIC_NULL = 7,
};

// An ambience slot, 0 to 2; AMBIENCE_NONE plays nothing.
enum AmbienceEvent : u32 { AMBIENCE_0 = 0, AMBIENCE_1 = 1, AMBIENCE_2 = 2, AMBIENCE_NONE = 4 };

class AudioInterface : public KVS::CEventHandler {
public:
    static constexpr u32 kEmitters = 24;
    static constexpr u32 kAmbienceSlots = 3;
    static constexpr u32 kDictionaryPool = 80;
    static constexpr u32 kThemeLength = 23;   // characters of a theme name kept
    static constexpr u32 kEventLength = 127;  // characters of a music event name
    static constexpr s32 kPauseFadeMs = 1000;
    static constexpr u32 kRecorded = 16;
    static constexpr u32 kNameLength = 32;

    AudioInterface();
    ~AudioInterface() override;

    // Links the facade to the running tick (once), resets it and sets the theme "Default2".
    void Initialise();
    // Returns the streamed one-shots' emitters and unlinks; effect slots and ambience stay as they are.
    void DeInitialise();
    bool IsInitialised() const { return mInitialised; }
    // The common sounds, then `list` (null for none); ambience slot 0 is the lift's "lift". Slots still
    // playing are stopped (they free at the next step).
    void Reset(Samples* list);
    // Registers each pair up to the first with a null; a null list adds nothing.
    void AddSamples(const Samples* list);
    // Whether an event of that name is registered.
    bool IsRegistered(const char* eventName) const { return Find(Hash(eventName)) != nullptr; }
    // The category an event plays in; 0 when it is not registered.
    u32 GetCategory(const char* eventName) const;

    // Room, game and game-end music of the theme: "<theme>_<theme>RoomMusic" and so on, or
    // "DefaultRoomMusic" for the theme "Default2". Longer themes are cut to 23 characters.
    void SetMusicTrack(const char* theme);
    void SetCustomMusicTrack(const char* category, const char* event);
    void SetCustomMusicTrackAndPlay(const char* category, const char* event);
    void SetCustomMusicTrackAndCue(const char* category, const char* event, f32 delaySeconds);
    void PlayMusic(MusicEvent event);
    // Starts at the first step after the delay at which no music plays.
    void CueMusic(MusicEvent event, f32 delaySeconds);
    void StopMusic(bool fade);
    const MusicEventDefinition& GetMusicDefinition(MusicEvent event) const { return m_MusicDictionary[event < MUSIC_MAX ? static_cast<u32>(event) : 0u]; }
    MusicEvent GetCuedMusic() const { return m_CuedMusicEvent; }
    MusicEvent GetLastRequestedMusic() const { return m_LastRequestedEvent; }

    // The emitter playing the effect, or null (no free slot, an unknown name, no emitter, a failed play).
    audio::IEmitter* PlaySFX(const char* eventName);
    void StopSFX(const char* eventName);
    bool IsSFXPlaying(const char* eventName) const;
    audio::IEmitter* GetEmitterByName(const char* eventName) const;
    audio::IEmitter* GetEmitterByNameHash(u32 hash) const;
    // Counted: the first pause pauses all audio and holds "mute-game" over 1 s; the last resume undoes
    // it. A resume without a pause does nothing.
    void PauseAllSFX(bool pause);
    u32 GetSFXPauseCount() const { return mSFXPauseCount; }
    // On one of two streamed emitters; null when both are busy or no emitter was made.
    audio::IEmitter* PlayStreamedSoundEffect(const char* category, const char* event);
    // Stops the streamed one-shots playing that sound. The facade gives a one-shot's emitter back at the
    // first step after its sound ends, and the block may then be anyone's emitter: owners stop their
    // one-shot by its sound, never through the pointer they were given.
    void StopStreamedSoundEffect(const char* category, const char* event);
    void UpdateStreamedSoundEffects();

    void SetAmbience(AmbienceEvent slot, const Samples& pair);
    void SetAmbience(u32 slot, const Samples& pair) { SetAmbience(static_cast<AmbienceEvent>(slot), pair); }
    // Null sets nothing.
    void SetAmbience(AmbienceEvent slot, const Samples* pair) {
        if (pair != nullptr) SetAmbience(slot, *pair);
    }
    // The slot's sound on the ambience emitter; AMBIENCE_NONE (or any slot past the three) does nothing.
    // Cancels a fade-out.
    void PlayAmbience(AmbienceEvent slot);
    void StopAmbience();
    // Fades the ambience to silence over the seconds; 0 or less stops it at once.
    void FadeOutAmbience(f32 seconds);
    bool IsAmbiencePlaying() const;
    const AudioEventDefinition& GetAmbienceDefinition(u32 slot) const { return m_AmbienceDictionary[slot < kAmbienceSlots ? slot : 0]; }
    audio::IEmitter* GetAmbienceEmitter() const { return m_AmbienceEmitter; }
    // The event the ambience plays; 0 while it is silent.
    u32 GetAmbienceEvent() const;
    // The slot it was started from (slots may share an event); -1 while it is silent.
    s32 GetAmbienceSlot() const { return IsAmbiencePlaying() ? static_cast<s32>(m_AmbienceSlotPlayed) : -1; }
    bool IsAmbienceFadingOut() const { return m_FadingOutAmbience; }

    void HandleEvents(KVS::CMsg& msg) override;
    // One step: free the slots that fell silent, start cued music, fade the ambience, free the streamed
    // one-shots. Answers 1.
    s32 Process();

    // The effects asked for since the last ClearPlayed, at most kRecorded (the oldest goes), oldest first.
    u32 GetPlayedCount() const { return mPlayedCount; }
    const char* GetPlayed(u32 index) const;
    void ClearPlayed() { mPlayedCount = 0; }
    // Tests: the helper's emitters were all given back under the interface. Every slot and the ambience
    // let go of their emitters without touching them: a later emitter from the same block is another
    // owner's.
    void ForgetEmittersForTests();

    AudioEmitterInstance m_Emitter[kEmitters];
    audio::IEmitter* mpStreamedEmitters[2] = {};
    AudioEventDefinition mStreamedSounds[2];  // what each streamed one-shot plays

private:
    static u32 Hash(const char* name);
    void Register(u32 category, u32 event);
    const AudioEventDefinition* Find(u32 event) const;
    void KeepName(char (&slot)[kNameLength], const char* name);

    std::vector<AudioEventDefinition> m_EventDictionary;  // sorted by event
    MusicEventDefinition m_MusicDictionary[MUSIC_MAX];
    AudioEventDefinition m_AmbienceDictionary[kAmbienceSlots];
    MusicEvent m_CuedMusicEvent = MUSIC_NULL;
    audio::IEmitter* m_AmbienceEmitter = nullptr;
    u32 m_AmbienceEventPlayed = 0;  // the event last started on it (the emitter does not say)
    u32 m_AmbienceSlotPlayed = 0;   // and the slot it came from
    MusicEvent m_LastRequestedEvent = MUSIC_NULL;
    GameTimer m_DelayTimer;
    bool m_FadingOutAmbience = false;
    GameTimer m_AmbienceFadeTimer;
    u32 mSFXPauseCount = 0;
    bool mInitialised = false;
    char mPlaying[kRecorded][kNameLength] = {};
    u32 mPlayingCount = 0;
    char mPlayed[kRecorded][kNameLength] = {};
    u32 mPlayedCount = 0;
};

}  // namespace QuorvaneAudio

extern QuorvaneAudio::AudioInterface gAudioInterface;
