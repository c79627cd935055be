#pragma once
// Watches for the pause request while a game is played and opens and closes the pause menu. The shell
// fills the controller list and begins the flow when a game starts playing, ends it when the game ends
// and updates it once per step while a game runs. Until the pause menu is built the flow only keeps
// whether it is running; the pause menu counts as open while its completion callback is set.
// Main thread only.
#include "Common/Callback.h"
#include "platform/types.h"

class PausedFlow {
public:
    bool IsOpen() const { return !m_Callback.IsNull(); }

    Callback0<> m_Callback;
};

class InGameFlow {
public:
    static constexpr u32 kMaxControllers = 4;

    void Begin() { m_Running = true; }
    void End() { m_Running = false; }
    void Update() {}

    u32 m_ActiveControllers[kMaxControllers] = {};
    u32 m_ActiveControllerCount = 0;
    PausedFlow m_PausedFlow;
    bool m_PauseNextFrame = false;
    bool m_Running = false;
};

extern InGameFlow gInGameFlow;
