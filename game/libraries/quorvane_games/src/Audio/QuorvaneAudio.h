#pragma once
// The party game's audio facade: the sound lists of the hub and the game running, named sound effects,
// streamed one-shots and the sound-effect mute count. Until the game's audio is built it records: the
// lists registered since the last Reset, the names asked for (most recent last; the oldest name goes
// when the record is full) and the last streamed effect. A registered effect also plays on one of 24
// slots through an emitter of the audio helper's pool, for the event's length (audio::helper::
// SetEventLength) or, when no length is known, for one logic step: without a sound bank nothing would
// ever end it, and a caller waiting for it to end would wait for ever. The facade takes its logic step
// from the running tick once Initialise has linked it. Main thread only.
#include "framework/core/EventHandler/EventHandler.h"
#include "platform/types.h"

namespace audio {
class IEmitter;
}

namespace QuorvaneAudio {

// A sound: its category (bank) and event name. Lists end with a pair holding a null.
struct Samples {
    const char* mVorskName;
    const char* mSampleName;
};

// An effect slot: free, or playing the event through its emitter (kept for reuse when the slot frees).
enum AudioEmitterState : u32 { AES_NONE = 0, AES_PLAYING = 1, AES_FADEOUT = 2 };
struct AudioEmitterInstance {
    AudioEmitterState m_eState = AES_NONE;
    audio::IEmitter* m_pEmitter = nullptr;
    u32 m_Event = 0;          // hash of the event last played here
    bool m_bOneStep = false;  // no length known: it ends at the next logic step
};

// An ambience slot, 0 to 2; AMBIENCE_NONE plays nothing.
enum AmbienceEvent : u32 { AMBIENCE_0 = 0, AMBIENCE_1 = 1, AMBIENCE_2 = 2, AMBIENCE_NONE = 4 };

class AudioInterface : public KVS::CEventHandler {
public:
    static constexpr u32 kEmitters = 24;
    ~AudioInterface() override;
    static constexpr u32 kRecorded = 16;
    static constexpr u32 kNameLength = 32;
    static constexpr s32 kFadeMs = 1000;
    static constexpr u32 kMaxSampleLists = 8;

    // Links the facade to the running tick (once) and resets it.
    void Initialise();
    void DeInitialise();
    bool IsInitialised() const { return mInitialised; }
    // Drops the registered lists, then registers `list` (null for none); slots still playing are stopped
    // (they free at the next step).
    void Reset(Samples* list);
    // Registers one more list; a null list, or one past the lists kept, adds nothing.
    void AddSamples(Samples* list);
    // Whether a registered list holds the event name (case-insensitive).
    bool IsRegistered(const char* sampleName) const;
    u32 GetSampleListCount() const { return mSampleListCount; }

    // Records the name as asked for and as playing until stopped (IsSFXPlaying; at most kRecorded at
    // once, the oldest making way). A name a registered list holds (the first registration of an event
    // wins) also plays on the first free slot: its emitter, or null for a name no list holds, a null
    // name, or all 24 slots playing.
    audio::IEmitter* PlaySFX(const char* name);
    // Every recorded instance of the named effect stops, and the first slot playing it.
    void StopSFX(const char* name);
    bool IsSFXPlaying(const char* name) const;
    // The emitter of the first slot playing the event (by name or by its hash); null when none.
    audio::IEmitter* GetEmitterByName(const char* name) const;
    audio::IEmitter* GetEmitterByNameHash(u32 hash) const;
    // One logic step: slots whose emitter ended are free again, after the slots without a known length
    // have been stopped. Answers 1.
    s32 Process();
    void HandleEvents(KVS::CMsg& msg) override;
    // The event of the category as a streamed one-shot; false for a null name.
    bool PlayStreamedSoundEffect(const char* category, const char* name);
    const char* GetLastStreamed() const { return mLastStreamed; }
    // One more (true) or one fewer (false) muter of all sound effects, counted with the popup manager's
    // pauses: the first muter pauses all audio and holds the "mute-game" snapshot, the last one to let go
    // resumes and releases them. A release without a muter does nothing.
    void PauseAllSFX(bool pause);
    u32 GetSFXPauseCount() const { return mSFXPauseCount; }

    // Sound effects asked for since the last Clear, at most kRecorded.
    u32 GetPlayedCount() const { return mPlayedCount; }
    // The i-th of the names kept, oldest first; null past the end.
    const char* GetPlayed(u32 index) const;
    void ClearPlayed() { mPlayedCount = 0; }

    // Music and ambience: the music system is not built, so these keep what was asked for.
    enum MusicType : s32 { NO_MUSIC = 0, CUSTOM_MUSIC = 1 };
    // Sets a bank's track as the custom music and starts it.
    void SetCustomMusicTrackAndPlay(const char* bank, const char* track) {
        Keep(mCustomMusicBank, bank);
        Keep(mCustomMusicTrack, track);
        mMusicPlaying = CUSTOM_MUSIC;
        ++mMusicStarts;
    }
    void PlayMusic(MusicType type) {
        mMusicPlaying = type;
        ++mMusicStarts;
    }
    // Ambience slots 0 to 2 take the pair (another slot nothing); PlayAmbience plays the slots on the
    // ambience emitter (slot 2 carries the mascot's theme stings).
    static constexpr u32 kAmbienceSlots = 3;
    void SetAmbience(u32 slot, const Samples& pair) {
        if (slot < kAmbienceSlots) {
            Keep(mAmbience[slot], pair.mSampleName != nullptr ? pair.mSampleName : "");
        }
    }
    // Null sets nothing.
    void SetAmbience(AmbienceEvent slot, const Samples* pair) {
        if (pair != nullptr) {
            SetAmbience(static_cast<u32>(slot), *pair);
        }
    }
    void PlayAmbience() {
        mAmbienceSlot = -1;
        mAmbiencePlaying = mAmbience[0][0] != '\0' || mAmbience[1][0] != '\0' || mAmbience[2][0] != '\0';
    }
    // Plays that slot's event alone; AMBIENCE_NONE (or any slot past the three) does nothing.
    void PlayAmbience(AmbienceEvent slot) {
        if (static_cast<u32>(slot) < kAmbienceSlots) {
            mAmbienceSlot = static_cast<s32>(slot);
            mAmbiencePlaying = mAmbience[slot][0] != '\0';
        }
    }
    void StopAmbience() { mAmbiencePlaying = false; }
    // Ends the ambience over the seconds given; the fade asked for last is kept.
    void FadeOutAmbience(f32 seconds) {
        mAmbienceFadeSeconds = seconds;
        mAmbiencePlaying = false;
    }
    f32 GetAmbienceFadeSeconds() const { return mAmbienceFadeSeconds; }
    bool IsAmbiencePlaying() const { return mAmbiencePlaying; }
    const char* GetCustomMusicTrack() const { return mCustomMusicTrack; }
    const char* GetCustomMusicBank() const { return mCustomMusicBank; }
    MusicType GetMusicPlaying() const { return mMusicPlaying; }
    u32 GetMusicStarts() const { return mMusicStarts; }
    // The slot's event while the ambience plays, else "".
    const char* GetAmbience(u32 slot = 0) const {
        const bool played = mAmbienceSlot < 0 || static_cast<u32>(mAmbienceSlot) == slot;
        return mAmbiencePlaying && slot < kAmbienceSlots && played ? mAmbience[slot] : "";
    }

    AudioEmitterInstance m_Emitter[kEmitters];

private:
    static void Keep(char (&slot)[kNameLength], const char* name);
    // The first registered pair of the event name, or null.
    const Samples* FindSample(const char* sampleName) const;

public:
    // The two emitters of streamed one-shots; a slot is free while null or no longer playing.
    audio::IEmitter* mpStreamedEmitters[2] = {};

private:
    u32 mSFXPauseCount = 0;
    char mPlaying[kRecorded][kNameLength] = {};
    u32 mPlayingCount = 0;
    Samples* mSampleLists[kMaxSampleLists] = {};
    u32 mSampleListCount = 0;
    char mPlayed[kRecorded][kNameLength] = {};
    u32 mPlayedCount = 0;
    char mLastStreamed[kNameLength] = {};
    bool mInitialised = false;
    char mCustomMusicBank[kNameLength] = {};
    char mCustomMusicTrack[kNameLength] = {};
    MusicType mMusicPlaying = NO_MUSIC;
    u32 mMusicStarts = 0;
    char mAmbience[kAmbienceSlots][kNameLength] = {};
    bool mAmbiencePlaying = false;
    s32 mAmbienceSlot = -1;  // the slot played alone, or -1 for all
    f32 mAmbienceFadeSeconds = 0.0f;
};

}  // namespace QuorvaneAudio

extern QuorvaneAudio::AudioInterface gAudioInterface;
