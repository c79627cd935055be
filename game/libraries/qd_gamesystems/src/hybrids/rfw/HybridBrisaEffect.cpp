#include "hybrids/rfw/HybridBrisaEffect.h"

#include <cstddef>
#include <new>

#include "hybrid_system/HybridKinds.h"

void cHybridBrisaEffect::Clone(cHybridBrisaEffect* destination) const {
    destination->Create();
    destination->~cHybridBrisaEffect();
    new (static_cast<void*>(destination)) cHybridBrisaEffect();
    destination->mTypeID = mBaseID;
    mBrisa.Clone(&destination->mBrisa, destination);
    HybridPluginSeed empty{};
    destination->mAudio.mpHybrid = destination;
    destination->mAudio.Init(&empty);
}

namespace {

constexpr HybridAttributeEntry kHybridBrisaEffectMetaTags[] = {
    {4, 0, offsetof(HybridSeed, mFlags), 0, "FilterFlags"},
    {},
};
constexpr HybridAttributeTable kHybridBrisaEffectAttributeTable(kHybridBrisaEffectMetaTags);

HybridPluginOffset gHybridBrisaEffectOffsets[] = {
    HybridPluginEntry(offsetof(cHybridBrisaEffect, mBrisa), ePLUGIN_BRISA),
    HybridPluginEntry(offsetof(cHybridBrisaEffect, mAudio), ePLUGIN_AUDIO),
    kHybridPluginTableEnd,
};

}  // namespace

constinit HybridInfo gHybridBrisaEffectInfo("HybridBrisaEffect", HybridConstruct<cHybridBrisaEffect>,
                                            gHybridBrisaEffectOffsets, &cHybridBrisaEffect::mBaseID,
                                            sizeof(cHybridBrisaEffect), sizeof(HybridSeed),
                                            &kHybridBrisaEffectAttributeTable, nullptr);
