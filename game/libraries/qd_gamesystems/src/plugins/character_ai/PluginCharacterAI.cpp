#include "plugins/character_ai/PluginCharacterAI.h"

// Its seed is the bare plugin record: no field of it is read yet.
constinit HybridPluginInfo gPluginCharacterAIInfo("PluginCharacterAI", &PluginCharacterAI::mBaseID,
                                                  PluginCharacterAI::kKind, sizeof(PluginCharacterAI),
                                                  sizeof(HybridPluginSeed), nullptr, nullptr);
