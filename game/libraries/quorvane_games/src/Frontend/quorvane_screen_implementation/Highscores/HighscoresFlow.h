#pragma once
// The high-score tables, run in a screen holder; `done` is called once when they are left. The tables
// come from the online leaderboard, which this platform does not have, so the flow holds no screen of
// its own until it does.
#include "Common/Callback.h"

class GUIScreen;

class cHighscoresFlow {
public:
    void Begin(GUIScreen& screen, const Callback0<>& done);
    // The tables are left: the flow ends and reports once.
    void Leave();
    bool IsRunning() const { return m_Running; }

    GUIScreen* m_Screen = nullptr;
    Callback0<> m_Callback;
    bool m_Running = false;
};
