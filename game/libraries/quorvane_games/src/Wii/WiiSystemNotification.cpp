#include "Wii/WiiSystemNotification.h"

#include <algorithm>

#include "input/InputManager.h"

namespace FE {

WiiSystemNotification gWiiSystemNotification;

bool WiiSystemNotification::NeedsPauseTransition() {
    bool lost = false;
    const u32 count = std::min(m_ActiveControllerCount, kMaxControllers);
    for (u32 i = 0; i < count; ++i) {
        const u32 controller = m_ActiveControllers[i];
        if (controller >= kMaxControllers) {
            continue;
        }
        const bool connected = InputManager::PlayerDeviceType(static_cast<u8>(controller)) != 0;
        lost = lost || (m_WasConnected[controller] && !connected);
        m_WasConnected[controller] = connected;
    }
    return lost;
}

}  // namespace FE
