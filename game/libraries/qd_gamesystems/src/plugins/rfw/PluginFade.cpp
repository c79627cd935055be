#include "plugins/rfw/PluginFade.h"

constinit HybridPluginInfo gPluginFadeInfo("PluginFade", &PluginFade::mBaseID, PluginFade::kKind, sizeof(PluginFade),
                                           PluginFade::kSeedSize, nullptr, nullptr);
