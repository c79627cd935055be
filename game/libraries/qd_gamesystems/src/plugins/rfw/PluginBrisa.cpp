/*
 * Runs one particle effect at an entity, switched on and off with it. Init resets the effect
 * handle, gives it the seed's file and start state and places its locator; SimUpdate then moves
 * the locator and steps the effect. Switching always has two halves, the wanted-on flag kept by
 * WantOn and a trigger update sent to the effect. mDesiredActive remembers across an off period
 * whether the effect should come back with the entity.
 */
#include "plugins/rfw/PluginBrisa.h"

#include <cstring>

#include "Brisa/cBrisaModule.h"
#include "ParticleLocator.h"
#include "ParticleSystem.h"
#include "framework/toolkits/time/Clocks.h"

namespace {

using Seed = PluginSeedBrisa;

// Only StartOn, number 2, can be changed after Init; Tweak ignores the other two.
constexpr HybridAttributeEntry kPluginBrisaMetaTags[] = {
    {16, 0, offsetof(Seed, mBefName), 0, "BefName"},
    {4, 0, offsetof(Seed, mOffInDebug), 1, "OffInDebug"},
    {4, 0, offsetof(Seed, mStartOn), 2, "StartOn"},
    {},
};
constexpr HybridAttributeTable kPluginBrisaAttributeTable(kPluginBrisaMetaTags);

// Every update sent to the effect is stamped with the active timeline's game clock, and SimUpdate
// uses it too instead of the time it is given.
const cTime& Now() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline]; }

}  // namespace

constinit HybridPluginInfo gPluginBrisaInfo("PluginBrisa", &PluginBrisa::mBaseID, PluginBrisa::kKind, sizeof(PluginBrisa),
                                            sizeof(PluginSeedBrisa), &kPluginBrisaAttributeTable, &PluginBrisa::SeedDefaults);

PluginBrisa::PluginBrisa() {
    mBrisaEffect.Init();
    mLocatorMatrix.BuildIdentity();
}

void PluginBrisa::SeedDefaults(HybridPluginSeed* seed) { static_cast<Seed*>(seed)->mStartOn = 1u; }

void PluginBrisa::Init(HybridPluginSeed* seed) {
    mBrisaEffect.Init();
    const auto* own = static_cast<const Seed*>(seed);
    mBefName = own != nullptr ? own->mBefName.Get() : ResourceIdentifier{};
    // The file has to be set before WantOn below, which can instantiate the effect only when a
    // definition is present. A null seed gives no file and a start state of off.
    if (mBefName.m_Data[0] != 0u) {
        mBrisaEffect.SetBef(mBefName.m_Data[0]);
    }
    const u32 startOn = own != nullptr ? u32(own->mStartOn) : 0u;
    WantOn(startOn != 0u);
    cBrisaFX::TriggerUpdate(mBrisaEffect.mpTrigger, startOn, Now());
    cBrisaFX::ScalerUpdate(mBrisaEffect.mpScaler, 0.0f, Now());
    if (mpHybrid != nullptr) {
        mLocatorMatrix = mpHybrid->mPosition;
    }
    if (mBrisaEffect.mpLocator != nullptr) {
        mBrisaEffect.mFlags |= cBrisaInstance::kFlagLocatorPlaced;
        mBrisaEffect.mpLocator->Update(mLocatorMatrix, Now());
    }
    mBrisaEffect.SetFilterTag(cBrisaModule::ConstructFilterTag(mpHybrid != nullptr ? mpHybrid->mTimeline : 0, 0));
    mUpdatePosition = true;
    mHybridOff = false;
    mDesiredActive = startOn != 0u;
}

// Switching on creates the effect once, if a definition exists and no effect does yet. Switching
// off only clears the flag and does not destroy the effect here.
void PluginBrisa::WantOn(bool on) {
    if (on) {
        mBrisaEffect.mFlags |= cBrisaInstance::kFlagWantedOn;
        if (mBrisaEffect.mpEff == nullptr && mBrisaEffect.mpDef != nullptr) {
            mBrisaEffect.EffectInstantiate();
        }
    } else {
        mBrisaEffect.mFlags &= ~cBrisaInstance::kFlagWantedOn;
    }
}

void PluginBrisa::PlaceLocator() {
    if (mpHybrid != nullptr) {
        mLocatorMatrix = mpHybrid->mPosition;
    }
    if (mBrisaEffect.mpLocator != nullptr) {
        mBrisaEffect.mFlags |= cBrisaInstance::kFlagLocatorPlaced;
        mBrisaEffect.mpLocator->Update(mLocatorMatrix, Now());
    }
}

void PluginBrisa::SimUpdate(const cTime&) {
    // With mUpdatePosition false the locator is placed once and then stays put. The flag is set
    // only when a locator exists, so until there is one the placing is tried again each step.
    if (mUpdatePosition || (mBrisaEffect.mFlags & cBrisaInstance::kFlagLocatorPlaced) == 0) {
        PlaceLocator();
    }
    mBrisaEffect.Update(Now());
}

void PluginBrisa::TurnOn() {
    mDesiredActive = true;
    WantOn(true);
    cBrisaFX::TriggerUpdate(mBrisaEffect.mpTrigger, 1, Now());
}

void PluginBrisa::TurnOff() {
    mDesiredActive = false;
    WantOn(false);
    cBrisaFX::TriggerUpdate(mBrisaEffect.mpTrigger, 0, Now());
}

// Goes through TurnOn so that the flag, a missing effect and the trigger are all dealt with; an
// effect that was off before stays off.
void PluginBrisa::HybridTurnedOn() {
    mHybridOff = false;
    if (mDesiredActive) {
        TurnOn();
    }
}

void PluginBrisa::HybridTurnedOff() {
    // What IsOn answers at this moment decides whether the effect returns. The assignment must
    // follow TurnOff, which clears mDesiredActive itself.
    if (IsOn()) {
        TurnOff();
        mDesiredActive = true;  // on again when the entity is
    } else {
        mDesiredActive = false;
    }
    mHybridOff = true;
}

void PluginBrisa::Tweak(u32 attribute, const void* value) {
    if (attribute != 2 || value == nullptr) {
        return;
    }
    u32 on = 0;
    std::memcpy(&on, value, sizeof on);
    WantOn(on != 0u);
    cBrisaFX::TriggerUpdate(mBrisaEffect.mpTrigger, on, Now());
}

void PluginBrisa::SetPostProTint(u8 r, u8 g, u8 b, u8 a) {
    // Packed with red in the lowest byte: r 0x10, g 0x20, b 0x30, a 0xFF give 0xFF302010. The
    // value is kept even when there is no effect to receive it.
    mPostProTint = u32(r) | (u32(g) << 8) | (u32(b) << 16) | (u32(a) << 24);
    if (mBrisaEffect.mpEff != nullptr) {
        mBrisaEffect.mpEff->mBindings.mPostProTint = cColour8(mPostProTint);
    }
}

void PluginBrisa::Clone(PluginBrisa* destination, Hybrid* owner) const {
    if (destination == nullptr) {
        return;
    }
    alignas(16) u8 buffer[HybridSeedRound(sizeof(Seed))] = {};
    auto* seed = reinterpret_cast<Seed*>(buffer);
    seed->mBefName.Set(mBefName);
    seed->mOffInDebug = 0u;
    seed->mStartOn = mDesiredActive ? 1u : 0u;
    // Set before Init, which takes the locator matrix and the filter tag's timeline from the
    // owner.
    destination->mpHybrid = owner;
    destination->Init(seed);
    // A resident file reached the clone through its registration; a definition handed to this handle
    // directly (no file registered) is shared the same way.
    cBrisaInstance& effect = destination->mBrisaEffect;
    if (effect.mpDef == nullptr && mBrisaEffect.mpDef != nullptr) {
        effect.mpDef = mBrisaEffect.mpDef;
        effect.mDuration = mBrisaEffect.mDuration;
        effect.mParticleDuration = mBrisaEffect.mParticleDuration;
        // Init's own WantOn found no definition and so created nothing; turning on again, now that
        // one is set, instantiates the effect.
        if (destination->mDesiredActive) {
            destination->TurnOn();
        }
    }
}

void PluginBrisa::DeInit() { mBrisaEffect.DeInit(); }
