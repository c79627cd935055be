#pragma once
// The play statistics: how often each game was played and how long the party game has run. Main
// thread only.
#include "Maths/cTime.h"
#include "QuorvaneGame.h"
#include "platform/types.h"

class StatsManager {
public:
    // Counting starts again.
    void Init();
    void DeInit() { m_bInitialised = false; }
    // Adds the time since the previous step while initialised.
    void SimUpdate(const cTime& time);
    // Counts a game played; ids outside the catalogue are not counted.
    void OnGamePlayed(QuorvaneGame game, s32 players);

    u32 GetTimesPlayed(QuorvaneGame game) const;

    u32 m_TimesPlayed[eNUM_QUORVANE_GAMES] = {};
    u32 m_PlayerGames = 0;  // games times players
    s32 m_TotalPlayMs = 0;
    cTime m_LastTime = cTime(0);
    bool m_bInitialised = false;
    bool m_bHaveLastTime = false;
};

extern StatsManager gStatsManager;
