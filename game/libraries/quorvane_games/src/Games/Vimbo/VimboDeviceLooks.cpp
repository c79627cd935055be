// The device's fitted components (fitting, removing with the outro, quick removal), its player-change
// fly-off and fly-on, and its looks: frozen, colour variant, tilt, visibility and dance.
#include <cstring>

#include "Games/Vimbo/VimboComponentTypes.h"
#include "Games/Vimbo/VimboDevice.h"
#include "Games/Vimbo/VimboEntities.h"
#include "Games/Vimbo/VimboIntensity.h"
#include "Games/Vimbo/VimboSpeech.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrid_system/Hybrid.h"
#include "plugins/rfw/PluginBrisa.h"

namespace {

// A tilt of 0.5 comes out as 0.5236 radians, which is 30 degrees.
constexpr f32 kRadiansPerUnit = 1.0472f;  // 60 degrees a unit of tilt
constexpr u32 kFrozenColour = 3;
const char* const kExtraComponentModels[] = {"VimboFlickIt", "VimboSpinIt", "VimboShakeIt", "VimboWindIt"};

// The reference is registered just long enough to look the entity up, so the pointer comes back
// without a reference behind it. Both callers here look the name up afresh each time instead of
// keeping the result.
Hybrid* Named(const char* name) {
    HybridRef ref;
    ref.Register(name);
    Hybrid* entity = ref.GetpHybrid();
    ref.UnRegister();
    return entity;
}

bool IsOneOf(const char* name, const char* a, const char* b) { return std::strcmp(name, a) == 0 || std::strcmp(name, b) == 0; }

}  // namespace

// [SECTION] Fitting and removing

VimboComponent* VimboDevice::GetComponent(ComponentType type) const {
    // AddComponent refuses a second component of a type that is already active, so the first match
    // is the one wanted. Callers have to expect null, since a type can be taken off between being
    // queued as an action and being used.
    for (VimboComponent* component : mActiveComponentList) {
        if (component->GetType() == type) {
            return component;
        }
    }
    return nullptr;
}

std::deque<VimboDevice::ComponentType> VimboDevice::GetCurrentComponentTypes() const {
    std::deque<ComponentType> types;
    for (const VimboComponent* component : mActiveComponentList) {
        types.push_back(component->GetType());
    }
    return types;
}

void VimboDevice::AddComponent(ComponentType type, Hybrid* boneHybrid, Hybrid* renderHybrid, PluginBrisa* activationEffect) {
    if (type < 0 || type >= VimboComponent::eCompTypeCount) {
        return;
    }
    // This test comes before anything is created, so a repeated fitting makes no second component.
    // The hybrids and the effect passed in are then ignored and the fitted component stays as it
    // was.
    if (IsComponentAlreadyActive(type)) {
        // Fitting a type that is on its way out keeps it.
        mRemoveComponentUserData.componentsToRemove[type] = false;
        mStateRemovingComponents.AbortRemovalOfType(type);
        return;
    }
    VimboComponent* component =
        CreateVimboComponent(type, boneHybrid, renderHybrid, activationEffect, MakeCallback(&ActionPerformedCallback, this));
    if (!component->IsStandardComponent() && type != VimboComponent::eCompTypeFreezeIt) {
        component->PlayActivateAnim();
    }
    mActiveComponentList.push_back(component);
}

// The request is built from scratch, dropping flags left by an earlier one. A quick request raises
// the removal event at once; otherwise the flags are just left set, and WantToRemoveComponents
// reports them until the removing state clears them.
void VimboDevice::RemoveAllComponents(bool quick) {
    mRemoveComponentUserData = RemoveComponentUserData{};
    mRemoveComponentUserData.quick = quick;
    for (const VimboComponent* component : mActiveComponentList) {
        mRemoveComponentUserData.componentsToRemove[component->GetType()] = true;
    }
    if (quick) {
        RaiseEvent(eEvent_RemoveComponent, &mRemoveComponentUserData);
    }
}

void VimboDevice::RemoveAllAdvancedComponents(bool quick) {
    mRemoveComponentUserData = RemoveComponentUserData{};
    mRemoveComponentUserData.quick = quick;
    for (const VimboComponent* component : mActiveComponentList) {
        if (!component->IsStandardComponent()) {
            mRemoveComponentUserData.componentsToRemove[component->GetType()] = true;
        }
    }
    if (quick) {
        RaiseEvent(eEvent_RemoveComponent, &mRemoveComponentUserData);
    }
}

void VimboDevice::RemoveRandomAdvancedComponent() {
    // A new request would wipe the flags that the running removal is still working through, so
    // nothing is picked while that state is current.
    if (IsCurrent(mStateRemovingComponents)) {
        return;
    }
    std::vector<ComponentType> advanced;
    for (const VimboComponent* component : mActiveComponentList) {
        if (!component->IsStandardComponent()) {
            advanced.push_back(component->GetType());
        }
    }
    if (advanced.empty()) {
        return;
    }
    mRemoveComponentUserData = RemoveComponentUserData{};
    // The pick relies on VimboRand leaving out its upper bound, because an index equal to the size
    // would lie past the end. With three advanced components the usable indices are 0 to 2.
    mRemoveComponentUserData.componentsToRemove[advanced[static_cast<size_t>(VimboRand(0, static_cast<s32>(advanced.size())))]] = true;
}

bool VimboDevice::WantToRemoveComponents() const {
    for (bool flag : mRemoveComponentUserData.componentsToRemove) {
        if (flag) {
            return true;
        }
    }
    return false;
}

// Deletes the component and closes the gap, so later components move down one place. A caller that
// is looping by index must stop or adjust afterwards; the removing state breaks out of its loop.
void VimboDevice::DestroyComponent(size_t index) {
    delete mActiveComponentList[index];
    mActiveComponentList.erase(mActiveComponentList.begin() + static_cast<std::ptrdiff_t>(index));
}

// Takes a snapshot of the flags into a per-type state, then deals with whatever can go at once.
// Components using the default renderable, and all flagged ones when quick is set, are destroyed
// here. The others stay queued for Update, which waits for their animations.
void VimboDevice::StateRemovingComponents::Init(const bool* flags, StateEvent eventToRaise, VimboDevice* device, bool quick) {
    mEventToRaise = eventToRaise;
    for (s32 t = 0; t < VimboComponent::eCompTypeCount; ++t) {
        mComponentsToRemove[t] = flags[t] ? eCompRemoval_Queued : eCompRemoval_None;
    }
    for (s32 t = 0; t < VimboComponent::eCompTypeCount; ++t) {
        if (mComponentsToRemove[t] != eCompRemoval_Queued) {
            continue;
        }
        std::vector<VimboComponent*>& list = device->mActiveComponentList;
        for (size_t i = 0; i < list.size(); ++i) {
            VimboComponent* component = list[i];
            if (component->GetType() != t) {
                continue;
            }
            // A component in the middle of an animation is not interrupted; Update turns it off
            // once that animation has ended.
            if (!component->IsAnimating()) {
                component->TurnOn(false);
            }
            if (component->UsesDefaultRenderableComponent() || quick) {
                device->mRemoveComponentUserData.componentsToRemove[t] = false;
                mComponentsToRemove[t] = eCompRemoval_None;
                device->DestroyComponent(i);
                break;
            }
        }
    }
    mInitialised = true;
}

// Moves each flagged type from queued to outroing to none, a step at a time. A queued component
// that has stopped animating is turned off and marked outroing; on a later step, when it is still
// again, it is destroyed. Types that are no longer fitted are simply dropped.
void VimboDevice::StateRemovingComponents::Update(VimboDevice* device) {
    if (!mInitialised) {
        return;
    }
    bool pending = false;
    for (s32 t = 0; t < VimboComponent::eCompTypeCount; ++t) {
        if (mComponentsToRemove[t] == eCompRemoval_None) {
            continue;
        }
        // This is set even on the step that destroys the last component, so the finished event
        // comes one Update later, when every type is found at none. After a quick removal, Init
        // has left nothing queued and the first Update raises it.
        pending = true;
        bool fitted = false;
        std::vector<VimboComponent*>& list = device->mActiveComponentList;
        for (size_t i = 0; i < list.size(); ++i) {
            VimboComponent* component = list[i];
            if (component->GetType() != t) {
                continue;
            }
            fitted = true;
            if (component->UsesDefaultRenderableComponent() || component->IsAnimating()) {
                continue;
            }
            device->mRemoveComponentUserData.componentsToRemove[t] = false;
            if (mComponentsToRemove[t] == eCompRemoval_Outroing) {
                mComponentsToRemove[t] = eCompRemoval_None;
                device->DestroyComponent(i);
                break;
            }
            component->TurnOn(false);
            mComponentsToRemove[t] = eCompRemoval_Outroing;
        }
        if (!fitted) {
            device->mRemoveComponentUserData.componentsToRemove[t] = false;
            mComponentsToRemove[t] = eCompRemoval_None;
        }
    }
    if (!pending) {
        device->RaiseEvent(mEventToRaise);
    }
}

// [SECTION] Player change

void VimboDevice::StateChangePlayerAnimation::Init(StateEvent eventToRaise, VimboDevice* device) {
    mEventToRaise = eventToRaise;
    mInitialised = true;
    mPlayedIntro = false;
    device->mDeviceAnimator.SetAnimatedHybrid(device->Model());
    device->mDeviceAnimator.PlayIntro();
}

// Runs in two halves. When the first animation has ended and mReadyToContinue is set, the second
// is started once, guarded by mPlayedIntro; when that ends too, the event is raised. Without a
// model nothing counts as animating, so both halves pass in the same step once mReadyToContinue is
// set.
void VimboDevice::StateChangePlayerAnimation::Update(VimboDevice* device) {
    if (!mInitialised) {
        return;
    }
    VimboDeviceAnimation& animator = device->mDeviceAnimator;
    animator.Update(device->mRestPosition);
    // A device without a model has nothing to fly.
    const auto animating = [&] { return device->Model() != nullptr && animator.IsAnimating(); };
    if (!animating() && mReadyToContinue && !mPlayedIntro) {
        mPlayedIntro = true;
        animator.PlayOutro();
    }
    if (!animating() && mPlayedIntro) {
        device->RaiseEvent(mEventToRaise);
    }
}

void VimboDevice::StateChangePlayerAnimation::Exit(VimboDevice* device) { device->ClearActions(); }

// [SECTION] Frozen and colour

void VimboDevice::ClearActions() {
    EmptyActionQueue();
    UnFreeze();
}

void VimboDevice::Freeze() {
    Hybrid* model = Model();
    // The frozen colour goes straight to the model rather than through the device's own SetGroper.
    // That keeps mCurrentGroperIndex at the variant worn before, which UnFreeze needs to restore,
    // and leaves the spoken colours alone.
    VimboEntities::SetGroper(model, 0, "SOME_VAR", kFrozenColour);
    VimboEntities::SetGroper(model, 1, "SOME_VAR2", 1);
    mDancing = false;
    StopAllAnimation();
    VimboEntities::SetEffectOn(mMusicEffect, false);
    SetExtraComponentsFrozen(true);
    if (model != nullptr) {
        VimboEntities::PlaceEffect(mFreezeMistEffect, model->mPosition);
    }
    VimboEntities::SetEffectOn(mFreezeMistEffect, true);
    mIsFrozen = true;
}

void VimboDevice::UnFreeze() {
    // Without this test each ClearActions would play the shatter effect and switch the dance back
    // on, even when nothing had been frozen.
    if (!mIsFrozen) {
        return;
    }
    Hybrid* model = Model();
    SetGroper(mCurrentGroperIndex);
    VimboEntities::SetGroper(model, 1, "SOME_VAR2", 0);
    if (PluginBrisa* shatter = VimboEntities::Effect(Named("VimboEffectFreezeItShatter")); shatter != nullptr && model != nullptr) {
        VimboEntities::PlaceEffect(shatter, model->mPosition);
        // Turning the effect off first restarts it from the beginning if it is still on from an
        // earlier thaw.
        shatter->TurnOff();
        shatter->TurnOn();
    }
    mDancing = true;
    StopAllAnimation();
    VimboEntities::SetEffectOn(mMusicEffect, false);
    SetExtraComponentsFrozen(false);
    VimboEntities::SetEffectOn(mFreezeMistEffect, false);
    mIsFrozen = false;
    if (VimboFreezeIt* freeze = GetFreezeIt()) {
        freeze->Unprime();
    }
}

void VimboDevice::SetExtraComponentsFrozen(bool on) {
    for (const char* name : kExtraComponentModels) {
        Hybrid* entity = Named(name);
        VimboEntities::SetGroper(entity, 0, "SOME_VAR2", on ? 1u : 0u);
    }
}

void VimboDevice::SetGroper(s32 index) {
    VimboEntities::SetGroper(Model(), 0, "SOME_VAR", static_cast<u32>(index));
    // The spoken colours follow the variant's colours; white is the same in all three.
    static constexpr VimboSpeechEventType kSpoken[3][3] = {
        {eSpeechGreen, eSpeechYellow, eSpeechBlue},
        {eSpeechYellow, eSpeechBlue, eSpeechGreen},
        {eSpeechBlue, eSpeechGreen, eSpeechYellow},
    };
    // Only 0 to 2 have a row in the table; other values leave the speech mapping as it was, though
    // the index is still stored below. With index 1, green maps to yellow, yellow to blue and blue
    // to green.
    if (index >= 0 && index < 3) {
        SpeechRemapping& remap = g_VimboSpeechManager.mRemapping;
        remap.mMap[eSpeechGreen] = kSpoken[index][0];
        remap.mMap[eSpeechYellow] = kSpoken[index][1];
        remap.mMap[eSpeechBlue] = kSpoken[index][2];
        remap.mMap[eSpeechWhite] = eSpeechWhite;
    }
    mCurrentGroperIndex = index;
}

// [SECTION] Orientation, visibility, dance

void VimboDevice::OrientDevice(const cVector& dir) { OrientDevice(kRadiansPerUnit * dir.y, kRadiansPerUnit * dir.x); }

// Builds the whole orientation anew from the device's rotation and the two tilt angles, placed at
// the rest position. Nothing carries over from the previous matrix, so repeated calls do not add
// up.
void VimboDevice::OrientDevice(float angleZ, float angleY) {
    Hybrid* model = Model();
    if (model == nullptr) {
        return;
    }
    cMatrix x;
    cMatrix y;
    cMatrix z;
    x.BuildRotateX(mDeviceRotation);
    y.BuildRotateY(angleY);
    z.BuildRotateZ(angleZ);
    cMatrix m = x * y * z;
    m.SetAxisW(mRestPosition.GetAxisW());
    model->mPosition = m;
}

// Multiplies the rotation onto the model's present matrix, so two calls turn it twice, unlike
// OrientDevice. The position is saved first and put back, which keeps the model where it stands.
void VimboDevice::RotateDevice() {
    Hybrid* model = Model();
    if (model == nullptr) {
        return;
    }
    cMatrix x;
    x.BuildRotateX(mDeviceRotation);
    const cVector position = model->mPosition.GetAxisW();
    cMatrix m = x * model->mPosition;
    m.SetAxisW(position);
    model->mPosition = m;
}

void VimboDevice::ResetOrientation() {
    // The rotation has to be zero before the two calls below, since both build their X turn from
    // it. OrientDevice then leaves the model unturned at its rest position.
    mDeviceRotation = 0.0f;
    RotateDevice();
    OrientDevice(cVector(0.0f, 0.0f, 0.0f, 0.0f));
    // Playing "Dud" replaces the recorded animation name, so a remembered "Intro" or "win" no
    // longer holds off StopAllAnimation. The stop below goes to the model directly and skips that
    // check.
    PlayAnimation("Dud");
    VimboEntities::StopModelAnimation(Model());
}

void VimboDevice::StartRotationEffect() { VimboEntities::SetEffectOn(mSpinEffect, true); }
void VimboDevice::EndRotationEffect() { VimboEntities::SetEffectOn(mSpinEffect, false); }

void VimboDevice::SetDeviceVisible(bool visible) {
    Hybrid* model = Model();
    // Read before the flag is changed, so that "Dud" plays just on the step from hidden to visible
    // and not when a visible device is shown again.
    const bool wasHidden = VimboEntities::IsModelHidden(model);
    VimboEntities::SetModelHidden(model, !visible);
    if (wasHidden && visible) {
        PlayAnimation("Dud");
    }
}

// Switching on and switching off both stop the current animation and put the music effect out; the
// two cases differ in mDancing alone.
void VimboDevice::DeviceDance(bool on) {
    mDancing = on;
    StopAllAnimation();
    VimboEntities::SetEffectOn(mMusicEffect, false);
}

void VimboDevice::SetAnimSpeed(float speed) {
    VimboEntities::SetModelAnimSpeed(Model(), speed);
    for (VimboComponent* component : mActiveComponentList) {
        component->SetAnimSpeed(speed);
    }
}

void VimboDevice::PlayAnimation(const char* name) {
    VimboEntities::PlayModelAnimation(Model(), name);
    mPlayingAnimation = name;
}

// "Intro" and "win" are left to play out. The test goes by the last name given to PlayAnimation,
// not by whether it is still running, and mPlayingAnimation must point to a valid string because
// it is passed to strcmp.
void VimboDevice::StopAllAnimation() {
    if (!IsOneOf(mPlayingAnimation, "Intro", "win")) {
        VimboEntities::StopModelAnimation(Model());
    }
}

bool VimboDevice::IsAnimating() const { return VimboEntities::IsModelAnimating(Model()); }
