#pragma once
// The audio interface: the DMA that feeds the output. Only stopping it is used so far.
#include "platform/types.h"

extern "C" {
// Stops the output DMA; the last buffer is not played again.
void AIStopDMA(void);
}

namespace Platform {
// True while the output DMA runs (it runs from start-up until AIStopDMA).
bool AiDmaRunning();
// Tests only: the DMA runs again.
void AiReset();
}  // namespace Platform
