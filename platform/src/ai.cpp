// The audio interface's output DMA state.
#include "platform/ai.h"

#include <atomic>

namespace {
std::atomic<bool> gDmaRunning{true};
}

extern "C" void AIStopDMA(void) { gDmaRunning = false; }

namespace Platform {
bool AiDmaRunning() { return gDmaRunning; }
void AiReset() { gDmaRunning = true; }
}  // namespace Platform
