#pragma once
// Rounds, turns and the two countdowns of a connect game. Turns are numbered 0 to m_NumPlayersInRound
// - 1 in playing order; a turn's player comes from the order spin. The round timer and the turn timer
// keep milliseconds in floats and drive the HUD clock: at 60 units a minute the clock shows seconds
// ("$TimeFormat"), at any other count it shows elapsed / (units / 10) with the units divided as integers
// ("$TimeFormatSeconds"). A timer that reaches 0 stays there. Main thread only.
#include "Maths/cTime.h"
#include "platform/types.h"

class QuadrelGameRoundManager {
public:
    static constexpr u32 kTurns = 4;
    static constexpr u32 kControllers = 4;

    struct PlayerTurnInfo {
        bool m_Eliminated = false;
        u32 m_PlayerId = 0;
    };

    void Init() { Reset(); }
    // The turn-timer fields keep their values.
    void Reset();
    void DeInit() {}
    void InitRounds(u32 numRounds, u32 numPlayers, u32 turnsPerRound, u32 roundDuration);
    bool SimUpdate(const cTime& now);
    void StartRound() { StartRound(m_RoundTimerDuration); }
    void StartRound(u32 duration);
    bool IsLastRound() const;
    void SetTurnPlayerId(u32 turn, u32 playerId) { m_PlayerTurnInfo[turn % kTurns].m_PlayerId = playerId; }
    void IncTurn();
    // The next turn not eliminated; with every turn eliminated it stops after one full cycle.
    void CalcNextTurn();
    void DecNumTurnsLeft() { --m_NumTurnsLeftPerRound; }

    void StartRoundTimer(u32 seconds);
    void UpdateRoundTimer(const cTime& now);
    void StopRoundTimer(bool stop);
    bool IsRoundTimeout() const;

    void StartTurnTimer(u32 type);
    void UpdateTurnTimer(const cTime& now);
    void StopTurnTimer() { m_TurnTimerStopped = true; }
    bool IsTurnTimeout() const;
    f32 GetTurnTimeRemaining() const { return m_RemainingTurnTime / 1000.0f; }
    f32 GetTurnTimeRemainingMS() const { return m_RemainingTurnTime; }

    bool EliminateCurrentPlayer();
    void EliminatePlayer(u32 turn);
    u32 PlayersLeftThisRound() const;
    u32 NumPlayersNotEliminated() const;
    bool IsEliminated(u32 turn) const { return turn < kTurns && m_PlayerTurnInfo[turn].m_Eliminated; }

    // What the HUD clock shows for a time left at a display rate (see the header comment).
    static f32 ClockUnits(f32 ms, u32 unitsPerMinute);

    u32 m_NumRounds = 1;
    u32 m_CurrentRound = 0;
    u32 m_NumTurnsPerRound = 1;
    u32 m_CurrentTurn = 0;
    s32 m_PreviousTurn[kControllers] = {-1, -1, -1, -1};
    u32 m_NumTurnsLeftPerRound = 0;
    u32 m_NumPlayersInRound = 0;
    PlayerTurnInfo m_PlayerTurnInfo[kTurns];
    f32 m_RemainingRoundTime = 0.0f;
    u32 m_RoundTimerDuration = 0;
    bool m_RoundTimerStopped = true;
    u32 m_RoundTimerUnitsPerMin = 60;
    cTime m_RoundLastUpdateTime{0};
    u32 m_RoundTimerPauseTimeLeft = 0;
    cTime m_RoundStartTime{0};
    f32 m_RemainingTurnTime = 0.0f;
    u32 m_TurnTimerDuration = 0;
    bool m_TurnTimerStopped = true;
    u32 m_TurnTimerUnitsPerMin = 60;
    cTime m_TurnLastUpdateTime{0};
    u32 m_TurnTimerType = 0;
    s32 m_PointsLimit = 0;

private:
    // The HUD clock set up for a countdown of `seconds` at `units` a minute.
    static void SetUpClock(u32 seconds, u32 units);
    // One countdown step; the clock follows when `showClock`.
    static void Advance(const cTime& now, cTime& last, bool stopped, f32& remaining, u32 units, bool showClock);
    // Records the hand-over of a shared controller for the current turn.
    void RecordHandOver();
};
