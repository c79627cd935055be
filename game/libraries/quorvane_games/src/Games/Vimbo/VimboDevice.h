#pragma once
// The on-screen reaction toy one player (or, head to head, every player) operates. It carries the fitted
// action components and a queue of actions still to perform, and runs one turn in a small state
// machine: wait for the music, call the actions out one a beat, wait for the response within the
// reaction time, cool down, and round again. A flow per device mode says which state follows each state
// event. The device alone judges what the components report. Main thread only; the beat comes from the
// sequencer's update on the same thread.
#include <deque>
#include <vector>

#include "Common/Callback.h"
#include "Frontend/GUIStringId.h"
#include "Games/Vimbo/VimboAnimation.h"
#include "Games/Vimbo/VimboComponent.h"
#include "Maths/cMatrix.h"
#include "game_timer/GameTimer.h"
#include "platform/types.h"

class ActionGenerator;
class Hybrid;
class HybridRef;
class PluginBrisa;
class VimboFreezeIt;
class VimboIntensityController;
class VimboPlayer;

// States and flows are members, not allocated on a change, so their fields outlive a turn and each
// state has to set up again what it needs. Pointers to the current state and flow lead back into
// this same object.
class VimboDevice {
public:
    using ComponentType = VimboComponent::ComponentType;
    using ResponseQuality = VimboComponent::ResponseQuality;

    enum Mode : s32 {
        eDeviceModeOff = 0,
        eDeviceModeWarmUp = 1,
        eDeviceModePlaying = 2,
        eDeviceModeBridge = 3,
        eDeviceModeRotating = 4,
        eDeviceModeConcurrentPlay = 5,
        eDeviceModeMirraSays = 6,
        eDeviceModeWatchMatch = 7,
        eDeviceModeCount = 8,
    };

    enum StateEvent : s32 {
        eNone = 0,
        eEvent_WaitingForSequencer_Finished = 1,
        eEvent_GivingActionList_Finished = 2,
        eEvent_StartRoundSound_Finished = 3,
        eEvent_ReceivingInput_Finished = 4,
        eEvent_CoolDown_Finished = 5,
        eEvent_TurnFail_TimedOut = 6,
        eEvent_TurnFail_WrongGuesture = 7,
        eEvent_RemoveComponent = 8,
        eEvent_ChangePlayer = 9,
        eEvent_RemoveComponent_ChangePlayer = 10,
        eEvent_RemoveComponent_Finished = 11,
        eEvent_ChangePlayer_Finished = 12,
        eEvent_RemoveComponent_Finished_CP = 13,
    };

    // Queued is zero, so a value-initialised entry reads as queued and not as none.
    enum CompRemovalState : s32 { eCompRemoval_Queued = 0, eCompRemoval_Outroing = 1, eCompRemoval_None = 2 };

    // Reaction-time tuning, ms.
    static constexpr s32 kWarmUpTurnMs = 8000;
    // Replaces the time for the intensity when more than one action is queued, and on a try-again
    // turn.
    static constexpr s32 kLongTurnMs = 10000;
    // A floor for the shortened time only; it is not applied while mDecreaseReactionTime is off.
    static constexpr s32 kMinTurnMs = 750;
    static constexpr s32 kDecreasePerIntensityMs = 100;
    // Measured from the last arming of the turn timer. That happens again after each match in a
    // longer queue, so every action is rated on its own time.
    static constexpr s32 kAceBelowMs = 500;
    static constexpr s32 kGoodBelowMs = 1250;
    static constexpr s32 kFailPauseMs = 2500;
    static constexpr s32 kWarmUpCoolDownMs = 500;
    static constexpr s32 kCoolDownMs = 20;
    static constexpr s32 kMaxActions = 101;
    static constexpr s32 kFreezeMinMs = 2000;
    static constexpr s32 kFreezeMaxMs = 5000;

    // What a success sends out. The quality is worked out from the reaction time and takes the
    // place of the one the component reported.
    struct ResponsePayload {
        ResponseQuality responseQuality;
        cVector VFXStartPos;
        // -1 when the report came without a player.
        s32 playerID;
    };

    // Travels with eEvent_RemoveComponent as an untyped pointer, so the receiver must cast it back
    // to this type. The flags are indexed by ComponentType.
    struct RemoveComponentUserData {
        bool componentsToRemove[VimboComponent::eCompTypeCount] = {};
        bool quick = false;
    };

    struct SharedEffects {
        bool mRegistered = false;
    };

    // The hooks do nothing by default, so a state overrides just those it needs. The device is
    // passed in each time; a state keeps no pointer to it.
    class State {
    public:
        virtual ~State() = default;
        virtual void Enter(VimboDevice*) {}
        virtual void Update(VimboDevice*) {}
        virtual void Exit(VimboDevice*) {}
    };

    // There is no Update: NotifyOfEvent raises the event that ends the wait.
    class StateWaitingForSequencer : public State {
    public:
        void Enter(VimboDevice* device) override;
        void Exit(VimboDevice* device) override;
    };

    class StateGivingActionList : public State {
    public:
        void Enter(VimboDevice* device) override;
        void Update(VimboDevice* device) override;
        void Exit(VimboDevice* device) override;
        // Sets a flag and reads nothing itself, because beats arrive here even while another state
        // is current. Several beats before the flag is cleared count as one.
        virtual void NotifyOfBeat() { mReadNextAction = true; }
        virtual void GenerateActionList(VimboDevice* device);
        virtual void ReadActionToPlayer(VimboDevice* device, ComponentType type);

        // Separate from the device's mActionsToBePerformed, which is the queue that reports are
        // judged against.
        std::deque<ComponentType> mActionsToRead;
        bool mReadNextAction = false;
        bool mJustLastAction = false;
    };

    // Inherits how the list is made and read, and changes only the entry and what a beat does.
    class StateGivingActionListMirraSays : public StateGivingActionList {
    public:
        enum CurrentState : s32 { eWaiting = 0, ePlayingMirraSays = 1, ePlayingCommand = 2 };
        static constexpr f32 kMirraSaysChance = 0.6f;

        void Enter(VimboDevice* device) override;
        void NotifyOfBeat() override;

        // Hides the device's member of the same name: this one is the step within a call-out, not
        // the state of the turn.
        CurrentState mCurrentState = eWaiting;
        bool mMirraSays = false;
    };

    // The two virtual input methods are what the head-to-head variant replaces; timing, arming and
    // the elapsed time are shared with it.
    class StateReceivingInput : public State {
    public:
        void Enter(VimboDevice* device) override;
        void Update(VimboDevice* device) override;
        void Exit(VimboDevice* device) override;
        virtual void UpdatePlayerInput(VimboDevice* device);
        virtual void UpdateAbstractInputActivators(VimboDevice* device);
        // The armed time less the time left.
        s32 GetElapsedTimeMs() const;
        // Arms the timer for the front action: the freeze time before a FreezeIt, else the turn time.
        void ResetForNextAction(VimboDevice* device);
        void Arm(VimboDevice* device, s32 turnMs, s32 freezeMs);

        bool mExpectingFreezeIt = false;
        // The armed times must agree with what mTurnTimer was set to. The elapsed time is the
        // armed time less the time left, and the quality of a response follows from it.
        s32 mTurnTimeMs = 0;
        s32 mTurnTimeFreezeMs = 0;
        GameTimer mTurnTimer;

    protected:
        // Steps 1 and 2 of reading one player: gestures count only after B was up since the last response.
        static bool GatePlayerGestures(VimboPlayer* player);
        // Components report from inside their own Update, and a judged report can take components
        // off the device, so the active list may change during this call.
        static void UpdateComponents(VimboDevice* device, VimboPlayer* player);
    };

    // Every player of the order at once, each with their own remote.
    class StateReceiveingInputHeadToHead : public StateReceivingInput {
    public:
        void UpdatePlayerInput(VimboDevice* device) override;
        void UpdateAbstractInputActivators(VimboDevice* device) override;
    };

    class StateCoolDown : public State {
    public:
        void Enter(VimboDevice* device) override;
        void Update(VimboDevice* device) override;

        GameTimer mCoolDownTimer;
    };

    class StateStartRoundSound : public State {
    public:
        static constexpr u32 kDelayMs = 500;
        void Enter(VimboDevice* device) override;
        void Update(VimboDevice* device) override;

        // The device sets this on a beat, and only while mDelay reads zero.
        bool mPlaySFX = false;
        GameTimer mDelay;
    };

    class StateRemovingComponents : public State {
    public:
        // Enter marks the state as not set up, so Init belongs after the state change; called
        // before it, its mark would be wiped.
        void Enter(VimboDevice*) override { mInitialised = false; }
        void Update(VimboDevice* device) override;
        // The flags must hold one entry for each of the nine types. The caller chooses the event
        // that ends the removal, so one state can serve a removal alone and one followed by a
        // player change.
        void Init(const bool* flags, StateEvent eventToRaise, VimboDevice* device, bool quick);
        // The type is used as an index without a check, so eCompTypeCount must not be passed.
        void AbortRemovalOfType(ComponentType type) { mComponentsToRemove[type] = eCompRemoval_None; }

        StateEvent mEventToRaise = eNone;
        CompRemovalState mComponentsToRemove[VimboComponent::eCompTypeCount] = {};
        bool mInitialised = false;
    };

    class StateChangePlayerAnimation : public State {
    public:
        void Enter(VimboDevice*) override { mInitialised = false; }
        // Called from the device's normal frame and from its delay frame, so a change of player
        // goes on while the other states stand still.
        void Update(VimboDevice* device) override;
        void Exit(VimboDevice* device) override;
        void Init(StateEvent eventToRaise, VimboDevice* device);

        StateEvent mEventToRaise = eNone;
        bool mInitialised = false;
        bool mReadyToContinue = false;
        bool mPlayedIntro = false;
    };

    // Decides which state follows an event. A mode's override has to pass on to this base what it
    // does not handle, or removal and player change would stall in that mode.
    class ModeFlowController {
    public:
        virtual ~ModeFlowController() = default;
        // The events 8 to 13 shared by the flows: removal and player change.
        virtual void OnEvent(VimboDevice* device, StateEvent event, void* userData);
    };
    // Like the flows after it, it holds no data and gets the device with each event, so a single
    // object can be used again and again.
    class WarmUpFlow : public ModeFlowController {
    public:
        void OnEvent(VimboDevice* device, StateEvent event, void* userData) override;
    };
    class PlayingFlow : public ModeFlowController {
    public:
        void OnEvent(VimboDevice* device, StateEvent event, void* userData) override;
    };
    class RotatingFlow : public ModeFlowController {
    public:
        void OnEvent(VimboDevice* device, StateEvent event, void* userData) override;
    };
    class ConcurrentFlow : public ModeFlowController {
    public:
        void OnEvent(VimboDevice* device, StateEvent event, void* userData) override;
    };
    class MirraSaysFlow : public ModeFlowController {
    public:
        void OnEvent(VimboDevice* device, StateEvent event, void* userData) override;
    };
    class WatchMatchFlow : public ModeFlowController {
    public:
        void OnEvent(VimboDevice* device, StateEvent event, void* userData) override;
    };

    class StateFlow {
    public:
        void OnEvent(VimboDevice* device, StateEvent event, void* userData) {
            // Before a flow has been chosen, events are dropped without a trace.
            if (mCurrentFlow != nullptr) {
                mCurrentFlow->OnEvent(device, event, userData);
            }
        }
        // Switches to the desired mode's flow while the device waits for the sequencer.
        void Update(VimboDevice* device);
        void DoModeChange();
        void Reset();

        WarmUpFlow mWarmUpFlow;
        PlayingFlow mPlayingFlow;
        RotatingFlow mRotationgFlow;
        ConcurrentFlow mConcurrentFlow;
        MirraSaysFlow mMirraSaysFlow;
        WatchMatchFlow mWatchMatchFlow;
        ModeFlowController* mCurrentFlow = nullptr;
        // The mode in force, and the one the judging asks about, for instance to keep warm-up out
        // of the statistics.
        Mode mOperatingMode = eDeviceModeOff;
        // Written by SetMode. It may differ from the operating mode until the device next waits
        // for the sequencer, so a turn ends under the mode it began with.
        Mode mDesiredMode = eDeviceModeOff;
    };

    VimboDevice();
    ~VimboDevice();
    // A copy would delete the same components a second time, and its state pointer would still
    // lead into the original.
    VimboDevice(const VimboDevice&) = delete;
    VimboDevice& operator=(const VimboDevice&) = delete;

    // [SECTION] Set-up and control
    void Init(HybridRef* model, const cMatrix& placement, PluginBrisa* spinEffect, PluginBrisa* musicEffect,
              PluginBrisa* freezeMistEffect);
    void Reset();
    void SoftReset();
    void SetMode(Mode mode, const Callback0<void>& turnFail);
    void SetControllingPlayer(VimboPlayer* player) { mControllingPlayer = player; }
    // Swaps the reference only. Unlike Init, it neither places the model nor hands it to the
    // animator.
    void SetPhysicalRepresentation(HybridRef* model) { mPhysicalRepresentation = model; }
    void Update();
    void UpdateInDelayState();
    void NotifyOfBeat();
    // The next turn may start: only while waiting, and not while removing or changing player.
    void NotifyOfEvent();
    s32 GetTimeoutDurationMs() const;
    // Changes the value in place and does nothing unless mDecreaseReactionTime is set.
    void DecreaseTimeout(s32& ms) const;
    void ForceGestureHintFadeOut();
    void StartHUDScoreCountdowns() const;
    void DoChangePlayerAnim();
    // Static with the device as its first argument, so that it can be bound to a component's
    // callback, which passes only the response.
    static void ActionPerformedCallback(VimboDevice* device, const VimboComponent::ActionResponse& response);

    // [SECTION] Components
    void AddComponent(ComponentType type, Hybrid* boneHybrid, Hybrid* renderHybrid, PluginBrisa* activationEffect);
    void RemoveAllComponents(bool quick);
    void RemoveAllAdvancedComponents(bool quick);
    void RemoveRandomAdvancedComponent();
    bool WantToRemoveComponents() const;
    bool IsComponentAlreadyActive(ComponentType type) const { return GetComponent(type) != nullptr; }
    // Null when the type is not fitted. Look the component up again after a callback or event
    // instead of keeping the pointer, since it may have been removed.
    VimboComponent* GetComponent(ComponentType type) const;
    std::deque<ComponentType> GetCurrentComponentTypes() const;

    // [SECTION] Looks
    void ClearActions();
    void Freeze();
    void UnFreeze();
    void SetExtraComponentsFrozen(bool on);
    void SetGroper(s32 index);
    void OrientDevice(const cVector& dir);
    void OrientDevice(float angleZ, float angleY);
    void RotateDevice();
    void ResetOrientation();
    void StartRotationEffect();
    void EndRotationEffect();
    void SetDeviceVisible(bool visible);
    void DeviceDance(bool on);
    void SetAnimSpeed(float speed);
    void PlayAnimation(const char* name);
    void StopAllAnimation();
    bool IsAnimating() const;

    // [SECTION] Helpers of the states and flows
    void ChangeState(State* next);
    // The flow handles the event before this returns, so the current state may already be another
    // one; code after the call must not assume the old one.
    void RaiseEvent(StateEvent event, void* userData = nullptr) { mStateFlowController.OnEvent(this, event, userData); }
    void EmptyActionQueue();
    void EndTurn() { mTurnFinishedCallback(); }
    Hybrid* Model() const;
    VimboFreezeIt* GetFreezeIt() const;
    // Compares addresses, which works because each state is a single member object.
    bool IsCurrent(const State& state) const { return mCurrentState == &state; }

    // [SECTION] Fields
    bool mInited = false;
    // While set, a failing response brings a message and another try instead of a failed turn. The
    // first response that is judged clears it, success or not; ignored ones leave it set.
    bool mFirstGoTryAgain = false;
    VimboPlayer* mControllingPlayer = nullptr;
    HybridRef* mPhysicalRepresentation = nullptr;
    PluginBrisa* mSpinEffect = nullptr;
    PluginBrisa* mMusicEffect = nullptr;
    PluginBrisa* mFreezeMistEffect = nullptr;
    cMatrix mStartPosition;
    cMatrix mRestPosition;
    // Owned: whatever is still listed is deleted with the device. The render models and effects
    // are not.
    std::vector<VimboComponent*> mActiveComponentList;
    // The front entry is the action expected now; only a success pops it in the judging.
    std::deque<ComponentType> mActionsToBePerformed;
    // False makes wrong gestures count for nothing, while right ones still score.
    bool mAllowFailGuestures = true;
    bool mOrientDeviceTowardsPlayer = false;
    // A wish, not a status: the next animation update starts or stops the dance to match it.
    bool mDancing = false;
    bool mDecreaseReactionTime = false;
    // While false, performing the expected action is itself the mistake and fails the turn.
    bool mMirraSaid = true;
    bool mPlayKrumpleActions = true;
    bool mWantToChangePlayer = false;
    SharedEffects mSharedEffects;
    float mDeviceRotation = 0.0f;  // radians about the device's X axis
    // Neither this nor the intensity controller is deleted by the device; Reset just lets go of
    // them.
    ActionGenerator* mActionGenerator = nullptr;
    VimboIntensityController* mIntensityController = nullptr;
    VimboDeviceAnimation mDeviceAnimator;
    // Its address goes out with the removal event, so a request can be gathered here and wait
    // until no removal or player change is running.
    RemoveComponentUserData mRemoveComponentUserData;
    bool mIsFrozen = false;
    s32 mCurrentGroperIndex = 0;
    StateFlow mStateFlowController;
    State* mCurrentState = nullptr;
    StateWaitingForSequencer mStateWaitingForSequencer;
    StateReceiveingInputHeadToHead mStateReceivingInputHeadToHead;
    StateReceivingInput mStateReceivingInput;
    StateRemovingComponents mStateRemovingComponents;
    StateChangePlayerAnimation mStateChangePlayerAnimation;
    StateStartRoundSound mStateStartRoundSound;
    StateGivingActionList mStateGivingActionList;
    StateGivingActionListMirraSays mStateGivingActionListMirraSays;
    StateCoolDown mStateCoolDown;
    Callback0<void> mTurnFinishedCallback;
    Callback0<void> mTurnFailCallback;
    Callback1<const ResponsePayload&> mActionPerformedCallback;
    bool mWaitingForSequencer = false;
    bool mGestureHintShown = false;
    // A pointer and not a copy, so the name must stay alive, as a literal does. It starts as an
    // empty string and not null, because it is compared as text in every frame.
    const char* mPlayingAnimation = "";  // the model animation started last

private:
    // The dance when idle; in the delay states a "lose" or "Intro" playing is kept.
    void UpdateAnimation(bool keepEndings);
    void PlaceComponents();
    void TurnFailed(VimboPlayer* player);
    void CountSuccess(const VimboPlayer* player, ComponentType type) const;
    void DestroyComponent(size_t index);
};
