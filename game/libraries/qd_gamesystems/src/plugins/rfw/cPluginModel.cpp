#include "plugins/rfw/cPluginModel.h"

constinit HybridPluginInfo gcPluginModelInfo("cPluginModel", &cPluginModel::mBaseID, cPluginModel::kKind,
                                             sizeof(cPluginModel), cPluginModel::kSeedSize, nullptr, nullptr);
