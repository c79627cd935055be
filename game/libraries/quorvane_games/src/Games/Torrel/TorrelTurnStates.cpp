// The turn flow's states: the start of a game, the set-up and start of a turn with the pad prompt, the
// card states, the view, settling, the hand-over between turns and the game-over sequence.
#include <algorithm>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFePlayerPrompts.h"
#include "Frontend/quorvane_screen_implementation/Torrel/HUD/cFeTorrelHud.h"
#include "Games/Torrel/Torrel.h"
#include "kv/physics/ContactGenerator.h"
#include "physics/KVPhysicsManager.h"

namespace TorrelState {

namespace {

// Tower height 18 gives a distance of 40, and each row above or below that shifts it by 3: height
// 20 gives 46, height 15 gives 31. The turn set-up and the game-over sequence share this formula.
float CameraDistance(s32 towerHeight) { return 3.0f * static_cast<float>(towerHeight - 18) + 40.0f; }

bool Stopped(const GameTimer& timer) { return timer.m_State == GameTimer::STATE_STOPPED; }

// m_Time is in milliseconds. On a countdown the result is the time still to run, so the game-over
// ramps derive elapsed time by subtracting it from the phase length.
float SecondsLeft(const GameTimer& timer) { return static_cast<float>(timer.m_Time) / 1000.0f; }

// The world's rest threshold: bodies whose energy stays below it for `coolDown` steps go to sleep.
void SetRestThreshold(float energy, u32 coolDown) {
    KVPhysicsManager* manager = KVPhysicsManager::GetInstance();
    KVPWorld* world = manager != nullptr ? manager->GetWorld() : nullptr;
    // Without a manager or a world there is nothing to tune, and the call leaves everything as it
    // was.
    if (world == nullptr) {
        return;
    }
    const float step = manager->GetTimeStep();
    // The energy is scaled by the inverse square of the time step before the simulation gets it:
    // with a step of 0.02 s, 0.1 becomes 250. A step of zero would divide by zero, so the plain
    // value is used then.
    world->Simulation()->m_MinEnergy = step > 0.0f ? energy / (step * step) : energy;
    world->Simulation()->m_CoolDown = coolDown;
}

cVector Gravity(float y) { return cVector(0.0f, y, 0.0f, 0.0f); }

}  // namespace

// [SECTION] StartGame

void StartGameState::Enter(Torrel*) {
    // The flag buys one five-second delay before the first sync. Exit clears it, so it must be
    // raised again before another entry that should wait.
    if (m_bTimerNeeded) {
        m_Timer.CountDownSeconds(5.0f);
    } else {
        m_Timer.Reset();
    }
}

void StartGameState::Update(Torrel* game) {
    m_Timer.Update();
    if (Stopped(m_Timer)) {
        game->SetState(&game->m_SyncState);
    }
}

void StartGameState::Exit(Torrel* game) {
    m_bTimerNeeded = false;
    TorrelPlayer* player = game->CurrentPlayer();
    const float left = player != nullptr ? player->m_TimeRemaining : 0.0f;
    // A time limit makes m_TimeLimitTimer count down from the current player's remaining time, or
    // from 0 when there is no current player.
    if (game->m_TimeLimit > 0.0f) {
        if (Torrel::m_HudScreen != nullptr) {
            Torrel::m_HudScreen->ShowTimer(game->m_TimeLimit);
            Torrel::m_HudScreen->SetTimer(left);
        }
        game->m_TimeLimitTimer.Reset();
        game->m_TimeLimitTimer.CountDownSeconds(left);
    }
    // A target score uses the same timer the other way, counting up for at most 600 seconds. It
    // comes second, so if a rule set has both a limit and a target, the count-up replaces the
    // countdown begun above.
    if (game->m_TargetScore > 0) {
        if (Torrel::m_HudScreen != nullptr) {
            Torrel::m_HudScreen->ShowTimer(600.0f);
            Torrel::m_HudScreen->m_Clock.SetTime(left);
        }
        game->m_bTimeRemaingClockRunning = true;
        game->m_TimeLimitTimer.Reset();
        game->m_TimeLimitTimer.CountUpSeconds(600.0f);
    }
    if (!game->m_Options.isGameShowMiniGame) {
        game->m_LongPlayTimer.CountDownSeconds(300.0f);
    }
}

// [SECTION] SetupTurn

void SetupTurnState::Enter(Torrel* game) {
    m_bGameOver = false;
    m_bAnswered = false;
    game->m_CameraState = eZoomingOut;
    game->m_TargetCameraDistance = CameraDistance(game->m_TowerHeight);
    const s32 controller = game->CurrentController();
    // The prompt is needed only when the pad may change hands, and the controller must be 0 to 3
    // because it becomes a bit in the screen's mask: controller 2 gives 4. Once the prompt is up,
    // the early return leaves the state waiting for Update to see the answer.
    if (game->GetPlayerCount() > 1 && controller >= 0 && controller < 4) {
        cFePlayerUsePad* prompt = game->m_UsePadScreen.SetPackage(PackageIdentifier<cFePlayerUsePad>("PlayerUsePad.fng"),
                                                                  1u << controller, false);
        game->m_pUsePadScreen = prompt;
        if (prompt != nullptr) {
            prompt->m_Callback = MakeCallback(&SetupTurnState::ShowUsePadComplete, game);
            prompt->SetPlayer(game->m_CurrentPlayerID, controller);
            return;
        }
    }
    // One player, or no pad screen: the turn starts at once.
    game->SetState(&game->m_StartTurnState);
}

void SetupTurnState::ShowUsePadComplete(Torrel* game) { game->m_SetupTurnState.m_bAnswered = true; }

void SetupTurnState::Update(Torrel* game) {
    if (!m_bAnswered) {
        return;
    }
    m_bAnswered = false;
    game->m_UsePadScreen.Clear();
    // The pointer must be null before the state changes. Exit takes a prompt still set as a turn
    // broken off and would raise m_bGameOver.
    game->m_pUsePadScreen = nullptr;
    if (!m_bGameOver) {
        game->SetState(&game->m_StartTurnState);
    }
}

void SetupTurnState::Exit(Torrel* game) {
    if (game->m_pUsePadScreen != nullptr) {
        // Left with the prompt still up (a collapse): it closes and starts no turn.
        m_bGameOver = true;
        game->m_UsePadScreen.Clear();
        game->m_pUsePadScreen = nullptr;
    }
    m_bAnswered = false;
}

// [SECTION] StartTurn, WaitForPlayer, TartanTowerChooseBlock

void StartTurnState::Enter(Torrel* game) {
    game->SetPlayerResponsible(game->m_CurrentPlayerID);
    // In advanced play a card comes first, so neither the clock nor StartTurn runs here.
    // WaitForPlayerState::Exit does both once the card has been dealt with.
    if (game->m_bAdvanced) {
        game->SetState(&game->m_ChanceBlocksState);
        return;
    }
    game->m_bTimeRemaingClockRunning = true;
    game->StartTurn();
    if (game->m_bCatapult) {
        game->SetState(&game->m_CatapultState);
    } else if (game->m_bUseSameColourRow) {
        game->SetState(&game->m_TartanTowerChooseBlockState);
    } else {
        game->SetState(&game->m_ViewState);
    }
}

void WaitForPlayerState::Enter(Torrel* game) {
    // Cards 7 and 9 put up the turn display and wait for the primary button in Update; other cards
    // are processed at once. Exit repeats this test to hide the display, so m_ChanceBlock has to
    // keep its value until then for show and hide to pair up.
    if (game->m_ChanceBlock == 7 || game->m_ChanceBlock == 9) {
        game->ShowPlayerTurnAdvanced();
        return;
    }
    game->ProcessCard();
}

void WaitForPlayerState::Update(Torrel* game) {
    TorrelPlayer* player = game->CurrentPlayer();
    if (player != nullptr && player->PrimaryButtonPressed()) {
        game->ProcessCard();
    }
}

void WaitForPlayerState::Exit(Torrel* game) {
    if (game->m_ChanceBlock == 7 || game->m_ChanceBlock == 9) {
        game->HidePlayerTurnAdvanced();
    }
    game->m_bTimeRemaingClockRunning = true;
    game->StartTurn();
}

void TartanTowerChooseBlockState::Update(Torrel* game) {
    // 3 is the value for a row that is empty or full. In a partly filled top row the type of the
    // last occupied slot wins: with blocks in slots 0 and 1 and a later slot empty, slot 1
    // decides. One update settles it.
    game->m_ChanceBlock = 3;
    s32 occupied = 0;
    for (s32 slot = 0; slot < Torrel::kSlots; ++slot) {
        if (TorrelBlock* block = game->GetTorrelBlock(game->GetBlockId(game->m_TowerHeight, slot))) {
            game->m_ChanceBlock = Torrel::m_BlockType[game->BlockIndex(block)];
            ++occupied;
        }
    }
    if (occupied == Torrel::kSlots) {
        game->m_ChanceBlock = 3;
    }
    game->GoToViewState();
}

// [SECTION] The card states

void ChanceBlocksState::Enter(Torrel* game) {
    m_DieTimer.CountDownSeconds(2.0f);
    game->m_ChanceBlock = game->DrawCard();
    game->ShowCard();
}

void ChanceBlocksState::Update(Torrel* game) {
    m_DieTimer.Update();
    if (!Stopped(m_DieTimer)) {
        return;
    }
    gAudioInterface.PlaySFX("card_exit");
    if (Torrel::m_HudScreen != nullptr) {
        Torrel::m_HudScreen->m_Cards.PlayIntroDocked(game->m_CurrentPlayerID);
    }
    // The card number is clamped before the cast, because -1 as an unsigned value would become
    // 4294967295.
    game->m_HintsManager.RemixCard(static_cast<u32>(std::max(game->m_ChanceBlock, 0)));
    // The card is marked as docked before the state change, since WaitForPlayerState::Enter may
    // process it straight away.
    game->m_CardState = eCardDocked;
    game->SetState(&game->m_WaitForPlayerState);
}

void PassCardState::Enter(Torrel*) { m_Timer.CountDownSeconds(3.0f); }

void PassCardState::Update(Torrel* game) {
    m_Timer.Update();
    if (!Stopped(m_Timer)) {
        return;
    }
    if (Torrel::m_HudScreen != nullptr) {
        Torrel::m_HudScreen->m_Cards.PlayOutroDocked(game->m_CurrentPlayerID);
    }
    game->m_CardState = eNoCard;
    // This route goes to the turn set-up without passing through SyncState, which otherwise ends
    // the turn on entry, so the turn is ended here. Going through SyncState as well would end it
    // twice.
    game->EndTurn();
    game->SetState(&game->m_SetupTurnState);
}

// [SECTION] View, WaitForSettle, Sync

void ViewState::Update(Torrel* game) {
    TorrelPlayer* player = game->CurrentPlayer();
    // A missing or eliminated player can't take a block, so the turn moves on towards the sync,
    // where it is ended.
    if (player == nullptr || !player->IsAlive()) {
        game->SetState(&game->m_WaitForSettleState);
        return;
    }
    // The tap and grab buttons are one: a press taps, and a hold past the tap's wait grabs (BlockTap).
    if (game->m_pCurrentBlock != nullptr && player->TapButtonPressed()) {
        game->SetState(&game->m_BlockTapState);
        return;
    }
    // The press is tested before this call, so a tap acts on m_pCurrentBlock as it stood at the
    // start of the step.
    game->CheckForHighlightedBlock();
    // A controlled block that has come free leaves the view: in bomb mode it is removed, otherwise
    // it is carried to a new place on the tower.
    if (game->m_pBlockUnderControl != nullptr && game->BlockDetached()) {
        if (game->m_bBombMode) {
            game->SetState(&game->m_BlockRemovalState);
        } else {
            game->m_HintsManager.BlockPlacing();
            game->SetState(&game->m_BlockDetachedState);
        }
    }
}

void WaitForSettleState::Update(Torrel* game) { game->SetState(&game->m_SyncState); }

void SyncState::Enter(Torrel* game) {
    game->m_bCameraZoominBlocked = true;
    // The first sync comes before any turn has been played, so there is none to end. The flag is
    // cleared on that entry, and later entries end the turn just finished.
    const bool preGame = m_PreGameSync;
    m_PreGameSync = false;
    if (!preGame) {
        game->EndTurn();
    }
}

void SyncState::Update(Torrel* game) {
    TorrelPlayer* player = game->CurrentPlayer();
    // The state holds until the player reports ready for the next turn; with no current player
    // there is nobody to wait for.
    if (player == nullptr || player->WaitForNextTurn()) {
        game->SetState(&game->m_SetupTurnState);
    }
}

void SyncState::Exit(Torrel* game) {
    // Every turn's physics starts from the same contact order.
    kv::physics::gContactRandom = Torrel::kContactRandomStart;
    game->m_bCameraZoominBlocked = false;
    game->m_CameraInputLocked = false;
}

// [SECTION] GameOver

void GameOverState::Enter(Torrel* game) {
    // Hint callbacks are cut off during the sequence. The eEnd step connects them again, but only
    // if someone is still playing.
    gHintsQueue.m_Callback = Callback1<HintMessage*>();
    if (Torrel::m_HudScreen != nullptr) {
        Torrel::m_HudScreen->m_HelpPrompt.SetAvailable(false);
    }
    // False only when the current player is also the one responsible and has touched the tower. It
    // must be worked out before m_CurrentPlayerID is overwritten below, or the two ids would match
    // whenever the responsible player exists. ResetToCacheTower receives it in eEnd.
    m_bPreviousTurnReset = !(game->m_CurrentPlayerID == game->m_PlayerResponsible && game->m_bTowerTouched);
    game->m_bDisplayHighlight = false;
    if (game->m_bBombMode) {
        game->ResetBombBlocks();
        // The blast is watched with the mascot in the picture.
        game->m_bMoveKrpOutOfTheWay = false;
        gAudioInterface.StopSFX("block_danger");
    }
    game->StopVFX(eVFX_BlockLocator);
    game->m_CameraInputLocked = true;
    Wii::gPointer.TurnOffAllPointers();
    if (game->m_bScoringActive) {
        game->m_bScoreTimerActive = false;
        game->m_ScoreTimer.Reset();
        TorrelPlayer* responsible = game->GetPlayer(game->m_PlayerResponsible) != nullptr ? &game->m_Players[game->m_PlayerResponsible] : nullptr;
        // The points of m_PreviousScore are taken back from the player responsible: a score of 120
        // with 30 previous points falls to 90.
        if (game->m_PreviousScore > 0 && responsible != nullptr) {
            responsible->m_Score -= game->m_PreviousScore;
            gAudioInterface.PlaySFX("points_onscreen");
            if (Torrel::m_HudScreen != nullptr) {
                Torrel::m_HudScreen->SetPlayerScore(game->m_PlayerResponsible, responsible->m_Score);
            }
        }
    }
    if (game->m_TargetScore > 0) {
        game->m_TimeLimitTimer.Pause();
    }
    // From here on the responsible player counts as the current one, so the score step in Update
    // credits that player, whoever's turn it was.
    if (game->GetPlayer(game->m_PlayerResponsible) != nullptr) {
        game->m_CurrentPlayerID = game->m_PlayerResponsible;
    }
    game->m_bTimeRemaingClockRunning = false;
    for (TorrelBlock& block : game->m_BlocksData) {
        PluginPhysics* physics = block.GetPhysics();
        if (physics == nullptr) {
            continue;
        }
        // Blocks held without gravity must fall with the rest. Each block with physics also gets
        // the same inverse mass of 100, which is a mass of 0.01.
        physics->m_Attributes.m_EnableZeroGravity = false;
        kv::physics::PartDefinition* definition = physics->m_pEntity->GetPartDefinition();
        definition->m_material.m_res = game->m_bBombMode ? 0.1f : 0.2f;
        definition->m_inertia.mInvMass = 100.0f;
    }
    game->m_TargetCameraDistance = CameraDistance(game->m_TowerHeight);
    game->m_CameraState = eZoomingOut;
    if (game->m_TimeLimit > 0.0f && Torrel::m_HudScreen != nullptr) {
        Torrel::m_HudScreen->HideTimer();
    }
    game->SetGameOver(true);
    // The gravity sequence runs in bomb mode, or under high gravity when at least one block is
    // falling. Otherwise a plain three-second wait leads straight to the scoring.
    if ((game->m_bUseHighGravity && game->CountFallingBlocks(nullptr) > 0) || game->m_bBombMode) {
        m_Timer.CountDownSeconds(0.5f);
        m_GameOverState = eLowToHigh;
        game->DetermineToppleCam();
    } else {
        m_Timer.CountDownSeconds(3.0f);
        m_GameOverState = eWait;
    }
    game->m_bCameraZoominBlocked = true;
}

void GameOverState::Update(Torrel* game) {
    m_Timer.Update();
    // Both values are taken before the switch, so a countdown started in one case is first seen by
    // the next case on the following update, not in this one.
    const bool stopped = Stopped(m_Timer);
    const float t = SecondsLeft(m_Timer);
    switch (m_GameOverState) {
        case eLowToHigh:
            if (!stopped) {
                // The weight climbs from 0 to 1 over half a second: with 0.25 s left it is 0.5,
                // and gravity is midway between the normal and the game-over value.
                const float w = (0.5f - t) / 0.5f;
                game->SetGravity(Gravity(Torrel::kGravityY + w * (Torrel::kGameOverGravityY - Torrel::kGravityY)));
            } else {
                m_Timer.CountDownSeconds(4.0f);
                m_GameOverState = eHigh;
            }
            break;
        case eHigh:
            if (!stopped) {
                // The threshold rises from 0.1 to 0.25 over the four seconds, passing 0.175 at the
                // midpoint, so the tumbling blocks fall asleep more and more readily.
                SetRestThreshold(0.15f * (4.0f - t) * 0.25f + 0.1f, 30);
            } else {
                m_Timer.CountDownSeconds(game->m_bBombExploding || game->m_bCatapult ? 5.0f : 2.0f);
                m_GameOverState = eHighToLow;
                const bool aloneWithABomb = game->m_Options.isGameShowMiniGame && game->m_bBombMode && game->GetPlayerCount() == 1;
                // The lost animation plays when nobody has won, and also for a single player in
                // the bomb mini-game, whatever the winner index says.
                if (aloneWithABomb || game->GetWinnerIndex() == -1) {
                    game->m_Krumple.PlayLost();
                } else {
                    game->m_Krumple.PlayWin();
                }
                game->ResetAmbience();
            }
            break;
        case eHighToLow:
            if (!stopped) {
                // With the five-second timer the raw weight starts at -1.5. The clamp keeps
                // gravity at its game-over value until two seconds remain, then eases it to the
                // settling value; with one second left the weight is 0.5.
                const float w = std::clamp((2.0f - t) * 0.5f, 0.0f, 1.0f);
                game->SetGravity(Gravity(Torrel::kGameOverGravityY + w * (Torrel::kSettleGravityY - Torrel::kGameOverGravityY)));
            } else {
                game->SwitchToDefaultCamera();
                m_GameOverState = eCheckScore;
            }
            break;
        case eWait:
            if (stopped) {
                m_GameOverState = eCheckScore;
            }
            break;
        case eCheckScore:
            if (game->m_bEscapingBlocks && game->m_bScoringActive) {
                if (TorrelPlayer* player = game->CurrentPlayer()) {
                    // Two points for each second of the limit, less two for each second on the
                    // timer. With a limit of 60 and 20000 ms on the timer, 120 - 40 adds 80 points
                    // to the total.
                    player->m_Score = game->m_TotalScore + static_cast<s32>(2.0f * game->m_TimeLimit -
                                                                           static_cast<float>(game->m_TimeLimitTimer.m_Time) / 500.0f);
                    if (Torrel::m_HudScreen != nullptr) {
                        Torrel::m_HudScreen->SetPlayerScore(game->m_CurrentPlayerID, player->m_Score);
                    }
                }
            }
            m_GameOverState = eShowWinner;
            break;
        case eShowWinner:
            // The winner is shown only when no player remains active; otherwise play goes on after
            // the tower is reset.
            if (!game->IsThereAPlayerStillActive()) {
                game->ShowWinner();
            }
            m_GameOverState = eWaitForEnd;
            m_Timer.CountDownSeconds(5.0f);
            break;
        case eWaitForEnd:
            // The five-second wait is cut short once all the blocks have fallen.
            if (stopped || game->m_bAllBlocksFallen) {
                m_GameOverState = eEnd;
            }
            break;
        case eEnd:
            if (game->IsThereAPlayerStillActive()) {
                gHintsQueue.m_Callback = MakeCallback(&Torrel::HintChanged, game);
                // Normal gravity comes back before the tower is rebuilt, because the sequence may
                // have left the settling or game-over value in force.
                game->SetGravity(Gravity(Torrel::kGravityY));
                if (game->m_bResetToCacheTower) {
                    game->ResetToCacheTower(m_bPreviousTurnReset);
                } else {
                    game->RemoveDrives();
                    game->SetupDefaultTower();
                    game->SetupTower();
                    game->SetUpBlock();
                    game->ResetTower(true);
                }
            }
            if (game->m_bCatapult) {
                game->StowCatapultShot();
            }
            // Both pointers and the block number are dropped so that the next turn doesn't start
            // with a block from the fallen tower.
            game->m_pBlockUnderControl = game->m_pCurrentBlock = nullptr;
            game->m_CurrentBlockNumber = -1;
            game->ResetChanceBlock();
            game->m_BombRound = 0;
            game->SetState(&game->m_SyncState);
            break;
    }
}

void GameOverState::Exit(Torrel* game) {
    game->StopVFX(eVFX_Fireworks);
    game->SwitchToDefaultCamera();
    game->m_Krumple.m_bAlwaysOn = false;
    game->m_bMoveKrpOutOfTheWay = true;
    if (game->IsThereAPlayerStillActive()) {
        game->m_Krumple.ResetPosition();
    }
    if (game->m_bBombExploding) {
        game->m_Krumple.PlayIdle();
    }
    const s32 responsible = game->m_PlayerResponsible;
    // The elimination mark is set here, for the responsible player only, if the rules show players
    // out and that player is no longer alive.
    if (Torrel::m_HudScreen != nullptr && game->m_bShowPlayersOut && game->GetPlayer(responsible) != nullptr &&
        !game->m_Players[responsible].IsAlive()) {
        Torrel::m_HudScreen->SetEliminated(responsible, true);
    }
    if (game->m_TimeLimit > 0.0f && Torrel::m_HudScreen != nullptr) {
        Torrel::m_HudScreen->ShowTimer(game->m_TimeLimit);
    }
    if (game->m_bBombMode) {
        game->StopVFX(eVFX_Explosion);
    }
    game->m_bDisplayHighlight = true;
    game->m_bCameraZoominBlocked = false;
    game->m_DontZoomInTimer.CountDownSeconds(2.0f);
    // eEnd restores gravity only when play continues, so it is set again here for a finished game
    // and for an exit before that step.
    game->SetGravity(Gravity(Torrel::kGravityY));
    game->ResetDampening();
    game->SetGameOver(false);
    game->CheckExitGame();
    // Undoes the input lock from Enter, just as the highlight, zoom and game-over flags are put
    // back above.
    game->m_CameraInputLocked = false;
}

}  // namespace TorrelState
