#include "plugins/head_tracking/PluginHeadTracking.h"

constinit HybridPluginInfo gPluginHeadTrackingInfo("PluginHeadTracking", &PluginHeadTracking::mBaseID,
                                                   PluginHeadTracking::kKind, sizeof(PluginHeadTracking),
                                                   sizeof(HybridPluginSeed), nullptr, nullptr);
