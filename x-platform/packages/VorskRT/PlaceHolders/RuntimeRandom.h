#pragma once
// The placeholders' rand(): a generator of the runtime's own with the C library's sequence from its
// start state (seed 1), so that no other code drawing from the C library shifts the runtime's choices.
// The runtime never re-seeds it; tests do. Main thread.
#include "platform/types.h"

namespace audio::VorskRT {

constexpr s32 kRuntimeRandMax = 0x7FFFFFFF;

// 0 .. kRuntimeRandMax, as the C library's rand() after srand(seed).
s32 RuntimeRand();
void RuntimeSrand(u32 seed);

}  // namespace audio::VorskRT
