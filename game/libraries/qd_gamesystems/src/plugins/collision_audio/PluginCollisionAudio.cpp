#include "plugins/collision_audio/PluginCollisionAudio.h"

constinit HybridPluginInfo gPluginCollisionAudioInfo("PluginCollisionAudio", &PluginCollisionAudio::mBaseID,
                                                     PluginCollisionAudio::kKind, sizeof(PluginCollisionAudio),
                                                     sizeof(HybridPluginSeed), nullptr, nullptr);
