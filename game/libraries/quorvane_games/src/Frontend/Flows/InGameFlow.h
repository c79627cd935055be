#pragma once
// Watches for the pause request while a hosted game, the game show or the high-score mode is played, and
// opens and closes the pause menu. The shell fills the controller list and begins it when play starts,
// ends it when the game ends and updates it once per logic step while a game runs; a GUI screen coming
// to the front ends it too. The request is Start pressed on the active controller, or a console
// notification that needs a pause (a remote disconnected); Start on the open pause menu closes it. In the
// developer's screenshot mode the game is frozen and released without a menu. Main thread only.
#include "Frontend/Flows/PausedFlow.h"
#include "platform/types.h"

class InGameFlow {
public:
    static constexpr u32 kMaxControllers = 4;

    InGameFlow() = default;
    InGameFlow(const InGameFlow&) = delete;
    InGameFlow& operator=(const InGameFlow&) = delete;

    void Begin();
    void End() { m_Running = false; }
    void Update();

    // The GUI layer's flow-to-screen callback: a screen coming to the front ends the watch.
    static void OnFlowToGUIScreen(InGameFlow* flow);
    static void PausedFlowResult(InGameFlow*) {}

    // An open pause ends, then every field is back to its start value (the shell's tear-down).
    void Reset();

    u32 m_ActiveControllers[kMaxControllers] = {};
    u32 m_ActiveControllerCount = 0;
    PausedFlow m_PausedFlow;
    bool m_PauseNextFrame = false;  // single-step debugging: pause again on the next step
    bool m_Running = false;

private:
    // Start pressed on the active controller this step.
    static bool StartPressed();
    // Whether a pause is wanted this step (the single-step rules included).
    bool WantsPause();
    void Pause();
};

// Never destroyed at exit: the UI manager a paused game's background belongs to may be gone by then.
extern InGameFlow& gInGameFlow;
