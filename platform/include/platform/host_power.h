#pragma once
// The power button pressed from the host's side (a window closed), as SIGINT and SIGTERM press it:
// through the power callback, or held for it (Platform::HoldPowerButtonUntilCallback).
namespace Platform {
void PressPowerButton();
}  // namespace Platform
