#pragma once
// An emitter of a sound streamed from disc: it wraps a streamed category emitter of the sound-effect
// handler and adds what streaming needs: a queue while no stream is free, a start time-out with restarts,
// sine-shaped fades, and cross-fades in which the outgoing stream waits until the incoming one has really
// started (its play time is known). Stepped by its owner (the ambience manager) in ms of the game clock.
// Main thread only.
#include "audio/AudioHelper.h"
#include "services/AudioObjects.h"
#include "platform/types.h"

class IEmitterNotifier {
public:
    virtual ~IEmitterNotifier() = default;
    // The emitter became idle.
    virtual void OnEmitterStopped() = 0;
};

namespace audio {

class StreamEmitter : public Emitter {
public:
    enum EEmitterState : u32 {
        eState_Idle = 0,
        eState_Queued = 1,
        eState_Cued = 2,
        eState_FadingIn = 3,
        eState_Playing = 4,
        eState_Paused = 5,
        eState_PreFadingOut = 6,
        eState_FadingOut = 7,
        eState_FadingOutToPause = 8,
        eState_ManualFade = 9,  // nothing enters it
    };
    static constexpr u32 kTypeId = TypeCode("CATE");
    // A stream that has not started within this long is given up.
    static constexpr u32 kStartTimeoutMs = 5000;

    StreamEmitter() = default;
    ~StreamEmitter() override { DeInit(); }
    StreamEmitter(const StreamEmitter&) = delete;
    StreamEmitter& operator=(const StreamEmitter&) = delete;

    void Update(u32 nowMs) override;
    void SetPos(f32 x, f32 y, f32 z) override;
    void SetVelocity(f32 x, f32 y, f32 z) override;
    void SetVolume(u32 volume) override;
    void SetPitch(u32 pitch) override;
    const Position3D& GetPos() const override;
    const Position3D& GetVelocity() const override;
    // Fades the stream in over a second (the event given is not used: the stream keeps its own).
    bool PlayEvent(u32 event) override;
    // Fades out over the stream's fade-out time.
    void Stop() override;
    void Pause() override;
    void UnPause() override;
    // The wrapped emitter plays, or the stream waits to start.
    bool IsPlaying() override;
    u32 GetTypeId() const override { return kTypeId; }
    void AttachResource(s32 id) override;
    void DetachResource() override;

    // Makes the stream ready to start (queued) unless it is this sound already.
    void InitStream(u32 cat, u32 event, const Position3D& pos, AudioPriority::EAudioPriority prio);
    // Plays the event on the wrapped emitter at the current volume; whether it played.
    bool StartStream();
    // Whether the wrapped emitter plays.
    bool StartFadeIn(u32 cat, u32 event, s32 fadeMs);
    // pendingId: the emitter whose start this one waits for before fading (-1 none); kept when one is set.
    void StartFadeOut(s32 fadeMs, bool toPause, s8 pendingId);
    // True when the wrapped emitter played this category and event and is now stopped.
    bool StopStream(u32 cat, u32 event);
    void SetState(EEmitterState state);
    // Gives the wrapped emitter back to the sound-effect handler.
    void DeInit();

    // The wrapped emitter while the services still list it (they destroy theirs when they stop).
    IEmitter* Wrapped() const;
    // The wrapped emitter's stream time in ms; -1 while it has not started.
    s32 StreamTime() const;
    // 0 to 100 from the start volume and the time through the fade.
    static u32 FadeInAmount(u32 startVol, u32 startMs, u32 endMs, u32 nowMs);
    static u32 FadeOutAmount(u32 startVol, u32 startMs, u32 endMs, u32 nowMs);

    IEmitter* mpEmitter = nullptr;
    u32 mVolume = 0;
    u32 mEventId = 0;
    u32 mCatId = 0;
    EEmitterState mState = eState_Idle;
    AudioPriority::EAudioPriority mPriority = AudioPriority::LOW;
    u32 mCurrentTime = 0;
    u32 mStartTime = 0;
    u32 mEndTime = 0;
    u32 mStartVol = 0;
    u32 mFadeInTime = 0;
    u32 mFadeOutTime = 0;
    s8 mPendingFadeInEmitterId = -1;
    IEmitterNotifier* mpEmitterNotifier = nullptr;

private:
    // The wrapped emitter on mCatId (made when missing), placed; false without a sound-effect handler.
    bool PrepareWrapped();
    // Plays mEventId on the wrapped emitter; on success it takes mVolume.
    bool PlayWrapped();
    void SendVolume();
};

}  // namespace audio
