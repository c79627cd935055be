/*
 * Reports host events as unavailable and ignores pushed mouse buttons.
 */
#include "testing/host_events.h"

namespace Testing {

bool HostEventsAvailable() { return false; }
void PushHostMouseButton(s32, s32, bool) {}

}  // namespace Testing
