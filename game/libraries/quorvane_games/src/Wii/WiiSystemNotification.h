#pragma once
// The console's system notifications: which controllers' disconnection is reported to the players.
// Main thread only.
#include "platform/types.h"

namespace FE {

class WiiSystemNotification {
public:
    static constexpr u32 kMaxControllers = 4;

    // The controllers watched, in order; the first m_ActiveControllerCount entries are used.
    u32 m_ActiveControllers[kMaxControllers] = {};
    u32 m_ActiveControllerCount = 0;
};

extern WiiSystemNotification gWiiSystemNotification;

}  // namespace FE
