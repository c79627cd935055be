#include "testing/manual_clock.h"

namespace Testing {

ManualClock::ManualClock(OSTime start) : SteppedClock(start), mPrevious(Platform::SetTimeSource(this)) {}

ManualClock::~ManualClock() { Platform::SetTimeSource(mPrevious); }

}  // namespace Testing
