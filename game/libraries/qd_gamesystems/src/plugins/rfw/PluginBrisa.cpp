#include "plugins/rfw/PluginBrisa.h"

PluginBrisa::PluginBrisa() {
    mBrisaEffect.Init();
    mLocatorMatrix.BuildIdentity();
}

void PluginBrisa::TurnOn() {
    mDesiredActive = true;
    mBrisaEffect.mFlags |= cBrisaInstance::kFlagWantedOn;
    mBrisaEffect.TriggerUpdate(true);
}

void PluginBrisa::TurnOff() {
    mDesiredActive = false;
    mBrisaEffect.mFlags &= ~cBrisaInstance::kFlagWantedOn;
    mBrisaEffect.TriggerUpdate(false);
}

void PluginBrisa::Clone(PluginBrisa* destination, Hybrid* owner) const {
    destination->mpHybrid = owner;
    destination->mUpdatePosition = mUpdatePosition;
    if (mDesiredActive) {
        destination->TurnOn();
    }
}

constinit HybridPluginInfo gPluginBrisaInfo("PluginBrisa", &PluginBrisa::mBaseID, PluginBrisa::kKind, sizeof(PluginBrisa),
                                            sizeof(HybridPluginSeed), nullptr, nullptr);
