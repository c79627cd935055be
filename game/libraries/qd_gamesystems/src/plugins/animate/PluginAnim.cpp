#include "plugins/animate/PluginAnim.h"

constinit HybridPluginInfo gPluginAnimInfo("PluginAnim", &PluginAnim::mBaseID, PluginAnim::kKind, sizeof(PluginAnim),
                                           PluginAnim::kSeedSize, nullptr, nullptr);
