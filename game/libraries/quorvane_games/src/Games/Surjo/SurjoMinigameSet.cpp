/*
 * Hands the set's own minigames to the pools by address, so the set must stay in place while the
 * pools use them.
 */
#include "Games/Surjo/SurjoMinigameSet.h"

void SurjoMinigameSet::FillPools(SurjoMinigamePools& pools) {
    // One object may serve several pools: m_Pulse is in three, so its state is shared between
    // them.
    pools.AddPreSjGame(&m_Germ);
    pools.AddPreSjGame(&m_Swab);
    pools.AddPreSjGame(&m_Pulse);
    pools.AddExtractionGame(&m_Tunnel);
    pools.AddEmergencyGame(&m_Anaesthetic);
    pools.AddEmergencyGame(&m_Pulse);
    pools.AddEmergencyGame(&m_Pump);
    pools.AddEliminationGame(&m_Germ, "$SurjoGameShowTheGerminatorTitle");
    pools.AddEliminationGame(&m_Swab, "$SurjoGameShowPrepareThePatientTitle");
    pools.AddEliminationGame(&m_Anaesthetic, "$SurjoGameShowBalancingActTitle");
    pools.AddEliminationGame(&m_Pulse, "$SurjoGameShowPulsePanicTitle");
    pools.AddEliminationGame(&m_Pump, "$SurjoGameShowOxygenDashTitle");
}
