#include "plugins/debug/PluginDebugText.h"

constinit HybridPluginInfo gPluginDebugTextInfo("PluginDebugText", &PluginDebugText::mBaseID, PluginDebugText::kKind,
                                                sizeof(PluginDebugText), PluginDebugText::kSeedSize, nullptr, nullptr);
