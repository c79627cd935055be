/*
 * Holds what the component kinds have in common: a table of names, sounds, speech events and
 * offsets looked up by type, the model's appearing and disappearing, and the effects. When a
 * component is operated, NotifyOfActivation works out its place and calls the action callback at
 * once. That place is the bone plus the type's offset, from GetBonePosition, carried through the
 * bone hybrid's transform by GetHUDCircleOrigin; the activation effect uses it too.
 * CreateVimboComponent picks the subclass and turns unknown types away.
 */
#include "Games/Vimbo/VimboComponent.h"

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Games/Vimbo/VimboComponentTypes.h"
#include "Games/Vimbo/VimboEntities.h"
#include "Games/Vimbo/VimboIntensity.h"
#include "Games/Vimbo/VimboSpeech.h"
#include "hybrid_system/Hybrid.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/rfw/PluginBrisa.h"

namespace {

// One row per component type. Only the first three values of offset are added to the bone's
// translation. extraTimeMs is 750 for ShoutIt and SpinIt and 0 for the others.
struct ComponentTraits {
    const char* typeName;
    bool standard;
    s32 hintAnim;
    const char* nameString;
    const char* bone;
    const char* tieBone;
    const char* activateAnim;
    const char* krpAnim;
    VimboSpeechEventType voiceCall;
    VimboSpeechEventType colourCall;
    const char* soundCall;
    const char* responseSound;
    s32 extraTimeMs;
    f32 offset[4];
};

// Rows are found by the numeric value of ComponentType, so their order must match the enum. A
// missing last row would still compile, because the array has a fixed size, and would hold null
// strings. The WindIt row goes by box_it in its animations, sounds and speech event.
constexpr ComponentTraits kTraits[VimboComponent::eCompTypeCount] = {
    {"TwistIt", true, 0, "$VimboHUDComponentNameTwistIt", "Twist_It", "", "Twist", "vimbo_krp_twist_it", eSpeechTwistIt,
     eSpeechYellow, "twist_it_call", "twist_it_response", 0, {-2.4f, 0.5f, 0.0f, 1.0f}},
    {"PullIt", true, 2, "$VimboHUDComponentNamePullIt", "PullIt", "", "Pull", "vimbo_krp_pull_it", eSpeechPullIt,
     eSpeechBlue, "pull_it_call", "pull_it_response", 0, {1.8f, -0.25f, 0.0f, 1.0f}},
    {"Vimbo", true, 12, "$VimboHUDComponentNameVimbo", "VimboFront", "", "Dud", "vimbo_krp_vimbo", eSpeechVimbo,
     eSpeechWhite, "vimbo_call", "vimbo_response", 0, {0.0f, 0.0f, 0.0f, 1.0f}},
    {"ShoutIt", true, 5, "$VimboHUDComponentNameShoutIt", "VimboFront", "", "Shout", "vimbo_krp_shout_it", eSpeechShoutIt,
     eSpeechGreen, "shout_it_call", "shout_it_response", 750, {1.8f, -0.25f, 0.0f, 1.0f}},
    {"FlickIt", false, 1, "$VimboHUDComponentNameFlickIt", "VimboFront", "joint1", "flick_it", "vimbo_krp_flick_it",
     eSpeechFlickIt, eSpeechRed, "flick_it_call", "flick_it_response", 0, {1.7f, 5.5f, 0.0f, 0.0f}},
    {"SpinIt", false, 6, "$VimboHUDComponentNameSpinIt", "VimboFront", "joint1", "spin_it", "vimbo_krp_spin_it",
     eSpeechSpinIt, eSpeechOrange, "spin_it_call", "spin_it_response", 750, {0.0f, -5.0f, 0.0f, 1.0f}},
    {"ShakeIt", false, 3, "$VimboHUDComponentNameShakeIt", "VimboFront", "joint1", "shake_it", "vimbo_krp_shake_it",
     eSpeechShakeIt, eSpeechPink, "shake_it_call", "shake_it_response", 0, {2.0f, 5.0f, 0.0f, 1.0f}},
    {"WindIt", false, 4, "$VimboHUDComponentNameBoxIt", "VimboFront", "joint1", "box_it", "vimbo_krp_box_it",
     eSpeechBoxIt, eSpeechPurple, "box_it_call", "box_it_response", 0, {0.5f, -5.0f, 0.0f, 1.0f}},
    {"FreezeIt", false, 12, "$VimboHUDComponentNameFreeze", "VimboFront", "", "freeze_it", "vimbo_krp_freeze_it",
     eSpeechFreezeIt, eSpeechFreezeIt, "freeze_it_call", "freeze_it_response", 0, {0.0f, 0.0f, 0.0f, 1.0f}},
};

}  // namespace

// Indexed by type, in the same order as kTraits. A direction does not identify a type: FlickIt and
// ShakeIt share up, SpinIt and WindIt share down, and Vimbo, ShoutIt and FreezeIt have none.
const VimboComponent::Direction VimboComponent::activators[eCompTypeCount] = {
    VimboInputAbstraction::eDirLeft, VimboInputAbstraction::eDirRight, VimboInputAbstraction::eDirNone,
    VimboInputAbstraction::eDirNone, VimboInputAbstraction::eDirUp,    VimboInputAbstraction::eDirDown,
    VimboInputAbstraction::eDirUp,   VimboInputAbstraction::eDirDown,  VimboInputAbstraction::eDirNone,
};

VimboComponent::VimboComponent(ComponentType type, Hybrid* boneHybrid, Hybrid* renderHybrid, PluginBrisa* activationEffect,
                               Direction position, const ActionCallback& callback)
    : mBoneHybrid(boneHybrid),
      mType(type),
      mRenderHybrid(renderHybrid),
      mActivationEffect(activationEffect),
      mPosition(position),
      mActionCallback(callback) {
    mAnimator.SetAnimatedHybrid(renderHybrid);
    mNegativeEffect.Create("VimboEffectNegativeEffect");
    // Last, since it needs the type, the model and the animator's link to that model.
    TurnOn(true);
}

VimboComponent::~VimboComponent() { TurnOn(false); }

bool VimboComponent::IsStandardComponent() const { return kTraits[mType].standard; }
const char* VimboComponent::GetBoneToTieTo() const { return kTraits[mType].tieBone; }
s32 VimboComponent::GetHintAnim() const { return kTraits[mType].hintAnim; }
const char* VimboComponent::GetNameStringID() const { return kTraits[mType].nameString; }
s32 VimboComponent::GetAdditionalTimeoutDuration() const { return kTraits[mType].extraTimeMs; }
const char* VimboComponent::GetKrpAnimName() const { return kTraits[mType].krpAnim; }
const char* VimboComponent::GetBoneName() const { return kTraits[mType].bone; }
const char* VimboComponent::GetActivateAnimName() const { return kTraits[mType].activateAnim; }

void VimboComponent::GetComponentOffset(cVector& out) const {
    const f32* o = kTraits[mType].offset;
    out = cVector(o[0], o[1], o[2], o[3]);
}

const char* VimboComponent::GetCompTypeName(ComponentType type) {
    // Static, so it may be handed any value; one out of range gives an empty name instead of a
    // table read.
    return type >= 0 && type < eCompTypeCount ? kTraits[type].typeName : "";
}

void VimboComponent::PlayAudioRequest(AudioRequestType type) const {
    switch (type) {
        case eRequestTypeVoice: g_VimboSpeechManager.RequestEvent(kTraits[mType].voiceCall); break;
        case eRequestTypeColour: g_VimboSpeechManager.RequestEvent(kTraits[mType].colourCall); break;
        // This request plays the call sound, such as pull_it_call; the response sound comes from
        // PlayAudioResponse.
        case eRequestTypeResponse: gAudioInterface.PlaySFX(kTraits[mType].soundCall); break;
        default: break;
    }
}

void VimboComponent::PlayAudioResponse() const { gAudioInterface.PlaySFX(kTraits[mType].responseSound); }

void VimboComponent::NotifyOfActivation(const VimboInputAbstraction&, s32 numElements, ResponseQuality quality,
                                        VimboPlayer* player, bool fake) {
    cMatrix origin;
    GetHUDCircleOrigin(origin);
    // A fake reports 0 elements whatever was passed. The response is a local that ends with this
    // call, so the callback must not keep a pointer to it.
    const ActionResponse response{*this, player, fake ? 0 : numElements, quality, origin.GetAxisW()};
    mActionCallback(response);
}

void VimboComponent::FollowBone() {
    if (mBoneHybrid != nullptr) {
        // The animator gets the bone hybrid's matrix but scales the render hybrid's axes in place,
        // so the model's transform has to be set before this each step. Without a bone hybrid the
        // animator's timers do not advance.
        mAnimator.Update(mBoneHybrid->mPosition);
    }
}

void VimboComponent::ReportFake(const VimboInputAbstraction& input, VimboPlayer* player) {
    s32 type = -1;
    // The fake must name this component's own type, so one gesture offered to several components
    // is reported only by those of that type.
    if (input.GetFakeGesture(type) && type == mType) {
        NotifyOfActivation(input, 0, eResponseAce, player, true);
    }
}

// Differs from the table's standard flag only in FreezeIt, which is not standard but counts here.
bool VimboComponent::UsesDefaultRenderableComponent() const {
    return mType == eCompTypeTwistIt || mType == eCompTypePullIt || mType == eCompTypeVimbo || mType == eCompTypeShoutIt ||
           mType == eCompTypeFreezeIt;
}

void VimboComponent::TurnOn(bool on) {
    // Only FlickIt, SpinIt, ShakeIt and WindIt with a skinned model get past this. The animator
    // may still drop the request, for example a turn-on while the outro runs.
    if (mRenderHybrid == nullptr || UsesDefaultRenderableComponent() || !VimboEntities::HasSkinnedModel(mRenderHybrid)) {
        return;
    }
    on ? mAnimator.PlayIntro() : mAnimator.PlayOutro();
}

bool VimboComponent::IsAnimating() const {
    if (mRenderHybrid == nullptr) {
        return false;
    }
    return mAnimator.IsAnimating() || VimboEntities::IsModelAnimating(mRenderHybrid);
}

void VimboComponent::PlayActivateAnim() const { VimboEntities::PlayModelAnimation(mRenderHybrid, GetActivateAnimName()); }

void VimboComponent::PlayActivationVFX() const {
    if (mActivationEffect == nullptr) {
        return;
    }
    cMatrix origin;
    GetHUDCircleOrigin(origin);
    VimboEntities::PlaceEffect(mActivationEffect, origin);
    mActivationEffect->TurnOn();
}

void VimboComponent::PlayNegativeVFX() {
    if (mRenderHybrid == nullptr || !mNegativeEffect.m_Initialized) {
        return;
    }
    if (PluginBrisa* effect = VimboEntities::Effect(&mNegativeEffect.m_Clone)) {
        // Unlike the activation effect, this one appears at the model's own transform, with no
        // bone or offset.
        VimboEntities::PlaceEffect(effect, mRenderHybrid->mPosition);
        effect->TurnOn();
    }
}

void VimboComponent::GetBonePosition(cMatrix& out) const {
    if (!VimboEntities::BoneMatrix(mBoneHybrid, GetBoneName(), out)) {
        return;
    }
    cVector offset;
    GetComponentOffset(offset);
    const cVector& t = out.GetAxisW();
    // The offset runs along the bone hybrid's axes, not the bone's, and the bone's rotation is
    // kept: a TwistIt bone at (1, 2, 3) gives (-1.4, 2.5, 3).
    out.SetAxisW(cVector(t.x + offset.x, t.y + offset.y, t.z + offset.z, 1.0f));
}

void VimboComponent::GetHUDCircleOrigin(cMatrix& out) const {
    // Gives the matrix a defined value first, since GetBonePosition returns without adding an
    // offset when the bone is not found.
    out.BuildIdentity();
    GetBonePosition(out);
    if (mBoneHybrid != nullptr) {
        // The order matters: the bone's matrix is relative to the hybrid, so the hybrid's
        // transform is applied after it.
        out = out * mBoneHybrid->mPosition;
    }
}

void VimboComponent::SetRenderHybridPosition(const cMatrix& m) const {
    if (mRenderHybrid != nullptr) {
        mRenderHybrid->mPosition = m;
    }
}

// Steps through a cycle of four crossings: X with +1 is followed by Y with -1, X with -1, Y with
// +1, then X with +1 again. An axis other than X is handled as Y. axis and sign are copies, so the
// caller may pass the same variables as outputs.
void VimboComponent::GetNextExpectedZeroCrossing(Wii::EAxis axis, s32 sign, s32& nextSign, Wii::EAxis& nextAxis) {
    if (axis == Wii::eAxisX) {
        nextAxis = Wii::eAxisY;
        nextSign = -sign;
    } else {
        nextAxis = Wii::eAxisX;
        nextSign = sign;
    }
}

// The caller owns the returned object, made with new, and gets null for an unknown type. A new
// type needs a case here, a kTraits row and an activators entry.
VimboComponent* CreateVimboComponent(VimboComponent::ComponentType type, Hybrid* boneHybrid, Hybrid* renderHybrid,
                                     PluginBrisa* activationEffect, const VimboComponent::ActionCallback& callback) {
    // Checked here because activators is read before the switch can reject the type.
    const VimboComponent::Direction position = type >= 0 && type < VimboComponent::eCompTypeCount
                                                   ? VimboComponent::activators[type]
                                                   : VimboInputAbstraction::eDirNone;
    switch (type) {
        case VimboComponent::eCompTypeTwistIt: return new VimboTwistIt(type, boneHybrid, renderHybrid, activationEffect, position, callback);
        case VimboComponent::eCompTypePullIt: return new VimboPullIt(type, boneHybrid, renderHybrid, activationEffect, position, callback);
        case VimboComponent::eCompTypeVimbo: return new VimboVimbo(type, boneHybrid, renderHybrid, activationEffect, position, callback);
        case VimboComponent::eCompTypeShoutIt: return new VimboShoutIt(type, boneHybrid, renderHybrid, activationEffect, position, callback);
        case VimboComponent::eCompTypeFlickIt: return new VimboFlickIt(type, boneHybrid, renderHybrid, activationEffect, position, callback);
        case VimboComponent::eCompTypeSpinIt: return new VimboSpinIt(type, boneHybrid, renderHybrid, activationEffect, position, callback);
        case VimboComponent::eCompTypeShakeIt: return new VimboShakeIt(type, boneHybrid, renderHybrid, activationEffect, position, callback);
        case VimboComponent::eCompTypeWindIt: return new VimboWindIt(type, boneHybrid, renderHybrid, activationEffect, position, callback);
        case VimboComponent::eCompTypeFreezeIt: return new VimboFreezeIt(type, boneHybrid, renderHybrid, activationEffect, position, callback);
        default: return nullptr;
    }
}
