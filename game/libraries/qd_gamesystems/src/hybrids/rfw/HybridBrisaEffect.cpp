/*
 * Registers an effect entity with its two plugins and copies its effect, but not its sound, into
 * another entity of the same kind.
 */
#include "hybrids/rfw/HybridBrisaEffect.h"

#include <cstddef>

#include "hybrid_system/HybridKinds.h"
#include "hybrids/HybridClone.h"

void cHybridBrisaEffect::Clone(cHybridBrisaEffect* destination) const {
    cHybridBrisaEffect* fresh = HybridCloneDestination(destination);
    mBrisa.Clone(&fresh->mBrisa, fresh);
    // The audio plugin is set up from a zeroed seed instead of being copied from this entity. Its
    // owner pointer is set before Init, so that Init runs with the plugin already tied to the new
    // entity.
    PluginSeedAudio empty{};
    fresh->mAudio.mpHybrid = fresh;
    fresh->mAudio.Init(&empty);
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
