#include "plugins/physics/PluginPhysics.h"

constinit HybridPluginInfo gPluginPhysicsInfo("PluginPhysics", &PluginPhysics::mBaseID, PluginPhysics::kKind,
                                              sizeof(PluginPhysics), sizeof(HybridPluginSeed), nullptr, nullptr);
