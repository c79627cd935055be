/*
 * Runs the controller tutorial as a state machine stepped from outside. PlayTutorial stages the
 * scene and waits; SimUpdate starts the script once the camera and the mascot's character are
 * ready, and from then on drives it by firing the continuation of whichever wait is armed. Script
 * steps act on the scene through small services that tolerate a missing screen, then arm a wait.
 * When the script calls done, the flow restores the saved character, waits for it to load and
 * takes the stage down through QuitTutorial.
 */
#include "Frontend/Flows/ControllerTutorialFlow.h"

#include "DPR/GameShowManager.h"
#include "Frontend/GUIScreen.h"
#include "Krumple/KRP.h"
#include "Krumple/KRPCustomiseManager.h"
#include "QuorvaneRailCamera.h"
#include "hybrid_system/HybridKinds.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/render/PluginRender.h"
#include "qd_maths/maths_extension.h"

cControllerTutorialFlow gControllerTutorialFlow;

void NullFlowFunc(unsigned char*, unsigned long, const Callback0<void>& done) { done(); }

namespace {

constexpr float kDegreesToRadians = 0.0174533f;

// How the remote model sits in the mascot's hand when it has no controller locator.
const cMatrix& WristOffset() {
    // Built on the first call and kept for the life of the program, so the pointer passed to
    // AttachHybrid stays valid.
    static const cMatrix offset = [] {
        cMatrix m;
        // Angles are written in degrees and converted: -39.626 becomes about -0.692 radians.
        m.BuildRotate(cVector(-39.626f * kDegreesToRadians, -1.675f * kDegreesToRadians, 92.0f * kDegreesToRadians));
        m.SetAxisW(cVector(-2.376f, 0.766f, 1.146f, 1.0f));
        return m;
    }();
    return offset;
}

// The skinned model's hidden flag when the entity has one, else its plain model's.
void SetHidden(Hybrid* entity, bool hidden) {
    // QuitTutorial can come before any staging, when both entity pointers are still null, so null
    // is accepted here.
    if (entity == nullptr) {
        return;
    }
    if (HybridPlugin* skinned = gHybridManager.GetpPlugin(entity, ePLUGIN_RENDER_SKINNED)) {
        static_cast<PluginRenderSkinned*>(skinned)->SetHiddenFlag(hidden);
    } else if (HybridPlugin* render = gHybridManager.GetpPlugin(entity, ePLUGIN_RENDER)) {
        static_cast<PluginRender*>(render)->SetHiddenFlag(hidden);
    }
}

// Null when the entity has no animate plugin; callers test the result before using it.
PluginAnimate* AnimateOf(Hybrid* entity) {
    return static_cast<PluginAnimate*>(gHybridManager.GetpPlugin(entity, ePLUGIN_ANIMATE));
}

}  // namespace

// [SECTION] Staging

void cControllerTutorialFlow::PlayTutorial(QuorvaneRailCamera* camera, TutorialFlowFunc tutorial) {
    mFeTutorialScreen = nullptr;
    mCamera = camera;
    mState = eIDLE;
    mPendingExit = false;
    mTutorial = tutorial;
    // A quit tutorial's continuation must never run inside this one.
    ForgetWaits();

    mBlackboardHybridRef.Register("Blackboard");
    mControllerHybridRef.Register("TutorialController_Wii");
    mpBlackboardHybrid = mBlackboardHybridRef.GetpHybrid();
    mpControllerHybrid = mControllerHybridRef.GetpHybrid();

    // The controller locator is tried first without an offset. Only when that attach fails does
    // the wrist take the model, placed by WristOffset.
    if (!gKrumple.AttachHybrid(nullptr, "LT_Controller", mpControllerHybrid)) {
        gKrumple.AttachHybrid(&WristOffset(), "LT_Wrist", mpControllerHybrid);
    }
    // The stage is prepared out of sight. The script brings the mascot, blackboard and remote into
    // view with ShowObjects when it is ready.
    gKrumple.SetOn(false);
    gKrumple.SetPositionWithCut(MatrixIdentity);
    SetHidden(mpBlackboardHybrid, true);
    SetHidden(mpControllerHybrid, true);
    gKrumple.SetIdleAnimations(gControllerTutorialIdleAnimations);
    if (mCamera != nullptr) {
        mCamera->ChangeCamera("Camera_Tutorials", 0.0f);
    }
    mState = eWAITING_TO_START;
}

bool cControllerTutorialFlow::SimUpdate(const cTime& now) {
    // Being disabled, or an active game show, holds back a tutorial that has not started. A
    // running or ended one still gets its steps, so it can finish and restore the character.
    if ((!mbTutorialsEnabled || gGameShowManager.IsActive()) && (mState == eIDLE || mState == eWAITING_TO_START)) {
        return false;
    }
    // Waits fire before the state is examined: a continuation that ends the script sets eENDED,
    // and the switch below already sees it in this same step.
    AdvanceTimedWait(now);
    CompleteAnimationWait();
    switch (mState) {
        case eWAITING_TO_START: {
            // Settled means no camera at all, an inactive camera, or an active one that is no
            // longer blending.
            const bool cameraSettled = mCamera == nullptr || !(mCamera->mActive && mCamera->m_Blending != 0);
            if (cameraSettled && gKRPCustomiseManager.GetCharacterLoadState() == eKRPAssetLoadingResult_Loaded) {
                StartTutorial();
            }
            return true;
        }
        case eENDED:
            // EndTutorial asked for the saved character; the stage stays up until that load is
            // reported finished.
            if (gKRPCustomiseManager.GetCharacterLoadState() == eKRPAssetLoadingResult_Loaded) {
                mState = eIDLE;
                QuitTutorial();
                return false;
            }
            return true;
        case eRUNNING:
            return true;
        default:
            return false;
    }
}

void cControllerTutorialFlow::AdvanceTimedWait(const cTime& now) {
    // cTime counts 1/3000 s; the milliseconds truncate, and a clock that went back counts as none.
    const s32 difference = (now - mWaitTimer).Milliseconds();
    const u32 elapsed = difference > 0 ? static_cast<u32>(difference) : 0u;
    // Moved forward on every step, even with no timed wait armed, so a new wait is not charged for
    // time that passed before it.
    mWaitTimer = now;
    TimedCallback& wait = mTimedCallback;
    // A remaining count of zero means that no timed wait is armed. A paused wait keeps its count,
    // and the paused time is not deducted later.
    if (wait.mRemaining == 0 || wait.mPause) {
        return;
    }
    // With steps of 1/60 s, which truncate to 16 ms, a 500 ms wait has 4 ms left after 31 steps
    // and fires on the 32nd.
    if (elapsed >= wait.mRemaining) {
        wait.mRemaining = 0;
        // A copy, so the continuation may arm the next wait.
        const Callback0<void> next = wait.mCallback;
        wait.mCallback = Callback0<void>();
        next();
    } else {
        wait.mRemaining -= elapsed;
    }
}

// Polls the mascot or blackboard animation, whichever the armed wait names. Timer and screen waits
// leave complete false and are finished elsewhere.
void cControllerTutorialFlow::CompleteAnimationWait() {
    bool complete = false;
    if (mInstWaiting == WAIT_KRP) {
        complete = gKrumple.mState != KRP::ePLAYING_ANIM;
    } else if (mInstWaiting == WAIT_BLACKBOARD) {
        const PluginAnimate* animate = AnimateOf(mpBlackboardHybrid);
        complete = animate != nullptr && animate->IsAnimationComplete();
    }
    if (!complete) {
        return;
    }
    // The wait is disarmed before the continuation runs; clearing it afterwards would wipe out the
    // wait that the continuation has just armed.
    mInstWaiting = WAIT_NONE;
    const Callback0<void> next = mAnimationCallback;
    mAnimationCallback = Callback0<void>();
    next();
}

void cControllerTutorialFlow::StartTutorial() {
    gKRPCustomiseManager.InstallThemeByName("M_Teacher");
    mFeTutorialScreen = nullptr;
    // Without a current screen holder the tutorial runs with no screen, and the screen services do
    // nothing.
    if (GUIScreen* holder = GetCurrentGUIScreen()) {
        mFeTutorialScreen =
            holder->SetPackage(PackageIdentifier<cFeControllerTutorial>("ControllerTutorial.fng"));
    }
    if (mFeTutorialScreen != nullptr) {
        mFeTutorialScreen->m_Callback = MakeCallback(&cControllerTutorialFlow::TutorialResult, this);
    }
    // Set before the script runs. A script such as NullFlowFunc calls done at once, which sets
    // eENDED; setting eRUNNING after that would overwrite it and the tutorial would never finish.
    mState = eRUNNING;
    const Callback0<void> done = MakeCallback(&cControllerTutorialFlow::EndTutorialWrapper, this);
    if (mTutorial != nullptr) {
        mTutorial(mTutorialStack, kTutorialStackSize, done);
    } else {
        done();
    }
}

// Reached through the script's done callback. The scene objects and their references stay
// registered; QuitTutorial releases them once the character has loaded.
void cControllerTutorialFlow::EndTutorial() {
    gKRPCustomiseManager.InstallSaveData();
    DestroyScreen();
    mState = eENDED;
}

void cControllerTutorialFlow::QuitTutorial() {
    gKrumple.DetachHybrid();
    // Must come before the references are dropped, because hiding works through the two entity
    // pointers cleared below.
    ShowObjects(false);
    mBlackboardHybridRef.UnRegister();
    mControllerHybridRef.UnRegister();
    mpBlackboardHybrid = nullptr;
    mpControllerHybrid = nullptr;
    DestroyScreen();
    gKRPCustomiseManager.InstallSaveData();
    ForgetWaits();
    mState = eIDLE;
}

void cControllerTutorialFlow::DestroyScreen() {
    GUIScreen* holder = GetCurrentGUIScreen();
    // The holder may show another package by now. It is cleared only while it still holds this
    // tutorial's screen; otherwise just the pointer is dropped.
    if (mFeTutorialScreen != nullptr && holder != nullptr && holder->m_Package == mFeTutorialScreen) {
        holder->Clear();
    }
    mFeTutorialScreen = nullptr;
}

void cControllerTutorialFlow::ForgetWaits() {
    mInstWaiting = WAIT_NONE;
    mTimedCallback.mRemaining = 0;
    mTimedCallback.mCallback = Callback0<void>();
    mTimedCallback.mPause = false;
    mAnimationCallback = Callback0<void>();
}

void cControllerTutorialFlow::TutorialResult(cControllerTutorialFlow* flow, ControllerTutorialChoice choice) {
    // Only records the answer, and any choice other than exit resets it. The state and the armed
    // wait are left alone.
    flow->mPendingExit = choice == CONTROLLERTUTORIALCHOICE_EXIT;
}

// [SECTION] Script services

void cControllerTutorialFlow::SetButtonAnim(TutorialButtonAnimation animation) const {
    if (mFeTutorialScreen != nullptr) {
        mFeTutorialScreen->m_Blackboard.SetButtonAnim(animation);
    }
}

void cControllerTutorialFlow::SetButton(TutorialButtonIdentifier button) const {
    if (mFeTutorialScreen != nullptr) {
        mFeTutorialScreen->m_Blackboard.SetButton(button);
    }
}

void cControllerTutorialFlow::SetText(GUIStringId text) const {
    if (mFeTutorialScreen != nullptr) {
        mFeTutorialScreen->SetText(text);
    }
}

void cControllerTutorialFlow::ShowPage(bool show) const {
    if (mFeTutorialScreen != nullptr) {
        mFeTutorialScreen->ShowPage(show);
    }
}

void cControllerTutorialFlow::ShowSkipPrompt(bool show) const {
    if (mFeTutorialScreen != nullptr) {
        mFeTutorialScreen->ShowSkipButton(show);
    }
}

void cControllerTutorialFlow::StartKRPAnim(const char* name) const { gKrumple.PlayAnimation(name, false, false); }

void cControllerTutorialFlow::StartBlackboardAnim(const char* name) const {
    if (PluginAnimate* animate = AnimateOf(mpBlackboardHybrid)) {
        // No completion callback is passed; WaitForBlackboard has the end of the animation polled
        // instead.
        animate->StartAnimationByName(name, false, false, Callback0<void>());
    }
}

void cControllerTutorialFlow::ShowObjects(bool show) const {
    gKrumple.SetOn(show);
    SetHidden(mpBlackboardHybrid, !show);
    SetHidden(mpControllerHybrid, !show);
}

// [SECTION] Waits

void cControllerTutorialFlow::WaitMilliseconds(u32 ms, const Callback0<void>& next) {
    mInstWaiting = WAIT_TIMER;
    // ms must be above zero, since zero is how the timer marks that nothing is armed.
    mTimedCallback.mRemaining = ms;
    mTimedCallback.mCallback = next;
}

void cControllerTutorialFlow::WaitForFEng(const Callback0<void>& next) {
    mInstWaiting = WAIT_GUI;
    // A busy screen keeps the continuation itself. Otherwise next runs inside this call, so arming
    // this wait should be the last thing a step does.
    if (mFeTutorialScreen != nullptr && mFeTutorialScreen->mBusy) {
        mFeTutorialScreen->m_WaitCallback = next;
    } else {
        next();
    }
}

void cControllerTutorialFlow::WaitForKRP(const Callback0<void>& next) {
    // Completes at the first check that finds the mascot not playing, so start its animation
    // before arming this.
    mInstWaiting = WAIT_KRP;
    mAnimationCallback = next;
}

void cControllerTutorialFlow::WaitForBlackboard(const Callback0<void>& next) {
    mInstWaiting = WAIT_BLACKBOARD;
    mAnimationCallback = next;
}
