/*
 * Fills in the default grade seed and defines the static descriptors for six entity kinds. Each
 * descriptor joins a name and constructor to a plugin offset table, the class's mBaseID and the
 * object and seed sizes. The grade is the exception: it has no plugins, but it does have a seed
 * type of its own, an attribute table and a default initialiser. The tables come first because the
 * descriptors take their addresses.
 */
#include "hybrids/rfw/HybridRenderSettings.h"

#include "hybrids/HybridKind.h"

// The cast is unchecked, so seed must really be a cHybridGradeSeed; gHybridGradeInfo pairs this
// function with that type's size.
void cHybridGradeSeed_Init(HybridSeed* seed) {
    auto* own = static_cast<cHybridGradeSeed*>(seed);
    // 0x80808080 has four equal bytes, so it reads the same in either byte order.
    own->m_TintRGBA = 0x80808080u;
    own->m_FogRGBA = 0x80808080u;
    own->m_FogNear = 0.0f;
    own->m_FogFar = 100.0f;
    own->m_BloomRGBA = 0x80808080u;
    own->m_BloomBalance = 0.5f;
    own->m_BloomSpread = 4u;
    own->m_BloomLuminanceSpread = 4u;
    own->m_BloomLuminance = 0.5f;
}

namespace {

// The template argument matches the number of rows, and offsetof follows the member if the class
// layout changes. A second plugin needs a second row and a count of 2.
constinit auto gHybridBloomOffsetEntries = HybridPluginTable<1>({{offsetof(cHybridBloom, mBloom), ePLUGIN_BLOOM}});
constinit auto gHybridBloomRayOffsetEntries =
    HybridPluginTable<1>({{offsetof(cHybridBloomRay, mBloomRay), ePLUGIN_BLOOM_RAY}});
constinit auto gHybridFogMapOffsetEntries = HybridPluginTable<1>({{offsetof(cHybridFogMap, mFogMap), ePLUGIN_FOG_MAP}});
constinit auto gHybridLightOffsetEntries = HybridPluginTable<1>({{offsetof(cHybridLight, mLight), ePLUGIN_LIGHT}});
constinit auto gHybridLightModulatorOffsetEntries =
    HybridPluginTable<1>({{offsetof(cHybridLightModulator, mLightModulator), ePLUGIN_LIGHT_MODULATOR}});
// With no plugins the table has zero rows, yet the descriptor still takes its data() like the
// others.
constinit auto gHybridGradeOffsetEntries = HybridPluginTable<0>({});

// Ordinals 0 to 8 follow the seed's field order, and an empty row closes the list. The label
// BloomLumSpread is shorter than its field's name, so a search for the field name misses it.
constexpr HybridAttributeEntry gHybridGradeMetaTags[] = {
    {4, 0, offsetof(cHybridGradeSeed, m_TintRGBA), 0, "TintRGBA"},
    {4, 0, offsetof(cHybridGradeSeed, m_FogRGBA), 1, "FogRGBA"},
    {4, 0, offsetof(cHybridGradeSeed, m_FogNear), 2, "FogNear"},
    {4, 0, offsetof(cHybridGradeSeed, m_FogFar), 3, "FogFar"},
    {4, 0, offsetof(cHybridGradeSeed, m_BloomRGBA), 4, "BloomRGBA"},
    {4, 0, offsetof(cHybridGradeSeed, m_BloomBalance), 5, "BloomBalance"},
    {4, 0, offsetof(cHybridGradeSeed, m_BloomSpread), 6, "BloomSpread"},
    {4, 0, offsetof(cHybridGradeSeed, m_BloomLuminanceSpread), 7, "BloomLumSpread"},
    {4, 0, offsetof(cHybridGradeSeed, m_BloomLuminance), 8, "BloomLuminance"},
    {},
};
constexpr HybridAttributeTable gHybridGradeAttributeTable(gHybridGradeMetaTags);

}  // namespace

constinit HybridInfo gHybridBloomInfo("HybridBloom", HybridConstruct<cHybridBloom>, gHybridBloomOffsetEntries.data(),
                                      &cHybridBloom::mBaseID, sizeof(cHybridBloom), sizeof(HybridSeed), nullptr,
                                      nullptr);
constinit HybridInfo gHybridBloomRayInfo("HybridBloomRay", HybridConstruct<cHybridBloomRay>,
                                         gHybridBloomRayOffsetEntries.data(), &cHybridBloomRay::mBaseID,
                                         sizeof(cHybridBloomRay), sizeof(HybridSeed), nullptr, nullptr);
constinit HybridInfo gHybridFogMapInfo("HybridFogMap", HybridConstruct<cHybridFogMap>, gHybridFogMapOffsetEntries.data(),
                                       &cHybridFogMap::mBaseID, sizeof(cHybridFogMap), sizeof(HybridSeed), nullptr,
                                       nullptr);
constinit HybridInfo gHybridLightInfo("HybridLight", HybridConstruct<cHybridLight>, gHybridLightOffsetEntries.data(),
                                      &cHybridLight::mBaseID, sizeof(cHybridLight), sizeof(HybridSeed), nullptr,
                                      nullptr);
constinit HybridInfo gHybridLightModulatorInfo("HybridLightModulator", HybridConstruct<cHybridLightModulator>,
                                               gHybridLightModulatorOffsetEntries.data(), &cHybridLightModulator::mBaseID,
                                               sizeof(cHybridLightModulator), sizeof(HybridSeed), nullptr, nullptr);
// The seed size must be that of cHybridGradeSeed, not HybridSeed: the initialiser writes nine
// fields beyond the base.
constinit HybridInfo gHybridGradeInfo("HybridGrade", HybridConstruct<cHybridGrade>, gHybridGradeOffsetEntries.data(),
                                      &cHybridGrade::mBaseID, sizeof(cHybridGrade), sizeof(cHybridGradeSeed),
                                      &gHybridGradeAttributeTable, cHybridGradeSeed_Init);
