/*
 * Runs the game from setup to its end by moving a state machine. Reset empties the seats and
 * pointers, so players and board must be set after it and before BeginGame, which clears the
 * per-game counters and enters the startup state. Update then advances input, clock and end
 * condition before the current state runs. A finished step reports a code to GameStateCompleted,
 * which picks the next state from the code, the mode and the counters and keeps the tally. A null
 * state means that the game is over.
 */
#include "Games/Surjo/SurjoGame.h"

#include "Frontend/quorvane_screen_implementation/Surjo/HUD/SurjoHUD.h"
#include "Games/Surjo/SurjoInput.h"
#include "Games/Surjo/SurjoPlayer.h"
#include "Games/Surjo/SurjoRewardsManager.h"
#include "Games/Surjo/SurjoBoard.h"
#include "Common/PlatformTrace.h"
#include "Jukebox/Jukebox.h"
#include "Jukebox/QuorvaneMusicPlayer.h"
#include "audio/AudioHelper.h"

// [SECTION] Lifecycle

void SurjoGame::Init() {
    m_StateMachine.Reset(this);
    m_LastTime = m_CurrentTime = m_StartTime = cTime(0);
    m_PreSjProbability = 0.5f;
    m_PreSjGameCount = m_ExtractionGameCount = m_EmergencyGameCount = m_EliminationGameCount = 0;
    // The counts are zeroed before the pools are filled, so a second Init does not start from the
    // previous totals.
    m_Minigames.FillPools(*this);
    m_EmergenciesPerTurn = 1;
    m_CurrentMinigame = nullptr;
    m_EliminationGameIndex = 0;
    m_HUD = nullptr;
    m_ShowWinnerMessage = true;
    ResetMusic();
}

void SurjoGame::DeInit() {
    // A Continue still waiting for the next update is dropped, so it cannot be acted on after the
    // screen has gone.
    m_PassPadAnswered = false;
    DismissPassPad();
    ChangeTo(nullptr);
}

void SurjoGame::Reset() {
    m_Aborted = false;
    // The state is left before the pointers below are cleared, so that its exit can still reach
    // the board, HUD and players.
    ChangeTo(nullptr);
    m_PlayerCount = m_CurrentPlayer = m_NextInOrder = 0;
    m_Board = nullptr;
    m_HUD = nullptr;
    m_AmbienceManager = nullptr;
    m_Camera = nullptr;
    m_RewardsManager = nullptr;
    m_GameMode = GAMEMODE_FULL;
    m_EndCondition = ENDCONDITION_CLEAR_PARTS;
    m_RoundType = SINGLEROUND_EXTRACTION;
    m_TargetPart = kNoPart;
    m_PreSjOn = m_EmergencyOn = m_ShowLives = m_TieBreaker = false;
    m_ControllerSharing = false;
    ResetPassPad();
    m_PassPadAnswered = false;
    m_CurrentMinigame = nullptr;
    // The current minigame is already null, so this copies null into m_SavedMinigame and leaves
    // both pointers empty.
    PushMiniGame();
}

void SurjoGame::AddPlayer(SurjoPlayer* player) {
    if (m_PlayerCount >= kSeats) {
        return;
    }
    // The old count becomes the seat number, and the turn order and input use the same index: the
    // second player gets 1 in all three.
    const u32 n = m_PlayerCount++;
    m_Players[n] = player;
    m_PlayerOrder[n] = n;
    m_Inputs[n] = SurjoInput::GetInstance(n);
    m_Inputs[n]->Init(player, n);
}

void SurjoGame::BeginGame() {
    // No current part together with the emptied deck below makes CardsLeft return 0 until cards
    // are set up.
    m_CurrentPart = kNoPart;
    if (m_RewardsManager != nullptr) {
        m_RewardsManager->Reset();
        m_RewardsManager->SetPlayerCount(m_PlayerCount);
        if (m_GameMode == GAMEMODE_FULL) {
            m_RewardsManager->m_TrackMinigames = true;
            m_RewardsManager->m_TrackSurjos = m_PlayerCount > 1;
        }
    }
    m_TimeTaken = 0.0f;
    DiscardCards();
    m_NextInOrder = m_CurrentPlayer = 0;
    m_PreSjActive = m_PreSjUsed = m_EmergencyDisplayActive = false;
    m_EmergenciesRemaining = 0;
    m_EliminationRound = 1;
    m_FirstTurn = true;
    ms_LastTally = Tally();
    GenerateEliminationGame();
    if (m_Board != nullptr) {
        if (m_GameMode != GAMEMODE_FULL) {
            m_Board->XrayScreenDown(Callback0<>());
        }
        m_Board->SetPropsVisible(true);
    }
    // Comes last, because entering the state may already use the counters, tally and elimination
    // game prepared above.
    ChangeTo(&m_Startup);
}

void SurjoGame::Update(const cTime& now) {
    // Input is updated before the clock moves, so its delta is the gap between the two previous
    // updates. With updates at ticks 3000, 6000 and 9000, the call at 9000 passes (6000 - 3000) /
    // 3 = 1000.
    UpdateInput();
    AssertMixerSnapshot();
    m_LastTime = m_CurrentTime;
    m_CurrentTime = now;
    UpdateEndCondition();
    if (m_PassPadAnswered) {
        // Cleared before the call, so that an answer arriving while the waiting callback runs is
        // kept for the next update.
        m_PassPadAnswered = false;
        ShowPassPadComplete(this);
    }
    m_StateMachine.Update();
}

// Does not change the state itself: the flag makes the next GameStateCompleted go to null whatever
// its code. It stays set until Reset.
void SurjoGame::Abort() {
    if (m_CurrentMinigame != nullptr && !m_CurrentMinigame->IsSafeToExit()) {
        m_CurrentMinigame->Abort();
    }
    m_Aborted = true;
}

void SurjoGame::DismissHUD() {
    if (m_HUD != nullptr) {
        m_HUD->Dismiss();
    }
    if (m_CurrentMinigame != nullptr) {
        m_CurrentMinigame->HideInstructions();
    }
    DismissPassPad();
}

void SurjoGame::UpdateInput() {
    // Integer division drops the remainder: 50 ticks give 16.
    const s32 delta = (m_CurrentTime.mTicks - m_LastTime.mTicks) / 3;
    for (u32 i = 0; i < m_PlayerCount; ++i) {
        m_Inputs[i]->Update(delta);
    }
}

const char* SurjoGame::GetCurrentStateName() const {
    // The cast holds because state changes here go through ChangeTo, which accepts only GameState
    // pointers.
    const auto* state = static_cast<const GameState*>(m_StateMachine.GetCurrentState());
    return state != nullptr ? state->GetName() : "(none)";
}

// [SECTION] Music

void SurjoGame::ResetMusic() {
    // With m_MusicEnabled false, StartMusic does nothing until the flag is set elsewhere.
    m_MusicEnabled = m_MusicPlaying = false;
    m_SavedMixerSnapshot = 0;
    m_SurjoMixerSnapshot = audio::helper::MakeHash("Surjo");
}

void SurjoGame::AssertMixerSnapshot() {
    // While the game's music plays, a snapshot other than its own is noted in
    // m_SavedMixerSnapshot; the mixer itself is left alone.
    if (m_MusicPlaying) {
        const u32 current = audio::helper::CurrentSnapshot();
        if (current != m_SurjoMixerSnapshot) {
            m_SavedMixerSnapshot = current;
        }
    }
}

void SurjoGame::StartMusic() {
    // With a custom playlist the mixer snapshot is not changed either, and m_MusicPlaying stays
    // false, so AssertMixerSnapshot stays idle too.
    if (!m_MusicEnabled || m_MusicPlaying || QuorvaneMusic::Jukebox::ms_JukeboxSavedata.m_bUsingCustomPlaylist) {
        return;
    }
    if (QuorvaneMusic::cQuorvaneMusicPlayer* music = QuorvaneMusic::cQuorvaneMusicPlayer::Instance()) {
        music->PlayEventThenContinue("Surjo_Start");
    }
    audio::helper::SetSnapshot(m_SurjoMixerSnapshot, 1000);
    // Set even when there was no music player, so later calls do not try again.
    m_MusicPlaying = true;
}

// [SECTION] Transitions

void SurjoGame::GameStateCompleted(GameStateResult result) {
    if (m_Aborted) {
        ChangeTo(nullptr);
        return;
    }
    GameState* next = nullptr;
    switch (result) {
        case GAMESTATERESULT_STARTUP_DONE: next = &m_PlayerOrderSelection; break;
        case GAMESTATERESULT_PLAYER_ORDER_DONE: next = &m_GameStart; break;
        case GAMESTATERESULT_GAME_STARTED:
            // A single round goes straight to the turn start, while elimination shows its
            // instructions first and reaches the turn start through
            // GAMESTATERESULT_INSTRUCTIONS_DONE.
            next = m_GameMode == GAMEMODE_DIAGNOSIS_DUEL ? static_cast<GameState*>(&m_Duel)
                   : m_GameMode == GAMEMODE_ELIMINATION  ? static_cast<GameState*>(&m_ShowInstructions)
                                                         : static_cast<GameState*>(&m_TurnStart);
            break;
        case GAMESTATERESULT_TURN_STARTED:
            next = m_GameMode == GAMEMODE_SINGLE_ROUND || m_GameMode == GAMEMODE_ELIMINATION ? static_cast<GameState*>(&m_SingleRound)
                                                                                             : static_cast<GameState*>(&m_DealCard);
            break;
        case GAMESTATERESULT_CARD_DEALT: next = &m_CavitySelection; break;
        case GAMESTATERESULT_CAVITY_FAILED:
            m_TurnResult = false;
            next = &m_Result;
            break;
        case GAMESTATERESULT_CAVITY_SUCCEEDED: next = m_PreSjActive ? static_cast<GameState*>(&m_PreSurjo) : &m_Surjo; break;
        case GAMESTATERESULT_PREOP_FAILED:
        // The outcome of the extra minigame does not end the turn: both codes lead to the main
        // one.
        case GAMESTATERESULT_PREOP_SUCCEEDED: next = &m_Surjo; break;
        case GAMESTATERESULT_EXTRACTION_FAILED:
            // With several players a failure brings in a specialist. A lone player may get an
            // emergency instead: with one remaining, the first failure lowers it to 0 and starts
            // the emergency, success there returns to m_Surjo, and a second failure ends in a
            // failed result.
            if (m_PlayerCount > 1) {
                next = &m_ShowSpecialist;
            } else if (m_EmergenciesRemaining > 0) {
                --m_EmergenciesRemaining;
                next = &m_Emergency;
            } else {
                m_TurnResult = false;
                next = &m_Result;
            }
            break;
        case GAMESTATERESULT_EXTRACTION_SUCCEEDED:
        case GAMESTATERESULT_SPECIALIST_SUCCEEDED:
            m_TurnResult = true;
            next = &m_Result;
            break;
        case GAMESTATERESULT_EMERGENCY_FAILED:
        case GAMESTATERESULT_SPECIALIST_FAILED:
            m_TurnResult = false;
            next = &m_Result;
            break;
        // With several players this enters m_Specialist directly, not m_ShowSpecialist, so the
        // emergency counter is not tested again and the specialist gets the attempt.
        case GAMESTATERESULT_EMERGENCY_SUCCEEDED: next = m_PlayerCount > 1 ? static_cast<GameState*>(&m_Specialist) : &m_Surjo; break;
        case GAMESTATERESULT_SPECIALIST_SHOWN:
            // The emergency comes between the specialist's introduction and the attempt, and is
            // paid for by lowering the counter before it starts.
            if (m_EmergenciesRemaining > 0) {
                --m_EmergenciesRemaining;
                next = &m_Emergency;
            } else {
                next = &m_Specialist;
            }
            break;
        case GAMESTATERESULT_RESULT_SHOWN: next = &m_TurnEnd; break;
        case GAMESTATERESULT_TURN_ENDED: next = NextAfterTurn(); break;
        case GAMESTATERESULT_GAME_ENDED: next = nullptr; break;
        case GAMESTATERESULT_END_CONDITION_MET:
        case GAMESTATERESULT_DUEL_DONE: next = &m_GameEnd; break;
        case GAMESTATERESULT_INSTRUCTIONS_DONE: next = &m_TurnStart; break;
        case GAMESTATERESULT_ROUND_FAILED:
        case GAMESTATERESULT_ROUND_SUCCEEDED:
            // Rounds skip m_Result and go straight to the turn end, so they do not add to the
            // extracted or failed tally.
            m_TurnResult = result == GAMESTATERESULT_ROUND_SUCCEEDED;
            next = &m_TurnEnd;
            break;
        case GAMESTATERESULT_ELIMINATION_SHOWN:
            ResetScoresForElimination();
            next = &m_ShowInstructions;
            break;
        // A value outside the enum changes neither the state nor the tally.
        default: return;
    }
    // Counting by the chosen state covers every route into it: a failed cavity and a failed
    // specialist both add to failed. The cases leading to m_Result set m_TurnResult first, as the
    // choice of counter depends on it. Turns are counted by code because their next state varies.
    if (next == &m_PreSurjo) {
        ++ms_LastTally.preOps;
    } else if (next == &m_Emergency) {
        ++ms_LastTally.emergencies;
    } else if (next == &m_Specialist) {
        ++ms_LastTally.specialists;
    } else if (next == &m_Result) {
        ++(m_TurnResult ? ms_LastTally.extracted : ms_LastTally.failed);
    } else if (result == GAMESTATERESULT_TURN_ENDED) {
        ++ms_LastTally.turns;
    }
    ChangeTo(next);
}

void SurjoGame::ChangeTo(GameState* state) {
    // Only the trace is skipped for a null or unchanged state; ChangeState is still called. In the
    // trace, the count tests keep empty seats from being dereferenced and print 0 for them.
    if (state != m_StateMachine.GetCurrentState() && state != nullptr) {
        PlatformTrace("Surjo: state %s, seat %u, scores %u %u %u %u\n", state->GetName(), m_CurrentPlayer,
                      m_PlayerCount > 0 ? m_Players[0]->GetScore() : 0u, m_PlayerCount > 1 ? m_Players[1]->GetScore() : 0u,
                      m_PlayerCount > 2 ? m_Players[2]->GetScore() : 0u, m_PlayerCount > 3 ? m_Players[3]->GetScore() : 0u);
    }
    m_StateMachine.ChangeState(state);
}

SurjoGame::GameState* SurjoGame::NextAfterTurn() {
    switch (m_GameMode) {
        case GAMEMODE_SINGLE_ROUND: return NextAfterSingleRound();
        case GAMEMODE_ELIMINATION: return NextAfterElimination();
        // Serves the full game: the end condition is tested only after a completed turn on this
        // path. A duel normally reaches m_GameEnd through GAMESTATERESULT_DUEL_DONE instead.
        default: return EndConditionMet() ? static_cast<GameState*>(&m_GameEnd) : &m_TurnStart;
    }
}
