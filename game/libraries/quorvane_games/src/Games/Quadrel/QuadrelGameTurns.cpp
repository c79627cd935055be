// The turn half of the connect game's state machine: a turn's start, the drop and fall of its chip, the
// end-of-turn checks, lines shown and removed, the rack emptied and the hand-over to the next player.
#include "Common/PlatformTrace.h"
#include "Frontend/quorvane_screen_implementation/Highscores/HighscoresSave.h"
#include "Frontend/quorvane_screen_implementation/Quadrel/HUD/cFeQuadrelHud.h"
#include "Games/GameTime.h"
#include "Games/Quadrel/Quadrel.h"
#include "Games/Quadrel/QuadrelGame.h"
#include "random_number_manager/RandomNumberManager.h"

// Runs a turn as a chain of states: a state works in Enter or Update, then calls its "Completed"
// method on QuadrelGame, and that method picks the successor with SetState. The plain path is
// start, deploying, falling chip, end of turn, next player. A line leaves it for showing and,
// outside the classic game, removing, after which the rack is usually checked again for lines that
// the fall has made. Modes 2 and 5 can also pass to the raining chips, and challenges branch off
// into the Variant methods. Rack, selector and players are reached through the one Quadrel object,
// while clock and turn number sit in m_GameRoundManager.
void PlayMascot(const char* animation);

namespace {

// Dereferences without a test, so the Quadrel object must exist before a state runs.
Quadrel& Game() { return *Quadrel::Get(); }
// Can be null, so callers test it before use.
cFeQuadrelHud_Base* Hud() { return Quadrel::m_HudScreen; }

// How long EndTurnState waits in show type 11 before it ends the turn. Lines are looked for on
// each update of that wait, so a late one still counts.
constexpr s32 kBoardBlasterEndMs = 1500;

// Without a random manager the result is lo, so a draw from 0 to 30 gives layout 0 and the turn
// can still start.
s32 VariantRand(s32 lo, s32 hi) {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    return random != nullptr ? random->Rand(lo, hi) : lo;
}

s32 MsSince(const cTime& then) { return Games::TicksToMs(QuadrelNow() - then); }

// An exact comparison: a target of 0.01 still counts as falling. The chip must not be null.
bool Landed(const QuadrelChip* chip) { return chip->m_TargetYPos == 0.0f; }

}  // namespace

// [SECTION] Start of a turn

void QuadrelGame::StartTurnState::Enter(QuadrelGame* game) {
    Quadrel& quadrel = Game();
    game->m_PlayerFailedToFindLintu = false;
    // The multiplier counts lines, so one left over from the turn before would be paid again as a
    // combo.
    quadrel.m_Players[quadrel.ActivePlayerSlot()].SetScoreMultiplier(0);
    // m_Fireworks still holds the last turn's value here, which is why it is cleared only after
    // this test.
    if (game->Mode() == 5 && quadrel.m_Options.optionPowerSquares &&
        (game->m_Fireworks || !quadrel.m_Rack.IsFireworkSquareSpawned())) {
        quadrel.m_Rack.RespawnFirework();
    }
    game->m_Fireworks = false;
    game->m_BonusTurn = false;
    // Set at once, so the first Update already completes the state.
    m_ScreenCleared = true;
    game->m_NumLintusThisTurn = 0;
    // Show type 10 gets its rack here; the other prepared racks are laid in
    // StartTurnStateCompleted or VariantStartTurn.
    if (game->m_GameShowType == 10) {
        const u8 colour = static_cast<u8>(quadrel.GetPlayerIdFromTurnId(game->m_GameRoundManager.m_CurrentTurn));
        quadrel.m_LayoutManager.SetRackToLayout(1, static_cast<u32>(VariantRand(0, 30)), colour);
    } else if (game->Mode() == 2) {
        if (game->m_GameShowType == 11 && Hud() != nullptr) {
            Hud()->SetPlayerShots(static_cast<s32>(game->m_GameRoundManager.m_CurrentTurn), game->m_ChipsLeft);
        }
        quadrel.m_Rack.ClearInserted();
    }
}

void QuadrelGame::StartTurnState::Update(QuadrelGame* game) {
    if (m_ScreenCleared) {
        game->StartTurnStateCompleted();
    }
}

void QuadrelGame::StartTurnStateCompleted() {
    Quadrel& game = Game();
    // Must come before the mode 2 branch: type 11 also runs in mode 2 and would otherwise get
    // raining chips instead of shots.
    if (m_GameShowType == 11) {
        const u8 colour = static_cast<u8>(game.GetPlayerIdFromTurnId(m_GameRoundManager.m_CurrentTurn));
        game.m_LayoutManager.SetRackToLayout(3, static_cast<u32>(VariantRand(0, 30)), colour);
        ShowTurnTimer(30, 1);
        game.m_PointerOn = true;
        SetState(&m_ShootingChipsState);
        return;
    }
    if (IsChallenge()) {
        // Prepares rack, clock and selector but sets no state, so control goes on to the shared
        // lines below.
        VariantStartTurn();
    } else if (Mode() == 2) {
        const bool alone = AllPlayers() <= 1;
        // The condition is (alone or type 9) as a whole: one player gets 60, two players get 30,
        // and two players in type 9 get 60 again.
        m_GameRoundManager.m_TurnTimerDuration = alone || m_GameShowType == 9 ? 60 : 30;
        m_GameRoundManager.StartTurnTimer(1);
        // Stays on until a turn time-out is seen while lines are shown or removed.
        game.m_Advanced.SetDroppingChips(true);
        game.m_PointerOn = true;
        SetState(&m_RainingChipsState);
        return;
    } else {
        game.m_GridSelector.StartPlayerTurn();
    }
    game.m_PointerOn = true;
    // The end is tested before deploying, so no further chip can be dropped once it has been
    // triggered.
    if (IsGameEndTriggered()) {
        EndGame();
    } else {
        SetState(&m_DeployingState);
    }
}

// [SECTION] Drop and fall

void QuadrelGame::DeployingState::Enter(QuadrelGame*) { Game().m_GridSelector.SetActive(true); }

// Leaves the state only for a triggered game end or a clock that has run out. For show types not
// listed in the switch a time-out changes nothing here.
void QuadrelGame::DeployingState::Update(QuadrelGame* game) {
    if (game->IsGameEndTriggered()) {
        game->DeployingStateCompleted();
        return;
    }
    if (!game->m_GameRoundManager.IsTurnTimeout()) {
        return;
    }
    Quadrel& quadrel = Game();
    const EChipColour colour = quadrel.GetColourFromPlayerId(quadrel.ActivePlayerSlot());
    switch (game->m_GameShowType) {
        case 5:
        case 6:
            // Read after the line has been removed: in type 6, VariantRemoveWinLinesCompleted uses
            // it to eliminate the player. The rack then looks for the hidden line in the player's
            // colour.
            game->m_PlayerFailedToFindLintu = true;
            quadrel.m_Rack.FindHiddenCheckerLintu(colour);
            game->DeployingStateCompleted();
            break;
        case 7:
            quadrel.m_Rack.FindHiddenBlockerLintu(colour);
            game->DeployingStateCompleted();
            break;
        case 8:
        case 10:
            // Takes back the inserted chips before the turn is judged.
            quadrel.m_Rack.ClearInserted();
            game->DeployingStateCompleted();
            break;
        default: break;
    }
}

// Settles the clock on the way out. In type 8 it runs on between chips and stops only when none
// are left: after the first of three the HUD shows 2 and time continues, after the third it shows
// 0 and time stops.
void QuadrelGame::DeployingState::Exit(QuadrelGame* game) {
    if (game->IsVariant(5, 7)) {
        game->m_GameRoundManager.StopTurnTimer();
    } else if (game->m_GameShowType == 8) {
        if (Hud() != nullptr) {
            Hud()->SetPlayerCheckers(static_cast<s32>(game->m_GameRoundManager.m_CurrentTurn), game->m_ChipsLeft);
        }
        if (game->m_ChipsLeft == 0) {
            game->m_GameRoundManager.StopTurnTimer();
        }
    }
}

void QuadrelGame::DeployingStateCompleted() {
    Quadrel& game = Game();
    game.m_GridSelector.SetActive(false);
    // Counted before SetState, so that Exit sees the new number. The test keeps the count from
    // going below zero.
    if (m_GameShowType == 8 && m_ChipsLeft > 0) {
        --m_ChipsLeft;
    }
    const QuadrelChip* last = game.m_Rack.GetLastChip();
    const bool timedOut = m_GameRoundManager.IsTurnTimeout();
    // Comes first so that a time-out in type 10 goes straight to the end-of-turn check, without
    // waiting for a chip that is still falling.
    if (m_GameShowType == 10 && timedOut) {
        SetState(&m_EndTurnState);
    } else if (IsGameEndTriggered()) {
        EndGame();
    } else if (last != nullptr && !Landed(last)) {
        SetState(&m_FallingChipState);
    } else if (IsVariant(5, 7)) {
        // A time-out shows the line directly and skips EndTurnState, so no award for finding it is
        // paid.
        if (timedOut) {
            SetState(&m_ShowingWinLineState);
        }
    } else {
        SetState(&m_EndTurnState);
    }
}

// Waits for the last chip to land. A fast deploy or a rack without a last chip ends the wait at
// once.
void QuadrelGame::FallingChipState::Update(QuadrelGame* game) {
    const Quadrel& quadrel = Game();
    const QuadrelChip* last = quadrel.m_Rack.GetLastChip();
    if (quadrel.m_GridSelector.m_FastDeploy || last == nullptr || Landed(last)) {
        game->FallingChipStateCompleted();
    }
}

void QuadrelGame::FallingChipStateCompleted() {
    if (Mode() == 5 && Game().m_Rack.LastChipLandedInSuperSquare()) {
        SetState(&m_ApplySuperSquareState);
    } else {
        SetState(&m_EndTurnState);
    }
}

// [SECTION] End of a turn

void QuadrelGame::EndTurnState::Enter(QuadrelGame* game) {
    Quadrel& quadrel = Game();
    // The pointer stays on while the same player is to act again: type 8 with 2 chips left keeps
    // it, with 0 it goes off. Type 10 always keeps it here, and VariantEndTurnCompleted turns it
    // off when the board is finished.
    const bool keepsGoing = game->m_GameShowType == 10 || ((game->m_GameShowType == 8 || game->m_GameShowType == 11) && game->m_ChipsLeft != 0);
    if (!keepsGoing) {
        quadrel.m_PointerOn = false;
        quadrel.AllPointersOff();
    }
    quadrel.m_GridSelector.EndPlayerTurn();
    if (game->m_GameShowType == 10) {
        m_ConnectedLine = false;
    } else if (game->m_GameShowType == 11) {
        game->m_GameRoundManager.StopTurnTimer();
        // Starts the wait that Update measures against kBoardBlasterEndMs.
        m_Timer = QuadrelNow();
    }
}

void QuadrelGame::EndTurnState::Update(QuadrelGame* game) {
    Quadrel& quadrel = Game();
    QuadrelRack& rack = quadrel.m_Rack;
    // Lines are tested before the full rack, so a last chip that fills the rack and makes a line
    // wins instead of drawing.
    if (rack.CheckForLintu()) {
        if (game->m_GameShowType == 10) {
            m_ConnectedLine = true;
        }
        game->EndTurnStateCompleted(eEndTurnStateResult_WinLine);
    } else if (quadrel.IsEditorActive()) {
        game->EndTurnStateCompleted(eEndTurnStateResult_NextPlayer);
    } else if (game->IsScoring()) {
        // Leaves the state unchanged while points are still being counted; the next update starts
        // again from the line check.
        return;
    } else if (rack.IsRackFull()) {
        rack.m_ScoringEnabled = true;
        if (game->Mode() <= 1 && game->m_GameShowType == 0) {
            if (Hud() != nullptr) {
                Hud()->PlayDraw();
            }
            PlayMascot("Generic_Draw");
        }
        game->EndTurnStateCompleted(eEndTurnStateResult_Draw);
    } else if (game->m_GameShowType == 11) {
        if (MsSince(m_Timer) > kBoardBlasterEndMs) {
            // The result only ends the turn: VariantEndTurnCompleted treats type 11 alike whatever
            // it is given.
            game->EndTurnStateCompleted(eEndTurnStateResult_Draw);
        }
    } else if (game->m_GameShowType == 10) {
        // Asks for another drop; VariantEndTurnCompleted grants it only if chips of the player's
        // colour and time remain.
        game->EndTurnStateCompleted(eEndTurnStateResult_PlayAgain);
    } else {
        rack.m_ScoringEnabled = true;
        game->EndTurnStateCompleted(eEndTurnStateResult_NextPlayer);
    }
}

// Turns the result into the next state. The classic game is handled first and returns, challenges
// go to their own method, and the rest is for the remaining modes.
void QuadrelGame::EndTurnStateCompleted(EndTurnStateResult result) {
    Quadrel& game = Game();
    if (Mode() <= 1 && m_GameShowType == 0) {
        if (result == eEndTurnStateResult_WinLine) {
            const s32 ms = Games::TicksToMs(QuadrelNow() - m_GameRoundManager.m_RoundStartTime);
            const u32 player = game.ActivePlayerSlot();
            // A negative time is raised to 0 first, since the cast to u32 would turn -5 into more
            // than four billion.
            game.m_RewardsManager.LintuTime(player, static_cast<u32>(ms > 0 ? ms : 0));
            game.m_CameraManager.SwitchToWinLineCamera();
            if (Humans() == 1) {
                // Recorded in whole seconds, rounded down: 12,999 ms is stored as 12. Only a game
                // with a single human is entered.
                gHighscoresSave.AddHighScore(player, ms / 1000, eQUADREL, eHighscoresTables_QuadrelClassicQuickest);
            }
            SetState(&m_ShowingWinLineState);
        } else if (result == eEndTurnStateResult_Draw) {
            SetState(&m_EmptyingRackState);
        } else {
            SetState(&m_NextPlayerTurnState);
        }
        return;
    }
    if (IsChallenge()) {
        VariantEndTurnCompleted(result);
        return;
    }
    if (result == eEndTurnStateResult_WinLine) {
        SetState(&m_ShowingWinLineState);
    } else if (result == eEndTurnStateResult_NextPlayer) {
        // Mode 5 tests for the end here, before the hand-over, and NextPlayerTurnState tests
        // again.
        if (Mode() == 5 && IsGameEndTriggered()) {
            EndGame();
        } else {
            SetState(&m_NextPlayerTurnState);
        }
    } else {
        // Scores are totalled before the rack is emptied and the round moves on.
        TotalUpScores();
        SetState(&m_EmptyingRackState);
    }
}

// [SECTION] Lines

void QuadrelGame::ShowingWinLineState::Enter(QuadrelGame* game) {
    Quadrel& quadrel = Game();
    quadrel.m_Rack.HighlightLintuChips();
    // In the editor lines are highlighted but score nothing.
    if (!quadrel.IsEditorActive()) {
        quadrel.m_Rack.ScoreLines(game->Mode() <= 1 && quadrel.m_Options.gameShowMiniGameID == 0);
    }
}

void QuadrelGame::ShowingWinLineState::Update(QuadrelGame* game) {
    Quadrel& quadrel = Game();
    // Time can run out while a line is on show, so the chips are stopped here too, not just in the
    // raining state.
    if (game->Mode() == 2 && game->m_GameRoundManager.IsTurnTimeout()) {
        quadrel.m_Advanced.SetDroppingChips(false);
    }
    if (!quadrel.m_Rack.m_ShowingWinLine) {
        game->ShowingWinLineStateCompleted();
    }
}

void QuadrelGame::ShowingWinLineStateCompleted() {
    Quadrel& game = Game();
    if (Mode() <= 1 && m_GameShowType == 0) {
        // The editor goes back to the end-of-turn check, while a real classic game is decided by
        // its line and empties the rack.
        if (game.IsEditorActive()) {
            SetState(&m_EndTurnState);
        } else {
            game.m_Rack.m_ScoringEnabled = true;
            SetState(&m_EmptyingRackState);
        }
    } else if (game.IsEditorActive() && !game.m_Editor.m_Testing) {
        // While a board is being edited and not tested, the lines stay in the rack, because the
        // removing state is skipped.
        SetState(&m_NextPlayerTurnState);
    } else {
        SetState(&m_RemoveWinLinesState);
    }
}

void QuadrelGame::RemoveWinLinesState::Enter(QuadrelGame*) {
    Game().m_Rack.RemoveWinLines();
    // Taken after the removal, so the wait in Update covers the time in which chips above may
    // fall.
    m_Timer = QuadrelNow();
}

void QuadrelGame::RemoveWinLinesState::Update(QuadrelGame* game) {
    Quadrel& quadrel = Game();
    if (game->Mode() == 2 && game->m_GameRoundManager.IsTurnTimeout()) {
        quadrel.m_Advanced.SetDroppingChips(false);
    }
    const QuadrelChip* last = quadrel.m_Rack.GetLastChip();
    const u32 miniGame = quadrel.m_Options.gameShowMiniGameID;
    // Mode 2, mode 5 with fireworks and mini games 5 to 7 go on at once. Otherwise kShowLineMs
    // must have passed and the last chip, if there is one, must have landed; a chip still falling
    // holds the state however long it takes.
    const bool complete = (last == nullptr && MsSince(m_Timer) > kShowLineMs) || game->Mode() == 2 ||
                          (game->Mode() == 5 && game->m_Fireworks) || (miniGame >= 5 && miniGame <= 7) ||
                          (last != nullptr && Landed(last) && MsSince(m_Timer) > kShowLineMs);
    if (complete) {
        game->RemoveWinLinesStateCompleted();
    }
}

void QuadrelGame::RemoveWinLinesStateCompleted() {
    Quadrel& game = Game();
    if (Mode() == 5) {
        game.m_Rack.CheckAndDisableEmptyHoverSquare();
        // The cast gives both arms of the conditional one type, as pointers to two different state
        // classes would not compile. Chips not yet completed send mode 5 back to the rain.
        SetState(game.m_Advanced.AllChipsCompleted() ? static_cast<State*>(&m_EndTurnState) : &m_RainingChipsState);
    } else if (m_GameShowType == 11) {
        // Tested before mode 2 for the same reason as at the start of the turn.
        VariantRemoveWinLinesCompleted();
    } else if (Mode() == 2) {
        SetState(&m_RainingChipsState);
    } else if (IsChallenge()) {
        VariantRemoveWinLinesCompleted();
    } else {
        // Goes back to the line check, so lines made by fallen chips are found in turn.
        SetState(&m_EndTurnState);
    }
}

// [SECTION] End of a round

void QuadrelGame::EmptyingRackState::Enter(QuadrelGame*) {
    Quadrel& quadrel = Game();
    quadrel.m_PointerOn = false;
    quadrel.AllPointersOff();
    quadrel.m_Rack.EmptyRack();
}

void QuadrelGame::EmptyingRackState::Update(QuadrelGame* game) {
    // Waits for the scoring as well as the rack, since the next step may quit the game.
    if (!Game().m_Rack.m_EmptyingRack && !game->IsScoring()) {
        game->EmptyingRackStateCompleted();
    }
}

void QuadrelGame::EmptyingRackStateCompleted() {
    if (IsChallenge()) {
        VariantEmptyingRackCompleted();
    } else if (!m_GameRoundManager.IsLastRound()) {
        SetState(&m_StartRoundState);
    } else {
        QuitGame();
    }
}

// [SECTION] Hand-over

void QuadrelGame::NextPlayerTurnState::Enter(QuadrelGame* game) {
    Quadrel& quadrel = Game();
    if (game->Mode() == 5) {
        // These mode 5 exits come before IncTurn, so the turn number does not move on.
        if (game->IsGameEndTriggered()) {
            game->NextPlayerTurnStateCompleted(eNextPlayerTurnStateResult_GameEnd);
            return;
        }
        quadrel.m_GridSelector.SetActive(true);
        quadrel.m_AI.m_Difficulty = quadrel.m_Options.optionAIDifficultyRemix;
        quadrel.m_CameraManager.SwitchToHighDeployChipCamera();
        quadrel.m_Rack.EnableSuperSquares(true);
        // A drop of the hovering chips goes through line removal and from there back into the turn
        // checks, before the turn is handed over.
        if (quadrel.m_Rack.DecHoveringCounter()) {
            game->NextPlayerTurnStateCompleted(eNextPlayerTurnStateResult_HoverDrop);
            return;
        }
        if (game->m_BonusTurn) {
            // Keeps Update idle while the message is up. The same player goes on, because this
            // path returns before IncTurn.
            m_WaitingToChangePlayer = true;
            game->ShowPlayerMessage(GUIStringId("$QuadrelHUDBonusTurn"));
            return;
        }
    }
    QuadrelGameRoundManager& rounds = game->m_GameRoundManager;
    // Must come first: the active player and the controller below are both derived from the new
    // turn number.
    rounds.IncTurn();
    quadrel.SetActivePlayer(quadrel.GetPlayerIdFromTurnId(rounds.m_CurrentTurn));
    const s32 controller = quadrel.ActiveController();
    // A controller outside the array counts as having had the current turn, which avoids a bad
    // index and asks for no hand-over.
    const s32 previous = controller >= 0 && controller < static_cast<s32>(QuadrelGameRoundManager::kControllers)
                             ? rounds.m_PreviousTurn[controller]
                             : static_cast<s32>(rounds.m_CurrentTurn);
    // The pad is passed only between humans who share it: if controller 0 last played turn 0 and
    // turn 1 is next, the players are asked to swap.
    if (!quadrel.IsActiveComputer() && previous != static_cast<s32>(rounds.m_CurrentTurn) && !quadrel.IsEditorActive()) {
        m_WaitingToChangePlayer = true;
        game->ShowPassPad();
    } else {
        m_WaitingToChangePlayer = false;
    }
}

void QuadrelGame::NextPlayerTurnState::Update(QuadrelGame* game) {
    if (!m_WaitingToChangePlayer) {
        game->NextPlayerTurnStateCompleted(eNextPlayerTurnStateResult_NextTurn);
    }
}

void QuadrelGame::NextPlayerTurnStateCompleted(NextPlayerTurnStateResult result) {
    // This result and the game end return before the counters below, so neither uses up a turn of
    // the tide.
    if (result == eNextPlayerTurnStateResult_HoverDrop) {
        SetState(&m_RemoveWinLinesState);
        return;
    }
    if (result == eNextPlayerTurnStateResult_GameEnd) {
        EndGame();
        return;
    }
    --m_TurnsUntilNextTide;
    if (m_GameShowType == 8 || m_GameShowType == 11) {
        // Refills the chips for the new player. Repeated drops within a turn do not pass through
        // here, so they use up the same three.
        m_ChipsLeft = 3;
    }
    // With 1 turn left the decrement gives 0, so the counter is reloaded and the new tide comes
    // before the turn starts.
    if (Mode() == 3 && m_TurnsUntilNextTide == 0) {
        m_TurnsUntilNextTide = kTurnsBetweenTides;
        SetState(&m_NewTideState);
    } else {
        SetState(&m_StartTurnState);
    }
}
