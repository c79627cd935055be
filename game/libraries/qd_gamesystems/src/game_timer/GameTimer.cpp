/*
 * Counts elapsed game time up or down in whole milliseconds, and in a simpler variant down in
 * float seconds. Starting a timer stamps the current clock reading, and each update applies the
 * difference since that stamp. Expiry stops the full timer and leaves a flag that a caller polls.
 */
#include "game_timer/GameTimer.h"

#include "framework/toolkits/time/Clocks.h"

u32 GameTimer::Now() {
    const s32 timeline = Morwel::Clocks::m_ActiveTimeline == Morwel::Clocks::eTIMELINE_CONTINUOUS ? 1 : 0;
    return static_cast<u32>(Morwel::Clocks::m_GameClock[timeline].mTicks / cTime::kTicksPerMillisecond);
}

// The console's conversion saturates where a plain cast would be undefined.
u32 GameTimer::SecondsToMs(float seconds) {
    const float ms = seconds * 1000.0f;
    // Written as a negated comparison so that NaN also returns 0, along with zero and negative
    // input.
    if (!(ms > 0.0f)) {
        return 0;
    }
    if (ms >= 4294967296.0f) {
        return 0xFFFFFFFFu;
    }
    return static_cast<u32>(ms);
}

void GameTimer::Start(State state, u32 time, u32 timeOut, u32 lastTick) {
    m_State = state;
    m_TimedOut = false;
    m_bPaused = false;
    m_bDeferredReset = false;
    m_Time = time;
    m_TimeOut = timeOut;
    m_LastTickTime = lastTick;
}

void GameTimer::Reset() { Start(STATE_STOPPED, 0, 0, m_LastTickTime); }

void GameTimer::CountDownMs(u32 ms) { Start(STATE_COUNTING_DOWN, ms, 0, Now()); }

void GameTimer::CountDownSeconds(float seconds) { CountDownMs(SecondsToMs(seconds)); }

void GameTimer::CountUpSeconds(float timeOut) { Start(STATE_COUNTING_UP, 0, SecondsToMs(timeOut), Now()); }

void GameTimer::CountUpSecondsFromTime(float fromTime, float timeOut) {
    const u32 timeOutMs = SecondsToMs(timeOut);
    const u32 fromMs = SecondsToMs(fromTime);
    // Backdating the stamp makes the first Update add the head start: from 2 s, m_Time reads 0
    // until then, then at least 2000.
    Start(STATE_COUNTING_UP, 0, timeOutMs, Now() - fromMs);
}

void GameTimer::Update() { UpdateMilliseconds(Now() - m_LastTickTime); }

void GameTimer::UpdateMilliseconds(u32 ms) {
    // Stamped before the pause check, so time spent paused is dropped rather than added on
    // resuming.
    m_LastTickTime = Now();
    if (m_bPaused) {
        return;
    }
    if (m_bDeferredReset) {
        Reset();
        return;
    }
    switch (m_State) {
        case STATE_COUNTING_UP:
            m_Time += ms;
            // A limit of 0 counts up without end.
            if (m_TimeOut != 0 && m_Time >= m_TimeOut) {
                ForceTimeOut();
            }
            break;
        case STATE_COUNTING_DOWN:
            if (ms >= m_Time) {
                ForceTimeOut();
            } else {
                m_Time -= ms;
            }
            break;
        case STATE_STOPPED:
            break;
    }
}

void GameTimer::ResetTickTime() { m_LastTickTime = Now(); }

void GameTimer::Stop() { m_State = STATE_STOPPED; }

void GameTimer::Pause() { m_bPaused = true; }

void GameTimer::ForceTimeOut() {
    // Lands exactly on the end value: 990 + 16 with a limit of 1000 gives 1000, and countdowns,
    // started with limit 0, give 0.
    m_Time = m_TimeOut;
    m_TimedOut = true;
    Stop();
}

bool GameTimer::TimedOut() {
    if (!m_TimedOut) {
        return false;
    }
    // Reading consumes the flag, so one expiry is reported once.
    m_TimedOut = false;
    return true;
}

void BasicGameTimer::Start(float seconds) {
    m_Time = seconds;
    m_LastTickTime = GameTimer::Now();
}

void BasicGameTimer::Update() {
    const u32 now = GameTimer::Now();
    const float step = 0.001f * static_cast<float>(now - m_LastTickTime);
    if (m_Time <= step) {
        m_Time = 0.0f;
        return;
    }
    m_LastTickTime = now;
    m_Time -= step;
}
