/*
 * Plays one streamed soundtrack at a time and watches it from Update. Play starts the event and
 * sets the mixer snapshot, DelayedStart also holds the stream paused behind a time stamp, and
 * Update restarts a stream that fell silent early and carries out a start or stop that has come
 * due. The CutScene_AudioSync methods go straight to the player inside gAudioManager. Stamps are
 * taken from the continuous clock, so Update has to be given the time of that same clock.
 */
#include "audio/CutscenePlayer.h"

#include "Common/PlatformTrace.h"
#include "audio/AudioHelper.h"
#include "audio/AudioManager.h"
#include "framework/toolkits/time/Clocks.h"

namespace {

s32 NowMs() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_CONTINUOUS].Milliseconds(); }

// A time stamp of 0 means none, so a time that lands on 0 is moved by a millisecond.
s32 Stamp(s32 ms) { return ms != 0 ? ms : 1; }

}  // namespace

u32 CutScene_AudioSync::GetStreamCurrentTime() {
    const s32 time = gAudioManager.mCutscenePlayer.GetStreamCurrentTime();
    return time < 0 ? 0u : static_cast<u32>(time);
}

bool CutScene_AudioSync::IsAudioFinished() {
    audio::IEmitter* emitter = gAudioManager.mCutscenePlayer.m_pEmitter;
    // With no emitter the audio counts as finished, so whoever waits on this clock does not wait
    // for a sound that was never created.
    return emitter == nullptr || !emitter->IsPlaying();
}

void CutScene_AudioSync::Pause() {
    if (audio::IEmitter* emitter = gAudioManager.mCutscenePlayer.m_pEmitter) emitter->Pause();
}

void CutScene_AudioSync::UnPause() {
    if (audio::IEmitter* emitter = gAudioManager.mCutscenePlayer.m_pEmitter) emitter->UnPause();
}

void CutscenePlayer::DeInit() {
    // The pointer is handed back only while the helper still lists it as live, and it is dropped
    // either way.
    if (m_pEmitter != nullptr && audio::helper::IsLiveEmitter(m_pEmitter)) audio::helper::RemoveEmitter(m_pEmitter);
    m_pEmitter = nullptr;
    m_LastPlayedHash = 0;
    m_DelayedStartTimeStamp = 0;
    m_DelayedStopTimeStamp = 0;
    m_CurrentSnapshot = 0;
}

bool CutscenePlayer::Play(u32 hash, bool movie) {
    m_CurrentSnapshot = 0;
    m_DelayedStopTimeStamp = 0;
    m_LastPlayedHash = 0;
    if (m_pEmitter == nullptr) {
        m_pEmitter = audio::helper::CreateEmitter(hash, true);
    } else {
        m_pEmitter->AttachResource(hash);
    }
    if (m_pEmitter == nullptr || !m_pEmitter->PlayEvent(hash)) {
        return false;
    }
    m_CurrentSnapshot = audio::helper::MakeHash(movie ? "fmv-in" : "trinity-in");
    audio::helper::SetSnapshot(m_CurrentSnapshot, 0);
    m_LastPlayedHash = hash;
    m_RetryCount = 0;
    return true;
}

bool CutscenePlayer::DelayedStart(u32 hash, s32 delayMs, bool movie) {
    const bool played = Play(hash, movie);
    // The event is started first and then paused. At 1,000 ms with a delay of 250 the stamp is
    // 1,250, and the first Update at or after that lets the stream run.
    if (played) {
        m_pEmitter->Pause();
        m_DelayedStartTimeStamp = Stamp(NowMs() + delayMs);
    }
    return played;
}

void CutscenePlayer::Stop() {
    OnEnd();
    m_DelayedStartTimeStamp = 0;
    if (m_pEmitter != nullptr) {
        m_pEmitter->Stop();
        m_LastPlayedHash = 0;
    }
}

void CutscenePlayer::DelayedStop(s32 delayMs) { m_DelayedStopTimeStamp = Stamp(NowMs() + delayMs); }

bool CutscenePlayer::IsPlaying() const { return m_pEmitter != nullptr && m_pEmitter->IsPlaying(); }

void CutscenePlayer::Pause() {
    if (m_pEmitter != nullptr) m_pEmitter->Pause();
}

void CutscenePlayer::UnPause() {
    if (m_pEmitter != nullptr) m_pEmitter->UnPause();
}

s32 CutscenePlayer::GetStreamCurrentTime() const {
    if (m_DelayedStartTimeStamp != 0 || m_pEmitter == nullptr) return -1;
    return static_cast<s32>(m_pEmitter->GetStreamCurrentTime());
}

void CutscenePlayer::OnEnd() {
    // Clearing the snapshot makes a second call do nothing, so Stop followed by another end does
    // not restart the return to the default mix.
    if (m_CurrentSnapshot != 0) {
        audio::helper::SetSnapshot(audio::helper::MakeHash("default"), 1000);
        m_CurrentSnapshot = 0;
    }
}

void CutscenePlayer::Update(const cTime& time) {
    const s32 now = time.Milliseconds();
    // A non-zero hash means the start is still being watched. The first reported time ends the
    // watch.
    if (m_LastPlayedHash != 0) {
        if (m_pEmitter != nullptr && m_pEmitter->IsPlaying()) {
            // 0xFFFFFFFF is the stream's "no time yet"; GetStreamCurrentTime casts the same value
            // to -1.
            if (m_pEmitter->GetStreamCurrentTime() != 0xFFFFFFFFu) m_LastPlayedHash = 0;
        } else if (m_DelayedStartTimeStamp == 0 && m_RetryCount < kMaxRetries && m_pEmitter != nullptr) {
            ++m_RetryCount;
            PlatformTrace("Cutscene player failed - Retry #%d\n", m_RetryCount);
            // The result is not looked at here, because the next Update sees whether the emitter
            // plays and counts another try if it does not.
            m_pEmitter->PlayEvent(m_LastPlayedHash);
        } else {
            m_LastPlayedHash = 0;
        }
    }
    // The start is handled before the stop, so when both are due in one Update the stream is
    // released and then stopped.
    if (m_DelayedStartTimeStamp != 0 && m_DelayedStartTimeStamp <= now) {
        m_DelayedStartTimeStamp = 0;
        if (m_pEmitter != nullptr) m_pEmitter->UnPause();
    }
    if (m_DelayedStopTimeStamp != 0 && m_DelayedStopTimeStamp <= now) {
        OnEnd();
        m_DelayedStartTimeStamp = 0;
        if (m_pEmitter != nullptr) {
            m_pEmitter->Stop();
            m_LastPlayedHash = 0;
        }
        m_DelayedStopTimeStamp = 0;
    }
}
