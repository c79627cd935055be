#include "DPR/StatsManager.h"

StatsManager gStatsManager;

void StatsManager::Init() {
    *this = StatsManager();
    m_bInitialised = true;
}

void StatsManager::SimUpdate(const cTime& time) {
    if (!m_bInitialised) {
        return;
    }
    if (m_bHaveLastTime && time > m_LastTime) {
        m_TotalPlayMs += (time - m_LastTime).Milliseconds();
    }
    m_LastTime = time;
    m_bHaveLastTime = true;
}

void StatsManager::OnGamePlayed(QuorvaneGame game, s32 players) {
    if (game < 0 || game >= eNUM_QUORVANE_GAMES) {
        return;
    }
    ++m_TimesPlayed[game];
    if (players > 0) {
        m_PlayerGames += static_cast<u32>(players);
    }
}

u32 StatsManager::GetTimesPlayed(QuorvaneGame game) const {
    return game >= 0 && game < eNUM_QUORVANE_GAMES ? m_TimesPlayed[game] : 0;
}
