/*
 * Drives the toy from outside calls: a per-frame Update, a beat, a sequencer event and the reports
 * of its components. Update first lets the flow change mode, then turns one pending request,
 * removal before player change, into an event, tilts and animates the model, and runs the current
 * state last. Reports end in ActionPerformedCallback, which holds them against the front of the
 * action queue; a match pops the entry, and a failing report raises an event for the flow to act
 * on. The queue, the current state and the turn timer of the receiving state are shared by these
 * paths, so the order of steps in each matters.
 */
#include "Games/Vimbo/VimboDevice.h"

#include <cstring>

#include "DPR/GameShowManager.h"
#include "DPR/SinglePlayerGamesManager.h"
#include "DPR/StatsManager.h"
#include "Frontend/quorvane_screen_implementation/Vimbo/HUD/cFeVimboHud.h"
#include "Games/Vimbo/Vimbo.h"
#include "Games/Vimbo/VimboComponentTypes.h"
#include "Games/Vimbo/VimboEntities.h"
#include "Games/Vimbo/VimboIntensity.h"
#include "Games/Vimbo/VimboPlayer.h"
#include "Games/Vimbo/VimboSpeech.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrid_system/Hybrid.h"
#include "input/InputManager.h"
#include "plugins/rfw/PluginBrisa.h"

namespace {

constexpr f32 kRumbleStrength = 0.45f;
constexpr f32 kFailRumbleSeconds = 0.5f;
constexpr f32 kResponseRumbleSeconds = 0.2f;

// A report can come without a player; no remote rumbles then.
void Rumble(const VimboPlayer* player, f32 seconds) {
    if (player != nullptr) {
        InputManager::DoRumble(player->GetControllerIndex(), seconds, kRumbleStrength, false);
    }
}

}  // namespace

// Reset can run here because the members are already initialised: the current state is null, so
// the first ChangeState calls no Exit.
VimboDevice::VimboDevice() { Reset(); }

VimboDevice::~VimboDevice() {
    for (VimboComponent* component : mActiveComponentList) {
        delete component;
    }
}

// [SECTION] Set-up and control

void VimboDevice::Init(HybridRef* model, const cMatrix& placement, PluginBrisa* spinEffect, PluginBrisa* musicEffect,
                       PluginBrisa* freezeMistEffect) {
    mPhysicalRepresentation = model;
    mSpinEffect = spinEffect;
    mMusicEffect = musicEffect;
    // The device places the music effect at the toy's front bone each step; left following its own
    // entity, the effect's plugin would put it back on the toy's root before it is drawn.
    if (musicEffect != nullptr) {
        musicEffect->mUpdatePosition = false;
    }
    mFreezeMistEffect = freezeMistEffect;
    // Model() reads mPhysicalRepresentation, so the reference has to be stored before this point.
    if (Hybrid* entity = Model()) {
        entity->mPosition = placement;
    }
    mStartPosition = placement;
    mRestPosition = placement;
    // The model starts in place, so the first player change flies it off.
    mDeviceAnimator.SetAnimatedHybrid(Model());
    mDeviceAnimator.ChangeState(&mDeviceAnimator.mStateVisible);
    mSharedEffects.mRegistered = true;
    mInited = true;
}

void VimboDevice::Reset() {
    mControllingPlayer = nullptr;
    // The old state's Exit runs here, while the callbacks, the components and the action queue are
    // still in place; they are cleared only afterwards.
    ChangeState(&mStateWaitingForSequencer);
    mTurnFinishedCallback = Callback0<void>();
    mTurnFailCallback = Callback0<void>();
    mActionPerformedCallback = Callback1<const ResponsePayload&>();
    RemoveAllComponents(false);
    mIsFrozen = false;
    ClearActions();
    DeviceDance(false);
    mStateFlowController.Reset();
    StopAllAnimation();
    mDeviceRotation = 0.0f;
    mActionGenerator = nullptr;
    mIntensityController = nullptr;
    mAllowFailGuestures = true;
    mOrientDeviceTowardsPlayer = false;
    mMirraSaid = true;
    mPlayKrumpleActions = true;
    mFirstGoTryAgain = false;
    mWantToChangePlayer = false;
    g_VimboSpeechManager.mRemapping.Reset();
    SetGroper(0);
}

// The light form of Reset: components, callbacks, mode, action generator and intensity controller
// all stay, and the device just goes back to waiting with no actions queued.
void VimboDevice::SoftReset() {
    ChangeState(&mStateWaitingForSequencer);
    ClearActions();
    mDeviceRotation = 0.0f;
    mWantToChangePlayer = false;
    SetGroper(0);
}

// The callback takes effect at once, but the mode is only asked for here; the flow takes it up
// later, from its own Update.
void VimboDevice::SetMode(Mode mode, const Callback0<void>& turnFail) {
    mStateFlowController.mDesiredMode = mode;
    mTurnFailCallback = turnFail;
}

// Exit runs while the old state is still current and Enter when the new one already is, so
// IsCurrent gives the matching answer inside both. Passing the current state leaves and enters it
// again.
void VimboDevice::ChangeState(State* next) {
    if (mCurrentState != nullptr) {
        mCurrentState->Exit(this);
    }
    mCurrentState = next;
    if (mCurrentState != nullptr) {
        mCurrentState->Enter(this);
    }
}

void VimboDevice::Update() {
    mStateFlowController.Update(this);
    const bool busy = IsCurrent(mStateRemovingComponents) || IsCurrent(mStateChangePlayerAnimation);
    if (WantToRemoveComponents() && !busy) {
        RaiseEvent(eEvent_RemoveComponent, &mRemoveComponentUserData);
    } else if (mWantToChangePlayer && !busy) {
        // Cleared before the event is raised, so a new request made while it is being handled is
        // not lost.
        mWantToChangePlayer = false;
        RaiseEvent(eEvent_ChangePlayer);
    }
    // The zero vector stands for no tilt; it is used when nothing is expected or the tilt is
    // switched off.
    cVector tilt(0.0f, 0.0f, 0.0f, 0.0f);
    if (mOrientDeviceTowardsPlayer && !mActionsToBePerformed.empty()) {
        VimboInputAbstraction::GetVectorFromDirection(VimboComponent::activators[mActionsToBePerformed.front()], tilt);
    }
    if (!IsCurrent(mStateChangePlayerAnimation)) {
        OrientDevice(tilt);
    }
    UpdateAnimation(false);
    if (mSpinEffect != nullptr && Model() != nullptr) {
        VimboEntities::PlaceEffect(mSpinEffect, Model()->mPosition);
    }
    // Run last, so a state entered through one of the events above gets its first Update in this
    // same frame.
    if (mCurrentState != nullptr) {
        mCurrentState->Update(this);
    }
}

// The reduced frame: no mode switch, no pending requests, no tilt, and no state is updated except
// a player change.
void VimboDevice::UpdateInDelayState() {
    if (IsCurrent(mStateChangePlayerAnimation)) {
        mStateChangePlayerAnimation.Update(this);
    }
    UpdateAnimation(true);
}

void VimboDevice::UpdateAnimation(bool keepEndings) {
    const bool animating = IsAnimating();
    // Compared by text. With dancing off, a "lose" still playing is stopped by Update, which
    // passes false, but runs on in UpdateInDelayState, which passes true.
    const bool ending = std::strcmp(mPlayingAnimation, "lose") == 0 || std::strcmp(mPlayingAnimation, "Intro") == 0;
    // Once a dance animation has run out this starts it again, so the dance lasts as long as
    // mDancing is set.
    if (!animating && mDancing) {
        PlayAnimation("Dance_Default");
        VimboEntities::SetEffectOn(mMusicEffect, true);
    } else if (animating && !mDancing && !(keepEndings && ending)) {
        StopAllAnimation();
        VimboEntities::SetEffectOn(mMusicEffect, false);
    }
    PlaceComponents();
}

void VimboDevice::PlaceComponents() {
    Hybrid* model = Model();
    // The joint falls back to the model's own transform, or to the rest position when there is no
    // model.
    cMatrix joint = model != nullptr ? model->mPosition : mRestPosition;
    if (model != nullptr && VimboEntities::BoneMatrix(model, "joint1", joint)) {
        // The bone is in model space; multiplying by the model's position on the right carries it
        // into the world.
        joint = joint * model->mPosition;
    }
    for (size_t i = 0; i < mActiveComponentList.size(); ++i) {
        VimboComponent* component = mActiveComponentList[i];
        // The other components are parts of the device model and move with it.
        if (!component->UsesDefaultRenderableComponent()) {
            component->SetRenderHybridPosition(joint);
            component->UpdateCompAnim();
        }
    }
    cMatrix front;
    if (mMusicEffect != nullptr && model != nullptr && VimboEntities::BoneMatrix(model, "VimboFront", front)) {
        VimboEntities::PlaceEffect(mMusicEffect, front * model->mPosition);
    }
}

// The beat goes to both list states whichever is current, so the flags it sets must not be taken
// to mean that a state is running.
void VimboDevice::NotifyOfBeat() {
    mStateGivingActionList.NotifyOfBeat();
    mStateGivingActionListMirraSays.NotifyOfBeat();
    if (mStateStartRoundSound.mDelay.m_Time == 0) {
        mStateStartRoundSound.mPlaySFX = true;
    }
}

void VimboDevice::NotifyOfEvent() {
    if (mWaitingForSequencer && !IsCurrent(mStateRemovingComponents) && !IsCurrent(mStateChangePlayerAnimation)) {
        RaiseEvent(eEvent_WaitingForSequencer_Finished);
    }
}

// The steps replace or adjust each other in order. Intensity 3 gives 1500 ms plus the front
// component's extra; a try-again turn or a queue of two or more replaces that sum with 10000 ms;
// the decrease comes last and so shortens even the long turns.
s32 VimboDevice::GetTimeoutDurationMs() const {
    static constexpr s32 kBaseMs[] = {2000, 2000, 1750, 1500, 1250, 1000};
    const s32 intensity = mIntensityController != nullptr ? mIntensityController->GetIntensity() : 0;
    // An intensity outside 0 to 5 gets the same 2000 ms as intensity 0.
    s32 ms = intensity >= 0 && intensity <= 5 ? kBaseMs[intensity] : 2000;
    if (!mActionsToBePerformed.empty()) {
        if (const VimboComponent* component = GetComponent(mActionsToBePerformed.front())) {
            ms += component->GetAdditionalTimeoutDuration();
        }
    }
    if (mFirstGoTryAgain && mMirraSaid) {
        ms = kLongTurnMs;
    }
    if (mActionsToBePerformed.size() > 1) {
        ms = kLongTurnMs;
    }
    DecreaseTimeout(ms);
    return ms;
}

void VimboDevice::DecreaseTimeout(s32& ms) const {
    if (!mDecreaseReactionTime) {
        return;
    }
    const s32 intensity = mIntensityController != nullptr ? mIntensityController->GetIntensity() : 0;
    ms -= kDecreasePerIntensityMs * intensity;
    // At intensity 5 a base of 1000 ms drops by 500 to 500 ms and is lifted back to 750.
    if (ms < kMinTurnMs) {
        ms = kMinTurnMs;
    }
}

void VimboDevice::ForceGestureHintFadeOut() {
    if (!mGestureHintShown) {
        return;
    }
    // Cleared even without a HUD, so a second call for the same hint does nothing.
    mGestureHintShown = false;
    if (Vimbo::m_HudScreen != nullptr) {
        Vimbo::m_HudScreen->HideGestureHint();
    }
}

void VimboDevice::StartHUDScoreCountdowns() const {
    if (Vimbo::m_HudScreen == nullptr) {
        return;
    }
    for (const VimboComponent* component : mActiveComponentList) {
        Vimbo::m_HudScreen->UseComponentScore(component->GetType());
    }
}

void VimboDevice::DoChangePlayerAnim() {
    mWantToChangePlayer = true;
    // Cleared with the request, because the state's Enter resets only mInitialised.
    mStateChangePlayerAnimation.mReadyToContinue = false;
}

void VimboDevice::EmptyActionQueue() { mActionsToBePerformed.clear(); }

Hybrid* VimboDevice::Model() const { return mPhysicalRepresentation != nullptr ? mPhysicalRepresentation->GetpHybrid() : nullptr; }

// The cast holds as long as the component stored under the FreezeIt type is a VimboFreezeIt; a
// null stays null.
VimboFreezeIt* VimboDevice::GetFreezeIt() const {
    return static_cast<VimboFreezeIt*>(GetComponent(VimboComponent::eCompTypeFreezeIt));
}

// [SECTION] Judging

void VimboDevice::TurnFailed(VimboPlayer* player) {
    Rumble(player, kFailRumbleSeconds);
    mTurnFailCallback();
    ForceGestureHintFadeOut();
}

void VimboDevice::CountSuccess(const VimboPlayer* player, ComponentType type) const {
    // Warm-up, single player games and game shows leave the statistics untouched.
    if (player == nullptr || mStateFlowController.mOperatingMode == eDeviceModeWarmUp || gSinglePlayerGamesManager.IsActive() ||
        gGameShowManager.IsActive()) {
        return;
    }
    if (VimboStats* stats = gStatsManager.GetVimboStats(player->mPlayerID)) {
        ++stats->mPerformedAction[type];
    }
}

void VimboDevice::ActionPerformedCallback(VimboDevice* device, const VimboComponent::ActionResponse& response) {
    // With nothing expected a gesture neither scores nor fails.
    if (device->mActionsToBePerformed.empty()) {
        return;
    }
    // Copied, since the entry may be popped below and the freeze check near the end still needs
    // it.
    const ComponentType expected = device->mActionsToBePerformed.front();
    const ComponentType type = response.comp.GetType();
    const bool matched = type == expected;
    // FreezeIt reports only a broken freeze, so for this type a match is a failure.
    const bool freezeBroken = matched && expected == VimboComponent::eCompTypeFreezeIt;
    VimboPlayer* player = response.player;
    const s32 playerID = player != nullptr ? player->mPlayerID : -1;
    // Each receiving state has its own timer, so the reaction time must come from the one that is
    // running.
    StateReceivingInput& receiving = device->IsCurrent(device->mStateReceivingInputHeadToHead)
                                         ? static_cast<StateReceivingInput&>(device->mStateReceivingInputHeadToHead)
                                         : device->mStateReceivingInput;
    // Read before anything below can arm the timer again.
    const s32 elapsed = receiving.GetElapsedTimeMs();
    const bool success = matched && device->mMirraSaid && !freezeBroken;
    if (success) {
        // The bounds are exclusive: 499 ms is an ace, 500 ms good, 1250 ms okay.
        const ResponseQuality quality = elapsed < kAceBelowMs    ? VimboComponent::eResponseAce
                                        : elapsed < kGoodBelowMs ? VimboComponent::eResponseGood
                                                                 : VimboComponent::eResponseOkay;
        device->mActionPerformedCallback(ResponsePayload{quality, response.FXStartPos, playerID});
        if (player != nullptr) {
            player->PatternMatched(response.numElements);
            player->mInputAbstraction.mForcingVimbo = false;
            player->mInputAbstraction.ClearButtonActions();
        }
        device->mActionsToBePerformed.pop_front();
        // In a queue of three, the first two matches arm the timer again and the third counts as a
        // success for the intensity. Warm-up takes the first branch even with the queue empty, so
        // its successes never raise the intensity.
        if (!device->mActionsToBePerformed.empty() || device->mStateFlowController.mOperatingMode == eDeviceModeWarmUp) {
            receiving.ResetForNextAction(device);
        } else if (device->mIntensityController != nullptr) {
            device->mIntensityController->OnSuccess();
        }
        if (Vimbo::ms_pInstance != nullptr) {
            Vimbo::ms_pInstance->mRewardsManager.ReactedIn(playerID, elapsed);
        }
    } else {
        // With failing switched off, a wrong gesture leaves the turn exactly as it was: no rumble,
        // no effect, and gestures stay allowed.
        if (!device->mAllowFailGuestures) {
            return;
        }
        const VimboComponent* expectedComponent = device->GetComponent(expected);
        // The expected type itself gets here on a broken freeze or when mMirraSaid is false, and
        // fails outright. For another type the expected component decides, where true means
        // failure: WindIt lets a PullIt pass but fails on the rest. The quality asked about is the
        // component's own, not one taken from the time.
        const bool fails = expectedComponent != nullptr &&
                           (type == expectedComponent->GetType() || expectedComponent->AllowComponentActivation(type, response.quality));
        if (!fails) {
            return;
        }
        // Played first, because the event and callback below may take the component away.
        response.comp.PlayNegativeVFX();
        if (device->mFirstGoTryAgain) {
            // The first go ends as a time-out: the intensity is not told and the fail callback is
            // not called.
            device->RaiseEvent(eEvent_TurnFail_TimedOut);
            if (Vimbo::m_HudScreen != nullptr) {
                Vimbo::m_HudScreen->SetMessage("$VimboHUDMessageTryAgain", playerID, playerID, false);
            }
        } else {
            if (device->mIntensityController != nullptr) {
                device->mIntensityController->OnFail();
            }
            device->RaiseEvent(eEvent_TurnFail_WrongGuesture);
            device->TurnFailed(player);
        }
    }
    // FreezeIt tolerates every other type, so this is reached only after a broken freeze.
    if (expected == VimboComponent::eCompTypeFreezeIt) {
        device->UnFreeze();
    }
    Rumble(player, kResponseRumbleSeconds);
    // The callbacks may have taken the component off the device: it is looked up again.
    if (const VimboComponent* component = device->GetComponent(type)) {
        component->PlayActivateAnim();
        if (success) {
            component->PlayAudioResponse();
            component->PlayActivationVFX();
        }
    }
    if (success) {
        device->CountSuccess(player, type);
    }
    device->ForceGestureHintFadeOut();
    if (player != nullptr) {
        // Components report in every frame a gesture holds; this keeps one movement from being
        // judged again on the next action.
        player->mInputAbstraction.mAllowGuestures = false;
    }
    device->mFirstGoTryAgain = false;
}
