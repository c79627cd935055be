#pragma once
// What the pad layer needs of the rest of the system: the main heap and the disc-error state.
#include "platform/types.h"

namespace PadServices {

// A block of the main heap under `tag`; null only when the heap cannot serve it.
void* Alloc(u32 size, const char* tag);
void Free(void* block);
// True while the disc-error handler shows its message (the pointer camera stays on meanwhile).
bool DiscErrorInProgress();

}  // namespace PadServices
