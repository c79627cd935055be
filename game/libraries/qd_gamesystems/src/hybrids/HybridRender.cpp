#include "hybrids/HybridRender.h"

#include <cstddef>
#include <new>

void cHybridRender::Clone(cHybridRender* destination) const {
    destination->Create();
    destination->~cHybridRender();
    new (static_cast<void*>(destination)) cHybridRender();
    destination->mTypeID = mBaseID;
    mRender.Clone(&destination->mRender, destination);
}

namespace {

constexpr HybridAttributeEntry kHybridRenderMetaTags[] = {
    {4, 0, offsetof(HybridSeed, mFlags), 0, "FilterFlags"},
    {},
};
constexpr HybridAttributeTable kHybridRenderAttributeTable(kHybridRenderMetaTags);

HybridPluginOffset gHybridRenderOffsets[] = {
    HybridPluginEntry(offsetof(cHybridRender, mRender), ePLUGIN_RENDER),
    kHybridPluginTableEnd,
};

}  // namespace

constinit HybridInfo gHybridRenderInfo("HybridRender", HybridConstruct<cHybridRender>, gHybridRenderOffsets,
                                       &cHybridRender::mBaseID, sizeof(cHybridRender), sizeof(HybridSeed),
                                       &kHybridRenderAttributeTable, nullptr);
