#pragma once
// The short sequence a hosted game runs in its intro state before play: the hub's lift, boxes and
// trophy cabinet go out of view, the flow waits for the game's camera to settle and then removes the
// intro effects. Games call Begin on entering their intro, SimUpdate every step until it answers
// false, and Quit on leaving. Every intro is started skipped, so the staged box animations (states 3,
// 5, 6 and 7) are never entered: 0 idle, 1 started, 2 waiting for the camera, 4 finishing.
// Main thread only.
#include "Maths/cTime.h"
#include "QuorvaneGame.h"
#include "game_timer/GameTimer.h"
#include "hybrid_reference/HybridRef.h"
#include "platform/types.h"

class cGameIntroFlow {
public:
    cGameIntroFlow() = default;
    virtual ~cGameIntroFlow() = default;
    cGameIntroFlow(const cGameIntroFlow&) = delete;
    cGameIntroFlow& operator=(const cGameIntroFlow&) = delete;

    // The per-game box animations of the staged intro; the skipped intro never calls them.
    virtual bool StartGameAnimations() { return false; }
    virtual bool ProcessGameAnimations(const cTime&) { return false; }
    virtual bool EndGameAnimations() { return false; }
    // One step of the intro; false once it is over.
    virtual bool ProcessState(const cTime& now);

    void Begin();
    // Updates the timer, then one step; false once the intro is over.
    bool SimUpdate(const cTime& now);
    // Ends the intro at once.
    void Quit();
    void StartIntro() { mState = 1; }
    // Switches the effect entity off and destroys its effect.
    static void KillEffect(HybridRef& ref);
    // Nothing during a game show.
    void HideLiftBoxesAndTrophies();

    GameTimer mWaitTimer;
    HybridRef m_UnpackEffectHybrid;
    HybridRef m_HideBoxEffectHybrid;
    u32 mState = 0;
    bool mbSkipIntro = false;
    QuorvaneGame mGameId = eINVALID;

private:
    void KillEffects();
};

// The block-tower game's staged box animation: a 3-second countdown.
class cTorrelIntroFlow : public cGameIntroFlow {
public:
    bool StartGameAnimations() override { return true; }
    // True until the countdown runs out; then the end step, and false.
    bool ProcessGameAnimations(const cTime& now) override;
    bool EndGameAnimations() override;
};

extern cGameIntroFlow gGameIntroFlow;
// Built at start-up; no game uses it.
extern cTorrelIntroFlow gTorrelIntroFlow;
