#pragma once
// The high-score mode: one player plays the hosted games in a row for a high score. Its rounds and
// screens are not built: launching hands the hub to it through the pod wall, and quitting hands the hub
// back to the wall. Main thread only.
#include "DPR/DprSubSystem.h"
#include "QuorvaneGameOptions.h"

class SinglePlayerGamesManager : public DprSubSystem {
public:
    static GameShowOptions DEFAULT_SINGLE_PLAYER_GAME_OPTIONS;

    bool IsActive() override { return m_bActive; }
    void Deactivate() override { m_bActive = false; }

    // Keeps the options and has the pod wall hand over the hub.
    void Launch(const GameShowOptions& options);
    // Ends the mode: the hub goes back to the pod wall. The callback form the shell hands on.
    static void QuitGame(SinglePlayerGamesManager* self);
    void SetLoadingBackgroundOn(bool on) { m_bLoadingBackgroundOn = on; }

    GameShowOptions m_Options;
    bool m_bActive = false;
    bool m_bQuitting = false;  // set by the shell before it quits a game of the mode
    bool m_bLoadingBackgroundOn = false;
};

extern SinglePlayerGamesManager gSinglePlayerGamesManager;
