#include "plugins/audio/PluginAudio.h"

constinit HybridPluginInfo gPluginAudioInfo("PluginAudio", &PluginAudio::mBaseID, PluginAudio::kKind, sizeof(PluginAudio),
                                            sizeof(HybridPluginSeed), nullptr, nullptr);
