#pragma once
// The console's system notifications: which controllers' disconnection is reported to the players, and
// whether the game must pause for it. Main thread only.
#include "platform/types.h"

namespace FE {

class WiiSystemNotification {
public:
    static constexpr u32 kMaxControllers = 4;

    // The controllers watched, in order; the first m_ActiveControllerCount entries are used.
    u32 m_ActiveControllers[kMaxControllers] = {};
    u32 m_ActiveControllerCount = 0;

    // True when a watched controller seen connected at the last call is now disconnected: each
    // disconnection asks for one pause. Called once per step by whoever opens the pause.
    bool NeedsPauseTransition();
    // While banned the low-battery notice is not shown.
    void BanLowBatteryDisplay(bool ban) { m_LowBatteryDisplayBanned = ban; }

    bool m_WasConnected[kMaxControllers] = {};
    bool m_LowBatteryDisplayBanned = false;
};

extern WiiSystemNotification gWiiSystemNotification;

}  // namespace FE
