#pragma once
// One of each minigame of the tweezers game, living as long as the game, and the pools they are drawn
// from: pre-operation germ, swab and pulse; extraction the tunnel; emergency anaesthetic, pulse and
// pump; elimination germ, swab, anaesthetic, pulse and pump with their titles. Main thread only.
#include "Games/Surjo/SurjoMinigame.h"
#include "Games/Surjo/SurjoMinigameAnaesthetic.h"
#include "Games/Surjo/SurjoMinigameGerm.h"
#include "Games/Surjo/SurjoMinigamePulse.h"
#include "Games/Surjo/SurjoMinigamePump.h"
#include "Games/Surjo/SurjoMinigameSwab.h"
#include "Games/Surjo/SurjoMinigameTunnel.h"

class SurjoMinigameSet {
public:
    // Adds the minigames to the game's pools, in the order they are drawn.
    void FillPools(SurjoMinigamePools& pools);

    SurjoMinigameTunnel m_Tunnel;
    SurjoMinigamePulse m_Pulse;
    SurjoMinigamePump m_Pump;
    SurjoMinigameAnaesthetic m_Anaesthetic;
    SurjoMinigameSwab m_Swab;
    SurjoMinigameGerm m_Germ;
};
