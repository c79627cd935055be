/*
 * Describes the entity type to the hybrid system with an empty plugin list, no attribute table and
 * the plain seed, so all its behaviour is inherited.
 */
#include "hybrids/scripts/HybridScriptWanderMusicActions.h"

#include "hybrids/HybridKind.h"

namespace {

constinit auto gHybridScriptWanderMusicActionsOffsetEntries = HybridPluginTable<0>({});

}  // namespace

constinit HybridInfo gHybridScriptWanderMusicActionsInfo(
    "HybridScriptWanderMusicActions", HybridConstruct<cHybridScriptWanderMusicActions>,
    gHybridScriptWanderMusicActionsOffsetEntries.data(), &cHybridScriptWanderMusicActions::mBaseID,
    sizeof(cHybridScriptWanderMusicActions), sizeof(HybridSeed), nullptr, nullptr);
