/*
 * Copies a render-only prop into an already constructed entity and registers the kind with its one
 * plugin and one seed field.
 */
#include "hybrids/HybridRender.h"

#include <cstddef>

#include "hybrids/HybridClone.h"

void cHybridRender::Clone(cHybridRender* destination) const {
    cHybridRender* fresh = HybridCloneDestination(destination);
    // The plugin copy is also given fresh, the entity that will hold it, and not this template.
    mRender.Clone(&fresh->mRender, fresh);
}

namespace {

constexpr HybridAttributeEntry kHybridRenderMetaTags[] = {
    {4, 0, offsetof(HybridSeed, mFlags), 0, "FilterFlags"},
    {},
};
constexpr HybridAttributeTable kHybridRenderAttributeTable(kHybridRenderMetaTags);

// Written by hand without the HybridPluginTable count check, so the end row must be kept last.
HybridPluginOffset gHybridRenderOffsets[] = {
    HybridPluginEntry(offsetof(cHybridRender, mRender), ePLUGIN_RENDER),
    kHybridPluginTableEnd,
};

}  // namespace

constinit HybridInfo gHybridRenderInfo("HybridRender", HybridConstruct<cHybridRender>, gHybridRenderOffsets,
                                       &cHybridRender::mBaseID, sizeof(cHybridRender), sizeof(HybridSeed),
                                       &kHybridRenderAttributeTable, nullptr);
