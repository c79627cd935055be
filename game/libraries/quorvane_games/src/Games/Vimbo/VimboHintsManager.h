#pragma once
// The reaction toy's hint timers. Its timeouts show nothing and its random timer never starts, so the
// game shows no hints of its own; the timers still run as the game's play drives them. Main thread only.
#include "Common/Callback.h"
#include "platform/types.h"

class cFeHintDisplay;
class HintMessageDisplayable;

class VimboHintsManager {
public:
    static constexpr u32 kHintDelayMs = 2000;

    // Empties the HUD's hint queue; no hint is current.
    void Init(cFeHintDisplay* display);
    void DeInit();
    void BeginGame();
    void CompletedAction(s32 player);
    // From the second failure in a row the watch-the-mascot timer starts again.
    void FailedAction(s32 player);
    // timeMs: the game clock; only with a display and a started game.
    void Update(u32 timeMs);

    cFeHintDisplay* mDisplay = nullptr;
    HintMessageDisplayable* mCurrent = nullptr;
    s32 mConsecutiveFailedActions = 0;
    s32 mCurrentPlayer = -1;
    bool mStartedGame = false;
    TimedCallback mGestureTimer;
    TimedCallback mWatchKrpTimer;
    TimedCallback mRandomTimer;
    TimedCallback mWarmUpTimer;

private:
    // Counts down from now on the game clock; its timeout does nothing.
    static void Arm(TimedCallback& timer);
};
