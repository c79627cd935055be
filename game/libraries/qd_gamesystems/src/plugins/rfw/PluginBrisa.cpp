#include "plugins/rfw/PluginBrisa.h"

#include "framework/toolkits/time/Clocks.h"

PluginBrisa::PluginBrisa() {
    mBrisaEffect.Init();
    mLocatorMatrix.BuildIdentity();
}

void PluginBrisa::TurnOn() {
    mDesiredActive = true;
    mBrisaEffect.mFlags |= cBrisaInstance::kFlagWantedOn;
    if (mBrisaEffect.mpDef != nullptr && mBrisaEffect.mpEff == nullptr) {
        mBrisaEffect.EffectInstantiate();
    }
    cBrisaFX::TriggerUpdate(mBrisaEffect.mpTrigger, 1, Morwel::Clocks::m_GameRenderClock[0]);
}

void PluginBrisa::TurnOff() {
    mDesiredActive = false;
    mBrisaEffect.mFlags &= ~cBrisaInstance::kFlagWantedOn;
    cBrisaFX::TriggerUpdate(mBrisaEffect.mpTrigger, 0, Morwel::Clocks::m_GameRenderClock[0]);
}

void PluginBrisa::Clone(PluginBrisa* destination, Hybrid* owner) const {
    destination->mpHybrid = owner;
    destination->mUpdatePosition = mUpdatePosition;
    // The same loaded definition: the clone plays this plugin's effect file.
    destination->mBrisaEffect.mpDef = mBrisaEffect.mpDef;
    destination->mBrisaEffect.mDuration = mBrisaEffect.mDuration;
    destination->mBrisaEffect.mParticleDuration = mBrisaEffect.mParticleDuration;
    destination->mBrisaEffect.mFilterTag = mBrisaEffect.mFilterTag;
    if (mDesiredActive) {
        destination->TurnOn();
    }
}

constinit HybridPluginInfo gPluginBrisaInfo("PluginBrisa", &PluginBrisa::mBaseID, PluginBrisa::kKind, sizeof(PluginBrisa),
                                            sizeof(HybridPluginSeed), nullptr, nullptr);
