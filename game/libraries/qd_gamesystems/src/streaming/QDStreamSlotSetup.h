#pragma once
// The game's stream slot groups: how much stream-buffer memory each named group gets, how many streams
// it holds and its base priority. Declared once, before any stream loads.
#include "SAS/SASTypes.h"

constexpr int kStreamSlotGroupCount = 12;

// {group, base priority, stream size, streams, localised size, shader size}; sizes in bytes.
extern const SAS::StreamDefinition gaStreamSlotGroupDefs[kStreamSlotGroupCount];

// Defines the slot groups with the global slot manager (which allocates every stream buffer), makes
// "SSGAudio" the streaming module's audio group and gives the zone slots of "SSGGame" their movie
// heaps. Called once by the game-services pre-initialisation.
void QDStreamSlotSetup();
