#pragma once
// The connect game's turn machine. Only what the rack, the players and the HUD already call is here:
// the round manager and the results the super squares report; the states and their flow come with the
// turn machine itself. Main thread only.
#include "Games/Quadrel/QuadrelGameRoundManager.h"
#include "Games/Quadrel/QuadrelSuperSquare.h"

class QuadrelGame {
public:
    void Init() { Reset(); }
    void Reset() {
        m_GameRoundManager.Reset();
        m_BonusTurn = false;
        m_LastSuperSquareResult = eApplySuperSquareStateResult_None;
        m_SuperSquareReports = 0;
    }
    // Called by the rack when a landed chip has applied its square; the turn machine decides from it.
    void ApplySuperSquareStateCompleted(ApplySuperSquareStateResult result) {
        m_LastSuperSquareResult = result;
        ++m_SuperSquareReports;
    }
    bool SimUpdate(const cTime& now) { return m_GameRoundManager.SimUpdate(now); }

    QuadrelGameRoundManager m_GameRoundManager;
    bool m_BonusTurn = false;
    // What the last landing on a square reported, and how many reports there were.
    ApplySuperSquareStateResult m_LastSuperSquareResult = eApplySuperSquareStateResult_None;
    u32 m_SuperSquareReports = 0;
};
