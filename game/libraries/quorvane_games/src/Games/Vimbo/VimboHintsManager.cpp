/*
 * Play events arm the toy's hint timers and Update advances them. Update does nothing until Init
 * has supplied a display and BeginGame has run; DeInit takes both back and replaces the timers
 * with fresh ones.
 */
#include "Games/Vimbo/VimboHintsManager.h"

#include "Frontend/HintMessage.h"
#include "game_timer/GameTimer.h"

void VimboHintsManager::Arm(TimedCallback& timer) {
    timer.Start(kHintDelayMs, Callback0<>());
    timer.mTime = GameTimer::Now();
}

void VimboHintsManager::Init(cFeHintDisplay* display) {
    gHintsQueue.Clear();
    mDisplay = display;
    mCurrent = nullptr;
}

void VimboHintsManager::DeInit() {
    gHintsQueue.Clear();
    mDisplay = nullptr;
    mCurrent = nullptr;
    for (TimedCallback* timer : {&mGestureTimer, &mWatchKrpTimer, &mRandomTimer, &mWarmUpTimer}) {
        *timer = TimedCallback{};
    }
    mStartedGame = false;
}

void VimboHintsManager::BeginGame() {
    mStartedGame = true;
    Arm(mGestureTimer);
    Arm(mWarmUpTimer);
}

void VimboHintsManager::CompletedAction(s32 player) {
    mCurrentPlayer = player;
    mConsecutiveFailedActions = 0;
}

void VimboHintsManager::FailedAction(s32 player) {
    mCurrentPlayer = player;
    // The streak is shared between players: a failure by player 0 and then one by player 1 make
    // two and arm the timer. Each further failure restarts it, until CompletedAction sets the
    // count back to zero.
    mConsecutiveFailedActions += 1;
    if (mConsecutiveFailedActions >= 2) {
        Arm(mWatchKrpTimer);
    }
}

void VimboHintsManager::Update(u32 timeMs) {
    if (mDisplay == nullptr || !mStartedGame) {
        return;
    }
    for (TimedCallback* timer : {&mGestureTimer, &mWatchKrpTimer, &mRandomTimer, &mWarmUpTimer}) {
        timer->Update(timeMs);
    }
}
