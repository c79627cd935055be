// The block-tower game's play: the turn machine's change of state, the reset at the start of every game,
// the step of play, and the common start and end of a turn with the choice of the next player.
#include <algorithm>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Common/PlatformTrace.h"
#include "Frontend/quorvane_screen_implementation/Torrel/HUD/cFeTorrelHud.h"
#include "Games/Torrel/Torrel.h"
#include "OrbitCamera.h"

namespace {

// Keeps a taller tower in view by moving back 3 units a level: height 18 gives 40, height 20 gives
// 46.
float CameraDistance(s32 towerHeight) { return 3.0f * static_cast<float>(towerHeight - 18) + 40.0f; }

}  // namespace

// [SECTION] The turn machine

void Torrel::SetState(State* next) {
    // Taken before m_CurrentState is cleared, because both the trace and the Exit below need the
    // old state.
    State* previous = m_CurrentState;
    PlatformTrace("Torrel: state %s -> %s\n", previous != nullptr ? previous->GetName() : "(null)",
                  next != nullptr ? next->GetName() : "(null)");
    // A change made inside the Exit enters its own state; this change, made last, then wins.
    m_CurrentState = nullptr;
    if (previous != nullptr) {
        previous->Exit(this);
    }
    // Set before Enter runs, so an Enter may itself call SetState: the nested call then sees this
    // state as the previous one and exits it properly. After Enter returns, m_CurrentState may
    // therefore no longer be `next`.
    m_CurrentState = next;
    if (next != nullptr) {
        next->Enter(this);
    }
}

// Returns -1 when there is no current player; callers must test for it before using the value as
// an index.
s32 Torrel::CurrentController() {
    TorrelPlayer* player = CurrentPlayer();
    return player != nullptr ? player->GetControllerIndex() : -1;
}

bool Torrel::CurrentPlayerAlive() {
    TorrelPlayer* player = CurrentPlayer();
    return player != nullptr && player->IsAlive();
}

// Asking for the pointer without a valid controller turns all pointers off, which also keeps -1
// from being cast to a huge unsigned index.
void Torrel::CurrentPointerOn(bool on) {
    const s32 controller = CurrentController();
    if (on && controller >= 0) {
        Wii::gPointer.SetActivePointer(static_cast<u32>(controller));
    } else {
        Wii::gPointer.TurnOffAllPointers();
    }
}

void Torrel::SetPointerMode(WiiPointerMode mode) { Wii::gPointer.SetMode(mode); }

// An FNV-1a hash over scores, lives, wins, the current player, the tower and the turn state, so
// two games in the same state give the same number. The order of the folds is part of the result:
// moving or adding one changes every hash. `context` must point to a Torrel.
u32 Torrel::StateHash(const void* context) {
    const Torrel* game = static_cast<const Torrel*>(context);
    u32 hash = 2166136261u;
    const auto fold = [&hash](u32 value) {
        // Bytes are taken by shifting, lowest first, so the result does not depend on the byte
        // order of the machine.
        for (int byte = 0; byte < 4; ++byte) {
            hash = (hash ^ ((value >> (8 * byte)) & 0xFFu)) * 16777619u;
        }
    };
    for (const TorrelPlayer& player : game->m_Players) {
        fold(static_cast<u32>(player.m_Score));
        fold(static_cast<u32>(player.m_NumLives));
        fold(static_cast<u32>(player.m_GamesWon));
    }
    fold(static_cast<u32>(game->m_CurrentPlayerID));
    fold(static_cast<u32>(game->m_TowerHeight));
    for (const auto& level : game->m_BlockTower) {
        for (const s8 id : level) {
            // Going through u8 stops sign extension: an id of -1 folds as 255.
            fold(static_cast<u32>(static_cast<u8>(id)));
        }
    }
    // The characters of the name are hashed rather than a state pointer, whose value could differ
    // from run to run.
    for (const char* name = game->GetCurrentTurnStateName(); *name != '\0'; ++name) {
        fold(static_cast<u8>(*name));
    }
    return hash;
}

// [SECTION] The start of every game

void Torrel::ResetGame() {
    m_SyncState.m_PreGameSync = true;
    m_pCurrentBlock = m_pBlockUnderControl = nullptr;
    m_CurrentBlockNumber = -1;
    m_BlockUnderControlNumber = -1;
    // Dropped without an Exit, so the SetState near the end enters the start state cleanly and no
    // state left from an earlier game runs against data that has just been reset.
    m_CurrentState = nullptr;

    m_TargetCameraDistance = CameraDistance(m_TowerHeight);
    m_CameraState = eNormal;
    m_CameraInputLocked = false;
    m_ZoomedInCameraDistance = 20.0f;

    m_bScoreTimerActive = false;
    m_bCursorHidden = false;
    m_bBlockMoved = false;
    m_FallenBlockCount = m_FallingBlockCount = 0;
    m_pHighlightedBlock = nullptr;
    m_bBombExploding = false;
    m_BombRound = 0;
    m_BombBlockTimeout = 6.0f;
    ResetBombData();
    m_EscapingBlockTimer.Reset();
    m_NumberOfBlocksToGetThisTurn = 1;
    m_EscapingBlockTimeout = 5.0f;
    m_EscapingBlockMoveProb = 0.2f;

    m_PlayerResponsible = -1;
    m_PreviousChanceBlock = -1;
    m_bMoveKrpOutOfTheWay = true;
    m_cCBRedDropped = m_cCBBlueDropped = m_cCBYellowDropped = false;
    m_PreviousScore = 0;
    m_bAllBlocksFallen = false;

    InitCacheTower();
    m_bTowerTouched = false;
    ResetChanceBlock();
    m_bCacheTowerReset = false;
    m_bExitGame = false;
    m_bFirstRound = true;

    ResetScores();
    SetupGameRules();

    // A one-shot flag: when set, the drives and the board are left as they are for this reset, and
    // clearing it makes the next reset build the board again.
    if (!m_TowerReset) {
        RemoveDrives();
        SetupBoard();
    } else {
        m_TowerReset = false;
    }

    ResetTower(true);
    ResetBombBlocks();
    SetGravity(cVector(0.0f, kGravityY, 0.0f, 0.0f));
    ResetDampening();

    // The orbit camera round the tower.
    GetCamera().SetType(QuorvaneRailCamera::e_CAM_TYPE_ORBIT);
    gOrbitCamera.Reset();
    gOrbitCamera.SetOrbitDistance(CameraDistance(m_TowerHeight));
    // Read only after the board has been dealt with above, so the camera follows the body the
    // tower has now.
    gOrbitCamera.m_Target = m_TorrelTower.GetpHybrid();
    gOrbitCamera.m_TimeToBlend = 0.1f;
    m_bCameraSetup = true;
    m_AnimationTimer.CountDownSeconds(0.0f);
    m_bCameraZoominBlocked = false;
    m_bBlockPlacementCamera = false;

    SetupPlayers();
    ResetHighlights();
    m_bTimeRemaingClockRunning = false;

    if (m_HudScreen != nullptr) {
        m_HudScreen->HideTimer();
        SetPlayerResponsible(m_StartPlayer);
        m_HudScreen->SetActivePlayer(m_StartPlayer);
        if (m_TargetScore > 0) {
            m_HudScreen->SetTargetScore(m_TargetScore);
            m_HudScreen->SetTargetScoreVisible(true);
        } else {
            m_HudScreen->SetTargetScoreVisible(false);
        }
        // -1 means that no card limit applies. This comes after the target score test because it
        // must be able to show the panel again when a target score of 0 has just hidden it.
        if (m_CardsToPlay > -1) {
            m_HudScreen->SetCardsRemaining(m_CardsToPlay);
            m_HudScreen->SetTargetScoreVisible(true);
        }
    } else {
        SetPlayerResponsible(m_StartPlayer);
    }

    m_CardState = eNoCard;
    m_bFirstTurn = true;
    m_bBlockPlacementCamera = false;
    LeaveBlockPlacementCamera();
    // Enter runs inside this call, so the rules, tower, players and HUD must be ready by now. Only
    // the character and the hint callback are set up afterwards.
    SetState(&m_StartGameState);
    m_Krumple.ResetPosition();
    m_Krumple.SetUseCollisionMesh(!m_bBombMode);
    m_Krumple.PlayIdle();
    gHintsQueue.m_Callback = MakeCallback(&Torrel::HintChanged, this);
}

// [SECTION] The step of play

bool Torrel::GamePlayUpdate(const cTime&) {
    if (TorrelPlayer* player = CurrentPlayer()) {
        player->Update();
    }
    if (m_bExitGame) {
        m_Krumple.PlayIdle();
        return false;
    }
    if (m_CurrentState != &m_GameOverState) {
        TorrelPlayer* player = CurrentPlayer();
        if (player != nullptr && player->GetInput().aButtons[eButton3].Pressed()) {
            m_HintsManager.HelpPressed();
        }
    }
    UpdateWiiInput(CurrentController());
    UpdateCamera();
    // The state may replace itself during its Update, so everything below, including the end test,
    // already sees the new one.
    if (m_CurrentState != nullptr) {
        m_CurrentState->Update(this);
    }
    UpdateTimer();
    UpdateEscapingBlocks();
    UpdateBomb();
    UpdateHighlight();
    UpdateScoreCounter();
    ShowFallingBlockPoints();
    if (m_HudScreen != nullptr) {
        m_HudScreen->UpdatePopups(GetActiveGameClock());
    }
    m_Krumple.Update();
    m_HintsManager.Update(GameTimer::Now());

    // The end of the game is tested only while one of these states is current. The start and game
    // over states are not listed, so a finished game does not enter game over again at each step.
    const State* watched[] = {&m_StartTurnState,   &m_SetupTurnState,    &m_WaitForPlayerState, &m_WaitForSettleState,
                              &m_BlockControlState, &m_BlockDetachedState, &m_BlockRemovalState, &m_ViewState,
                              &m_BlockTapState,     &m_BlockPlacementState};
    if (std::find(std::begin(watched), std::end(watched), m_CurrentState) != std::end(watched) && HasGameEnded()) {
        m_FallenBlockCount = m_FallingBlockCount = 0;
        m_PlayedTowerFalling[0] = m_PlayedTowerFalling[1] = false;
        GoToGameOverState();
    }
    return true;
}

// Blocks the siege shot knocked out of the tower were queued with their points: one a step is shown
// where the block is, for the current player, and counts as its pop-up starts; a busy HUD keeps it queued.
void Torrel::ShowFallingBlockPoints() {
    // The tail is the next entry to show and the head is one past the last one queued, so equal
    // values mean an empty queue. With tail 1 and head 3, entries 1 and 2 are shown over at least
    // two steps. The indices do not wrap, hence the limit of kNumBlocks.
    if (m_HudScreen == nullptr || m_FallingBlockListTail == m_FallingBlockListHead || m_FallingBlockListTail < 0 ||
        m_FallingBlockListTail >= kNumBlocks) {
        return;
    }
    const FallingList& entry = m_FallingBlockList[m_FallingBlockListTail];
    // A block that no longer has a body still gets its points shown, at this zero position.
    cVector at(0.0f, 0.0f, 0.0f, 0.0f);
    if (TorrelBlock* block = GetTorrelBlock(entry.lBlockIdx); block != nullptr && block->GetHybrid() != nullptr) {
        at = cFeTorrelHud_Base::Convert3DPosTo2DPos(BlockCentre(block));
    }
    if (m_HudScreen->SetMessage(GUIStringId("%1"), entry.lScore, m_CurrentPlayerID, at)) {
        ++m_FallingBlockListTail;
    }
}

// [SECTION] The start and end of a turn

void Torrel::StartTurn() {
    CurrentPointerOn(true);
    if (m_bBombMode) {
        m_bBombExploding = false;
        // In bomb mode a turn is not limited to one block: the whole set is allowed, or in the
        // advanced game the number held in m_ChanceBlocksNumBlocksToExtract.
        m_NumberOfBlocksToGetThisTurn = m_bAdvanced ? m_ChanceBlocksNumBlocksToExtract : kNumBlocks;
        if (!m_bAdvanced) {
            m_ChanceBlocksNumBlocksToExtract = kNumBlocks;
        }
    } else {
        m_NumberOfBlocksToGetThisTurn = 1;
    }
    TorrelPlayer* player = CurrentPlayer();
    if (m_TimeLimit > 0.0f && player != nullptr) {
        if (m_HudScreen != nullptr) {
            // The timer is given the full limit first and then what this player has left, for
            // example 60 and 42.5. The countdown starts from the remaining time too, because time
            // may carry over between turns.
            m_HudScreen->ShowTimer(m_TimeLimit);
            m_HudScreen->SetTimer(player->m_TimeRemaining);
        }
        m_TimeLimitTimer.Reset();
        m_TimeLimitTimer.CountDownSeconds(player->m_TimeRemaining);
        m_bTimeRemaingClockRunning = true;
    }
    if (m_bScoringActive && player != nullptr) {
        m_TotalScore = player->m_Score;
    }
    m_PreviousScore = 0;
    m_bAllBlocksFallen = false;
    // Clamped at 0 because a negative id would turn into a huge unsigned player number.
    m_HintsManager.BeginTurn(static_cast<u32>(std::max(m_CurrentPlayerID, 0)));
    if (!m_Options.isGameShowMiniGame) {
        m_BlockExtractionTimer.CountDownSeconds(3.0f);
    }
}

namespace {

// Whether `seat` lies in the cyclic range after `from` up to and including `to` (a whole cycle when the
// two are the same seat).
bool InCyclicRange(s32 seat, s32 from, s32 to, s32 count) {
    // Rejects an empty table first, since the modulo below would divide by zero.
    if (count <= 0) {
        return false;
    }
    // Adding count corrects the negative remainder C++ gives when the range wraps. With 4 seats,
    // from 3 to 1 is -2, which becomes a span of 2, so seats 0 and 1 are checked.
    const s32 span = to == from ? count : ((to - from) % count + count) % count;
    for (s32 k = 1; k <= span; ++k) {
        if ((from + k) % count == seat) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Closes a turn and picks who plays next. Cases in which the same player goes on return early
// through the view state, before any per-turn data is reset or the player changes; cases that
// finish the game return through game over. Only what is left reaches the search for the next
// seat.
void Torrel::EndTurn() {
    m_bBlockMoved = false;
    m_bFirstTurn = false;
    ResetTower(true);

    if (m_bAdvanced) {
        if (m_ChanceBlock == 5) {
            // Changing 5 to 3 lets this branch grant one extra go: if the value is still 3 at the
            // next end of turn, no case matches and the turn passes on.
            m_ChanceBlock = 3;
            m_bCameraZoominBlocked = false;
            GoToViewState();
            return;
        }
        if (m_ChanceBlock == 6) {
            // The player keeps the turn until all three colours have dropped; the flags are then
            // cleared so that a later card starts from none.
            if (!(m_cCBRedDropped && m_cCBBlueDropped && m_cCBYellowDropped)) {
                m_bCameraZoominBlocked = false;
                GoToViewState();
                return;
            }
            m_cCBRedDropped = m_cCBBlueDropped = m_cCBYellowDropped = false;
        } else if (m_ChanceBlock == 7 && m_NumberOfBlocksToGetThisTurn > 1 && CurrentPlayerAlive()) {
            // Starting from 3, the turn goes on with 2 and then 1 left, and ends at the third call
            // because the count is no longer above 1. A player who is out stops at once.
            --m_NumberOfBlocksToGetThisTurn;
            GoToViewState();
            return;
        }
        HideCard();
    }
    // Must follow the card tests above, which depend on m_ChanceBlock.
    ResetChanceBlock();

    if (m_CardsToPlay > -1) {
        if (m_HudScreen != nullptr) {
            m_HudScreen->SetCardsRemaining(m_CardsToPlay);
        }
        if (m_CardsToPlay == 0) {
            if (Hybrid* tower = m_TorrelTower.GetpHybrid()) {
                PlayVFX(eVFX_Fireworks, tower->mPosition.wa);
            }
            gAudioInterface.PlaySFX("win_fireworks");
            // Playing the last card ends the game for this player, so the seat is marked out
            // before the game over state is entered.
            SetPlayerOut(m_CurrentPlayerID);
            m_PreviousScore = 0;
            GoToGameOverState();
            return;
        }
    }

    --m_NumberOfBlocksToGetThisTurn;
    // A living player keeps the turn in bomb mode, so beyond this point in that mode the current
    // player is out.
    if (m_bBombMode && CurrentPlayerAlive()) {
        GoToViewState();
        return;
    }
    if (m_Options.isGameShowMiniGame && !IsThereAPlayerStillActive()) {
        if (CurrentPlayerAlive()) {
            m_PreviousScore = 0;
        }
        GoToGameOverState();
        return;
    }

    if (m_bBombMode) {
        m_BombBlockTimeout = 6.0f;
        ResetBombBlocks();
    }
    if (m_bEscapingBlocks) {
        m_EscapingBlockTimeout = 5.0f;
        m_EscapingBlockTimer.Reset();
        for (TorrelBlock& block : m_BlocksData) {
            block.m_EscapingBlock = 0;
        }
    }
    ResetHighlights();
    CurrentPointerOn(false);
    for (TorrelPlayer& player : m_Players) {
        player.OnEndTurn();
    }

    const s32 n = GetPlayerCount();
    const s32 prev = m_CurrentPlayerID;
    bool searchAll = true;
    if (m_TimeLimit > 0.0f) {
        m_bTimeRemaingClockRunning = false;
        TorrelPlayer* current = CurrentPlayer();
        if (!m_bTimeLimitPerTurn) {
            if (current != nullptr && current->m_TimeRemaining > 0.0f) {
                // Without a per-turn limit the unspent time is kept for the player's next turn:
                // 42500 ms on the timer is stored as 42.5 seconds. This has to happen before
                // m_CurrentPlayerID moves on, or the time would go to the wrong player. A player
                // already at 0 stays there.
                current->m_TimeRemaining = static_cast<float>(m_TimeLimitTimer.m_Time) / 1000.0f;
            }
        } else {
            for (TorrelPlayer& player : m_Players) {
                if (player.IsAlive()) {
                    player.m_TimeRemaining = m_TimeLimit;
                }
            }
        }
    } else if (m_TargetScore > 0 && n == 1) {
        // A lone player chasing a target score without a time limit skips the search for a living
        // seat. The seat stays 0, and the round test below decides whether the game ends.
        searchAll = false;
        m_CurrentPlayerID = (prev + 1) % n;
    }
    if (searchAll) {
        // One full cycle at most: nobody alive ends the game instead of looping.
        s32 next = -1;
        // With 4 players and prev 2 the seats are tried as 3, 0, 1, 2. The current seat comes
        // last, so a sole survivor plays again.
        for (s32 k = 1; k <= n && next < 0; ++k) {
            const s32 seat = (prev + k) % n;
            if (m_Players[seat].IsAlive()) {
                next = seat;
            }
        }
        if (next < 0) {
            GoToGameOverState();
            return;
        }
        m_CurrentPlayerID = next;
    }

    // A round is complete when play reaches or passes the starting seat. Testing the range rather
    // than the new seat alone counts the round even if the starter is out: going from 3 to 1 skips
    // a dead seat 0 but still contains it. A sole player completes a round at each turn.
    if (InCyclicRange(m_StartPlayer, prev, m_CurrentPlayerID, n)) {
        m_bFirstRound = false;
        if (m_TargetScore > 0) {
            bool reached = false;
            bool anyAlive = false;
            // All seats are checked without stopping at the first, so the score is compared only
            // at the end of a round, when everyone has had the same chance to reach the target.
            for (s32 seat = 0; seat < n; ++seat) {
                anyAlive = anyAlive || m_Players[seat].IsAlive();
                if (m_Players[seat].m_Score >= m_TargetScore) {
                    reached = true;
                    gAudioInterface.PlaySFX("win_fireworks");
                    if (Hybrid* tower = m_TorrelTower.GetpHybrid()) {
                        PlayVFX(eVFX_Fireworks, tower->mPosition.wa);
                    }
                    m_PreviousScore = 0;
                }
            }
            // The case with nobody alive can arise only when the seat search was skipped, since
            // the search itself ends the game then.
            if (reached || !anyAlive) {
                GoToGameOverState();
            }
        }
        --m_NumRounds;
        // Tested for exactly 0 after the decrement, so a count that begins at 0 or below goes
        // negative and sets no limit on the rounds.
        if (m_NumRounds == 0) {
            GoToGameOverState();
        }
    }
    if (m_CurrentPlayerID != prev) {
        // Kept when the same player goes on, cleared when the tower passes to someone else.
        m_bTowerTouched = false;
    }
    if (m_HudScreen != nullptr) {
        m_HudScreen->SetActivePlayer(m_CurrentPlayerID);
    }
}
