#include "plugins/region/PluginRegion.h"

// Their seeds are bare plugin records: no field of them is read yet.
constinit HybridPluginInfo gPluginRegionInfo("PluginRegion", &PluginRegion::mBaseID, PluginRegion::kKind,
                                             sizeof(PluginRegion), sizeof(HybridPluginSeed), nullptr, nullptr);
constinit HybridPluginInfo gPluginTriggerInfo("PluginTrigger", &PluginTrigger::mBaseID, PluginTrigger::kKind,
                                              sizeof(PluginTrigger), sizeof(HybridPluginSeed), nullptr, nullptr);

bool PluginRegion::Contains(const cVector& point) const {
    if (mpHybrid == nullptr) {
        return false;
    }
    // Into the entity's axes, which are orthonormal for placed entities.
    const cVector local = mpHybrid->mPosition.Invert4x3().Apply(point);
    return local.x >= mMin.x && local.x <= mMax.x && local.y >= mMin.y && local.y <= mMax.y && local.z >= mMin.z &&
           local.z <= mMax.z;
}

bool PluginRegion::Contains(const HybridRef& entity) const {
    const Hybrid* other = entity.GetpHybrid();
    return other != nullptr && Contains(other->mPosition.GetAxisW());
}
