#include "plugins/groper/PluginGroper.h"

// Its seed is the bare plugin record: no field of it is read yet.
constinit HybridPluginInfo gPluginGroperInfo("PluginGroper", &PluginGroper::mBaseID, PluginGroper::kKind,
                                             sizeof(PluginGroper), sizeof(HybridPluginSeed), nullptr, nullptr);
