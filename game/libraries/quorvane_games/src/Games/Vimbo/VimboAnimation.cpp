/*
 * Drives a model's scale or place by two nested levels of state machine. Each step, Update runs
 * the outer state, which runs its inner animation; that writes mScale or mPosition into the outer
 * state and, when its timer ends, calls OnEvent there. The event starts the next inner animation
 * or sets mFinished, on which the outer state switches the machine to hidden or visible. Update
 * then applies the result of whichever state is current by then to the model.
 */
#include "Games/Vimbo/VimboAnimation.h"

#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/animate/PluginAnimate.h"

using Anim = VimboComponentAnimation;

void Anim::AnimState::Advance(State* owner, AnimStateEvent event) {
    mAnimTimer.Update();
    if (mAnimTimer.TimedOut()) {
        // The event may swap the inner state, running this one's Exit and the next one's Enter
        // before it returns, so the Update methods call Advance last.
        owner->OnEvent(event);
    }
}

void Anim::AnimStateScaleUp::Enter(State* owner) {
    owner->mScale = 0.0f;
    mAnimTimer.CountDownMs(kScaleMs);
}

void Anim::AnimStateScaleUp::Update(State* owner) {
    // Read before the timer advances: the first step shows 0, and with 125 of the 250 ms left the
    // scale is 0.5.
    owner->mScale = 1.0f - Remaining(kScaleMs);
    Advance(owner, eAnimEvent_ScaleUpDone);
}

void Anim::AnimStateScaleDown::Enter(State* owner) {
    owner->mScale = 1.0f;
    mAnimTimer.CountDownMs(kScaleMs);
}

void Anim::AnimStateScaleDown::Update(State* owner) {
    owner->mScale = Remaining(kScaleMs);
    Advance(owner, eAnimEvent_ScaleDownDone);
}

void Anim::AnimStateWobble::Enter(State* owner) {
    owner->mScale = 1.0f;
    mAnimTimer.CountDownMs(kWobbleMs);
    mUp = true;
}

// Swings above the rest scale and back, the swing shrinking to nothing as the time runs out.
void Anim::AnimStateWobble::Update(State* owner) {
    // With half the time left the amplitude is 0.15: the scale climbs 0.06 a step until it reaches
    // about 1.15, then drops about 0.105 a step to 1 or just below. A step that finds the limit
    // reached only turns the direction and leaves the scale alone.
    const float amplitude = 0.3f * Remaining(kWobbleMs);
    if (mUp) {
        if (owner->mScale < 1.0f + amplitude) {
            owner->mScale += 0.4f * amplitude;
        } else {
            mUp = false;
        }
    } else {
        if (owner->mScale > 1.0f) {
            owner->mScale -= 0.7f * amplitude;
        } else {
            mUp = true;
        }
    }
    Advance(owner, eAnimEvent_WobbleDone);
}

void Anim::AnimStateFlyOff::Enter(State* owner) {
    owner->mScale = 1.0f;
    mAnimTimer.CountDownMs(kFlyMs);
    owner->mPosition = owner->mDefaultPosition;
}

// Leaves along +z with growing speed.
void Anim::AnimStateFlyOff::Update(State* owner) {
    const float r = Remaining(kFlyMs);
    // At r = 0.5 the offset is 22 * 0.75 = 16.5; at r = 0 it is the full 22, the same offset the
    // hidden state uses.
    owner->mPosition = owner->mDefaultPosition + cVector(0.0f, 0.0f, kFlyDistance * (1.0f - r * r));
    owner->mPosition.w = 1.0f;
    Advance(owner, eAnimEvent_FlyOffDone);
}

void Anim::AnimStateFlyOn::Enter(State* owner) {
    owner->mScale = 1.0f;
    mAnimTimer.CountDownMs(kFlyMs);
    owner->mPosition = owner->mDefaultPosition + cVector(0.0f, 0.0f, kFlyDistance);
    owner->mPosition.w = 1.0f;
}

// Comes back from -z, slowing down.
void Anim::AnimStateFlyOn::Update(State* owner) {
    const float r = Remaining(kFlyMs);
    // At r = 1 the model is 22 units away, at r = 0.5 it is 5.5 away, and at r = 0 it is at rest.
    owner->mPosition = owner->mDefaultPosition + cVector(0.0f, 0.0f, -kFlyDistance * r * r);
    owner->mPosition.w = 1.0f;
    Advance(owner, eAnimEvent_FlyOnDone);
}

void Anim::State::SetAnimState(AnimState* next) {
    if (mCurrentAnimState != nullptr) {
        mCurrentAnimState->Exit(this);
    }
    mCurrentAnimState = next;
    if (mCurrentAnimState != nullptr) {
        mCurrentAnimState->Enter(this);
    }
}

void Anim::StateHidden::Enter(VimboComponentAnimation*) {
    // Both scale and place are set because the component machine applies only the scale and the
    // device machine only the place. Update calls this again each step, so the place follows
    // mDefaultPosition.
    mScale = 0.0f;
    mPosition = mDefaultPosition + cVector(0.0f, 0.0f, kFlyDistance);
    mPosition.w = 1.0f;
}

void Anim::StateVisible::Enter(VimboComponentAnimation*) {
    mScale = 1.0f;
    mPosition = mDefaultPosition;
}

void Anim::StateIntroAnim::Enter(VimboComponentAnimation*) {
    mFinished = false;
    SetAnimState(&mAnimStateScaleUp);
}

void Anim::StateIntroAnim::Update(VimboComponentAnimation* owner) {
    UpdateAnimState();
    if (mFinished) {
        owner->ChangeState(&owner->mStateVisible);
    }
}

void Anim::StateIntroAnim::OnEvent(AnimStateEvent event) {
    if (event == eAnimEvent_ScaleUpDone) {
        SetAnimState(&mAnimStateWobble);
    } else if (event == eAnimEvent_WobbleDone) {
        SetAnimState(nullptr);
        // The event comes from inside the inner state's Update and carries no machine to change,
        // so it only raises a flag; the outer Update switches state once UpdateAnimState has
        // returned.
        mFinished = true;
    }
}

void Anim::StateOutroAnim::Enter(VimboComponentAnimation*) {
    mFinished = false;
    SetAnimState(&mAnimStateScaleDown);
}

void Anim::StateOutroAnim::Update(VimboComponentAnimation* owner) {
    UpdateAnimState();
    if (mFinished) {
        owner->ChangeState(&owner->mStateHidden);
    }
}

void Anim::StateOutroAnim::OnEvent(AnimStateEvent event) {
    if (event == eAnimEvent_ScaleDownDone) {
        SetAnimState(nullptr);
        mFinished = true;
    }
}

void Anim::StateFlyOff::Enter(VimboComponentAnimation*) {
    mFinished = false;
    SetAnimState(&mAnimStateFlyOff);
}

void Anim::StateFlyOff::Update(VimboComponentAnimation* owner) {
    UpdateAnimState();
    if (mFinished) {
        owner->ChangeState(&owner->mStateHidden);
    }
}

void Anim::StateFlyOff::OnEvent(AnimStateEvent event) {
    if (event == eAnimEvent_FlyOffDone) {
        SetAnimState(nullptr);
        mFinished = true;
    }
}

void Anim::StateFlyOn::Enter(VimboComponentAnimation*) {
    mFinished = false;
    SetAnimState(&mAnimStateFlyOn);
}

void Anim::StateFlyOn::Update(VimboComponentAnimation* owner) {
    UpdateAnimState();
    if (mFinished) {
        owner->ChangeState(&owner->mStateVisible);
    }
}

void Anim::StateFlyOn::OnEvent(AnimStateEvent event) {
    if (event == eAnimEvent_FlyOnDone) {
        SetAnimState(nullptr);
        mFinished = true;
    }
}

void Anim::ChangeState(State* next) {
    if (mCurrentState != nullptr) {
        mCurrentState->Exit(this);
    }
    mCurrentState = next;
    if (mCurrentState != nullptr) {
        mCurrentState->Enter(this);
    }
}

void Anim::PlayIntro() {
    // A request dropped here is not remembered; the caller has to ask again.
    if (mCurrentState == &mStateHidden && !IsAnimating()) {
        ChangeState(&mStateIntroAnim);
    }
}

void Anim::PlayOutro() {
    if (mCurrentState != &mStateHidden && !IsAnimating()) {
        ChangeState(&mStateOutroAnim);
    }
}

bool Anim::IsAnimating() const { return mCurrentState == &mStateIntroAnim || mCurrentState == &mStateOutroAnim; }

void Anim::Update(const cMatrix& m) {
    mDefaultPosition = m;
    // Without a model the state is not updated either, so its timer stands still and a started
    // intro stays unfinished.
    if (mAnimatedHybrid == nullptr || mCurrentState == nullptr) {
        return;
    }
    mCurrentState->Update(this);
    // Read after the state's Update, which may have changed mCurrentState. The axes are multiplied
    // in place, so a transform not set afresh would shrink further each step: 0.5 applied twice
    // gives 0.25.
    const float scale = mCurrentState->mScale;
    cMatrix& model = mAnimatedHybrid->mPosition;
    model.GetAxisX() = model.GetAxisX() * scale;
    model.GetAxisY() = model.GetAxisY() * scale;
    model.GetAxisZ() = model.GetAxisZ() * scale;
}

void Anim::SetSpeed(float speed) {
    if (mAnimatedHybrid == nullptr) {
        return;
    }
    if (auto* animate = static_cast<PluginAnimate*>(gHybridManager.GetpPlugin(mAnimatedHybrid, ePLUGIN_ANIMATE))) {
        animate->SetAnimSpeed(speed);
    }
}

void VimboDeviceAnimation::PlayIntro() {
    if (mCurrentState != &mStateHidden && !IsAnimating()) {
        ChangeState(&mStateFlyOff);
    }
}

void VimboDeviceAnimation::PlayOutro() {
    if (mCurrentState == &mStateHidden) {
        ChangeState(&mStateFlyOn);
    }
}

bool VimboDeviceAnimation::IsAnimating() const {
    // Whatever is not at rest counts as animating, a null state too.
    return mCurrentState != &mStateHidden && mCurrentState != &mStateVisible;
}

void VimboDeviceAnimation::Update(const cMatrix& m) {
    mDefaultPosition = m;
    if (mAnimatedHybrid == nullptr) {
        return;
    }
    cVector rest = m.GetAxisW();
    rest.w = 1.0f;
    // Refreshed even while not current, because PlayIntro and PlayOutro enter these states outside
    // Update, and Enter computes its place from this value.
    mStateFlyOff.mDefaultPosition = rest;
    mStateFlyOn.mDefaultPosition = rest;
    if (mCurrentState != nullptr) {
        mCurrentState->mDefaultPosition = rest;
        mCurrentState->Update(this);
        const cVector& at = mCurrentState->mPosition;
        mAnimatedHybrid->mPosition.GetAxisW() = cVector(at.x, at.y, at.z, 1.0f);
    }
}
