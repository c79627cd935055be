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

struct QuadrelSuperSquare {
    bool IsHover() const { return m_Enabled && m_Type == eSuperSquare_Hover; }

    u32 m_Type = eSuperSquare_None;
    Hybrid* m_pHybrid = nullptr;
    Hybrid* m_pTriggeredHybrid = nullptr;
    bool m_Enabled = false;
};
