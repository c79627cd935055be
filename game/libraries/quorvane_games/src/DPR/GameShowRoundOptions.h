#pragma once
// The option record a game-show round hands its hosted game: the show's seats, the mini-game, the node
// each player stands on, why the round is played and, for a tie-break or the end game, each player's
// lives. One record per game lives for the program and is reset to the game's defaults every round, so
// nothing of an earlier round leaks into the next. Main thread only.
#include "QuorvaneGame.h"
#include "QuorvaneGameOptions.h"
#include "platform/types.h"

class GameShowGame;

namespace GameShowRoundOptions {

template <typename T>
void PrepareOptions(T& record, u16 id, const GameShowOptions& show, GameShowGame& stage);

// The game's record prepared for mini-game `id`; null for a game that plays no rounds.
QuorvaneGameOptions* PrepareRound(QuorvaneGame game, u16 id, const GameShowOptions& show, GameShowGame& stage);

}  // namespace GameShowRoundOptions
