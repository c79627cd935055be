#include "plugins/flammable/PluginFlammable.h"

constinit HybridPluginInfo gPluginFlammableInfo("PluginFlammable", &PluginFlammable::mBaseID, PluginFlammable::kKind,
                                                sizeof(PluginFlammable), sizeof(HybridPluginSeed), nullptr, nullptr);
