#include "plugins/noncombat/PluginNonCombat.h"

// Its seed is the bare plugin record: no field of it is read yet.
constinit HybridPluginInfo gPluginNonCombatInfo("PluginNonCombat", &PluginNonCombat::mBaseID, PluginNonCombat::kKind,
                                                sizeof(PluginNonCombat), sizeof(HybridPluginSeed), nullptr, nullptr);
