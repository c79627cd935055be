#include "plugins/camera/PluginBaseCamera.h"

// Its seed is the bare plugin record: no field of it is read yet.
constinit HybridPluginInfo gPluginBaseCameraInfo("PluginBaseCamera", &PluginBaseCamera::mBaseID,
                                                 PluginBaseCamera::kKind, sizeof(PluginBaseCamera),
                                                 sizeof(HybridPluginSeed), nullptr, nullptr);
