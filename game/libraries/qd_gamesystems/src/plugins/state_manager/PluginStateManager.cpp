#include "plugins/state_manager/PluginStateManager.h"

// Its seed is the bare plugin record: no field of it is read yet.
constinit HybridPluginInfo gPluginStateManagerInfo("PluginStateManager", &PluginStateManager::mBaseID,
                                                   PluginStateManager::kKind, sizeof(PluginStateManager),
                                                   sizeof(HybridPluginSeed), nullptr, nullptr);
