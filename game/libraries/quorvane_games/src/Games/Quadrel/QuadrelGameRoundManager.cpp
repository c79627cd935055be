/*
 * Tracks rounds, turns and eliminated players, and counts down the time for a round and for a
 * turn. InitRounds sets the counts, StartRound picks the first turn still in play and may start
 * the round countdown, and IncTurn moves on past eliminated turns. SimUpdate has to keep running
 * while the timers are stopped, because each step charges the time since the step before. A
 * timeout is a remainder of exactly 0, which is also the value before a countdown has started.
 * Both timers share the one HUD clock, and with the editor active neither starts nor reports a
 * timeout.
 */
#include "Games/Quadrel/QuadrelGameRoundManager.h"

#include "Frontend/GuiComponents.h"
#include "Frontend/quorvane_screen_implementation/Quadrel/HUD/cFeQuadrelHud.h"
#include "Games/Quadrel/Quadrel.h"

namespace {

cFeQuadrelHud_Base* Hud() { return Quadrel::m_HudScreen; }
// Without a game instance the editor counts as inactive, so the timers work normally.
bool EditorActive() { return Quadrel::Get() != nullptr && Quadrel::Get()->IsEditorActive(); }
cTime Now() { return QuadrelNow(); }

}  // namespace

// Clears m_PointsLimit too, so a limit set before this call is lost and has to be set again before
// StartRound.
void QuadrelGameRoundManager::Reset() {
    m_NumRounds = 1;
    m_CurrentRound = 0;
    m_NumTurnsPerRound = 1;
    m_CurrentTurn = 0;
    for (s32& previous : m_PreviousTurn) {
        // -1 means no hand-over recorded for that controller, since 0 is a valid turn.
        previous = -1;
    }
    m_NumPlayersInRound = 0;
    for (PlayerTurnInfo& info : m_PlayerTurnInfo) {
        info = PlayerTurnInfo();
    }
    m_RoundTimerDuration = 0;
    m_RoundTimerStopped = true;
    m_RemainingRoundTime = 0.0f;
    m_RoundTimerUnitsPerMin = 60;
    m_PointsLimit = 0;
}

void QuadrelGameRoundManager::InitRounds(u32 numRounds, u32 numPlayers, u32 turnsPerRound, u32 roundDuration) {
    m_NumRounds = numRounds;
    m_CurrentRound = 0;
    m_NumTurnsPerRound = m_NumTurnsLeftPerRound = turnsPerRound;
    m_CurrentTurn = 0;
    for (s32& previous : m_PreviousTurn) {
        previous = -1;
    }
    // Capped at the size of m_PlayerTurnInfo, which is indexed by turn: 6 players would become 4.
    m_NumPlayersInRound = numPlayers < kTurns ? numPlayers : kTurns;
    m_RoundTimerDuration = roundDuration;
    m_RoundTimerStopped = true;
    m_RemainingRoundTime = 0.0f;
    m_RoundTimerUnitsPerMin = 60;
    for (PlayerTurnInfo& info : m_PlayerTurnInfo) {
        info = PlayerTurnInfo();
    }
    // The round's length is also the default turn length until a mode writes its own.
    m_TurnTimerDuration = roundDuration;
    m_TurnTimerStopped = true;
    m_RemainingTurnTime = 0.0f;
    m_TurnTimerUnitsPerMin = 60;
    if (cFeQuadrelHud_Base* hud = Hud()) {
        if (numRounds > 1) {
            hud->HideRounds(false);
            // Shows round 1 although m_CurrentRound is still 0; StartRound raises it.
            hud->SetRounds(1, static_cast<s32>(m_NumRounds));
        } else {
            hud->HideRounds(true);
        }
    }
}

bool QuadrelGameRoundManager::SimUpdate(const cTime& now) {
    // The turn timer goes second, so when both drive the HUD clock its remaining time is the one
    // left showing.
    UpdateRoundTimer(now);
    UpdateTurnTimer(now);
    return true;
}

void QuadrelGameRoundManager::StartRound(u32 duration) {
    // Counts from 1 once play starts, which IsLastRound relies on when it compares with
    // m_NumRounds.
    ++m_CurrentRound;
    m_CurrentTurn = 0;
    for (s32& previous : m_PreviousTurn) {
        previous = -1;
    }
    m_RoundTimerDuration = duration;
    // Finds the first turn not eliminated. If all are out, m_CurrentTurn stays 0.
    for (u32 turn = 0; turn < m_NumPlayersInRound; ++turn) {
        if (!m_PlayerTurnInfo[turn].m_Eliminated) {
            m_CurrentTurn = turn;
            break;
        }
    }
    if (Quadrel* game = Quadrel::Get()) {
        game->SetActivePlayer(game->GetPlayerIdFromTurnId(m_CurrentTurn));
    }
    // A duration of 0 or a points limit means no countdown, and the remaining time is then left as
    // it was.
    if (duration != 0 && m_PointsLimit == 0) {
        StartRoundTimer(duration);
    }
    m_RoundStartTime = Now();
}

bool QuadrelGameRoundManager::IsLastRound() const {
    const Quadrel* game = Quadrel::Get();
    // In modes 0 and 1 outside a mini-game, m_NumRounds is a score to reach and not a number of
    // rounds to play: with 3, the test holds once a player's score is 3, however many rounds that
    // took.
    if (game != nullptr && game->GetGameMode() <= 1 && game->m_Options.gameShowMiniGameID == 0) {
        for (u32 player = 0; player < game->NumPlayers(); ++player) {
            if (game->m_Players[player].GetScore() >= m_NumRounds) {
                return true;
            }
        }
        return false;
    }
    return m_CurrentRound >= m_NumRounds;
}

void QuadrelGameRoundManager::RecordHandOver() {
    const Quadrel* game = Quadrel::Get();
    if (game == nullptr) {
        return;
    }
    // The remainder keeps the index inside the four turns.
    const QuadrelPlayer& player = game->m_Players[game->GetPlayerIdFromTurnId(m_CurrentTurn) % kTurns];
    const s32 controller = player.GetControllerIndex();
    // The controller index is range-checked before it is used, as it indexes m_PreviousTurn and is
    // signed.
    if (player.GetPlayerType() == e_LOCAL_PLAYER && controller >= 0 && controller < static_cast<s32>(kControllers) &&
        game->m_Options.ControllerSharing(static_cast<u32>(controller))) {
        m_PreviousTurn[controller] = static_cast<s32>(m_CurrentTurn);
    }
}

void QuadrelGameRoundManager::IncTurn() {
    // Must come first: it reads m_CurrentTurn, which CalcNextTurn overwrites.
    RecordHandOver();
    CalcNextTurn();
}

void QuadrelGameRoundManager::CalcNextTurn() {
    // Each eliminated turn passed over is handed on as IncTurn would; one full cycle at most, so a round
    // where every turn is out ends back on the turn it started from.
    const u32 turns = m_NumPlayersInRound > 0 ? m_NumPlayersInRound : 1u;
    // With four turns, the current one 3 and turn 0 out, the first step wraps to 0, records it and
    // goes on, and the second stops at 1. With no players the loop still runs once and gives turn
    // 0.
    for (u32 step = 0; step < turns; ++step) {
        m_CurrentTurn = m_CurrentTurn + 1 >= m_NumPlayersInRound ? 0u : m_CurrentTurn + 1;
        if (!IsEliminated(m_CurrentTurn)) {
            return;
        }
        if (step + 1 < turns) {
            RecordHandOver();
        }
    }
}

// [SECTION] Timers

f32 QuadrelGameRoundManager::ClockUnits(f32 ms, u32 unitsPerMinute) {
    // 90000 ms show as 90.
    if (unitsPerMinute == 60) {
        return ms / 1000.0f;
    }
    // Fewer than ten units a minute would divide by zero: such a clock counts milliseconds.
    const u32 divisor = unitsPerMinute / 10;
    // At 100 units the divisor is 10, so 5000 ms show as 500, the same figure SetUpClock starts
    // from with 5 * 100.
    return ms / static_cast<f32>(divisor != 0 ? divisor : 1u);
}

void QuadrelGameRoundManager::SetUpClock(u32 seconds, u32 units) {
    cFeQuadrelHud_Base* hud = Hud();
    // Without a HUD only the display is skipped; the callers still set up their countdown.
    if (hud == nullptr) {
        return;
    }
    cFeQuadrelClock& clock = hud->m_Clock;
    clock.m_UnitsPerMinute = static_cast<f32>(units);
    if (clock.m_Time.IsChangeable()) {
        SetFEStringLabel(clock.m_Time.GetFEString(), units == 60 ? "$TimeFormat" : "$TimeFormatSeconds");
    }
    if (units != 60) {
        clock.m_TickSoundFrequency = units;
        hud->ShowTimer(static_cast<f32>(seconds) * static_cast<f32>(units));
    } else {
        hud->ShowTimer(static_cast<f32>(seconds));
    }
}

void QuadrelGameRoundManager::Advance(const cTime& now, cTime& last, bool stopped, f32& remaining, u32 units,
                                      bool showClock) {
    // Three ticks make a millisecond, so 3000 ticks take 1000 off the remaining time.
    const f32 elapsed = static_cast<f32>((now - last).mTicks / 3);
    if (!stopped) {
        cFeQuadrelHud_Base* hud = showClock ? Hud() : nullptr;
        if (hud != nullptr) {
            hud->m_Clock.Update(ClockUnits(elapsed, units));
        }
        remaining -= elapsed;
        // Clamping to exactly 0 is what lets the timeout tests compare with 0.0f.
        if (remaining < 0.0f) {
            remaining = 0.0f;
        }
        if (hud != nullptr) {
            hud->m_Clock.SetTimeRemaining(ClockUnits(remaining, units));
        }
    }
    // Moved on even while stopped; otherwise the first step after a restart would charge the whole
    // pause.
    last = now;
}

void QuadrelGameRoundManager::StartRoundTimer(u32 seconds) {
    if (EditorActive() || m_PointsLimit > 0) {
        return;
    }
    m_RoundTimerDuration = seconds;
    SetUpClock(seconds, m_RoundTimerUnitsPerMin);
    m_RoundTimerStopped = false;
    // The last update time is not reset here, so the first step charges the time since the
    // previous UpdateRoundTimer.
    m_RemainingRoundTime = static_cast<f32>(seconds) * 1000.0f;
}

void QuadrelGameRoundManager::UpdateRoundTimer(const cTime& now) {
    Advance(now, m_RoundLastUpdateTime, m_RoundTimerStopped, m_RemainingRoundTime, m_RoundTimerUnitsPerMin, true);
}

void QuadrelGameRoundManager::StopRoundTimer(bool stop) {
    // A round without a duration has no countdown to resume, so the request is ignored.
    if (!stop && m_RoundTimerDuration == 0) {
        return;
    }
    m_RoundTimerStopped = stop;
}

bool QuadrelGameRoundManager::IsRoundTimeout() const {
    // With a points limit no countdown starts and the remainder can sit at 0, so without this test
    // the round would time out at once.
    if (m_PointsLimit > 0 || EditorActive()) {
        return false;
    }
    return m_RemainingRoundTime == 0.0f;
}

// The length comes from m_TurnTimerDuration, so callers set that first. A type of 0 counts down
// without the HUD clock; any other type shows it.
void QuadrelGameRoundManager::StartTurnTimer(u32 type) {
    if (EditorActive()) {
        return;
    }
    m_TurnTimerType = type;
    if (type != 0) {
        SetUpClock(m_TurnTimerDuration, m_TurnTimerUnitsPerMin);
    }
    m_TurnTimerStopped = false;
    m_RemainingTurnTime = static_cast<f32>(m_TurnTimerDuration) * 1000.0f;
}

void QuadrelGameRoundManager::UpdateTurnTimer(const cTime& now) {
    Advance(now, m_TurnLastUpdateTime, m_TurnTimerStopped, m_RemainingTurnTime, m_TurnTimerUnitsPerMin,
            m_TurnTimerType != 0);
}

bool QuadrelGameRoundManager::IsTurnTimeout() const { return !EditorActive() && m_RemainingTurnTime == 0.0f; }

// [SECTION] Elimination

bool QuadrelGameRoundManager::EliminateCurrentPlayer() {
    if (Quadrel* game = Quadrel::Get()) {
        const s32 active = game->m_ActivePlayer;
        // Lives belong to the player, while elimination goes by turn. Going from 2 lives to 1
        // returns false and the player stays in; going from 1 to 0 falls through to the
        // elimination below.
        if (active >= 0 && active < static_cast<s32>(kTurns)) {
            QuadrelPlayer::QuadrelPlayerScore& score = game->m_Players[active].m_ScoreManager;
            if (score.mEnableLives) {
                --score.mLivesRemaining;
                if (score.mLivesRemaining > 0) {
                    return false;
                }
            }
        }
    }
    EliminatePlayer(m_CurrentTurn);
    return true;
}

void QuadrelGameRoundManager::EliminatePlayer(u32 turn) {
    if (turn >= kTurns) {
        return;
    }
    m_PlayerTurnInfo[turn].m_Eliminated = true;
    if (cFeQuadrelHud_Base* hud = Hud()) {
        hud->SetEliminated(static_cast<s32>(turn), true);
    }
}

// Counts from the turn after the current one, so the current player is not included: on turn 1 of
// 4 with turn 2 out, the result is 1.
u32 QuadrelGameRoundManager::PlayersLeftThisRound() const {
    u32 left = 0;
    for (u32 turn = m_CurrentTurn + 1; turn < m_NumPlayersInRound; ++turn) {
        left += m_PlayerTurnInfo[turn].m_Eliminated ? 0u : 1u;
    }
    return left;
}

u32 QuadrelGameRoundManager::NumPlayersNotEliminated() const {
    u32 count = 0;
    for (u32 turn = 0; turn < m_NumPlayersInRound; ++turn) {
        count += m_PlayerTurnInfo[turn].m_Eliminated ? 0u : 1u;
    }
    return count;
}
