#pragma once
// The streamed soundtrack of a cutscene or movie: one streamed category emitter whose category and event
// share the soundtrack's name, a mixer snapshot while it plays, a delayed start and stop, and up to five
// restarts of a stream that stops before it has reported a time. CutScene_AudioSync is the clock a movie
// follows. Times are front-end milliseconds, which run on while the game is paused. Main thread only.
#include "Maths/cTime.h"
#include "av/AVPlayer.h"
#include "platform/types.h"

namespace audio {
class IEmitter;
}

class CutscenePlayer;

// The movie player's external audio clock, on the game audio module's cutscene player.
class CutScene_AudioSync final : public Vidra::iAV_PLAYER_ExternalAudioSync {
public:
    // The soundtrack's time, 0 instead of -1 (before it starts or while a delayed start is pending).
    u32 GetStreamCurrentTime() override;
    bool IsAudioFinished() override;
    void Pause() override;
    void UnPause() override;
};

class CutscenePlayer {
public:
    static constexpr s32 kMaxRetries = 5;

    // Plays the soundtrack `hash` and applies "fmv-in" (movie) or "trinity-in" at once; false without
    // an emitter or when the play fails, and the mix is then left alone.
    bool Play(u32 hash, bool movie);
    // Plays, and holds the stream paused for delayMs.
    bool DelayedStart(u32 hash, s32 delayMs, bool movie);
    // Returns the mix to "default" over 1 s when a play set a snapshot, and stops the stream.
    void Stop();
    void DelayedStop(s32 delayMs);
    bool IsPlaying() const;
    void Pause();
    void UnPause();
    // -1 while a delayed start is pending or nothing reports a time.
    s32 GetStreamCurrentTime() const;
    void OnEnd();
    void Update(const cTime& time);
    // Returns the emitter (the audio module's DeInit).
    void DeInit();

    audio::IEmitter* m_pEmitter = nullptr;
    u32 m_LastPlayedHash = 0;  // the soundtrack being started; 0 once started or given up
    CutScene_AudioSync m_CutScene_AudioSync;
    s32 m_DelayedStopTimeStamp = 0;   // 0: none
    s32 m_DelayedStartTimeStamp = 0;  // 0: none
    s32 m_RetryCount = 0;
    u32 m_CurrentSnapshot = 0;  // the snapshot the last play applied; 0 none
};
