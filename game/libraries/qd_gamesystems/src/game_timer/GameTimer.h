#pragma once
// Game-level stopwatches in whole milliseconds, polled by their owners once per step (no registry, no
// callbacks). Both timers read the game clock of the timeline whose broadcast is running, so a timer
// polled from the in-game update stands still while the game is paused.
#include "platform/types.h"

// Counts up (optionally to a time-out) or down to zero. A value type: copied freely.
class GameTimer {
public:
    enum State : u8 {
        STATE_STOPPED = 0,
        STATE_COUNTING_UP = 1,
        STATE_COUNTING_DOWN = 2,
    };

    GameTimer() = default;

    // Stopped at 0 with no time-out and no flags; the last tick time is kept.
    void Reset();
    void CountDownMs(u32 ms);
    // Negative or NaN seconds count as 0; beyond the 32-bit range as the largest count.
    void CountDownSeconds(float seconds);
    // A time-out of 0 counts up for ever.
    void CountUpSeconds(float timeOut);
    // As CountUpSeconds, with fromTime already taken as elapsed at the next update.
    void CountUpSecondsFromTime(float fromTime, float timeOut);

    void Update();
    void UpdateMilliseconds(u32 ms);
    // Forgets the time since the last update, for an owner that skipped updates.
    void ResetTickTime();
    void Stop();
    // Holds the value until the next start or Reset.
    void Pause();
    void ForceTimeOut();
    // True once per time-out: the read clears the flag.
    bool TimedOut();

    // Now on the active timeline's game clock, in milliseconds.
    static u32 Now();
    static u32 SecondsToMs(float seconds);

    State m_State = STATE_STOPPED;
    bool m_TimedOut = false;
    bool m_bPaused = false;
    bool m_bDeferredReset = false;  // the next update resets instead of advancing
    u32 m_Time = 0;                 // elapsed when counting up, remaining when counting down
    u32 m_TimeOut = 0;              // count-up limit, 0 for none
    u32 m_LastTickTime = 0;

private:
    void Start(State state, u32 time, u32 timeOut, u32 lastTick);
};
static_assert(sizeof(GameTimer) == 16);

// A float countdown in seconds.
class BasicGameTimer {
public:
    void Start(float seconds);
    void Update();
    bool IsRunning() const { return m_Time != 0.0f; }

    float m_Time = 0.0f;  // seconds remaining
    u32 m_LastTickTime = 0;
};
