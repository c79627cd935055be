#pragma once
// The game catalogue: for each catalogued game, the function that creates it, its global option record
// and its name (also its stream's name). The game show and the hub have no row: their managers create
// them. Rows are searched in order and the first row of a game answers. Main thread only.
#include "QuorvaneGame.h"
#include "platform/types.h"

class QuorvaneGameBase;
class QuorvaneGameOptions;

namespace GameMapping {

using InstanceFunc = QuorvaneGameBase* (*)(bool create);

struct Mapping {
    QuorvaneGame game;
    InstanceFunc instance;  // null for the earlier-edition games, which have no game class
    QuorvaneGameOptions* options;
    const char* name;
};

constexpr u32 kRows = 16;
extern const Mapping gMap[kRows];

// A new game of that kind; null for a game without a row or without a game class.
QuorvaneGameBase* AllocateGame(QuorvaneGame game);
// The game's global option record; null without a row.
QuorvaneGameOptions* GetGameOptions(QuorvaneGame game);
// The game's name; "INVALID" without a row.
const char* GetGameName(QuorvaneGame game);

}  // namespace GameMapping
