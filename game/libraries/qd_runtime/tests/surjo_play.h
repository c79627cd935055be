#pragma once
// Ends the running tweezers game's play from a loop test that acts for its players: the seats' scores
// as given, then the game's machine stopped, so that play ends at the game's next step and the shell's
// shared states follow. `solo300` makes the game a solo advanced 300-second one first, whose score the
// game enters in its table as play ends. Main thread only.
#include <initializer_list>

#include "Games/Surjo/Surjo.h"
#include "Games/Surjo/SurjoInput.h"
#include "QuorvaneGames.h"

inline bool EndSurjoPlay(std::initializer_list<u32> scores = {}, bool solo300 = false) {
    auto* game = dynamic_cast<Surjo*>(gQuorvaneGames.GetActiveGame());
    if (game == nullptr) {
        return false;
    }
    u32 seat = 0;
    for (const u32 score : scores) {
        game->m_Players[seat++].SetScore(score);
    }
    if (solo300) {
        game->m_Options.gameMode = 1;
        game->m_Options.optionTimeAndScoreLimit = 0;
    }
    game->m_Game.Abort();
    game->m_Game.GameStateCompleted(SurjoGame::GAMESTATERESULT_GAME_ENDED);
    return true;
}
