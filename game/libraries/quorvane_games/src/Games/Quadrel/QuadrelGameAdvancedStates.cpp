// The states only the advanced modes enter: rain, shots, tide, the super squares' effects, the
// firework, and the messages for an eliminated player and a teleport. The shooting mode under them is
// not played yet, so a rain ends at its first look and a shot turn at once.
#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Frontend/quorvane_screen_implementation/Quadrel/HUD/cFeQuadrelHud.h"
#include "Games/GameTime.h"
#include "Games/Quadrel/Quadrel.h"
#include "Games/Quadrel/QuadrelGame.h"
#include "Wii/Pointer.h"

namespace {

// The pointer is dereferenced unchecked, so the states here may run only while the Quadrel
// instance exists.
Quadrel& Game() { return *Quadrel::Get(); }

constexpr s32 kFireworkPauseMs = 500;
// In seconds, because StartTurnTimer multiplies the duration by 1000: 5 gives a rain of 5000 ms.
constexpr u32 kFireworkRainSeconds = 5;

}  // namespace

// The order of the tests sets the priority: a triggered end of game beats a line, and a line beats
// a finished rain. The state leaves through one of those three; a turn timeout only stops the
// dropping and leaves the state to a later update.
void QuadrelGame::RainingChipsState::Update(QuadrelGame* game) {
    Quadrel& quadrel = Game();
    QuadrelAdvanced& advanced = quadrel.m_Advanced;
    // A missing HUD counts as no message, so the rain can still finish without one.
    const bool hudMessage = Quadrel::m_HudScreen != nullptr && Quadrel::m_HudScreen->IsPlayingMsg();
    if (advanced.m_EndGame) {
        advanced.SetDroppingChips(false);
        game->RainingChipsStateCompleted(eRainingChipsStateResult_Finished);
    } else if (quadrel.m_Rack.CheckForLintu()) {
        game->RainingChipsStateCompleted(eRainingChipsStateResult_WinLine);
    } else if (advanced.AllChipsCompleted() && !hudMessage) {
        game->RainingChipsStateCompleted(eRainingChipsStateResult_Finished);
    } else if (game->m_GameRoundManager.IsTurnTimeout()) {
        advanced.SetDroppingChips(false);
    }
}

void QuadrelGame::RainingChipsStateCompleted(RainingChipsStateResult result) {
    // A line returns before EndPlayerTurn, so the turn is still open while the win line shows.
    if (result == eRainingChipsStateResult_WinLine) {
        SetState(&m_ShowingWinLineState);
        return;
    }
    QuadrelAdvanced& advanced = Game().m_Advanced;
    advanced.EndPlayerTurn();
    if (Mode() == 5) {
        SetState(&m_NextPlayerTurnState);
    } else if (m_GameRoundManager.PlayersLeftThisRound() == 0 || advanced.m_SimultaneousPlay) {
        // PlayersLeftThisRound counts the turns after the current one, so with four players it is
        // 0 on turn 3. Simultaneous play ends the game whatever that count is, and is switched off
        // before EndGame runs.
        if (advanced.m_SimultaneousPlay) {
            advanced.EnableSimultaneousPlay(false);
        }
        EndGame();
    } else {
        SetState(&m_NextPlayerTurnState);
    }
}

// The flag is both a switch and a signal: Update takes a cleared flag to mean the shooting is
// over. Exit clears it as well, for the ways out that leave while it is still set, such as a line
// or a timeout.
void QuadrelGame::ShootingChipsState::Enter(QuadrelGame*) { Game().m_Advanced.m_ShootingRackChips = true; }
void QuadrelGame::ShootingChipsState::Exit(QuadrelGame*) { Game().m_Advanced.m_ShootingRackChips = false; }

void QuadrelGame::ShootingChipsState::Update(QuadrelGame* game) {
    Quadrel& quadrel = Game();
    if (!quadrel.m_Advanced.m_ShootingRackChips) {
        game->ShootingChipsStateCompleted(quadrel.m_Rack.CheckForLintu() ? eShootingChipsStateResult_WinLine
                                                                         : eShootingChipsStateResult_Finished);
    } else if (game->Mode() == 5) {
        // In mode 5 neither a line, a timeout nor an empty chip count ends the shooting while the
        // flag is set; the state waits for the end of the game.
        if (game->IsGameEndTriggered()) {
            game->ShootingChipsStateCompleted(eShootingChipsStateResult_Finished);
        }
    } else if (quadrel.m_Rack.CheckForLintu()) {
        game->ShootingChipsStateCompleted(eShootingChipsStateResult_WinLine);
    } else if (game->m_GameRoundManager.IsTurnTimeout() || game->m_ChipsLeft == 0) {
        game->ShootingChipsStateCompleted(eShootingChipsStateResult_Finished);
    }
}

// A line wins over every other case. After it the order matters too: an active editor skips the
// clearing states even in mode 5, and variant 11 ends the turn with the rack left as it is.
void QuadrelGame::ShootingChipsStateCompleted(ShootingChipsStateResult result) {
    if (result == eShootingChipsStateResult_WinLine) {
        SetState(&m_ShowingWinLineState);
    } else if (Game().IsEditorActive()) {
        SetState(&m_NextPlayerTurnState);
    } else if (Mode() == 5) {
        SetState(&m_RemoveWinLinesState);
    } else if (m_GameShowType == 11) {
        SetState(&m_EndTurnState);
    } else {
        SetState(&m_EmptyingRackState);
    }
}

void QuadrelGame::NewTideState::Enter(QuadrelGame*) { Game().m_Rack.AddBottomRow(); }

void QuadrelGame::NewTideState::Update(QuadrelGame* game) {
    const QuadrelChip* last = Game().m_Rack.GetLastChip();
    // An empty rack has nothing to wait for. The comparison is exact, so a target merely close to
    // 0 keeps the state waiting.
    if (last == nullptr || last->m_TargetYPos == 0.0f) {
        game->NewTideStateCompleted();
    }
}

// A full rack ends the turn before row 0 is looked at, so a line there is not shown in that case.
void QuadrelGame::NewTideStateCompleted() {
    QuadrelRack& rack = Game().m_Rack;
    if (rack.IsRackFull()) {
        SetState(&m_EndTurnState);
    } else if (rack.CheckRowForLintu(0)) {
        // Scoring goes off before the win line state is entered, and nothing in this function
        // turns it back on.
        rack.m_ScoringEnabled = false;
        SetState(&m_ShowingWinLineState);
    } else {
        SetState(&m_StartTurnState);
    }
}

// No outcome is read here; it reaches the state machine as the argument of
// ApplySuperSquareStateCompleted.
void QuadrelGame::ApplySuperSquareState::Enter(QuadrelGame*) { Game().m_Rack.ApplySuperSquare(nullptr); }

void QuadrelGame::ApplySuperSquareStateCompleted(ApplySuperSquareStateResult result) {
    Quadrel& game = Game();
    switch (result) {
        case eApplySuperSquareStateResult_BonusTurn:
            // Set before SetState, so the flag already holds for whichever state comes next.
            m_BonusTurn = true;
            // The cast gives both arms of the conditional the common type State*; pointers to two
            // different state classes would not compile.
            SetState(game.m_Rack.CheckForLintu() ? static_cast<State*>(&m_ShowingWinLineState) : &m_EndTurnState);
            break;
        case eApplySuperSquareStateResult_Teleport:
            if (game.IsActiveComputer()) {
                // A computer player teleports its chip at once and skips the message and the shot
                // that a human goes through.
                game.m_Advanced.TeleportAIChip();
                SetState(&m_RemoveWinLinesState);
            } else {
                SetState(&m_PlayerTeleportMsgState);
            }
            break;
        case eApplySuperSquareStateResult_Detonate:
            SetState(game.m_Rack.CheckForLintu() ? static_cast<State*>(&m_ShowingWinLineState) : &m_EndTurnState);
            break;
        case eApplySuperSquareStateResult_Firework:
            m_Fireworks = true;
            game.m_AI.m_Difficulty = QuadrelAI::eAIDifficulty_Easy;
            // With no chip in the rack the turn just ends, without sound or rain; m_Fireworks and
            // the easy difficulty are already set by then.
            if (game.m_Rack.GetLastChip() == nullptr) {
                SetState(&m_EndTurnState);
                break;
            }
            game.m_GridSelector.SetActive(false);
            gAudioInterface.PlaySFX("fireworks");
            SetState(&m_FireworkState);
            break;
        default: SetState(&m_EndTurnState); break;
    }
}

void QuadrelGame::FireworkState::Enter(QuadrelGame* game) {
    // A stopped round timer keeps its remaining time, and Advance still moves its last update time
    // on, so the firework costs the round nothing.
    game->m_GameRoundManager.StopRoundTimer(true);
    m_Timer = QuadrelNow();
}

void QuadrelGame::FireworkState::Update(QuadrelGame* game) {
    if (Games::TicksToMs(QuadrelNow() - m_Timer) > kFireworkPauseMs) {
        game->FireworkStateCompleted();
    }
}

void QuadrelGame::FireworkStateCompleted() {
    Quadrel& game = Game();
    game.m_Rack.OnTriggerFireworkBloomShake();
    game.m_Advanced.SetDroppingChips(true);
    // The duration must be written before StartTurnTimer, which computes the remaining time from
    // it. Type 0 runs the countdown without touching the HUD clock.
    m_GameRoundManager.m_TurnTimerDuration = kFireworkRainSeconds;
    m_GameRoundManager.StartTurnTimer(0);
    game.m_CameraManager.SwitchToRainModeCamera();
    game.m_Rack.EnableSuperSquares(false);
    SetState(&m_RainingChipsState);
}

void QuadrelGame::PlayerEliminatedState::Enter(QuadrelGame* game) {
    // Cleared before the message is shown, so a value left from an earlier visit cannot end the
    // state at once. Update then polls it until the screen has gone.
    m_ScreenCleared = false;
    game->ShowPlayerMessage(GUIStringId("$QuadrelHUDEliminated"));
}

void QuadrelGame::PlayerEliminatedState::Update(QuadrelGame* game) {
    if (m_ScreenCleared) {
        game->PlayerEliminatedStateCompleted();
    }
}

void QuadrelGame::PlayerEliminatedStateCompleted() {
    // Variant 6 empties the rack before it goes on; the others start the next round directly.
    SetState(m_GameShowType == 6 ? static_cast<State*>(&m_EmptyingRackState) : &m_StartRoundState);
}

void QuadrelGame::PlayerTeleportMsgState::Enter(QuadrelGame* game) {
    // The same wait as in PlayerEliminatedState: the flag is reset first, then polled by Update.
    m_ScreenCleared = false;
    game->ShowPlayerMessage(GUIStringId("$QuadrelHUDTeleport"));
}

void QuadrelGame::PlayerTeleportMsgState::Update(QuadrelGame* game) {
    if (m_ScreenCleared) {
        game->PlayerTeleportMsgStateCompleted();
    }
}

void QuadrelGame::PlayerTeleportMsgStateCompleted() {
    // The grid selector is turned off and the pointer becomes a crosshair before the shooting
    // state is entered.
    Game().m_GridSelector.SetActive(false);
    Wii::gPointer.SetMode(WII_POINTER_CROSSHAIR);
    SetState(&m_ShootingChipsState);
}
