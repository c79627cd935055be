// The device's turn states and the flows that chain them, one flow per device mode.
#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Frontend/quorvane_screen_implementation/Vimbo/HUD/cFeVimboHud.h"
#include "Games/Vimbo/Vimbo.h"
#include "Games/Vimbo/VimboComponentTypes.h"
#include "Games/Vimbo/VimboDevice.h"
#include "Games/Vimbo/VimboIntensity.h"
#include "Games/Vimbo/VimboPlayer.h"
#include "Games/Vimbo/VimboSpeech.h"
#include "Krumple/KRP.h"
#include "input/InputManager.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

using Device = VimboDevice;

constexpr f32 kRumbleStrength = 0.45f;
constexpr f32 kFailRumbleSeconds = 0.5f;
constexpr f32 kResponseRumbleSeconds = 0.2f;

// A null player is accepted, since a turn can time out with nobody controlling the device.
void Rumble(const VimboPlayer* player, f32 seconds) {
    if (player != nullptr) {
        InputManager::DoRumble(player->GetControllerIndex(), seconds, kRumbleStrength, false);
    }
}

s32 FreezeTime() { return VimboRand(Device::kFreezeMinMs, Device::kFreezeMaxMs); }

// [SECTION] The flows' common steps

void GiveActions(Device* device, bool justLast) {
    device->ChangeState(&device->mStateGivingActionList);
    device->mStateGivingActionList.mJustLastAction = justLast;
    device->mStateGivingActionList.GenerateActionList(device);
}

void GiveActionsMirra(Device* device) {
    // Entering this state also decides whether Mirra speaks this turn, so the change of state must
    // come before the list is generated.
    device->ChangeState(&device->mStateGivingActionListMirraSays);
    device->mStateGivingActionListMirraSays.mJustLastAction = false;
    device->mStateGivingActionListMirraSays.GenerateActionList(device);
}

// Takes the state by reference so that the ordinary and the head to head turn share the same
// steps. The turn's lengths are handed over after the change of state, and must be in place before
// the first Update, which treats a timer at zero as time up.
void ArmTurn(Device* device, Device::StateReceivingInput& state, s32 turnMs, s32 freezeMs) {
    device->ChangeState(&state);
    state.Arm(device, turnMs, freezeMs);
}

void CoolDown(Device* device, s32 ms) {
    device->ChangeState(&device->mStateCoolDown);
    // The cool-down state's Enter does not set the timer, so it is set here. Left at zero, it
    // would end the cool-down on the first Update.
    device->mStateCoolDown.mCoolDownTimer.CountDownMs(static_cast<u32>(ms));
}

// Holds back the next speech event for the same time as the cool-down, so both waits are given the
// same length.
void FailPause(Device* device) {
    g_VimboSpeechManager.mUntilNextEventMs = Device::kFailPauseMs;
    CoolDown(device, Device::kFailPauseMs);
}

void Wait(Device* device) { device->ChangeState(&device->mStateWaitingForSequencer); }

void WipeMotion(const VimboPlayer* player) {
    const s32 controller = player->mInputAbstraction.GetControllerIndex();
    // The range is checked while the index is still signed; a controller of -1 cast to u32 would
    // become a huge index.
    if (controller >= 0 && controller < static_cast<s32>(Wii::Motion::kControllers)) {
        Wii::gMotion.ClearAllHistory(static_cast<u32>(controller));
    }
}

}  // namespace

// [SECTION] Flows

void VimboDevice::ModeFlowController::OnEvent(VimboDevice* device, StateEvent event, void* userData) {
    // An event raised without data falls back to the request stored on the device.
    const RemoveComponentUserData* data =
        userData != nullptr ? static_cast<const RemoveComponentUserData*>(userData) : &device->mRemoveComponentUserData;
    switch (event) {
        case eEvent_RemoveComponent:
        case eEvent_RemoveComponent_ChangePlayer: {
            // The flags are copied first: the removal clears the device's own as it goes.
            const RemoveComponentUserData copy = *data;
            device->ChangeState(&device->mStateRemovingComponents);
            device->mStateRemovingComponents.Init(copy.componentsToRemove,
                                                  event == eEvent_RemoveComponent ? eEvent_RemoveComponent_Finished
                                                                                  : eEvent_RemoveComponent_Finished_CP,
                                                  device, copy.quick);
            break;
        }
        case eEvent_ChangePlayer:
        case eEvent_RemoveComponent_Finished_CP:
            device->ChangeState(&device->mStateChangePlayerAnimation);
            device->mStateChangePlayerAnimation.Init(eEvent_ChangePlayer_Finished, device);
            break;
        case eEvent_RemoveComponent_Finished:
        case eEvent_ChangePlayer_Finished: Wait(device); break;
        default: break;
    }
}

// One turn is a ring: wait, call out, receive, cool down, wait. Warm-up asks for its action lists
// with the just-last flag set and uses a fixed turn length instead of the device's timeout. Either
// failure takes the longer route through FailPause, which also holds back speech.
void VimboDevice::WarmUpFlow::OnEvent(VimboDevice* device, StateEvent event, void* userData) {
    switch (event) {
        case eEvent_WaitingForSequencer_Finished: GiveActions(device, true); break;
        case eEvent_GivingActionList_Finished: ArmTurn(device, device->mStateReceivingInput, kWarmUpTurnMs, FreezeTime()); break;
        case eEvent_ReceivingInput_Finished: CoolDown(device, kWarmUpCoolDownMs); break;
        case eEvent_CoolDown_Finished: Wait(device); break;
        case eEvent_TurnFail_TimedOut:
        case eEvent_TurnFail_WrongGuesture: FailPause(device); break;
        default: ModeFlowController::OnEvent(device, event, userData); break;
    }
}

// The same ring as warm-up, but with the just-last flag off and the turn length asked of the
// device at the start of each turn.
void VimboDevice::PlayingFlow::OnEvent(VimboDevice* device, StateEvent event, void* userData) {
    switch (event) {
        case eEvent_WaitingForSequencer_Finished: GiveActions(device, false); break;
        case eEvent_GivingActionList_Finished:
            ArmTurn(device, device->mStateReceivingInput, device->GetTimeoutDurationMs(), FreezeTime());
            break;
        case eEvent_ReceivingInput_Finished: CoolDown(device, kCoolDownMs); break;
        case eEvent_CoolDown_Finished: Wait(device); break;
        case eEvent_TurnFail_TimedOut:
        case eEvent_TurnFail_WrongGuesture: FailPause(device); break;
        default: ModeFlowController::OnEvent(device, event, userData); break;
    }
}

void VimboDevice::WatchMatchFlow::OnEvent(VimboDevice* device, StateEvent event, void* userData) {
    switch (event) {
        case eEvent_WaitingForSequencer_Finished: GiveActions(device, false); break;
        // The extra step compared with normal play: the round sound sits between the call and the
        // response, and the turn timer is not armed until that state reports it has finished.
        case eEvent_GivingActionList_Finished: device->ChangeState(&device->mStateStartRoundSound); break;
        case eEvent_StartRoundSound_Finished:
            ArmTurn(device, device->mStateReceivingInput, device->GetTimeoutDurationMs(), FreezeTime());
            break;
        case eEvent_ReceivingInput_Finished: CoolDown(device, kCoolDownMs); break;
        case eEvent_CoolDown_Finished: Wait(device); break;
        case eEvent_TurnFail_TimedOut:
        case eEvent_TurnFail_WrongGuesture: FailPause(device); break;
        default: ModeFlowController::OnEvent(device, event, userData); break;
    }
}

void VimboDevice::ConcurrentFlow::OnEvent(VimboDevice* device, StateEvent event, void* userData) {
    switch (event) {
        case eEvent_WaitingForSequencer_Finished: GiveActions(device, false); break;
        case eEvent_GivingActionList_Finished:
            ArmTurn(device, device->mStateReceivingInputHeadToHead, device->GetTimeoutDurationMs(), 0);
            break;
        case eEvent_ReceivingInput_Finished:
        // Running out of time is an ordinary end of turn here, so it gets the normal cool-down and
        // leaves the speech timing alone.
        case eEvent_TurnFail_TimedOut: CoolDown(device, kCoolDownMs); break;
        case eEvent_CoolDown_Finished: Wait(device); break;
        case eEvent_TurnFail_WrongGuesture: break;  // a wrong gesture costs nothing head to head
        default: ModeFlowController::OnEvent(device, event, userData); break;
    }
}

void VimboDevice::MirraSaysFlow::OnEvent(VimboDevice* device, StateEvent event, void* userData) {
    switch (event) {
        case eEvent_WaitingForSequencer_Finished: GiveActionsMirra(device); break;
        case eEvent_GivingActionList_Finished:
            ArmTurn(device, device->mStateReceivingInput, device->GetTimeoutDurationMs(), FreezeTime());
            break;
        // Success, time-out and wrong gesture all get the same cool-down, with no fail pause.
        case eEvent_ReceivingInput_Finished:
        case eEvent_TurnFail_TimedOut:
        case eEvent_TurnFail_WrongGuesture: CoolDown(device, kCoolDownMs); break;
        case eEvent_CoolDown_Finished: Wait(device); break;
        default: ModeFlowController::OnEvent(device, event, userData); break;
    }
}

// Each event leads back to waiting, removal and player change included, because the base handler
// is not called.
void VimboDevice::RotatingFlow::OnEvent(VimboDevice* device, StateEvent, void*) { Wait(device); }

// The desired mode is taken up while the device waits for the sequencer and at no other time, so a
// flow is never swapped in the middle of a turn. It runs on each waiting step, and repeating it
// with an unchanged mode just sets the same values again.
void VimboDevice::StateFlow::Update(VimboDevice* device) {
    if (device->mWaitingForSequencer) {
        DoModeChange();
    }
}

void VimboDevice::StateFlow::DoModeChange() {
    mOperatingMode = mDesiredMode;
    switch (mOperatingMode) {
        case eDeviceModeWarmUp:
        // Bridge borrows the warm-up flow, but mOperatingMode still tells them apart for code that
        // asks.
        case eDeviceModeBridge: mCurrentFlow = &mWarmUpFlow; break;
        case eDeviceModePlaying: mCurrentFlow = &mPlayingFlow; break;
        case eDeviceModeRotating: mCurrentFlow = &mRotationgFlow; break;
        case eDeviceModeConcurrentPlay: mCurrentFlow = &mConcurrentFlow; break;
        case eDeviceModeMirraSays: mCurrentFlow = &mMirraSaysFlow; break;
        case eDeviceModeWatchMatch: mCurrentFlow = &mWatchMatchFlow; break;
        // Modes without a flow, off among them, leave the pointer null, so it must be checked
        // before use.
        default: mCurrentFlow = nullptr; break;
    }
}

void VimboDevice::StateFlow::Reset() {
    mOperatingMode = eDeviceModeOff;
    // The desired mode is reset as well; otherwise the next Update on a waiting device would bring
    // the old mode straight back.
    mDesiredMode = eDeviceModeOff;
    mCurrentFlow = nullptr;
}

// [SECTION] Waiting and calling out

void VimboDevice::StateWaitingForSequencer::Enter(VimboDevice* device) {
    device->mWaitingForSequencer = true;
    device->ClearActions();
}

void VimboDevice::StateWaitingForSequencer::Exit(VimboDevice* device) { device->mWaitingForSequencer = false; }

void VimboDevice::StateGivingActionList::Enter(VimboDevice*) {
    mReadNextAction = false;
    mJustLastAction = false;
}

// Fills two queues with the same actions: mActionsToRead is used up as they are called out,
// mActionsToBePerformed as the player answers. Without a generator both calls for actions are
// skipped, and Update then reports the list as finished straight away.
void VimboDevice::StateGivingActionList::GenerateActionList(VimboDevice* device) {
    ActionGenerator* generator = device->mActionGenerator;
    if (generator == nullptr) {
        return;
    }
    device->ClearActions();
    std::vector<ComponentType> types;
    for (const VimboComponent* component : device->mActiveComponentList) {
        types.push_back(component->GetType());
    }
    generator->GenerateActionList(types, 1, 1, mJustLastAction);
    // Bounded by kMaxActions as well as by the generator's count, so a generator that keeps
    // reporting actions cannot hold the loop.
    for (s32 n = 0; n < kMaxActions && generator->GetNumActionsRemaining() > 0; ++n) {
        const ComponentType action = generator->GetNextAction();
        mActionsToRead.push_back(action);
        device->mActionsToBePerformed.push_back(action);
    }
    mReadNextAction = false;
}

void VimboDevice::StateGivingActionList::Update(VimboDevice* device) {
    // One action is read for each time mReadNextAction is set, which lets the caller pace the
    // calls to the beat. When the last one is read the queue is empty, so the finished event
    // follows in the same Update.
    if (mReadNextAction && !mActionsToRead.empty()) {
        const ComponentType type = mActionsToRead.front();
        mActionsToRead.pop_front();
        ReadActionToPlayer(device, type);
        mReadNextAction = false;
    }
    if (mActionsToRead.empty()) {
        device->RaiseEvent(eEvent_GivingActionList_Finished);
    }
}

void VimboDevice::StateGivingActionList::Exit(VimboDevice*) { mActionsToRead.clear(); }

void VimboDevice::StateGivingActionList::ReadActionToPlayer(VimboDevice* device, ComponentType type) {
    VimboComponent* component = device->GetComponent(type);
    // A queued type may have been taken off since the list was made; its call is then skipped
    // without a sound.
    if (component == nullptr) {
        return;
    }
    // With no intensity controller the request falls back to voice.
    component->PlayAudioRequest(device->mIntensityController != nullptr ? device->mIntensityController->GetRequestType()
                                                                        : eRequestTypeVoice);
    if (device->mPlayKrumpleActions) {
        gKrumple.PlayAnimation(component->GetKrpAnimName(), true, false);
    }
    const Mode mode = device->mStateFlowController.mOperatingMode;
    const bool glyphs = Vimbo::ms_pInstance != nullptr && Vimbo::ms_pInstance->mEnableWarmupGlyphs;
    if ((mode == eDeviceModeWarmUp || mode == eDeviceModeBridge) && glyphs && Vimbo::m_HudScreen != nullptr) {
        const bool vimbo = type == VimboComponent::eCompTypeVimbo;
        Vimbo::m_HudScreen->ShowGestureHint(vimbo ? "HintAButtonUP" : "HintBButtonUP", vimbo ? "HintAButtonDOWN" : "HintBButtonDOWN",
                                            component->GetHintAnim(), component->GetNameStringID());
        // Recorded so that later code can tell that a hint is on screen for this action.
        device->mGestureHintShown = true;
    }
}

void VimboDevice::StateGivingActionListMirraSays::Enter(VimboDevice* device) {
    StateGivingActionList::Enter(device);
    mCurrentState = eWaiting;
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    // Without a random number manager the roll counts as 0, which is below any positive chance, so
    // Mirra speaks. The result is copied to the device because the receiving state needs it later
    // to judge whether silence was right.
    mMirraSays = (random != nullptr ? random->FRand() : 0.0f) < kMirraSaysChance;
    device->mMirraSaid = mMirraSays;
}

// Each beat moves one step on. With Mirra, beat one plays "mirra_says" and beat two releases the
// command; without her, beat one releases it. The beat after a command returns to waiting, so a
// further action starts on the next one.
void VimboDevice::StateGivingActionListMirraSays::NotifyOfBeat() {
    if (mActionsToRead.empty()) {
        mCurrentState = eWaiting;
        mReadNextAction = true;
        return;
    }
    switch (mCurrentState) {
        case eWaiting:
            if (mMirraSays) {
                gAudioInterface.PlaySFX("mirra_says");
                mCurrentState = ePlayingMirraSays;
            } else {
                mReadNextAction = true;
                mCurrentState = ePlayingCommand;
            }
            break;
        case ePlayingMirraSays:
            mReadNextAction = true;
            mCurrentState = ePlayingCommand;
            break;
        case ePlayingCommand: mCurrentState = eWaiting; break;
    }
}

void VimboDevice::StateStartRoundSound::Enter(VimboDevice*) {
    // Cleared on entry so that a request left from an earlier round cannot set the sound off at
    // once.
    mPlaySFX = false;
    mDelay.CountDownMs(kDelayMs);
}

void VimboDevice::StateStartRoundSound::Update(VimboDevice* device) {
    mDelay.Update();
    if (mPlaySFX) {
        gAudioInterface.PlaySFX("round_end");
        // The event has to move the device to another state: mPlaySFX stays set, and a further
        // Update here would play the sound again.
        device->RaiseEvent(eEvent_StartRoundSound_Finished);
    }
}

// [SECTION] Receiving the response

void VimboDevice::StateReceivingInput::Enter(VimboDevice* device) {
    device->StartHUDScoreCountdowns();
    // A freeze action is prepared on entry, before the player can respond: the device takes its
    // frozen look and the component is primed. Exit undoes it through ClearActions.
    if (!device->mActionsToBePerformed.empty() && device->mActionsToBePerformed.front() == VimboComponent::eCompTypeFreezeIt) {
        device->Freeze();
        if (VimboFreezeIt* freeze = device->GetFreezeIt()) {
            freeze->Prime();
        }
    }
}

// Keeps both lengths for ResetForNextAction and starts the timer with the one that fits the first
// action. The flag records that choice, and Update uses it to decide whether running out of time
// means success or failure.
void VimboDevice::StateReceivingInput::Arm(VimboDevice* device, s32 turnMs, s32 freezeMs) {
    mTurnTimeMs = turnMs;
    mTurnTimeFreezeMs = freezeMs;
    mExpectingFreezeIt = false;
    if (!device->mActionsToBePerformed.empty() && device->mActionsToBePerformed.front() == VimboComponent::eCompTypeFreezeIt) {
        mTurnTimer.CountDownMs(static_cast<u32>(freezeMs));
        mExpectingFreezeIt = true;
    } else {
        mTurnTimer.CountDownMs(static_cast<u32>(turnMs));
    }
    device->StartHUDScoreCountdowns();
}

void VimboDevice::StateReceivingInput::Update(VimboDevice* device) {
    mTurnTimer.Update();
    // Checked before the timer, so a player who completes the last action on the very step the
    // time runs out still finishes the turn.
    if (device->mActionsToBePerformed.empty()) {
        device->EndTurn();
        // On to the cool-down, unless the finished-turn call moved the toy on itself: left here, the
        // toy called it again every step and never called out another action.
        if (device->IsCurrent(*this)) {
            device->RaiseEvent(eEvent_ReceivingInput_Finished);
        }
        return;
    }
    // Time up has three meanings. For a freeze action it is a success, as the player held still
    // throughout. Otherwise it is a failure if mMirraSaid is set, and a correct refusal if it is
    // not.
    if (mTurnTimer.m_Time == 0) {
        VimboPlayer* player = device->mControllingPlayer;
        if (!mExpectingFreezeIt && device->mMirraSaid) {
            // Taken before the event is raised, because leaving this state empties the action
            // queue and front() must not be called on an empty one.
            const ComponentType expected = device->mActionsToBePerformed.front();
            device->RaiseEvent(eEvent_TurnFail_TimedOut);
            Rumble(player, kFailRumbleSeconds);
            device->mTurnFailCallback();
            device->ForceGestureHintFadeOut();
            // Looked up after the fail callback rather than before, as the callback may have taken
            // the component off.
            if (VimboComponent* component = device->GetComponent(expected)) {
                component->PlayNegativeVFX();
            }
            return;
        }
        if (!mExpectingFreezeIt) {
            device->RaiseEvent(eEvent_ReceivingInput_Finished);  // the player rightly held back
            return;
        }
        if (VimboFreezeIt* freeze = device->GetFreezeIt()) {
            cMatrix bone;
            bone.BuildIdentity();
            freeze->GetBonePosition(bone);
            // Holding still is scored as an ace, placed at the component's bone. With no
            // controlling player the payload carries -1 as the player.
            device->mActionPerformedCallback(
                ResponsePayload{VimboComponent::eResponseAce, bone.GetAxisW(), player != nullptr ? player->mPlayerID : -1});
            device->mTurnFinishedCallback();
            device->RaiseEvent(eEvent_ReceivingInput_Finished);
            Rumble(player, kResponseRumbleSeconds);
            // Fetched again because the callbacks and the event above may have removed the
            // component, which would leave the earlier pointer dangling.
            if ((freeze = device->GetFreezeIt()) != nullptr) {
                freeze->PlayAudioResponse();
                freeze->PlayActivationVFX();
            }
            device->CountSuccess(player, VimboComponent::eCompTypeFreezeIt);
        }
        // If the event has already moved the device on, Exit has thawed it and this returns at
        // once.
        device->UnFreeze();
        return;
    }
    UpdatePlayerInput(device);
    UpdateAbstractInputActivators(device);
}

void VimboDevice::StateReceivingInput::Exit(VimboDevice* device) {
    if (Vimbo::m_HudScreen != nullptr) {
        Vimbo::m_HudScreen->EndSubtitle();
    }
    device->mOrientDeviceTowardsPlayer = false;
    device->ClearActions();
}

s32 VimboDevice::StateReceivingInput::GetElapsedTimeMs() const {
    // The armed length less what is left: with 2000 ms armed and 500 on the timer, 1500 ms have
    // passed. The flag picks the length the timer was started with.
    return (mExpectingFreezeIt ? mTurnTimeFreezeMs : mTurnTimeMs) - static_cast<s32>(mTurnTimer.m_Time);
}

// Gives the next queued action a full time of its own, using the lengths kept by Arm. With nothing
// queued the timer is left alone, and the next Update ends the turn on the empty queue.
void VimboDevice::StateReceivingInput::ResetForNextAction(VimboDevice* device) {
    if (!device->mActionsToBePerformed.empty()) {
        if (device->mActionsToBePerformed.front() == VimboComponent::eCompTypeFreezeIt) {
            mTurnTimer.CountDownMs(static_cast<u32>(mTurnTimeFreezeMs));
            mExpectingFreezeIt = true;
        } else {
            mTurnTimer.CountDownMs(static_cast<u32>(mTurnTimeMs));
        }
    }
    device->StartHUDScoreCountdowns();
}

// A button still held from before does not count. Until it is released the motion history is wiped
// each step, so no old movement can be read as a gesture; release opens the gate, and the result
// turns true with the next press.
bool VimboDevice::StateReceivingInput::GatePlayerGestures(VimboPlayer* player) {
    VimboInputAbstraction& input = player->mInputAbstraction;
    const bool held = player->GetInput().aButtons[eButton2].State();
    if (!input.mAllowGuestures) {
        WipeMotion(player);
        if (!held) {
            input.mAllowGuestures = true;
            WipeMotion(player);
        }
    }
    return input.mAllowGuestures && held;
}

void VimboDevice::StateReceivingInput::UpdateComponents(VimboDevice* device, VimboPlayer* player) {
    // By index: a report's callbacks may take components off the device.
    for (size_t i = 0; i < device->mActiveComponentList.size(); ++i) {
        device->mActiveComponentList[i]->Update(player->mInputAbstraction, player);
    }
}

void VimboDevice::StateReceivingInput::UpdatePlayerInput(VimboDevice* device) {
    VimboPlayer* player = device->mControllingPlayer;
    if (player == nullptr) {
        return;
    }
    device->mOrientDeviceTowardsPlayer = GatePlayerGestures(player);
    // Pressing this button counts as wrong just when the action due is the plain Vimbo one; for
    // other actions the same button is what lets gestures through the gate.
    const bool wrongButton = player->GetInput().aButtons[eButton2].Pressed() && !device->mActionsToBePerformed.empty() &&
                             device->mActionsToBePerformed.front() == VimboComponent::eCompTypeVimbo;
    if (wrongButton) {
        if (VimboComponent* vimbo = device->GetComponent(VimboComponent::eCompTypeVimbo)) {
            vimbo->PlayNegativeVFX();
        }
        device->RaiseEvent(eEvent_TurnFail_WrongGuesture);
        Rumble(player, kFailRumbleSeconds);
        device->mTurnFailCallback();
        device->ForceGestureHintFadeOut();
    }
    // Also reached on the step of a wrong press, after the event may already have changed the
    // state and emptied the queue.
    UpdateComponents(device, player);
}

void VimboDevice::StateReceivingInput::UpdateAbstractInputActivators(VimboDevice* device) {
    if (device->mControllingPlayer != nullptr) {
        device->mControllingPlayer->mInputAbstraction.UpdateActivator(device->mDeviceRotation);
    }
}

namespace {

// Every player of the game's order once from its front, the order rotated back to where it began; with
// no game, the controlling player alone.
template <typename Visit>
void ForEachOrderedPlayer(VimboDevice* device, Visit visit) {
    Vimbo* game = Vimbo::ms_pInstance;
    if (game == nullptr) {
        if (device->mControllingPlayer != nullptr) {
            visit(device->mControllingPlayer);
        }
        return;
    }
    std::deque<s32>& order = game->mPlayerOrder.mPlayerList;
    // The count is fixed at the start, so exactly one full turn of the order is made. A visit must
    // therefore not change the length of the list.
    for (size_t n = order.size(); n > 0; --n) {
        const s32 id = order.front();
        // An id outside the player array is skipped but still moved to the back below, otherwise
        // the order would not end where it began.
        if (id >= 0 && id < VimboPlayerOrder::kPlayers) {
            visit(&game->mPlayers[id]);
        }
        order.push_back(order.front());
        order.pop_front();
    }
}

}  // namespace

void VimboDevice::StateReceiveingInputHeadToHead::UpdatePlayerInput(VimboDevice* device) {
    ForEachOrderedPlayer(device, [device](VimboPlayer* player) {
        // The result is not needed, as the device's tilt is not tied to one player here. The call
        // still matters for its side effect of opening each player's gate and wiping old motion.
        GatePlayerGestures(player);
        UpdateComponents(device, player);
    });
    device->mOrientDeviceTowardsPlayer = true;
}

void VimboDevice::StateReceiveingInputHeadToHead::UpdateAbstractInputActivators(VimboDevice* device) {
    ForEachOrderedPlayer(device, [device](VimboPlayer* player) { player->mInputAbstraction.UpdateActivator(device->mDeviceRotation); });
}

// [SECTION] Cooling down

void VimboDevice::StateCoolDown::Enter(VimboDevice* device) {
    // Clears the stick choice and any fake gesture, so that input from the finished turn cannot
    // answer the next one. This covers the controlling player; a device without one has nothing to
    // clear.
    if (VimboPlayer* player = device->mControllingPlayer) {
        VimboInputAbstraction& input = player->mInputAbstraction;
        input.mLeftStick = VimboInputAbstraction::eDirNone;
        input.mLeftStickSelected = false;
        input.mForcingLeftStick = false;
        input.ResetFakeGesture();
    }
}

void VimboDevice::StateCoolDown::Update(VimboDevice* device) {
    mCoolDownTimer.Update();
    // Raised on each step while the timer stands at zero, so the flow's answer has to leave this
    // state; the flows above that handle it go back to waiting.
    if (mCoolDownTimer.m_Time == 0) {
        device->RaiseEvent(eEvent_CoolDown_Finished);
    }
}
