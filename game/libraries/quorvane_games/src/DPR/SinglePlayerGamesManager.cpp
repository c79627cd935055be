#include "DPR/SinglePlayerGamesManager.h"

#include "DPR/DPR.h"
#include "DPR/GamePod.h"

SinglePlayerGamesManager gSinglePlayerGamesManager;
GameShowOptions SinglePlayerGamesManager::DEFAULT_SINGLE_PLAYER_GAME_OPTIONS;

void SinglePlayerGamesManager::Launch(const GameShowOptions& options) {
    m_Options = options;
    m_bActive = true;
    m_bQuitting = false;
    gGamePod.TransitionTo1PGames();
}

void SinglePlayerGamesManager::QuitGame(SinglePlayerGamesManager* self) {
    self->m_bActive = false;
    self->m_bQuitting = false;
    self->m_bLoadingBackgroundOn = false;
    gGamePod.AttemptSave();
    if (DPR* hub = DPR::GetHub()) {
        hub->ChangeState(DPR::e_GAME_POD);
    }
}
