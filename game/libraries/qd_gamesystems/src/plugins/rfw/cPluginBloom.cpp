#include "plugins/rfw/cPluginBloom.h"

constinit HybridPluginInfo gcPluginBloomInfo("cPluginBloom", &cPluginBloom::mBaseID, cPluginBloom::kKind,
                                             sizeof(cPluginBloom), cPluginBloom::kSeedSize, nullptr, nullptr);
constinit HybridPluginInfo gcPluginBloomRayInfo("cPluginBloomRay", &cPluginBloomRay::mBaseID, cPluginBloomRay::kKind,
                                                sizeof(cPluginBloomRay), cPluginBloomRay::kSeedSize, nullptr, nullptr);
constinit HybridPluginInfo gcPluginFogMapInfo("cPluginFogMap", &cPluginFogMap::mBaseID, cPluginFogMap::kKind,
                                              sizeof(cPluginFogMap), cPluginFogMap::kSeedSize, nullptr, nullptr);
