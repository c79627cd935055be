#include "Krumple/KRP.h"

#include "audio/AudioHelper.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/animate/PluginAnimate.h"

KRP gKrumple;

KRP::AnimationState gControllerTutorialIdleAnimations[KRP::kIdleAnimationCount];

void KRP::SetModel(const char* name) {
    mHybrid.Register(name);
    mState = eDISABLED;
    if (Hybrid* entity = GetHybrid()) {
        mState = eOFF;
        entity->SetOff(1);
    }
}

void KRP::Mute(bool mute) {
    constexpr s32 kFadeMs = 1000;
    audio::helper::SetMixerFader(audio::helper::MakeHash("krp-pfade"), mute ? 0.0f : 1.0f, kFadeMs);
}

void KRP::SetOn(bool on) {
    Hybrid* entity = GetHybrid();
    if (mState == eDISABLED || entity == nullptr) {
        return;
    }
    if (on) {
        if (mState == eOFF) {
            mState = eIDLING;
        }
        entity->SetOff(0);
    } else {
        mState = eOFF;
        entity->SetOff(1);
    }
}

void KRP::SetPositionWithCut(const cMatrix& matrix) {
    if (Hybrid* entity = GetHybrid()) {
        entity->mPosition = matrix;
    }
}

PluginAnimate* KRP::GetAnimate() const {
    return static_cast<PluginAnimate*>(gHybridManager.GetpPlugin(GetHybrid(), PluginAnimate::kKind));
}

bool KRP::PlayAnimation(const char* name, bool loop, bool turnOffWhenDone) {
    PluginAnimate* animate = GetAnimate();
    if (mState == eDISABLED || mState == eOFF || animate == nullptr) {
        return false;
    }
    if (!animate->StartAnimationByName(name, loop, false, MakeCallback(&KRP::AnimationDone, this))) {
        return false;
    }
    mTurnOffWhenDone = turnOffWhenDone;
    mAnimationCompleteCallback = Callback0<void>();
    mState = ePLAYING_ANIM;
    return true;
}

void KRP::AnimationDone(KRP* self) {
    if (self->mState != ePLAYING_ANIM) {
        return;
    }
    self->mState = eIDLING;
    if (self->mTurnOffWhenDone) {
        self->SetOn(false);
    }
    const Callback0<void> done = self->mAnimationCompleteCallback;
    self->mAnimationCompleteCallback = Callback0<void>();
    done();
}

bool KRP::AttachHybrid(const cMatrix* offset, const char* boneName, Hybrid* attached) {
    const PluginAnimate* animate = GetAnimate();
    PluginAnimate::BoneIdentifier bone;
    if (attached == nullptr || animate == nullptr || !animate->GetBoneIdFromName(boneName, bone)) {
        return false;
    }
    mpAttached = attached;
    mpAttachBone = boneName;
    if (offset != nullptr) {
        mAttachOffset = *offset;
    } else {
        mAttachOffset.BuildIdentity();
    }
    return true;
}

void KRP::DetachHybrid() {
    mpAttached = nullptr;
    mpAttachBone = nullptr;
}
