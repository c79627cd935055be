#include "plugins/shared/PluginFollower.h"

constinit HybridPluginInfo gPluginFollowerInfo("PluginFollower", &PluginFollower::mBaseID, PluginFollower::kKind,
                                               sizeof(PluginFollower), PluginFollower::kSeedSize, nullptr, nullptr);
