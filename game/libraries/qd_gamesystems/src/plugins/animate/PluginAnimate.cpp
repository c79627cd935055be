#include "plugins/animate/PluginAnimate.h"

// Its seed is the bare plugin record: no field of it is read yet.
constinit HybridPluginInfo gPluginAnimateInfo("PluginAnimate", &PluginAnimate::mBaseID, PluginAnimate::kKind,
                                              sizeof(PluginAnimate), sizeof(HybridPluginSeed), nullptr, nullptr);
