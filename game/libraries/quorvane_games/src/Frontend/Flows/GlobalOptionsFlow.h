#pragma once
// The options menu reachable from the hub's game pod and from the pause menu: the top menu, the hint,
// audio and vibration screens, and the hand-over to the game pod's videos and credits. It keeps no
// options of its own; each screen edits what it shows. The owner fills m_Screen, m_Callback, m_Game
// and m_InPause, then calls FlowToOptions; backing out of the top menu empties the holder and runs
// m_Callback. The mascot keeps quiet while a menu of the flow is up. Main thread only.
#include "Common/Callback.h"
#include "Frontend/quorvane_screen_implementation/Options/cFeOptions.h"
#include "QuorvaneGame.h"

class GUIScreen;

class GlobalOptionsFlow {
public:
    GlobalOptionsFlow() = default;

    void FlowToOptions();
    static void OptionsResult(GlobalOptionsFlow* flow, OptionsChoice choice);
    // A sub-screen was left: a fresh top menu.
    static void OptionsSubResult(GlobalOptionsFlow* flow);

    GUIScreen* m_Screen = nullptr;
    Callback0<> m_Callback;
    QuorvaneGame m_Game = eDPR;
    bool m_InPause = false;

private:
    template <typename Screen>
    void FlowToSubScreen();
};
