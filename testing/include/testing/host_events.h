#pragma once
// Host events for tests of the window (platform/host_window.h), pushed as SDL delivers a person's:
// the window reads them at the next pass's remote input.
#include "platform/types.h"

namespace Testing {

// False in a build without window support: the tests that need a window skip.
bool HostEventsAvailable();
// The left mouse button pressed (`down`) or let go at window pixel (x, y).
void PushHostMouseButton(s32 x, s32 y, bool down);

}  // namespace Testing
