#pragma once
// The party game's audio facade: the sound lists of the hub and the game running, named sound effects,
// streamed one-shots and the sound-effect mute count. Until the game's audio is built it records: the
// lists registered since the last Reset, the names asked for (most recent last; the oldest name goes
// when the record is full) and the last streamed effect. Main thread only.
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

class AudioInterface {
public:
    static constexpr u32 kRecorded = 16;
    static constexpr u32 kNameLength = 32;
    static constexpr s32 kFadeMs = 1000;
    static constexpr u32 kMaxSampleLists = 8;

    void Initialise();
    void DeInitialise() { mInitialised = false; }
    bool IsInitialised() const { return mInitialised; }
    // Drops the registered lists, then registers `list` (null for none).
    void Reset(Samples* list);
    // Registers one more list; a null list, or one past the lists kept, adds nothing.
    void AddSamples(Samples* list);
    // Whether a registered list holds the event name (case-insensitive).
    bool IsRegistered(const char* sampleName) const;
    u32 GetSampleListCount() const { return mSampleListCount; }

    // The effect is playing from now until stopped (without the sound runtime effects have no length);
    // at most kRecorded play at once, the oldest making way.
    void PlaySFX(const char* name);
    // Every instance of the named effect stops.
    void StopSFX(const char* name);
    bool IsSFXPlaying(const char* name) const;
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
            Keep(mAmbience[slot], pair.mSampleName);
        }
    }
    void PlayAmbience() { mAmbiencePlaying = mAmbience[0][0] != '\0' || mAmbience[1][0] != '\0' || mAmbience[2][0] != '\0'; }
    bool IsAmbiencePlaying() const { return mAmbiencePlaying; }
    const char* GetCustomMusicTrack() const { return mCustomMusicTrack; }
    const char* GetCustomMusicBank() const { return mCustomMusicBank; }
    MusicType GetMusicPlaying() const { return mMusicPlaying; }
    u32 GetMusicStarts() const { return mMusicStarts; }
    // The slot's event while the ambience plays, else "".
    const char* GetAmbience(u32 slot = 0) const { return mAmbiencePlaying && slot < kAmbienceSlots ? mAmbience[slot] : ""; }

private:
    static void Keep(char (&slot)[kNameLength], const char* name);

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
};

}  // namespace QuorvaneAudio

extern QuorvaneAudio::AudioInterface gAudioInterface;
