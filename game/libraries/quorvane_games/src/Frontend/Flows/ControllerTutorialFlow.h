#pragma once
// The in-game controller tutorial a hosted game may show before play: the mascot in the teacher theme
// holding a model of the remote, a blackboard in the scene and the tutorial screen. The tutorial itself
// is a script of small steps (a flow function run on the flow's 256-byte tutorial stack); each step asks
// the flow to show something, arms exactly one wait and names the next step as the wait's
// continuation. The game's tutorial state prepares it (PlayTutorial), steps it (SimUpdate) and takes it
// down (QuitTutorial). Main thread only.
#include "Common/Callback.h"
#include "Frontend/GUIStringId.h"
#include "Frontend/quorvane_screen_implementation/Tutorials/cFeControllerTutorial.h"
#include "Maths/cTime.h"
#include "hybrid_reference/HybridRef.h"
#include "platform/types.h"

class Hybrid;
class QuorvaneRailCamera;

// A tutorial script: builds its steps in the stack and calls done once when it has finished.
using TutorialFlowFunc = void (*)(unsigned char* stack, unsigned long stackSize, const Callback0<void>& done);

// The script of a game without a tutorial: done at once.
void NullFlowFunc(unsigned char* stack, unsigned long stackSize, const Callback0<void>& done);

class cControllerTutorialFlow {
public:
    static constexpr u32 kTutorialStackSize = 256;

    enum State : u32 { eIDLE = 0, eWAITING_TO_START = 2, eRUNNING = 3, eENDED = 5 };
    enum Wait : u32 { WAIT_NONE = 0, WAIT_TIMER = 1, WAIT_GUI = 2, WAIT_KRP = 3, WAIT_BLACKBOARD = 4 };

    void Init() { mbTutorialsEnabled = true; }
    // Stages the tutorial (mascot off at the origin with the remote model in its hand, blackboard and
    // remote hidden, the camera on the tutorial shot) and waits to start it. Any wait of an earlier
    // tutorial is forgotten.
    void PlayTutorial(QuorvaneRailCamera* camera, TutorialFlowFunc tutorial);
    // One logic step; false when there is nothing to run or the tutorial has finished.
    bool SimUpdate(const cTime& now);
    // Takes the stage down in any state; the tutorial's pending wait is forgotten.
    void QuitTutorial();

    // [Script services]
    void SetButtonAnim(TutorialButtonAnimation animation) const;
    void SetButton(TutorialButtonIdentifier button) const;
    void SetText(GUIStringId text) const;
    void ShowPage(bool show) const;
    void ShowSkipPrompt(bool show) const;
    // Plays a mascot animation once.
    void StartKRPAnim(const char* name) const;
    void StartBlackboardAnim(const char* name) const;
    // The mascot on or off, the blackboard and the remote model shown or hidden.
    void ShowObjects(bool show) const;

    // [Waits] Each arms the single wait with the next step.
    void WaitMilliseconds(u32 ms, const Callback0<void>& next);
    // At once when the screen is not animating, else when its animation ends.
    void WaitForFEng(const Callback0<void>& next);
    void WaitForKRP(const Callback0<void>& next);
    void WaitForBlackboard(const Callback0<void>& next);

    // The tutorial screen's answer: the player asked to skip.
    static void TutorialResult(cControllerTutorialFlow* flow, ControllerTutorialChoice choice);
    static void EndTutorialWrapper(cControllerTutorialFlow* flow) { flow->EndTutorial(); }
    void StartTutorial();
    void EndTutorial();

    cFeControllerTutorial* mFeTutorialScreen = nullptr;
    u32 mState = eIDLE;
    QuorvaneRailCamera* mCamera = nullptr;
    cTime mWaitTimer = cTime(0);
    Wait mInstWaiting = WAIT_NONE;
    TutorialFlowFunc mTutorial = nullptr;
    alignas(16) u8 mTutorialStack[kTutorialStackSize] = {};
    TimedCallback mTimedCallback;
    Callback0<void> mAnimationCallback;
    HybridRef mControllerHybridRef;
    HybridRef mBlackboardHybridRef;
    Hybrid* mpControllerHybrid = nullptr;
    Hybrid* mpBlackboardHybrid = nullptr;
    bool mPendingExit = false;
    bool mbTutorialsEnabled = false;

private:
    void AdvanceTimedWait(const cTime& now);
    void CompleteAnimationWait();
    // Destroys the tutorial screen when the current holder still shows it.
    void DestroyScreen();
    void ForgetWaits();
};

extern cControllerTutorialFlow gControllerTutorialFlow;
