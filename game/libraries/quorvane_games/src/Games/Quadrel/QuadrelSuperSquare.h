#pragma once
// One cell's super square of the super-squares mode. The rack keeps one per cell; kinds 1 to 6 keep
// their kind after use and are only disabled, 7 and 8 are used up. A hover square (kind 6) raises its
// column's floor while enabled and keeps the chips above it up.
#include "platform/types.h"

class Hybrid;

enum ESuperSquareType : u32 {
    eSuperSquare_None = 0,
    eSuperSquare_5Points = 1,
    eSuperSquare_10Points = 2,
    eSuperSquare_15Points = 3,
    eSuperSquare_BonusTurn = 4,
    eSuperSquare_Teleport = 5,
    eSuperSquare_Hover = 6,
    eSuperSquare_Detonate = 7,
    eSuperSquare_Firework = 8,
};

// What landing on a square did, as the turn states take it.
enum ApplySuperSquareStateResult : u32 {
    eApplySuperSquareStateResult_None = 0,
    eApplySuperSquareStateResult_BonusTurn = 1,
    eApplySuperSquareStateResult_Teleport = 2,
    eApplySuperSquareStateResult_Detonate = 3,
    eApplySuperSquareStateResult_Firework = 4,
};

// Switches the entity's lighting effect; nothing without entity or effect.
void SwitchSuperSquareEffect(Hybrid* hybrid, bool on);
bool IsSuperSquareEffectOn(const Hybrid* hybrid);

struct QuadrelSuperSquare {
    bool IsHover() const { return m_Enabled && m_Type == eSuperSquare_Hover; }
    void Enable(bool on) {
        SwitchSuperSquareEffect(m_pHybrid, on);
        m_Enabled = on;
    }
    void OnTrigger() const { SwitchSuperSquareEffect(m_pTriggeredHybrid, true); }
    bool IsVfxTriggered() const { return IsSuperSquareEffectOn(m_pTriggeredHybrid); }

    u32 m_Type = eSuperSquare_None;
    Hybrid* m_pHybrid = nullptr;
    Hybrid* m_pTriggeredHybrid = nullptr;
    bool m_Enabled = false;
};
