// The serial interface: the system only sets its sampling rate.
#include <atomic>

#include "platform/si.h"

namespace {
std::atomic<u32> gSamplingRate{0};
}

extern "C" void SISetSamplingRate(u32 msec) { gSamplingRate = msec; }

namespace Platform {
u32 SiSamplingRate() { return gSamplingRate; }
}  // namespace Platform
