/*
 * Decodes the seeds of the world and the locator and registers these kinds and the plain plugin
 * containers beside them. The containers have no code here: a plugin table gives the offset and
 * kind of each plugin member, and the HybridInfo joins that table to the constructor, sizes and
 * seed fields. A new plugin member therefore needs a new row and a higher count in its table, and
 * a new seed field needs a row in the attribute table as well as a line in Init.
 */
#include "hybrids/HybridModels.h"

#include "hybrids/HybridKind.h"

void cHybridWorld::Init(HybridSeed* seed) {
    mFirstUpdate = false;
    // The null test comes first, so a world without a seed gets false. Unlike the locator's
    // members, this flag is assigned on every Init.
    mDisableLoadingScreenInMyZone = seed != nullptr && static_cast<const HybridSeedWorld*>(seed)->mLoadingScreenDisable != 0u;
}

void cHybridLocator::Init(HybridSeed* seed) {
    // Without a seed the locator keeps its current values, which on a newly built one are the zero
    // defaults.
    if (seed == nullptr) {
        return;
    }
    const auto* own = static_cast<const HybridSeedLocator*>(seed);
    // The comparison matters because the members are one bit wide: a field of 2 stored directly
    // would keep only its lowest bit and read 0, while the test gives 1.
    m_StaircaseNode = own->mStaircaseNode != 0u ? 1 : 0;
    // The seed array counts from 0 and the members from 1, so mLegacyNode[0] sets m_LegacyNode1.
    m_LegacyNode1 = own->mLegacyNode[0] != 0u ? 1 : 0;
    m_LegacyNode2 = own->mLegacyNode[1] != 0u ? 1 : 0;
    m_LegacyNode3 = own->mLegacyNode[2] != 0u ? 1 : 0;
    m_CombatNode = own->mCombatNode != 0u ? 1 : 0;
    m_NPCConverstationPoint = own->mNPCConverstationPoint != 0u ? 1 : 0;
    // Both radii are copied whether or not the combat flag is set, so a reader has to test
    // m_CombatNode itself.
    m_CombatNodeRadius = own->mCombatNodeRadius;
    m_CombatPlayerRestrainRadius = own->mCombatPlayerRestrainRadius;
}

namespace {

using DebugText = cHybridRenderDebugText_OnlyUseInSandbox;

constinit auto gHybridModelOffsetEntries = HybridPluginTable<1>({{offsetof(cHybridModel, mModel), ePLUGIN_MODEL}});
// The template argument is the total of members over all rows, here 2; any other number stops the
// build.
constinit auto gHybridModelFadingOffsetEntries = HybridPluginTable<2>({
    {offsetof(cHybridModelFading, mModel), ePLUGIN_MODEL},
    {offsetof(cHybridModelFading, mFade), ePLUGIN_FADE},
});
constinit auto gHybridAnimModelOffsetEntries = HybridPluginTable<2>({
    {offsetof(cHybridAnimModel, mRenderSkinned), ePLUGIN_RENDER_SKINNED},
    {offsetof(cHybridAnimModel, mAnimate), ePLUGIN_ANIMATE},
});
constinit auto gHybridRenderDebugTextOffsetEntries =
    HybridPluginTable<1>({{offsetof(DebugText, mDebugText), ePLUGIN_DEBUG_TEXT}});
constinit auto gHybridBarrierOffsetEntries = HybridPluginTable<2>({
    {offsetof(cHybridBarrier, mPhysics), ePLUGIN_PHYSICS},
    {offsetof(cHybridBarrier, mCollisionAudio), ePLUGIN_COLLISION_AUDIO},
});
// The rows follow the declaration order in cHybridWorld, collision mesh before model, so both have
// to be reordered together.
constinit auto gHybridWorldOffsetEntries = HybridPluginTable<2>({
    {offsetof(cHybridWorld, mCollision), ePLUGIN_COLLISION_MESH},
    {offsetof(cHybridWorld, mMesh), ePLUGIN_MODEL},
});
// A locator has no plugins, so its table is the end row alone.
constinit auto gHybridLocatorOffsetEntries = HybridPluginTable<0>({});

// The offset is taken in the base HybridSeed, so this table suits a kind that adds no seed fields
// of its own; here the barrier uses it.
constexpr HybridAttributeEntry gHybridFilterFlagsMetaTags[] = {
    {4, 0, offsetof(HybridSeed, mFlags), 0, "FilterFlags"},
    {},
};
constexpr HybridAttributeTable gHybridFilterFlagsAttributeTable(gHybridFilterFlagsMetaTags);

constexpr HybridAttributeEntry gHybridWorldMetaTags[] = {
    {4, 0, offsetof(HybridSeedWorld, mLoadingScreenDisable), 0, "LoadingScreenDisable"},
    {},
};
constexpr HybridAttributeTable gHybridWorldAttributeTable(gHybridWorldMetaTags);

// The rows follow the seed struct's order. The legacy flags are consecutive four-byte words, hence
// the offsets 0, 4 and 8 from the start of the array.
constexpr HybridAttributeEntry gHybridLocatorMetaTags[] = {
    {4, 0, offsetof(HybridSeedLocator, mStaircaseNode), 0, "Staircase Node"},
    {4, 0, offsetof(HybridSeedLocator, mLegacyNode) + 0, 1, "Legacy Node 1"},
    {4, 0, offsetof(HybridSeedLocator, mLegacyNode) + 4, 2, "Legacy Node 2"},
    {4, 0, offsetof(HybridSeedLocator, mLegacyNode) + 8, 3, "Legacy Node 3"},
    {4, 0, offsetof(HybridSeedLocator, mCombatNode), 4, "Combat Node"},
    {4, 0, offsetof(HybridSeedLocator, mCombatNodeRadius), 5, "Combat Node Radius"},
    {4, 0, offsetof(HybridSeedLocator, mCombatPlayerRestrainRadius), 6, "Additional Player Restrain Radius"},
    {4, 0, offsetof(HybridSeedLocator, mNPCConverstationPoint), 7, "NPC Converstation Point"},
    {},
};
constexpr HybridAttributeTable gHybridLocatorAttributeTable(gHybridLocatorMetaTags);

}  // namespace

// The plain seed size and the null attribute table go together: this kind declares no fields for a
// level file to set.
constinit HybridInfo gHybridModelInfo("HybridModel", HybridConstruct<cHybridModel>, gHybridModelOffsetEntries.data(),
                                      &cHybridModel::mBaseID, sizeof(cHybridModel), sizeof(HybridSeed), nullptr,
                                      nullptr);
constinit HybridInfo gHybridModelFadingInfo("HybridModelFading", HybridConstruct<cHybridModelFading>,
                                            gHybridModelFadingOffsetEntries.data(), &cHybridModelFading::mBaseID,
                                            sizeof(cHybridModelFading), sizeof(HybridSeed), nullptr, nullptr);
constinit HybridInfo gHybridAnimModelInfo("HybridAnimModel", HybridConstruct<cHybridAnimModel>,
                                          gHybridAnimModelOffsetEntries.data(), &cHybridAnimModel::mBaseID,
                                          sizeof(cHybridAnimModel), sizeof(HybridSeed), nullptr, nullptr);
constinit HybridInfo gHybridRenderDebugText_OnlyUseInSandboxInfo("HybridRenderDebugText_OnlyUseInSandbox",
                                                                 HybridConstruct<DebugText>,
                                                                 gHybridRenderDebugTextOffsetEntries.data(),
                                                                 &DebugText::mBaseID, sizeof(DebugText),
                                                                 sizeof(HybridSeed), nullptr, nullptr);
// Has an attribute table yet keeps the plain seed size, because its one field lies in the base
// seed.
constinit HybridInfo gHybridBarrierInfo("HybridBarrier", HybridConstruct<cHybridBarrier>, gHybridBarrierOffsetEntries.data(),
                                        &cHybridBarrier::mBaseID, sizeof(cHybridBarrier), sizeof(HybridSeed),
                                        &gHybridFilterFlagsAttributeTable, nullptr);
// The seed size has to be that of HybridSeedWorld, since Init casts to it and reads beyond the
// base seed.
constinit HybridInfo gHybridWorldInfo("HybridWorld", HybridConstruct<cHybridWorld>, gHybridWorldOffsetEntries.data(),
                                      &cHybridWorld::mBaseID, sizeof(cHybridWorld), sizeof(HybridSeedWorld),
                                      &gHybridWorldAttributeTable, nullptr);
constinit HybridInfo gHybridLocatorInfo("HybridLocator", HybridConstruct<cHybridLocator>, gHybridLocatorOffsetEntries.data(),
                                        &cHybridLocator::mBaseID, sizeof(cHybridLocator), sizeof(HybridSeedLocator),
                                        &gHybridLocatorAttributeTable, nullptr);
