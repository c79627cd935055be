#pragma once
// The game world's streamed sounds (ambience beds, scripted streamed effects) on five stream emitters,
// of which at most two hold a stream at once; the last idle emitter is kept for a high-priority request,
// and a high-priority stream cross-fades the one before it. A request for a category the sound-effect
// handler has not loaded gets nothing. Constructing the manager makes it the instance (callers without
// one play no ambience). Stepped by the audio module on the front-end clock. Main thread only.
#include "Common/Singleton.h"
#include "Maths/cTime.h"
#include "Maths/cVector.h"
#include "audio/AudioHelper.h"
#include "audio/StreamEmitter.h"
#include "mailbox/PostOffice.h"
#include "platform/types.h"

class AmbienceManager : public IEmitterNotifier, public BasicSingleton<AmbienceManager> {
public:
    static constexpr u32 kEmitters = 5;
    static constexpr u32 kActiveStreams = 2;
    // A high-priority stream's predecessor fades over this; one pushed out by priority over kPushOutMs.
    static constexpr s32 kCrossFadeMs = 2000;
    static constexpr s32 kPushOutMs = 500;

    AmbienceManager();
    ~AmbienceManager() override;

    void Init();
    void DeInit();
    // The stream emitter used, or null (refused); the flag is not used.
    audio::StreamEmitter* Play(u32 cat, u32 event, AudioPriority::EAudioPriority prio, bool flag, const cVector& pos);
    void SimUpdate(const cTime& time);
    // On the first emitter playing this category and event; false when none does.
    bool SetEmitterPosition(u32 cat, u32 event, const cVector& pos);
    void StopStream(u32 cat, u32 event);
    // Whether an emitter plays (or waits to play) this category and event.
    bool IsPlaying(u32 cat, u32 event);
    void Disable();
    void Enable() { mDisabled = false; }
    bool IsEnabled() const { return !mDisabled; }
    // Pauses or resumes the two active streams only.
    void Pause(bool pause);
    // The first stream slot that is empty or whose stream is idle (emptied), or null.
    audio::StreamEmitter** GetFreeStream();
    s32 FindActiveStreamIndex(const audio::StreamEmitter* emitter) const;
    void OnEmitterStopped() override;
    void DisplayCLI() {}

    // Streams holding a slot now, and the most that ever did at once (for the sound report).
    u32 ActiveStreamCount() const;
    u32 mMostActiveStreams = 0;
    // Requests refused (for the sound report).
    u32 mRefused = 0;

    static cMailbox smMailbox;
    cMailboxHandle mhMailbox;
    audio::StreamEmitter mEmitters[kEmitters];
    audio::StreamEmitter* mActiveStreams[kActiveStreams] = {};
    bool mbDisplayCLI = false;
    bool mDisabled = false;
    u32 mFadeTime = 2000;
    s32 mCurrentAmbEmitterId = -1;
    bool mDisabledAmbienceTriggers = false;

private:
    audio::StreamEmitter* FindPlaying(u32 cat, u32 event);
};
