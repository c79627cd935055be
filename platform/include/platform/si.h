#pragma once
// The serial interface behind the wired controllers: only its sampling rate is set by the system.
#include "platform/types.h"

extern "C" {
// Milliseconds between controller samples; 0 samples once per video field.
void SISetSamplingRate(u32 msec);
}

namespace Platform {
u32 SiSamplingRate();
}  // namespace Platform
